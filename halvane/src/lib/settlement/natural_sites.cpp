#include "halvane/src/lib/settlement/natural_sites.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "corvale/src/resources/output.hpp"
#include "corvale/src/world/cell_sample.hpp"
#include "corvale/src/world/resource_query.hpp"

namespace halvane {
namespace {

constexpr float kCellsPerKm = 31.25f;
constexpr float kRingFractions[kSurveyRings] = {0.1f, 0.2f, 0.35f, 0.55f, 0.8f, 1.0f};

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

}  // namespace

SiteMatch site_matches(const corvale::GeneratedWorld& world, std::uint32_t x, std::uint32_t y,
                       const pellmark::EnvironmentRequirements& req) {
    const corvale::CellSample c = corvale::sample_world_cell(world, x, y);
    const bool lake = c.lake_depth > 0.0f;
    if (req.land && *req.land != c.land) return {};
    if (req.lake && *req.lake != lake) return {};
    if (req.river && *req.river != c.river) return {};
    if (req.elevation_min && *req.elevation_min > c.elevation) return {};
    if (req.elevation_max && c.elevation > *req.elevation_max) return {};
    if (req.humidity_min && *req.humidity_min > c.humidity) return {};
    if (req.humidity_max && c.humidity > *req.humidity_max) return {};
    if (req.coast_distance_max && c.coast_distance > *req.coast_distance_max) return {};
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
    for (const auto& clause : req.resource_clauses) {
        float best = 0.0f;
        if (world.resources.registry) {
            for (const auto& id : clause.any_of) {
                const auto r = corvale::resource_index_of(*world.resources.registry, id);
                if (!r) continue;
                const float a = corvale::resource_at_cell(world, *r, x, y);
                if (!std::isnan(a)) best = std::max(best, a);
            }
        }
        if (clause.min_abundance > best) return {};
        score += best;
    }
    return {true, score};
}

void run_natural_site_survey(Settlement& s, std::uint64_t day, const BusinessKindSet& kinds,
                             const corvale::GeneratedWorld& world) {
    const auto& v = s.culture.values;
    const float m = std::clamp(0.7f * v.expansionism + 0.6f + 0.5f * v.nature_affinity -
                                   0.5f * s.culture.government.centralization,
                               0.5f, 2.0f);
    const auto W = static_cast<std::int64_t>(world.width), H = static_cast<std::int64_t>(world.height);
    std::vector<Candidate> ring;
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
        const std::int64_t R = std::max<std::int32_t>(1, radius_cells(r * kRingFractions[i]));
        const std::int64_t cx = static_cast<std::int32_t>(s.chunk.x + static_cast<std::int32_t>(W / 2));
        const std::int64_t cy = static_cast<std::int32_t>(s.chunk.y + static_cast<std::int32_t>(H / 2));
        ring.clear();
        if (cx >= 0 && cy >= 0 && cx < W && cy < H) {
            // Cells already listed are not listed again: rounding can make a
            // ring's inner bound reach into the rings before it.
            const std::set<std::pair<std::int32_t, std::int32_t>> listed(sites.begin(), sites.end());
            std::int64_t r_in = -1;
            if (i >= 1) r_in = std::min<std::int64_t>(radius_cells(r * kRingFractions[i - 1]), R - 1);
            for (std::int64_t dy = -std::min(cy, R); dy <= std::min(H - 1 - cy, R); ++dy) {
                for (std::int64_t dx = -std::min(cx, R); dx <= std::min(W - 1 - cx, R); ++dx) {
                    const std::int64_t d2 = dx * dx + dy * dy;
                    if (d2 > R * R || (i >= 1 && d2 <= r_in * r_in)) continue;
                    const auto px = static_cast<std::int32_t>(s.chunk.x + dx);
                    const auto py = static_cast<std::int32_t>(s.chunk.y + dy);
                    if (listed.contains({px, py})) continue;
                    const SiteMatch hit = site_matches(world, static_cast<std::uint32_t>(cx + dx),
                                                       static_cast<std::uint32_t>(cy + dy), env);
                    if (hit.matches) ring.push_back({px, py, hit.score, d2});
                }
            }
            std::stable_sort(ring.begin(), ring.end(), better);
        }
        for (const auto& c : ring) sites.emplace_back(c.x, c.y);
        if (sites.size() > kMaxSitesPerKind) sites.resize(kMaxSitesPerKind);
        progress.rings_done += 1;
        progress.complete = sites.size() >= kSitesForComplete || progress.rings_done >= kSurveyRings;
    }
    s.next_survey_day = day + kSurveyPeriodDays;
}

}  // namespace halvane
