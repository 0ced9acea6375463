// The tool's application object driven through ImGui frames without a
// display: input is set on ImGui's IO between frames and the widgets are
// found through the widget probe.
#include "corvale/src/viewer/window/world_tool_window.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <thread>

#include <imgui.h>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/viewer/preview/layer_images.hpp"
#include "corvale/src/viewer/preview/stage_summary.hpp"
#include "corvale/src/viewer/preview/stage_times.hpp"
#include "corvale/src/viewer/preview/view_state.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"
#include "gui/headless.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {
namespace {

constexpr int kKeyLeft = 263;
constexpr int kKeyRight = 262;

class WindowFrames : public ::testing::Test {
protected:
    explicit WindowFrames(ImVec2 size = ImVec2(1280, 800)) : gui_(size) {
        gui::set_widget_probe(&probe_);
        ImGuiIO& io = gui_.io();
        io.KeyMap[ImGuiKey_LeftArrow] = kKeyLeft;
        io.KeyMap[ImGuiKey_RightArrow] = kKeyRight;
        io.MousePos = ImVec2(-1, -1);
    }
    ~WindowFrames() override {
        gui::set_widget_probe(nullptr);
        // A stage started by the frames must not outlive the process's
        // statics (its pool would go under it at exit).
        for (int i = 0; i < 20000 && running_stage_workers() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    WorldToolApp& app() { return window_.state(); }

    // One frame; true when the window asked for another frame by itself
    // during it (requests of earlier frames are dropped first).
    bool frame() {
        gui_.repaint().frame_started(std::chrono::steady_clock::now() + std::chrono::hours(1));
        gui_.frame([&](gui::Frame& f) { window_.update(f); });
        return gui_.repaint().next().has_value();
    }

    // Frames a few milliseconds apart until `done`; false after 20 s.
    bool frames_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    ImVec2 centre(const std::string& name) {
        const auto it = probe_.rects.find(name);
        if (it == probe_.rects.end()) {
            ADD_FAILURE() << "no widget " << name;
            return ImVec2(-1, -1);
        }
        const auto& r = it->second;
        return ImVec2((r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f);
    }

    void click(const std::string& name) {
        ImGuiIO& io = gui_.io();
        io.MousePos = centre(name);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }

    void press(int key) {
        gui_.io().KeysDown[key] = true;
        frame();
        gui_.io().KeysDown[key] = false;
        frame();
    }

    bool shown_texture(Tab tab) {
        const TextureHandle* slot = layer_texture_slot(app(), tab);
        return slot != nullptr && *slot;
    }

    gui::HeadlessGui gui_;
    gui::WidgetProbe probe_;
    WorldToolWindow window_{testing::small_app(64, 64, 64, 7)};
};

TEST_F(WindowFrames, AsksForFramesOnlyWhileTheShownLayerWaits) {
    // A frame that leaves the plates pending asks for the next one (a fast
    // worker may already have been collected within the first frame).
    const bool asked = frame();
    if (app().tectonic_plates.slot.pending) {
        EXPECT_TRUE(asked) << "the plates are pending on the plates tab";
    }
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::TectonicPlates); }));
    // Land value and everything after it stay pending: nothing will start
    // them while the plates are shown, so no frame is asked for.
    ASSERT_TRUE(app().land_value.slot.pending);
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());

    // Holding a widget: the runner keeps drawing while a button is held,
    // the window itself asks for nothing.
    ImGuiIO& io = gui_.io();
    io.MousePos = centre("Water level");
    frame();
    io.MouseDown[0] = true;
    EXPECT_FALSE(frame());
    EXPECT_FALSE(frame());
    io.MouseDown[0] = false;
    frame();  // the release commits and invalidates from land value
    io.MousePos = ImVec2(-1, -1);
    EXPECT_FALSE(frame()) << "land value is pending again, but the plates tab does not wait for it";

    press(kKeyRight);  // land value now waits
    EXPECT_EQ(app().current_tab, Tab::LandValue);
    const bool waiting = frame();
    if (app().land_value.slot.pending) {
        EXPECT_TRUE(waiting);
    }
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::LandValue); }));
    EXPECT_FALSE(frame());
}

