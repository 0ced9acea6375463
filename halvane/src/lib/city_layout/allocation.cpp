/*
 * Finds room for a parcel in a city layout, and separately settles who owns the parcel and what is
 * paid for its ground. A request is matched to the district for its kind, padded to suit the
 * city's style, then placed in a block that still fits it or in one grown for it, and cut out of
 * that block. Court roads and the parcel's access follow, in that order. Occupying a parcel is a
 * later step that reads the layout but changes only the economy: it prices the land by area and
 * nearness to the centre and moves the money between accounts.
 */
#include "halvane/src/lib/city_layout/allocation.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "halvane/src/lib/city_layout/court_roads.hpp"
#include "halvane/src/lib/city_layout/layout_growth.hpp"
#include "platform/numeric.hpp"

namespace halvane::city_layout {
namespace {

// The balance that pay_keeping_twenty leaves untouched with whoever pays.
constexpr std::int64_t kPayerKeeps = 20;

// Scales the base distance in district_for. Zero puts the mixed-use district on the city centre
// itself, whatever its bearing.
double distance_multiplier(DistrictKind k) {
    switch (k) {
        case DistrictKind::MixedUse: return 0.0;
        case DistrictKind::Residential: return 1.4;
        case DistrictKind::Commercial: return 0.4;
        case DistrictKind::Industrial: return 1.1;
        case DistrictKind::Civic: return 0.4;
        case DistrictKind::Agricultural: return 3.0;
        case DistrictKind::Extractive: return 3.0;
    }
    return 0.0;
}

// Returns the one district of this kind, founding it on the first request. Later requests get the
// same id, so a later change of style or centre does not move the position set here.
DistrictId district_for(CityLayout& layout, DistrictKind kind, std::uint64_t day) {
    if (auto it = layout.district_by_kind.find(kind); it != layout.district_by_kind.end()) return it->second;
    const DistrictId id{take_id(layout.next_district_id)};
    const WorldTile c = position_to_world_tile(layout.centre);
    const CityStyle& s = layout.style;
    // Stronger zoning and lower density push districts outwards. With zoning 0.5 and density 0.5
    // this is 21 + 28 + 5 = 54 tiles, which puts an industrial district 54 * 1.1 = 59.4 tiles from
    // the centre.
    const auto r = platform::round_to<std::int32_t>(s.zoning * 42.0f + 28.0f + (1.0f - s.density) * 10.0f);
    const double d = static_cast<double>(r) * distance_multiplier(kind);
    const double bearing = district_bearing(kind);
    // The sum is made in unsigned arithmetic so that a centre near the edge of the 32-bit range
    // wraps round instead of overflowing a signed integer, which would be undefined.
    const auto x = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.x) +
                                             static_cast<std::uint32_t>(tile_round(d * std::cos(bearing))));
    const auto y = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.y) +
                                             static_cast<std::uint32_t>(tile_round(d * std::sin(bearing))));
    District district;
    district.position = world_position(x, y);
    district.mean_x = x;
    district.mean_y = y;
    district.founded_day = day;
    district.id = id;
    district.kind = kind;
    layout.districts.emplace(id, std::move(district));
    layout.district_by_kind.emplace(kind, id);
    return id;
}

// Tries the district's active block first, then its other blocks from newest to oldest. An empty
// result tells allocate_parcel to grow the layout.
std::optional<BlockId> existing_block(const CityLayout& layout, DistrictId district, const ParcelRequest& request,
                                      const WorldConstraint* constraint) {
    auto fits = [&](const Block& b) {
        return can_place_parcel(layout.axis_aligned_footprints, b, request, constraint, layout.style.density);
    };
    std::optional<BlockId> active;
    if (auto a = layout.active_blocks.find(district); a != layout.active_blocks.end()) {
        active = a->second;
        auto b = layout.blocks.find(a->second);
        if (b == layout.blocks.end()) platform::fatal("no entry found for key");
        if (fits(b->second)) return a->second;
    }
    auto d = layout.districts.find(district);
    if (d == layout.districts.end()) return std::nullopt;
    // A district lists its blocks as they were made, in ascending id: newest
    // first, the map is stepped back from one to the next rather than
    // searched afresh for each. `at` is the first block of an id not below
    // the one asked last.
    const std::map<BlockId, Block>& blocks = layout.blocks;
    auto at = blocks.end();
    std::optional<BlockId> previous;
    for (auto it = d->second.blocks.rbegin(); it != d->second.blocks.rend(); ++it) {
        if (active && *it == *active) continue;
        const BlockId id = *it;
        // Stepping back stops at the first block whose predecessor is below id, the same place
        // lower_bound would find. With blocks 3, 5 and 9 and `at` on 9, asking for 5 takes one
        // step. An id that is not below the previous one cannot be reached backwards, so it is
        // searched for afresh.
        if (previous && id < *previous) {
            while (at != blocks.begin() && !(std::prev(at)->first < id)) --at;
        } else {
            at = blocks.lower_bound(id);
        }
        previous = id;
        // `at` may rest on a higher id when the listed block is gone from the map, so the key is
        // compared before the block is used.
        if (at != blocks.end() && at->first == id && fits(at->second)) return id;
    }
    return std::nullopt;
}

