#pragma once
// What an integer field accepts as typed text. The text field of an integer
// drag value silently drops every character outside digits and + - * / .,
// so "1e30" would read 130, and a number too big for the value saturates;
// the rows refuse such an entry instead and keep the value it started from.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace corvale::viewer {

// Characters an entry of a whole number may hold: digits, and blanks round
// them.
constexpr bool whole_number_character(char32_t c) { return (c >= U'0' && c <= U'9') || c == U' ' || c == U'\t'; }

// The whole number the text reads (blanks round it allowed), or none when it
// holds anything else or does not fit T. An empty text reads as none too.
template <class T, class Char>
constexpr std::optional<T> read_whole_number(std::basic_string_view<Char> text) {
    std::size_t i = 0, end = text.size();
    while (i < end && (text[i] == Char(' ') || text[i] == Char('\t'))) ++i;
    while (end > i && (text[end - 1] == Char(' ') || text[end - 1] == Char('\t'))) --end;
    if (i == end) return std::nullopt;
    T value = 0;
    for (; i < end; ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        if (c < U'0' || c > U'9') return std::nullopt;
        const T digit = static_cast<T>(c - U'0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10) return std::nullopt;
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

}  // namespace corvale::viewer
