#pragma once
// The hover tooltip's content: for a parcel of a city, or else for the
// terrain of the tile and its chunk.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "halvane/src/bin/map/draw_commands.hpp"
#include "halvane/src/bin/snapshot/view_snapshot.hpp"

namespace halvane::viewer {

struct MapTooltip {
    std::string title;
    std::string subtitle;  // may be empty
    std::vector<std::pair<std::string, std::string>> rows;  // label, value
    gui::Color32 accent;
    friend bool operator==(const MapTooltip&, const MapTooltip&) = default;
};

// "under construction", "idle", "operational, unstaffed", ...
std::string parcel_status(const ParcelView& parcel);
MapTooltip parcel_tooltip(const ParcelView& parcel);

// The terrain under map point `map` of the snapshot's world; none outside
// every chunk.
std::optional<MapTooltip> tile_tooltip(const ViewSnapshot& snapshot, std::array<float, 2> map);

}  // namespace halvane::viewer
