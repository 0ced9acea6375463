/*
 * Turns a city layout into pixels held in memory. A caller sets up a Picture, may tint the refused
 * ground, then calls draw_layout, which paints in passes where a later shape covers an earlier
 * one. The two drawing functions must share the same origin and scale, or tint and plan won't line
 * up. layout_bounds gives the tile extents from which that origin and the picture's size can be
 * worked out. Drawing ends in Picture::fill, which clips, so shapes may run past the edges.
 */
#pragma once
// A town's plan drawn as an RGBA picture for a person to look at: block
// outlines grey, parcels filled by land use, roads black with their width,
// court roads thin brown. One pixel per tile, the plan's bounds plus a margin.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "halvane/src/lib/city_layout/layout.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"

namespace halvane::testing {

// Pixels lie row by row from y = 0, four bytes each. Setting width and height doesn't size rgba:
// it must already hold width * height * 4 bytes before the first fill.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    // Takes signed 64-bit coordinates so that a negative one is dropped before the cast to an
    // unsigned index. In a picture 10 wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
    void fill(std::int64_t x, std::int64_t y, std::array<std::uint8_t, 3> c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = 255;
    }
};

inline std::array<std::uint8_t, 3> land_use_colour(pellmark::LandUse use) {
    switch (use) {
        case pellmark::LandUse::Residential: return {230, 160, 60};
        case pellmark::LandUse::Commercial: return {220, 60, 60};
        case pellmark::LandUse::Industrial: return {140, 90, 170};
        case pellmark::LandUse::Civic: return {60, 120, 220};
        case pellmark::LandUse::Agricultural: return {110, 190, 80};
        case pellmark::LandUse::Extractive: return {150, 120, 90};
    }
    return {0, 0, 0};
}

// Draws into a picture laid over the tiles [x0, x0 + w) x [y0, y0 + h), scaled.
inline void draw_layout(Picture& pic, const city_layout::CityLayout& l, std::int32_t x0, std::int32_t y0, double scale) {
    using namespace city_layout;
    // Tile to pixel: with x0 = 100 and a scale of 4, tile position 102.5 lands on pixel 10.
    auto px = [&](double x) { return (x - x0) * scale; };
    auto py = [&](double y) { return (y - y0) * scale; };
    // Stamps squares of side 2r + 1 along the segment at steps of at most half a pixel, so that
    // rounding leaves no gaps.
    auto line = [&](TileF a, TileF b, double thick, std::array<std::uint8_t, 3> c) {
        const double ax = px(a.x), ay = py(a.y), bx = px(b.x), by = py(b.y);
        const double len = std::hypot(bx - ax, by - ay);
        // At least one step, so a segment of no length still leaves a mark and t never divides by
        // zero.
        const int steps = std::max(1, static_cast<int>(std::ceil(len * 2)));
        const int r = std::max(0, static_cast<int>(std::floor(thick * scale / 2.0)));
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const auto cx = static_cast<std::int64_t>(std::lround(ax + (bx - ax) * t));
            const auto cy = static_cast<std::int64_t>(std::lround(ay + (by - ay) * t));
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) pic.fill(cx + dx, cy + dy, c);
            }
        }
    };
    // Fills any ring of three or more points by the even-odd rule, testing each pixel of its
    // bounding box. The last point joins back to the first.
    auto fill_quad = [&](const std::vector<Position>& ring, std::array<std::uint8_t, 3> c) {
        if (ring.size() < 3) return;
        double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
        std::vector<TileF> pts;
        for (const Position& p : ring) {
            const TileF t = tile_f(p);
            pts.push_back({px(t.x), py(t.y)});
            minx = std::min(minx, pts.back().x);
            maxx = std::max(maxx, pts.back().x);
            miny = std::min(miny, pts.back().y);
            maxy = std::max(maxy, pts.back().y);
        }
        for (auto y = static_cast<std::int64_t>(std::floor(miny)); y <= static_cast<std::int64_t>(std::ceil(maxy)); ++y) {
            for (auto x = static_cast<std::int64_t>(std::floor(minx)); x <= static_cast<std::int64_t>(std::ceil(maxx)); ++x) {
                bool inside = false;
                for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    // Comparing both ends with the same strict test counts a shared corner once
                    // and skips level edges, which would divide by zero below. A square from 0 to
                    // 4 therefore fills pixels 0 to 3 on both axes.
                    if ((pts[i].y > y) != (pts[j].y > y) &&
                        x < (pts[j].x - pts[i].x) * (y - pts[i].y) / (pts[j].y - pts[i].y) + pts[i].x) {
                        inside = !inside;
                    }
                }
                if (inside) pic.fill(x, y, c);
            }
        }
    };
    for (const auto& [id, b] : l.blocks) fill_quad(b.polygon, {225, 225, 215});
    for (const auto& [id, p] : l.parcels) fill_quad(p.outline, land_use_colour(p.land_use));
    for (const auto& [id, p] : l.parcels) {
        for (std::size_t i = 0; i < p.footprint.size(); ++i) {
            line(tile_f(p.footprint[i]), tile_f(p.footprint[(i + 1) % p.footprint.size()]), 0.0, {60, 60, 60});
        }
    }
    // Outlines come after the parcel fills, which would otherwise cover them where a parcel
    // reaches the block's edge.
    for (const auto& [id, b] : l.blocks) {
        for (std::size_t i = 0; i < b.polygon.size(); ++i) {
            line(tile_f(b.polygon[i]), tile_f(b.polygon[(i + 1) % b.polygon.size()]), 0.0, {120, 120, 120});
        }
    }
    const RoadNetwork& n = l.road_network;
    for (const auto& [id, r] : n.roads) {
        const std::vector<Position> pts = road_points(n.nodes, r);
        const std::array<std::uint8_t, 3> c = r.second_series ? std::array<std::uint8_t, 3>{150, 110, 70}
                                                              : std::array<std::uint8_t, 3>{20, 20, 20};
        // Written as i + 1 < size because size() - 1 would wrap round for a road without points.
        for (std::size_t i = 0; i + 1 < pts.size(); ++i) line(tile_f(pts[i]), tile_f(pts[i + 1]), r.width, c);
    }
}

