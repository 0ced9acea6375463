/*
 * Advances the engine one day at a time, tallying that day's events from the log's tail and
 * comparing war flags with the previous day's.
 */
#include "halvane/src/lib/testing/war_tally.hpp"

#include <utility>

#include "halvane/src/lib/engine/day_loop.hpp"

namespace halvane::testing {

WarTally step_and_tally_wars(HalvaneEngine& engine, std::uint64_t days) {
    WarTally t;
    std::map<std::pair<CivilisationId, CivilisationId>, bool> war;
    for (std::uint64_t d = 0; d < days; ++d) {
        step_days(engine, 1);
        const auto& recent = engine.diplomacy.recent_events;
        // Newest first, stopping at the first event from another day.
        for (auto it = recent.rbegin(); it != recent.rend() && it->day == engine.day; ++it) {
            ++t.events[it->kind.tag];
            if (it->kind.tag == DiplomaticEventTag::BattleResolved && it->kind.attacker_won) ++t.victories;
        }
        for (const auto& [key, treaty] : engine.diplomacy.treaties) {
            // An unseen pair starts as false, so a war already running beforehand counts as begun.
            bool& was = war[key];
            t.wars_begun += treaty.at_war && !was;
            was = treaty.at_war != 0;
        }
    }
    return t;
}

}  // namespace halvane::testing
