#pragma once
// The day loop: every settlement's update in parallel, each with its own
// generator for the day, then the civilisation-level passes in their fixed
// order, alone, on whichever pool thread ended the settlement phase.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "halvane/src/lib/engine/engine.hpp"

namespace halvane {

// Runs `days` days in a row (0 does nothing).
void step_days(HalvaneEngine& engine, std::uint64_t days);

// The settlement phase's job for the settlements [first, first + share.size())
// of the list: each gets its generator for day `day` and its update; the
// first's update is given `ahead` (see settlement_day_update).
void settlement_day_job(std::span<Settlement> share, std::size_t first, std::uint64_t day, const HalvaneEngine& engine,
                        const StreamAhead* ahead = nullptr);

// A capital and the nearest foreign settlement it may approach (positions in
// the settlement list).
struct Contact {
    CivilisationId civilisation = 0;
    std::size_t capital = 0;
    std::size_t neighbour = 0;
    friend bool operator==(const Contact&, const Contact&) = default;
};

// The scan's contacts on `today`, one at most per civilisation in list
// order, after the 365-day rule.
std::vector<Contact> contact_candidates(const HalvaneEngine& engine, std::uint64_t today);

// The 90-day contact scan: appends at most one pending action per civilisation.
void scan_contacts(HalvaneEngine& engine, std::uint64_t today);

}  // namespace halvane
