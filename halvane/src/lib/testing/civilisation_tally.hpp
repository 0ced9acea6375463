#pragma once
// Steps an engine day by day and counts what diplomacy and trade did: events
// by kind, routes opening and closing, deliveries and the goods they carried.

#include <cstdint>
#include <map>
#include <string>

#include "halvane/src/lib/engine/engine.hpp"

namespace halvane::testing {

struct CivilisationTally {
    std::map<std::string, std::uint64_t> events_by_kind;  // by the kind's text
    std::uint64_t routes_opened = 0;
    std::uint64_t routes_closed = 0;
    std::uint64_t deliveries = 0;
    double goods_delivered = 0.0;
    std::uint64_t trading_halls = 0;  // standing at the end
    std::uint64_t wars_at_end = 0;    // treaties with at_war set at the end

    std::uint64_t events(const std::string& kind) const {
        const auto it = events_by_kind.find(kind);
        return it == events_by_kind.end() ? 0 : it->second;
    }
    std::string text() const;
};

CivilisationTally step_and_tally(HalvaneEngine& engine, std::uint64_t days);

}  // namespace halvane::testing