TEST_F(WindowFrames, ArrowKeysStepTabsUnlessAFieldIsEdited) {
    frame();
    app().view_zoom = 3.0f;
    app().view_pan = {5.0f, 6.0f};
    press(kKeyLeft);
    EXPECT_EQ(app().current_tab, Tab::TectonicPlates) << "nothing before the first tab";
    press(kKeyRight);
    EXPECT_EQ(app().current_tab, Tab::LandValue);
    EXPECT_EQ(app().view_zoom, 1.0f);
    EXPECT_EQ(app().view_pan, (std::array<float, 2>{0.0f, 0.0f}));

    ImGuiIO& io = gui_.io();
    gui_.io().KeysDown[kKeyLeft] = true;
    gui_.io().KeysDown[kKeyRight] = true;
    frame();
    io.KeysDown[kKeyLeft] = io.KeysDown[kKeyRight] = false;
    frame();
    EXPECT_EQ(app().current_tab, Tab::LandValue) << "both keys at once do nothing";

    // Ctrl-click turns "Water level" into a text field with keyboard focus.
    io.MousePos = centre("Water level");
    io.KeyCtrl = true;
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    io.KeyCtrl = false;
    frame();
    ASSERT_TRUE(io.WantTextInput);
    press(kKeyRight);
    EXPECT_EQ(app().current_tab, Tab::LandValue);
}

TEST_F(WindowFrames, WaterLevelDragInvalidatesFromLandValueOnRelease) {
    app().current_tab = Tab::LandValue;
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::LandValue); }));
    const std::uint64_t generation = app().settings_generation;
    const float before = app().water_level_threshold;

    ImGuiIO& io = gui_.io();
    const ImVec2 c = centre("Water level");
    io.MousePos = c;
    frame();
    io.MouseDown[0] = true;
    for (int i = 1; i <= 4; ++i) {
        io.MousePos = ImVec2(c.x + 5.0f * i, c.y);
        frame();
        EXPECT_TRUE(app().land_value.slot.output.has_value()) << "no invalidation during the drag";
    }
    EXPECT_GT(app().water_level_threshold, before);
    EXPECT_EQ(app().settings_generation, generation);
    io.MouseDown[0] = false;
    frame();
    EXPECT_EQ(app().settings_generation, generation + 1);
    EXPECT_FALSE(app().tectonic_plates.slot.pending) << "the plates keep their output";
    EXPECT_TRUE(app().tectonic_plates.slot.output.has_value());
    EXPECT_TRUE(app().land_value.slot.pending || app().land_value.slot.worker.has_value());
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::LandValue); })) << "the shown layer regenerates";
    EXPECT_EQ(app().settings_generation, generation + 1);
}

TEST_F(WindowFrames, GenerateAllRunsTheWholeChainFromAnyTab) {
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::TectonicPlates); }));
    click("Generate all");
    ASSERT_TRUE(frames_until([&] { return app().resources.slot.output.has_value(); }));
    for (WorldStage stage : kWorkerStages) EXPECT_TRUE(stage_summary(app(), stage).has_output) << stage_name(stage);
    EXPECT_EQ(app().current_tab, Tab::TectonicPlates);
    frame();
    EXPECT_FALSE(window_.generating());
    EXPECT_FALSE(frame()) << "idle once everything is generated";
}

