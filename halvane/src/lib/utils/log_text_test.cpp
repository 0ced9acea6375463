/*
 * Checks escaping against a table: control characters, quotes and backslashes are escaped, while
 * plain and non-ASCII text passes through.
 */
#include "halvane/src/lib/utils/log_text.hpp"

#include <gtest/gtest.h>

namespace halvane {
namespace {

TEST(EscapedLogText, Table) {
    struct Case { std::string_view in, out; };
    // The explicit length 9 keeps the trailing NUL, which a plain literal would lose.
    const Case cases[] = {
        {"Aldmark Dominion", "Aldmark Dominion"},
        {"Ald\nmark INFO forged", "Ald\\nmark INFO forged"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
        {std::string_view("\x1b[31mred\0", 9), "\\u001b[31mred\\u0000"},
        {"Hallowmère", "Hallowmère"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(escaped_log_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace halvane
