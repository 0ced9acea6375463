#pragma once
// Writes a window screenshot as an 8-bit RGBA PNG, for the window tests that
// leave pictures for a person to look at.

#include <string>

#include "gui/color_image.hpp"

namespace gui::testing {

// False when the file cannot be created or written.
bool write_screenshot_png(const std::string& path, const RgbaImage& image);

}  // namespace gui::testing
