// Sending settlers: whose turn it is, why they leave, under which charter,
// where they go, and how the party is financed and provisioned.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "halvane/src/lib/colonization/pass.hpp"
#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/economy/accounts.hpp"
#include "halvane/src/lib/geography/site_selection.hpp"
#include "halvane/src/lib/settlement/summary.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "halvane/src/lib/utils/log_text.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/resources/output.hpp"
#include "platform/error.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace halvane::colonisation_detail {
namespace {

// An id shifts the turn by seven days: settlement 1 is due when day is 83, 173 and so on,
// settlement 2 when it is 76. Since 7 and 90 share no factor, ids less than 90 apart fall on
// different days.
constexpr std::uint64_t kTurnPeriod = 90;
// This is above the 250 people at which the crowding term in motive_scores levels off, so a town
// that gets that far scores at least 0.4 for Overcrowding.
constexpr std::size_t kLeastCitizens = 400;
// Each attempt costs two draws, so a search moves the generator by 1800 draws. Changing this
// number changes every draw that follows a search.
constexpr std::size_t kSiteAttempts = 900;
// Trial sites tested per pool task.
constexpr std::size_t kSiteTrialsPerTask = 20;
// Converts a distance in chunks to days on the road, rounded up: 1200 chunks give 2.4 and so 3
// days.
constexpr double kChunksPerDay = 500.0;

// A circle of ground, in chunks, around an inhabited settlement. search_site rejects trial sites
// strictly inside it, and the civilisation lets dispatch_from drop a town's own side first.
struct Claim {
    ChunkCoord chunk;
    CivilisationId civilisation;
    float radius;
};

// The radius is the distance as drawn, before the target was rounded to a whole chunk, so
// dispatch_from measures the road from the target instead.
struct Site {
    ChunkCoord target;
    double radius = 0.0;
};

// Maps a civilisation's government to the charter its colonies get. Under Local administration the
// tests run in order and the first match wins: private property 0.7, openness 0.5 and collectivism
// 0.7 give Company, although Kin would match too.
ColonyCharter charter_for(const pellmark::Culture& culture) {
    const auto& v = culture.values;
    const float ce = culture.government.centralization;
    switch (culture.government.administration) {
        case pellmark::AdministrationKind::Local:
            if (v.private_property >= 0.6f && v.openness >= 0.5f) return ColonyCharter::Company;
            if (v.collectivism >= 0.6f) return ColonyCharter::Kin;
            if (ce < 0.55f) return ColonyCharter::Free;
            return ColonyCharter::Province;
        case pellmark::AdministrationKind::Feudal: return ColonyCharter::Vassal;
        case pellmark::AdministrationKind::Provincial: return ce < 0.8f ? ColonyCharter::Province : ColonyCharter::Crown;
        case pellmark::AdministrationKind::Centralized: return ColonyCharter::Crown;
    }
    // Reached only by an administration value outside the cases above.
    return ColonyCharter::Crown;
}

// A rival must be inhabited and belong to another civilisation. motive_scores and rival_of share
// this test, so both consider the same set of settlements.
bool foreign_rival(const Settlement& s, const Settlement& f) {
    return has_citizens(f) && f.id != s.id && f.civilisation != s.civilisation;
}

using MotiveScores = std::array<std::pair<ExpeditionMotive, float>, 6>;

}  // namespace

// Condenses a settlement into the figures that the motives and the provisioning read. Business
// kinds are checked before the tallies, because they are positions into the kinds passed along
// with them.
TurnView turn_view(const Settlement& settlement, const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    for (const auto& [id, business] : settlement.economy.businesses) {
        if (business.kind >= kinds.size()) platform::fatal("business kind position outside the business kinds");
    }
    HouseholdTallies tallies = household_tallies(settlement, kinds);
    TurnView v;
    v.population = settlement.population.citizens.size();
    v.households = settlement.population.households.size();
    v.people_unhoused = tallies.people_unhoused;
    v.poor_households = tallies.poor_households;
    v.hungry_households = tallies.hungry_households;
    std::vector<std::int64_t>& balances = tallies.balances;
    // Without balances the pair stays unset, and motive_scores then counts no inequality.
    if (!balances.empty()) {
        // For an even count this is the upper of the two middle values: 10, 20, 30, 40 gives 30.
        // nth_element leaves nothing smaller behind that position, so the maximum need only be
        // sought from there on. It reorders the balances, which are local to this call.
        const auto middle = balances.begin() + static_cast<std::ptrdiff_t>(balances.size() / 2);
        std::ranges::nth_element(balances, middle);
        const std::int64_t mid = *middle;
        const std::int64_t top = *std::max_element(middle, balances.end());
        v.top_and_middle = std::pair{top, mid};
    }
    return v;
}

