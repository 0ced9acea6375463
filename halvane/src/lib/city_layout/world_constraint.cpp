#include "halvane/src/lib/city_layout/world_constraint.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "corvale/src/raster/quantize.hpp"
#include "halvane/src/lib/geography/site_selection.hpp"
#include "platform/numeric.hpp"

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

// Cells off the world, on either side, hold no lake.
bool is_lake(const corvale::GeneratedWorld& w, std::int64_t i, std::int64_t j) {
    if (i < 0 || j < 0 || i >= w.width || j >= w.height) return false;
    return lake_at(w, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j));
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
    static std::atomic<std::uint64_t> grounds{0};
    c.ground = grounds.fetch_add(1, std::memory_order_relaxed) + 1;
    return c;
}

WorldConstraint same_ground(const WorldConstraint& c) {
    WorldConstraint out;
    out.octaves = c.octaves;
    out.world = c.world;
    out.source_width = c.source_width;
    out.source_height = c.source_height;
    out.target_width = c.target_width;
    out.target_height = c.target_height;
    out.detail_strength = c.detail_strength;
    out.detail_threshold = c.detail_threshold;
    out.world_tiles_width = c.world_tiles_width;
    out.world_tiles_height = c.world_tiles_height;
    out.ground = c.ground;
    return out;
}

const WorldConstraint* thread_ground(const WorldConstraint& c) {
    if (c.ground == 0) return nullptr;
    // A pool thread helps the searches of several towns in turn, each on its
    // own ground. A copy does not hold its world: a ground's number is asked
    // for only while its world lives, and no number is given twice.
    struct Kept {
        std::uint64_t ground = 0;
        std::unique_ptr<WorldConstraint> copy;
    };
    thread_local std::array<Kept, 16> kept;
    thread_local std::size_t next = 0;
    for (Kept& k : kept) {
        if (k.copy && k.ground == c.ground) return k.copy.get();
    }
    Kept& k = kept[next];
    next = (next + 1) % kept.size();
    k.copy = std::make_unique<WorldConstraint>(same_ground(c));
    k.copy->world = std::shared_ptr<const corvale::GeneratedWorld>(std::shared_ptr<void>{}, c.world.get());
    k.ground = c.ground;
    return k.copy.get();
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
    if (p == nullptr) return kUnknown;
    const Row& row = p->rows[static_cast<std::size_t>(y & 63)];
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    if ((row.known & bit) == 0) return kUnknown;
    return (row.allowed & bit) != 0 ? kAllowed : kRefused;
}

void TileMemo::set(std::int32_t x, std::int32_t y, bool allowed) {
    Row& row = page(x, y, true)->rows[static_cast<std::size_t>(y & 63)];
    const std::uint64_t bit = std::uint64_t{1} << (x & 63);
    if ((row.known & bit) == 0) ++known_;
    row.known |= bit;
    row.allowed = allowed ? row.allowed | bit : row.allowed & ~bit;
}

namespace {

// Verdicts for a run of asks near each other: a tile asked twice in a row
// is answered from the last verdict.
class Probe {
public:
    explicit Probe(const WorldConstraint& c) : c_(c) {}

    bool allowed(std::int32_t x, std::int32_t y) {
        if (last_ok_ && x == last_x_ && y == last_y_) return true;
        TileMemo::Row& row = row_of(x, y);
        const std::uint64_t bit = std::uint64_t{1} << (x & 63);
        bool verdict;
        if ((row.known & bit) != 0) {
            verdict = (row.allowed & bit) != 0;
        } else {
            verdict = evaluate(c_, x, y);
            c_.memo.record(row, bit, verdict);
        }
        // Only allowed tiles are kept: a refused one ends the test.
        last_ok_ = verdict;
        last_x_ = x;
        last_y_ = y;
        return verdict;
    }

    // Whether tiles x0, x0 + stride, ... up to x1 of row y are all allowed,
    // for a stride of 1 or 4; the ones not yet known are worked out in order
    // up to the first refused one.
    bool run_allowed(std::int64_t x0, std::int64_t x1, std::int32_t y, int stride) {
        const std::uint64_t pattern = stride == 1 ? ~std::uint64_t{0} : 0x1111111111111111ull << (x0 & 3);
        std::int64_t x = x0;
        while (x <= x1) {
            const std::int64_t base = x & ~std::int64_t{63};
            const std::int64_t last = std::min(x1, base + 63);
            const auto lo = static_cast<unsigned>(x - base);
            const auto hi = static_cast<unsigned>(last - base);
            const std::uint64_t mask = (~std::uint64_t{0} << lo) & (~std::uint64_t{0} >> (63 - hi)) & pattern;
            TileMemo::Row& row = row_of(static_cast<std::int32_t>(x), y);
            if ((mask & row.known & ~row.allowed) != 0) return false;
            for (std::uint64_t unknown = mask & ~row.known; unknown != 0; unknown &= unknown - 1) {
                const std::uint64_t bit = unknown & (~unknown + 1);
                const auto tx = static_cast<std::int32_t>(base + std::countr_zero(unknown));
                const bool verdict = evaluate(c_, tx, y);
                c_.memo.record(row, bit, verdict);
                if (!verdict) return false;
            }
            x += (base + 64 - x + stride - 1) / stride * stride;
        }
        return true;
    }

