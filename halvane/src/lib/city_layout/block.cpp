/*
 * Lays out a block beside a road and cuts parcels from it, first along the street and then along
 * the lanes of a court behind. A constructor fixes the frame (origin, direction, normal),
 * block_has_room tells whether a size fits, and claim_slot takes the next slot, which cut_parcel
 * turns into outline, footprint and access. The cut state lives in the block's mode, street_depth,
 * lane_offset, frontage_used and court_rows. block_has_room and claim_slot must agree on it, since
 * a claim without room is fatal. Dry runs claim on a copy.
 */
#include "halvane/src/lib/city_layout/block.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "halvane/src/lib/city_layout/geometry.hpp"
#include "halvane/src/lib/city_layout/layout.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// Segments no longer than this count as having no length, since dividing by the length would give
// no usable direction.
constexpr double kEps = 2.220446049250313e-16;
// Width in tiles of the court's spine and of each lane. Centre lines run 2 tiles in from the
// strip's edge.
constexpr std::uint16_t kLane = 4;

// Unsigned subtraction would wrap to a huge length when b is larger; 0 means there is no room.
std::uint32_t sat_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }
std::uint16_t sat_add(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint16_t>(std::min(a + b, 65535u)); }

TileF add(TileF a, TileF b) { return TileF{a.x + b.x, a.y + b.y}; }
TileF scale(TileF a, double k) { return TileF{a.x * k, a.y * k}; }
double dot(TileF a, TileF b) { return a.x * b.x + a.y * b.y; }

// Frontage to the right of the spine strip. With frontage 30 and lane_offset 13 it is 30 - 17 =
// 13; an odd frontage of 31 gives 14, one more than the left side.
std::uint32_t right_len(const Block& b) { return sat_sub(b.frontage, std::uint32_t{b.lane_offset} + kLane); }

std::uint32_t side_len(const Block& b, CourtSide side) {
    return side == CourtSide::Left ? b.lane_offset : right_len(b);
}

// The next row on the same side bounds how deep a row's parcels may go.
bool row_has_room(const Block& b, std::size_t k, std::uint16_t f, std::uint16_t d) {
    const CourtRow& row = b.court_rows[k];
    std::uint32_t bound = b.depth;
    // Without this bound a deeper parcel in an earlier row would lie across the lane of the row
    // behind it. The last row on a side may reach the back of the block.
    for (std::size_t j = k + 1; j < b.court_rows.size(); ++j) {
        if (b.court_rows[j].side == row.side) {
            bound = b.court_rows[j].lane_start;
            break;
        }
    }
    return sat_sub(bound, row.parcel_start) >= d && sat_sub(side_len(b, row.side), row.used) >= f;
}

std::optional<std::size_t> row_with_room(const Block& b, std::uint16_t f, std::uint16_t d) {
    for (std::size_t k = 0; k < b.court_rows.size(); ++k) {
        if (row_has_room(b, k, f, d)) return k;
    }
    return std::nullopt;
}

// A straight line or one with a single middle point pushed sideways. The push comes from a hash of
// the seed, so rebuilding the same lane gives the same bend.
std::vector<Position> lane_polyline(TileF p, TileF q, std::uint32_t seed, float straightness) {
    const Position pr = round_position(p);
    const Position qr = round_position(q);
    const WorldTile pt = position_to_world_tile(pr);
    const WorldTile qt = position_to_world_tile(qr);
    const std::int64_t dx = std::int64_t{qt.x} - pt.x;
    const std::int64_t dy = std::int64_t{qt.y} - pt.y;
    const std::int64_t m = std::min<std::int64_t>(std::max(std::llabs(dx), std::llabs(dy)), 65535);
    // Lines under 10 tiles bend less. At straightness 0.2 and 20 tiles the bend is 0.8, so amp is
    // 1 and the offset is -1, 0 or 1; at straightness 0 and 3 tiles it is 0.3, which rounds to 0
    // and stays straight.
    const float bend = (1.0f - straightness) * std::min(static_cast<float>(m) * 0.1f, 1.0f);
    const std::uint16_t amp = platform::round_to<std::uint16_t>(bend);
    // Equal end tiles must leave here, because the length divides the offset below.
    if (straightness >= 0.9f || amp == 0 || pt == qt) return {pr, qr};
    const std::uint32_t h = lowbias32((seed + 0xc2b2ae35u) ^ 0x793269f3u);
    const std::int64_t off = static_cast<std::int64_t>(h % (2u * amp + 1u)) - amp;
    const double len = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
    // (-dy, dx) / len is the unit vector across the line, so the middle point moves by off tiles
    // at a right angle to it.
    const double mx = static_cast<double>(std::int64_t{pt.x} + qt.x) / 2.0 + static_cast<double>(-dy) * static_cast<double>(off) / len;
    const double my = static_cast<double>(std::int64_t{pt.y} + qt.y) / 2.0 + static_cast<double>(dx) * static_cast<double>(off) / len;
    return {pr, round_position(TileF{mx, my}), qr};
}

