// Building an engine around many civilisations: the registration of each
// one and the seeding of its relations, on a small hand-made world without
// business kinds, so that only the civilisations count. Each civilisation
// holds an opinion of the one before and the one after it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <fmt/format.h>

#include "halvane/src/lib/engine/engine.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/error.hpp"

namespace {

using namespace halvane;

std::vector<pellmark::CivilisationDef> civilisations(std::size_t count) {
    std::vector<pellmark::CivilisationDef> defs;
    for (std::size_t i = 0; i < count; ++i) defs.push_back(testing::civilisation_def(fmt::format("civ{}", i), "human"));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) defs[i].natural_relations[defs[i - 1].id] = 0.25f;
        if (i + 1 < count) defs[i].natural_relations[defs[i + 1].id] = -0.25f;
    }
    return defs;
}

void BM_NewEngine(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto world = testing::small_world(16, 16, [](std::uint32_t, std::uint32_t) { return true; });
    const auto goods = testing::no_goods();
    const auto kinds = testing::kinds_of({});
    const auto defs = civilisations(count);
    std::size_t relations = 0;
    for (auto _ : state) {
        auto engine = new_engine(world, goods, kinds, defs, 1);
        if (!engine) platform::fatal(engine.error().full());
        relations = engine->diplomacy.relations.size();
        benchmark::DoNotOptimize(relations);
    }
    state.counters["relations"] = static_cast<double>(relations);
}

BENCHMARK(BM_NewEngine)->ArgName("civilisations")->Arg(5)->Arg(45)->Arg(405)->Arg(2005)->Unit(benchmark::kMillisecond);

}  // namespace
