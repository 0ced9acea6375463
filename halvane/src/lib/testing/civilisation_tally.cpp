/*
 * Runs an engine one day at a time and turns its event, route and delivery records into totals
 * that `text` prints on one line. Events and deliveries are added after each day, while trading
 * halls and wars are counted once from the final state, so a run of zero days still reports those
 * two.
 */
#include "halvane/src/lib/testing/civilisation_tally.hpp"

#include <fmt/format.h>

#include "halvane/src/lib/diplomacy/diplomacy.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"

namespace halvane::testing {

std::string CivilisationTally::text() const {
    std::string out = "events:";
    for (const auto& [kind, n] : events_by_kind) out += fmt::format(" {}={}", kind, n);
    out += fmt::format("; routes opened {}, closed {}; trading halls {}; deliveries {}, goods {:.1f}; wars at end {}",
                       routes_opened, routes_closed, trading_halls, deliveries, goods_delivered, wars_at_end);
    return out;
}

CivilisationTally step_and_tally(HalvaneEngine& engine, std::uint64_t days) {
    CivilisationTally t;
    std::map<std::uint32_t, bool> open;
    for (std::uint64_t d = 0; d < days; ++d) {
        step_days(engine, 1);
        const auto& events = engine.diplomacy.recent_events;
        // Newest entries are at the back, so the walk stops at the first one from another day and
        // counts nothing twice.
        for (auto it = events.rbegin(); it != events.rend() && it->day == engine.day; ++it) {
            ++t.events_by_kind[diplomatic_event_text(it->kind)];
        }
        for (const auto& [key, route] : engine.trade.routes) {
            // The first sight of a route sets its baseline and is not counted: one first seen open
            // and later shut adds 1 to closed and 0 to opened.
            const auto [seen, first] = open.try_emplace(key, route.open);
            if (first || seen->second == route.open) continue;
            ++(route.open ? t.routes_opened : t.routes_closed);
            seen->second = route.open;
        }
        const auto& deliveries = engine.trade.deliveries;
        for (auto it = deliveries.rbegin(); it != deliveries.rend() && it->delivered_day == engine.day; ++it) {
            ++t.deliveries;
            for (const auto& [good, quantity] : it->freight) t.goods_delivered += quantity;
        }
    }
    // If the loaded kinds have no trading hall, `hall` is empty and the count stays 0.
    const auto hall = engine.business_kinds->position("trading_hall");
    for (const Settlement& s : engine.settlements) {
        for (const auto& [id, b] : s.economy.businesses) t.trading_halls += hall && b.kind == *hall;
    }
    for (const auto& [key, treaty] : engine.diplomacy.treaties) t.wars_at_end += treaty.at_war;
    return t;
}

}  // namespace halvane::testing
