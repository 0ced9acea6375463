#pragma once
// The ids listed in the cells of a rectangle, read in place: repeats
// included and in no set order. For the many questions whose answer depends
// on neither (is any of them in the way? which is nearest, a tie going to
// the lowest id?), it spares gathering, sorting and deduplicating the ids.

#include <cstdint>
#include <vector>

#include "halvane/src/lib/city_layout/cell_index.hpp"
#include "halvane/src/lib/city_layout/spatial.hpp"

namespace halvane::city_layout {

// Calls f(entry) for each listed entry until f returns true; whether one did.
template <class T, class F>
bool any_listed_in(const CellIndex<T>& cells, const TileBounds& b, F&& f) {
    bool found = false;
    cells.for_each_list(cell_of(b.min_x), cell_of(b.min_y), cell_of(b.max_x), cell_of(b.max_y),
                        [&](const std::vector<T>& list) {
                            if (found) return;
                            for (const T& entry : list) {
                                if (f(entry)) {
                                    found = true;
                                    return;
                                }
                            }
                        });
    return found;
}

}  // namespace halvane::city_layout
