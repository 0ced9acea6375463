#pragma once
// The ranges the numbers of a definition must lie in to mean anything, and
// the one message that names the definition, the field and the value.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/error.hpp"

namespace pellmark {

struct FloatRange {
    float min = 0.0f;
    float max = 0.0f;
    bool above_min = false;  // min itself is outside the range
};

struct IntegerRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
};

// Generous caps that keep every product of prices, quantities and people
// far inside the 64-bit money range, and a city's plots cheap to cut.
inline constexpr float kMaxDefinitionQuantity = 1.0e6f;
inline constexpr std::int64_t kMaxConstructionCost = 1'000'000'000;
inline constexpr std::int64_t kMaxPlotSide = 64;

inline constexpr FloatRange kPositiveQuantity{0.0f, kMaxDefinitionQuantity, true};
inline constexpr FloatRange kQuantity{0.0f, kMaxDefinitionQuantity};
inline constexpr FloatRange kUnitShare{0.0f, 1.0f};
inline constexpr FloatRange kAffinityWeight{-kMaxDefinitionQuantity, kMaxDefinitionQuantity};

// A field's name as the messages show it: `base_price`.
std::string field_text(std::string_view name);

// A number as the messages show it: its shortest digits, or, for the
// infinity the reader makes of a number beyond the 32-bit range, that.
std::string value_text(float value);

// Fails unless `value` is finite and within `range`, with
// "{owner} has an invalid {field}: {value} is not a finite number from
// {min} to {max}" ("above {min} and at most {max}" when min is excluded).
// `owner` names the definition ("good `grain`"), `field` the field
// ("`base_price`", "`inputs` quantity of `iron`").
platform::Status check_float(std::string_view owner, std::string_view field, float value, FloatRange range);

// Fails when `text` holds a control character (U+0000 to U+001F, U+007F to
// U+009F), which no name shows or logs as written: "{owner} has an invalid
// {field}: it holds the control character U+000A". With `required`, an
// empty text fails too: "{owner} has an empty {field}".
platform::Status check_text(std::string_view owner, std::string_view field, std::string_view text, bool required);

// The same for an integer: "... {value} is not a whole number from {min} to {max}".
platform::Status check_integer(std::string_view owner, std::string_view field, std::int64_t value,
                               IntegerRange range);

}  // namespace pellmark