// Redraws the lanes and the spine from court_rows. Needs b.court to be set and the newly claimed
// row to be in the list already. The spine is redrawn whole because a new row adds a stop to it.
void rebuild_court_geometry(Block& b) {
    Court& court = *b.court;
    const std::uint16_t c = sat_add(b.lane_offset, 2);
    const TileF l0 = add(b.origin, scale(b.direction, c));
    court.lanes.clear();
    std::vector<TileF> row_points;
    for (std::size_t k = 0; k < b.court_rows.size(); ++k) {
        const CourtRow& row = b.court_rows[k];
        const TileF a = add(l0, scale(b.normal, static_cast<double>(row.lane_start) + 2.0));
        // Lanes start on the spine and run to the block's side: to the right by what is left of
        // the frontage, to the left by a negative length back to the origin's side.
        const double len = row.side == CourtSide::Right
                               ? std::max(static_cast<double>(b.frontage) - static_cast<double>(c), 0.0)
                               : -static_cast<double>(c);
        // Seeded by the row's place in the list, which only grows at its end, so lanes already
        // drawn keep their bends when rows are added.
        const std::uint32_t seed = b.id.value + 0x9e3779b9u * static_cast<std::uint32_t>(k + 1);
        court.lanes.push_back(lane_polyline(a, add(a, scale(b.direction, len)), seed, b.straightness));
        row_points.push_back(a);
    }
    std::vector<std::size_t> order(b.court_rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Rows are listed in the order they were claimed, which need not be their order in depth.
    // Unsorted stops could make the spine double back.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) {
        return b.court_rows[i].lane_start < b.court_rows[j].lane_start;
    });
    std::vector<TileF> stops;
    for (std::size_t i : order) stops.push_back(row_points[i]);
    // The last stop carries the spine on to the back of the block.
    stops.push_back(add(l0, scale(b.normal, b.depth)));

    court.spine = {round_position(b.anchor), round_position(l0)};
    TileF prev = l0;
    for (std::size_t j = 0; j < stops.size(); ++j) {
        const std::uint32_t seed = b.id.value + 0xa511e9b3u + 0x9e3779b9u * static_cast<std::uint32_t>(j);
        const std::vector<Position> piece = lane_polyline(prev, stops[j], seed, b.straightness);
        // Each piece begins at the point where the one before ended, so its first point is skipped
        // to avoid a duplicate.
        court.spine.insert(court.spine.end(), piece.begin() + 1, piece.end());
        prev = stops[j];
    }
}

std::int32_t floor_tile(double v) { return platform::saturating_cast<std::int32_t>(std::floor(v)); }
std::int32_t ceil_tile(double v) { return platform::saturating_cast<std::int32_t>(std::ceil(v)); }

// A box along the world axes, centred in the parcel and shrunk until it fits a turned one. For a
// 10 x 10 parcel at 45 degrees and phi 1, the half sides of 5 reach 7.07 along the direction, so s
// = 0.707 and the half sides become 3.54.
std::array<Position, 4> axis_aligned_footprint(const Block& b, const TileF corners[4], double f, double d, double phi) {
    const bool along_x = std::fabs(b.direction.x) >= std::fabs(b.direction.y);
    const double ex = along_x ? f : d;
    const double ey = along_x ? d : f;
    const double hx = phi * ex / 2.0;
    const double hy = phi * ey / 2.0;
    double s = platform::nan_min((f / 2.0) / (std::fabs(b.direction.x) * hx + std::fabs(b.direction.y) * hy),
                                 (d / 2.0) / (std::fabs(b.normal.x) * hx + std::fabs(b.normal.y) * hy));
    // The box may shrink to fit but never grow: in an unturned parcel the ratio is 1 / phi, which
    // would undo the fraction asked for.
    s = platform::nan_min(s, 1.0);
    const TileF centre = scale(add(add(add(corners[0], corners[1]), corners[2]), corners[3]), 0.25);
    // Upper sides round down and lower sides round up, so rounding can't push the box out of the
    // parcel.
    const std::int32_t max_x = floor_tile(centre.x + hx * s);
    const std::int32_t max_y = floor_tile(centre.y + hy * s);
    const std::int32_t min_x = ceil_tile(centre.x - hx * s);
    const std::int32_t min_y = ceil_tile(centre.y - hy * s);
    return {world_position(min_x, min_y), world_position(max_x, min_y), world_position(max_x, max_y),
            world_position(min_x, max_y)};
}

