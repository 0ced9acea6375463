#pragma once
// A CLI11 check for options that take a plain decimal number within their
// unsigned type. CLI11 on its own lets "+5", "0x10" and saturated
// out-of-range values through and reads a leading 0 as octal; the text
// handed on to its conversion is the value's own decimal form, so "010" is
// ten.

#include <charconv>
#include <limits>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

namespace platform {

template <class T>
CLI::Validator unsigned_decimal() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) return fmt::format("{} is not an unsigned decimal number", text);
            T value{};
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc::result_out_of_range || end != text.data() + text.size()) {
                return fmt::format("{} is out of range (at most {})", text, std::numeric_limits<T>::max());
            }
            text = fmt::format("{}", value);
            return {};
        },
        "", "");
}

}  // namespace platform