TEST_F(WindowFrames, EveryEmptyViewNamesTheRunningStage) {
    // The plates of the default world at a small scale run for most of a
    // minute: long enough to look at every view while they run.
    WorldSettings big = load_default_world_settings();
    big.seed = 7;
    big.zoom = 0.05;
    apply_world_settings(app(), big);
    const struct {
        const char* view;
        Tab tab;
        bool classification = false;
        bool profile = false;
    } views[] = {
        {"plates", Tab::TectonicPlates},
        {"upscale", Tab::Upscale},
        {"biome", Tab::Biome},
        {"classification plot", Tab::Biome, true},
        {"elevation profile", Tab::Biome, false, true},
    };
    for (const auto& v : views) {
        select_tab(app(), v.tab);
        app().biome_cache.show_classification_plot = v.classification;
        app().biome_cache.show_elevation_profile = v.profile;
        probe_.rects.clear();
        frame();
        ASSERT_TRUE(app().tectonic_plates.slot.worker) << v.view;
        EXPECT_TRUE(probe_.rects.contains("stage_status")) << v.view;
        const auto text = running_stage_text(app(), v.tab, StageClock::now());
        ASSERT_TRUE(text) << v.view;
        EXPECT_TRUE(text->starts_with("Generating tectonic plates…")) << *text;
        EXPECT_TRUE(total_generation_time(app(), StageClock::now()).running) << v.view;
    }
    // Back to the small world: the long run stops at its next check and the
    // fresh plates follow it.
    apply_world_settings(app(), corvale::testing::small_world_settings(64, 64, 64, 7));
    select_tab(app(), Tab::TectonicPlates);
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::TectonicPlates); }));
}

TEST_F(WindowFrames, PipelineListSelectsATabAndResetsTheView) {
    frame();
    app().view_zoom = 2.0f;
    click("pipeline:Elevation");
    EXPECT_EQ(app().current_tab, Tab::Elevation);
    EXPECT_EQ(app().view_zoom, 1.0f);
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::Elevation); }));
}

TEST_F(WindowFrames, LabelsFitTheirPanelsAtTheDefaultWidth) {
    // The longest values the rows show: a 20-digit seed, a long scale
    // read-out; and the elevation mesh with its height slider.
    app().seed = 18446744073709551615u;
    app().world_width = 4294967295u;
    app().world_height = 1u;
    app().square_world = false;
    app().zoom = 0.123456789;
    app().elevation.show_mesh = true;
    app().current_tab = Tab::Elevation;
    app().live_update = false;
    frame();
    frame();
    const auto rect = [&](const char* name) {
        const auto it = probe_.rects.find(name);
        EXPECT_NE(it, probe_.rects.end()) << name;
        return it == probe_.rects.end() ? std::array<float, 4>{} : it->second;
    };
    const float settings_right = rect("##settings_splitter")[0];
    const float pipeline_left = rect("##pipeline_splitter")[2];
    const float window_right = 1280.0f;
    for (const char* name : {"Seed", "Randomize", "Scale read-out", "Generation limit read-out", "World width",
                             "height", "Square"}) {
        SCOPED_TRACE(name);
        EXPECT_LE(rect(name)[2], settings_right) << name;
    }
    const auto seed = rect("Seed");
    EXPECT_GE(seed[2] - seed[0], ImGui::CalcTextSize("18446744073709551615").x) << "the seed shows whole";
    const auto mesh = rect("Mesh height");
    EXPECT_GE(mesh[0], pipeline_left);
    EXPECT_LE(mesh[2], window_right - ImGui::GetStyle().WindowPadding.x);
}

TEST_F(WindowFrames, SettingsKeepTheirWidthAsSectionsOpenAndTheirEditorsFit) {
    app().live_update = false;
    frame();
    frame();
    const auto right_edge = [&] { return probe_.rects.at("settings:visible")[2]; };
    const float closed = right_edge();
    click("section:Hydrology");  // far taller than the window
    frame();
    EXPECT_FLOAT_EQ(right_edge(), closed) << "the scrollbar's room is kept";
    click("section:Hydrology");
    click("section:Land value");
    frame();
    EXPECT_FLOAT_EQ(right_edge(), closed);
    // The inland water bar ends inside the column, handles and all.
    ASSERT_TRUE(probe_.rects.contains("inland_water_bar"));
    EXPECT_LE(probe_.rects.at("inland_water_bar")[2], right_edge());
    EXPECT_LE(probe_.rects.at("inland:lake")[2], right_edge());
    EXPECT_GE(probe_.rects.at("inland:sea")[0], probe_.rects.at("inland_water_bar")[0]);
}