    // Whether every tile of the box is allowed. A tile already known to be
    // refused answers at once; the unknown ones are worked out only when
    // there is none.
    bool box_allowed(std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
        bool unknown = false;
        for (std::int64_t y = y0; y <= y1;) {
            const std::int64_t y_base = y & ~std::int64_t{63};
            const std::int64_t y_last = std::min(y1, y_base + 63);
            for (std::int64_t x = x0; x <= x1;) {
                const std::int64_t base = x & ~std::int64_t{63};
                const std::int64_t last = std::min(x1, base + 63);
                const std::uint64_t mask =
                    (~std::uint64_t{0} << (x - base)) & (~std::uint64_t{0} >> (63 - (last - base)));
                const TileMemo::Page& page = page_of(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
                std::uint64_t refused = 0;
                std::uint64_t not_known = 0;
                for (std::int64_t r = y - y_base; r <= y_last - y_base; ++r) {
                    const TileMemo::Row& row = page.rows[static_cast<std::size_t>(r)];
                    refused |= row.known & ~row.allowed;
                    not_known |= ~row.known;
                }
                if ((refused & mask) != 0) return false;
                unknown = unknown || (not_known & mask) != 0;
                x = base + 64;
            }
            y = y_base + 64;
        }
        if (!unknown) return true;
        for (std::int64_t y = y0; y <= y1; ++y) {
            if (!run_allowed(x0, x1, static_cast<std::int32_t>(y), 1)) return false;
        }
        return true;
    }

private:
    TileMemo::Page& page_of(std::int32_t x, std::int32_t y) { return c_.memo.page_of(x, y); }
    TileMemo::Row& row_of(std::int32_t x, std::int32_t y) { return page_of(x, y).rows[static_cast<std::size_t>(y & 63)]; }

    const WorldConstraint& c_;
    bool last_ok_ = false;
    std::int32_t last_x_ = 0;
    std::int32_t last_y_ = 0;
};

// tile_round, kept here so the segment walk does not call out per tile.
std::int32_t round_to_tile(double v) {
    const double half = std::copysign(0.49999999999999994, v);
    return platform::saturating_cast<std::int32_t>(std::trunc(v + half));
}

// ceil(scale * hypot(dx, dy)) for whole dx and dy, as the library works it
// out. Off a perfect square the length is irrational, strictly between
// isqrt(d2) and isqrt(d2) + 1 and at least 1 / (2 * len + 1) from any whole
// number, which is far more than hypot's error at these lengths: the whole
// answer is the same. On a perfect square, or for long edges, hypot decides.
std::int64_t ceil_length(double dx, double dy, double scale) {
    constexpr double kExactBelow = 524288.0;  // 2^19
    if (std::fabs(dx) < kExactBelow && std::fabs(dy) < kExactBelow) {
        const auto d2 = static_cast<std::uint64_t>(dx * dx + dy * dy);  // exact below 2^39
        auto s = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(d2)));
        while (s * s > d2) --s;
        while ((s + 1) * (s + 1) <= d2) ++s;
        if (s * s != d2) {
            return scale == 1.0 ? static_cast<std::int64_t>(s) + 1 : static_cast<std::int64_t>(s / 2) + 1;
        }
    }
    return static_cast<std::int64_t>(std::ceil(scale * std::hypot(dx, dy)));
}

// Every tile an edge's walk samples lies in the edge's box widened by one
// tile towards lower x and y, as rounding only moves a sample point by a
// hair. For an edge along an axis that box is two tiles wide, and when all
// of it is allowed so is the walk; otherwise the walk decides.
bool axis_edge_allowed(Probe& probe, WorldTile a, WorldTile b) {
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    const std::int64_t x0 = std::int64_t{std::min(a.x, b.x)} - 1;
    const std::int64_t y0 = std::int64_t{std::min(a.y, b.y)} - 1;
    if (x0 < kLow || y0 < kLow) return false;
    const std::int64_t x1 = std::max(a.x, b.x);
    const std::int64_t y1 = std::max(a.y, b.y);
    if (a.y == b.y) {
        return probe.run_allowed(x0, x1, static_cast<std::int32_t>(y0), 1) &&
               probe.run_allowed(x0, x1, static_cast<std::int32_t>(y1), 1);
    }
    for (std::int64_t y = y0; y <= y1; ++y) {
        if (!probe.run_allowed(x0, x1, static_cast<std::int32_t>(y), 1)) return false;
    }
    return true;
}

bool edge_allowed(Probe& probe, WorldTile ta, WorldTile tb) {
    if ((ta.x == tb.x || ta.y == tb.y) && axis_edge_allowed(probe, ta, tb)) return true;
    const TileF a = to_f64(ta);
    const TileF b = to_f64(tb);
    const std::int64_t steps = std::max<std::int64_t>(ceil_length(b.x - a.x, b.y - a.y, 0.5), 1);
    for (std::int64_t j = 0; j <= steps; ++j) {
        const double t = static_cast<double>(j) / static_cast<double>(steps);
        const double sx = std::floor((1.0 - t) * a.x + t * b.x);
        const double sy = std::floor((1.0 - t) * a.y + t * b.y);
        if (!probe.allowed(static_cast<std::int32_t>(sx), static_cast<std::int32_t>(sy))) return false;
    }
    return true;
}

}  // namespace

