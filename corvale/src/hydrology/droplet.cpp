/*
 * Erodes a height grid with simulated droplets. run_droplet_erosion asks plan_droplet_erosion for
 * sizes and weighted start cells, builds one brush, then alternates droplet_erosion_pass and
 * merge_droplet_streams, so a later pass runs on ground the earlier ones shaped. Within a pass the
 * streams share just read-only data and draw random numbers from a seed made of the caller's seed,
 * the stream index and the pass, so the thread count does not affect the result. Sampling and
 * brushing index the grid without bounds checks and rely on the margin set in the plan.
 */
#include "corvale/src/hydrology/droplet.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "corvale/src/noise/seeded_rng.hpp"
#include "platform/cancel.hpp"
#include "platform/error.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

constexpr float kTinyPositive = 1.0f / 8388608.0f;  // 2^-23
constexpr std::size_t kCellGrain = 8192;

struct Bilinear {
    float height;
    float gx;
    float gy;
};

// Height and gradient at p from the four corners of its cell.
inline Bilinear sample(const float* H, std::int64_t w, float x, float y) {
    // Reads the corner to the right and the row below without clamping, so the point must lie at
    // least one cell inside the right and bottom edges.
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const auto cx = static_cast<std::int64_t>(fx0);
    const auto cy = static_cast<std::int64_t>(fy0);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const std::int64_t i = cy * w + cx;
    const float h00 = H[i];
    const float h10 = H[i + 1];
    const float h01 = H[i + w];
    const float h11 = H[i + w + 1];
    Bilinear b;
    b.height = h00 * (1.0f - fx) * (1.0f - fy) + h10 * fx * (1.0f - fy) + h01 * (1.0f - fx) * fy + h11 * fx * fy;
    // Blends the height differences along the two edges that run in x, which is the exact slope of
    // the bilinear height, in height per cell rather than per unit of cell length.
    b.gx = (1.0f - fy) * (h10 - h00) + fy * (h11 - h01);
    b.gy = (1.0f - fx) * (h01 - h00) + fx * (h11 - h10);
    return b;
}

// One stream's view of the run: H points at the stream's own copy, the rest is shared by the
// parallel streams and must stay unchanged during a pass. Nothing here is owned.
struct DropletContext {
    float* H;
    const std::uint8_t* land;
    std::int64_t w;
    std::int64_t h;
    const DropletStarts* starts;
    const DropletBrush* brush;
    const DropletPlan* plan;
    const DropletErosionSettings* settings;
};

// Spreads `amount` over the corners of the cell at (x, y) by the bilinear
// weights of its fractions; shares for water corners are lost.
inline void deposit_at(const DropletContext& ctx, float x, float y, float amount, float& max_change) {
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const float fx = x - fx0;
    const float fy = y - fy0;
    const std::int64_t i = static_cast<std::int64_t>(fy0) * ctx.w + static_cast<std::int64_t>(fx0);
    const std::int64_t corner[4] = {i, i + 1, i + ctx.w, i + ctx.w + 1};
    // Same order as corner, summing to 1: fractions 0.25 and 0.5 give 0.375, 0.125, 0.375, 0.125.
    const float weight[4] = {(1.0f - fx) * (1.0f - fy), fx * (1.0f - fy), (1.0f - fx) * fy, fx * fy};
    for (int k = 0; k < 4; ++k) {
        if (ctx.land[corner[k]] != 1) continue;
        const float share = amount * weight[k];
        ctx.H[corner[k]] += share;
        max_change = platform::nan_max(max_change, std::fabs(share));
    }
}

