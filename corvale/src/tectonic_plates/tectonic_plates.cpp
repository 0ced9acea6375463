/*
 * Divides a world into tectonic plates and returns a raster of plate indices, the plates'
 * centroids and a triangulation of their sites. Seeds are sampled in world cells, a well-spread
 * subset is chosen as plates and moved onto the generation grid, and each grid cell then takes the
 * nearest plate after a warp bends the borders. A plate's index is its position in the order of
 * choice, and it means the same plate in the raster, the centroids and the sites. Input problems
 * come back as a failed result, while broken internal assumptions are fatal.
 */
#include "corvale/src/tectonic_plates/tectonic_plates.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/tectonic_plates/plate_limit.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// With at most 65535 plates the highest index is 65534, so this value cannot be confused with a
// plate.
constexpr std::uint16_t kUnassigned = 0xFFFF;

std::uint32_t to_generation_axis(std::uint32_t s, std::uint32_t world, std::uint32_t generation) {
    // Equal sizes need no scaling, and a zero world size would divide by zero below.
    if (world == 0 || world == generation) return s;
    // Multiplied in 64 bits before dividing, so nothing overflows and the fraction is lost only
    // once. Cell 15999 of 16000 on a grid of 1000 gives 999.9, cut to 999.
    const std::uint64_t scaled = static_cast<std::uint64_t>(s) * generation / world;
    const std::uint64_t last = generation == 0 ? 0 : generation - 1;
    return static_cast<std::uint32_t>(std::min(last, scaled));
}

struct PlateSums {
    std::uint64_t count = 0;
    double sum_x = 0.0;
    double sum_y = 0.0;
};

}  // namespace

// The distance is in thousandths of the world scale: 46 at a scale of 16000 gives 736. Small
// worlds are held at a radius of 1 cell, as 46 at a scale of 10 would give only 0.46.
float plate_seed_radius(double world_scale, std::uint32_t minimal_distance_between_plate_seeds) {
    const double r = world_scale * static_cast<double>(minimal_distance_between_plate_seeds) / 1000.0;
    return static_cast<float>(platform::nan_max(r, 1.0));
}

std::vector<SeedCell> seed_cells(std::span<const PoissonPoint> points) {
    std::vector<SeedCell> cells(points.size());
    // Each task writes its own element, so the cells keep the order of the points whatever the
    // thread timing.
    platform::parallel_for(0, points.size(), [&](std::size_t i) {
        cells[i] = {platform::saturating_cast<std::uint32_t>(points[i].x),
                    platform::saturating_cast<std::uint32_t>(points[i].y)};
    });
    return cells;
}

// Empty means that no number is asked for and each seed becomes a plate. Otherwise the result is
// at least 1, even where the scaled count rounds to 0.
std::optional<std::uint64_t> wanted_plate_count(const TectonicPlatesSettings& settings, double cell_density) {
    if (settings.use_seed_count_for_plates) return std::nullopt;
    std::uint64_t wanted = settings.num_plates;
    // The density applies to both axes, hence its square: density 100 turns 70 plates into 700000.
    // A zero, negative or non-finite density leaves the configured number unscaled.
    if (std::isfinite(cell_density) && cell_density > 0.0) {
        wanted = platform::round_to<std::uint64_t>(cell_density * (cell_density * static_cast<double>(settings.num_plates)));
    }
    return std::max<std::uint64_t>(wanted, 1);
}

// Plates are chosen from the seeds, so a request for a million with 300 seeds gives 300.
std::uint64_t plate_count(const TectonicPlatesSettings& settings, double cell_density, std::uint64_t seed_count) {
    const std::optional<std::uint64_t> wanted = wanted_plate_count(settings, cell_density);
    return wanted ? std::min(seed_count, *wanted) : seed_count;
}

