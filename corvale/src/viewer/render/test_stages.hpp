#pragma once
// The real generation stages chained on a small world, as the tool's
// runners chain them, for tests that need genuine stage outputs.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

#include "corvale/src/testing/stage_outputs.hpp"
#include "corvale/src/viewer/render/rgba_image.hpp"

namespace corvale::viewer {
inline void PrintTo(const Rgba& c, std::ostream* os) {
    *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}
}  // namespace corvale::viewer

namespace corvale::viewer::render_testing {

using corvale::testing::StageOutputs;
using corvale::testing::small_world_settings;

// The outputs of the settings' chain; a failed stage fails the test.
inline std::shared_ptr<const StageOutputs> run_stages(const WorldSettings& settings) {
    auto outputs = corvale::testing::run_stage_outputs(settings);
    EXPECT_TRUE(outputs.has_value()) << outputs.error().full();
    if (!outputs) return std::make_shared<StageOutputs>();
    return std::make_shared<const StageOutputs>(std::move(*outputs));
}

// A 64 x 64 world generated at its own size, computed once per program.
inline const StageOutputs& small_stages() {
    static const std::shared_ptr<const StageOutputs> stages = run_stages(small_world_settings(64, 64, 1200, 11));
    return *stages;
}

inline bool same_image(const RgbaImage& a, const RgbaImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

inline Rgba pixel_at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    return load_pixel(image, std::size_t{y} * image.width + x);
}

}  // namespace corvale::viewer::render_testing
