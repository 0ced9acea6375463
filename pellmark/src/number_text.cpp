/*
 * Prints a float by taking the shortest round-trip digits from std::to_chars and placing the
 * decimal point itself, since the scientific form carries an exponent.
 */
#include "pellmark/src/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace pellmark {

std::string shortest_float_text(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form: d[.ddd]e±XX.
    char buf[64];
    // Without a precision argument to_chars gives the fewest digits that read back as the same
    // value.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    if (!sci.empty() && sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    const std::size_t e = sci.find('e');
    const std::string_view mantissa = sci.substr(0, e);
    // The copy supplies the terminating zero that atoi needs; the view has none.
    const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    // The decimal point sits after `point` digits.
    const int point = exponent + 1;
    if (digits == "0") {
        out += '0';
    } else if (point <= 0) {
        out += "0.";
        // 1e-7 has point -6: six zeros, then the digit, giving 0.0000001.
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        // 123456.7 has digits 1234567 and point 6.
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

}  // namespace pellmark
