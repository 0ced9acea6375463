// The life of a colony bound to its metropole: link upkeep, levies and food
// aid, and every 30 days its drift, loyalty, unrest and break-away.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "halvane/src/lib/colonization/pass.hpp"
#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/diplomacy/relations.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "halvane/src/lib/utils/log_text.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"

namespace halvane::colonisation_detail {
namespace {

// Counted from the day a levy is actually taken, so a late pass shifts the dates that follow it.
constexpr std::uint64_t kLevyPeriod = 30;
constexpr float kRebellionReach = 5000.0f;  // chunks, 160 km

// Assumes each citizen eats 0.25 food a day: 100 citizens with 250 food have 10 days left. An
// empty settlement counts as one citizen, which keeps the divisor above zero.
float days_of_food(const Pass& pass, const Settlement& s) {
    const auto citizens = static_cast<float>(std::max<std::size_t>(s.population.citizens.size(), 1));
    return food_stock(pass, s) / (0.25f * citizens);
}

float citizens_of(const Settlement& s) { return static_cast<float>(s.population.citizens.size()); }

// Moves food between two settlements' stocks.
void move_food(const Pass& pass, Settlement& from, Settlement& to, float amount) {
    // Nothing here checks the stock, so callers must cap the amount at what the giver holds.
    add_food(pass, from, -amount);
    add_food(pass, to, amount);
}

// Aid flows either way, from a side with over 30 days of food to one with under 10. In any other
// case neither side gives.
void food_aid(Pass& pass, ColonyLink& link, Settlement& colony, Settlement& metropole) {
    if (!pass.food) return;
    Settlement* giver = nullptr;
    Settlement* receiver = nullptr;
    const float dc = days_of_food(pass, colony);
    const float dm = days_of_food(pass, metropole);
    if (dc < 10.0f && dm > 30.0f) {
        giver = &metropole;
        receiver = &colony;
    } else if (dm < 10.0f && dc > 30.0f) {
        giver = &colony;
        receiver = &metropole;
    } else {
        return;
    }
    const float gf = food_stock(pass, *giver);
    // The receiver is filled to 10 days (2.5 per citizen) and the giver keeps 30 (7.5 per
    // citizen). With 100 citizens each and stocks of 50 and 1000, the need is 200 and the surplus
    // 250, so 200 moves.
    const float amount = std::min({2.5f * citizens_of(*receiver) - food_stock(pass, *receiver),
                                   gf - 7.5f * citizens_of(*giver), gf});
    // A receiver without citizens ends here, because its need is zero or less. Written as a
    // negation, the test also stops a NaN.
    if (!(amount > 0.0f)) return;
    move_food(pass, *giver, *receiver, amount);
    // Loyalty rises whichever side gave the food.
    link.loyalty = std::min(link.loyalty + 0.02f, 1.0f);
    change_pair(pass.diplomacy, receiver->id, giver->id, {.regard = 0.02f, .cooperation = 0.02f});
    DiplomaticEventKind kind{DiplomaticEventTag::MutualAidSent};
    kind.quantity = amount;
    record(pass, kind, giver->id, receiver->id, link.civilisation, link.civilisation);
}

// The sum owed grows with colony size, charter rate and the civilisation's centralization: 100
// citizens, a rate of 0.1 and centralization 0.4 owe 2 * 100 * 0.1 * 1.0 = 20. The colony pays
// what its government account can cover, and the shortfall decides whether the levy counts as
// missed.
void levy(Pass& pass, ColonyLink& link, Settlement& colony, Settlement& metropole, const Civilisation& v) {
    const CharterTraits& charter = charter_traits(link.charter);
    const double owed = 2.0 * double(citizens_of(colony)) * double(charter.levy_rate) *
                        double(0.6f + v.culture.government.centralization);
    const auto amount = platform::round_to<std::int64_t>(owed);
    // Runs before the zero check, so a colony that owes nothing can still give or get food. It
    // also comes before the goods levy, which then works from the stock left after aid.
    food_aid(pass, link, colony, metropole);
    if (amount <= 0) return;

    Accounts& ca = colony.economy.accounts;
    const Owner government = government_owner(colony.id);
    const bool has_account = ca.balances.contains(government);
    const std::int64_t b = has_account ? balance_of(ca, government) : 0;
    // A negative balance pays nothing, and a rich colony pays no more than it owes. This keeps the
    // sum at zero or above, which the unsigned cast further down relies on.
    const std::int64_t paid = std::min(std::max<std::int64_t>(b, 0), amount);
    if (b > 0) colony.economy.money_flows.colony_levies_paid += debit(colony, government, paid);
    metropole.economy.money_flows.colony_levies_received += credit(metropole, government_owner(metropole.id), paid);

    float goods = 0.0f;
    if (charter.goods_levy && pass.food) {
        const float food = food_stock(pass, colony);
        const float people = citizens_of(colony);
        // Food is taken only above 10 days' stock, the same level that aid fills a receiver to. A
        // colony of 100 with 300 food gives min(10, 75) = 10.
        if (food > 2.5f * people) {
            goods = std::min(0.1f * people, 0.25f * food);
            move_food(pass, colony, metropole, goods);
        }
    }
    link.levies_sent_home += static_cast<std::uint64_t>(paid);
    DiplomaticEventKind kind{DiplomaticEventTag::ColonialLevyPaid};
    kind.amount = paid;
    kind.goods = goods;
    record(pass, kind, colony.id, metropole.id, link.civilisation, link.civilisation);

    // Half the money is enough to count as paid and clears all earlier misses: of 20 owed, 10
    // passes and 9 is a miss. Goods sent do not count toward it.
    if (2 * paid >= amount) {
        link.missed_levies = 0;
        return;
    }
    // Stops at 65535 so the counter cannot grow past a 16-bit range.
    if (link.missed_levies < 65535) ++link.missed_levies;
    link.loyalty = std::max(link.loyalty - 0.006f, 0.0f);
    change_pair(pass.diplomacy, metropole.id, colony.id, {.cooperation = -0.02f, .grievance = 0.05f});
    // Loyalty falls at each miss, but unrest jumps and a refusal is recorded only at the 4th, 8th,
    // 12th and so on in a row. The arrears field holds the number of missed levies, not money.
    if (link.missed_levies % 4 == 0) {
        link.unrest = std::min(link.unrest + 0.15f, 1.0f);
        DiplomaticEventKind refused{DiplomaticEventTag::ColonialLevyRefused};
        refused.arrears = link.missed_levies;
        record(pass, refused, colony.id, metropole.id, link.civilisation, link.civilisation);
    }
}

// Treaties are keyed by a pair of civilisations, so either side may match. An entry pairing a
// civilisation with itself is ignored.
bool at_war(const DiplomacyState& diplomacy, CivilisationId v) {
    return std::ranges::any_of(diplomacy.treaties, [&](const auto& entry) {
        return entry.second.at_war && (entry.first.first == v || entry.first.second == v) &&
               entry.first.first != entry.first.second;
    });
}

// Gives indexed access to the fields, so two sets of values can be compared entry by entry. The
// pointers lead into the argument, which must outlive them. The length must agree with the divisor
// of the mean distance in assess.
std::array<float*, 10> values_of(pellmark::CulturalValues& v) {
    return {&v.hierarchy,    &v.collectivism, &v.militarism,      &v.tradition,       &v.openness,
            &v.spirituality, &v.expansionism, &v.nature_affinity, &v.private_property, &v.monumentalism};
}

// Drifts the colony's culture toward its civilisation and moves loyalty and
// unrest; true when the colony may now break away.
bool assess(Pass& pass, ColonyLink& link, Settlement& colony, const Settlement& metropole, const Civilisation& v) {
    const float d = chunk_distance(colony, metropole);
    const float reach = colonisation_policy(v.culture).governed_range_km;
    // Falls in a straight line from 1 at the metropole to 0 at the edge of governed range and -1
    // at twice that range. With a 100 km range, 50 km gives 0.5 and 150 km gives -0.5.
    const float control = clamp_min_max(1.0f - d / (kChunksPerKm * reach), -1.0f, 1.0f);
    const float claimed = kChunksPerKm * colony.colonisation.claimed_ground_km;
    // An inhabited settlement of another civilisation inside the claimed ground makes the colony
    // slightly more militaristic below.
    const bool neighbour = std::ranges::any_of(pass.settlements, [&](const Settlement& s) {
        return s.civilisation != colony.civilisation && has_citizens(s) && chunk_distance(s, colony) <= claimed;
    });
    const float foreign = neighbour ? 0.004f : 0.0f;
    // War adds to loyalty rather than wearing it down.
    const float war = at_war(pass.diplomacy, link.civilisation) ? 0.008f : 0.0f;
    const auto hungry_count = std::ranges::count_if(colony.economy.hunger, [](const auto& e) { return e.second >= 7.0f; });
    // The divisor is at least one, so a colony without households does not divide by zero.
    const float hungry = static_cast<float>(hungry_count) /
                         static_cast<float>(std::max<std::size_t>(colony.population.households.size(), 1));

    // Beyond governed range control is negative and the pull becomes zero. With centralization 0.5
    // and control 0.5 the weight is 0.005, moving a value of 0.4 toward 0.8 to 0.402.
    const float w = clamp_min_max(0.02f * v.culture.government.centralization * std::max(control, 0.0f), 0.0f, 1.0f);
    auto& cv = colony.culture.values;
    // A copy, because values_of needs a mutable object and the civilisation is const here.
    pellmark::CulturalValues target = v.culture.values;
    const auto mine = values_of(cv);
    const auto theirs = values_of(target);
    for (std::size_t i = 0; i < mine.size(); ++i) {
        *mine[i] = clamp_min_max((1.0f - w) * *mine[i] + w * *theirs[i], 0.0f, 1.0f);
    }
    // Distance loosens hierarchy and tradition even where the pull above is zero. The loss is nil
    // at full control and largest at -1, at 0.008 for hierarchy and 0.0064 for tradition.
    const float slack = clamp_min_max(1.0f - control, 0.0f, 2.0f);
    cv.hierarchy = clamp_min_max(cv.hierarchy - 0.004f * slack, 0.0f, 1.0f);
    cv.tradition = clamp_min_max(cv.tradition - 0.8f * 0.004f * slack, 0.0f, 1.0f);
    cv.militarism = std::min(cv.militarism + foreign, 1.0f);
    derive_settlement_policies(colony);

    float distance = 0.0f;
    // The pointers still lead into the colony's values, so this measures the gap after drift and
    // erosion. The result is the mean over the ten values.
    for (std::size_t i = 0; i < mine.size(); ++i) distance += std::fabs(*mine[i] - *theirs[i]);
    distance /= 10.0f;

    const CharterTraits& charter = charter_traits(link.charter);
    // With no charter gain, hunger or war, control 0.5, hierarchy 0.5, distance 0.2,
    // centralization 0.4 and levy rate 0.1 give 0.004 + 0.003 - 0.006 - 0.0008 = +0.0002.
    link.loyalty = clamp_min_max(link.loyalty + charter.loyalty_gain + 0.008f * control + 0.006f * cv.hierarchy -
                                     0.03f * distance -
                                     0.008f * (0.6f + v.culture.government.centralization) * charter.levy_rate -
                                     0.02f * hungry + war,
                                 0.0f, 1.0f);
    // Uses the loyalty just computed, so the order of these two updates matters. Without hunger,
    // unrest falls while loyalty is above 0.375 and rises below it: at 0.3 the change is 0.008 -
    // 0.005 = +0.003.
    link.unrest = clamp_min_max(link.unrest + 0.02f * hungry + 0.04f * std::max(0.5f - link.loyalty, 0.0f) - 0.005f,
                                0.0f, 1.0f);
    // All four conditions must hold at once, including an age of three 365-day years and 20
    // citizens.
    return link.loyalty <= 0.15f && link.unrest >= 0.3f && pass.day - link.founded_day >= 1095 &&
           colony.population.citizens.size() >= 20;
}

std::string_view direction_word(std::int32_t dx, std::int32_t dy) {
    static constexpr std::array<std::string_view, 8> kWords = {"East", "Northeast", "North",  "Northwest",
                                                               "West", "Southwest", "South", "Southeast"};
    // The y offset is negated because y grows southward. An offset of (0, -5) gives a quarter
    // turn, so k is 2 and the word is North.
    const float a = std::atan2(-static_cast<float>(dy), static_cast<float>(dx));
    const auto k = static_cast<std::int64_t>(std::round(a / (std::numbers::pi_v<float> / 4.0f)));
    // k runs from -4 to 4, and the double modulo brings negatives into 0 to 7: -2 becomes 6,
    // South, while -4 and 4 both give West.
    return kWords[static_cast<std::size_t>(((k % 8) + 8) % 8)];
}

bool name_taken(const std::vector<Civilisation>& civilisations, const std::string& name) {
    return std::ranges::any_of(civilisations, [&](const Civilisation& c) { return c.name == name; });
}

}  // namespace

// Tries the plain name first, then the same name with Second to Ninth in front, and last appends
// the number of civilisations in brackets.
std::string breakaway_name(const std::vector<Civilisation>& civilisations, std::string_view direction,
                           const std::string& parent, bool peaceful) {
    static constexpr std::array<std::string_view, 8> kOrdinals = {"Second", "Third",   "Fourth", "Fifth",
                                                                  "Sixth",  "Seventh", "Eighth", "Ninth"};
    const std::string base = peaceful ? fmt::format("{} Commonwealth of the {}", direction, parent)
                                      : fmt::format("Free {} of the {}", direction, parent);
    if (!name_taken(civilisations, base)) return base;
    for (const std::string_view ordinal : kOrdinals) {
        std::string name = fmt::format("{} {}", ordinal, base);
        if (!name_taken(civilisations, name)) return name;
    }
    return fmt::format("{} ({})", base, civilisations.size());
}

namespace {

// Founds a new civilisation around the colony, lets disloyal sister colonies join it, then
// unsettles those that stay. The link is copied first because erasing it would invalidate a
// reference, and it is gone even if the function returns early.
void break_away(Pass& pass, std::size_t position) {
    auto& links = pass.state.colonies;
    const ColonyLink link = links[position];
    links.erase(links.begin() + static_cast<std::ptrdiff_t>(position));
    const auto ci = find_settlement(pass.settlements, link.colony);
    if (!ci || link.civilisation >= pass.civilisations.size()) return;
    const auto mi = find_settlement(pass.settlements, link.metropole);
    const CivilisationId p = link.civilisation;
    // Copied because the push_back below may reallocate the civilisations, while these values are
    // still needed at the end.
    const pellmark::Culture parent_culture = pass.civilisations[p].culture;
    const bool peaceful = parent_culture.values.openness >= 0.6f && parent_culture.values.militarism <= 0.35f;

    Settlement& colony = pass.settlements[*ci];
    // If the metropole no longer exists, the direction is taken from a default coordinate.
    const ChunkCoord m = mi ? pass.settlements[*mi].chunk : ChunkCoord{};
    const std::string_view direction = direction_word(colony.chunk.x - m.x, colony.chunk.y - m.y);

    Civilisation fresh;
    {
        // The inner block ends this reference before the list grows and could leave it dangling.
        const Civilisation& parent = pass.civilisations[p];
        fresh.id = fmt::format("{}_free_{}", parent.id, colony.id.value);
        fresh.name = breakaway_name(pass.civilisations, direction, parent.name, peaceful);
        fresh.species = parent.species;
        fresh.culture = colony.culture;
        fresh.preferred_resources = parent.preferred_resources;
        fresh.natural_relations = parent.natural_relations;
        fresh.natural_relations[parent.id] = peaceful ? 0.25f : -0.55f;
        fresh.parent_civilisation = p;
        // The id is the index the newcomer will have in the list, so nothing else may be added
        // before the push_back.
        fresh.civilisation_id = static_cast<CivilisationId>(pass.civilisations.size());
    }
    // Both natural relations are set before the opinions are seeded, and fresh.id is read before
    // the object is moved away.
    pass.civilisations[p].natural_relations[fresh.id] = peaceful ? 0.15f : -0.45f;
    const CivilisationId n = fresh.civilisation_id;
    const std::string new_name = fresh.name;
    pass.civilisations.push_back(std::move(fresh));
    // Only the newcomer's pairs and the parent's opinions are new.
    seed_relations_of(pass.diplomacy, pass.civilisations, n);
    seed_relations_of(pass.diplomacy, pass.civilisations, p);
    colony.civilisation = n;

    const SettlementId metropole = link.metropole;
    record(pass, DiplomaticEventKind{peaceful ? DiplomaticEventTag::IndependenceGranted
                                              : DiplomaticEventTag::IndependenceDeclared},
           colony.id, metropole, n, p);
    platform::log::info(kColonisationTarget, "colony broke away",
                        {{"settlement_id", colony.id.value},
                         {"civilisation", escaped_log_text(new_name)},
                         {"metropole", escaped_log_text(pass.civilisations[p].name)},
                         {"peaceful", peaceful},
                         {"years", (pass.day - link.founded_day) / 365}});
    pass.state.independences.push_back(IndependenceRecord{pass.day, colony.id, n});

    const ChunkCoord c = colony.chunk;
    const SettlementId cid = colony.id;
    std::vector<std::size_t> joined;
    // Joiners must share the old civilisation, have loyalty of 0.35 or less and lie within reach
    // of the rebel colony, not of the metropole. Positions are only collected here, as erasing
    // inside the loop would shift the links still to visit.
    for (std::size_t i = 0; i < links.size(); ++i) {
        const ColonyLink& other = links[i];
        if (other.civilisation != p || other.loyalty > 0.35f) continue;
        const auto oi = find_settlement(pass.settlements, other.colony);
        if (!oi) continue;
        Settlement& s = pass.settlements[*oi];
        // Widened to 64 bits before subtracting, so coordinates far apart cannot overflow.
        const float dx = static_cast<float>(std::int64_t{s.chunk.x} - c.x);
        const float dy = static_cast<float>(std::int64_t{s.chunk.y} - c.y);
        if (std::sqrt(dx * dx + dy * dy) > kRebellionReach) continue;
        s.civilisation = n;
        record(pass, DiplomaticEventKind{DiplomaticEventTag::JoinedRebellion}, s.id, cid, n, p);
        joined.push_back(i);
    }
    // Erased from the back so the earlier positions stay valid.
    for (auto it = joined.rbegin(); it != joined.rend(); ++it) {
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    // Colonies that stay lose loyalty and gain unrest after a peaceful parting too, since the
    // return comes later.
    for (ColonyLink& other : links) {
        if (other.civilisation != p) continue;
        other.loyalty = std::max(other.loyalty - 0.08f, 0.0f);
        other.unrest = std::min(other.unrest + 0.05f, 1.0f);
    }
    if (peaceful) return;
    change_pair(pass.diplomacy, cid, metropole, {.regard = -0.3f, .cooperation = -0.4f, .grievance = 0.35f});
    // War is only queued here. A parent with militarism between 0.35 and 0.4 parts on hostile
    // terms but does not declare it.
    if (parent_culture.values.militarism >= 0.4f) {
        if (const auto capital = capital_of(pass.settlements, p)) {
            pass.diplomacy.pending_actions.push_back(PendingAction{
                DiplomaticAction{DiplomaticActionTag::DeclareWar}, pass.settlements[*capital].id, cid});
        }
    }
}

}  // namespace

// Drops links whose colony is gone, empty or now under another civilisation. If only the metropole
// is lost, the civilisation's capital takes its place; without one the link is dropped and the
// colony keeps its civilisation.
void upkeep_links(Pass& pass) {
    auto& links = pass.state.colonies;
    std::vector<std::size_t> removed;
    for (std::size_t i = 0; i < links.size(); ++i) {
        ColonyLink& link = links[i];
        const auto colony = find_settlement(pass.settlements, link.colony);
        if (!colony || !has_citizens(pass.settlements[*colony]) ||
            pass.settlements[*colony].civilisation != link.civilisation) {
            removed.push_back(i);
            continue;
        }
        const auto metropole = find_settlement(pass.settlements, link.metropole);
        if (metropole && has_citizens(pass.settlements[*metropole])) continue;
        const auto heir = capital_of(pass.settlements, link.civilisation, link.colony);
        if (!heir) {
            removed.push_back(i);
            continue;
        }
        link.metropole = pass.settlements[*heir].id;
    }
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

void levies_and_aid(Pass& pass) {
    for (ColonyLink& link : pass.state.colonies) {
        if (link.next_levy_day > pass.day) continue;
        // Set before the checks below, so a link that is skipped waits a full period as well. A
        // levy due on day 100 but handled on day 103 comes round again on day 133.
        link.next_levy_day = pass.day + kLevyPeriod;
        const auto ci = find_settlement(pass.settlements, link.colony);
        const auto mi = find_settlement(pass.settlements, link.metropole);
        if (!ci || !mi || *ci == *mi) continue;
        const Civilisation* v = find_civilisation(pass.civilisations, link.civilisation);
        if (!v) continue;
        levy(pass, link, pass.settlements[*ci], pass.settlements[*mi], *v);
    }
}

// Each call applies one full step of drift with no date check of its own, so the caller sets the
// pace. All links are assessed before any colony leaves, so one break-away cannot affect another's
// assessment in the same call.
void independence(Pass& pass) {
    auto& links = pass.state.colonies;
    // Holds copies, because break_away erases from the list and would invalidate references or
    // positions.
    std::vector<ColonyLink> candidates;
    for (ColonyLink& link : links) {
        const auto ci = find_settlement(pass.settlements, link.colony);
        const auto mi = find_settlement(pass.settlements, link.metropole);
        const Civilisation* v = find_civilisation(pass.civilisations, link.civilisation);
        if (!ci || !mi || !v) continue;
        if (assess(pass, link, pass.settlements[*ci], pass.settlements[*mi], *v)) candidates.push_back(link);
    }
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        // Looked up again by colony, since an earlier break-away may have shifted the list or
        // already taken this colony along as a joiner. In that case its link is gone and it founds
        // no state of its own.
        const auto still = std::ranges::find_if(links, [&](const ColonyLink& l) { return l.colony == it->colony; });
        if (still == links.end()) continue;
        break_away(pass, static_cast<std::size_t>(still - links.begin()));
    }
}

}  // namespace halvane::colonisation_detail
