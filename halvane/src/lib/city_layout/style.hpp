#pragma once
// A town's five culture-derived plan weights and the lengths drawn from them.

#include <cstdint>

#include "pellmark/src/civilisation_def.hpp"

namespace halvane::city_layout {

// Stored order: w0 regularity, w1 zoning, w2 density, w3 monumentality,
// w4 road_hierarchy; each in [0, 1] (NaN stays NaN).
struct CityStyle {
    float regularity = 0.0f;
    float zoning = 0.0f;
    float density = 0.0f;
    float monumentality = 0.0f;
    float road_hierarchy = 0.0f;
    friend bool operator==(const CityStyle&, const CityStyle&) = default;
};

CityStyle city_style_from_culture(const pellmark::CulturalValues& values, float centralization);

// f32 rounded half away from zero, clamped to u16.
std::uint16_t round_u16(float v);

// Width of every plain road the layout's growth lays.
std::uint16_t road_width(const CityStyle& s);
// W: the clear width a road needs.
std::uint16_t road_clearance(const CityStyle& s);
// S: distance from the road line to a block's front edge.
std::uint16_t block_setback(const CityStyle& s);
// Width of the roads that realise a block's court.
std::uint16_t court_width(const CityStyle& s);

}  // namespace halvane::city_layout
