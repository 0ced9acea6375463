/*
 * Finds room for a new block in a district by trying a fixed ladder of steps, from the far side of
 * the last placement to a new road out to open ground, and returns the first placement that fits.
 * Each step tries the request's shapes against the layout; all but the mirror step pass a success
 * through record_growth, which stores it as the district's latest growth. Later calls start from
 * that record: mirror_step reads its other side and street_step its tip and heading. The node
 * list, node cells and block lookup are shared by the steps, which holds only because roads and
 * blocks stay unchanged until a step succeeds.
 */
#include "halvane/src/lib/city_layout/growth.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <numbers>
#include <unordered_map>

#include <fmt/format.h>
#include <memory>

#include "halvane/src/lib/city_layout/block_fit.hpp"
#include "halvane/src/lib/city_layout/orderings.hpp"
#include "halvane/src/lib/city_layout/reconnection.hpp"
#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace halvane::city_layout {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDeg = kPi / 180.0;
// In degrees from the base heading, the smallest turn first and both sides in alternation. The
// order matters: where order_headings_towards finds two headings equally good, the earlier one is
// tried first.
constexpr std::array<double, 18> kFineOffsets{0, 20, -20, 40, -40, 60, -60, 80, -80, 100, -100, 120, -120, 140, -140,
                                              160, -160, 180};
constexpr std::array<double, 4> kCoarseOffsets{0, 90, -90, 180};
// In tiles. With twelve directions on each ring and the centre itself, outlying_road_step probes 1
// + 9 * 12 = 109 points, nearest ring first.
constexpr std::array<double, 9> kRingRadii{32, 64, 96, 128, 160, 224, 320, 448, 640};
constexpr std::size_t kNearbyRoads = 12;
constexpr std::size_t kNearestNodes = 24;
constexpr std::size_t kStep7Nodes = 32;
constexpr int kTipTries = 3;
// The nearest-node sweep checks a node list of kNearestNodes or more on
// the pool first, in chunks of kSweepGrain nodes. Each thread keeps its
// ground and block lookup for the whole search, so a chunk costs little to
// start: small ones spread the 24 nearest nodes over more threads and stop
// sooner past the first node that fits.
constexpr std::size_t kSweepGrain = 2;

// Added as unsigned, so a sum past the 32-bit range wraps instead of being undefined signed
// overflow.
WorldTile add(WorldTile a, WorldTile b) {
    return WorldTile{static_cast<std::int32_t>(static_cast<std::uint32_t>(a.x) + static_cast<std::uint32_t>(b.x)),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(a.y) + static_cast<std::uint32_t>(b.y))};
}
// Each axis is rounded by itself, so the offset's real length can differ from the one asked for:
// length 3 at 45 degrees gives (2, 2), about 2.83 long. A very short length can round to (0, 0).
WorldTile polar(double length, double angle) {
    return WorldTile{tile_round(length * std::cos(angle)), tile_round(length * std::sin(angle))};
}
double hypot_to(WorldTile a, double x, double y) { return std::hypot(a.x - x, a.y - y); }

// A NaN regularity passes through the clamp and fails the comparison, so such a layout counts as
// irregular.
bool is_regular(const CityLayout& layout) {
    return clamp_keep_nan(layout.style.regularity, 0.0f, 1.0f) >= 0.72f;
}

// Depends on the numeric order of DistrictKind: the values 0 to 4 are core. Reordering the enum or
// inserting a kind among them changes which districts may use the founding road and which may
// reach outlying_road_step.
bool is_core_kind(DistrictKind k) { return static_cast<std::uint8_t>(k) <= 4; }

std::vector<double> offsets_from(double base, std::span<const double> degrees) {
    std::vector<double> out;
    out.reserve(degrees.size());
    for (const double o : degrees) out.push_back(base + o * kDeg);
    return out;
}

// Each heading is rounded to a multiple of a quarter turn after its offset is added, so the base
// only decides which axis comes first. A base of 50 degrees gives 90, 180, 0 and 270.
std::vector<double> grid_set(double base) {
    const double q = kPi / 2.0;
    std::vector<double> out;
    for (const double o : {0.0, q, -q, kPi}) out.push_back(std::round((base + o) / q) * q);
    return out;
}

// Brings an angle into the range from -pi to pi by way of its sine and cosine.
double normalised(double a) { return std::atan2(std::sin(a), std::cos(a)); }

// The two sides of a road, +1 and -1, in the order they are tried.
struct Sides {
    std::int8_t first;
    std::int8_t second;
};

// The order comes from a hash of the block id alone, so the same block tries the same side first
// in every step and on every run, while different blocks spread over both sides.
Sides sides_for(BlockId block) {
    const bool plus = lowbias32(block.value ^ 0x5252c6a5u) % 2 == 0;
    return plus ? Sides{1, -1} : Sides{-1, 1};
}

// Tries the preferred side first and returns it even if the other would fit as well. Nothing is
// returned when neither does.
std::optional<std::int8_t> fitting_side(const CityLayout& layout, const GrowthRequest& q, Sides sides, RoadId road,
                                        WorldTile start, WorldTile end, std::uint16_t frontage, std::uint16_t depth) {
    for (const std::int8_t side : {sides.first, sides.second}) {
        if (block_fits(layout, q.block, q.district, road, start, end, side, frontage, depth, q.request, q.day,
                       q.constraint, q.blocks)) {
            return side;
        }
    }
    return std::nullopt;
}

