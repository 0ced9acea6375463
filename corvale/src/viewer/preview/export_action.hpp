#pragma once
// What "Export PNG" does, without the button.

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// Renders the current tab at world size (running its stage runner once) and
// writes it as "{stem}_seed_{seed}_world_{w}x{h}.png" in the working
// directory. Sets export_path on success, export_error otherwise; never both.
// True when a file was written.
bool export_current_tab(WorldToolApp& app);

}  // namespace corvale::viewer
