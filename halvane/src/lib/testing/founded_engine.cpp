/*
 * Builds test engines in layers: an engine is made from the shipped definitions and a world,
 * settlements are founded in it, and businesses are added on request. The economy layer needs the
 * founding done first, since it picks owners from each settlement's households.
 */
#include "halvane/src/lib/testing/founded_engine.hpp"

#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/error.hpp"

namespace halvane::testing {

HalvaneEngine founded_engine(std::uint64_t settlements, std::uint64_t seed) {
    return founded_engine_on(shared_test_world(), settlements, seed);
}

HalvaneEngine founded_engine_on(std::shared_ptr<const corvale::GeneratedWorld> world, std::uint64_t settlements,
                                std::uint64_t seed) {
    const auto& defs = shipped_definitions();
    auto made = new_engine(std::move(world), defs.goods, defs.business_kinds, defs.civilisations, seed);
    if (!made) platform::fatal(made.error().full());
    // Founding changes the engine in place and must follow the check above, as *made holds an
    // engine only when making succeeded.
    if (auto founded = found_initial_settlements(*made, settlements); !founded) platform::fatal(founded.error().full());
    return std::move(*made);
}

HalvaneEngine founded_engine_with_economy(std::uint64_t settlements, std::uint64_t seed, std::uint16_t cottages) {
    HalvaneEngine engine = founded_engine(settlements, seed);
    const BusinessKindSet& kinds = *engine.business_kinds;
    for (Settlement& s : engine.settlements) {
        const Owner gov = government_owner(s.id);
        // Needs at least one household, since begin() and rbegin() of an empty map cannot be
        // dereferenced; with exactly one, first and last are the same owner.
        const Owner first = household_owner(s.population.households.begin()->first);
        const Owner last = household_owner(s.population.households.rbegin()->first);
        add_operating_business(s, kinds, "smallholding", gov);
        add_operating_business(s, kinds, "grain_farm", first);
        add_operating_business(s, kinds, "windmill", last);
        add_operating_business(s, kinds, "bakery", first);
        add_operating_business(s, kinds, "lumber_camp", gov);
        add_operating_business(s, kinds, "weaver", last);
        const BusinessId bank = add_operating_business(s, kinds, "bank", gov);
        // Keyed by the bank's own id, so the 600 goes to the bank and not to the government that
        // owns it.
        credit_account(s.economy.accounts, business_owner(bank), 600, false);
        for (std::uint16_t i = 0; i < cottages; ++i) add_operating_business(s, kinds, "cottage", gov);
    }
    return engine;
}

}  // namespace halvane::testing
