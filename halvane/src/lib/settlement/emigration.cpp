/*
 * Takes people out of a settlement or brings them in, and keeps jobs, accounts, displaced people
 * and culture in step. Emigration ranks households from a snapshot, records each one as a party
 * entry, and only then removes its citizens. Both kinds of removal go through end_citizen and
 * finish with one purge of what the departed leave behind. Newcomers are created first and blended
 * into the culture after, since their weight depends on the new headcount.
 */
#include "halvane/src/lib/settlement/emigration.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "halvane/src/lib/settlement/departures.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

// 20 years of 365 days.
constexpr std::uint16_t kNewcomerAgeDays = 7300;
constexpr float kMaxBlendWeight = 0.15f;
constexpr std::uint32_t kDisplacedPerRuin = 4;
constexpr float kRepairLabor = 20.0f;

// A copy of what the ranking and the party need from a citizen.
struct Member {
    CitizenId id;
    std::uint8_t female = 0;
    std::uint16_t age_days = 0;
    std::optional<CitizenId> spouse;
};

struct Candidate {
    HouseholdId household;
    std::vector<Member> members;  // oldest first
    std::uint16_t youngest_adult = 0;
    // The lowest key leaves first. It is the youngest adult's age in days, or the balance less a
    // hunger penalty.
    std::int64_t key = 0;
};

bool has_living_adult(const Population& people, const Household& household) {
    return std::ranges::any_of(household.members, [&](CitizenId id) {
        // A household may list an id that has no citizen any more, so membership alone does not
        // prove a living adult.
        const auto c = people.citizens.find(id);
        return c != people.citizens.end() && is_adult(c->second.age_days);
    });
}

std::vector<Candidate> emigration_candidates(const Settlement& settlement, bool prefer_young) {
    const Population& people = settlement.population;
    const SettlementEconomy& economy = settlement.economy;
    std::vector<Candidate> out;
    for (const auto& [hid, household] : people.households) {
        // The age starts at the largest value so that the first adult found replaces it.
        Candidate c{hid, {}, std::numeric_limits<std::uint16_t>::max(), 0};
        bool adult = false;
        for (const CitizenId id : household.members) {
            const auto found = people.citizens.find(id);
            if (found == people.citizens.end()) continue;
            const Citizen& citizen = found->second;
            c.members.push_back(Member{id, citizen.female, citizen.age_days, citizen.spouse});
            if (is_adult(citizen.age_days)) {
                adult = true;
                c.youngest_adult = std::min(c.youngest_adult, citizen.age_days);
            }
        }
        if (!adult) continue;
        std::ranges::sort(c.members, [](const Member& a, const Member& b) {
            // The id settles equal ages, so the order, and with it the choice of heads, does not
            // depend on the sort.
            return a.age_days != b.age_days ? a.age_days > b.age_days : a.id < b.id;
        });
        if (prefer_young) {
            c.key = c.youngest_adult;
        } else {
            const auto hunger = economy.hunger.find(hid);
            // Each point of hunger counts as 10 less money: a balance of 100 with hunger 5 gives
            // key 50 and leaves before a fed household with 60.
            const float penalty = (hunger == economy.hunger.end() ? 0.0f : hunger->second) * 10.0f;
            c.key = balance_of(economy.accounts, household_owner(hid)) - platform::saturating_cast<std::int64_t>(penalty);
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The members who head the household in the colony, as positions in its
// oldest-first member list: its married couple when both live in it, else
// its oldest man and oldest woman, else its two oldest adults (one when it
// has one). The colony marries the heads only when they are a man and a
// woman. `second` is past the end when there is one head.
std::pair<std::size_t, std::size_t> household_heads(const std::vector<Member>& members) {
    // One past the last position stands for nobody, so comparing it with a member's position never
    // matches.
    const std::size_t none = members.size();
    auto adult_at = [&](CitizenId id) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (members[i].id == id) return is_adult(members[i].age_days) ? i : none;
        }
        return none;
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!is_adult(members[i].age_days) || !members[i].spouse) continue;
        // A spouse who lives elsewhere or is not an adult gives none, and the search moves on. As
        // members are oldest first, the first couple found is the one with the oldest partner.
        const std::size_t j = adult_at(*members[i].spouse);
        if (j != none && j != i) return {std::min(i, j), std::max(i, j)};
    }
    std::size_t man = none;
    std::size_t woman = none;
    std::size_t oldest = none;
    std::size_t next = none;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (!is_adult(members[i].age_days)) continue;
        std::size_t& by_sex = members[i].female ? woman : man;
        if (by_sex == none) by_sex = i;
        if (oldest == none) oldest = i;
        else if (next == none) next = i;
    }
    if (man != none && woman != none) return {std::min(man, woman), std::max(man, woman)};
    return {oldest, next};
}

void end_citizen(Settlement& settlement, CitizenId id, const char* broken) {
    // The job is ended while the citizen still exists. A failed removal means the caller's
    // selection was wrong, and the program stops with the given message.
    end_employment(settlement.economy, id);
    if (!remove_citizen(settlement.population, id)) platform::fatal(broken);
}

}  // namespace

