/*
 * Checks single values of a definition and words the refusals. Each check returns an empty status
 * on success and otherwise one message built from owner and field. Both are put in as given, so
 * quoting a field's name, with field_text, is up to the caller.
 */
#include "pellmark/src/value_bounds.hpp"

#include <cmath>

#include <fmt/format.h>

#include "pellmark/src/number_text.hpp"
#include "platform/overflow_text.hpp"

namespace pellmark {

std::string field_text(std::string_view name) { return fmt::format("`{}`", name); }

std::string value_text(float value) {
    // Both infinities give the same text, without a sign.
    return std::isinf(value) ? std::string(platform::kBeyondF32Text) : shortest_float_text(value);
}

platform::Status check_float(std::string_view owner, std::string_view field, float value, FloatRange range) {
    // Written as negated comparisons so that NaN, which compares false with every number, counts
    // as low. With min 0 and above_min set, 0 is refused; without above_min it passes.
    const bool low = range.above_min ? !(value > range.min) : !(value >= range.min);
    if (std::isfinite(value) && !low && value <= range.max) return {};
    const std::string lower = range.above_min ? fmt::format("above {} and at most", shortest_float_text(range.min))
                                              : fmt::format("from {} to", shortest_float_text(range.min));
    return platform::fail(fmt::format("{} has an invalid {}: {} is not a finite number {} {}", owner, field,
                                      value_text(value), lower, shortest_float_text(range.max)));
}

platform::Status check_text(std::string_view owner, std::string_view field, std::string_view text, bool required) {
    if (required && text.empty()) return platform::fail(fmt::format("{} has an empty {}", owner, field));
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // 0x100 stands for no control character, as no single byte can reach it.
        unsigned code = byte < 0x20 || byte == 0x7F ? byte : 0x100;
        // C1 controls are two bytes in UTF-8: 0xC2 0x80 to 0xC2 0x9F.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            // After C2 the second byte equals the code point, so C2 85 is reported as U+0085.
            if (next >= 0x80 && next <= 0x9F) code = next;
        }
        if (code != 0x100) {
            return platform::fail(
                fmt::format("{} has an invalid {}: it holds the control character U+{:04X}", owner, field, code));
        }
    }
    return {};
}

platform::Status check_integer(std::string_view owner, std::string_view field, std::int64_t value,
                               IntegerRange range) {
    if (value >= range.min && value <= range.max) return {};
    return platform::fail(fmt::format("{} has an invalid {}: {} is not a whole number from {} to {}", owner, field,
                                      value, range.min, range.max));
}

}  // namespace pellmark
