#pragma once
// How messages show an infinite value read from JSON. JSON has no infinity:
// the text held a number too large for the field's type (the reader keeps
// the infinity), and "inf" would not be what was written.

#include <string_view>

namespace platform {

inline constexpr std::string_view kBeyondF32Text = "a number beyond the 32-bit float range (±3.4028235e38)";
inline constexpr std::string_view kBeyondF64Text = "a number beyond the 64-bit float range (±1.7976931348623157e308)";

}  // namespace platform
