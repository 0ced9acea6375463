// Twenty years of one town's building placement on the test world with the
// shipped definitions: every day the settlement's own update runs, and a new
// business of a kind drawn from the day is queued every third day (kinds that
// stand on natural sites find cells around the town in a fixture survey).
// Reports the layout's share of the day's time and the median and worst time
// of one placement, with the town's road count, and writes a picture of the
// grown towns to layout_bench.png in the working folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "corvale/src/viewer/export/save_png.hpp"
#include "halvane/src/lib/city_layout/system.hpp"
#include "halvane/src/lib/engine/engine.hpp"
#include "halvane/src/lib/engine/founding.hpp"
#include "halvane/src/lib/settlement/day_update.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "halvane/src/lib/testing/layout_picture.hpp"
#include "platform/log.hpp"

namespace {

using namespace halvane;
using Clock = std::chrono::steady_clock;

void BM_LayoutTwentyYears(benchmark::State& state) {
    platform::log::Capture quiet;
    const auto& defs = testing::shipped_definitions();
    for (auto _ : state) {
        auto engine = new_engine(testing::shared_test_world(), defs.goods, defs.business_kinds, defs.civilisations, 7);
        if (!engine) platform::fatal(engine.error().full());
        if (auto r = found_initial_settlements(*engine, 3); !r) platform::fatal(r.error().full());
        const auto& kinds = *defs.business_kinds;
        std::vector<double> placements;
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
                if (day % 3 == 0) {
                    Business b;
                    b.id = BusinessId{s.economy.next_business_id++};
                    b.kind = city_layout::lowbias32(static_cast<std::uint32_t>(day)) % kinds.size();
                    b.owner = business_owner(b.id);
                    s.economy.businesses[b.id] = b;
                    s.economy.site_queue.push_back(b.id);
                }
                const city_layout::PlacementContext context{s.culture, s.institutions, kinds, *defs.goods,
                                                            s.economy, s.id, s.layout};
                (void)city_layout::place_settlement_buildings(day, context, *engine->world, survey);
                const auto t2 = Clock::now();
                day_time += std::chrono::duration<double>(t2 - t0).count();
                layout_time += std::chrono::duration<double>(t2 - t1).count();
                if (day % 3 == 0) placements.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
            }
        }
        std::sort(placements.begin(), placements.end());
        std::size_t roads = 0;
        for (const Settlement& s : engine->settlements) roads = std::max(roads, s.layout.road_network.roads.size());
        state.counters["layout_share"] = layout_time / day_time;
        state.counters["placement_median_ms"] = placements[placements.size() / 2];
        state.counters["placement_worst_ms"] = placements.back();
        state.counters["roads"] = static_cast<double>(roads);

        // The towns side by side, one pixel a tile.
        std::vector<std::array<std::int32_t, 4>> bounds;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        for (const Settlement& s : engine->settlements) {
            bounds.push_back(testing::layout_bounds(s.layout));
            const auto& b = bounds.back();
            width += static_cast<std::uint32_t>(b[2] - b[0] + 40);
            height = std::max(height, static_cast<std::uint32_t>(b[3] - b[1] + 40));
        }
        testing::Picture pic{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 255)};
        std::int32_t left = 0;
        for (std::size_t i = 0; i < engine->settlements.size(); ++i) {
            const auto& b = bounds[i];
            testing::draw_layout(pic, engine->settlements[i].layout, b[0] - 20 - left, b[1] - 20, 1.0);
            left += b[2] - b[0] + 40;
        }
        if (auto saved = corvale::viewer::save_png("layout_bench.png", pic.rgba, width, height); !saved) {
            platform::fatal(saved.error());
        }
    }
}
BENCHMARK(BM_LayoutTwentyYears)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