// Ground the world refuses (water, unbuildable land, off the world) in pale
// blue, in the picture's columns [from, to): drawn first, so the plan shows
// over it.
inline void draw_refused_ground(Picture& pic, const city_layout::WorldConstraint& ground, std::int32_t x0,
                                std::int32_t y0, double scale, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t y = 0; y < pic.height; ++y) {
        for (std::uint32_t x = from; x < std::min(to, pic.width); ++x) {
            // The inverse of draw_layout's mapping: pixel 10 at scale 4 with x0 = 100 gives
            // floor(2.5) + 100 = tile 102.
            const auto tx = static_cast<std::int32_t>(std::floor(x / scale)) + x0;
            const auto ty = static_cast<std::int32_t>(std::floor(y / scale)) + y0;
            if (!city_layout::tile_allowed_by_world(ground, tx, ty)) pic.fill(x, y, {190, 215, 240});
        }
    }
}

// Tile bounds of everything drawn.
inline std::array<std::int32_t, 4> layout_bounds(const city_layout::CityLayout& l) {
    using namespace city_layout;
    // The limits start inside out so that the first point taken sets all four.
    std::int32_t minx = std::numeric_limits<std::int32_t>::max(), miny = minx;
    std::int32_t maxx = std::numeric_limits<std::int32_t>::min(), maxy = maxx;
    auto take = [&](const Position& p) {
        const WorldTile t = position_to_world_tile(p);
        minx = std::min(minx, t.x);
        miny = std::min(miny, t.y);
        maxx = std::max(maxx, t.x);
        maxy = std::max(maxy, t.y);
    };
    for (const auto& [id, node] : l.road_network.nodes) take(node.position);
    for (const auto& [id, b] : l.blocks) {
        for (const Position& p : b.polygon) take(p);
    }
    // The centre is always taken, so a layout without nodes or blocks gives a single tile and not
    // the starting limits. The maxima are inclusive: 3 to 7 spans five tiles.
    take(l.centre);
    return {minx, miny, maxx, maxy};
}

}  // namespace halvane::testing