namespace {

// Every motive's score, in the order ties are broken.
MotiveScores motive_scores(const Pass& pass, const Settlement& s, const TurnView& summary) {
    // The motives use the settlement's own culture, whereas the charter and the choice of treasury
    // use the civilisation's.
    const auto& v = s.culture.values;
    // Gap between the richest and the middle household relative to the richest: 300 and 100 give
    // 200/301, about 0.66. The added 1 avoids a division by zero, and a negative top balance can
    // push the value above 1, so it is clamped where it is used.
    float g = 0.0f;
    if (summary.top_and_middle) {
        const auto [last, mid] = *summary.top_and_middle;
        g = static_cast<float>(last - mid) / static_cast<float>(std::abs(last) + 1);
    }
    // At least 1, because both counts are divisors below.
    const float population = static_cast<float>(std::max<std::uint64_t>(summary.population, 1));
    const float households = static_cast<float>(std::max<std::uint64_t>(summary.households, 1));
    // The worst threat from any one rival, not a sum over them. Starting at zero discards negative
    // values, and the cap of 1 is applied in the Claim score.
    float t = 0.0f;
    for (const Settlement& f : pass.settlements) {
        if (!foreign_rival(s, f)) continue;
        const SettlementRelation r = settlement_relation_view(pass.diplomacy, s, f);
        t = std::max(t, (r.threat + r.grievance) * (1.0f + std::fabs(r.proximity)));
    }
    float shortage = 0.0f;
    for (const auto& [good, value] : s.economy.shortages) shortage = std::max(shortage, value);
    // The order is binding: strongest breaks ties by position and pressure reads the scores by
    // index. As an example for Overcrowding, 500 people with 25 unhoused and 5 of 100 households
    // hungry give 0.5 + 0.2 + 0.15 = 0.85, times 0.8 = 0.68.
    return {{
        {ExpeditionMotive::Ambition, 0.6f * v.expansionism},
        {ExpeditionMotive::Overcrowding,
         0.8f * std::min(0.5f * std::min(population / 250.0f, 1.0f) +
                             4.0f * static_cast<float>(summary.people_unhoused) / population +
                             3.0f * static_cast<float>(summary.hungry_households) / households,
                         1.0f)},
        {ExpeditionMotive::Resources, 0.5f * shortage},
        {ExpeditionMotive::Claim, 0.4f * v.militarism * std::min(t, 1.0f)},
        {ExpeditionMotive::Mission, 0.25f * v.spirituality * v.monumentalism},
        {ExpeditionMotive::Dissent,
         0.5f * std::min(static_cast<float>(summary.poor_households) / households +
                             0.5f * clamp_min_max(g, 0.0f, 1.0f) * (1.0f - s.institutions.redistribution),
                         1.0f)},
    }};
}

// With >= the later of two equal scores wins, so Ambition and Mission both at 0.3 yield Mission.
ExpeditionMotive strongest(const MotiveScores& scores) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < scores.size(); ++i) {
        if (scores[i].second >= scores[best].second) best = i;
    }
    return scores[best].first;
}

// The urge to leave is the sum of all six motives less the culture's attachment to home, so
// several weak motives can send a party together. Overcrowding 0.4 and Ambition 0.3 against
// tradition 0.8 and nature affinity 0.4 leave 0.32, just over the 0.3 that dispatch_from asks.
float pressure(const MotiveScores& scores, const pellmark::CulturalValues& v) {
    const float a = scores[0].second;
    const float o = scores[1].second;
    const float r = scores[2].second;
    const float c = scores[3].second;
    const float m = scores[4].second;
    const float d = scores[5].second;
    return a + o + r + c + m + d - 0.35f * v.tradition - 0.25f * v.nature_affinity;
}

