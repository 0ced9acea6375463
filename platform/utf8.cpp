/*
 * Converts between UTF-8 bytes and code points. The decoder takes the sequence length and the
 * second byte's range from the lead byte, then folds in the continuation bytes; validation repeats
 * that from one sequence to the next. The encoder does no checking and relies on its caller for a
 * valid code point.
 */
#include "platform/utf8.hpp"

#include <cstdint>

namespace platform {

std::expected<Utf8Char, std::size_t> decode_utf8(std::string_view text, std::size_t i) {
    // Plain char may be signed, so without the cast bytes from 0x80 up could compare as negative.
    auto at = [&](std::size_t k) -> std::uint8_t { return static_cast<std::uint8_t>(text[k]); };
    const std::uint8_t b0 = at(i);
    if (b0 < 0x80) return Utf8Char{b0, 1};
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    // C0 and C1 could only begin overlong forms. Below, E0 and F0 raise the lower bound for the
    // same reason, ED shuts out surrogates and F4 shuts out values above U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 == 0xE0) { len = 3; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) len = 3;
    else if (b0 == 0xED) { len = 3; hi = 0x9F; }
    else if (b0 >= 0xEE && b0 <= 0xEF) len = 3;
    else if (b0 == 0xF0) { len = 4; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
    else if (b0 == 0xF4) { len = 4; hi = 0x8F; }
    else return std::unexpected(std::size_t{1});
    // Keeps the lead byte's payload bits: for E2 82 AC the mask is 0x0F, and cp goes 0x2, 0x82,
    // 0x20AC.
    char32_t cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= text.size()) return std::unexpected(k);
        const std::uint8_t b = at(i + k);
        const std::uint8_t l = (k == 1) ? lo : 0x80;
        const std::uint8_t h = (k == 1) ? hi : 0xBF;
        // The k bytes before this one fitted; the offending byte is left out because it may start
        // a sequence itself.
        if (b < l || b > h) return std::unexpected(k);
        cp = (cp << 6) | (b & 0x3F);
    }
    return Utf8Char{cp, len};
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = decode_utf8(text, i);
        if (!c) return false;
        i += c->length;
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace platform