// Follows one droplet from a random start until it stalls, leaves the margins, meets water, cannot
// fill a climb, dries up or reaches the step limit. It draws three random numbers in a fixed
// order, and changing that shifts the later droplets of the stream.
void simulate_droplet(const DropletContext& ctx, SeededRng& rng, float& max_change) {
    const DropletErosionSettings& s = *ctx.settings;
    const DropletStarts& starts = *ctx.starts;
    const float total_weight = starts.cumulative.back();
    const float r = total_weight * rng.range_f32(1.0f);
    // Picks a start with probability proportional to its weight: cumulative sums 1, 3, 6 and r =
    // 2.5 select index 1, whose weight is 2.
    auto it = std::lower_bound(starts.cumulative.begin(), starts.cumulative.end(), r);
    std::size_t pick = static_cast<std::size_t>(it - starts.cumulative.begin());
    if (pick >= starts.cells.size()) pick = starts.cells.size() - 1;
    const std::uint32_t start = starts.cells[pick];
    float x = static_cast<float>(static_cast<std::int64_t>(start) % ctx.w) + rng.range_f32(1.0f);
    float y = static_cast<float>(static_cast<std::int64_t>(start) / ctx.w) + rng.range_f32(1.0f);

    const auto m = static_cast<float>(ctx.plan->margin);
    const auto x_end = static_cast<float>(ctx.w - ctx.plan->margin);
    const auto y_end = static_cast<float>(ctx.h - ctx.plan->margin);
    const float k = ctx.plan->amount_scale;

    float dir_x = 0.0f;
    float dir_y = 0.0f;
    float speed = s.initial_speed;
    float water = s.initial_water;
    float sediment = 0.0f;
    Bilinear here = sample(ctx.H, ctx.w, x, y);

    for (std::uint32_t step = 0; step < ctx.plan->step_limit; ++step) {
        // Inertia 0 follows the slope straight down and 1 keeps the old direction. As a droplet
        // starts with no direction, inertia 1 stops it on the first step.
        dir_x = dir_x * s.inertia - here.gx * (1.0f - s.inertia);
        dir_y = dir_y * s.inertia - here.gy * (1.0f - s.inertia);
        const float length = std::hypot(dir_x, dir_y);
        // Stops before dividing by a vanishing length. A NaN length gets past this and is caught
        // by the range test below.
        if (length < 1e-8f) break;
        dir_x /= length;
        dir_y /= length;

        // The direction has unit length, so a step is one cell long and the step limit also bounds
        // the path length in cells.
        const float nx = x + dir_x;
        const float ny = y + dir_y;
        // Written as an in-range test so a NaN position stops too.
        if (!(nx < x_end && ny < y_end && nx >= m && ny >= m)) break;
        const std::int64_t next_cell =
            static_cast<std::int64_t>(std::floor(ny)) * ctx.w + static_cast<std::int64_t>(std::floor(nx));
        if (ctx.land[next_cell] != 1) break;

        const float next_height = sample(ctx.H, ctx.w, nx, ny).height;
        const float drop = here.height - next_height;
        const float carried = drop * speed * water * s.capacity;
        const float floor_capacity = water * s.min_capacity;
        // The floor matters on nearly flat ground or at speed 0, where carried sinks towards zero.
        const float capacity = floor_capacity > carried ? floor_capacity : carried;

        if (drop < 0.0f) {
            // Climbing, the droplet fills the lower spot it is leaving by at most the rise. With a
            // rise of 0.3, sediment 0.5 leaves 0.2 to carry on with, while sediment 0.2 is all
            // dropped and the droplet ends.
            const float deposit = platform::nan_min(-drop, sediment);
            deposit_at(ctx, x, y, deposit, max_change);
            if (-drop > sediment) break;
            sediment -= deposit;
        } else if (sediment > capacity) {
            // The cap at sediment is needed because k exceeds 1 for cells shorter than 1: with
            // sediment 1, capacity 0.5, rate 0.3 and k = 10 the formula asks for 1.5.
            const float deposit = platform::nan_min((sediment - capacity) * s.deposition_rate * k, sediment);
            deposit_at(ctx, x, y, deposit, max_change);
            sediment -= deposit;
        } else {
            const float amount = platform::nan_min((capacity - sediment) * s.erosion_rate * k, drop);
            if (amount > 1e-7f) {
                const std::int64_t cell =
                    static_cast<std::int64_t>(std::floor(y)) * ctx.w + static_cast<std::int64_t>(std::floor(x));
                float* const H = ctx.H;
                const std::uint8_t* const land = ctx.land;
                for (const DropletBrushEntry& b : *ctx.brush) {
                    // The offset is a plain index step; the margin exceeds the brush radius, so it
                    // neither leaves the grid nor wraps to another row.
                    const std::int64_t j = cell + b.offset;
                    if (land[j] != 1) continue;
                    // max(min(share, room), 0), NaN operands ignored: the
                    // share is never NaN, so a NaN room falls to the share.
                    const float share = amount * b.weight;
                    const float room = H[j] - next_height;
                    const float taken = room < share ? room : share;
                    const float e = 0.0f > taken ? 0.0f : taken;
                    H[j] -= e;
                    max_change = e > max_change ? e : max_change;
                }
                sediment += amount;
            }
        }

        water = water * (1.0f - s.evaporation);
        if (water < 0.001f) break;
        // A climb can cost more than speed squared, so the value is held at 0 before the root.
        speed = std::sqrt(platform::nan_max(speed * speed + drop * s.gravity, 0.0f));
        x = nx;
        y = ny;
        here = sample(ctx.H, ctx.w, x, y);
    }
}

}  // namespace

