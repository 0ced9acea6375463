#include "halvane/src/lib/city_layout/world_constraint.hpp"

#include <algorithm>
#include <cmath>

#include "corvale/src/raster/quantize.hpp"

namespace halvane::city_layout {
namespace {

constexpr double kLakeReach = 4.0;
constexpr double kEps = 2.220446049250313e-16;

std::uint32_t chunk_size_of(const corvale::GeneratedWorld& w) { return w.chunk_size == 0 ? 1 : w.chunk_size; }

double distance_to_link(double px, double py, double cx, double cy, double dx, double dy) {
    const double l2 = dx * dx + dy * dy;
    if (l2 <= kEps) return std::hypot(px - cx, py - cy);
    double t = ((px - cx) * dx + (py - cy) * dy) / l2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (cx + t * dx), py - (cy + t * dy));
}

bool is_lake(const corvale::GeneratedWorld& w, std::int64_t i, std::int64_t j) {
    if (i < 0 || j < 0 || i >= w.width || j >= w.height) return false;
    const std::int64_t index = j * std::int64_t{w.width} + i;
    if (index > 0xFFFFFFFFll) return false;
    return w.lake_depth.contains(static_cast<std::uint32_t>(index));
}

bool near_lake(const corvale::GeneratedWorld& w, const CellFacts::Facts& facts, std::int64_t cx, std::int64_t cy,
               double px, double py, std::int64_t cs) {
    const std::int64_t width = w.width;
    const std::int64_t height = w.height;
    auto lake = [&](std::int64_t i, std::int64_t j) {
        if (i < 0 || j < 0 || i >= width || j >= height) return false;
        return ((facts.lakes >> ((j - cy + 2) * 4 + (i - cx + 1))) & 1u) != 0;
    };
    auto centre = [&](std::int64_t i) { return static_cast<double>(cs / 2 + cs * i); };
    const std::int64_t j0 = std::max<std::int64_t>(cy - 1, 0);
    const std::int64_t j1 = std::min<std::int64_t>(cy + 1, height - 1);
    const std::int64_t i0 = std::max<std::int64_t>(cx - 1, 0);
    const std::int64_t i1 = std::min<std::int64_t>(cx + 1, width - 1);
    static constexpr std::int64_t kLinks[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
    for (std::int64_t j = j0; j <= j1; ++j) {
        for (std::int64_t i = i0; i <= i1; ++i) {
            if (!lake(i, j)) continue;
            const double ccx = centre(i);
            const double ccy = centre(j);
            if (std::hypot(px - ccx, py - ccy) <= kLakeReach) return true;
            for (const auto& l : kLinks) {
                if (!lake(i + l[0], j + l[1])) continue;
                const double dx = centre(i + l[0]) - ccx;
                const double dy = centre(j + l[1]) - ccy;
                if (distance_to_link(px, py, ccx, ccy, dx, dy) <= kLakeReach) return true;
            }
        }
    }
    return false;
}

float land_value(const corvale::GeneratedWorld& w, std::uint32_t sw, std::uint32_t sh, std::uint32_t tw,
                 std::uint32_t th, std::int64_t X, std::int64_t Y) {
    auto at = [&](std::uint64_t i, std::uint64_t j) { return corvale::dequantized_at(w.land_value, j * sw + i); };
    if (sw == tw && sh == th) return at(static_cast<std::uint64_t>(X), static_cast<std::uint64_t>(Y));
    if (sw == 0 || sh == 0 || w.land_value.codes.empty()) return 0.0f;
    const double fx = std::clamp((static_cast<double>(X) + 0.5) * sw / std::max<std::uint32_t>(tw, 1) - 0.5, 0.0,
                                 static_cast<double>(sw - 1));
    const double fy = std::clamp((static_cast<double>(Y) + 0.5) * sh / std::max<std::uint32_t>(th, 1) - 0.5, 0.0,
                                 static_cast<double>(sh - 1));
    const auto x0 = static_cast<std::uint64_t>(std::floor(fx));
    const auto y0 = static_cast<std::uint64_t>(std::floor(fy));
    const std::uint64_t x1 = std::min<std::uint64_t>(x0 + 1, sw - 1);
    const std::uint64_t y1 = std::min<std::uint64_t>(y0 + 1, sh - 1);
    const auto tx = static_cast<float>(fx - static_cast<double>(x0));
    const auto ty = static_cast<float>(fy - static_cast<double>(y0));
    const float top = at(x0, y0) + (at(x1, y0) - at(x0, y0)) * tx;
    const float bottom = at(x0, y1) + (at(x1, y1) - at(x0, y1)) * tx;
    return top + (bottom - top) * ty;
}

bool evaluate(const WorldConstraint& c, std::int32_t x, std::int32_t y) {
    const corvale::GeneratedWorld& w = *c.world;
    const std::int64_t cs = chunk_size_of(w);
    const std::int64_t W = c.world_tiles_width;
    const std::int64_t H = c.world_tiles_height;
    // Whole chunks of offset, as every settlement maps its chunk to a cell.
    const std::int64_t X = std::int64_t{x} + std::int64_t{w.width / 2} * cs;
    const std::int64_t Y = std::int64_t{y} + std::int64_t{w.height / 2} * cs;
    if (X < 0 || Y < 0 || X >= W || Y >= H) return false;
    const std::int64_t cx = X / cs;
    const std::int64_t cy = Y / cs;
    const double px = static_cast<double>(X) + 0.5;
    const double py = static_cast<double>(Y) + 0.5;
    const CellFacts::Facts& facts = c.cells.of(w, cx, cy);
    if (near_lake(w, facts, cx, cy, px, py, cs)) return false;
    if (facts.river) return false;
    float v = land_value(w, c.source_width, c.source_height, c.target_width, c.target_height, X, Y);
    const float k = corvale::detail_fade(v, c.detail_threshold);
    if (k > 0.0f && c.detail_strength != 0.0) {
        float s = 0.0f;
        for (const corvale::DetailOctave& o : c.octaves) {
            s += o.amplitude * corvale::detail_value_noise(o, static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(Y));
        }
        v += k * (s * static_cast<float>(c.detail_strength));
    }
    return v >= w.water_level_threshold;
}

}  // namespace

const CellFacts::Facts& CellFacts::of(const corvale::GeneratedWorld& w, std::int64_t cx, std::int64_t cy) {
    const std::uint64_t mix = static_cast<std::uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^
                              static_cast<std::uint64_t>(cy) * 0xC2B2AE3D27D4EB4Full;
    Entry& e = entries_[mix >> 58];
    if (e.known && e.cx == cx && e.cy == cy) return e.facts;
    Facts f;
    for (std::int64_t j = cy - 2; j <= cy + 2; ++j) {
        for (std::int64_t i = cx - 1; i <= cx + 2; ++i) {
            if (is_lake(w, i, j)) f.lakes |= 1u << ((j - cy + 2) * 4 + (i - cx + 1));
        }
    }
    if (cx < w.width && cy < w.height) {
        const std::int64_t index = cy * std::int64_t{w.width} + cx;
        f.river = index <= 0xFFFFFFFFll && w.river_cells.contains(static_cast<std::uint32_t>(index));
    }
    e = Entry{cx, cy, true, f};
    return e.facts;
}

WorldConstraint make_world_constraint(std::shared_ptr<const corvale::GeneratedWorld> world) {
    WorldConstraint c;
    const std::uint32_t cs = chunk_size_of(*world);
    c.source_width = world->width;
    c.source_height = world->height;
    c.target_width = world->width * cs;
    c.target_height = world->height * cs;
    c.world_tiles_width = c.target_width;
    c.world_tiles_height = c.target_height;
    corvale::ReconstructionParams params = world->reconstruction;
    params.world_scale *= static_cast<double>(cs);  // the scale counts cells; the target grid counts tiles
    c.octaves = corvale::detail_octaves(c.source_width, c.source_height, c.target_width, c.target_height, params);
    c.detail_strength = world->reconstruction.noise_strength;
    c.detail_threshold = world->reconstruction.water_level_threshold;
    c.world = std::move(world);
    return c;
}

TileMemo::Page* TileMemo::page(std::int32_t x, std::int32_t y, bool create) {
    const Cell key{cell_of(x), cell_of(y)};
    const std::uint32_t mix = static_cast<std::uint32_t>(key.first) * 0x9E3779B1u ^
                              static_cast<std::uint32_t>(key.second) * 0x85EBCA77u;
    Recent& recent = recent_[mix >> 26];
    if (recent.page != nullptr && recent.key == key) return recent.page;
    auto it = pages_.find(key);
    if (it == pages_.end()) {
        if (!create) return nullptr;
        it = pages_.emplace(key, std::make_unique<Page>()).first;  // zeroed: every tile kUnknown
    }
    recent = Recent{key, it->second.get()};
    return recent.page;
}

std::uint8_t TileMemo::get(std::int32_t x, std::int32_t y) {
    const Page* p = page(x, y, false);
    return p == nullptr ? kUnknown : (*p)[static_cast<std::size_t>((y & 63) * 64 + (x & 63))];
}

void TileMemo::set(std::int32_t x, std::int32_t y, bool allowed) {
    std::uint8_t& v = (*page(x, y, true))[static_cast<std::size_t>((y & 63) * 64 + (x & 63))];
    if (v == kUnknown) ++known_;
    v = allowed ? kAllowed : kRefused;
}

bool tile_allowed_by_world(const WorldConstraint& constraint, std::int32_t x, std::int32_t y) {
    if (const std::uint8_t known = constraint.memo.get(x, y); known != TileMemo::kUnknown) {
        return known == TileMemo::kAllowed;
    }
    const bool verdict = evaluate(constraint, x, y);
    constraint.memo.set(x, y, verdict);
    return verdict;
}

bool polygon_allowed_by_world(const WorldConstraint& constraint, std::span<const Position> polygon) {
    if (polygon.empty()) return false;
    // Corners as tiles, on the stack for the usual quadrilateral: this runs
    // for every trial block.
    std::array<WorldTile, 8> few;
    std::vector<WorldTile> many;
    if (polygon.size() > few.size()) many.resize(polygon.size());
    const std::span<WorldTile> tiles = many.empty() ? std::span<WorldTile>(few.data(), polygon.size())
                                                    : std::span<WorldTile>(many);
    for (std::size_t i = 0; i < polygon.size(); ++i) tiles[i] = position_to_world_tile(polygon[i]);
    for (const WorldTile& t : tiles) {
        if (!tile_allowed_by_world(constraint, t.x, t.y)) return false;
    }
    const std::size_t n = tiles.size();
    for (std::size_t i = 0; i < n; ++i) {
        const TileF a = to_f64(tiles[i]);
        const TileF b = to_f64(tiles[(i + 1) % n]);
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const auto steps = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(0.5 * len)), 1);
        for (std::int64_t j = 0; j <= steps; ++j) {
            const double t = static_cast<double>(j) / static_cast<double>(steps);
            const double sx = std::floor((1.0 - t) * a.x + t * b.x);
            const double sy = std::floor((1.0 - t) * a.y + t * b.y);
            if (!tile_allowed_by_world(constraint, static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy))) {
                return false;
            }
        }
    }
    const TileBounds box = polygon_bounds(polygon);
    // A sample is inside when an odd number of edges crossing its row's
    // line cross it to the right of the sample. The crossings are worked
    // out once per row: farmland blocks hold thousands of samples.
    std::array<double, 8> few_crossings;
    std::vector<double> many_crossings;
    if (n > few_crossings.size()) many_crossings.resize(n);
    double* crossings = many_crossings.empty() ? few_crossings.data() : many_crossings.data();
    for (std::int64_t y = box.min_y; y < box.max_y; y += 4) {
        const double py = static_cast<double>(y) + 0.5;
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const TileF a = to_f64(tiles[i]);
            const TileF b = to_f64(tiles[(i + 1) % n]);
            if ((a.y > py) != (b.y > py)) crossings[count++] = (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
        }
        if (count == 0) continue;
        for (std::int64_t x = box.min_x; x < box.max_x; x += 4) {
            const double px = static_cast<double>(x) + 0.5;
            bool in = false;
            for (std::size_t k = 0; k < count; ++k) {
                if (px < crossings[k]) in = !in;
            }
            if (!in) continue;
            if (!tile_allowed_by_world(constraint, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) {
                return false;
            }
        }
    }
    return true;
}

bool segment_allowed_by_world(const WorldConstraint& constraint, WorldTile a, WorldTile b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const auto steps = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::hypot(dx, dy))), 1);
    for (std::int64_t k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(steps);
        if (!tile_allowed_by_world(constraint, tile_round(a.x + dx * t), tile_round(a.y + dy * t))) return false;
    }
    return true;
}

bool course_allowed_by_world(const WorldConstraint& constraint, WorldTile a, std::span<const Position> interior,
                             WorldTile b) {
    WorldTile from = a;
    for (const Position& p : interior) {
        const WorldTile to = position_to_world_tile(p);
        if (!segment_allowed_by_world(constraint, from, to)) return false;
        from = to;
    }
    return segment_allowed_by_world(constraint, from, b);
}

}  // namespace halvane::city_layout
