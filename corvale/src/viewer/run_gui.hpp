#pragma once
// The tool's GUI launch: the window of the GUI shell's OpenGL runner, whose
// creator builds the application state once the window exists.

#include <cstdint>
#include <optional>

#include "platform/error.hpp"

namespace corvale::viewer {

// Opens the window and returns when it has closed; the runner's failure (no
// display, no OpenGL context) comes back as a one-message error.
platform::Status run_gui(std::optional<std::uint64_t> seed);

}  // namespace corvale::viewer