const District& district_or_stop(const CityLayout& layout, DistrictId id, const char* message) {
    auto it = layout.districts.find(id);
    if (it == layout.districts.end()) platform::fatal(message);
    return it->second;
}

// Offers the block the opposite side of the road from the district's last recorded placement,
// keeping that placement's frontage and taking only the depth from the shapes. A request wider
// than the stored frontage leaves the offer open for a later block. A success is not passed to
// record_growth, so the record still describes the first block of the pair and the mirror is not
// mirrored back.
std::optional<BlockPlacement> mirror_step(CityLayout& layout, const GrowthRequest& q) {
    auto it = layout.district_growth.find(q.district);
    if (it == layout.district_growth.end() || !it->second.mirror_pending || it->second.frontage < q.request.frontage) {
        return std::nullopt;
    }
    // Cleared before the trial, so each recorded placement gets one attempt at its far side
    // whether or not it fits.
    it->second.mirror_pending = false;
    const DistrictGrowth g = it->second;
    for (const BlockShape& s : q.shapes) {
        if (block_fits(layout, q.block, q.district, g.road, g.start, g.end, g.mirror_side, g.frontage, s.depth, q.request,
                       q.day, q.constraint, q.blocks)) {
            return BlockPlacement{g.start, g.end, g.tip, g.heading, g.road, g.frontage, s.depth, g.mirror_side};
        }
    }
    return std::nullopt;
}

// Looks for free frontage along roads that already exist, within four frontages of the district's
// centre, measured with the first shape. The caller must have ruled out an empty shape list,
// because front() is read here. Roads are tried nearest first, then their stretches, shapes,
// positions and sides, so a closer road wins over an earlier shape.
std::optional<BlockPlacement> nearby_road_step(CityLayout& layout, const GrowthRequest& q, Sides sides) {
    const auto [cx, cy] = district_centre(layout, q.district);
    const double r = static_cast<double>(q.shapes.front().frontage) * 4.0;
    const RoadNetwork& net = layout.road_network;
    // Hundreds of roads lie within reach and a dozen are tried: their
    // courses are read as the network keeps them, not copied.
    std::vector<RoadCandidate> candidates;
    std::vector<WorldTile> scratch;
    for (const RoadId id : roads_near_point(layout.road_cells, WorldTile{tile_round(cx), tile_round(cy)}, r)) {
        const std::span<const WorldTile> course = road_course_tiles(net, id, scratch);
        // A road's distance is taken to the middle tile of its course, not to its nearest point,
        // so a long road running past the centre can still fall outside the reach.
        const TileF m = to_f64(course[course.size() / 2]);
        const double dist = std::hypot(m.x - cx, m.y - cy);
        if (!(dist <= r)) continue;
        // After the distance: the cells reach well past the circle.
        auto owner = layout.road_owner_district.find(id);
        // A road without an owner is open to every district; only one owned by another district is
        // passed over.
        if (owner != layout.road_owner_district.end() && owner->second != q.district) continue;
        candidates.push_back(RoadCandidate{dist, id, {}});
    }
    sort_nearest_road_first(candidates);
    if (candidates.size() > kNearbyRoads) candidates.resize(kNearbyRoads);
    for (const RoadCandidate& c : candidates) {
        const std::span<const WorldTile> course = road_course_tiles(net, c.road, scratch);
        const std::vector<WorldTile> pts(course.begin(), course.end());
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
            const WorldTile a = pts[k];
            const WorldTile b = pts[k + 1];
            const double dx = static_cast<double>(b.x) - a.x;
            const double dy = static_cast<double>(b.y) - a.y;
            const double len = std::hypot(dx, dy);
            const double theta = std::atan2(dy, dx);
            for (const BlockShape& s : q.shapes) {
                if (s.frontage > len) continue;
                const WorldTile u = polar(s.frontage, theta);
                const WorldTile v = polar(s.frontage, theta + kPi);
                // Trial frontages advance by half a frontage. The minimum of 1 keeps the division
                // below from being by zero for a frontage of 0 or 1.
                const std::uint16_t half = std::max<std::uint16_t>(s.frontage >> 1, 1);
                // A stretch 100 long and a frontage of 30 give half 15 and n = floor(70 / 15) = 4,
                // so blocks start 0, 15, 30, 45 and 60 along it. The cap of 8 limits a long
                // stretch to nine such starts.
                const auto n = platform::saturating_cast<std::uint16_t>(std::floor((len - s.frontage) / half));
                const std::uint16_t steps = std::min<std::uint16_t>(n, 8);
                std::vector<std::pair<WorldTile, WorldTile>> frontages;
                for (std::uint32_t i = 0; i <= steps; ++i) {
                    const auto dk = static_cast<std::uint16_t>(i * half);
                    WorldTile p = b;
                    if (dk < len) p = add(a, WorldTile{tile_round(dk / len * dx), tile_round(dk / len * dy)});
                    frontages.emplace_back(p, add(p, u));
                }
                // One more trial ends exactly at the stretch's end, using the remainder the half
                // steps leave over: in a stretch of 100 with frontage 30 it starts at 70.
                frontages.emplace_back(add(b, v), b);
                for (const auto& [start, end] : frontages) {
                    if (auto side = fitting_side(layout, q, sides, c.road, start, end, s.frontage, s.depth)) {
                        // The tip is the end of the whole road, not of this frontage, so that
                        // street_step later carries on from where the road stops. The heading is
                        // that of the stretch the block stands on.
                        return record_growth(layout, q.district,
                                             BlockPlacement{start, end, pts.back(), theta, c.road, s.frontage, s.depth,
                                                            *side});
                    }
                }
            }
        }
    }
    return std::nullopt;
}

