#pragma once
// The industry graph's state: its own copy of the goods and business kinds,
// read from the data folder at start-up and on "Reload JSON", independent of
// the definitions the simulation worker loads for each world.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace halvane::viewer {

// A node of the graph: a building (index into business_kinds) or a good
// (index into goods).
struct GraphNode {
    enum class Kind : std::uint8_t { Building, Good };
    Kind kind = Kind::Building;
    std::size_t index = 0;

    static GraphNode building(std::size_t i) { return {Kind::Building, i}; }
    static GraphNode good(std::size_t i) { return {Kind::Good, i}; }
    bool is_building() const { return kind == Kind::Building; }
    bool is_good() const { return kind == Kind::Good; }
    friend bool operator==(const GraphNode&, const GraphNode&) = default;
};

struct IndustryGraphState {
    std::optional<GraphNode> selection;
    std::vector<pellmark::GoodDef> goods;
    std::vector<pellmark::BusinessKindDef> business_kinds;
    std::string search;
    std::array<float, 2> pan{0.0f, 0.0f};
    float zoom = 1.0f;
    // The last failed load's error chain on one line; cleared by a load that
    // succeeds. A failed reload keeps the lists it had.
    std::optional<std::string> load_error;
};

// Goods, then business kinds, from the data folder. The error carries
// "industry graph could not load goods" or "... business definitions" in
// front of the loader's chain.
platform::Result<IndustryGraphState> load_industry_graph();
platform::Result<IndustryGraphState> load_industry_graph_from(const std::filesystem::path& data_dir);

// The state at start-up: the loaded graph, or empty lists with the error
// kept for the top bar (and logged as a WARN). Never fails.
IndustryGraphState startup_industry_graph(platform::Result<IndustryGraphState> loaded);

// "Reload JSON": a loaded graph replaces the whole state; a failed one keeps
// the lists, selection, search and view, records the error for the top bar
// and logs a WARN, so a failure never looks like a successful reload.
void apply_industry_graph_reload(IndustryGraphState& state, platform::Result<IndustryGraphState> loaded);

// The first good with this id, byte for byte.
std::optional<std::size_t> find_good(const std::vector<pellmark::GoodDef>& goods, std::string_view id);
// The matching good's name, or the id itself when no good has it.
std::string good_label(const std::vector<pellmark::GoodDef>& goods, std::string_view id);

// "{} buildings · {} goods".
std::string industry_graph_counts_text(const IndustryGraphState& state);

// Widths of the two columns for a panel of width `available`.
struct GraphColumns {
    float canvas = 0.0f;
    float inspector = 0.0f;
};
GraphColumns industry_graph_columns(float available);

// "Reset view": pan (0, 0), zoom 1; selection and search stay.
void reset_industry_graph_view(IndustryGraphState& state);

}  // namespace halvane::viewer
