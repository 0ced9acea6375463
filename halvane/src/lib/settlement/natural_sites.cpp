#include "halvane/src/lib/settlement/natural_sites.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/resource_query.hpp"
#include "platform/pool.hpp"

namespace halvane {
namespace {

constexpr float kCellsPerKm = 31.25f;
constexpr float kRingFractions[kSurveyRings] = {0.1f, 0.2f, 0.35f, 0.55f, 0.8f, 1.0f};
// An outer ring of a wide kind covers a million cells or more: its rows go
// to the pool in chunks of this many, once the square holds this many cells.
constexpr std::size_t kSurveyRowsPerTask = 4;
constexpr std::size_t kSurveyCellsOnPoolFrom = 2048;

// The largest m >= 0 with m * m <= v (0 for v < 0).
std::int64_t isqrt(std::int64_t v) {
    if (v <= 0) return 0;
    auto m = static_cast<std::int64_t>(std::sqrt(static_cast<double>(v)));
    while (m * m > v) --m;
    while ((m + 1) * (m + 1) <= v) ++m;
    return m;
}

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

// One cell's sample, taken in parts as the tests need them and shared by
// every kind that looks at the cell: humidity and biome cost most (a fractal
// noise and the biome rules), and most cells fail before them.
class LazyCell {
public:
    LazyCell(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y) : world_(world), x_(x), y_(y) {}
    const corvale::CellSample& stored() {
        if (!sample_) sample_ = corvale::sample_stored_cell_values(world_, x_, y_);
        return *sample_;
    }
    const corvale::CellSample& full() {
        stored();
        if (!climate_) {
            corvale::add_cell_climate(world_, x_, y_, *sample_);
            climate_ = true;
        }
        return *sample_;
    }

private:
    const corvale::GeneratedWorld& world_;
    std::uint32_t x_;
    std::uint32_t y_;
    std::optional<corvale::CellSample> sample_;
    bool climate_ = false;
};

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

// The cell test: flags, bounds, biomes, then the resource clauses (the score
// is the sum of each clause's best abundance). The tests on stored values
// come first; the order of independent tests does not change the verdict.
SiteMatch match_cell(LazyCell& cell, const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                     const pellmark::EnvironmentRequirements& req, std::span<const Clause> clauses) {
    {
        const corvale::CellSample& c = cell.stored();
        const bool lake = c.lake_depth > 0.0f;
        if (req.land && *req.land != c.land) return {};
        if (req.lake && *req.lake != lake) return {};
        if (req.river && *req.river != c.river) return {};
        if (req.elevation_min && *req.elevation_min > c.elevation) return {};
        if (req.elevation_max && c.elevation > *req.elevation_max) return {};
        if (req.coast_distance_max && c.coast_distance > *req.coast_distance_max) return {};
    }
    const bool humidity_bound = req.humidity_min || req.humidity_max;
    if (!humidity_bound && req.any_biomes.empty() && clauses.empty()) return {true, 0.0f};
    const corvale::CellSample& c = cell.full();
    if (req.humidity_min && *req.humidity_min > c.humidity) return {};
    if (req.humidity_max && c.humidity > *req.humidity_max) return {};
    if (!req.any_biomes.empty()) {
        bool any = false;
        if (world.biome_table) {
            for (const auto& id : req.any_biomes) {
                auto it = world.biome_table->biome_index.find(id);
                if (it != world.biome_table->biome_index.end() && it->second == c.biome) {
                    any = true;
                    break;
                }
            }
        }
        if (!any) return {};
    }
    float score = 0.0f;
    for (const Clause& clause : clauses) {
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

// One kind's ring being scanned.
struct RingScan {
    std::uint64_t kind = 0;
    const pellmark::EnvironmentRequirements* env = nullptr;
    std::vector<Clause> clauses;
    std::int64_t R = 0;
    bool inner = false;  // a ring after the first: cells within r_in are skipped
    std::int64_t r_in = 0;
    std::set<std::pair<std::int32_t, std::int32_t>> listed;
    std::vector<Candidate> ring;
};

}  // namespace

SiteMatch site_matches(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                       const pellmark::EnvironmentRequirements& req) {
    LazyCell cell(world, x, y);
    return match_cell(cell, world, x, y, req, resolve_clauses(world, req));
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
        scan.env = &env;
        scan.R = std::max<std::int32_t>(1, radius_cells(r * kRingFractions[i]));
        if (inside) {
            scan.clauses = resolve_clauses(world, env);
            // Cells already listed are not listed again: rounding can make a
            // ring's inner bound reach into the rings before it.
            scan.listed = std::set<std::pair<std::int32_t, std::int32_t>>(sites.begin(), sites.end());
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
        const auto rows = static_cast<std::size_t>(dy_hi - dy_lo + 1);
        // Each chunk of rows keeps every kind's matches in scan order; joined
        // in row order they are the matches of one scan of the whole disc.
        const std::size_t chunks = (rows + kSurveyRowsPerTask - 1) / kSurveyRowsPerTask;
        std::vector<std::vector<std::vector<Candidate>>> found(chunks, std::vector<std::vector<Candidate>>(scans.size()));
        const auto scan_rows = [&](std::size_t lo, std::size_t hi) {
            std::vector<std::vector<Candidate>>& out = found[lo / kSurveyRowsPerTask];
            for (std::size_t row = lo; row < hi; ++row) {
                const std::int64_t dy = dy_lo + static_cast<std::int64_t>(row);
                // Cells past the widest ring's edge belong to no scan.
                const std::int64_t half = isqrt(reach * reach - dy * dy);
                for (std::int64_t dx = std::max(dx_lo, -half); dx <= std::min(dx_hi, half); ++dx) {
                    const std::int64_t d2 = dx * dx + dy * dy;
                    const auto px = static_cast<std::int32_t>(s.chunk.x + dx);
                    const auto py = static_cast<std::int32_t>(s.chunk.y + dy);
                    const auto x = static_cast<std::uint32_t>(cx + dx);
                    const auto y = static_cast<std::uint32_t>(cy + dy);
                    std::optional<LazyCell> cell;
                    for (std::size_t k = 0; k < scans.size(); ++k) {
                        const RingScan& scan = scans[k];
                        if (d2 > scan.R * scan.R || (scan.inner && d2 <= scan.r_in * scan.r_in)) continue;
                        if (scan.listed.contains({px, py})) continue;
                        if (!cell) cell.emplace(world, x, y);
                        const SiteMatch hit = match_cell(*cell, world, x, y, *scan.env, scan.clauses);
                        if (hit.matches) out[k].push_back({px, py, hit.score, d2});
                    }
                }
            }
        };
        const auto width = static_cast<std::size_t>(dx_hi - dx_lo + 1);
        if (rows * width >= kSurveyCellsOnPoolFrom && chunks > 1) {
            // Isolated: the caller waits for its own rows, not for other towns' days.
            platform::isolated([&] { platform::parallel_chunks(0, rows, kSurveyRowsPerTask, scan_rows); });
        } else {
            for (std::size_t lo = 0; lo < rows; lo += kSurveyRowsPerTask) {
                scan_rows(lo, std::min(rows, lo + kSurveyRowsPerTask));
            }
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
