#pragma once
// A deterministic text dump of the whole engine state (floats by their bits,
// maps in key order) and its FNV-1a 64 hash, for comparing runs.

#include <cstdint>
#include <string>

#include "halvane/src/lib/engine/engine.hpp"

namespace halvane::testing {

std::string dump_settlement(const Settlement& settlement);
std::string dump_engine(const HalvaneEngine& engine);
std::uint64_t state_hash(const std::string& dump);
// state_hash(dump_engine(engine)), without holding the dump.
std::uint64_t engine_state_hash(const HalvaneEngine& engine);

}  // namespace halvane::testing
