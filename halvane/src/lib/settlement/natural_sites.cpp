#include "halvane/src/lib/settlement/natural_sites.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/src/raster/quantize.hpp"
#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/resource_query.hpp"
#include "corvale/src/world/water_blocks.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

constexpr float kCellsPerKm = 31.25f;
constexpr float kRingFractions[kSurveyRings] = {0.1f, 0.2f, 0.35f, 0.55f, 0.8f, 1.0f};
// The survey walks the world in square blocks of this side. An outer ring
// of a wide kind covers a million cells or more: its block rows go to the
// pool once the square holds this many cells.
constexpr std::int64_t kSurveyBlockCells = 16;
constexpr std::size_t kSurveyCellsOnPoolFrom = 2048;

std::int32_t radius_cells(float km) {
    const float r = std::round(km * kCellsPerKm);
    if (!(r < 2147483648.0f)) return std::isnan(r) ? 0 : std::numeric_limits<std::int32_t>::max();
    if (r < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The IEEE-754 total order as a signed key.
std::int32_t total_order_key(float f) {
    const auto bits = std::bit_cast<std::int32_t>(f);
    return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

struct Candidate {
    std::int32_t x;
    std::int32_t y;
    float score;
    std::int64_t d2;
};

bool better(const Candidate& a, const Candidate& b) {
    const auto ka = total_order_key(a.score), kb = total_order_key(b.score);
    if (ka != kb) return ka > kb;
    if (a.d2 != b.d2) return a.d2 < b.d2;
    if (a.x != b.x) return a.x < b.x;
    return a.y < b.y;
}

// A kind's resource clauses with their resource ids looked up once.
struct Clause {
    std::vector<std::uint16_t> resources;  // the ids the registry knows, in the clause's order
    float min_abundance = 0.0f;
};

std::vector<Clause> resolve_clauses(const corvale::GeneratedWorld& world, const pellmark::EnvironmentRequirements& req) {
    std::vector<Clause> out;
    for (const auto& clause : req.resource_clauses) {
        Clause c{{}, clause.min_abundance};
        if (world.resources.registry) {
            for (const auto& id : clause.any_of) {
                if (const auto r = corvale::resource_index_of(*world.resources.registry, id)) c.resources.push_back(*r);
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

// The biome indices the listed ids resolve to, in list order; ids the
// world's table does not know are left out.
std::vector<std::uint16_t> resolve_biomes(const corvale::GeneratedWorld& world, const std::vector<std::string>& ids) {
    std::vector<std::uint16_t> out;
    if (!world.biome_table) return out;
    for (const auto& id : ids) {
        if (auto it = world.biome_table->biome_index.find(id); it != world.biome_table->biome_index.end()) {
            out.push_back(it->second);
        }
    }
    return out;
}

// A kind's requirements with every id looked up, and which parts of a
// cell's sample its test reads: the water (the world's river and lake
// collections, a hash lookup each) and the climate (humidity, a fractal
// noise, and the biome rules). A part the test never reads is left out of
// the sample, which changes no verdict.
struct KindTest {
    const pellmark::EnvironmentRequirements* req = nullptr;
    std::vector<std::uint16_t> biomes;  // of any_biomes
    std::vector<Clause> clauses;
    bool reads_water = true;
    bool reads_climate = true;
};

KindTest kind_test(const corvale::GeneratedWorld& world, const pellmark::EnvironmentRequirements& req) {
    KindTest t{&req, resolve_biomes(world, req.any_biomes), resolve_clauses(world, req)};
    t.reads_climate = req.humidity_min || req.humidity_max || !req.any_biomes.empty();
    t.reads_water = req.lake || req.river;
    const corvale::ResourceRegistry* registry = world.resources.registry.get();
    for (const Clause& clause : t.clauses) {
        for (const std::uint16_t r : clause.resources) {
            if (!registry || r >= registry->resources.size()) continue;
            for (const std::uint16_t p : registry->resources[r].profile_indices) {
                if (p >= registry->profiles.size()) continue;
                const corvale::ProfileEntry& profile = registry->profiles[p];
                const corvale::ResourceRule& rule = profile.rule;
                t.reads_climate = t.reads_climate || !profile.biome_indices.empty() || rule.humidity_min ||
                                  rule.humidity_max;
                t.reads_water = t.reads_water || rule.lake || rule.river;
            }
        }
    }
    // Humidity counts the river and lake bonuses.
    t.reads_water = t.reads_water || t.reads_climate;
    return t;
}

// The cell test: flags, bounds, biomes, then the resource clauses (the score
// is the sum of each clause's best abundance), on a sample that holds at
// least what the test reads.
SiteMatch match_sample(const corvale::CellSample& c, const corvale::GeneratedWorld& world, std::uint32_t x,
                       std::uint32_t y, const KindTest& test) {
    const pellmark::EnvironmentRequirements& req = *test.req;
    if (req.land && *req.land != c.land) return {};
    if (req.lake && *req.lake != (c.lake_depth > 0.0f)) return {};
    if (req.river && *req.river != c.river) return {};
    if (req.elevation_min && *req.elevation_min > c.elevation) return {};
    if (req.elevation_max && c.elevation > *req.elevation_max) return {};
    if (req.coast_distance_max && c.coast_distance > *req.coast_distance_max) return {};
    if (req.humidity_min && *req.humidity_min > c.humidity) return {};
    if (req.humidity_max && c.humidity > *req.humidity_max) return {};
    if (!req.any_biomes.empty() && std::find(test.biomes.begin(), test.biomes.end(), c.biome) == test.biomes.end()) {
        return {};
    }
    float score = 0.0f;
    for (const Clause& clause : test.clauses) {
        float best = 0.0f;
        for (const std::uint16_t r : clause.resources) {
            const float a = corvale::resource_at_sampled_cell(world, r, x, y, c);
            if (!std::isnan(a)) best = std::max(best, a);
        }
        if (clause.min_abundance > best) return {};
        score += best;
    }
    return {true, score};
}

// What the cheap reads of a cell tell before the costly ones: first the
// rasters, then the water (a hash lookup in each of the world's river and
// lake collections, unless its block holds none). Humidity, and so the
// biome, are left unknown: they need the soil-mosaic noise and the biome
// rules.
struct KnownValues {
    bool land = false;
    float elevation = 0.0f;
    float temperature = 0.0f;
    float coast_distance = 0.0f;
    bool water_known = false;
    bool lake = false;
    bool river = false;
};

// The values a sample would hold, read straight from the rasters.
KnownValues read_rasters(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t i = std::uint64_t{y} * world.width + x;
    KnownValues v;
    v.land = corvale::is_land_at(world, x, y);
    v.elevation = corvale::dequantized_at(world.elevation, i);
    v.temperature = corvale::dequantized_at(world.temperature, i);
    v.coast_distance = corvale::dequantized_at(world.coast_distance, i);
    return v;
}

// A sample of the raster values alone, for a test that reads neither the
// water nor the climate.
corvale::CellSample raster_sample(const KnownValues& v) {
    corvale::CellSample c;
    c.land = v.land;
    c.elevation = v.elevation;
    c.temperature = v.temperature;
    c.coast_distance = v.coast_distance;
    return c;
}

enum class Verdict : std::uint8_t { Fails, Holds, Unknown };

// A biome rule or a placement profile's rule on the values known so far,
// with the bounds compared as the world's queries compare them.
template <class Rule>
Verdict rule_verdict(const Rule& rule, const KnownValues& v) {
    const auto below = [](const std::optional<float>& bound, float value) { return bound && !(value >= *bound); };
    const auto above = [](const std::optional<float>& bound, float value) { return bound && !(value <= *bound); };
    if (rule.land && *rule.land != v.land) return Verdict::Fails;
    if (below(rule.elevation_min, v.elevation) || above(rule.elevation_max, v.elevation)) return Verdict::Fails;
    if (below(rule.temperature_min, v.temperature) || above(rule.temperature_max, v.temperature)) return Verdict::Fails;
    if (above(rule.coast_distance_max, v.coast_distance)) return Verdict::Fails;
    bool unknown = rule.humidity_min || rule.humidity_max;
    if (rule.lake || rule.river) {
        if (!v.water_known) {
            unknown = true;
        } else if ((rule.lake && *rule.lake != v.lake) || (rule.river && *rule.river != v.river)) {
            return Verdict::Fails;
        }
    }
    return unknown ? Verdict::Unknown : Verdict::Holds;
}

// The cells of a block of the world, as far as the rasters tell: each
// cell's value lies between lo and hi (both infinite where one is NaN).
struct ValueRange {
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    bool nan = false;
    void add(float v) {
        if (std::isnan(v)) nan = true;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    void close() {
        if (!nan) return;
        lo = -std::numeric_limits<float>::infinity();
        hi = std::numeric_limits<float>::infinity();
    }
};

struct BlockValues {
    bool any_land = false;
    bool any_water = false;
    ValueRange elevation;
    ValueRange temperature;
    ValueRange coast_distance;
    std::uint64_t geology = 0;    // as corvale::geology_classes_within
    bool off_resources = false;   // a cell beyond the resource grid
    std::uint8_t water = corvale::kRiverInBlock | corvale::kLakeInBlock;  // as corvale::water_within
    bool may_hold_lake() const { return (water & corvale::kLakeInBlock) != 0; }
    bool may_hold_river() const { return (water & corvale::kRiverInBlock) != 0; }
};

// The codes of a raster over a block, and the values between which every
// cell's value lies: those of the smallest and largest code, as the value
// is monotonic in the code. None when the raster does not hold the block
// (a cell beyond its codes reads 0) or a value may be NaN.
template <class Code>
struct CodeRange {
    Code lo = std::numeric_limits<Code>::max();
    Code hi = 0;
    void add(Code c) {
        lo = std::min(lo, c);
        hi = std::max(hi, c);
    }
};

template <class Code>
std::optional<ValueRange> value_range(const corvale::QuantizedRaster<Code>& raster, const CodeRange<Code>& codes) {
    if (!std::isfinite(raster.step) || !std::isfinite(raster.offset)) return std::nullopt;
    const float a = corvale::dequantize(raster, codes.lo), b = corvale::dequantize(raster, codes.hi);
    ValueRange r;
    r.add(a);
    r.add(b);
    r.close();
    return r;
}

// The cells [x0, x1) x [y0, y1), all inside the world: the values of each
// cell as read_rasters reads them, taken together.
BlockValues read_block(const corvale::GeneratedWorld& world, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                       std::uint32_t y1) {
    BlockValues b;
    const std::uint64_t cells = std::uint64_t{world.width} * world.height;
    const bool whole = world.land_value.codes.size() >= cells && world.elevation.codes.size() >= cells &&
                       world.temperature.codes.size() >= cells && world.coast_distance.codes.size() >= cells;
    std::optional<ValueRange> land, elevation, temperature, coast;
    if (whole) {
        CodeRange<std::uint16_t> land_codes, elevation_codes;
        CodeRange<std::uint8_t> temperature_codes, coast_codes;
        for (std::uint32_t y = y0; y < y1; ++y) {
            const std::size_t row = std::size_t{y} * world.width;
            for (std::size_t i = row + x0; i < row + x1; ++i) {
                land_codes.add(world.land_value.codes[i]);
                elevation_codes.add(world.elevation.codes[i]);
                temperature_codes.add(world.temperature.codes[i]);
                coast_codes.add(world.coast_distance.codes[i]);
            }
        }
        land = value_range(world.land_value, land_codes);
        elevation = value_range(world.elevation, elevation_codes);
        temperature = value_range(world.temperature, temperature_codes);
        coast = value_range(world.coast_distance, coast_codes);
    }
    if (land && elevation && temperature && coast) {
        b.any_land = land->hi >= world.water_level_threshold;
        b.any_water = !(land->lo >= world.water_level_threshold);
        b.elevation = *elevation;
        b.temperature = *temperature;
        b.coast_distance = *coast;
    } else {
        for (std::uint32_t y = y0; y < y1; ++y) {
            for (std::uint32_t x = x0; x < x1; ++x) {
                const std::uint64_t i = std::uint64_t{y} * world.width + x;
                (corvale::is_land_at(world, x, y) ? b.any_land : b.any_water) = true;
                b.elevation.add(corvale::dequantized_at(world.elevation, i));
                b.temperature.add(corvale::dequantized_at(world.temperature, i));
                b.coast_distance.add(corvale::dequantized_at(world.coast_distance, i));
            }
        }
        b.elevation.close();
        b.temperature.close();
        b.coast_distance.close();
    }
    b.geology = corvale::geology_classes_within(world.resources, x0, y0, x1, y1);
    b.off_resources = x1 > world.resources.target_width || y1 > world.resources.target_height;
    b.water = corvale::water_within(world.water_blocks, world.width, world.height, x0, y0, x1, y1);
    return b;
}

// A rule on a block: Fails when it fails on every cell, Holds when it holds
// on every cell. The humidity is unknown, and so is a lake or a river
// where the block may hold one; elsewhere every cell has none.
template <class Rule>
Verdict rule_verdict(const Rule& rule, const BlockValues& b) {
    const auto all_below = [](const std::optional<float>& bound, const ValueRange& r) {
        return bound && !(r.hi >= *bound);
    };
    const auto all_above = [](const std::optional<float>& bound, const ValueRange& r) {
        return bound && !(r.lo <= *bound);
    };
    const auto some_below = [](const std::optional<float>& bound, const ValueRange& r) {
        return bound && !(r.lo >= *bound);
    };
    const auto some_above = [](const std::optional<float>& bound, const ValueRange& r) {
        return bound && !(r.hi <= *bound);
    };
    if (rule.land && !(*rule.land ? b.any_land : b.any_water)) return Verdict::Fails;
    if (all_below(rule.elevation_min, b.elevation) || all_above(rule.elevation_max, b.elevation)) return Verdict::Fails;
    if (all_below(rule.temperature_min, b.temperature) || all_above(rule.temperature_max, b.temperature)) {
        return Verdict::Fails;
    }
    if (all_above(rule.coast_distance_max, b.coast_distance)) return Verdict::Fails;
    if ((rule.lake && *rule.lake && !b.may_hold_lake()) || (rule.river && *rule.river && !b.may_hold_river())) {
        return Verdict::Fails;
    }
    const bool unknown = rule.humidity_min || rule.humidity_max || (rule.lake && b.may_hold_lake()) ||
                         (rule.river && b.may_hold_river()) ||
                         (rule.land && (*rule.land ? b.any_water : b.any_land)) ||
                         some_below(rule.elevation_min, b.elevation) || some_above(rule.elevation_max, b.elevation) ||
                         some_below(rule.temperature_min, b.temperature) ||
                         some_above(rule.temperature_max, b.temperature) ||
                         some_above(rule.coast_distance_max, b.coast_distance);
    return unknown ? Verdict::Unknown : Verdict::Holds;
}

// A set of biome indices below 64; a test that names a biome from 64 on
// is not narrowed by biome.
using BiomeSet = std::uint64_t;
constexpr std::size_t kBiomeSetBits = 64;
BiomeSet biome_set_of(std::span<const std::uint16_t> biomes) {
    BiomeSet set = 0;
    for (const std::uint16_t b : biomes) set |= b < kBiomeSetBits ? BiomeSet{1} << b : 0;
    return set;
}

// The biomes the cell (or any cell of the block) may turn out to be: the
// first rule that holds wins, so the walk stops at a rule that surely
// holds; one that may hold adds its biome and goes on; the fallback counts
// when no rule surely held.
template <class Values>
BiomeSet possible_biomes_of(const corvale::BiomeTable& table, const Values& v) {
    BiomeSet set = 0;
    for (std::size_t i = 0; i < table.defs.size(); ++i) {
        const Verdict verdict = rule_verdict(table.defs[i].when, v);
        if (verdict == Verdict::Fails) continue;
        if (i < kBiomeSetBits) set |= BiomeSet{1} << i;
        if (verdict == Verdict::Holds) return set;
    }
    if (table.defs.size() > kBiomeSetBits) return ~BiomeSet{0};
    if (table.fallback_biome < kBiomeSetBits) set |= BiomeSet{1} << table.fallback_biome;
    return set;
}

// A placement profile through which a clause's resource may be present.
struct ProfileTest {
    const corvale::ResourceRule* rule = nullptr;
    bool any_biome = true;
    BiomeSet biomes = 0;
    std::vector<std::uint8_t> geology;  // empty: any class
    std::uint64_t geology_bits = 0;     // the same, as corvale::geology_classes_within gives them
};

// What a cell must offer before its sample can match a kind: a test that
// never passes a cell that matches (it leaves unknown values out), so a cell
// it turns away need not be sampled further.
struct KindFilter {
    bool biomes_bound = false;
    BiomeSet biomes = 0;
    // For each clause that needs a positive abundance, the profiles of its
    // resources: one of them must hold for any abundance above 0.
    std::vector<std::vector<ProfileTest>> clauses;
};

KindFilter kind_filter(const corvale::GeneratedWorld& world, const KindTest& test) {
    KindFilter f;
    const pellmark::EnvironmentRequirements& req = *test.req;
    if (!req.any_biomes.empty()) {
        f.biomes_bound = true;
        f.biomes = biome_set_of(test.biomes);
        for (const std::uint16_t b : test.biomes) f.biomes_bound = f.biomes_bound && b < kBiomeSetBits;
    }
    const corvale::ResourceRegistry* registry = world.resources.registry.get();
    for (const Clause& clause : test.clauses) {
        // A threshold of 0 or less (or NaN) is met by an abundance of 0.
        if (!(clause.min_abundance > 0.0f)) continue;
        std::vector<ProfileTest> c;
        for (const std::uint16_t r : clause.resources) {
            if (!registry || r >= registry->resources.size()) continue;
            const corvale::ResourceEntry& entry = registry->resources[r];
            if (!(entry.def.frequency > 0.0f)) continue;
            for (const std::uint16_t p : entry.profile_indices) {
                if (p >= registry->profiles.size()) continue;
                const corvale::ProfileEntry& profile = registry->profiles[p];
                ProfileTest t;
                t.rule = &profile.rule;
                t.any_biome = profile.biome_indices.empty();
                t.biomes = biome_set_of(profile.biome_indices);
                for (const std::uint16_t b : profile.biome_indices) t.any_biome = t.any_biome || b >= kBiomeSetBits;
                for (const corvale::GeologyClass g : profile.rule.geology) {
                    const auto code = static_cast<std::uint8_t>(g);
                    t.geology.push_back(code);
                    t.geology_bits |= code < 63 ? std::uint64_t{1} << code : corvale::kOtherGeologyClasses;
                }
                c.push_back(std::move(t));
            }
        }
        f.clauses.push_back(std::move(c));
    }
    return f;
}

// One cell as the kinds of a scan look at it, read in parts as their tests
// need them and shared by every kind: the rasters first, then the water,
// then the climate, each only once. In a block that holds no river and no
// lake the water is known from the start, and where the block holds one
// of them only that one is looked up. The biomes the known values leave
// possible are worked out when a test first needs them. One object serves
// a chunk's cells in turn, so a cell costs no clearing of a sample.
class CellFacts {
public:
    explicit CellFacts(const corvale::GeneratedWorld& world) : world_(world) {}
    // Forgets the cell before and reads the rasters of this one; `water`
    // is its block's (corvale::water_within).
    void read(std::uint32_t x, std::uint32_t y, std::uint8_t water) {
        x_ = x;
        y_ = y;
        water_ = water;
        values_ = read_rasters(world_, x, y);
        values_.water_known = water == 0;
        geology_known_ = false;
        biomes_known_ = false;
        sampled_ = false;
        stored_ = false;
        climate_ = false;
    }
    const KnownValues& values() const { return values_; }
    // The geology class, read when a test first needs it.
    std::uint8_t geology() {
        if (!geology_known_) {
            geology_ = corvale::geology_class_at(world_.resources, x_, y_);
            geology_known_ = true;
        }
        return geology_;
    }
    BiomeSet possible_biomes() {
        if (!biomes_known_) {
            biomes_ = world_.biome_table ? possible_biomes_of(*world_.biome_table, values_) : ~BiomeSet{0};
            biomes_known_ = true;
        }
        return biomes_;
    }
    void read_water() {
        if (values_.water_known) return;
        store();
        values_.water_known = true;
        values_.lake = sample_.lake_depth > 0.0f;
        values_.river = sample_.river;
        biomes_known_ = false;
    }
    // The sample with what the test reads.
    const corvale::CellSample& sample(const KindTest& test) {
        if (test.reads_water) {
            read_water();
            store();
        }
        if (test.reads_climate && !climate_) {
            corvale::add_cell_climate(world_, x_, y_, sample_);
            climate_ = true;
        }
        if (!sampled_) {
            sample_ = raster_sample(values_);
            sampled_ = true;
        }
        return sample_;
    }

private:
    // The stored values, the water with them.
    void store() {
        if (stored_) return;
        sample_ = corvale::sample_stored_cell_values(world_, x_, y_, water_);
        stored_ = true;
        sampled_ = true;
    }

    const corvale::GeneratedWorld& world_;
    std::uint32_t x_ = 0;
    std::uint32_t y_ = 0;
    std::uint8_t water_ = 0;
    KnownValues values_;
    bool geology_known_ = false;
    std::uint8_t geology_ = corvale::kNoGeologyClass;
    bool biomes_known_ = false;
    BiomeSet biomes_ = 0;
    // Raster values alone until the stored values are read; the climate is added in place.
    bool sampled_ = false;
    bool stored_ = false;
    corvale::CellSample sample_;
    bool climate_ = false;
};

bool may_match(const KindFilter& filter, const pellmark::EnvironmentRequirements& req, CellFacts& cell,
               const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y) {
    const KnownValues& v = cell.values();
    if (req.land && *req.land != v.land) return false;
    if (req.elevation_min && *req.elevation_min > v.elevation) return false;
    if (req.elevation_max && v.elevation > *req.elevation_max) return false;
    if (req.coast_distance_max && v.coast_distance > *req.coast_distance_max) return false;
    if (v.water_known && ((req.lake && *req.lake != v.lake) || (req.river && *req.river != v.river))) return false;
    if (filter.biomes_bound && (cell.possible_biomes() & filter.biomes) == 0) return false;
    // Outside the resource grid every abundance is 0; left to the full test.
    if (x >= world.resources.target_width || y >= world.resources.target_height) return true;
    for (const std::vector<ProfileTest>& profiles : filter.clauses) {
        const bool some = std::any_of(profiles.begin(), profiles.end(), [&](const ProfileTest& p) {
            if (!p.geology.empty() && std::find(p.geology.begin(), p.geology.end(), cell.geology()) == p.geology.end()) {
                return false;
            }
            if (rule_verdict(*p.rule, v) == Verdict::Fails) return false;
            return p.any_biome || (cell.possible_biomes() & p.biomes) != 0;
        });
        if (!some) return false;
    }
    return true;
}

// may_match for every cell of a block at once, with each cell's water as
// far as the block tells it: false only when may_match, told the cells'
// water, turns away each of them.
bool block_may_match(const KindFilter& filter, const pellmark::EnvironmentRequirements& req, const BlockValues& b,
                     BiomeSet biomes) {
    if (req.land && !(*req.land ? b.any_land : b.any_water)) return false;
    if (req.elevation_min && *req.elevation_min > b.elevation.hi) return false;
    if (req.elevation_max && b.elevation.lo > *req.elevation_max) return false;
    if (req.coast_distance_max && b.coast_distance.lo > *req.coast_distance_max) return false;
    if ((req.lake && *req.lake && !b.may_hold_lake()) || (req.river && *req.river && !b.may_hold_river())) {
        return false;
    }
    if (filter.biomes_bound && (biomes & filter.biomes) == 0) return false;
    if (b.off_resources) return true;
    for (const std::vector<ProfileTest>& profiles : filter.clauses) {
        const bool some = std::any_of(profiles.begin(), profiles.end(), [&](const ProfileTest& p) {
            if (!p.geology.empty() && (p.geology_bits & b.geology) == 0) return false;
            if (rule_verdict(*p.rule, b) == Verdict::Fails) return false;
            return p.any_biome || (biomes & p.biomes) != 0;
        });
        if (!some) return false;
    }
    return true;
}

// One kind's ring being scanned.
struct RingScan {
    std::uint64_t kind = 0;
    KindTest test;
    KindFilter filter;
    std::int64_t R = 0;
    bool inner = false;  // a ring after the first: cells within r_in are skipped
    std::int64_t r_in = 0;
    // The cells listed by earlier rings, and the farthest of them: a cell
    // beyond it cannot be one of them.
    std::vector<std::pair<std::int32_t, std::int32_t>> listed;
    std::int64_t listed_reach2 = -1;
    std::vector<Candidate> ring;
};

}  // namespace

SiteMatch site_matches(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                       const pellmark::EnvironmentRequirements& req) {
    return match_sample(corvale::sample_world_cell(world, x, y), world, x, y, kind_test(world, req));
}

bool survey_has_work(const Settlement& s, std::size_t kinds) {
    // A kind is scanned until its progress says complete; one never
    // surveyed has no progress yet.
    std::size_t complete = 0;
    for (const auto& [k, progress] : s.survey_progress) {
        if (k < kinds && progress.complete) ++complete;
    }
    return complete < kinds;
}

void run_natural_site_survey(Settlement& s, std::uint64_t day, const BusinessKindSet& kinds,
                             const corvale::GeneratedWorld& world) {
    const auto& v = s.culture.values;
    const float m = std::clamp(0.7f * v.expansionism + 0.6f + 0.5f * v.nature_affinity -
                                   0.5f * s.culture.government.centralization,
                               0.5f, 2.0f);
    const auto W = static_cast<std::int64_t>(world.width), H = static_cast<std::int64_t>(world.height);
    const std::int64_t cx = static_cast<std::int32_t>(s.chunk.x + static_cast<std::int32_t>(W / 2));
    const std::int64_t cy = static_cast<std::int32_t>(s.chunk.y + static_cast<std::int32_t>(H / 2));
    const bool inside = cx >= 0 && cy >= 0 && cx < W && cy < H;
    // Every kind's ring is scanned in one pass over the cells, so a cell is
    // sampled once however many kinds look at it. Each kind keeps its own
    // candidates, and their order comes from the sort alone.
    std::vector<RingScan> scans;
    for (std::uint64_t k = 0; k < kinds.size(); ++k) {
        const auto& kind = kinds[k];
        auto& sites = s.natural_sites[k];
        auto& progress = s.survey_progress[k];
        if (progress.complete) continue;
        const auto& env = kind.environment;
        if (!pellmark::has_requirements(env)) {
            sites = {{s.chunk.x, s.chunk.y}};
            progress.complete = true;
            continue;
        }
        const float r = env.satellite ? env.search_radius_km * m : env.search_radius_km;
        const std::uint64_t i = progress.rings_done;
        RingScan scan;
        scan.kind = k;
        scan.R = std::max<std::int32_t>(1, radius_cells(r * kRingFractions[i]));
        if (inside) {
            scan.test = kind_test(world, env);
            scan.filter = kind_filter(world, scan.test);
            // Cells already listed are not listed again: rounding can make a
            // ring's inner bound reach into the rings before it.
            scan.listed = sites;
            std::sort(scan.listed.begin(), scan.listed.end());
            for (const auto& [lx, ly] : sites) {
                const std::int64_t ex = std::int64_t{lx} - s.chunk.x, ey = std::int64_t{ly} - s.chunk.y;
                scan.listed_reach2 = std::max(scan.listed_reach2, ex * ex + ey * ey);
            }
            scan.inner = i >= 1;
            if (scan.inner) scan.r_in = std::min<std::int64_t>(radius_cells(r * kRingFractions[i - 1]), scan.R - 1);
        }
        scans.push_back(std::move(scan));
    }
    if (inside && !scans.empty()) {
        std::int64_t reach = 0;
        for (const RingScan& scan : scans) reach = std::max(reach, scan.R);
        const std::int64_t dy_lo = -std::min(cy, reach);
        const std::int64_t dy_hi = std::min(H - 1 - cy, reach);
        const std::int64_t dx_lo = -std::min(cx, reach);
        const std::int64_t dx_hi = std::min(W - 1 - cx, reach);
        // The square is walked in blocks of the world's grid. A kind looks
        // at a block only if its ring reaches into it and the block's
        // rasters leave room for a match; a block no kind looks at costs
        // one summary. Each block row keeps every kind's matches; their
        // order comes from the sort alone, so the rows may run in any order.
        const std::int64_t x_lo = cx + dx_lo, x_hi = cx + dx_hi, y_lo = cy + dy_lo, y_hi = cy + dy_hi;
        const std::int64_t block = kSurveyBlockCells;
        const std::int64_t bx_lo = x_lo / block, bx_hi = x_hi / block, by_lo = y_lo / block, by_hi = y_hi / block;
        const auto block_rows = static_cast<std::size_t>(by_hi - by_lo + 1);
        std::vector<std::vector<std::vector<Candidate>>> found(block_rows,
                                                               std::vector<std::vector<Candidate>>(scans.size()));
        const auto scan_block_rows = [&](std::size_t lo, std::size_t hi) {
            CellFacts cell(world);
            std::vector<std::size_t> looking;
            for (std::size_t row = lo; row < hi; ++row) {
                std::vector<std::vector<Candidate>>& out = found[row];
                const std::int64_t by = by_lo + static_cast<std::int64_t>(row);
                const std::int64_t y0 = std::max(y_lo, by * block), y1 = std::min(y_hi, by * block + block - 1);
                for (std::int64_t bx = bx_lo; bx <= bx_hi; ++bx) {
                    const std::int64_t x0 = std::max(x_lo, bx * block), x1 = std::min(x_hi, bx * block + block - 1);
                    // The block's nearest and farthest squared distances from the centre.
                    const auto nearest = [](std::int64_t a, std::int64_t b) { return a > 0 ? a : (b < 0 ? -b : 0); };
                    const auto farthest = [](std::int64_t a, std::int64_t b) { return std::max(-a, b); };
                    const std::int64_t nx = nearest(x0 - cx, x1 - cx), ny = nearest(y0 - cy, y1 - cy);
                    const std::int64_t fx = farthest(x0 - cx, x1 - cx), fy = farthest(y0 - cy, y1 - cy);
                    const std::int64_t near2 = nx * nx + ny * ny, far2 = fx * fx + fy * fy;
                    looking.clear();
                    for (std::size_t k = 0; k < scans.size(); ++k) {
                        const RingScan& scan = scans[k];
                        if (near2 <= scan.R * scan.R && (!scan.inner || far2 > scan.r_in * scan.r_in)) {
                            looking.push_back(k);
                        }
                    }
                    if (looking.empty()) continue;
                    const BlockValues values =
                        read_block(world, static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                   static_cast<std::uint32_t>(x1 + 1), static_cast<std::uint32_t>(y1 + 1));
                    const BiomeSet biomes =
                        world.biome_table ? possible_biomes_of(*world.biome_table, values) : ~BiomeSet{0};
                    std::erase_if(looking, [&](std::size_t k) {
                        return !block_may_match(scans[k].filter, *scans[k].test.req, values, biomes);
                    });
                    if (looking.empty()) continue;
                    for (std::int64_t y = y0; y <= y1; ++y) {
                        for (std::int64_t x = x0; x <= x1; ++x) {
                            const std::int64_t dx = x - cx, dy = y - cy;
                            const std::int64_t d2 = dx * dx + dy * dy;
                            const auto px = static_cast<std::int32_t>(s.chunk.x + dx);
                            const auto py = static_cast<std::int32_t>(s.chunk.y + dy);
                            const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
                            // Each kind first asks whether the cell may match at all on
                            // what is known of it, and only then has more of it read.
                            bool read = false;
                            for (const std::size_t k : looking) {
                                const RingScan& scan = scans[k];
                                if (d2 > scan.R * scan.R || (scan.inner && d2 <= scan.r_in * scan.r_in)) continue;
                                if (d2 <= scan.listed_reach2 &&
                                    std::binary_search(scan.listed.begin(), scan.listed.end(), std::pair{px, py})) {
                                    continue;
                                }
                                const pellmark::EnvironmentRequirements& req = *scan.test.req;
                                if (!read) {
                                    cell.read(ux, uy, values.water);
                                    read = true;
                                }
                                if (!may_match(scan.filter, req, cell, world, ux, uy)) continue;
                                if (scan.test.reads_water && !cell.values().water_known) {
                                    cell.read_water();
                                    if (!may_match(scan.filter, req, cell, world, ux, uy)) continue;
                                }
                                const SiteMatch hit = match_sample(cell.sample(scan.test), world, ux, uy, scan.test);
                                if (hit.matches) out[k].push_back({px, py, hit.score, d2});
                            }
                        }
                    }
                }
            }
        };
        const auto cells = static_cast<std::size_t>(dy_hi - dy_lo + 1) * static_cast<std::size_t>(dx_hi - dx_lo + 1);
        if (cells >= kSurveyCellsOnPoolFrom && block_rows > 1) {
            // Isolated: the caller waits for its own rows, not for other towns' days.
            platform::isolated([&] { platform::parallel_chunks(0, block_rows, 1, scan_block_rows); });
        } else {
            scan_block_rows(0, block_rows);
        }
        for (const auto& chunk : found) {
            for (std::size_t k = 0; k < scans.size(); ++k) {
                scans[k].ring.insert(scans[k].ring.end(), chunk[k].begin(), chunk[k].end());
            }
        }
    }
    for (RingScan& scan : scans) {
        auto& sites = s.natural_sites[scan.kind];
        auto& progress = s.survey_progress[scan.kind];
        std::stable_sort(scan.ring.begin(), scan.ring.end(), better);
        for (const auto& c : scan.ring) sites.emplace_back(c.x, c.y);
        if (sites.size() > kMaxSitesPerKind) sites.resize(kMaxSitesPerKind);
        progress.rings_done += 1;
        progress.complete = sites.size() >= kSitesForComplete || progress.rings_done >= kSurveyRings;
    }
    s.next_survey_day = day + kSurveyPeriodDays;
}

}  // namespace halvane
