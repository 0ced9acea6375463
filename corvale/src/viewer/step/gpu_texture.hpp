#pragma once
// What the tool's texture handles hold: one texture of the GUI shell.

#include "corvale/src/viewer/mod/world_tool_app.hpp"
#include "gui/texture.hpp"

namespace corvale::viewer {

struct GpuTexture {
    gui::Texture texture;
};

}  // namespace corvale::viewer