// Extends the district from its open road tips, the one nearest its centre first, with at most
// kTipTries tips for one shape. A tip is taken out of the list while it is tried; the one that
// succeeds stays out, and failed ones return with a higher count. The lists therefore change even
// when the step finds nothing.
std::optional<BlockPlacement> frontier_step(CityLayout& layout, const GrowthRequest& q, const BlockShape& s,
                                            const std::vector<NearNode>& plain, const NodeCells& cells) {
    const auto c = district_centre(layout, q.district);
    std::vector<FrontierTip> failed;
    std::optional<BlockPlacement> found;
    for (int attempt = 0; attempt < kTipTries; ++attempt) {
        // Looked up again on every attempt, because reconnect_dead_end receives the layout for
        // writing and the list may have run empty.
        auto list = layout.frontier_tips.find(q.district);
        if (list == layout.frontier_tips.end() || list->second.empty()) break;
        std::vector<FrontierTip>& tips = list->second;
        std::size_t best = 0;
        double best_d = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < tips.size(); ++i) {
            const double d = std::hypot(tips[i].x - c.first, tips[i].y - c.second);
            // Strictly less, so of two tips equally far from the centre the earlier in the list is
            // taken.
            if (d < best_d) {
                best = i;
                best_d = d;
            }
        }
        FrontierTip tip = tips[best];
        tips.erase(tips.begin() + static_cast<std::ptrdiff_t>(best));
        const WorldTile from{tip.x, tip.y};
        const std::vector<double> headings =
            order_headings_towards(c, from, s.frontage, heading_set(layout, tip.heading));
        DeadEndRequest r{q.block, q.district, from, tip.node, headings, std::nullopt, tip.road,
                         s.frontage, s.depth, q.request, true, q.day, q.constraint, &plain, &cells, q.blocks};
        if (auto placement = reconnect_dead_end(layout, r)) {
            found = placement;
            break;
        }
        ++tip.attempts;
        // A tip that starts with a count of 0 goes back after its first and second failure and is
        // dropped at the third. Failed tips wait in a separate list until the loop ends, otherwise
        // the nearest one would be picked again at once.
        if (tip.attempts <= 2) failed.push_back(tip);
    }
    if (found || !failed.empty()) {
        std::vector<FrontierTip>& tips = layout.frontier_tips[q.district];
        tips.insert(tips.end(), failed.begin(), failed.end());
    }
    if (found) return record_growth(layout, q.district, *found);
    return std::nullopt;
}

// The street's change of direction, drawn once for a call of grow_district so that all shapes try
// the same bend. A regular layout uses turn; an irregular one uses hash, with bend_sign in degrees
// for small draws.
struct StreetBend {
    std::uint32_t hash = 0;
    double bend_sign = 10.0;
    double turn = 0.0;
};

// Continues the street from the tip of the district's last recorded growth, bent by an amount that
// depends on the layout's regularity. A district without a record has no street to continue and is
// left to the later steps.
std::optional<BlockPlacement> street_step(CityLayout& layout, const GrowthRequest& q, const BlockShape& s,
                                          const StreetBend& bend, const std::vector<NearNode>& plain, const NodeCells& cells) {
    auto it = layout.district_growth.find(q.district);
    if (it == layout.district_growth.end()) return std::nullopt;
    const DistrictGrowth g = it->second;
    const auto c = district_centre(layout, q.district);
    double degrees = 0.0;
    double delta = 0.0;
    if (is_regular(layout)) {
        delta = bend.turn;
    } else {
        // The widest bend in degrees, larger for a less regular layout: regularity 0 gives 60 and
        // 0.5 gives 39.
        const std::int32_t w = tile_round(static_cast<double>((1.0f - layout.style.regularity) * 42.0f + 18.0f));
        if (w > 0) {
            // With w = 39 the hash modulo 79 gives 0 to 78, and subtracting w centres that on -39
            // to 39. Draws from -9 to 9 are replaced by 10 or -10, so an irregular street always
            // bends by at least ten degrees.
            const auto r = static_cast<std::int64_t>(bend.hash % (2u * static_cast<std::uint32_t>(w) + 1u)) - w;
            degrees = (r > 9 || r < -9) ? static_cast<double>(r) : bend.bend_sign;
        } else {
            degrees = bend.bend_sign;
        }
        delta = degrees * kDeg;
    }
    const std::vector<double> headings = order_headings_towards(c, g.tip, s.frontage, heading_set(layout, g.heading + delta));
    DeadEndRequest r{q.block, q.district, g.tip, std::nullopt, headings, g.road, g.road,
                     s.frontage, s.depth, q.request, false, q.day, q.constraint, &plain, &cells, q.blocks};
    if (auto placement = reconnect_dead_end(layout, r)) return record_growth(layout, q.district, *placement);
    return std::nullopt;
}