bool tile_allowed_by_world(const WorldConstraint& constraint, std::int32_t x, std::int32_t y) {
    return Probe(constraint).allowed(x, y);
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
    Probe probe(constraint);
    for (const WorldTile& t : tiles) {
        if (!probe.allowed(t.x, t.y)) return false;
    }
    TileBounds box{tiles[0].x, tiles[0].y, tiles[0].x, tiles[0].y};
    for (const WorldTile& t : tiles) {
        box.min_x = std::min(box.min_x, t.x);
        box.min_y = std::min(box.min_y, t.y);
        box.max_x = std::max(box.max_x, t.x);
        box.max_y = std::max(box.max_y, t.y);
    }
    // Every sample below lies in the box widened by one tile towards lower
    // x and y (rounding moves an edge's sample point by a hair only): when
    // all of that is allowed, so is the polygon.
    constexpr std::int64_t kLow = std::numeric_limits<std::int32_t>::min();
    if (box.min_x > kLow && box.min_y > kLow &&
        probe.box_allowed(std::int64_t{box.min_x} - 1, box.max_x, std::int64_t{box.min_y} - 1, box.max_y)) {
        return true;
    }
    const std::size_t n = tiles.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!edge_allowed(probe, tiles[i], tiles[(i + 1) % n])) return false;
    }
    if (box.max_x == box.min_x) return true;  // no column of samples
    // Samples lie on a 4-tile lattice from the box's corner; a sample is
    // inside when an odd number of the edges crossing its row's line cross
    // it to the right of the sample. A closed outline crosses a line an even
    // number of times, so with the crossings sorted the inside samples are
    // those in [c0, c1), [c2, c3), ...
    const std::int64_t columns = (std::int64_t{box.max_x} - box.min_x + 3) / 4;
    auto sample_x = [&](std::int64_t i) { return std::int64_t{box.min_x} + 4 * i; };
    auto sample_px = [&](std::int64_t i) { return static_cast<double>(sample_x(i)) + 0.5; };
    // First sample index whose centre is not left of c.
    auto first_not_left = [&](double c) {
        const double lo = static_cast<double>(box.min_x);
        const double hi = static_cast<double>(box.max_x);
        const double f = std::floor((std::clamp(c, lo, hi) - 0.5 - lo) / 4.0);
        std::int64_t i = std::clamp<std::int64_t>(static_cast<std::int64_t>(f), 0, columns);
        while (i > 0 && sample_px(i - 1) >= c) --i;
        while (i < columns && sample_px(i) < c) ++i;
        return i;
    };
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
            if ((a.y > py) == (b.y > py)) continue;
            // Along a column the crossing is a.x itself: skip the division.
            crossings[count++] = a.x == b.x ? a.x : (py - a.y) * (b.x - a.x) / (b.y - a.y) + a.x;
        }
        if (count == 0) continue;
        std::sort(crossings, crossings + count);
        for (std::size_t k = 0; k + 1 < count; k += 2) {
            const std::int64_t from = first_not_left(crossings[k]);
            const std::int64_t to = first_not_left(crossings[k + 1]);  // first sample not inside
            if (from >= to) continue;
            if (!probe.run_allowed(sample_x(from), sample_x(to - 1), static_cast<std::int32_t>(y), 4)) {
                return false;
            }
        }
    }
    return true;
}

bool segment_allowed_by_world(const WorldConstraint& constraint, WorldTile a, WorldTile b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const std::int64_t steps = std::max<std::int64_t>(ceil_length(dx, dy, 1.0), 1);
    Probe probe(constraint);
    // The walk ends on b itself: a road running off the land is mostly
    // refused there.
    if (!probe.allowed(b.x, b.y)) return false;
    for (std::int64_t k = 0; k <= steps; ++k) {
        const double t = static_cast<double>(k) / static_cast<double>(steps);
        if (!probe.allowed(round_to_tile(a.x + dx * t), round_to_tile(a.y + dy * t))) return false;
    }
    return true;
}

bool course_allowed_by_world(const WorldConstraint& constraint, WorldTile a, std::span<const Position> interior,
                             WorldTile b) {
    // Every walk passes through its ends: try the course's points first.
    Probe probe(constraint);
    if (!probe.allowed(b.x, b.y)) return false;
    for (const Position& p : interior) {
        const WorldTile t = position_to_world_tile(p);
        if (!probe.allowed(t.x, t.y)) return false;
    }
    WorldTile from = a;
    for (const Position& p : interior) {
        const WorldTile to = position_to_world_tile(p);
        if (!segment_allowed_by_world(constraint, from, to)) return false;
        from = to;
    }
    return segment_allowed_by_world(constraint, from, b);
}

}  // namespace halvane::city_layout
