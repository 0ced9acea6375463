/*
 * Turns a founding culture and a chunk into a ready settlement, and derives its policies again
 * whenever the culture changes. The culture is reduced to a city style, the style sizes a founding
 * road centred on the chunk, and the city layout grows from that road. The households are then
 * paid and taken over, the death table is filled, and institutions and colonisation ranges are
 * computed from the stored culture alone. Two small helpers measure the distance between towns and
 * find a town in a list.
 */
#include "halvane/src/lib/settlement/settlement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "halvane/src/lib/utils/clamp.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"

namespace halvane {
namespace {

// Chance of dying within a year, one entry per row of DeathTable, so both must keep the same
// length.
constexpr std::array<double, 13> kAnnualDeathRate = {0.06, 0.006, 0.0012, 0.002, 0.003, 0.006, 0.015,
                                                      0.04, 0.1,   0.25,   0.5,   0.8,   0.99};
constexpr std::array<double, 4> kSurvivalFactor = {1.0, 0.988, 0.992, 0.98};

// round() of a weight sum, limited to 0 .. 65535, as i32.
std::int32_t rounded_tiles(float v) { return static_cast<std::int32_t>(platform::round_to<std::uint16_t>(v)); }

}  // namespace

DeathTable build_death_table() {
    DeathTable table{};
    for (std::size_t b = 0; b < table.size(); ++b) {
        for (std::size_t c = 0; c < 4; ++c) {
            // The 365th root spreads a year's survival evenly over its days, so 365 daily draws
            // compound back to the yearly rate. Row 0, column 0 survives a year with 0.94, which
            // gives about 0.00017 a day.
            table[b][c] = 1.0 - std::pow(kSurvivalFactor[c] * (1.0 - kAnnualDeathRate[b]), 1.0 / 365.0);
        }
    }
    return table;
}

city_layout::FoundingRoadRequest founding_road_request(std::int32_t chunk_x, std::int32_t chunk_y,
                                                       std::uint32_t chunk_size, const city_layout::CityStyle& style,
                                                       std::uint64_t founding_day, std::uint32_t world_width_cells) {
    // 32-bit wrapping arithmetic, as the plan's coordinates allow.
    const std::uint32_t half = chunk_size / 2;
    // The sums run in unsigned integers because signed overflow is undefined. Negative chunks
    // still come out right: chunk -3 of size 16 gives -48 + 8 = -40.
    const auto cx = static_cast<std::int32_t>(static_cast<std::uint32_t>(chunk_x) * chunk_size + half);
    const auto cy = static_cast<std::int32_t>(static_cast<std::uint32_t>(chunk_y) * chunk_size + half);
    // The style adds to a base of 48 tiles. Regularity 0 and density 0.25 give 3 + 48 = 51;
    // halving drops the odd tile, so the ends lie 25 tiles either side of the centre.
    const std::int32_t length = rounded_tiles(24.0f * style.regularity + 12.0f * style.density) + 48;
    const std::int32_t r = length / 2;
    const auto width = static_cast<std::uint16_t>(rounded_tiles(2.0f * style.monumentality + style.regularity) + 2);
    auto west = static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) - static_cast<std::uint32_t>(r));
    auto east = static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) + static_cast<std::uint32_t>(r));
    if (world_width_cells > 0) {
        // Chunk x lies in world cell x + cells / 2, so the world's tiles run
        // from -(cells / 2) chunks for the world's width. On small chunks a
        // road of full length would run off the map.
        const std::int64_t first = -std::int64_t{world_width_cells / 2} * chunk_size;
        // The last tile is inclusive, and an odd width puts the spare cell on the east: 63 cells
        // of size 1 run from -31 to 31, 64 cells from -32 to 31.
        const std::int64_t last = first + std::int64_t{world_width_cells} * chunk_size - 1;
        const std::int64_t w = std::max<std::int64_t>(west, first);
        const std::int64_t e = std::min<std::int64_t>(east, last);
        // The road is cut only if the centre lies in the world and more than one tile remains;
        // otherwise it keeps its full length. Both cut ends lie between the old west and east, so
        // they fit in 32 bits.
        if (w < e && cx >= first && cx <= last) {
            west = static_cast<std::int32_t>(w);
            east = static_cast<std::int32_t>(e);
        }
    }
    return city_layout::FoundingRoadRequest{world_position(west, cy), world_position(east, cy), width, founding_day};
}

Settlement settlement_new(SettlementId id, CivilisationId civilisation, std::int32_t chunk_x, std::int32_t chunk_y,
                          std::uint32_t chunk_size, Population population, const FoundingParameters& founding) {
    if (chunk_size == 0) platform::fatal("settlement chunk size must be non-zero");
    const city_layout::CityStyle style = city_layout::city_style_from_culture(founding.culture.values, founding.culture.government.centralization);
    if (chunk_size > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        platform::fatal("chunk size exceeds i32");
    }
    Settlement s;
    s.id = id;
    s.civilisation = civilisation;
    s.chunk = ChunkCoord{chunk_x, chunk_y};
    s.culture = founding.culture;
    s.founding_road_request =
        founding_road_request(chunk_x, chunk_y, chunk_size, style, founding.founding_day, founding.world_width_cells);
    // Must name the same tile as the centre in founding_road_request, which also adds half a chunk
    // rounded down, or the layout's centre would leave the road.
    const Position centre{LocalInChunk{s.chunk, chunk_size, chunk_size / 2, chunk_size / 2}};
    s.layout = city_layout::found_city_layout(centre, style, s.founding_road_request);

    // Runs before the population is moved into the settlement below, since the move may leave this
    // map empty.
    for (const auto& [household, record] : population.households) {
        credit_account(s.economy.accounts, household_owner(household), founding.household_money, false);
    }
    credit_account(s.economy.accounts, government_owner(id), founding.government_money, false);
    s.population = std::move(population);
    s.demography.daily_death_probability = build_death_table();
    // Reads the culture stored in the settlement, so it has to come after that assignment.
    derive_settlement_policies(s);
    return s;
}

