#pragma once
// Numbers as the definition messages print them.

#include <string>

namespace pellmark {

// The shortest decimal that reads back as the same f32, in positional
// notation (never an exponent), whole numbers without a fraction part:
// 1.5, 2, 0.25, -0.0000001; inf, -inf and NaN for the others.
std::string shortest_float_text(float value);

}  // namespace pellmark
