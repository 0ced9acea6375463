#pragma once
// Line breaks for text wider than its room. Lines break only between
// words, at spaces: a number such as "+0.65" or "1,200" is never split. A
// word wider than the room on its own takes whole lines of it, broken
// between characters (never inside one).

#include <functional>
#include <string>
#include <string_view>

namespace gui {

// Width of a piece of text, in points.
using TextMeasure = std::function<float(std::string_view)>;

// The text with "\n" put where its lines end at `width` points (the text's
// own line breaks kept). Spaces at a break are dropped.
std::string wrap_at_spaces(std::string_view text, float width, const TextMeasure& measure);

}  // namespace gui