std::uint64_t droplet_stream_count(std::uint32_t surface_memory_budget_mb, std::uint32_t concurrent_streams,
                                   std::uint32_t width, std::uint32_t height) {
    const std::uint64_t budget = std::max<std::uint64_t>(surface_memory_budget_mb, 1) << 20;
    const std::uint64_t copy_bytes =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(width) * height * 4, 1);
    const std::uint64_t by_memory = std::max<std::uint64_t>(budget / copy_bytes, 1);
    return std::min<std::uint64_t>(by_memory, std::max<std::uint64_t>(concurrent_streams, 1));
}

std::int64_t droplet_brush_radius(std::uint32_t erosion_radius, float cell_length) {
    const float cells =
        std::round((1.0f / platform::nan_max(cell_length, kTinyPositive)) * static_cast<float>(erosion_radius));
    // Negated so that NaN also gives 1.
    if (!(cells >= 2.0f)) return 1;
    return platform::saturating_cast<std::int64_t>(cells);
}

DropletBrush make_droplet_brush(std::int64_t radius, std::uint32_t width) {
    DropletBrush brush;
    const auto w = static_cast<std::int64_t>(width);
    const auto r = static_cast<float>(radius);
    float total = 0.0f;
    for (std::int64_t dy = -radius; dy <= radius; ++dy) {
        for (std::int64_t dx = -radius; dx <= radius; ++dx) {
            const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (!(d <= r)) continue;
            // Dividing by radius + 1 keeps the rim above zero. Radius 1 gives 1 for the centre and
            // 0.5 for four neighbours, total 3, hence 1/3 and 1/6 after normalising.
            const float weight = 1.0f - d / static_cast<float>(radius + 1);
            brush.push_back(DropletBrushEntry{dy * w + dx, weight});
            total += weight;
        }
    }
    for (DropletBrushEntry& e : brush) e.weight /= total;
    return brush;
}

std::uint64_t droplet_stream_seed(std::uint64_t seed, std::uint64_t stream, std::uint64_t pass) {
    // The multiplier is odd, so for one seed and pass no two streams share a result; the pass goes
    // into the upper half.
    return seed ^ ((stream * 0x61c8864680b583ebull) - 1) ^ (pass << 32) ^ 0x2df4e185a3ce60bbull;
}

void droplet_erosion_pass(std::vector<DropletStream>& streams, std::span<const float> base,
                          std::span<const std::uint8_t> land_mask, const DropletStarts& starts,
                          const DropletBrush& brush, const DropletPlan& plan,
                          const DropletErosionSettings& settings, std::uint64_t seed, std::uint64_t pass,
                          std::uint32_t width, std::uint32_t height) {
    // Every stream is refilled from base on every pass, so its previous changes survive just
    // through the merge.
    platform::parallel_for(0, streams.size(), [&](std::size_t s) {
        DropletStream& stream = streams[s];
        // The first pass allocates the copy here, in the stream's own task.
        stream.surface.assign(base.begin(), base.end());
        stream.max_change = 0.0f;
        DropletContext ctx{stream.surface.data(), land_mask.data(), static_cast<std::int64_t>(width),
                           static_cast<std::int64_t>(height), &starts, &brush, &plan, &settings};
        SeededRng rng = seed_rng(droplet_stream_seed(seed, s, pass));
        float max_change = 0.0f;
        platform::CancelPoll poll(256);
        for (std::uint64_t d = 0; d < plan.droplets_per_stream_pass; ++d) {
            poll();
            simulate_droplet(ctx, rng, max_change);
        }
        stream.max_change = max_change;
    });
}

void merge_droplet_streams(std::span<float> surface, const std::vector<DropletStream>& streams) {
    platform::parallel_chunks(0, surface.size(), kCellGrain, [&](std::size_t lo, std::size_t hi) {
        for (std::size_t i = lo; i < hi; ++i) {
            // Must still be the value the streams were copied from, so the surface may not change
            // between the pass and this merge.
            const float base = surface[i];
            float sum = 0.0f;
            std::uint32_t changed = 0;
            for (const DropletStream& s : streams) {
                const float diff = s.surface[i] - base;
                if (diff != 0.0f) {  // NaN counts as a change
                    sum += diff;
                    ++changed;
                }
            }
            const float delta = changed == 0 ? 0.0f : sum / static_cast<float>(changed);
            surface[i] = base + delta;
        }
    });
}