// A rectangle whose sides are whole multiples of a small integer vector close to the block's
// direction, so all four corners fall on tiles and its angles stay exactly right.
std::array<Position, 4> oriented_footprint(const Block& b, TileF c0, double f, double d, double phi) {
    // Direction (0.8, 0.6) becomes (3, 2), and (1, 0) becomes (4, 0), then (1, 0) after dividing
    // by the gcd. A shorter step vector gives a finer choice of side lengths.
    std::int64_t a = tile_round(4.0 * b.direction.x);
    std::int64_t bb = tile_round(4.0 * b.direction.y);
    if (a == 0 && bb == 0) a = 1;
    const std::int64_t g = std::max<std::int64_t>(std::gcd(std::llabs(a), std::llabs(bb)), 1);
    const std::int64_t ux = a / g;
    const std::int64_t uy = bb / g;
    // Of the two perpendiculars, takes the one that points into the block, on the same side as its
    // normal.
    const bool left = b.normal.x * static_cast<double>(-uy) + b.normal.y * static_cast<double>(ux) >= 0.0;
    const std::int64_t nx = left ? -uy : uy;
    const std::int64_t ny = left ? ux : -ux;
    const double len = std::hypot(static_cast<double>(ux), static_cast<double>(uy));
    // The sides in steps, at least one each. For a 20 x 20 parcel along (0.8, 0.6) with phi 0.725
    // a step is 3.61 long, so 14.5 / 3.61 gives 4 steps and a side of 14.4.
    std::int64_t kf = std::max<std::int64_t>(platform::round_to<std::int64_t>(phi * f / len), 1);
    std::int64_t kd = std::max<std::int64_t>(platform::round_to<std::int64_t>(phi * d / len), 1);
    // The larger share of the parcel's frontage or depth that the rectangle takes up when
    // projected on the block's axes. Its sides are slightly turned against those axes, so both
    // sides count in each sum.
    auto ratio = [&](std::int64_t kf_, std::int64_t kd_) {
        const TileF ef{static_cast<double>(kf_ * ux), static_cast<double>(kf_ * uy)};
        const TileF ed{static_cast<double>(kd_ * nx), static_cast<double>(kd_ * ny)};
        return platform::nan_max((std::fabs(dot(ed, b.direction)) + std::fabs(dot(ef, b.direction))) / f,
                                 (std::fabs(dot(ed, b.normal)) + std::fabs(dot(ef, b.normal))) / d);
    };
    // Removes one step at a time from the side whose loss helps more, the frontage on a tie. The
    // negated test also treats NaN as not fitting, and the loop ends at one step each way even if
    // that is still too large.
    while (!(ratio(kf, kd) <= 1.0)) {
        if (kf > 1 && kd > 1) {
            if (ratio(kf, kd - 1) < ratio(kf - 1, kd)) {
                --kd;
            } else {
                --kf;
            }
        } else if (kf > 1) {
            --kf;
        } else if (kd > 1) {
            --kd;
        } else {
            break;
        }
    }
    const std::int64_t efx = kf * ux, efy = kf * uy, edx = kd * nx, edy = kd * ny;
    const TileF centre = add(add(c0, scale(b.direction, f / 2.0)), scale(b.normal, d / 2.0));
    // Only the first corner is rounded. The others are whole-tile offsets from it, so the shape
    // survives the rounding.
    const std::int64_t qx = tile_round(centre.x - static_cast<double>(efx + edx) / 2.0);
    const std::int64_t qy = tile_round(centre.y - static_cast<double>(efy + edy) / 2.0);
    auto at = [](std::int64_t x, std::int64_t y) {
        return world_position(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    };
    return {at(qx, qy), at(qx + efx, qy + efy), at(qx + efx + edx, qy + efy + edy), at(qx + edx, qy + edy)};
}

}  // namespace

