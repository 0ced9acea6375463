/*
 * Pins the exact wording of the pipeline texts, including where seconds give way to milliseconds
 * and where the two tab lists differ.
 */
#include "corvale/src/viewer/preview/pipeline_text.hpp"

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

TEST(PipelineText, StageTimes) {
    // 0.999999 lies below the one-second cut, so it stays in milliseconds and rounds up to
    // 1000.00; 62.5 shows that seconds are not split into minutes.
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1.00s"}, {1.75, "1.75s"}, {0.25, "250.00ms"}, {0.0, "0.00ms"}, {0.999999, "1000.00ms"}, {62.5, "62.50s"},
    };
    for (const auto& [t, text] : cases) EXPECT_EQ(format_stage_time(t), text) << t;
}

TEST(PipelineText, LabelsOfTheTwoLists) {
    EXPECT_EQ(pipeline_list_label(Tab::Biome), "Biome");
    EXPECT_EQ(tab_strip_label(Tab::Biome), "Biomes");
    // Land values stands for the labels that both lists share.
    EXPECT_EQ(pipeline_list_label(Tab::LandValue), "Land values");
    EXPECT_EQ(tab_strip_label(Tab::LandValue), "Land values");
    EXPECT_EQ(tab_strip_label(Tab::Upscale), "Upscale");
}

TEST(PipelineText, CaptionsAndNames) {
    EXPECT_EQ(stage_caption_text("Elevation", 0.5), "Elevation\nBuild time: 500.00ms");
    EXPECT_EQ(stage_caption_text("Elevation", std::nullopt), "Elevation\nNot generated yet");
    EXPECT_EQ(export_file_name("elevation", 42, 512, 512), "elevation_seed_42_world_512x512.png");
    // 1.5f is exact in binary, so the percentage has no rounding to hide.
    EXPECT_EQ(zoom_hint_text(1.5f), "150%  (scroll to zoom, drag to pan, double-click to reset)");
}

}  // namespace
}  // namespace corvale::viewer
