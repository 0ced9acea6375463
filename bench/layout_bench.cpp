// Twenty years of building placement on the test world with the shipped
// definitions: every day each town's own day update runs, and a new business
// of a kind drawn from the day is queued every few days (kinds that stand on
// natural sites find cells around the town in a fixture survey). Placement
// runs as the day update's building step would, with the town's own ground
// cache, timed on its own.
//
// Reports the layout's share of the day's time, the median and worst time of
// one placement, the median of the placements made once a town has 4000 roads
// (also in processor time, steadier on a busy machine), the largest road
// count and a hash of the towns' plans. Writes pictures of the grown towns to
// the working folder: layout_bench_<towns>x<days>.png (whole towns, one pixel
// a tile) and layout_bench_<towns>x<days>_centre<n>.png (the middle 600 tiles
// of town n, two pixels a tile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/viewer/export/save_png.hpp"
#include "halvane/src/lib/city_layout/system.hpp"
#include "halvane/src/lib/city_layout/world_constraint.hpp"
#include "halvane/src/lib/engine/engine.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/settlement/day_update.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_dump.hpp"
#include "halvane/src/lib/testing/layout_picture.hpp"
#include "platform/log.hpp"

namespace {

using namespace halvane;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kManyRoads = 4000;

// This thread's processor time: on a shared machine it counts the
// placement's own work, not the waits for a core.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Windows of the towns' tiles side by side: (x0, y0, width, height) each, in tiles.
void save_towns(const std::string& path, const std::vector<Settlement>& towns,
                const std::vector<std::array<std::int32_t, 4>>& windows, double scale,
                const city_layout::WorldConstraint& ground) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    for (const auto& w : windows) {
        width += static_cast<std::uint32_t>(w[2] * scale);
        height = std::max(height, static_cast<std::uint32_t>(w[3] * scale));
    }
    testing::Picture pic{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
    std::uint32_t left = 0;
    for (std::size_t i = 0; i < towns.size(); ++i) {
        const auto& w = windows[i];
        const auto cols = static_cast<std::uint32_t>(w[2] * scale);
        // The town's window starts at picture column `left`.
        const std::int32_t x0 = w[0] - static_cast<std::int32_t>(left / scale);
        testing::draw_refused_ground(pic, ground, x0, w[1], scale, left, left + cols);
        testing::Picture town{cols, height, std::vector<std::uint8_t>(std::size_t{cols} * height * 4, 0)};
        testing::draw_layout(town, towns[i].layout, w[0], w[1], scale);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < cols; ++x) {
                const std::uint8_t* p = &town.rgba[(std::size_t{y} * cols + x) * 4];
                if (p[3] != 0) pic.fill(left + x, y, {p[0], p[1], p[2]});
            }
        }
        left += cols;
    }
    if (auto saved = corvale::viewer::save_png(path, pic.rgba, width, height); !saved) platform::fatal(saved.error());
}

