/*
 * Runs one table of byte strings through both valid_utf8 and lossy_utf8, so the two are held to
 * the same idea of what is ill-formed.
 */
#include "pellmark/src/path_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.hpp"

namespace pellmark {
namespace {

TEST(Utf8, ValidityAndLossyText) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // Bytes that begin a possible character but stop short become one U+FFFD together, so E2 82
    // gives one. Bytes that can't begin or continue a legal character get one each: C0 AF gives
    // two and ED A0 80 gives three.
    const Case cases[] = {
        {"", true, ""},
        {"grain.json", true, "grain.json"},
        {"k\xC3\xB6rn", true, "k\xC3\xB6rn"},                      // two-byte
        {"\xE2\x82\xAC", true, "\xE2\x82\xAC"},                    // three-byte
        {"\xF0\x9F\x8C\xBE", true, "\xF0\x9F\x8C\xBE"},            // four-byte
        {"a\xFF" "b", false, "a" + r + "b"},                       // never valid
        {"\xC0\xAF", false, r + r},                                // overlong
        {"\xED\xA0\x80", false, r + r + r},                        // surrogate
        {"\xF4\x90\x80\x80", false, r + r + r + r},                // above U+10FFFF
        {"\xE2\x82", false, r},                                    // truncated at the end
        {"\xE2\x82x", false, r + "x"},                             // truncated before ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::valid_utf8(c.bytes), c.valid) << c.lossy;
        EXPECT_EQ(lossy_utf8(c.bytes), c.lossy);
    }
}

}  // namespace
}  // namespace pellmark