// Puts a block on the founding road itself, once in a layout and only for a core, non-industrial
// district that has no recorded growth. The used flag is set on success alone, so a district that
// finds no room here leaves the chance to another.
std::optional<BlockPlacement> founding_road_step(CityLayout& layout, const GrowthRequest& q, const District& district,
                                                 Sides sides, const BlockShape& s) {
    if (layout.district_growth.contains(q.district) || !is_core_kind(district.kind) ||
        district.kind == DistrictKind::Industrial || layout.founding_frontage_used) {
        return std::nullopt;
    }
    const RoadNetwork& net = layout.road_network;
    auto road = net.roads.find(layout.founding_road);
    // A layout without its founding road or that road's end nodes breaks a rule the search relies
    // on, so it stops the program instead of reporting a lack of space.
    if (road == net.roads.end()) platform::fatal("founding road must exist");
    auto na = net.nodes.find(road->second.start);
    auto nb = net.nodes.find(road->second.end);
    if (na == net.nodes.end() || nb == net.nodes.end()) platform::fatal("founding road endpoint must exist");
    const WorldTile a = position_to_world_tile(na->second.position);
    const WorldTile b = position_to_world_tile(nb->second.position);
    if (auto side = fitting_side(layout, q, sides, layout.founding_road, a, b, s.frontage, s.depth)) {
        layout.founding_frontage_used = true;
        const double heading = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
        return record_growth(layout, q.district,
                             BlockPlacement{a, b, b, heading, layout.founding_road, s.frontage, s.depth, *side});
    }
    return std::nullopt;
}

// What the pool found of `count` nodes in the sweep's order, by fits(i,
// ground, lookup): kRuledOut, kFits, or kUnasked past the first node that
// fits. Empty when the list is short or the pool has one thread, and every
// node is then tried in turn. The checks are the sweep's own on the same
// plan, and a node that fails changes nothing, so the sweep may pass over
// the nodes ruled out and keep its result. The ground's memo belongs to one
// thread and the block lookup fills itself as it is read: each thread asks
// its own copy of the ground (thread_ground) and its own lookup (kept in
// `lookups`, by slot, for the whole search).
constexpr std::uint8_t kRuledOut = 0;
constexpr std::uint8_t kFits = 1;
constexpr std::uint8_t kUnasked = 2;

template <class Fits>
std::vector<std::uint8_t> sweep_on_the_pool(const CityLayout& layout, const WorldConstraint* constraint,
                                            std::vector<BlockLookup>& lookups, std::size_t count, Fits fits) {
    if (count < kNearestNodes || platform::pool_threads() < 2) return {};
    // Starting as unasked means that a chunk skipped or cut short needs no writes: the sweep tells
    // its nodes from refused ones without further bookkeeping.
    std::vector<std::uint8_t> found(count, kUnasked);
    while (lookups.size() < static_cast<std::size_t>(platform::pool_threads())) lookups.emplace_back(layout.blocks);
    // Nodes past the first that fits are never reached by the sweep.
    std::atomic<std::size_t> first{count};
    platform::isolated([&] {
        platform::parallel_chunks(0, count, kSweepGrain, [&](std::size_t lo, std::size_t hi) {
            // Relaxed order is enough, because the index only falls and always names a node that
            // fits, or count. A stale value is too high and costs some extra checks, but cannot
            // skip a node before the first fit.
            if (lo > first.load(std::memory_order_relaxed)) return;
            const int slot = platform::thread_slot();  // its own while it runs the chunk
            std::unique_ptr<WorldConstraint> spare;
            const WorldConstraint* ground = constraint ? thread_ground(*constraint) : nullptr;
            // When the thread has no ground of its own to offer, a fresh one is made for this
            // chunk, so the shared memo is not touched from the pool.
            if (constraint && !ground) {
                spare = std::make_unique<WorldConstraint>(same_ground(*constraint));
                ground = spare.get();
            }
            std::optional<BlockLookup> own;
            // A thread without a slot in the list gets a lookup of its own for the chunk rather
            // than sharing one that fills itself as it is read.
            BlockLookup& blocks = slot >= 0 && static_cast<std::size_t>(slot) < lookups.size()
                                      ? lookups[static_cast<std::size_t>(slot)]
                                      : own.emplace(layout.blocks);
            for (std::size_t i = lo; i < hi && i <= first.load(std::memory_order_relaxed); ++i) {
                if (!fits(i, ground, &blocks)) {
                    found[i] = kRuledOut;
                    continue;
                }
                found[i] = kFits;
                std::size_t seen = first.load(std::memory_order_relaxed);
                // Lowers the shared index to i unless it is already as low. A failed exchange
                // reloads seen, so the loop ends as soon as another thread has stored a smaller
                // index.
                while (i < seen && !first.compare_exchange_weak(seen, i, std::memory_order_relaxed)) {
                }
                // The rest of the chunk lies past a node that fits and would not be reached.
                break;
            }
        });
    });
    return found;
}

