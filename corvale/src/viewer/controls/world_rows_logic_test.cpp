/*
 * Table-driven checks of the world rows' rules, run without a window or ImGui context. Each test
 * loops over plain rows of inputs and expected results, so a new case is normally just one more
 * row. Expected texts are compared whole, which pins rounding, arrows and spacing as well as the
 * numbers.
 */
#include "corvale/src/viewer/controls/world_rows_logic.hpp"

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

// The result must not depend on the order of the edits, hence the same pair given both ways round.
// An empty edit list has to leave the stage unset.
TEST(WorldRows, PendingStageKeepsTheEarliestEdit) {
    struct Case {
        std::vector<WorldStage> edits;
        std::optional<WorldStage> expected;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{kWaterLevelStage}, WorldStage::land_value},
        {{kWaterLevelStage, kWorldRowsStage}, WorldStage::tectonic_plates},
        {{kWorldRowsStage, kWaterLevelStage}, WorldStage::tectonic_plates},
        {{WorldStage::resources, WorldStage::rainfall, WorldStage::temperature}, WorldStage::rainfall},
    };
    for (const Case& c : cases) {
        std::optional<WorldStage> pending;
        for (WorldStage k : c.edits) lower_pending_stage(pending, k);
        EXPECT_EQ(pending, c.expected);
    }
}

TEST(WorldRows, SquareWorldCouplesTheSides) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool square;
        WorldSizeEdit edit;
        std::uint32_t want_width, want_height;
        bool invalidates;
    };
    // Sizes are those after the widget wrote its value: in the first row the width is already 300
    // and the height still 200.
    const std::vector<Case> cases = {
        {"dragging the width moves the height, no commit yet", 300, 200, true, {.width_changed = true}, 300, 300,
         false},
        {"release of the width drag commits", 300, 300, true, {.width_committed = true}, 300, 300, true},
        {"editing the height moves the width", 200, 450, true, {.height_changed = true, .height_committed = true},
         450, 450, true},
        {"not square: sides stay apart", 300, 200, false, {.width_changed = true, .width_committed = true}, 300, 200,
         true},
        {"switching Square on squares to the width and invalidates", 300, 200, true, {.square_toggled = true}, 300,
         300, true},
        {"switching Square on when already square changes nothing", 300, 300, true, {.square_toggled = true}, 300,
         300, false},
        {"switching Square off changes nothing", 300, 200, false, {.square_toggled = true}, 300, 200, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Working copies, because the function edits the sides in place and the case is const.
        std::uint32_t w = c.width, h = c.height;
        // This call must come before the two side checks, which read what it wrote.
        EXPECT_EQ(apply_world_size_edit(w, h, c.square, c.edit), c.invalidates);
        EXPECT_EQ(w, c.want_width);
        EXPECT_EQ(h, c.want_height);
    }
}

TEST(WorldRows, ReadOuts) {
    struct Case {
        double zoom;
        std::uint32_t w, h, limit;
        const char* scale;
        const char* grid;
    };
    // Worked row: 1000×250 with limit 512 scales by 0.512, giving 16000 × 0.512 = 8192 cells and a
    // short side of 128. The 300×200 world lies under its limit and stays unscaled. Zoom 0 yields
    // 0 cells and the fallback ratio 1.00, and leaves the grid untouched, since the grid does not
    // use zoom.
    const std::vector<Case> cases = {
        {1.0, 16000, 16000, 1200, "→ generation scale 1200 cells, 1.00× the reference world", "→ 1200×1200"},
        {1.0, 1000, 250, 512, "→ generation scale 8192 cells, 0.03× the reference world", "→ 512×128"},
        {1.0, 300, 200, 512, "→ generation scale 16000 cells, 0.02× the reference world", "→ 300×200"},
        // A limit of 0 counts as 1; each side is at least 1.
        {1.0, 1000, 10, 0, "→ generation scale 16 cells, 0.01× the reference world", "→ 1×1"},
        {0.0, 16000, 16000, 1200, "→ generation scale 0 cells, 1.00× the reference world", "→ 1200×1200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scale_readout_text(c.zoom, c.w, c.h, c.limit), c.scale);
        EXPECT_EQ(generation_limit_readout_text(c.w, c.h, c.limit), c.grid);
    }
}

}  // namespace
}  // namespace corvale::viewer