std::uint16_t saturating_add(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(a + b + c, 65535u));
}

bool has_account(const Accounts& accounts, const Owner& owner) { return accounts.balances.contains(owner); }

}  // namespace

DistrictKind district_kind_for(pellmark::LandUse use, const CityStyle& style) {
    const bool core_use = use == pellmark::LandUse::Residential || use == pellmark::LandUse::Commercial;
    if (core_use && style.zoning < 0.5f) return DistrictKind::MixedUse;
    // Relies on each DistrictKind value being one above that of its LandUse; reordering either
    // enum would send parcels to the wrong districts.
    return static_cast<DistrictKind>(static_cast<std::uint8_t>(use) + 1);
}

// Widens a request by a fixed margin for low density and a varying one for low regularity. With
// density and regularity both 0.5, pad is 1 and each jitter is 0 to 2, so a frontage of 6 becomes
// 7 to 9.
ParcelRequest padded_request(const CityLayout& layout, const ParcelRequest& request) {
    const CityStyle& s = layout.style;
    const auto extra = platform::round_to<std::uint32_t>((1.0f - s.regularity) * 4.0f);
    std::uint32_t jf = 0;
    std::uint32_t jd = 0;
    if (extra > 0) {
        const std::uint32_t use = static_cast<std::uint8_t>(request.land_use);
        // The jitter comes from the land use and the next parcel id, so the same layout and
        // request give the same padding. It must therefore be worked out before allocate_parcel
        // takes that id. Depth uses higher bits of the hash, so that it can differ from frontage.
        const std::uint32_t h = lowbias32((use * 0x9E3779B9u) ^ layout.next_parcel_id);
        jf = h % (extra + 1);
        jd = (h >> 8) % (extra + 1);
    }
    const std::uint16_t pad = round_u16((1.0f - s.density) * 2.0f);
    return ParcelRequest{saturating_add(request.frontage, pad, jf), saturating_add(request.depth, pad, jd),
                         request.land_use};
}

// Zero sizes are refused before anything changes. After that the revision is raised and the
// district may be founded, and both remain even if growth then fails.
platform::Result<ParcelId> allocate_parcel(CityLayout& layout, const ParcelRequest& request, std::uint64_t day,
                                           const std::optional<Position>& hint, const WorldConstraint* constraint) {
    if (request.frontage == 0) return platform::fail("parcel frontage must be non-zero");
    if (request.depth == 0) return platform::fail("parcel depth must be non-zero");
    ++layout.revision.value;
    const DistrictId district = district_for(layout, district_kind_for(request.land_use, layout.style), day);
    const ParcelRequest padded = padded_request(layout, request);
    std::optional<BlockId> block;
    // A hint skips the search of existing blocks, so a hinted request goes straight to growth,
    // which is given the position.
    if (!hint) block = existing_block(layout, district, padded, constraint);
    if (!block) {
        auto grown = grow_layout_for_parcel(layout, district, padded, day, hint, constraint);
        if (!grown) return platform::fail(grown.error());
        block = *grown;
    }
    const ParcelId pid{take_id(layout.next_parcel_id)};
    const std::uint32_t court = take_id(layout.next_court_id);
    auto b = layout.blocks.find(*block);
    if (b == layout.blocks.end()) platform::fatal("active block must exist");
    // Must use the same padded request that the block was chosen or grown for; a different size
    // might not fit, and that ends in the fatal error below.
    std::optional<Parcel> parcel = subdivide_block(b->second, pid, padded, day, layout.axis_aligned_footprints,
                                                   footprint_fraction(layout.style.density), court);
    if (!parcel) platform::fatal("new or selected block must fit the parcel");
    layout.parcels.insert_or_assign(pid, std::move(*parcel));
    build_court_roads(layout, *block, day);
    auto stored_block = layout.blocks.find(*block);
    if (stored_block == layout.blocks.end()) platform::fatal("no entry found for key");
    auto stored = layout.parcels.find(pid);
    if (stored == layout.parcels.end()) platform::fatal("parcel was inserted immediately above");
    // Comes after build_court_roads so that access is worked out from the road network as that
    // call leaves it.
    refresh_parcel_access(layout.road_network, stored_block->second, stored->second);
    return pid;
}