std::int64_t squared_chunk_distance(const Settlement& a, const Settlement& b) {
    // One side is widened before subtracting, so the difference of two far chunks cannot overflow
    // 32 bits.
    const std::int64_t dx = std::int64_t{a.chunk.x} - b.chunk.x;
    const std::int64_t dy = std::int64_t{a.chunk.y} - b.chunk.y;
    return dx * dx + dy * dy;
}

std::optional<std::size_t> settlement_position(const std::vector<Settlement>& settlements, SettlementId id) {
    // The slot counts only if it really holds the id. When it does it wins over an earlier
    // duplicate: ids {1, 1} searched for 1 give position 1, not 0.
    if (id.value < settlements.size() && settlements[id.value].id == id) return id.value;
    for (std::size_t i = 0; i < settlements.size(); ++i) {
        if (settlements[i].id == id) return i;
    }
    return std::nullopt;
}

float chunk_distance(const Settlement& a, const Settlement& b) {
    return std::sqrt(static_cast<float>(squared_chunk_distance(a, b)));
}

ColonisationPolicy colonisation_policy(const pellmark::Culture& culture) {
    const auto& v = culture.values;
    const auto& gov = culture.government;
    const float co = v.collectivism;
    const float mi = v.militarism;
    const float op = v.openness;
    const float ex = v.expansionism;
    const float na = v.nature_affinity;
    const float ce = gov.centralization;
    ColonisationPolicy col;
    // Years turned into days: expansionism 0 waits 14 years or 5110 days, 1 waits 8 years or 2920.
    // A value large enough to make the product negative saturates to 0.
    col.venture_interval_days = platform::round_to<std::uint64_t>((14.0f - 6.0f * ex) * 365.0f);
    col.colony_spacing_km = 8.0f + 14.0f * na;
    col.colonizing_range_km = 40.0f * op + 100.0f * ex + 40.0f;
    col.claimed_ground_km = 20.0f * na + 10.0f + 15.0f * mi + 10.0f * (1.0f - op);
    float bonus = 0.0f;
    switch (gov.administration) {
        case pellmark::AdministrationKind::Local: bonus = 0.0f; break;
        case pellmark::AdministrationKind::Feudal: bonus = 5.0f; break;
        case pellmark::AdministrationKind::Provincial: bonus = 25.0f; break;
        case pellmark::AdministrationKind::Centralized: bonus = 40.0f; break;
    }
    col.governed_range_km = 80.0f * ce + 30.0f + bonus;
    col.party_share = 0.08f * co + 0.08f;
    return col;
}

// Overwrites both results in full, so it can be called again after any change of culture. The
// shares are weighted sums of the values; the four regimes are picked together by the first rule
// that matches.
void derive_settlement_policies(Settlement& settlement) {
    const auto& v = settlement.culture.values;
    const auto& gov = settlement.culture.government;
    const float h = v.hierarchy;
    const float co = v.collectivism;
    const float op = v.openness;
    const float pp = v.private_property;
    const float ce = gov.centralization;

    Institutions& inst = settlement.institutions;
    // The weights add up to 1 here and in the next line, so values within 0 to 1 stay in range and
    // the clamp acts only on values beyond it.
    inst.market_freedom = clamp_min_max(0.5f * pp + 0.3f * (1.0f - co) + 0.2f * op, 0.0f, 1.0f);
    inst.redistribution = clamp_min_max(0.6f * co + 0.2f * (1.0f - h) + 0.2f * ce, 0.0f, 1.0f);
    inst.tax_rate = clamp_min_max(0.15f * h + 0.2f * ce + 0.05f, 0.0f, 0.9f);
    // Tested first, so feudal administration overrides whatever the numeric thresholds below would
    // choose.
    if (gov.administration == pellmark::AdministrationKind::Feudal) {
        inst.tax_base = TaxBase::Head;
        inst.land_access = LandAccess::LordGranted;
        inst.property = PropertyRegime::StateOwned;
        inst.labor = LaborRegime::Corvee;
    } else if (pp > 0.55f && co < 0.45f) {
        inst.tax_base = TaxBase::Income;
        inst.land_access = LandAccess::Private;
        inst.property = PropertyRegime::Private;
        inst.labor = LaborRegime::FreeWage;
    } else if (ce > 0.55f) {
        inst.tax_base = TaxBase::Income;
        inst.land_access = LandAccess::StateAllocated;
        inst.property = PropertyRegime::StateOwned;
        inst.labor = LaborRegime::FreeWage;
    } else {
        // Reached also with values exactly on a threshold, since the comparisons above are strict,
        // and with NaN, which fails them.
        inst.tax_base = TaxBase::Production;
        inst.land_access = LandAccess::Communal;
        inst.property = PropertyRegime::Communal;
        inst.labor = LaborRegime::Communal;
    }

    settlement.colonisation = colonisation_policy(settlement.culture);
}

}  // namespace halvane