std::optional<DropletSetup> plan_droplet_erosion(std::span<const std::uint8_t> land_mask,
                                                std::span<const float> moisture, std::uint32_t width,
                                                std::uint32_t height, float cell_length,
                                                const DropletErosionSettings& settings) {
    // NaN gets past this test but makes the total NaN, which the finite check further down turns
    // away.
    if (settings.droplets_per_cell <= 0.0f) return std::nullopt;
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    if (land_mask.size() < cells) platform::fatal("droplet land mask is shorter than the grid");

    DropletSetup setup;
    DropletPlan& plan = setup.plan;
    plan.brush_radius = droplet_brush_radius(settings.erosion_radius, cell_length);
    // The brush reaches brush_radius cells and sampling one more; the margin covers both.
    plan.margin = plan.brush_radius + 2;
    const float border = 2.0f * static_cast<float>(plan.margin) + 2.0f;
    if (static_cast<float>(width) <= border || static_cast<float>(height) <= border) return std::nullopt;

    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    DropletStarts& starts = setup.starts;
    float running = 0.0f;
    for (std::int64_t y = plan.margin; y < h - plan.margin; ++y) {
        platform::check_cancelled();
        for (std::int64_t x = plan.margin; x < w - plan.margin; ++x) {
            const auto i = static_cast<std::size_t>(y * w + x);
            if (land_mask[i] != 1) continue;
            // The 0.001 lets dry land start droplets too, and clipping negative moisture keeps the
            // sums from falling, as the binary search needs.
            const float weight = i < moisture.size() ? platform::nan_max(moisture[i], 0.0f) + 0.001f : 0.001f;
            running += weight;
            starts.cells.push_back(static_cast<std::uint32_t>(i));
            starts.cumulative.push_back(running);
        }
    }
    if (starts.cells.empty() || !(starts.cumulative.back() > 0.0f)) return std::nullopt;

    const double steps = std::round(static_cast<double>(settings.max_lifetime) / static_cast<double>(cell_length));
    // Converting an out-of-range double to an integer is undefined, so NaN and large values are
    // dealt with before the cast.
    const double clamped = std::clamp(std::isnan(steps) ? 0.0 : steps, 0.0, 4294967295.0);
    plan.step_limit = std::max<std::uint32_t>(static_cast<std::uint32_t>(clamped), 1);
    // Amounts grow as the droplet total shrinks: cell length 0.5 gives a scale of 4 and a quarter
    // of the droplets per start cell.
    plan.amount_scale = 1.0f / platform::nan_max(cell_length * cell_length, kTinyPositive);
    plan.streams = droplet_stream_count(settings.surface_memory_budget_mb, settings.concurrent_streams, width, height);
    plan.passes = std::max<std::uint64_t>(settings.feedback_passes, 1);
    const double length = static_cast<double>(cell_length);
    const double total = std::round(length * length * (static_cast<double>(settings.droplets_per_cell) *
                                                        static_cast<double>(starts.cells.size())));
    // A world span of 0 makes the cell length infinite and the total with it;
    // saturating that to 2^64 - 1 droplets would never finish.
    if (!std::isfinite(total)) return std::nullopt;
    plan.total_droplets = platform::saturating_cast<std::uint64_t>(total);
    // streams <= 2^32 and passes <= 2^32, so the product fits.
    const std::uint64_t rounds = plan.streams * plan.passes;
    if (plan.total_droplets < rounds) return std::nullopt;
    // Rounds down, so 100 droplets over 32 rounds run as 3 each, 96 in all.
    plan.droplets_per_stream_pass = plan.total_droplets / rounds;
    return setup;
}

float run_droplet_erosion(std::span<float> surface, std::span<const std::uint8_t> land_mask,
                          std::span<const float> moisture, std::uint64_t seed, std::uint32_t width,
                          std::uint32_t height, float cell_length, const DropletErosionSettings& settings) {
    if (surface.size() < static_cast<std::size_t>(width) * height)
        platform::fatal("droplet erosion surface is shorter than the grid");
    const std::optional<DropletSetup> setup =
        plan_droplet_erosion(land_mask, moisture, width, height, cell_length, settings);
    if (!setup) return 0.0f;
    const DropletPlan& plan = setup->plan;
    const DropletStarts& starts = setup->starts;

    const DropletBrush brush = make_droplet_brush(plan.brush_radius, width);
    std::vector<DropletStream> streams(plan.streams);

    float max_change = 0.0f;
    for (std::uint64_t pass = 0; pass < plan.passes; ++pass) {
        platform::check_cancelled();
        droplet_erosion_pass(streams, surface, land_mask, starts, brush, plan, settings, seed, pass, width, height);
        merge_droplet_streams(surface, streams);
        // The largest single deposit or cut inside a stream, not the difference left after
        // merging.
        for (const DropletStream& s : streams) max_change = platform::nan_max(max_change, s.max_change);
    }
    return max_change;
}

}  // namespace corvale
