#pragma once
// What "Export PNG" does, without the button.

#include <cstdint>

#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

// Renders the current tab at world size (running its stage runner once) and
// writes it as "{stem}_seed_{seed}_world_{w}x{h}.png" in the working
// directory. Sets export_path on success, export_error otherwise; never both.
// True when a file was written.
bool export_current_tab(WorldToolApp& app);

// The click: remembers the current tab and its file name for the write,
// which export_step does once "Saving {file}…" has been on screen.
void request_export(WorldToolApp& app);

enum class ExportStep : std::uint8_t { idle, show_saving, written };
// Once a frame: the first frame after the click shows "Saving {file}…"
// (show_saving); the next one writes the file (written; export_path or
// export_error as export_current_tab sets them).
ExportStep export_step(WorldToolApp& app);

}  // namespace corvale::viewer