std::uint64_t emigrable_household_count(const Settlement& settlement) {
    const Population& people = settlement.population;
    const auto with_adult = static_cast<std::uint64_t>(std::ranges::count_if(
        people.households, [&](const auto& entry) { return has_living_adult(people, entry.second); }));
    // The half rounds down: 3 households let 1 go, and a lone household has to stay.
    return std::min<std::uint64_t>(with_adult, people.households.size() / 2);
}

EmigrantParty emigrate_households(Settlement& settlement, std::uint64_t max_households, bool prefer_young,
                                  const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    const std::uint64_t n = std::min(emigrable_household_count(settlement), max_households);
    std::vector<Candidate> candidates = emigration_candidates(settlement, prefer_young);
    std::ranges::sort(candidates, [](const Candidate& x, const Candidate& y) {
        if (x.key != y.key) return x.key < y.key;
        // Equal keys go by the younger adult and then by household id, so the same settlement
        // sends the same party.
        if (x.youngest_adult != y.youngest_adult) return x.youngest_adult < y.youngest_adult;
        return x.household < y.household;
    });
    if (candidates.size() > n) candidates.resize(n);

    EmigrantParty party{{}, settlement.culture, 0};
    for (const Candidate& c : candidates) {
        const auto [first, second] = household_heads(c.members);
        EmigrantHousehold leaving;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            const Settler settler{c.members[i].female, c.members[i].age_days};
            if (i == first || i == second) {
                leaving.adults.push_back(settler);
            } else {
                leaving.dependants.push_back(settler);
            }
        }
        party.money += close_account(settlement.economy.accounts, c.household);
        const auto home = settlement.population.households.find(c.household);
        // The list is copied because removing citizens changes the household it belongs to while
        // the loop runs.
        const std::vector<CitizenId> members =
            home == settlement.population.households.end() ? std::vector<CitizenId>{} : home->second.members;
        for (const CitizenId id : members) end_citizen(settlement, id, "emigrating citizen must still be alive");
        party.households.push_back(std::move(leaving));
    }
    purge_departed_citizens(settlement, kinds);
    return party;
}

Casualties remove_casualties(Settlement& settlement, std::uint16_t casualties, std::uint32_t buildings_to_ruin,
                             const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds) {
    // The fallen are picked before any is removed, since removal changes the map being walked.
    // With too few adults, all of them fall.
    std::vector<CitizenId> fallen;
    for (const auto& [id, citizen] : settlement.population.citizens) {
        if (fallen.size() >= casualties) break;
        if (is_adult(citizen.age_days)) fallen.push_back(id);
    }
    for (const CitizenId id : fallen) end_citizen(settlement, id, "selected citizen must remain alive");

    Casualties out{static_cast<std::uint32_t>(fallen.size()), 0};
    const std::uint32_t to_ruin = std::min<std::uint32_t>(buildings_to_ruin, 2);
    for (auto& [id, business] : settlement.economy.businesses) {
        if (out.ruined >= to_ruin) break;
        // Businesses already ruined or still being built are passed over and do not use up the
        // count.
        if (!is_operating(business)) continue;
        business.ruined = true;
        // Pending construction marks the repair as outstanding, so a later call finds this
        // business not operating and ruins another.
        business.construction = ConstructionState{{}, 0.0f, kRepairLabor};
        ++out.ruined;
    }
    // The sum is taken in 64 bits and then capped: 0xFFFFFFFD plus 4 ends at 0xFFFFFFFF instead of
    // wrapping to 1.
    const std::uint64_t displaced = std::uint64_t{settlement.displaced} + std::uint64_t{kDisplacedPerRuin} * out.ruined;
    settlement.displaced = static_cast<std::uint32_t>(std::min<std::uint64_t>(displaced, 0xFFFFFFFFu));
    purge_departed_citizens(settlement, kinds);
    return out;
}

void settle_newcomers(Settlement& settlement, std::uint32_t n, const pellmark::Culture& arriving) {
    Population& people = settlement.population;
    for (std::uint32_t i = 0; i < n; ++i) {
        const HouseholdId home = create_household(people);
        // Sexes alternate, beginning with a woman.
        const std::uint8_t female = i % 2 == 0 ? 1 : 0;
        if (!create_citizen_in_household(people, home, kNewcomerAgeDays, female)) {
            platform::fatal("Failed to create citizen in new household");
        }
    }
    // The newcomers are already counted here: 3 joining 97 weigh 3 / 100 = 0.03, while 30 joining
    // 20 would weigh 0.6 and are held to 0.15. The floor of 1 avoids dividing by zero.
    const auto citizens = static_cast<float>(std::max<std::size_t>(people.citizens.size(), 1));
    const float w = std::min(static_cast<float>(n) / citizens, kMaxBlendWeight);
    auto& own = settlement.culture.values;
    const auto& theirs = arriving.values;
    const auto blend = [w](float mine, float other) {
        return clamp_min_max((1.0f - w) * mine + w * other, 0.0f, 1.0f);
    };
    own.collectivism = blend(own.collectivism, theirs.collectivism);
    own.tradition = blend(own.tradition, theirs.tradition);
    own.openness = blend(own.openness, theirs.openness);
    // Policies follow from the culture, so they are worked out again once the blend is complete.
    derive_settlement_policies(settlement);
}

}  // namespace halvane