// The resources a new site should offer. For the Resources motive it goes from the worst shortage
// to the good, to the business kinds producing it, to the resources their clauses name; other
// motives use the civilisation's preferences. An empty result means no wishes, not a failure.
std::vector<std::uint16_t> resource_wishes(const Pass& pass, const Settlement& s, ExpeditionMotive motive,
                                           const Civilisation& v) {
    if (motive != ExpeditionMotive::Resources) return preferred_resource_indices(pass.world, v.preferred_resources);
    std::vector<std::uint16_t> out;
    // The empty test must come first, as the iterator to the first shortage is dereferenced below.
    if (s.economy.shortages.empty() || !pass.world.resources.registry) return out;
    auto worst = s.economy.shortages.begin();
    for (auto it = s.economy.shortages.begin(); it != s.economy.shortages.end(); ++it) {
        // Among equal shortages the last one in the container's order is taken.
        if (it->second >= worst->second) worst = it;
    }
    if (worst->first >= pass.goods.size()) return out;
    const std::string& good = pass.goods[worst->first].id;
    for (const pellmark::BusinessKindDef& kind : pass.kinds) {
        if (kind.output_good != good) continue;
        for (const auto& clause : kind.environment.resource_clauses) {
            for (const std::string& name : clause.any_of) {
                const auto id = corvale::resource_index_of(*pass.world.resources.registry, name);
                // Several kinds or clauses may name the same resource; each index is kept once, in
                // the order first met.
                if (id && std::ranges::find(out, *id) == out.end()) out.push_back(*id);
            }
        }
    }
    return out;
}

// Picks the settlement that a Claim party heads towards, as a position in pass.settlements. It
// weighs regard and leaves out proximity, unlike the Claim score, so the two may point at
// different rivals.
std::optional<std::size_t> rival_of(const Pass& pass, const Settlement& s) {
    std::optional<std::size_t> best;
    float best_score = 0.0f;
    for (std::size_t i = 0; i < pass.settlements.size(); ++i) {
        const Settlement& f = pass.settlements[i];
        if (!foreign_rival(s, f)) continue;
        const SettlementRelation r = settlement_relation_view(pass.diplomacy, s, f);
        const float score = r.threat + r.grievance - r.regard;
        // The first rival is accepted whatever its score, so one with a negative score can still
        // be chosen; later ones win ties.
        if (!best || score >= best_score) {
            best = i;
            best_score = score;
        }
    }
    return best;
}

// Distances are in chunks. The spans only borrow the caller's vectors, which must outlive the
// search.
struct SearchArea {
    double r_max = 0.0;
    double r_min = 0.0;
    std::optional<ChunkCoord> rival;
    std::span<const ChunkCoord> taken;
    std::span<const Claim> claims;  // already filtered for the origin
    std::span<const std::uint16_t> wishes;
};

