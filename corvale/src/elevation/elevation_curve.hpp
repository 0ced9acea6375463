#pragma once
// The mountain height curve: a cubic Bezier from (0, 0) to (1, 1) with two
// inner control points, evaluated at x by solving for the curve parameter.

#include <array>

namespace corvale {

float elevation_curve(float x, std::array<float, 2> p1, std::array<float, 2> p2);

}  // namespace corvale
