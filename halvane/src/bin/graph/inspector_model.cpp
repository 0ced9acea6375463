/*
 * Turns the graph state into plain text and rows for the inspector, without drawing anything. The
 * building list is filtered by the search text, while the details follow the selection alone, so a
 * selected building hidden by the search still has its details. Details are assembled from grids,
 * each built by its own function, and goods are shown by name through a lookup that falls back to
 * the id. Everything is computed from the state on each call and returned by value.
 */
#include "halvane/src/bin/graph/inspector_model.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "halvane/src/bin/graph/search_filter.hpp"

namespace halvane::viewer {
namespace {

const char* category_name(pellmark::GoodCategory c) {
    switch (c) {
        case pellmark::GoodCategory::Raw: return "Raw";
        case pellmark::GoodCategory::Intermediate: return "Intermediate";
        case pellmark::GoodCategory::Final: return "Final";
    }
    // Reached only for a value outside the enumerators. Leaving out a default case lets compilers
    // warn when a new category has no name here.
    return "Raw";
}

const char* land_use_name(pellmark::LandUse u) {
    switch (u) {
        case pellmark::LandUse::Residential: return "Residential";
        case pellmark::LandUse::Commercial: return "Commercial";
        case pellmark::LandUse::Industrial: return "Industrial";
        case pellmark::LandUse::Civic: return "Civic";
        case pellmark::LandUse::Agricultural: return "Agricultural";
        case pellmark::LandUse::Extractive: return "Extractive";
    }
    return "Residential";
}

// Three outcomes: an empty flag means no requirement, which differs from an explicit false.
std::string optional_flag(const std::optional<bool>& flag) {
    if (!flag) return "any";
    return *flag ? "true" : "false";
}

// The caller's format must take a text and a number, in that order; a bad one throws when it runs,
// since it is not checked at compile time. For example "{} ({:.2f})" gives "Flour (1.50),
// salt_missing (1.00)", where the second good is unknown and shows its id. No entries give an
// empty string.
std::string goods_list(const std::vector<pellmark::GoodQuantity>& entries, const std::vector<pellmark::GoodDef>& goods,
                       const char* quantity_format) {
    std::string out;
    for (const auto& [id, quantity] : entries) {
        if (!out.empty()) out += ", ";
        out += fmt::format(fmt::runtime(quantity_format), good_label(goods, id), quantity);
    }
    return out;
}

}  // namespace

std::vector<BuildingListEntry> inspector_building_list(const IndustryGraphState& state) {
    std::vector<BuildingListEntry> out;
    for (std::size_t i = 0; i < state.business_kinds.size(); ++i) {
        const auto& kind = state.business_kinds[i];
        if (!building_passes_search(kind, state.search)) continue;
        // Stores the index in the full list, so that it stays usable as a selection after
        // filtering. A search for "MIL" may yield two rows that carry the indices 1 and 3.
        out.push_back({i, kind.name, state.selection == GraphNode::building(i)});
    }
    return out;
}

// Clicking the selected building clears the selection; any other click replaces it, even when a
// good was selected. The index must refer to the full building list, as the list entries do.
void toggle_building_selection(IndustryGraphState& state, std::size_t index) {
    if (state.selection == GraphNode::building(index)) state.selection.reset();
    else state.selection = GraphNode::building(index);
}

// Daily demand gets four decimals because it can be tiny: 0.00126 shows as 0.0013, where two
// decimals would show 0.00.
std::vector<GridRow> good_details_grid(const pellmark::GoodDef& good) {
    return {
        grid_row("Category", std::string(category_name(good.category))),
        grid_row("Base price", fmt::format("{:.2f}", good.base_price)),
        grid_row("Daily demand / person", fmt::format("{:.4f}", good.daily_demand_per_capita)),
        grid_row("Construction demand", good.construction_demand),
        grid_row("Starting stock", fmt::format("{:.1f}", good.starting_stock_per_settlement)),
    };
}

std::vector<GridRow> building_details_grid(const pellmark::BusinessKindDef& kind,
                                           const std::vector<pellmark::GoodDef>& goods) {
    // Readers of these rows may go by position, as the tests do: output is row 1, employment
    // priority row 3 and diversity group row 14. Adding a row in the middle shifts them.
    std::vector<GridRow> rows;
    rows.push_back(grid_row("Inputs", goods_list(kind.inputs, goods, "{} ({:.2f})")));
    // The amount per worker is shown only along with an output good; without one it would have
    // nothing to refer to.
    rows.push_back(grid_row("Output", kind.output_good ? fmt::format("{} ({:.2f}/worker)", good_label(goods, *kind.output_good),
                                                                     kind.output_per_worker)
                                                       : std::string("service / labor")));
    rows.push_back(grid_row("Workers", fmt::format("0-{}", kind.max_workers)));
    // An empty employment priority is a state of its own, not zero, and gets its own wording. The
    // braces allow only conversions to unsigned that cannot lose a value.
    rows.push_back(grid_row("Employment priority", kind.employment_priority
                                                       ? fmt::format("{}", unsigned{*kind.employment_priority})
                                                       : std::string("construction fallback")));
    rows.push_back(grid_row("Construction priority", fmt::format("{}", unsigned{kind.priority})));
    rows.push_back(grid_row("Requires tools", kind.requires_tools));
    rows.push_back(grid_row("Residential capacity", kind.residential_capacity));
    rows.push_back(grid_row("Construction money", kind.construction_cost_money));
    rows.push_back(grid_row("Construction labor", fmt::format("{:.1f} days", kind.construction_labor)));
    rows.push_back(grid_row("Construction goods", goods_list(kind.construction_cost_goods, goods, "{} ({:.1f})")));
    rows.push_back(grid_row("Land use", std::string(land_use_name(kind.site.land_use))));
    rows.push_back(grid_row("Site", fmt::format("{} frontage x {} depth", kind.site.frontage, kind.site.depth)));
    rows.push_back(grid_row("Bootstrap", kind.bootstrap));
    rows.push_back(grid_row("Essential", kind.essential));
    rows.push_back(grid_row("Diversity group", kind.diversity_group ? *kind.diversity_group : std::string("none")));
    return rows;
}

// Within a clause the alternatives are joined by "or", and the clauses by commas: {"clay", "silt"}
// with 0.3 becomes "clay or silt >= 0.30". Without clauses the resources row stays empty, while an
// empty biome list reads "any".
std::vector<GridRow> natural_site_grid(const pellmark::EnvironmentRequirements& env) {
    std::string resources;
    for (const auto& clause : env.resource_clauses) {
        if (!resources.empty()) resources += ", ";
        resources += fmt::format("{} >= {:.2f}", fmt::join(clause.any_of, " or "), clause.min_abundance);
    }
    const std::string biomes = env.any_biomes.empty() ? std::string("any") : fmt::format("{}", fmt::join(env.any_biomes, ", "));
    return {
        grid_row("Resources", resources),
        grid_row("Biomes", biomes),
        grid_row("Land", optional_flag(env.land)),
        grid_row("River", optional_flag(env.river)),
        grid_row("Lake", optional_flag(env.lake)),
        grid_row("Search radius", fmt::format("{:.1f} km", env.search_radius_km)),
        grid_row("Satellite", env.satellite),
    };
}

std::vector<GridRow> development_grid(const pellmark::DevelopmentRule& rule) {
    std::string affinities;
    for (const auto& [name, weight] : rule.cultural_affinities) {
        if (!affinities.empty()) affinities += ", ";
        affinities += fmt::format("{} ({:.2f})", name, weight);
    }
    return {
        grid_row("Minimum population", rule.min_population),
        grid_row("People per instance", rule.population_per_instance),
        grid_row("Base desire", rule.base_desire),
        grid_row("Affinities", affinities),
    };
}

// Tests whether the optional values are present, not what they hold, so a land flag set to false
// still counts. Search radius and satellite are left out: on their own they do not open the
// section.
bool has_environment_requirement(const pellmark::EnvironmentRequirements& e) {
    return !e.resource_clauses.empty() || !e.any_biomes.empty() || e.elevation_min || e.elevation_max ||
           e.humidity_min || e.humidity_max || e.coast_distance_max || e.land || e.river || e.lake;
}

std::vector<std::string> connected_industries(const IndustryGraphState& state, std::size_t good) {
    const std::string& id = state.goods[good].id;
    std::vector<std::string> out;
    for (const auto& kind : state.business_kinds) {
        // The output is tested first and ends the work on this kind, so one that both makes and
        // uses the good appears once, as a producer.
        if (kind.output_good && *kind.output_good == id) {
            out.push_back(fmt::format("Produces {}", kind.name));
            continue;
        }
        for (const auto& input : kind.inputs) {
            if (input.first == id) {
                out.push_back(fmt::format("Consumes {}", kind.name));
                // Stops at the first match, so a kind that lists the good twice among its inputs
                // still gives one line.
                break;
            }
        }
    }
    return out;
}

InspectorDetails inspector_details(const IndustryGraphState& state) {
    InspectorDetails d;
    if (!state.selection) {
        d.hint = kInspectorHint;
        return d;
    }
    if (state.selection->is_building()) {
        // The index is used as it stands, so a selection must always fit the current lists. Code
        // that replaces the lists has to clear or renew the selection too, as a successful reload
        // does.
        const auto& kind = state.business_kinds[state.selection->index];
        d.heading = kind.name;
        d.id_line = fmt::format("id: {}", kind.id);
        d.sections.push_back({"", "inspector_building", building_details_grid(kind, state.goods)});
        if (kind.development)
            d.sections.push_back({"Cultural development", "inspector_development", development_grid(*kind.development)});
        // This section follows the development rules when both exist, and either can be missing,
        // so a section's position alone does not tell what it holds.
        if (has_environment_requirement(kind.environment))
            d.sections.push_back(
                {"Natural site requirements", "inspector_natural_site", natural_site_grid(kind.environment)});
        return d;
    }
    const auto& good = state.goods[state.selection->index];
    d.heading = good.name;
    d.id_line = fmt::format("id: {}", good.id);
    d.sections.push_back({"", "inspector_good", good_details_grid(good)});
    // Set for goods only, and set even when no building is connected: an empty list means a good
    // nobody makes or uses, while an unset value means the selection is not a good.
    d.connected = connected_industries(state, state.selection->index);
    return d;
}

}  // namespace halvane::viewer
