#pragma once
// What the side panel's sections do to the state, without their widgets:
// the invalidation of a section's edits and the generate buttons.

#include <cstdint>
#include <optional>

#include "corvale/src/stage/stage.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// The side panel's sections, in panel order.
enum class Section : std::uint8_t {
    tectonic_plates,
    land_value,
    elevation,
    rainfall,
    hydrology,
    temperature,
    regions,
    biome,
    resources,
};

// The first stage a section's edits invalidate. The biome section has none:
// biomes are classified while drawing, so its edits reset the biome view
// and the resources stage instead (biome_settings_committed).
constexpr std::optional<WorldStage> section_stage(Section section) {
    switch (section) {
        case Section::tectonic_plates: return WorldStage::tectonic_plates;
        case Section::land_value: return WorldStage::land_value;
        case Section::elevation: return WorldStage::elevation;
        case Section::rainfall: return WorldStage::rainfall;
        case Section::hydrology: return WorldStage::hydrology;
        case Section::temperature: return WorldStage::temperature;
        case Section::regions: return WorldStage::regions;
        case Section::biome: return std::nullopt;
        case Section::resources: return WorldStage::resources;
    }
    return std::nullopt;
}

// A section's committed edits: invalidates from `pending` (nothing when
// none). True when another frame is to follow (live update on).
bool apply_section_edits(WorldToolApp& app, std::optional<WorldStage> pending);

// A "Generate …" button: invalidates from the stage and starts its runner
// (which first advances the stages before it).
void generate_stage(WorldToolApp& app, WorldStage stage);

}  // namespace corvale::viewer