TEST_F(WindowFrames, LongLabelsAndTheDrainagePreviewStayInsideTheSettingsColumn) {
    app().live_update = false;
    // A drainage preview of a 1200-cell generation grid.
    const std::vector<std::uint8_t> rgba(std::size_t{1200} * 1200 * 4, 200);
    app().hydrology.river_network_preview =
        rgba_to_texture(gui_.textures(), "hydrology-river-network-preview", 1200, 1200, rgba);
    frame();
    frame();
    const auto right_edge = [&] { return probe_.rects.at("settings:visible")[2]; };
    click("section:Rainfall");
    frame();
    const char* spread = "label:Spread (degrees blended around the heading)";
    ASSERT_TRUE(probe_.rects.contains(spread));
    EXPECT_LE(probe_.rects.at(spread)[2], right_edge()) << "wrapped beside the dial, not cut";
    EXPECT_GT(probe_.rects.at(spread)[3] - probe_.rects.at(spread)[1], 1.5f * gui::kBodyFontSize);
    click("section:Rainfall");
    click("section:Hydrology");
    frame();
    ASSERT_TRUE(probe_.rects.contains("hydrology-river-network-preview"));
    const auto& preview = probe_.rects.at("hydrology-river-network-preview");
    EXPECT_LE(preview[2], right_edge());
    EXPECT_FLOAT_EQ(preview[2] - preview[0], preview[3] - preview[1]) << "the aspect kept";
}

TEST_F(WindowFrames, ThePipelineRowWrapsInsideANarrowLayerColumn) {
    app().live_update = false;
    frame();
    frame();
    // Both side columns dragged as wide as they go (the window clamps them).
    app().panel_widths[0] = 1.0e4f;
    app().panel_widths[2] = 1.0e4f;
    frame();
    frame();
    const auto& button = probe_.rects.at("Export PNG");
    EXPECT_GE(button[0], probe_.rects.at("##settings_splitter")[2]);
    EXPECT_LE(button[2], probe_.rects.at("##pipeline_splitter")[0]) << "the button is inside its column";
    // It answers a click: the export is asked for (and would be written two
    // frames on; none follows).
    ImGuiIO& io = gui_.io();
    io.MousePos = centre("Export PNG");
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    EXPECT_TRUE(app().export_pending.has_value());
}

TEST_F(WindowFrames, TheBiomeHintWrapsInsideTheSettingsColumn) {
    app().live_update = false;
    frame();
    frame();
    click("section:Biome");
    frame();
    ASSERT_TRUE(probe_.rects.contains("biome_shares_hint"));
    const auto& hint = probe_.rects.at("biome_shares_hint");
    EXPECT_LE(hint[2], probe_.rects.at("settings:visible")[2]);
    EXPECT_GT(hint[3] - hint[1], 1.5f * gui::kBodyFontSize) << "on more than one line";
}

TEST_F(WindowFrames, TheZoomLineOfTheFlatViewSitsOnABacking) {
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::TectonicPlates); }));
    frame();
    EXPECT_FALSE(probe_.rects.contains("zoom line backing")) << "no zoom line at the fitted view";
    app().view_zoom = 2.46f;
    probe_.rects.clear();
    frame();
    ASSERT_TRUE(probe_.rects.contains("zoom line backing"));
    const auto& back = probe_.rects.at("zoom line backing");
    const auto& area = probe_.rects.at("layer_area");
    EXPECT_GE(back[0], area[0]);
    EXPECT_GE(back[1], area[1]);
    EXPECT_LE(back[2], area[2]);
    EXPECT_GT(back[2] - back[0], 100.0f) << "the whole line's width";
}

class NarrowWindowFrames : public WindowFrames {
protected:
    NarrowWindowFrames() : WindowFrames(ImVec2(650, 800)) {}
};

TEST_F(NarrowWindowFrames, TabStripSelectsATab) {
    frame();
    EXPECT_EQ(probe_.rects.count("pipeline:Elevation"), 0u) << "no pipeline column in the narrow layout";
    click("strip:Biomes");
    EXPECT_EQ(app().current_tab, Tab::Biome);
    ASSERT_TRUE(frames_until([&] { return shown_texture(Tab::Biome); }));
}

}  // namespace
}  // namespace corvale::viewer
