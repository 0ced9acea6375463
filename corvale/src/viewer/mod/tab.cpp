/*
 * Answers every question about a tab from one constant table, with one row per tab and the tab's
 * number as the row index. The accessors each return one column of that row. Parsing goes the
 * other way: it walks the tabs and compares their ids, so the id list offered on the command line
 * and the ids accepted come from the same rows.
 */
#include "corvale/src/viewer/mod/tab.hpp"

namespace corvale::viewer {

namespace {

struct TabNames {
    std::string_view id;
    std::string_view stem;
    std::string_view label;
    std::optional<WorldStage> shown;
    WorldStage needs;
};

using S = WorldStage;

// Rows must stand in the order of the Tab numbers, because lookup is by position: Tab::Rainfall is
// 3 and reads the fourth row.
constexpr std::array<TabNames, 10> kNames{{
    {"tectonic-plates", "tectonic_plates", "Tectonic plates", S::tectonic_plates, S::tectonic_plates},
    {"land-value", "land_value", "Land values", S::land_value, S::land_value},
    {"elevation", "elevation", "Elevation", S::elevation, S::elevation},
    {"rainfall", "rainfall", "Rainfall", S::rainfall, S::rainfall},
    {"hydrology", "hydrology", "Hydrology", S::hydrology, S::hydrology},
    {"temperature", "temperature", "Temperature", S::temperature, S::temperature},
    {"regions", "regions", "Regions", S::regions, S::regions},
    {"biome", "biome", "Biome", S::biome_table, S::temperature},
    {"resources", "resources", "Resources", S::resources, S::resources},
    {"upscale", "upscale", "Upscale", std::nullopt, S::resources},
}};

// The remainder keeps the index inside the table even for a value cast from outside the enum: 12
// would read row 2.
const TabNames& names(Tab tab) { return kNames[static_cast<std::size_t>(tab) % kNames.size()]; }

}  // namespace

std::string_view tab_id(Tab tab) { return names(tab).id; }
std::string_view tab_file_stem(Tab tab) { return names(tab).stem; }
std::string_view tab_label(Tab tab) { return names(tab).label; }
std::optional<WorldStage> tab_shown_stage(Tab tab) { return names(tab).shown; }
WorldStage tab_stage(Tab tab) { return names(tab).needs; }

std::vector<std::string> tab_value_names() {
    std::vector<std::string> out;
    out.reserve(kNames.size());
    for (const auto& n : kNames) out.emplace_back(n.id);
    return out;
}

std::optional<Tab> parse_tab_arg(std::string_view text) {
    for (Tab tab : kAllTabs) {
        if (tab_id(tab) == text) return tab;
    }
    return std::nullopt;
}

}  // namespace corvale::viewer