// Farthest-point selection: after a random first plate, each next one is the seed farthest from
// the plates chosen so far. With seeds at x = 0, 4 and 10 and the first at 0, the next is 10 and
// then 4. Returns distinct indices into seeds in the order of choice. The time grows with seeds
// times plates.
std::vector<std::size_t> select_plate_seeds(std::span<const SeedCell> seeds, std::uint64_t count, SeededRng& rng) {
    const std::size_t n = seeds.size();
    std::vector<std::size_t> plates;
    // Leaves before the draw, which needs at least one seed to pick from.
    if (n == 0 || count == 0) return plates;
    // count may be far larger than n, so the smaller of the two is reserved.
    plates.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, n)));
    std::vector<double> nearest(n, std::numeric_limits<double>::max());
    // Distance alone cannot mark a chosen seed: another seed in the same cell also has distance 0
    // and may still be picked.
    std::vector<char> chosen(n, 0);
    std::size_t last = static_cast<std::size_t>(rng.index_below(n));
    plates.push_back(last);
    chosen[last] = 1;
    // The bound on n guarantees a seed that is not yet chosen, so best is a valid index after the
    // scan.
    while (plates.size() < count && plates.size() < n) {
        platform::check_cancelled();
        const double lx = static_cast<double>(seeds[last].x);
        const double ly = static_cast<double>(seeds[last].y);
        std::size_t best = n;
        double best_d = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = static_cast<double>(seeds[i].x) - lx;
            const double dy = static_cast<double>(seeds[i].y) - ly;
            // Only the latest plate has to be measured, because nearest already holds the minimum
            // over the earlier ones.
            nearest[i] = std::min(nearest[i], dx * dx + dy * dy);
            // >= lets the higher index win a tie.
            if (!chosen[i] && (best == n || nearest[i] >= best_d)) {
                best = i;
                best_d = nearest[i];
            }
        }
        plates.push_back(best);
        chosen[best] = 1;
        last = best;
    }
    return plates;
}

// On a coarser generation grid two seeds can land in the same cell. The later plate then loses
// each tie in assign_plates and owns no cells.
SeedCell to_generation_cell(SeedCell cell, std::uint32_t world_width, std::uint32_t world_height,
                            std::uint32_t generation_width, std::uint32_t generation_height) {
    return {to_generation_axis(cell.x, world_width, generation_width),
            to_generation_axis(cell.y, world_height, generation_height)};
}

// Compares each cell with each plate, so the time grows with their product. Rows write to separate
// parts of the raster and can run in parallel.
platform::Raster<std::uint16_t> assign_plates(std::span<const SeedCell> plate_cells, const BoundaryWarp& warp,
                                              std::uint32_t width, std::uint32_t height) {
    // Keeps the indices within 16 bits and clear of the unassigned marker; px[0] below also needs
    // one plate to exist.
    if (plate_cells.empty() || plate_cells.size() > kMaxPlateCount) {
        platform::fatal("assign_plates needs between 1 and 65535 plates");
    }
    const std::size_t w = width;
    platform::Raster<std::uint16_t> ids(w * height, kUnassigned);
    const std::size_t plates = plate_cells.size();
    std::vector<double> px(plates), py(plates);
    for (std::size_t p = 0; p < plates; ++p) {
        px[p] = static_cast<double>(plate_cells[p].x);
        py[p] = static_cast<double>(plate_cells[p].y);
    }
    platform::parallel_for(0, height, [&](std::size_t row) {
        const double y = static_cast<double>(row);
        std::uint16_t* out = ids.data() + row * w;
        for (std::size_t col = 0; col < w; ++col) {
            const double x = static_cast<double>(col);
            // The warp moves the point being looked up, not the plates, which bends the borders
            // while the plate positions stay fixed.
            const auto [dx, dy] = warp.boundary_warp_offset(x, y);
            const double qx = x + dx;
            const double qy = y + dy;
            // Only a strictly closer plate replaces the best, so ties keep
            // the lower index (and a NaN position keeps plate 0).
            double ex = px[0] - qx, ey = py[0] - qy;
            double best_d = ex * ex + ey * ey;
            std::size_t best = 0;
            for (std::size_t p = 1; p < plates; ++p) {
                ex = px[p] - qx;
                ey = py[p] - qy;
                const double d = ex * ex + ey * ey;
                if (d < best_d) {
                    best_d = d;
                    best = p;
                }
            }
            out[col] = static_cast<std::uint16_t>(best);
        }
    });
    return ids;
}

