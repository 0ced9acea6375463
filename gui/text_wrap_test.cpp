#include "gui/text_wrap.hpp"

#include <gtest/gtest.h>

namespace gui {
namespace {

// Every byte is a point wide, so widths read as character counts.
float bytes(std::string_view s) { return static_cast<float>(s.size()); }

TEST(TextWrap, LinesBreakOnlyAtSpaces) {
    struct Case {
        const char* what;
        const char* text;
        float width;
        const char* wrapped;
    };
    const Case cases[] = {
        {"a number is never split", "natural +0.65 historical -1.20", 12, "natural\n+0.65\nhistorical\n-1.20"},
        {"words that fit share a line", "Day 12 of 40", 8, "Day 12\nof 40"},
        {"a fitting text is left alone", "Colonies (3)", 20, "Colonies (3)"},
        {"its own breaks are kept", "one two\nthree", 7, "one two\nthree"},
        {"a word wider than a line is broken", "bread_that_does_not_exist (1.00)", 10,
         "bread_that\n_does_not_\nexist\n(1.00)"},
        {"at least a character a line", "abc", 0, "a\nb\nc"},
        {"the empty text", "", 10, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_at_spaces(c.text, c.width, bytes), c.wrapped) << c.what;
}

TEST(TextWrap, ALongWordBreaksBetweenCharactersNotInsideThem) {
    // "ü" takes two bytes; a line of three points holds "aü" but never
    // half of the ü.
    EXPECT_EQ(wrap_at_spaces("aüaü", 3, bytes), "aü\naü");
}

}  // namespace
}  // namespace gui