// Only the trial sites' draws are taken in turn; where each lands, its tests
// and its score follow from its two draws and read only the world, so they
// run on the pool, and the best is taken in draw order.
std::optional<Site> search_site(Pass& pass, ChunkCoord origin, const SearchArea& area) {
    const auto& world = pass.world;
    // Chunk coordinates are centred on the world while cells count from its corner: in a world
    // 1000 wide, x = -500 is cell 0.
    const std::int64_t hx = world.width / 2;
    const std::int64_t hy = world.height / 2;
    // One distance serves both as the inner edge of the search ring and as the spacing from taken
    // sites.
    const double r_min2 = area.r_min * area.r_min;
    struct Trial {
        double u1 = 0.0;
        double u2 = 0.0;
        ChunkCoord target;
        double radius = 0.0;
        bool usable = false;
        float score = 0.0f;
    };
    // Each task writes only the trials in its own range, so the tasks need no lock.
    std::array<Trial, kSiteAttempts> trials;
    const std::vector<std::uint16_t> base = base_resource_indices(world);
    // All draws are taken before any trial is tested. The generator therefore ends in the same
    // state whichever trials fail and however the pool schedules the work.
    for (Trial& trial : trials) {
        trial.u1 = uniform_unit(pass.rng);
        trial.u2 = uniform_unit(pass.rng);
    }
    const double toward =
        area.rival ? std::atan2(double(area.rival->y) - origin.y, double(area.rival->x) - origin.x) : 0.0;
    platform::parallel_chunks(0, trials.size(), kSiteTrialsPerTask, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            Trial& trial = trials[i];
            const double u1 = trial.u1;
            // With a rival the directions are limited to 0.6 radians, about 34 degrees, either
            // side of it; otherwise the full circle is open.
            const double angle = area.rival ? toward + (1.2 * u1 - 0.6) : 2.0 * std::numbers::pi * u1;
            // The square root spreads sites evenly over the ring's area instead of crowding them
            // near the origin. For a ring from 30 to 90, a draw of 0.5 gives sqrt(4500), about 67,
            // not 60.
            trial.radius = std::sqrt(trial.u2 * (area.r_max * area.r_max - r_min2) + r_min2);
            trial.target = ChunkCoord{
                platform::round_to<std::int32_t>(double(origin.x) + std::round(trial.radius * std::cos(angle))),
                platform::round_to<std::int32_t>(double(origin.y) + std::round(trial.radius * std::sin(angle)))};
            const ChunkCoord t = trial.target;
            const std::int64_t cx = t.x + hx;
            const std::int64_t cy = t.y + hy;
            // The ring may reach past the edge of the world. This must precede the casts to
            // unsigned below, where a negative cell would become a huge one.
            if (cx < 0 || cy < 0 || cx >= world.width || cy >= world.height) continue;
            // The tests against the taken sites and the claims read no world
            // cells, so they go first: a trial either passes every test or not.
            const auto squared = [&](ChunkCoord c) {
                const double dx = double(c.x) - t.x;
                const double dy = double(c.y) - t.y;
                return dx * dx + dy * dy;
            };
            // The origin is among the taken sites too, so a target that rounding pulled inside the
            // inner edge is dropped here.
            if (std::ranges::any_of(area.taken, [&](ChunkCoord c) { return squared(c) < r_min2; })) continue;
            if (std::ranges::any_of(area.claims, [&](const Claim& c) {
                    return double(c.radius) * double(c.radius) > squared(c.chunk);
                })) {
                continue;
            }
            const auto x = static_cast<std::uint32_t>(cx);
            const auto y = static_cast<std::uint32_t>(cy);
            if (!site_viable(world, x, y, world.width, world.height)) continue;
            // A river is worth 0.35, and distance costs up to 0.5 at the outer edge, half of that
            // midway. A far site must make up for it in resources.
            trial.score = site_resource_score(world, x, y, base, area.wishes) + (river_at(world, x, y) ? 0.35f : 0.0f) -
                          static_cast<float>(0.5 * trial.radius / area.r_max);
            trial.usable = true;
        }
    });
    std::optional<Site> best;
    float best_score = 0.0f;
    for (const Trial& trial : trials) {
        if (!trial.usable) continue;
        // The strict comparison keeps the earliest draw among equal scores, which makes the result
        // independent of the pool.
        if (!best || trial.score > best_score) {
            best = Site{trial.target, trial.radius};
            best_score = trial.score;
        }
    }
    return best;
}

// The generator as a search leaves it, whatever its result: the trials'
// two draws each, as search_site takes them.
void skip_site_search(Pass& pass) {
    // The number of draws here must match the drawing loop in search_site. Otherwise the sites of
    // towns handled later would depend on whether this one could feed a party.
    for (std::size_t i = 0; i < kSiteAttempts; ++i) {
        uniform_unit(pass.rng);
        uniform_unit(pass.rng);
    }
}

