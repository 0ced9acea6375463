#pragma once
// The drawn editors of the side panel's sections, on ImGui. Their geometry
// and drag rules are editor_logic.hpp; each returns true when a drag of one
// of its handles ended this frame (the commit of its values).

#include <array>
#include <cstdint>
#include <string_view>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// 320 x 58: the sea and lake spans over 0 to 0.5.
bool inland_water_bar(double& sea_span, double& lake_span);
// 200 x 200: the elevation easing curve and its two control points.
bool curve_editor(std::array<float, 2>& p1, std::array<float, 2>& p2);
// 120 x 120: the wind direction, with the spread as a wedge.
bool wind_dial(float& direction, float spread);
// 220 x 84: the flat and steep river threshold multipliers.
bool river_threshold_editor(float& flat, float& steep);
// 80 x 14 and its percentage; the bar is probed under `name`.
void share_bar(double share, std::array<std::uint8_t, 3> color, std::string_view name);
// The toolkit's sRGB colour button; true when the colour changed.
bool color_button(const char* id, std::array<std::uint8_t, 3>& color);
// The bound editors of a biome's rule: a range slider per bound pair it has
// and its coast distance row; sets `changed` when one committed.
void biome_rule_bounds_editor(BiomeDef& def, bool& changed);
// A texture at its pixel size, scaled down to fit `limit` points a side.
void preview_image(const TextureHandle& texture, float limit);

}  // namespace corvale::viewer