// A node's road options by frontage, from earlier shapes of the same call:
// the network does not change until a step succeeds, and the options do not
// depend on the depth.
struct KeyedNode {
    std::int64_t key;  // squared distance to the district
    RoadNodeId node;
    WorldTile tile;
};

// Results kept between the shapes of one grow_district call. They are tied to the network as it
// stood when they were made, so the object must not outlive the call or a successful step.
struct NodeOptions {
    std::map<std::pair<RoadNodeId, std::uint16_t>, DeadEndOptions> by_frontage;
    std::map<RoadNodeId, std::vector<double>> bearings;  // of any frontage
    std::vector<BlockLookup> lookups;  // the pool's, by thread slot
    // The nearest nodes every shape but the last tries: the same for each.
    std::optional<std::vector<KeyedNode>> nearest;
};

// Starts a road from the existing node nearest the district that has a fitting option. Every shape
// but the last tries only the kNearestNodes nearest; the last tries the whole list, so a distant
// node is used only after the near ones have failed for all shapes. The pool may rule nodes out
// beforehand, but the loop at the end decides in order and alone changes the layout.
std::optional<BlockPlacement> nearest_node_step(CityLayout& layout, const GrowthRequest& q, const District& district,
                                                const BlockShape& s, bool last, const std::vector<NearNode>& plain,
                                                const NodeCells& cells, NodeOptions& known) {
    const WorldTile p = position_to_world_tile(district.position);
    const WorldTile centre = position_to_world_tile(layout.centre);
    const bool outlying = district.kind == DistrictKind::Agricultural || district.kind == DistrictKind::Extractive;
    // Agricultural and extractive districts first look only at nodes at least the urban radius
    // from the layout's centre; the last shape lifts that limit.
    const double min_distance = (outlying && !last) ? layout.urban_radius : 0.0;
    using Keyed = KeyedNode;
    std::vector<Keyed> fresh;
    // The shorter list is the same for all shapes but the last, so it is built once. The last
    // shape needs its own, as both the limit on distance and the limit on count fall away.
    if (last || !known.nearest) {
        // A distance between tiles is never below zero.
        const bool any_distance = min_distance == 0.0;
        fresh.reserve(plain.size());
        for (const NearNode& n : plain) {
            const WorldTile t = n.tile;
            if (!any_distance && !(hypot_to(t, centre.x, centre.y) >= min_distance)) continue;
            const std::int64_t dx = std::int64_t{t.x} - p.x;
            const std::int64_t dy = std::int64_t{t.y} - p.y;
            fresh.push_back(Keyed{dx * dx + dy * dy, n.id, t});
        }
        // Node ids settle equal distances, so the order does not depend on the input's, and the
        // partial sort picks the same first 24 as a full sort would.
        auto less = [](const Keyed& a, const Keyed& b) { return std::pair{a.key, a.node} < std::pair{b.key, b.node}; };
        if (!last && fresh.size() > kNearestNodes) {
            std::partial_sort(fresh.begin(), fresh.begin() + kNearestNodes, fresh.end(), less);
            fresh.resize(kNearestNodes);
        } else {
            std::sort(fresh.begin(), fresh.end(), less);
        }
        if (!last) known.nearest = std::move(fresh);
    }
    const std::vector<Keyed>& nodes = last ? fresh : *known.nearest;
    auto headings_from = [&](const Keyed& n) {
        // A node on the district's own tile has no direction towards it, as atan2 of two zeros
        // carries no bearing; the kind's own bearing is used instead.
        const double bearing = n.tile == p ? normalised(district_bearing(district.kind))
                                           : std::atan2(static_cast<double>(p.y) - n.tile.y,
                                                        static_cast<double>(p.x) - n.tile.x);
        return founding_headings(layout.style.regularity, bearing, layout.grid_flag, q.block);
    };
    // The pool works on the options known from earlier shapes, each node's
    // by one task, and those it makes join them afterwards.
    std::vector<DeadEndOptions*> had(nodes.size(), nullptr);
    std::vector<const std::vector<double>*> bearings_had(nodes.size(), nullptr);
    std::vector<std::optional<DeadEndOptions>> made(nodes.size());
    // The same limit as in sweep_on_the_pool: with fewer nodes the pool is not asked and these
    // pointers would go unread.
    if (nodes.size() >= kNearestNodes) {
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            if (auto o = known.by_frontage.find(std::pair{nodes[i].node, s.frontage}); o != known.by_frontage.end()) {
                had[i] = &o->second;
            }
            if (auto b = known.bearings.find(nodes[i].node); b != known.bearings.end()) bearings_had[i] = &b->second;
        }
    }
    const std::vector<std::uint8_t> pooled = sweep_on_the_pool(
        layout, q.constraint, known.lookups, nodes.size(), [&](std::size_t i, const WorldConstraint* constraint, BlockLookup* blocks) {
            const Keyed& n = nodes[i];
            const std::vector<double> headings = headings_from(n);
            const DeadEndRequest r{q.block, q.district, n.tile, n.node, headings, std::nullopt, layout.founding_road,
                                   s.frontage, s.depth, q.request, false, q.day, constraint, &plain, &cells, blocks};
            DeadEndOptions* options = had[i];
            // Each task writes only the entry of its own node in made; the shared maps are just
            // read while the pool runs.
            if (!options) options = &made[i].emplace(dead_end_options(layout, r, bearings_had[i]));
            return dead_end_option_fits(layout, r, *options);
        });
    // Runs after the pool has finished, so the maps are filled by one thread. Options made for
    // nodes past the first fit are kept too, since a later shape of the same frontage may need
    // them.
    for (std::size_t i = 0; i < made.size(); ++i) {
        if (!made[i]) continue;
        // Its bearings serve the node's other frontages. Options for a node on
        // refused ground hold none and read none, at any frontage.
        known.bearings.try_emplace(nodes[i].node, made[i]->bearings);
        known.by_frontage.emplace(std::pair{nodes[i].node, s.frontage}, std::move(*made[i]));
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        // Only nodes proven not to fit are passed over. One left unasked is still tried if the
        // sweep gets that far, and an empty result leaves every node to be tried.
        if (!pooled.empty() && pooled[i] == kRuledOut) continue;
        const Keyed& n = nodes[i];
        const std::vector<double> headings = headings_from(n);
        DeadEndRequest r{q.block, q.district, n.tile, n.node, headings, std::nullopt, layout.founding_road,
                         s.frontage, s.depth, q.request, false, q.day, q.constraint, &plain, &cells, q.blocks};
        // Here fresh is the flag for a new entry, not the node list above. An entry already
        // present comes from the pool or from an earlier shape of the same frontage; a new one is
        // filled before use.
        auto [options, fresh] = known.by_frontage.try_emplace(std::pair{n.node, s.frontage});
        if (fresh) {
            auto [bearings, first] = known.bearings.try_emplace(n.node);
            if (first) bearings->second = dead_end_bearings(layout, n.tile);
            options->second = dead_end_options(layout, r, &bearings->second);
        }
        // Takes the layout for writing, unlike the check made on the pool, which is why it is
        // called here in order and not from a task.
        if (auto placement = take_dead_end_option(layout, r, options->second)) {
            return record_growth(layout, q.district, *placement);
        }
    }
    return std::nullopt;
}