namespace {

// Everything of a new block but its outline and edges; `len` is the
// frontage segment's length.
Block block_frame(BlockId id, DistrictId district, RoadId road, TileF s, TileF e, std::int8_t side,
                  std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth, std::uint64_t day, double& len) {
    const double dx = e.x - s.x;
    const double dy = e.y - s.y;
    len = std::hypot(dx, dy);
    if (len <= kEps) platform::fatal("block frontage cannot have zero length");
    Block b;
    b.id = id;
    b.district = district;
    b.road = road;
    b.direction = TileF{dx / len, dy / len};
    const double sd = static_cast<double>(side);
    // A quarter turn of the direction, mirrored by side: for direction (1, 0), side 1 gives (0, 1)
    // and side -1 gives (0, -1).
    b.normal = TileF{sd * -b.direction.y, sd * b.direction.x};
    b.origin = add(s, scale(b.normal, setback));
    // The anchor stays on the frontage segment, without the setback. The halving is in whole
    // tiles, so a frontage of 31 puts it 15 along.
    b.anchor = add(s, scale(b.direction, static_cast<double>(frontage / 2)));
    b.created_day = day;
    b.frontage = frontage;
    b.depth = depth;
    return b;
}

}  // namespace

Block new_block(BlockId id, DistrictId district, RoadId road, WorldTile start, WorldTile end, std::int8_t side,
                std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth, std::uint64_t day) {
    Block b = new_block_outline(id, district, road, start, end, side, setback, frontage, depth, day);
    // Edges follow the polygon's order and close the ring. Only the first, from corner 0 to corner
    // 1, faces the road; the other three carry an empty road id.
    b.edges = {
        BlockEdge{b.polygon[0], b.polygon[1], BlockEdgeKind::Fronting, road},
        BlockEdge{b.polygon[1], b.polygon[2], BlockEdgeKind::Boundary, RoadId{}},
        BlockEdge{b.polygon[2], b.polygon[3], BlockEdgeKind::Boundary, RoadId{}},
        BlockEdge{b.polygon[3], b.polygon[0], BlockEdgeKind::Boundary, RoadId{}},
    };
    return b;
}

// Sets the polygon but leaves the edges empty. The corners are rounded to tiles while origin,
// direction and normal stay exact, and parcels are placed from those.
Block new_block_outline(BlockId id, DistrictId district, RoadId road, WorldTile start, WorldTile end,
                        std::int8_t side, std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth,
                        std::uint64_t day) {
    const TileF s = to_f64(start);
    const TileF e = to_f64(end);
    double len = 0.0;
    Block b = block_frame(id, district, road, s, e, side, setback, frontage, depth, day, len);
    // A frontage segment shorter than the frontage (a short road, a target
    // nearer than the frontage) still gets a block long enough for its
    // parcels: they are cut along the whole frontage.
    const TileF far = len < frontage ? add(s, scale(b.direction, frontage)) : e;
    const TileF front_right = add(far, scale(b.normal, setback));
    b.polygon = {round_position(b.origin), round_position(front_right),
                 round_position(add(front_right, scale(b.normal, depth))),
                 round_position(add(b.origin, scale(b.normal, depth)))};
    return b;
}

// Sets neither polygon nor edges. That is enough for the room checks and dry runs, which work from
// the frame and the sizes.
Block new_block_frame(BlockId id, DistrictId district, RoadId road, WorldTile start, WorldTile end, std::int8_t side,
                      std::uint16_t setback, std::uint16_t frontage, std::uint16_t depth, std::uint64_t day) {
    double len = 0.0;
    return block_frame(id, district, road, to_f64(start), to_f64(end), side, setback, frontage, depth, day, len);
}