// Averages the cell centres of each plate, in generation grid units. Cells 0 to 2 of one row sum
// to 4.5 in x and give 1.5.
std::vector<PlateCentroid> accumulate_plate_centroids(std::span<const std::uint16_t> plate_ids, std::uint32_t width,
                                                      std::uint32_t height, std::size_t plate_count) {
    const std::size_t w = width;
    if (plate_ids.size() != w * height) platform::fatal("plate raster does not match its grid");
    // The sums are exact (multiples of 0.5 far below 2^52), so the split
    // into row chunks cannot change them; a bounded chunk count bounds the
    // memory of the partial sums.
    constexpr std::size_t kMaxChunks = 32;
    // Rounded up so that there are never more than 32 chunks: 100 rows give a grain of 4 and 25
    // chunks.
    const std::size_t grain = std::max<std::size_t>(1, (height + kMaxChunks - 1) / kMaxChunks);
    const std::size_t chunks = height == 0 ? 0 : (height + grain - 1) / grain;
    std::vector<std::vector<PlateSums>> partial(chunks);
    platform::parallel_chunks(0, height, grain, [&](std::size_t lo, std::size_t hi) {
        std::vector<PlateSums> sums(plate_count);
        for (std::size_t row = lo; row < hi; ++row) {
            const double cy = static_cast<double>(row) + 0.5;
            const std::uint16_t* ids = plate_ids.data() + row * w;
            for (std::size_t col = 0; col < w; ++col) {
                const std::uint16_t p = ids[col];
                // Also catches a cell left unassigned, as that marker is not below a plate count
                // of up to 65535.
                if (p >= plate_count) platform::fatal("plate index beyond the plate list");
                PlateSums& s = sums[p];
                s.count += 1;
                s.sum_x += static_cast<double>(col) + 0.5;
                s.sum_y += cy;
            }
        }
        // Chunks start at multiples of the grain, so each one fills its own entry and no lock is
        // needed.
        partial[lo / grain] = std::move(sums);
    });
    std::vector<PlateSums> total(plate_count);
    for (const auto& sums : partial) {
        for (std::size_t p = 0; p < plate_count; ++p) {
            total[p].count += sums[p].count;
            total[p].sum_x += sums[p].sum_x;
            total[p].sum_y += sums[p].sum_y;
        }
    }
    std::vector<PlateCentroid> centroids(plate_count);
    for (std::size_t p = 0; p < plate_count; ++p) {
        const PlateSums& s = total[p];
        // A plate without cells keeps the default centroid, which avoids dividing by zero.
        if (s.count == 0) continue;
        const float n = static_cast<float>(s.count);
        centroids[p] = {static_cast<float>(s.sum_x) / n, static_cast<float>(s.sum_y) / n};
    }
    return centroids;
}

platform::Result<TectonicPlates> run_tectonic_plates(const TectonicPlatesSettings& settings,
                                                     const StageContext& context,
                                                     std::uint32_t world_width, std::uint32_t world_height,
                                                     std::uint32_t generation_width,
                                                     std::uint32_t generation_height) {
    // Rejected up front, since the sampling needs sides of at least 1.
    if (world_width == 0 || world_height == 0 || generation_width == 0 || generation_height == 0) {
        return platform::fail(fmt::format(
            "tectonic plate generation requires a world of at least one cell per side, got world {}x{} and "
            "generation grid {}x{}",
            world_width, world_height, generation_width, generation_height));
    }
    const double density = cell_density(context);
    const double span = world_span(context);

    // Built before the sampling so that settings the warp rejects fail without the costlier work.
    auto warp = new_boundary_warp(context.seed, settings, span);
    if (!warp) return platform::fail(std::move(warp.error()));

    // A stream of its own from the world seed, as the sampling's: the first
    // plate's draw does not depend on how many words the sampling used.
    SeededRng first_plate = seed_rng(context.seed);

    const std::vector<PoissonPoint> points = sample_plate_seeds(settings, context, world_width, world_height);
    const std::vector<SeedCell> seeds = seed_cells(points);
    if (seeds.empty()) return platform::fail("tectonic plate generation requires at least one seed");

    const std::uint64_t count = plate_count(settings, density, seeds.size());
    // Checked before the selection, whose time grows with the count, and before assign_plates,
    // which would abort on too many plates. Here the user gets a message with a zoom to try
    // instead.
    if (count > kMaxPlateCount) {
        const PlateLimitExcess excess{wanted_plate_count(settings, density), minimal_plate_zoom(settings, context)};
        return platform::fail(
            plate_limit_message(excess, world_width, world_height, context.zoom, PlateLimitNames{.zoom = "zoom"}));
    }
    const std::vector<std::size_t> plates = select_plate_seeds(seeds, count, first_plate);

    std::vector<SeedCell> plate_cells(plates.size());
    std::vector<GridPoint> sites(plates.size());
    // Cells and sites are filled side by side under the same index, which keeps the
    // triangulation's sites in step with the raster's plate numbers.
    for (std::size_t p = 0; p < plates.size(); ++p) {
        plate_cells[p] = to_generation_cell(seeds[plates[p]], world_width, world_height, generation_width,
                                            generation_height);
        sites[p] = {static_cast<std::int64_t>(plate_cells[p].x), static_cast<std::int64_t>(plate_cells[p].y)};
    }

    TectonicPlates out;
    out.plate_ids = assign_plates(plate_cells, *warp, generation_width, generation_height);
    // Must follow assign_plates, as it reads the finished raster.
    out.plate_centroids = accumulate_plate_centroids(out.plate_ids, generation_width, generation_height, plates.size());
    out.diagram = triangulate(sites);
    out.width = generation_width;
    out.height = generation_height;
    return out;
}

}  // namespace corvale
