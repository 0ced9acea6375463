#pragma once
// The text styles the report and the inspector lay their labels out in:
// plain, heading, strong, weak, small and monospace, and one colour of
// their own. Each wraps at spaces where it would run out of room. GUI
// thread only.

#include <cstdint>
#include <string_view>

namespace halvane::viewer {

void heading_label(std::string_view text);
void strong_label(std::string_view text);
void weak_label(std::string_view text);
void small_label(std::string_view text);
void monospace_label(std::string_view text);
// 8-bit RGB, fully opaque.
void coloured_label(std::string_view text, std::uint8_t r, std::uint8_t g, std::uint8_t b);

}  // namespace halvane::viewer