// Proposes a row without adding it. The sides fill alternately: with street depth 8, block depth
// 40 and parcels 8 deep, lanes start at 8 left, 10 right, 20 left and 22 right, after which
// neither side has the 12 tiles another row needs.
std::optional<CourtRow> next_court_row(const Block& b, std::uint16_t f, std::uint16_t d) {
    const std::uint32_t base = b.street_depth;
    std::optional<std::uint32_t> left_end, right_end;
    for (const CourtRow& row : b.court_rows) {
        // Rows on one side are added front to back, so the last one seen gives that side's end.
        const std::uint32_t end = sat_add(row.parcel_start, row.depth);
        (row.side == CourtSide::Left ? left_end : right_end) = end;
    }
    const std::uint32_t le = left_end.value_or(base);
    // The first right lane starts 2 tiles further back than the first left one, so the two do not
    // meet the spine at the same point.
    const std::uint32_t re = right_end.value_or(sat_add(base, 2));
    const bool left_fits = b.lane_offset >= f && sat_add(sat_add(le, kLane), d) <= b.depth;
    const bool right_fits = right_len(b) >= f && sat_add(sat_add(re, kLane), d) <= b.depth;
    CourtSide side;
    std::uint32_t end;
    if (left_fits && right_fits) {
        // The side that ends nearer to the street goes first, the left on a tie.
        side = re < le ? CourtSide::Right : CourtSide::Left;
    } else if (left_fits) {
        side = CourtSide::Left;
    } else if (right_fits) {
        side = CourtSide::Right;
    } else {
        return std::nullopt;
    }
    end = side == CourtSide::Left ? le : re;
    return CourtRow{static_cast<std::uint16_t>(end), sat_add(end, kLane), d, 0, side};
}

// Has to give the same answer as claim_slot would, case by case, as claiming without room ends in
// a fatal error. Changes nothing.
bool block_has_room(const Block& b, std::uint16_t f, std::uint16_t d) {
    switch (b.mode) {
        case BlockMode::Undecided:
            return b.depth >= d && b.frontage >= f;
        case BlockMode::StreetOnly:
            return b.depth >= d && sat_sub(b.frontage, b.frontage_used) >= f;
        case BlockMode::WithCourts:
            break;
    }
    if (b.street_depth >= d) {
        if (b.frontage_used < b.lane_offset) {
            // While the left side is in use, the right side is still whole, so a parcel too wide
            // for what remains on the left may take its place there.
            if (b.lane_offset - b.frontage_used >= f || right_len(b) >= f) return true;
        } else if (sat_sub(right_len(b), b.frontage_used - b.lane_offset) >= f) {
            return true;
        }
    }
    if (row_with_room(b, f, d)) return true;
    return next_court_row(b, f, d).has_value();
}

// From 0.55 at density 0 to 0.9 at density 1; 0.5 gives 0.725.
double footprint_fraction(float density) { return static_cast<double>(0.55f + 0.35f * density); }

