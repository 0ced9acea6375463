// The viewer's settlement report and industry graph in its real window
// under Xvfb (see CMakeLists.txt): a scripted session around the viewer's
// own application feeds the pointer and text through the GLFW input
// backend, checks the state after each step and saves screenshots. The
// viewer reads a copy of the shipped definitions, which the script edits
// and then breaks before pressing "Reload JSON".
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "gui/runner.hpp"
#include "gui/ui_style.hpp"
#include "gui/testing/screenshot_png.hpp"
#include "gui/testing/scripted_session.hpp"
#include "halvane/src/bin/graph/industry_graph_layout.hpp"
#include "halvane/src/bin/window/viewer_app.hpp"

extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);

namespace halvane::viewer {
namespace {

namespace fs = std::filesystem;

// "Ziegelhütte Süd", as it is written into the copied file.
constexpr const char* kRenamedName = "Ziegelh\xc3\xbc" "tte S\xc3\xbc" "d";
const std::string kRenamed = std::string("\"name\": \"") + kRenamedName + "\"";

fs::path shot_dir() {
    const char* out = std::getenv("HALVANE_SCREENSHOT_DIR");
    return out != nullptr ? fs::path(out) : fs::temp_directory_path();
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class PanelsSession : public gui::testing::ScriptedSession {
public:
    PanelsSession(gui::CreationContext& context, Cli cli, fs::path data, bool& finished)
        : ScriptedSession({.max_frames = 600,
                           .time_limit = std::nullopt,
                           .click = {.settle_frames = 2, .release = true}}),
          viewer_(create_viewer_app(context, std::move(cli))), data_(std::move(data)), done_(finished) {
        build_script();
    }
    ~PanelsSession() override { gui::set_ui_fonts(nullptr); }

    void update(gui::Frame& frame) override {
        if (!typed_.empty()) ImGui::GetIO().AddInputCharactersUTF8(std::exchange(typed_, std::string()).c_str());
        ImGui::GetIO().MouseWheel += std::exchange(scroll_, 0.0f);
        viewer_->update(frame);
        run_script(frame);
        done_ = completed();
        frame.request_repaint();
    }

private:
    ViewerState& state() { return viewer_->state(); }
    IndustryGraphState& graph() { return viewer_->state().industry_graph; }

    // The screen centre of a building's box on the canvas.
    ImVec2 building_centre(const std::string& id) {
        const auto& r = probe_.rects.at("industry_graph_canvas");
        const auto layout = industry_graph_layout(graph().goods, graph().business_kinds);
        for (std::size_t k = 0; k < graph().business_kinds.size(); ++k) {
            if (graph().business_kinds[k].id != id) continue;
            const auto p = layout.building_positions[k];
            return ImVec2((p[0] + graph().pan[0] + 95.0f) * graph().zoom + r[0],
                          (p[1] + graph().pan[1] + 36.0f) * graph().zoom + r[1]);
        }
        ADD_FAILURE() << "no building " << id;
        return ImVec2(0, 0);
    }
    std::optional<std::size_t> building_index(const std::string& id) {
        for (std::size_t k = 0; k < graph().business_kinds.size(); ++k) {
            if (graph().business_kinds[k].id == id) return k;
        }
        return std::nullopt;
    }

    void screenshot(const std::string& stem) {
        const std::string file = (shot_dir() / ("halvane_panels_" + stem + ".png")).string();
        once("screenshot " + stem, [this, file] {
            frame_->request_screenshot([this, file](gui::RgbaImage im) {
                EXPECT_TRUE(gui::testing::write_screenshot_png(file, im)) << file;
                shots_.push_back(file);
            });
        });
        wait_frames(2);
    }
    // Real input through the X server.
    void xdotool(const std::string& args) { gui::testing::xdotool(args); }

    // Text for the next frame: ImGui drops queued characters at the end of
    // every frame, so they go into the IO before the UI reads it.
    void type(const std::string& text) {
        once("type " + text, [this, text] { typed_ += text; });
        wait_frames(2);
    }

    void build_script() {
        add("the first world's snapshot", [this] { return state().snapshot != nullptr; });
        wait_frames(3);
        // The report: open sections whose contents matter most.
        check("report shows the first settlement", [this] {
            EXPECT_TRUE(probe_.rects.contains("settlement_chooser"));
            // A new world selects its first settlement.
            EXPECT_EQ(state().selection, state().snapshot->settlements[0].id);
        });
        screenshot("report");
        // The closed sections opened and the open ones closed, from the
        // bottom up so that each header is still where it was drawn.
        for (const char* header : {"Culture", "Expansion", "Institutions", "Trade", "Goods and prices", "Buildings by type"})
            click(std::string("report_section/") + header);
        // ImGui scrolls its areas while it starts a frame, so the wheel comes
        // through the X server.
        once("scroll the report", [this] {
            const ImVec2 c = centre("settlement_chooser");
            xdotool("mousemove --window " + std::to_string(glfwGetX11Window(glfw_)) + " " +
                    std::to_string(int(c.x)) + " " + std::to_string(int(c.y) + 400));
            xdotool("click --repeat 8 --delay 20 5");
        });
        wait_frames(4);
        check("the report scrolled", [this] { EXPECT_FALSE(probe_.rects.contains("settlement_chooser/0")); });
        screenshot("report_sections");
        once("scroll back", [this] { xdotool("click --repeat 30 --delay 5 4"); });
        wait_frames(4);
        check("a world of several settlements", [this] { ASSERT_GT(state().snapshot->settlements.size(), 1u); });
        click("settlement_chooser");
        wait_frames(2);
        click("settlement_chooser/1");
        check("the chooser picked settlement 1", [this] { EXPECT_EQ(state().selection, state().snapshot->settlements[1].id); });
        screenshot("report_second");
        // The world-wide lists at the report's end: long lines wrap inside
        // the panel, and an open list stays open as the days change it.
        once("scroll the report to its end", [] {
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (std::string(w->Name).find("settlement_report_scroll") != std::string::npos) ImGui::SetScrollY(w, w->ScrollMax.y);
        });
        wait_frames(3);
        click("report_section/Civilization attitudes");
        click("report_section/Treaties and access");
        wait_frames(2);
        check("the lists wrap inside the panel", [this] {
            const auto& line = probe_.rects.at("report_line/Civilization attitudes/0");
            const auto& chooser = probe_.rects.at("settlement_chooser");
            EXPECT_LE(line[2], chooser[2] + 1.0f);
            EXPECT_GT(line[3] - line[1], 1.5f * gui::kBodyFontSize);
        });
        once("scroll to the end again", [] {
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
                if (std::string(w->Name).find("settlement_report_scroll") != std::string::npos) ImGui::SetScrollY(w, w->ScrollMax.y);
        });
        wait_frames(3);
        screenshot("report_lists");

        // The industry graph, from the left panel's toggle.
        click("industry_graph");
        wait_frames(2);
        check("graph shown with the copied definitions", [this] {
            EXPECT_TRUE(state().graph_view);
            EXPECT_FALSE(graph().load_error);
            EXPECT_GT(graph().business_kinds.size(), 10u);
        });
        screenshot("graph");
        // Zoom out over the canvas: the wheel stops at 0.35.
        once("point at the canvas", [this] { move_to(centre("industry_graph_canvas")); });
        wait_frames(2);
        for (int i = 0; i < 12; ++i) {
            once("wheel down", [this] { scroll_ -= 1.0f; });
            wait_frames(1);
        }
        check("the zoom stopped at its floor", [this] { EXPECT_FLOAT_EQ(graph().zoom, 0.35f); });
        screenshot("graph_overview");
        click("graph_reset_view");
        check("reset view", [this] { EXPECT_EQ(graph().zoom, 1.0f); });
        click_at([this] { return building_centre("brickworks"); }, "the brickworks");
        check("the brickworks is selected", [this] {
            ASSERT_TRUE(graph().selection);
            EXPECT_EQ(graph().selection, GraphNode::building(*building_index("brickworks")));
            EXPECT_TRUE(probe_.rects.contains("graph_clear_selection"));
        });
        screenshot("graph_brickworks_chain");

        // A search in capitals and outside ASCII.
        click("building_search");
        type("MILL");
        once("forget old widgets", [this] { probe_.rects.clear(); });
        wait_frames(2);
        check("the search filters the list", [this] {
            EXPECT_EQ(graph().search, "MILL");
            EXPECT_TRUE(probe_.rects.contains("building_list/windmill"));
            EXPECT_FALSE(probe_.rects.contains("building_list/bakery"));
        });
        screenshot("graph_search");

        // Edit the copy: a new name, then "Reload JSON".
        once("rename the brickworks", [this] {
            const fs::path file = data_ / "halvane/business_kinds/brickworks.json";
            std::string json = read_file(file);
            const std::string from = "\"name\": \"Brickworks\"";
            const auto at = json.find(from);
            ASSERT_NE(at, std::string::npos);
            json.replace(at, from.size(), kRenamed);
            write_file(file, json);
        });
        once("forget old widgets", [this] { probe_.rects.clear(); });
        wait_frames(1);
        click("graph_reload_json");
        check("the valid reload replaced the state", [this] {
            EXPECT_FALSE(graph().load_error);
            EXPECT_FALSE(graph().selection);
            EXPECT_TRUE(graph().search.empty());
            const auto k = building_index("brickworks");
            ASSERT_TRUE(k);
            EXPECT_EQ(graph().business_kinds[*k].name, kRenamedName);
        });
        click_at([this] { return building_centre("brickworks"); }, "the renamed brickworks");
        screenshot("graph_reloaded");

        // Break a file: the lists stay, the error shows in the top bar.
        once("break the smithy", [this] { write_file(data_ / "halvane/business_kinds/smithy.json", "{ \"id\": \"smithy\", "); });
        click("graph_reload_json");
        wait_frames(2);
        check("the broken reload kept the lists and shows its error", [this] {
            ASSERT_TRUE(graph().load_error);
            EXPECT_TRUE(graph().load_error->starts_with("industry graph could not load business definitions: "))
                << *graph().load_error;
            EXPECT_NE(graph().load_error->find("smithy.json"), std::string::npos);
            EXPECT_TRUE(graph().selection);  // kept with the lists
            EXPECT_TRUE(building_index("smithy"));
            EXPECT_TRUE(probe_.rects.contains("industry_graph_error"));
        });
        screenshot("graph_reload_failed");
    }

    std::unique_ptr<ViewerApp> viewer_;
    fs::path data_;
    std::string typed_;
    float scroll_ = 0.0f;  // wheel notches for the next frame
    bool& done_;
    std::vector<std::string> shots_;
};

// The data folder the viewer reads first: "data" beside the running
// program, here the test itself.
fs::path data_beside_executable() { return fs::read_symlink("/proc/self/exe").parent_path() / "data"; }

TEST(XvfbPanels, ReportAndIndustryGraphSession) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const char* source = std::getenv("TARNHOLLOW_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    // A copy of the shipped definitions that the script edits; the worker
    // reads it too, once, for the first world.
    const fs::path data = data_beside_executable();
    fs::remove_all(data);
    fs::create_directories(data / "halvane");
    fs::copy(fs::path(source) / "data/halvane", data / "halvane", fs::copy_options::recursive);

    Cli cli;
    cli.seed = 1;
    cli.world_chunks = 64;
    cli.paused = true;
    bool completed = false;
    const auto status = gui::run_native(kViewerAppName, viewer_window_options(), [&](gui::CreationContext& context) {
        return std::make_unique<PanelsSession>(context, cli, data, completed);
    });
    fs::remove_all(data);
    ASSERT_TRUE(status) << status.error().full();
    EXPECT_TRUE(completed) << "the script did not run to its end";
}

}  // namespace
}  // namespace halvane::viewer
