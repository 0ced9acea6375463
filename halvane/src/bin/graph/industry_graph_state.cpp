/*
 * Loads the goods and building kinds into a state that the graph owns, and provides the lookups,
 * texts and column widths drawn from it. Loading returns either a complete state or an error. The
 * start-up and reload functions take that result and decide what remains when it failed: empty
 * lists or the previous ones.
 */
#include "halvane/src/bin/graph/industry_graph_state.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "pellmark/src/business_kinds.hpp"
#include "pellmark/src/data_dir.hpp"
#include "pellmark/src/goods.hpp"
#include "platform/log.hpp"

namespace halvane::viewer {
namespace {

constexpr std::string_view kLogTarget = "halvane::bin::graph";

template <class T>
std::vector<T> copy_items(const pellmark::DefinitionSet<T>& set) {
    return std::vector<T>(set.items.begin(), set.items.end());
}

}  // namespace

platform::Result<IndustryGraphState> load_industry_graph_from(const std::filesystem::path& data_dir) {
    auto goods = pellmark::load_goods_from(data_dir);
    // Goods come first, and a failure here returns before the building kinds are read, so a
    // half-filled state never gets out.
    if (!goods) return platform::fail(std::move(goods.error()).context("industry graph could not load goods"));
    IndustryGraphState state;
    state.goods = copy_items(*goods);
    auto kinds = pellmark::load_business_kinds_from(data_dir);
    if (!kinds)
        return platform::fail(std::move(kinds.error()).context("industry graph could not load business definitions"));
    state.business_kinds = copy_items(*kinds);
    return state;
}

platform::Result<IndustryGraphState> load_industry_graph() { return load_industry_graph_from(pellmark::resolve_data_dir()); }

IndustryGraphState startup_industry_graph(platform::Result<IndustryGraphState> loaded) {
    if (loaded) return std::move(*loaded);
    IndustryGraphState empty;
    empty.load_error = loaded.error().full();
    platform::log::warn(kLogTarget, "industry graph definitions failed to load", {{"error", *empty.load_error}});
    return empty;
}

void apply_industry_graph_reload(IndustryGraphState& state, platform::Result<IndustryGraphState> loaded) {
    if (loaded) {
        // The selection is an index into the old lists and could point at another node in the new
        // ones, so it is replaced along with them.
        state = std::move(*loaded);
        return;
    }
    state.load_error = loaded.error().full();
    platform::log::warn(kLogTarget, "industry graph reload failed; keeping the previous definitions",
                        {{"error", *state.load_error}});
}

std::optional<std::size_t> find_good(const std::vector<pellmark::GoodDef>& goods, std::string_view id) {
    for (std::size_t i = 0; i < goods.size(); ++i) {
        // With duplicate ids the lowest index wins, and links and labels agree because both look
        // goods up here.
        if (goods[i].id == id) return i;
    }
    return std::nullopt;
}

std::string good_label(const std::vector<pellmark::GoodDef>& goods, std::string_view id) {
    if (auto g = find_good(goods, id)) return goods[*g].name;
    return std::string(id);
}

std::string industry_graph_counts_text(const IndustryGraphState& state) {
    return fmt::format("{} buildings \u00b7 {} goods", state.business_kinds.size(), state.goods.size());
}

GraphColumns industry_graph_columns(float available) {
    GraphColumns c;
    // The inspector takes 35% of the width, held between 280 and 330: 900 gives 315, while 1000
    // would give 350 and is cut to 330.
    c.inspector = std::min(std::max(0.35f * available, 280.0f), 330.0f);
    // The canvas gets the rest after a gap of 12, so 900 leaves 573. Its minimum of 320 wins in a
    // narrow panel, where the two columns can add up to more than the available width.
    c.canvas = std::max(available - c.inspector - 12.0f, 320.0f);
    return c;
}

void reset_industry_graph_view(IndustryGraphState& state) {
    state.pan = {0.0f, 0.0f};
    state.zoom = 1.0f;
}

}  // namespace halvane::viewer