namespace {

struct Slot {
    TileF corner;                    // the parcel's first corner
    std::optional<std::size_t> row;  // the court row it opens off, if any
};

// Claims the frontage or court-row slot of the next f x d parcel. Changes
// only the cut fields (mode, street depth, lane offset, frontage used, court
// rows) and reads besides them only the frame and size, so a dry run can
// claim on a copy of those alone.
Slot claim_slot(Block& b, std::uint16_t f, std::uint16_t d) {
    if (b.mode == BlockMode::Undecided) {
        const std::uint16_t half = b.frontage >= kLane ? static_cast<std::uint16_t>((b.frontage - kLane) / 2) : 0;
        // The first parcel settles the mode for good. Courts need a street row, a lane and a row
        // behind it: 6 x 8 needs 8 + 4 + 8 = 20, which fits a depth of 20, while 8 x 10 needs 24
        // and makes that block street-only.
        const std::uint32_t need = sat_add(2u * d, kLane);
        b.mode = half >= f && need <= b.depth ? BlockMode::WithCourts : BlockMode::StreetOnly;
        b.street_depth = d;
        b.lane_offset = half;
    }
    const std::uint32_t rlen = right_len(b);
    // Behind the street row of a court block lies the first lane, so parcels there may be no
    // deeper than the first one cut. A street-only block offers its full depth.
    const std::uint16_t row_depth = b.mode == BlockMode::WithCourts ? b.street_depth : b.depth;
    std::optional<std::uint32_t> street_pos;
    if (row_depth >= d) {
        const std::uint32_t used = b.frontage_used;
        if (b.mode == BlockMode::StreetOnly) {
            if (used + f <= b.frontage) {
                street_pos = used;
                b.frontage_used = static_cast<std::uint16_t>(used + f);
            }
        } else if (used < b.lane_offset) {
            if (b.lane_offset - used >= f) {
                street_pos = used;
                b.frontage_used = static_cast<std::uint16_t>(used + f);
            } else if (rlen >= f) {
                // The rest of the left side is given up.
                street_pos = std::uint32_t{b.lane_offset} + kLane;
                b.frontage_used = static_cast<std::uint16_t>(b.lane_offset + f);
            }
        } else if (sat_sub(rlen, used - b.lane_offset) >= f) {
            // The position counts the spine strip but frontage_used does not, hence the 4 added
            // here and not below.
            street_pos = used + kLane;
            b.frontage_used = static_cast<std::uint16_t>(used + f);
        }
    }
    if (!street_pos && b.mode == BlockMode::StreetOnly) {
        platform::fatal("a fitting street-front parcel needs a frontage slot");
    }
    if (street_pos) return Slot{add(b.origin, scale(b.direction, static_cast<double>(*street_pos))), std::nullopt};

    std::size_t k = 0;
    // Rows that already exist are filled first, so depth is spent on a new lane only when none of
    // them takes the parcel.
    if (auto found = row_with_room(b, f, d)) {
        k = *found;
    } else if (auto row = next_court_row(b, f, d)) {
        b.court_rows.push_back(*row);
        k = b.court_rows.size() - 1;
    } else {
        platform::fatal("a fitting court needs another branch");
    }
    CourtRow& row = b.court_rows[k];
    if (std::uint32_t{row.used} + f > side_len(b, row.side)) {
        platform::fatal("a fitting court row needs a frontage slot");
    }
    // The row's end is its start plus the deepest parcel in it; next_court_row places the next
    // lane from that.
    row.depth = std::max(row.depth, d);
    const std::uint32_t side_off = row.side == CourtSide::Left ? 0 : std::uint32_t{b.lane_offset} + kLane;
    const std::uint32_t pos = side_off + row.used;
    row.used = static_cast<std::uint16_t>(row.used + f);
    const std::uint16_t parcel_start = row.parcel_start;
    return Slot{add(add(b.origin, scale(b.direction, static_cast<double>(pos))), scale(b.normal, parcel_start)), k};
}

// What claim_slot and the footprint read of a block.
Block cut_fields_of(const Block& b) {
    Block c;
    c.court_rows = b.court_rows;
    c.origin = b.origin;
    c.direction = b.direction;
    c.normal = b.normal;
    c.mode = b.mode;
    c.street_depth = b.street_depth;
    c.lane_offset = b.lane_offset;
    c.frontage = b.frontage;
    c.depth = b.depth;
    c.frontage_used = b.frontage_used;
    return c;
}

// An f x d parcel's corners from its first, in the block polygon's order.
std::array<TileF, 4> parcel_corners(const Block& b, TileF c0, std::uint16_t f, std::uint16_t d) {
    const TileF c1 = add(c0, scale(b.direction, f));
    const TileF c2 = add(c1, scale(b.normal, d));
    const TileF c3 = add(c0, scale(b.normal, d));
    return {c0, c1, c2, c3};
}

// The lattice point nearest to a corner of an f x d parcel that lies both in
// the parcel's own rectangle and in the block's outline. Corners rounded to
// the nearest tile do not do: beside a parcel of another depth in a turned
// block the shared side comes out at another slant, and the two outlines
// overlap by a sliver that can reach a tenth of a narrow parcel. Kept inside
// their rectangles, neighbours only touch. Falls back to the nearest tile
// when no lattice point near the corner qualifies.
Position corner_within(const Block& b, TileF corner, double s0, double t0, double f, double d) {
    constexpr double kSlack = 1e-9;
    const std::vector<Position>& poly = b.polygon;
    std::array<WorldTile, 4> ring{};
    // A block without a four-cornered outline keeps orientation 0, and then only the parcel's own
    // rectangle limits the corner.
    const bool has_ring = poly.size() == ring.size();
    std::int64_t orientation = 0;
    if (has_ring) {
        for (std::size_t i = 0; i < ring.size(); ++i) ring[i] = position_to_world_tile(poly[i]);
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const WorldTile& a = ring[i];
            const WorldTile& c = ring[(i + 1) % ring.size()];
            // Twice the signed area. Its sign gives the winding, which differs between blocks on
            // the two sides of a road, so the test below needs it to know which side is inside.
            orientation += std::int64_t{a.x} * c.y - std::int64_t{c.x} * a.y;
        }
    }
    auto in_block = [&](std::int64_t x, std::int64_t y) {
        if (orientation == 0) return true;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const WorldTile& a = ring[i];
            const WorldTile& c = ring[(i + 1) % ring.size()];
            const std::int64_t cross = (std::int64_t{c.x} - a.x) * (y - a.y) - (std::int64_t{c.y} - a.y) * (x - a.x);
            // Points on an edge give 0 and count as inside, so parcels can use the block's border
            // tiles.
            if (orientation > 0 ? cross < 0 : cross > 0) return false;
        }
        return true;
    };
    // s and t are the point's distances along the frontage and into the depth from the parcel's
    // first corner. The slack keeps points on the border from being lost to floating-point error.
    auto in_parcel = [&](double x, double y) {
        const TileF r{x - b.origin.x, y - b.origin.y};
        const double s = dot(r, b.direction) - s0;
        const double t = dot(r, b.normal) - t0;
        return s >= -kSlack && s <= f + kSlack && t >= -kSlack && t <= d + kSlack;
    };
    const std::int64_t fx = static_cast<std::int64_t>(std::floor(corner.x));
    const std::int64_t fy = static_cast<std::int64_t>(std::floor(corner.y));
    std::optional<std::pair<std::int64_t, std::int64_t>> best;
    double best_d2 = 0.0;
    // Tries the 16 tiles around the corner. On equal distance the first one found stays, which
    // makes the result repeatable.
    for (std::int64_t y = fy - 1; y <= fy + 2; ++y) {
        for (std::int64_t x = fx - 1; x <= fx + 2; ++x) {
            const double dx = static_cast<double>(x) - corner.x;
            const double dy = static_cast<double>(y) - corner.y;
            const double d2 = dx * dx + dy * dy;
            if (best && !(d2 < best_d2)) continue;
            if (!in_parcel(static_cast<double>(x), static_cast<double>(y)) || !in_block(x, y)) continue;
            best = std::pair{x, y};
            best_d2 = d2;
        }
    }
    constexpr std::int64_t kLo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kHi = std::numeric_limits<std::int32_t>::max();
    if (!best || best->first < kLo || best->first > kHi || best->second < kLo || best->second > kHi) {
        return round_position(corner);
    }
    return world_position(static_cast<std::int32_t>(best->first), static_cast<std::int32_t>(best->second));
}