// Price per unit of area, from 0.5 at the centre down to 0.01 at the urban radius and beyond.
// Halfway out t is 0.5, giving 0.49 * 0.25 + 0.01 = 0.1325.
double land_factor(const CityLayout& layout, const Parcel& parcel) {
    const double r = layout.urban_radius;
    // A city with no extent yet would divide by zero, so its land gets the price of the centre.
    if (r <= 2.220446049250313e-16) return 0.5;
    const TileF c = tile_f(layout.centre);
    const auto [x, y] = polygon_centroid(parcel.outline);
    const double t = std::clamp(1.0 - std::hypot(x - c.x, y - c.y) / r, 0.0, 1.0);
    return 0.49 * t * t + 0.01;
}

// Pays as much of the amount as the reserve allows and returns what was really paid. A balance of
// 50 asked for 40 pays 30. With no payee the payer is still charged and nobody is credited.
std::int64_t pay_keeping_twenty(Accounts& accounts, const Owner& payer, const std::optional<Owner>& payee,
                                std::int64_t amount) {
    if (amount <= 0) return 0;
    auto it = accounts.balances.find(payer);
    if (it == accounts.balances.end()) return 0;
    const std::int64_t available = it->second - kPayerKeeps;
    if (available <= 0) return 0;
    const std::int64_t pay = std::min(amount, available);
    credit_account(accounts, payer, -pay, false);
    if (payee) credit_account(accounts, *payee, pay, false);
    return pay;
}

// Records the parcel's owner, after a land sale where the access allows one. The sale never blocks
// occupation: a buyer who can pay only part of the price, or nothing, changes only the sum that
// moves.
void occupy_parcel(LandAccess access, SettlementId settlement, SettlementEconomy& economy, const CityLayout& layout,
                   const Owner& buyer, ParcelId parcel_id) {
    if (access == LandAccess::Private || access == LandAccess::LordGranted) {
        auto parcel = layout.parcels.find(parcel_id);
        if (parcel != layout.parcels.end()) {
            std::optional<std::uint32_t> footprint;
            // Only the first overlapping footprint found counts as the seller's. If it has no
            // recorded owner no sale takes place, even when the parcel overlaps others.
            for (const auto& [id, cleared] : layout.cleared_footprints) {
                if (polygons_overlap(cleared.polygon, parcel->second.outline)) {
                    footprint = id;
                    break;
                }
            }
            auto seller = footprint ? economy.footprint_owners.find(*footprint) : economy.footprint_owners.end();
            if (seller != economy.footprint_owners.end()) {
                const double area = polygon_area(parcel->second.outline);
                const auto price = platform::round_to<std::int64_t>(area * land_factor(layout, parcel->second));
                std::int64_t paid = 0;
                if (price > 0 && seller->second != buyer && has_account(economy.accounts, buyer)) {
                    paid = pay_keeping_twenty(economy.accounts, buyer, seller->second, price);
                }
                // Counts the money that moved, not the price asked.
                economy.land_sales += paid;
            }
        }
    }
    // Under LordGranted access the buyer may have paid above, yet the parcel is recorded as the
    // government's; only Private access makes the buyer its owner.
    const Owner owner = access == LandAccess::Private ? buyer : government_owner(settlement);
    economy.parcel_owners.insert_or_assign(parcel_id.value, owner);
}

}  // namespace halvane::city_layout