// The last resort for districts that are not core: places a trial block on open ground around the
// hint or the district, then links it with a new road from a nearby node. The block is checked
// first and the road second, so nodes are sorted only for a point where some block fits. The road,
// its ownership and its tips are added only once both have passed.
std::optional<BlockPlacement> outlying_road_step(CityLayout& layout, const GrowthRequest& q, const District& district,
                                                 Sides sides, const std::vector<NearNode>& plain) {
    // A road's course starts on its node's tile, so no road leaves a node on
    // refused ground: without a node elsewhere nothing here can succeed, and
    // the search, which changes nothing until it does, is skipped.
    auto on_allowed_ground = [&](const WorldTile& t) {
        // Without a constraint every tile counts as allowed.
        return q.constraint == nullptr || tile_allowed_by_world(*q.constraint, t.x, t.y);
    };
    if (std::none_of(plain.begin(), plain.end(), [&](const NearNode& n) { return on_allowed_ground(n.tile); })) {
        return std::nullopt;
    }
    const WorldTile p = position_to_world_tile(q.hint ? *q.hint : district.position);
    std::vector<WorldTile> ring{p};
    for (const double radius : kRingRadii) {
        for (int k = 0; k < 12; ++k) ring.push_back(add(p, polar(radius, 2.0 * kPi * k / 12.0)));
    }
    const std::vector<double> headings = founding_headings(layout.style.regularity,
                                                           normalised(district_bearing(district.kind)),
                                                           layout.grid_flag, q.block);
    // By heading: whether the last shape's trial blocks were refused on both
    // sides for their first parcel's ground. The next shape of the same
    // frontage differs only in depth, so it is refused there too (see
    // block_fit); a request of no frontage is never skipped.
    std::vector<std::uint8_t> refused(headings.size(), 0);
    // The lowest plain road ending at each node, gathered once when first
    // asked: the network stays as it is until a road is added and the step
    // returns.
    std::unordered_map<RoadNodeId, RoadId> first_road;
    for (const WorldTile& point : ring) {
        const RoadNetwork& net = layout.road_network;
        // Sorted once a block fits: nothing changes the network before.
        std::vector<NodeCandidate> nodes;
        bool sorted = false;
        std::optional<std::uint16_t> refused_frontage;
        // Shapes run from the last to the first here, the reverse of the other steps.
        for (auto s = q.shapes.rbegin(); s != q.shapes.rend(); ++s) {
            // The frontage is empty at the start of each point, so the first shape there never
            // reads flags left by the previous point; it writes one for every heading before a
            // later shape looks at them.
            const bool same_frontage = q.request.frontage > 0 && refused_frontage == s->frontage;
            refused_frontage = s->frontage;
            for (std::size_t hi = 0; hi < headings.size(); ++hi) {
                const double h = headings[hi];
                // Steps back half a frontage so that the block's front is centred on the point:
                // for point (100, 50), frontage 20 and heading 0 it runs from (90, 50) to (110,
                // 50).
                const WorldTile start = add(point, polar(s->frontage >> 1, h + kPi));
                const WorldTile e = polar(s->frontage, h);
                // The front rounds to a single tile and gives no edge to build on. The flag is
                // cleared because no verdict was reached for this heading.
                if (e == WorldTile{0, 0}) {
                    refused[hi] = 0;
                    continue;
                }
                if (same_frontage && refused[hi] != 0) continue;
                const WorldTile end = add(start, e);
                std::optional<std::int8_t> side;
                bool both_refused = true;
                for (const std::int8_t sd : {sides.first, sides.second}) {
                    const BlockFit fit = block_fit(layout, q.block, q.district, layout.founding_road, start, end, sd,
                                                   s->frontage, s->depth, q.request, q.day, q.constraint, q.blocks);
                    if (fit == BlockFit::Fits) {
                        side = sd;
                        break;
                    }
                    // Only an outright refusal on both sides may be carried to the next shape; a
                    // block that failed for another reason could fit with a different depth.
                    if (fit != BlockFit::Refused) both_refused = false;
                }
                refused[hi] = !side && both_refused ? 1 : 0;
                if (!side) continue;
                if (!sorted) {
                    nodes.reserve(plain.size());
                    for (const NearNode& n : plain) {
                        nodes.push_back(NodeCandidate{hypot_to(n.tile, point.x, point.y), n.id, n.tile});
                    }
                    sort_nearest_node_first(nodes);
                    sorted = true;
                }
                const std::size_t count = std::min(nodes.size(), kStep7Nodes);
                for (std::size_t i = 0; i < count; ++i) {
                    const NodeCandidate& n = nodes[i];
                    // A road from the block's far end to itself would have no length, and one
                    // starting on refused ground could not be allowed.
                    if (n.tile == end || !on_allowed_ground(n.tile)) continue;
                    std::vector<Position> interior;
                    // The road runs from the node to the block's start and on to its end, so its
                    // last stretch is the block's front. A node already on the start needs no bend
                    // there.
                    if (n.tile != start) interior.push_back(world_position(start.x, start.y));
                    if (first_road.empty()) {
                        for (const auto& [rid, road] : net.roads) {
                            if (road.second_series) continue;
                            // emplace keeps the first road stored for a node, so later roads
                            // ending there do not replace it.
                            first_road.emplace(road.start, rid);
                            first_road.emplace(road.end, rid);
                        }
                    }
                    std::optional<RoadId> attach;
                    if (auto f = first_road.find(n.node); f != first_road.end()) attach = f->second;
                    if (!check_reconnection_candidate(layout, n.tile, end, interior, attach, true, q.blocks)) continue;
                    if (q.constraint && !course_allowed_by_world(*q.constraint, n.tile, interior, end)) continue;
                    // From here the layout changes and no check can fail any more, so an
                    // unsuccessful search leaves no half-built road. The road must exist before it
                    // can be registered, owned and given tips, and the node list made earlier no
                    // longer matches the network.
                    RoadNetwork& wnet = layout.road_network;
                    const RoadNodeId to = road_node_at(wnet, world_position(end.x, end.y), q.day);
                    const RoadId road =
                        add_road(wnet, n.node, to, road_width(layout.style), std::move(interior), q.day, false);
                    register_road(layout, road);
                    layout.road_owner_district[road] = q.district;
                    add_road_end_tips(layout, q.district, road);
                    return record_growth(layout, q.district,
                                         BlockPlacement{start, end, end, h, road, s->frontage, s->depth, *side});
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// The grid flag takes precedence over regularity. Grid and regular layouts get four headings and
// irregular ones eighteen; only the grid's are rounded to the axes.
std::vector<double> heading_set(const CityLayout& layout, double base) {
    if (layout.grid_flag) return grid_set(base);
    if (is_regular(layout)) return offsets_from(base, kCoarseOffsets);
    return offsets_from(base, kFineOffsets);
}

// Sorts headings by how near one step along them lands to the centre, in bands half a step wide.
// From (0, 0) with step 20 and centre (100, 0), headings of 0 and 20 degrees land about 80 and
// 81.3 away, both in band 8, so they keep their given order; 180 degrees lands 120 away, in band
// 12, and comes last.
std::vector<double> order_headings_towards(std::pair<double, double> centre, WorldTile from, std::uint16_t step,
                                           std::span<const double> headings) {
    std::vector<std::pair<std::int64_t, std::size_t>> keys;
    // The minimum step of 1 keeps the band at 0.5 or more, so the division below is never by zero.
    const double band = std::max<std::uint16_t>(step, 1) * 0.5;
    for (std::size_t i = 0; i < headings.size(); ++i) {
        const WorldTile e = add(from, polar(step, headings[i]));
        keys.emplace_back(platform::saturating_cast<std::int64_t>(
                              std::floor(std::hypot(e.x - centre.first, e.y - centre.second) / band)),
                          i);
    }
    // The original index is the second part of the key, which makes the order within a band fixed
    // although std::sort is not stable.
    std::sort(keys.begin(), keys.end());
    std::vector<double> out;
    out.reserve(keys.size());
    for (const auto& [key, i] : keys) out.push_back(headings[i]);
    return out;
}

// Headings for a road that starts afresh. A grid or regular layout rounds the bearing to the
// nearest quarter turn, while an irregular one shifts it by a small amount drawn from the block
// id, so the same block gets the same headings each time it asks.
std::vector<double> founding_headings(float w0, double bearing, bool grid, BlockId block) {
    if (grid || clamp_keep_nan(w0, 0.0f, 1.0f) >= 0.72f) {
        const double q = kPi / 2.0;
        const double b = std::round(bearing / q) * q;
        return grid ? grid_set(b) : offsets_from(b, kCoarseOffsets);
    }
    // The remainder 0 to 44 becomes -22 to 22 degrees, scaled below by the missing regularity:
    // with w0 = 0.5 the shift is at most 11 degrees either way.
    const auto j = static_cast<std::int32_t>(lowbias32((block.value + 0x71c3u) ^ 0x793269f3u) % 45u) - 22;
    const double b = bearing + static_cast<double>(1.0f - w0) * j * kDeg;
    return offsets_from(b, kFineOffsets);
}

// Makes a placement the district's latest growth, overwriting the one before, and offers its
// opposite side to the next mirror_step. The count starts at 1 and also drives the street's turns.
// The result refers to the argument itself, so a caller passing a temporary must copy it within
// the same expression, as the steps do by returning a value.
const BlockPlacement& record_growth(CityLayout& layout, DistrictId district, const BlockPlacement& p) {
    ++layout.revision.value;
    auto it = layout.district_growth.find(district);
    const std::uint32_t placements = it == layout.district_growth.end() ? 1 : it->second.placements + 1;
    layout.district_growth[district] = DistrictGrowth{p.start, p.end, p.tip, p.heading, p.road, placements, p.frontage,
                                                      true, static_cast<std::int8_t>(-p.side)};
    return p;
}

// Runs the steps in order and reports a failure when none finds room. The revision rises before
// the search because even a failed one can use up the mirror offer or change the frontier tips; a
// recorded success raises it a second time.
platform::Result<BlockPlacement> grow_district(CityLayout& layout, const GrowthRequest& request) {
    ++layout.revision.value;
    // No block changes while the search runs: one lookup serves every step.
    BlockLookup own_blocks(layout.blocks);
    GrowthRequest q = request;
    // The caller's lookup is used if there is one. Otherwise the request's copy points at the
    // local one, which lives until the function returns.
    if (!q.blocks) q.blocks = &own_blocks;
    const District district = district_or_stop(layout, q.district, "district must exist");
    auto no_space = [&] {
        return platform::fail(fmt::format("connected city layout could not find space for a new {} block in district {} on day {}",
                                          to_string(district.kind), q.district, q.day));
    };
    // Must come before the steps, since nearby_road_step reads the first shape without checking.
    if (q.shapes.empty()) return no_space();
    const Sides sides = sides_for(q.block);

    if (auto p = mirror_step(layout, q)) return *p;
    if (auto p = nearby_road_step(layout, q, sides)) return *p;

    StreetBend bend;
    if (auto g = layout.district_growth.find(q.district); g != layout.district_growth.end()) {
        const std::uint32_t placements = g->second.placements;
        // The count is mixed into the hash, so the draw depends on how far the district has grown,
        // while bend_sign depends on the block alone.
        bend.hash = lowbias32((placements + q.block.value) ^ 0x793269f3u);
        bend.bend_sign = lowbias32(q.block.value ^ 0xe695ad09u) % 2 == 0 ? 10.0 : -10.0;
        // A regular street turns a quarter left or right when the count is a multiple of three, at
        // 3, 6 and 9, and otherwise runs straight on.
        if (placements % 3 == 0) bend.turn = lowbias32(q.block.value ^ 0x70dc7d5bu) % 2 == 0 ? kPi / 2.0 : -kPi / 2.0;
    }
    // The network stays as it is until a step succeeds and returns: one
    // list of its plain nodes serves every later step.
    const std::vector<NearNode> plain = all_plain_nodes(layout.road_network);
    // The network's own index answers the questions near a point when it
    // holds the plain nodes as they are.
    const NodeCells cells = plain_index_current(layout.road_network) ? NodeCells{} : index_near_nodes(plain);
    // Each shape tries both the open tips and the street before the next shape gets a turn, so an
    // earlier shape on the street wins over a later one at a tip.
    for (const BlockShape& s : q.shapes) {
        if (auto p = frontier_step(layout, q, s, plain, cells)) return *p;
        if (auto p = street_step(layout, q, s, bend, plain, cells)) return *p;
    }
    NodeOptions known;
    for (std::size_t i = 0; i < q.shapes.size(); ++i) {
        const District& d = district_or_stop(layout, q.district, "district must exist before its first block");
        if (auto p = founding_road_step(layout, q, d, sides, q.shapes[i])) return *p;
        if (auto p = nearest_node_step(layout, q, d, q.shapes[i], i + 1 == q.shapes.size(), plain, cells, known)) {
            return *p;
        }
    }
    // Core districts stop here; a block out on open ground with its own road is left to the other
    // kinds.
    if (is_core_kind(district.kind)) return no_space();
    if (auto p = outlying_road_step(layout, q, district, sides, plain)) return *p;
    return no_space();
}

}  // namespace halvane::city_layout