// Recovers the parcel's place in the block's frame from its first corner, then settles each corner
// against that same rectangle.
std::array<Position, 4> outline_within(const Block& b, const std::array<TileF, 4>& corners, std::uint16_t f,
                                       std::uint16_t d) {
    const TileF r{corners[0].x - b.origin.x, corners[0].y - b.origin.y};
    const double s0 = dot(r, b.direction);
    const double t0 = dot(r, b.normal);
    std::array<Position, 4> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = corner_within(b, corners[i], s0, t0, f, d);
    return out;
}

std::array<Position, 4> footprint_at(const Block& b, const std::array<TileF, 4>& corners, std::uint16_t f,
                                     std::uint16_t d, bool axis_aligned_footprints, double fraction) {
    return axis_aligned_footprints ? axis_aligned_footprint(b, corners.data(), f, d, fraction)
                                   : oriented_footprint(b, corners[0], f, d, fraction);
}

}  // namespace

// Changes the block: takes the slot, adds the parcel's id and, for a court parcel, redraws the
// court. Call it only when block_has_room holds for the request.
Parcel cut_parcel(Block& b, ParcelId id, const ParcelRequest& request, std::uint64_t day,
                  bool axis_aligned_footprints, double fraction, std::uint32_t court_id) {
    const std::uint16_t f = request.frontage;
    const std::uint16_t d = request.depth;
    const Slot slot = claim_slot(b, f, d);
    const TileF c0 = slot.corner;
    AccessKind kind = AccessKind::Street;
    std::uint32_t access_id = b.road.value;
    if (slot.row) {
        // The court takes its id from the first parcel that opens off it. Later ones find it in
        // place and use the stored id, whatever court_id they pass.
        if (!b.court) b.court = Court{{}, {}, court_id, b.road, kLane};
        rebuild_court_geometry(b);
        kind = AccessKind::CourtLane;
        access_id = b.court->court_id;
    }
    const std::array<TileF, 4> corners = parcel_corners(b, c0, f, d);

    Parcel p;
    const std::array<Position, 4> outline = outline_within(b, corners, f, d);
    p.outline.assign(outline.begin(), outline.end());
    // The middle of the front edge, taken before the corners move to tiles. refresh_parcel_access
    // can later move it onto the road or lane itself.
    p.access_point = round_position(scale(add(corners[0], corners[1]), 0.5));
    b.parcels.push_back(id);
    const std::array<Position, 4> footprint = footprint_at(b, corners, f, d, axis_aligned_footprints, fraction);
    p.footprint.assign(footprint.begin(), footprint.end());
    p.entrance = nearest_point_on_ring(p.access_point, p.footprint);
    p.access_kind = kind;
    p.access_id = access_id;
    p.created_day = day;
    p.id = id;
    p.block = b.id;
    p.district = b.district;
    p.land_use = request.land_use;
    return p;
}

