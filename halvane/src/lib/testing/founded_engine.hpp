#pragma once
// An engine of the shipped definitions on the shared test world with its
// first settlements founded: the start of every long run in the tests.

#include <cstdint>
#include <memory>

#include "halvane/src/lib/engine/engine.hpp"

namespace halvane::testing {

// Stops the program when the engine cannot be built or founded.
HalvaneEngine founded_engine(std::uint64_t settlements, std::uint64_t seed);
// The same on another world.
HalvaneEngine founded_engine_on(std::shared_ptr<const corvale::GeneratedWorld> world, std::uint64_t settlements,
                                std::uint64_t seed);

// founded_engine, each settlement then given a small working economy: a
// smallholding, the grain-to-food chain, a lumber camp, a weaver and a bank
// with 600 in funds, owned by the government and the first and last
// households; and `cottages` cottages of the government, no one living in them yet.
HalvaneEngine founded_engine_with_economy(std::uint64_t settlements, std::uint64_t seed, std::uint16_t cottages = 0);

}  // namespace halvane::testing
