#pragma once
// The two preview images of the side panel, built on the GUI thread only
// while their texture is absent: the land mask over the whole world at most
// 128 pixels a side, and the drainage network of the hydrology output.

#include <array>
#include <cstdint>
#include <vector>

#include "corvale/src/hydrology/hydrology.hpp"
#include "corvale/src/land_value/land_value_field.hpp"
#include "corvale/src/settings/world_settings.hpp"

namespace corvale::viewer {

struct PreviewImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // row-major, top row first
};

// pw x ph for a world: scaled to at most 128 a side, never up, each side at
// least 1.
std::array<std::uint32_t, 2> land_mask_preview_size(std::uint32_t world_width, std::uint32_t world_height);

// The land mask factor of each preview pixel's world cell, from water blue
// (0) to land green (1); the warp noise is the seed's, with the land value
// noise's octave settings.
PreviewImage land_mask_preview(const LandValueSettings& settings, std::uint64_t seed, std::uint32_t world_width,
                               std::uint32_t world_height);

// One pixel per generation cell: lake, river, land or sea.
PreviewImage drainage_network_preview(const LandValueField& land, const HydrologyOutput& hydrology,
                                      float water_level_threshold);

// The size a preview is drawn at: its own, scaled down (aspect kept) to fit
// `limit` x `limit` points.
std::array<float, 2> fit_preview(std::uint32_t width, std::uint32_t height, float limit);

}  // namespace corvale::viewer