// An empty result means the block was left untouched, so the caller can try the same request on
// another one.
std::optional<Parcel> subdivide_block(Block& block, ParcelId id, const ParcelRequest& request, std::uint64_t day,
                                      bool axis_aligned_footprints, double fraction, std::uint32_t court_id) {
    if (!block_has_room(block, request.frontage, request.depth)) return std::nullopt;
    return cut_parcel(block, id, request, day, axis_aligned_footprints, fraction, court_id);
}

bool can_place_parcel(bool axis_aligned_footprints, const Block& block, const ParcelRequest& request,
                      const WorldConstraint* constraint, float density) {
    return dry_run_parcel(axis_aligned_footprints, block, request, constraint, density) == DryRun::Fits;
}

// Tells a block that is too full (NoRoom) from one with room whose next slot the world refuses
// (Refused). The block itself is not changed.
DryRun dry_run_parcel(bool axis_aligned_footprints, const Block& block, const ParcelRequest& request,
                      const WorldConstraint* constraint, float density) {
    if (!block_has_room(block, request.frontage, request.depth)) return DryRun::NoRoom;
    if (constraint == nullptr) return DryRun::Fits;
    // The footprint a cut would give, claimed on a copy of the cut fields.
    Block scratch = cut_fields_of(block);
    const Slot slot = claim_slot(scratch, request.frontage, request.depth);
    // Only the footprint is tested, not the whole outline. It matches a later cut if that cut
    // passes the fraction for the same density and the block has not changed since.
    const std::array<Position, 4> footprint =
        footprint_at(scratch, parcel_corners(scratch, slot.corner, request.frontage, request.depth), request.frontage,
                     request.depth, axis_aligned_footprints, footprint_fraction(density));
    return polygon_allowed_by_world(*constraint, footprint) ? DryRun::Fits : DryRun::Refused;
}

// Moves the access point to the nearest point on the parcel's road or court, measured from the
// footprint's centroid, and the entrance to the footprint's edge closest to it. If no line gives a
// point, both keep their old values.
void refresh_parcel_access(const RoadNetwork& network, const Block& block, Parcel& parcel) {
    const auto [cx, cy] = polygon_centroid(parcel.footprint);
    const Position c = round_position(TileF{cx, cy});
    std::optional<SegmentProjection> best;
    auto consider = [&](std::span<const Position> line) {
        if (auto hit = nearest_point_on_polyline(c, line)) {
            if (!best || platform::total_less(hit->projection.distance, best->distance)) best = hit->projection;
        }
    };
    if (parcel.access_kind == AccessKind::CourtLane) {
        // The parcel holds the id of a court, not a pointer, so a block with another court or none
        // leaves the access as it was.
        if (!block.court || block.court->court_id != parcel.access_id) return;
        // The spine counts as well as every lane, since a parcel may lie closer to it than to its
        // own lane. On equal distance the spine wins, as it is looked at first.
        consider(block.court->spine);
        for (const auto& lane : block.court->lanes) consider(lane);
    } else {
        consider(road_points(network.nodes, road_at(network, RoadId{parcel.access_id})));
    }
    if (!best) return;
    parcel.access_point = best->point;
    parcel.entrance = nearest_point_on_ring(best->point, parcel.footprint);
}

// Projects the middle of the block's front line onto its road, which may bend away from the
// straight segment the block was built on. The spine starts at the anchor, so the change shows in
// it from the next rebuild_court_geometry on.
void snap_block_anchor(const CityLayout& layout, Block& block) {
    const double half = static_cast<double>(block.frontage >> 1);
    const Position m = world_position(tile_round(block.origin.x + block.direction.x * half),
                                      tile_round(block.origin.y + block.direction.y * half));
    const RoadNetwork& network = layout.road_network;
    const std::vector<Position> points = road_points(network.nodes, road_at(network, block.road));
    if (auto hit = nearest_point_on_polyline(m, points)) block.anchor = tile_f(hit->projection.point);
}

}  // namespace halvane::city_layout
