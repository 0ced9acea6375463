/*
 * Builds populated towns with running businesses, and checks that their money adds up.
 * `economy_settlement` creates the people first, then hands businesses out to households and the
 * government through `add_operating_business`, and funds the bank last. For the audit, a caller
 * takes `money_in` before a day and passes it to `audit_money` afterwards. Setup that cannot be
 * completed stops the program.
 */
#include "halvane/src/lib/testing/economy_fixtures.hpp"

#include <fmt/format.h>

#include "platform/error.hpp"

namespace halvane::testing {

BusinessId add_operating_business(Settlement& settlement, const BusinessKindSet& kinds, std::string_view kind_id,
                                  const Owner& owner) {
    const auto kind = kinds.position(kind_id);
    if (!kind) platform::fatal(fmt::format("test kind `{}` is not loaded", kind_id));
    SettlementEconomy& e = settlement.economy;
    const auto id = create_business(e, *kind, owner, {}, 0.0f);
    if (!id) platform::fatal("test settlement has no business id left");
    // A new business starts under construction and without land; clearing the one and granting the
    // other lets it work at once.
    Business& b = e.businesses.at(*id);
    b.construction.reset();
    b.land = kinds[*kind].land_per_worker * static_cast<float>(kinds[*kind].max_workers);
    // Finished and standing: not waiting for a site.
    std::erase(e.site_queue, *id);
    return *id;
}

Settlement economy_settlement(std::size_t citizens, const BusinessKindSet& kinds, SettlementId id,
                              const pellmark::Culture& culture, std::int32_t chunk_x, std::int32_t chunk_y) {
    Population people;
    // Rounds up to whole households: 5 citizens give 2 households and 8 people.
    const std::size_t households = (citizens + 3) / 4;
    for (std::size_t h = 0; h < households; ++h) {
        const HouseholdId household = create_household(people);
        // Ages are spread by household number but repeat exactly from run to run. Household 1 gets
        // 9037, 8053, 11 and 29; the first two never fall below 8000 and the last two stay under
        // 6000.
        const std::uint16_t ages[] = {static_cast<std::uint16_t>(9000 + (h * 37) % 9000),
                                      static_cast<std::uint16_t>(8000 + (h * 53) % 9000),
                                      static_cast<std::uint16_t>((h * 11) % 6000),
                                      static_cast<std::uint16_t>((h * 29) % 6000)};
        for (std::size_t m = 0; m < 4; ++m) {
            if (!create_citizen_in_household(people, household, ages[m], m % 2 == 1 ? 1 : 0)) {
                platform::fatal("test household must exist");
            }
        }
    }
    people.changed = false;
    Settlement s = settlement_new(id, 0, chunk_x, chunk_y, 16, std::move(people), FoundingParameters{250, 1500, 0, culture});

    const Owner government = government_owner(id);
    // Relies on household ids running from 0 without gaps. The index wraps, so a town of one
    // household owns all six private businesses of its block; with no citizens there are no blocks
    // and the modulo by zero is never reached.
    auto household = [&](std::size_t i) { return household_owner(HouseholdId{static_cast<std::uint16_t>(i % households)}); };
    // One block of businesses for every 100 people.
    const std::size_t blocks = (citizens + 99) / 100;
    std::size_t owner = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
        add_operating_business(s, kinds, "smallholding", government);
        add_operating_business(s, kinds, "smallholding", household(owner++));
        add_operating_business(s, kinds, "grain_farm", household(owner++));
        add_operating_business(s, kinds, "windmill", household(owner++));
        add_operating_business(s, kinds, "bakery", household(owner++));
        add_operating_business(s, kinds, "lumber_camp", government);
        add_operating_business(s, kinds, "weaver", household(owner++));
        add_operating_business(s, kinds, "cottage", household(owner++));
    }
    const BusinessId bank = add_operating_business(s, kinds, "bank", government);
    // The money goes to the bank's own account, not to the government that owns it, and is not
    // marked as income.
    credit_account(s.economy.accounts, business_owner(bank), 2000, false);
    return s;
}

std::int64_t money_in(const Settlement& settlement) {
    std::int64_t sum = 0;
    for (const auto& [owner, balance] : settlement.economy.accounts.balances) sum += balance;
    return sum;
}

std::string audit_money(const Settlement& settlement, std::int64_t before, std::uint64_t day) {
    const MoneyFlows& f = settlement.economy.money_flows;
    const std::int64_t after = money_in(settlement);
    // Transfers between accounts cancel out in the sum. Going from 1000 to 1030 passes if 50 was
    // created and 20 destroyed; `before` must be taken at the point where the flows start
    // counting.
    if (after - before == f.created() - f.destroyed()) return {};
    return fmt::format("settlement {} day {}: money went from {} to {} but the day created {} and destroyed {}",
                       settlement.id.value, day, before, after, f.created(), f.destroyed());
}

}  // namespace halvane::testing
