#pragma once
// An engine of the shipped definitions on the shared test world with its
// first settlements founded: the start of every long run in the tests.

#include <cstdint>

#include "halvane/src/lib/engine/engine.hpp"

namespace halvane::testing {

// Stops the program when the engine cannot be built or founded.
HalvaneEngine founded_engine(std::uint64_t settlements, std::uint64_t seed);

}  // namespace halvane::testing
