/*
 * Checks that encoding and decoding agree for each sequence length, and that ill-formed input
 * reports the right prefix length.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Utf8, EncodesAndDecodesEachLength) {
    // U+FFFF is the last three-byte code point and U+10FFFF the last of all.
    for (const char32_t cp : {U'\u0041', U'\u00F6', U'\u20AC', U'\uFFFF', U'\U0001F53D', U'\U0010FFFF'}) {
        std::string text;
        append_utf8(text, cp);
        const auto c = decode_utf8(text, 0);
        ASSERT_TRUE(c.has_value()) << static_cast<std::uint32_t>(cp);
        EXPECT_EQ(c->code_point, cp);
        EXPECT_EQ(c->length, text.size());
        EXPECT_TRUE(valid_utf8(text));
    }
}

TEST(Utf8, IllFormedPrefixLengths) {
    struct Case {
        std::string bytes;
        std::size_t invalid;
    };
    // F4 90 fails on the second byte, so only the lead counts. E2 82 gives 2 whether the text ends
    // or an x follows.
    const Case cases[] = {
        {"\xFF", 1}, {"\xC0\xAF", 1}, {"\xED\xA0\x80", 1}, {"\xF4\x90\x80\x80", 1},
        {"\xE2\x82", 2}, {"\xE2\x82x", 2}, {"\xF0\x9F\x8C", 3},
    };
    for (const Case& c : cases) {
        const auto d = decode_utf8(c.bytes, 0);
        ASSERT_FALSE(d.has_value()) << c.bytes;
        EXPECT_EQ(d.error(), c.invalid) << c.bytes;
        EXPECT_FALSE(valid_utf8(c.bytes));
    }
}

}  // namespace
}  // namespace platform
