// One GUI-thread frame of the settlement report (a 5000-citizen settlement
// among 120, with the full diplomacy lists) and of the industry graph view
// of the shipped definitions, in headless ImGui: layout, painting and the
// draw lists; the GPU's part is not measured.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "gui/headless.hpp"
#include "halvane/src/bin/graph/industry_graph_view.hpp"
#include "halvane/src/bin/report/settlement_report.hpp"
#include "halvane/src/lib/settlement/summary.hpp"
#include "halvane/src/lib/testing/economy_fixtures.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace {

using namespace halvane;
using namespace halvane::viewer;

std::shared_ptr<const ViewSnapshot> report_snapshot() {
    const auto& defs = testing::shipped_definitions();
    // The full settlement exists only to be summarised and is dropped when this function returns,
    // so its citizens are no part of the frame's cost.
    const Settlement town = testing::economy_settlement(5000, *defs.business_kinds, SettlementId(0), pellmark::Culture{});
    auto snapshot = std::make_shared<ViewSnapshot>();
    SettlementView view;
    view.name = "Halvani";
    view.summary = summarize_settlement(town, 400, *defs.goods, *defs.business_kinds);
    // The days count down as in a newest-first list: imports run from day 400 to 393 and exports
    // from 399 to 392.
    for (int i = 0; i < 8; ++i) {
        view.import_lines.push_back(fmt::format("day {}: 12.0 Grain, 3.5 Timber \u00b7 4.0 food \u00b7 12 travel cost", 400 - i));
        view.export_lines.push_back(fmt::format("day {}: 6.0 Bread \u00b7 0.0 food \u00b7 9 travel cost", 399 - i));
    }
    // Starts at 1 because the town itself has id 0. The loop gives 119 relations, which with the
    // town makes the 120 settlements.
    for (std::uint16_t i = 1; i < 120; ++i) {
        SettlementRelationView r;
        r.name = fmt::format("Settlement #{}", i);
        r.civilisation_name = "Orrin";
        r.treaty_line = "Peace \u00b7 trade yes \u00b7 borders yes \u00b7 defense pact no \u00b7 NAP no";
        r.opinion = 0.25f;
        view.relations.push_back(r);
    }
    // The only settlement view in the snapshot, so index 0 is the town when the benchmark reads
    // its population.
    snapshot->settlements.push_back(view);
    // Forty events, from day 400 about settlement 2 down to day 361 about settlement 41.
    for (int i = 0; i < 40; ++i)
        snapshot->recent_events.push_back(fmt::format("day {}  Settlement #1 -> Settlement #{}  praised", 400 - i, i + 2));
    // Thirty neighbouring pairs, from Civ 0 and Civ 1 up to Civ 29 and Civ 30, each with one line
    // in both lists.
    for (int i = 0; i < 30; ++i) {
        snapshot->civilization_attitudes.push_back(
            fmt::format("Civ {} -> Civ {}  natural +0.10  historical +0.00  strategic -0.20  total -0.10", i, i + 1));
        snapshot->treaties_and_access.push_back(
            fmt::format("Civ {} <-> Civ {}  Peace \u00b7 trade yes \u00b7 borders yes \u00b7 defense pact no \u00b7 NAP no", i, i + 1));
    }
    snapshot->day = 400;
    return snapshot;
}

void BM_SettlementReportFrame(benchmark::State& state) {
    // One GUI serves all iterations. ImGui keeps window state from frame to frame, so the loop
    // measures repeated frames and not the set-up of a context.
    gui::HeadlessGui gui(ImVec2(1500, 900));
    const auto snapshot = report_snapshot();
    std::optional<SettlementId> selection;
    const auto body = [&](gui::Frame&) {
        // Position and size apply to the next window begun, so both calls must come before Begin.
        // The panel fills the right edge at full height: 1145 + 355 = 1500.
        ImGui::SetNextWindowPos(ImVec2(1145, 0));
        ImGui::SetNextWindowSize(ImVec2(355, 900));
        ImGui::Begin("report", nullptr, ImGuiWindowFlags_NoDecoration);
        settlement_report_ui(selection, snapshot);
        // ImGui needs an End for every Begin, whatever Begin returned.
        ImGui::End();
    };
    std::size_t vertices = 0;
    // The vertex total is read straight after each frame, as ImGui's draw data holds only until
    // the next frame starts. The counter therefore shows the last frame.
    for (auto _ : state) vertices = static_cast<std::size_t>(gui.frame(body)->TotalVtxCount);
    state.counters["population"] = static_cast<double>(snapshot->settlements[0].summary.population);
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_SettlementReportFrame)->Unit(benchmark::kMillisecond);

void BM_IndustryGraphFrame(benchmark::State& state) {
    gui::HeadlessGui gui(ImVec2(1500, 900));
    auto loaded = load_industry_graph();
    // Without the definitions there is nothing to draw, so this benchmark is marked as failed
    // before its loop and the others go on.
    if (!loaded) {
        state.SkipWithError(loaded.error().full().c_str());
        return;
    }
    IndustryGraphState graph = std::move(*loaded);
    // Set once before the loop, so every frame draws the same selection. Argument 1 needs at least
    // one building in the definitions.
    if (state.range(0) == 1) graph.selection = GraphNode::building(0);
    const auto body = [&](gui::Frame&) {
        // Fills the rest of the screen beside a 265 pixel strip on the left: 265 + 1235 = 1500.
        ImGui::SetNextWindowPos(ImVec2(265, 0));
        ImGui::SetNextWindowSize(ImVec2(1235, 900));
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
        industry_graph_view(graph);
        ImGui::End();
    };
    std::size_t vertices = 0;
    for (auto _ : state) vertices = static_cast<std::size_t>(gui.frame(body)->TotalVtxCount);
    state.counters["buildings"] = static_cast<double>(graph.business_kinds.size());
    state.counters["goods"] = static_cast<double>(graph.goods.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
// 0: nothing selected, 1: a building's chain highlighted.
BENCHMARK(BM_IndustryGraphFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
