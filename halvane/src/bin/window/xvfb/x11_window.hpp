#pragma once
// Xlib pieces for the window tests, kept out of the tests' own files:
// Xlib's macros (Status, Bool) clash with the project's names.

#include <optional>
#include <string>

namespace halvane::viewer::xvfb {

// The UTF-8 title (_NET_WM_NAME) of a window of the current display.
std::optional<std::string> window_title(void* display, unsigned long window);

// Opens the display of $DISPLAY, finds a top-level window with this title,
// and asks it to close as a window manager would (WM_DELETE_WINDOW).
// False when no such window exists yet.
bool request_close_by_title(const std::string& title);

}  // namespace halvane::viewer::xvfb