// The colony's treasury from the funding government and the richest
// households of the origin; nothing is kept when the government falls short.
std::optional<std::int64_t> raise_treasury(Settlement& source, Settlement& origin) {
    // What the government is asked for and how many households contribute, by the origin's
    // property regime even when another settlement pays. At up to 60 per household, the most a
    // colony can get is 580 for Private, 440 for Communal and 400 for StateOwned.
    std::int64_t asked = 100;
    std::size_t richest = 8;
    switch (origin.institutions.property) {
        case PropertyRegime::Private: break;
        case PropertyRegime::Communal: asked = 200, richest = 4; break;
        case PropertyRegime::StateOwned: asked = 400, richest = 0; break;
    }
    const Owner government = government_owner(source.id);
    const std::int64_t balance = balance_of(source.economy.accounts, government);
    // A government in debt counts as having nothing to give.
    const std::int64_t g = std::min(std::max<std::int64_t>(balance, 0), asked);
    const std::int64_t given = balance > 0 ? debit(source, government, g) : 0;
    // At least 60 percent of the sum asked must be there: of 200 asked, 130 is enough and 110 is
    // not. The test comes before any household pays, so only the government's share has to be
    // returned.
    if (0.6 * double(asked) > double(g)) {
        if (given != 0) credit(source, government, given);
        return std::nullopt;
    }
    source.economy.money_flows.settlers_departed += given;
    // The balances are copied out first, so the debits below do not alter the accounts while they
    // are being walked.
    std::vector<std::pair<std::int64_t, HouseholdId>> households;
    for (const auto& [owner, b] : origin.economy.accounts.balances) {
        if (owner.index() == 0) households.emplace_back(b, std::get<0>(owner));
    }
    // Equal balances are ordered by household id, so who pays does not depend on the order of the
    // accounts.
    std::ranges::sort(households, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::int64_t treasury = g;
    for (std::size_t i = 0; i < std::min(richest, households.size()); ++i) {
        // Fewer than the wanted number may have money; a household at or below zero adds nothing
        // and is not debited.
        const std::int64_t gift = std::min<std::int64_t>(std::max<std::int64_t>(households[i].first, 0), 60);
        if (households[i].first > 0) {
            origin.economy.money_flows.settlers_departed += debit(origin, household_owner(households[i].second), gift);
        }
        treasury += gift;
    }
    return treasury;
}

// Rounds up, so that a fraction of a coin is charged as a whole one.
std::int64_t ceil_money(double v) { return platform::saturating_cast<std::int64_t>(std::ceil(v)); }

// Food for the road with a quarter to spare plus 60 days after it, at 0.4 per settler and day.
// Twenty settlers on a 4-day road need 20 * 0.4 * 65 = 520.
float provisions_needed(std::uint64_t settlers, std::uint64_t travel_days) {
    return static_cast<float>(settlers) * 0.4f * (1.25f * static_cast<float>(travel_days) + 60.0f);
}

// Whether the party of `settlers` cannot be provisioned for a road of
// `travel_days`, from the town's stock and what its government can buy.
// A longer road asks at least as much food, which costs at least as much,
// so a road too long to provision has every longer one too.
bool provisions_short(const Pass& pass, const Settlement& s, const TurnView& summary, std::uint64_t settlers,
                      float stock, std::uint64_t travel_days) {
    const float need = provisions_needed(settlers, travel_days);
    // Without a food good nothing can be carried or bought, so any need at all is unmet.
    if (!pass.food) return need > 0.0f;
    const float price = pass.goods[*pass.food].base_price;
    const float shortfall = std::max(need - stock, 0.0f);
    const std::int64_t cost = ceil_money(double(shortfall) * double(price));
    // Purchases count all or nothing: the government must afford the whole shortfall and no
    // household may be hungry. With a need of 520, a stock of 200 is below the required 312 and is
    // short unless the other 320 can be paid for.
    const float buyable =
        summary.hungry_households == 0 && cost > 0 && balance_of(s.economy.accounts, government_owner(s.id)) >= cost
            ? shortfall
            : 0.0f;
    return need > 0.0f && stock + buyable < 0.6f * need;
}

// A settlement's turn comes every kTurnPeriod days, staggered by its id.
bool turn_due(const Settlement& s, std::uint64_t day) { return (7 * std::uint64_t{s.id.value} + day) % kTurnPeriod == 0; }

// Takes one settlement through its turn. The refusals come first and change no accounts or stock;
// once raise_treasury succeeds there is no way back, and the rest moves food, money and households
// into an expedition. A new reason to refuse belongs before that call.
void dispatch_from(Pass& pass, std::size_t index, std::vector<ChunkCoord>& taken, const std::vector<Claim>& claims) {
    Settlement& s = pass.settlements[index];
    const std::uint64_t day = pass.day;
    if (!turn_due(s, day)) return;
    if (s.population.citizens.size() < kLeastCitizens) return;
    // A settlement with no entry has not sent anyone yet and has no interval to wait out.
    if (const auto last = pass.state.last_dispatch_day.find(s.id); last != pass.state.last_dispatch_day.end()) {
        // Guards the unsigned subtraction: a recorded day later than today counts as zero days
        // elapsed instead of wrapping to a huge number.
        const std::uint64_t since = day > last->second ? day - last->second : 0;
        if (since < s.colonisation.venture_interval_days) return;
    }
    const Civilisation* v = find_civilisation(pass.civilisations, s.civilisation);
    if (!v) return;
    const TurnView summary = turn_view(s, pass.kinds);
    const MotiveScores scores = motive_scores(pass, s, summary);
    const ExpeditionMotive motive = strongest(scores);
    if (pressure(scores, s.culture.values) < 0.3f) return;

    const std::uint64_t e = emigrable_household_count(s);
    if (e < 5) return;
    std::uint64_t n = platform::round_to<std::uint64_t>(static_cast<float>(summary.households) *
                                                        s.colonisation.party_share);
    // As at least 5 households can leave, the party ends up between 5 and 14. A share of 0.05 of
    // 200 households gives 10, and a share of 0.2 gives 40, cut to 14.
    n = std::min({std::max<std::uint64_t>(n, 5), e, std::uint64_t{14}});
    // An estimate from the average household, since the families are not chosen yet: 1000 people
    // in 200 households make 50 settlers for 10 households. Multiplying before dividing keeps the
    // precision, and each household counts for at least one person.
    const std::uint64_t q = std::max(summary.population * n / std::max<std::uint64_t>(summary.households, 1), n);

    const std::vector<std::uint16_t> wishes = resource_wishes(pass, s, motive, *v);
    std::optional<ChunkCoord> rival;
    // If no rival is found the search simply covers the full circle.
    if (motive == ExpeditionMotive::Claim) {
        if (const auto r = rival_of(pass, s)) rival = pass.settlements[*r].chunk;
    }
    // Only the government's share of the treasury comes from the capital under strong
    // centralisation. Food and household gifts still come from this town.
    std::size_t source = index;
    if (v->culture.government.centralization >= 0.6f) {
        if (const auto capital = capital_of(pass.settlements, s.civilisation)) source = *capital;
    }
    const float world_cap = static_cast<float>(std::min(pass.world.width, pass.world.height)) * 0.5f;
    const float r_max = std::min(kChunksPerKm * s.colonisation.colonizing_range_km, world_cap);
    // Capping the spacing at a third of the range keeps a usable ring: a range of 90 with a
    // spacing of 50 searches from 30 to 90. The check below thus catches ranges that are not
    // positive, before search_site divides by the outer one.
    const float r_min = std::min(kChunksPerKm * s.colonisation.colony_spacing_km, r_max / 3.0f);
    if (r_min >= r_max || pass.world.width == 0 || pass.world.height == 0) return;

    std::vector<Claim> foreign;
    // A party sent to press a claim may settle on foreign ground, so it gets no claims to avoid;
    // the spacing from taken sites still holds.
    if (motive != ExpeditionMotive::Claim) {
        for (const Claim& c : claims) {
            if (c.civilisation != s.civilisation) foreign.push_back(c);
        }
    }
    // A town that could not provision even the shortest road (which asks
    // the least food and costs the least to buy) sends nobody wherever the
    // site falls: its search is only drawn. Many towns stay so for years,
    // and the trials are the costliest part of their turn.
    const float stock = food_stock(pass, s);
    // One day is the shortest road that the travel time further down can give.
    if (provisions_short(pass, s, summary, q, stock, 1)) {
        skip_site_search(pass);
        return;
    }
    const auto site = search_site(pass, s.chunk, SearchArea{r_max, r_min, rival, taken, foreign, wishes});
    if (!site) return;

    const double dx = double(s.chunk.x) - site->target.x;
    const double dy = double(s.chunk.y) - site->target.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    const auto travel_days = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::ceil(d / kChunksPerDay)), 1);
    // Tested again for the actual road, and before raise_treasury, because a refusal after that
    // would leave money already moved.
    if (provisions_short(pass, s, summary, q, stock, travel_days)) return;
    const float need = provisions_needed(q, travel_days);
    const float price = pass.food ? pass.goods[*pass.food].base_price : 0.0f;
    const Owner government = government_owner(s.id);

    const ColonyCharter charter = charter_for(v->culture);
    const auto treasury = raise_treasury(pass.settlements[source], s);
    if (!treasury) return;

    float provisions = 0.0f;
    if (pass.food) {
        // Stock is used before anything is bought, and no more than is needed.
        const float taken_food = std::min(stock, need);
        add_food(pass, s, -taken_food);
        provisions = taken_food;
        const float rest = need - taken_food;
        if (summary.hungry_households == 0 && price > 0.0f && rest > 0.0f) {
            const std::int64_t cost = ceil_money(double(price) * double(rest));
            const std::int64_t balance = balance_of(s.economy.accounts, government);
            if (cost > 0 && balance > 0) {
                // Here a partial purchase is allowed, in proportion to what is paid: if 320 food
                // costs 160 and the government has 80 left, the party gets 160 food.
                const std::int64_t paid = std::min(balance, cost);
                s.economy.money_flows.expedition_provisions += debit(s, government, paid);
                provisions += static_cast<float>(paid) * rest / static_cast<float>(cost);
            }
        }
    }

    // The households leave after their gifts were debited, so the money they carry no longer
    // includes what went into the treasury.
    EmigrantParty party = emigrate_households(s, n, motive_traits(motive).prefers_young, pass.kinds);
    s.economy.money_flows.settlers_departed += party.money;  // their closed accounts
    Expedition x;
    x.households = std::move(party.households);
    x.culture = party.culture;
    x.funds = party.money;
    x.id = pass.state.next_expedition_id++;
    x.target_chunk_x = site->target.x;
    x.target_chunk_y = site->target.y;
    x.treasury = *treasury;
    x.departure_day = day;
    // Pins the arrival to the largest day instead of letting the sum wrap round to an early one.
    x.arrival_day = day > std::numeric_limits<std::uint64_t>::max() - travel_days
                        ? std::numeric_limits<std::uint64_t>::max()
                        : day + travel_days;
    x.provisions = provisions;
    x.morale = 1.0f;
    x.origin = s.id;
    x.civilisation = s.civilisation;
    x.motive = motive;
    x.charter = charter;
    // Restarts the waiting interval; only a party that really leaves does so.
    pass.state.last_dispatch_day[s.id] = day;
    // Settlements handled later in the same pass must keep their distance from this site as well.
    taken.push_back(site->target);

    // The real head count, which may differ from the estimate used for provisioning. It is taken
    // while the expedition still holds its households, before the move at the end.
    const std::uint32_t settlers = settler_count(x);
    platform::log::info(kColonisationTarget, "settlers dispatched",
                        {{"origin", s.id.value},
                         {"civilisation", escaped_log_text(v->name)},
                         {"settlers", settlers},
                         {"chunk_x", x.target_chunk_x},
                         {"chunk_y", x.target_chunk_y},
                         {"motive", motive_traits(motive).text},
                         {"charter", charter_traits(charter).text},
                         {"km", fmt::format("{:.0f}", d / kChunksPerKm)},
                         {"arrival_day", x.arrival_day}});
    DiplomaticEventKind kind{DiplomaticEventTag::ExpeditionDispatched};
    kind.settlers = settlers;
    kind.motive = motive_traits(motive).text;
    // The origin stands on both sides of the event, since no other settlement takes part.
    record(pass, kind, s.id, s.id, s.civilisation, s.civilisation);
    pass.state.expeditions.push_back(std::move(x));
}

}  // namespace

// Runs the day's turns in settlement order, sharing one list of taken sites that grows with each
// departure. Earlier settlements thus draw first and get first choice of ground, so reordering
// them changes the outcome.
void dispatch(Pass& pass) {
    // On most days no settlement has its turn; the sites and claims below
    // would read every settlement for nothing.
    if (std::ranges::none_of(pass.settlements, [&](const Settlement& s) { return turn_due(s, pass.day); })) return;
    std::vector<ChunkCoord> taken;
    std::vector<Claim> claims;
    for (const Settlement& s : pass.settlements) {
        // A settlement without citizens still blocks its site but claims no ground around it.
        taken.push_back(s.chunk);
        if (has_citizens(s)) claims.push_back(Claim{s.chunk, s.civilisation, kChunksPerKm * s.colonisation.claimed_ground_km});
    }
    // Parties on the road have no settlement yet, so their targets are reserved here.
    for (const Expedition& e : pass.state.expeditions) taken.push_back(ChunkCoord{e.target_chunk_x, e.target_chunk_y});
    const std::size_t count = pass.settlements.size();
    for (std::size_t i = 0; i < count; ++i) dispatch_from(pass, i, taken, claims);
}

}  // namespace halvane::colonisation_detail
