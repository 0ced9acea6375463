/*
 * Pins down the exact texts that values of each kind get in a report grid, and that grid_row pairs
 * such a text with an unchanged label.
 */
#include "halvane/src/bin/report/report_grid_row.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace halvane::viewer {
namespace {

TEST(ReportGridRow, ValueTexts) {
    // Texts are compared, not numbers, so NaN can be checked although it equals nothing, itself
    // included. 1e-7f guards against an exponent creeping in.
    const std::pair<float, const char*> floats[] = {
        {3.0f, "3"},          {1.0f, "1"},       {0.1f, "0.1"},  {0.25f, "0.25"},
        {1500000.0f, "1500000"}, {-0.5f, "-0.5"}, {1e-7f, "0.0000001"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (auto [v, text] : floats) EXPECT_EQ(grid_value_text(v), text) << v;
    EXPECT_EQ(grid_value_text(std::uint16_t{65535}), "65535");
    EXPECT_EQ(grid_value_text(std::int64_t{-42}), "-42");
    // The largest 64-bit value would lose digits if it passed through a floating-point type.
    EXPECT_EQ(grid_value_text(std::uint64_t{18446744073709551615ull}), "18446744073709551615");
    EXPECT_EQ(grid_value_text(true), "true");
    EXPECT_EQ(grid_value_text(false), "false");
    EXPECT_EQ(grid_value_text(std::string()), "");
    EXPECT_EQ(grid_value_text(std::string_view("borrowed")), "borrowed");
    // Without the const char* overload, the built-in pointer-to-bool conversion would win over
    // string_view and print "true".
    EXPECT_EQ(grid_value_text("literal"), "literal");  // not taken for a bool
}

TEST(ReportGridRow, ARowKeepsItsLabelAndTheValuesText) {
    EXPECT_EQ(grid_row("Residential capacity", std::uint16_t{4}), (GridRow{"Residential capacity", "4"}));
    EXPECT_EQ(grid_row("Base desire", 0.05f), (GridRow{"Base desire", "0.05"}));
    EXPECT_EQ(grid_row("Inputs", std::string()), (GridRow{"Inputs", ""}));
}

}  // namespace
}  // namespace halvane::viewer
