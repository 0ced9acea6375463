#include "corvale/src/viewer/mod/tab.hpp"

namespace corvale::viewer {

namespace {

struct TabNames {
    std::string_view id;
    std::string_view stem;
    std::string_view label;
};

constexpr std::array<TabNames, 10> kNames{{
    {"tectonic-plates", "tectonic_plates", "Tectonic plates"},
    {"land-value", "land_value", "Land values"},
    {"elevation", "elevation", "Elevation"},
    {"rainfall", "rainfall", "Rainfall"},
    {"hydrology", "hydrology", "Hydrology"},
    {"temperature", "temperature", "Temperature"},
    {"regions", "regions", "Regions"},
    {"biome", "biome", "Biome"},
    {"resources", "resources", "Resources"},
    {"upscale", "upscale", "Upscale"},
}};

const TabNames& names(Tab tab) { return kNames[static_cast<std::size_t>(tab) % kNames.size()]; }

}  // namespace

std::string_view tab_id(Tab tab) { return names(tab).id; }
std::string_view tab_file_stem(Tab tab) { return names(tab).stem; }
std::string_view tab_label(Tab tab) { return names(tab).label; }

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
