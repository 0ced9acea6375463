/*
 * Adds up the room each household has across the buildings it lives in, then combines it with the
 * household's balance, hunger and member count into one condition entry per household id. Data
 * flows one way, from businesses into the cached capacity map and from there into the conditions
 * table. The capacity has to be refreshed first, since neither conditions function looks at the
 * buildings revision. The full rebuild and the partial update state the same rules in separate
 * code, so a change to one needs the same change in the other.
 */
#include "halvane/src/lib/settlement/household_housing.hpp"

#include <algorithm>
#include <utility>
#include <vector>


namespace halvane {

IdMap<HouseholdId, std::uint16_t> compute_housing_capacity(const IdMap<BusinessId, Business>& businesses,
                                                           const BusinessKindSet& kinds) {
    // Residences come in business order, households in any: summed in a
    // table by household id first, so that the map fills by appending in id
    // order. The sums wrap the same in any order.
    std::size_t top = 0;
    for (const auto& [id, b] : businesses) {
        // `top` is one past the largest resident id: residents 300 and 2 give 301, and no
        // residents leave 0 and an empty result.
        if (b.resident_household) top = std::max<std::size_t>(top, std::size_t{b.resident_household->value} + 1);
    }
    // The buffers outlive the call on their thread, so both `assign` calls are needed to wipe the
    // sums of the call before.
    thread_local std::vector<std::uint16_t> room;
    thread_local std::vector<std::uint8_t> housed;
    room.assign(top, 0);
    housed.assign(top, 0);
    std::size_t households = 0;
    for (const auto& [id, b] : businesses) {
        if (!b.resident_household) continue;
        const std::size_t h = b.resident_household->value;
        room[h] = static_cast<std::uint16_t>(room[h] + kinds[b.kind].residential_capacity);
        // Counts a household at its first building. The flag also keeps one whose buildings hold
        // nobody: it gets an entry of 0, while a household without a building gets none.
        households += housed[h] == 0 ? 1 : 0;
        housed[h] = 1;
    }
    IdMap<HouseholdId, std::uint16_t> capacity;
    capacity.reserve(households);
    for (std::size_t h = 0; h < top; ++h) {
        if (housed[h]) capacity[HouseholdId{static_cast<decltype(HouseholdId::value)>(h)}] = room[h];
    }
    return capacity;
}

void refresh_housing_capacity(Settlement& settlement, const BusinessKindSet& kinds) {
    DemographyState& d = settlement.demography;
    const std::uint64_t revision = settlement.economy.buildings_revision;
    // The revision alone decides, so a change to residents or buildings shows up here once the
    // revision has moved.
    if (d.housing_capacity_revision == revision) return;
    d.housing_capacity = compute_housing_capacity(settlement.economy.businesses, kinds);
    d.housing_capacity_revision = revision;
}

namespace {

HouseholdCondition condition_for(const Settlement& settlement, HouseholdId id, const Household& household) {
    const auto& balances = settlement.economy.accounts.balances;
    const auto& hunger = settlement.economy.hunger;
    const auto& capacity = settlement.demography.housing_capacity;
    HouseholdCondition c;
    const auto account = balances.find(household_owner(id));
    // No account counts as a balance of 0, which is poor under wage labour.
    c.balance = account != balances.end() ? account->second : 0;
    const auto hungry = hunger.find(id);
    c.hunger = hungry != hunger.end() ? hungry->second : 0.0f;
    c.poor = settlement.institutions.labor == LaborRegime::FreeWage && c.balance < kPoorBalance;
    const auto room = capacity.find(id);
    const std::uint16_t have = room != capacity.end() ? room->second : 0;
    c.housed = have >= static_cast<std::uint16_t>(household.members.size());
    return c;
}

}  // namespace

void update_household_conditions(Settlement& settlement, std::span<const HouseholdId> changed) {
    auto& conditions = settlement.demography.household_conditions;
    const auto& households = settlement.population.households;
    // Keeps the entries below the new size. If ids 0 to 4 lose household 4, the table shrinks to
    // four positions and the check below skips id 4.
    conditions.resize(households.empty() ? 0 : std::size_t{households.rbegin()->first.value} + 1);
    for (const HouseholdId id : changed) {
        if (id.value >= conditions.size()) continue;
        const auto household = households.find(id);
        if (household == households.end()) {
            conditions[id.value].reset();
        } else {
            conditions[id.value] = condition_for(settlement, id, household->second);
        }
    }
}

void compute_household_conditions(Settlement& settlement) {
    auto& conditions = settlement.demography.household_conditions;
    // Clearing before the resize makes each position start empty, so ids without a household stay
    // that way.
    conditions.clear();
    const auto& households = settlement.population.households;
    if (households.empty()) return;
    conditions.resize(std::size_t{households.rbegin()->first.value} + 1);

    const bool wage_labour = settlement.institutions.labor == LaborRegime::FreeWage;
    const auto& capacity = settlement.demography.housing_capacity;
    const auto& hunger = settlement.economy.hunger;
    const auto& balances = settlement.economy.accounts.balances;
    // Households, accounts, hunger and capacity are all in household id
    // order, so one walk of each finds every entry, on the town's own
    // thread: a household is a few loads and compares here, too little to
    // share out.
    {
        auto first = households.begin();
        const auto last = households.end();
        auto account = balances.lower_bound(household_owner(first->first));
        auto hungry = hunger.lower_bound(first->first);
        auto room = capacity.lower_bound(first->first);
        for (; first != last; ++first) {
            const auto& [id, household] = *first;
            while (account != balances.end() && owner_key(account->first) < id.value) ++account;
            while (hungry != hunger.end() && hungry->first < id) ++hungry;
            while (room != capacity.end() && room->first < id) ++room;
            HouseholdCondition c;
            c.balance = account != balances.end() && owner_key(account->first) == id.value ? account->second : 0;
            // The cursor may already stand on a later id, so it must match before its value is
            // used: with hunger stored for 1 alone, household 0 gets 0.
            c.hunger = hungry != hunger.end() && hungry->first == id ? hungry->second : 0.0f;
            c.poor = wage_labour && c.balance < kPoorBalance;
            const std::uint16_t have = room != capacity.end() && room->first == id ? room->second : 0;
            c.housed = have >= static_cast<std::uint16_t>(household.members.size());
            conditions[id.value] = c;
        }
    }
}

}  // namespace halvane