// Arguments: towns, days between two queued businesses.
void BM_LayoutTwentyYears(benchmark::State& state) {
    platform::log::Capture quiet;
    const auto towns = static_cast<std::size_t>(state.range(0));
    const auto every = static_cast<std::uint64_t>(state.range(1));
    const auto& defs = testing::shipped_definitions();
    for (auto _ : state) {
        auto engine = new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 7);
        if (!engine) platform::fatal(engine.error().full());
        if (auto r = found_initial_settlements(*engine, towns); !r) platform::fatal(r.error().full());
        const auto& kinds = *defs.business_kinds;
        std::vector<double> placements;
        std::vector<double> crowded;  // placements in a town of kManyRoads roads or more
        std::vector<double> crowded_cpu;
        double day_time = 0.0;
        double layout_time = 0.0;
        for (Settlement& s : engine->settlements) {
            s.layout_cadence = SystemCadence{0};  // placement is timed on its own below
            city_layout::SiteSurvey survey;
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                if (!pellmark::has_requirements(kinds[k].environment)) continue;
                for (std::int32_t r = 1; r <= 4; ++r) survey[k].emplace_back(s.chunk.x + r, s.chunk.y - r);
            }
            for (std::uint64_t day = 1; day <= 20 * 365; ++day) {
                SimRng rng = sim_rng(day * 7919 + s.id.value);
                const auto t0 = Clock::now();
                settlement_day_update(s, day, rng, *defs.goods, kinds, *engine->world);
                const auto t1 = Clock::now();
                const bool queued = day % every == 0;
                if (queued) {
                    Business b;
                    b.id = BusinessId{s.economy.next_business_id++};
                    b.kind = city_layout::lowbias32(static_cast<std::uint32_t>(day)) % kinds.size();
                    b.owner = business_owner(b.id);
                    s.economy.businesses[b.id] = b;
                    s.economy.site_queue.push_back(b.id);
                }
                const std::size_t roads = s.layout.road_network.roads.size();
                const city_layout::PlacementContext context{s.culture, s.institutions, kinds, *defs.goods,
                                                            s.economy, s.id, s.layout};
                const double cpu0 = thread_cpu_ms();
                // The town's own ground cache, as the day update passes it.
                (void)city_layout::place_settlement_buildings(day, context, s.ground.constraint_for(*engine->world),
                                                              survey);
                const auto t2 = Clock::now();
                const double cpu = thread_cpu_ms() - cpu0;
                day_time += std::chrono::duration<double>(t2 - t0).count();
                layout_time += std::chrono::duration<double>(t2 - t1).count();
                if (!queued) continue;
                const double ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
                placements.push_back(ms);
                if (roads >= kManyRoads) {
                    crowded.push_back(ms);
                    crowded_cpu.push_back(cpu);
                }
            }
        }
        std::size_t roads = 0;
        for (const Settlement& s : engine->settlements) roads = std::max(roads, s.layout.road_network.roads.size());
        state.counters["layout_share"] = layout_time / day_time;
        state.counters["placement_median_ms"] = median(placements);
        state.counters["placement_worst_ms"] = *std::max_element(placements.begin(), placements.end());
        state.counters["median_ms_at_4000_roads"] = median(crowded);
        state.counters["median_cpu_ms_at_4000_roads"] = median(crowded_cpu);
        state.counters["roads"] = static_cast<double>(roads);
        // A hash of the towns' whole plans: a faster placement must leave it unchanged.
        std::uint32_t plan_hash = 2166136261u;
        for (const Settlement& s : engine->settlements) {
            for (const char c : testing::dump_city_layout(s.layout)) plan_hash = (plan_hash ^ static_cast<std::uint8_t>(c)) * 16777619u;
        }
        state.counters["plan_hash"] = static_cast<double>(plan_hash);

        const city_layout::WorldConstraint ground = city_layout::make_world_constraint(engine->world);
        const std::string stem = fmt::format("layout_bench_{}x{}", towns, every);
        std::vector<std::array<std::int32_t, 4>> whole;
        std::vector<std::array<std::int32_t, 4>> centre;
        for (const Settlement& s : engine->settlements) {
            const auto b = testing::layout_bounds(s.layout);
            whole.push_back({b[0] - 20, b[1] - 20, b[2] - b[0] + 40, b[3] - b[1] + 40});
            const WorldTile c = position_to_world_tile(s.layout.centre);
            centre.push_back({c.x - 300, c.y - 300, 600, 600});
        }
        save_towns(stem + ".png", engine->settlements, whole, 1.0, ground);
        for (std::size_t i = 0; i < centre.size(); ++i) {
            save_towns(fmt::format("{}_centre{}.png", stem, i + 1), {engine->settlements[i]}, {centre[i]}, 2.0, ground);
        }
    }
}
BENCHMARK(BM_LayoutTwentyYears)->Args({3, 3})->Args({1, 1})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
