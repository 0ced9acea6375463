#pragma once
// Work over a map keyed by a typed id, split into fixed spans of ids that
// the pool runs side by side. Each span starts from its own lower_bound and
// writes only its own results; the caller joins them in span order, which
// is id order. The spans follow from the keys alone, never from the thread
// count, so a big town's walks spread over the pool with the same results.

#include <cstddef>
#include <type_traits>

#include "platform/pool.hpp"

namespace halvane {

// Ids per span.
inline constexpr std::size_t kIdSpan = 1024;
// Smaller maps walk their spans in turn: the pool would cost more than it saves.
inline constexpr std::size_t kSpansOnPoolFrom = 1024;

// The spans covering the map's keys: 0 for an empty map.
template <class Map>
std::size_t id_spans(const Map& map) {
    if (map.empty()) return 0;
    return std::size_t{map.rbegin()->first.value} / kIdSpan + 1;
}

// Calls body(span, first, last) for every span of id_spans(map), with
// [first, last) the entries whose ids fall in it; on the pool for a big map.
template <class Map, class Body>
void for_id_spans(Map& map, Body&& body) {
    using Key = typename std::remove_cvref_t<Map>::key_type;
    using Rep = decltype(Key{}.value);
    const std::size_t spans = id_spans(map);
    auto run = [&](std::size_t span) {
        const auto first = span == 0 ? map.begin() : map.lower_bound(Key{static_cast<Rep>(span * kIdSpan)});
        const auto last = span + 1 == spans ? map.end() : map.lower_bound(Key{static_cast<Rep>((span + 1) * kIdSpan)});
        body(span, first, last);
    };
    if (spans == 1 || map.size() < kSpansOnPoolFrom) {
        for (std::size_t span = 0; span < spans; ++span) run(span);
        return;
    }
    // Isolated: the thread that waits for the spans must not take up another
    // town's whole day meanwhile, as the big town's day is the one that
    // holds up the rest.
    platform::isolated([&] {
        platform::parallel_chunks(0, spans, 1, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t span = lo; span < hi; ++span) run(span);
        });
    });
}

}  // namespace halvane
