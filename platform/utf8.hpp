#pragma once
// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace platform {

// One code point and the bytes its sequence takes.
struct Utf8Char {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// The well-formed sequence starting at text[i] (i < text.size()); when there
// is none, the error is the length of the maximal ill-formed prefix there
// (at least 1), the bytes one replacement character stands for.
std::expected<Utf8Char, std::size_t> decode_utf8(std::string_view text, std::size_t i);

// Whether the whole text is well-formed.
bool valid_utf8(std::string_view text);

// Appends the encoding of a code point (at most U+10FFFF, not a surrogate).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace platform
