#include "halvane/src/lib/testing/founded_engine.hpp"

#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/error.hpp"

namespace halvane::testing {

HalvaneEngine founded_engine(std::uint64_t settlements, std::uint64_t seed) {
    const auto& defs = shipped_definitions();
    auto made = new_engine(shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, seed);
    if (!made) platform::fatal(made.error().full());
    if (auto founded = found_initial_settlements(*made, settlements); !founded) platform::fatal(founded.error().full());
    return std::move(*made);
}

}  // namespace halvane::testing
