#pragma once
// Steps an engine day by day and counts what warfare did: warfare's and the
// war-and-peace events by kind, wars begun (a pair going from peace to war)
// and victories.

#include <cstdint>
#include <map>

#include "halvane/src/lib/diplomacy/diplomacy_state.hpp"
#include "halvane/src/lib/engine/engine.hpp"

namespace halvane::testing {

struct WarTally {
    std::map<DiplomaticEventTag, std::uint64_t> events;
    std::uint64_t wars_begun = 0;
    std::uint64_t victories = 0;

    std::uint64_t count(DiplomaticEventTag tag) const {
        const auto it = events.find(tag);
        return it == events.end() ? 0 : it->second;
    }
};

WarTally step_and_tally_wars(HalvaneEngine& engine, std::uint64_t days);

}  // namespace halvane::testing
