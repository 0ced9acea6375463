#pragma once
// The ten layers of the tool. The id is the command line's, the stem the
// exported file's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/stage/stage.hpp"

namespace corvale::viewer {

enum class Tab : std::uint8_t {
    TectonicPlates = 0,
    LandValue = 1,
    Elevation = 2,
    Rainfall = 3,
    Hydrology = 4,
    Temperature = 5,
    Regions = 6,
    Biome = 7,
    Resources = 8,
    Upscale = 9,
};

inline constexpr std::array<Tab, 10> kAllTabs{
    Tab::TectonicPlates, Tab::LandValue, Tab::Elevation, Tab::Rainfall, Tab::Hydrology,
    Tab::Temperature,    Tab::Regions,   Tab::Biome,     Tab::Resources, Tab::Upscale,
};

std::string_view tab_id(Tab tab);         // "tectonic-plates"
std::string_view tab_file_stem(Tab tab);  // "tectonic_plates"
std::string_view tab_label(Tab tab);      // "Tectonic plates" (pipeline list)

// The stage whose output the tab shows: the biome view shows the biome
// table's colouring, the upscale view a reconstruction with no stage of its
// own.
std::optional<WorldStage> tab_shown_stage(Tab tab);
// The stage a tab needs run before it can draw: the biome view needs
// temperature, the resources and upscale views need resources.
WorldStage tab_stage(Tab tab);

// The ten ids in tab order: the possible values of --tab.
std::vector<std::string> tab_value_names();

// The tab whose id is exactly `text` (case matters), or nothing.
std::optional<Tab> parse_tab_arg(std::string_view text);

}  // namespace corvale::viewer
