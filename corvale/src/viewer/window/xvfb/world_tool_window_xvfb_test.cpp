// The tool's real window under Xvfb (see CMakeLists.txt): a scripted session
// that feeds the pointer and keys through the GLFW input backend, checks the
// state after each step and saves screenshots to /tmp. The NoDisplay test
// runs the same launch without any display.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The 3D view's OpenGL header comes before GLFW's.
#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/testing/stage_outputs.hpp"
#include "corvale/src/viewer/controls/editor_logic.hpp"
#include "corvale/src/viewer/controls/settings_files.hpp"
#include "corvale/src/viewer/export/save_png.hpp"
#include "corvale/src/viewer/mesh3d/gl_terrain_mesh.hpp"
#include "corvale/src/viewer/mod/invalidation.hpp"
#include "corvale/src/viewer/mod/stage_runners.hpp"
#include "corvale/src/viewer/preview/hover_readout.hpp"
#include "corvale/src/viewer/preview/layer_images.hpp"
#include "corvale/src/viewer/preview/layer_options_logic.hpp"
#include "corvale/src/viewer/preview/stage_summary.hpp"
#include "corvale/src/viewer/preview/stage_times.hpp"
#include "corvale/src/viewer/preview/view_state.hpp"
#include "corvale/src/viewer/preview/view_transform.hpp"
#include "corvale/src/viewer/step/texture_upload.hpp"
#include "corvale/src/viewer/window/world_tool_window.hpp"
#include "gui/testing/scripted_session.hpp"
#include "platform/log.hpp"

// GLFW's native X11 access and the two Xlib calls that read a window's
// title, declared here: the headers' macros (Status, Bool) clash with ours.
struct _XDisplay;
extern "C" _XDisplay* glfwGetX11Display(void);
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
extern "C" int XFetchName(_XDisplay* display, unsigned long window, char** name);
extern "C" int XFree(void* data);

namespace corvale::viewer {
namespace {

namespace fs = std::filesystem;

WorldSettings small_world() { return corvale::testing::small_world_settings(128, 128, 128, 7); }

enum class Session { Layers, Views, Sections, LongStage, MeshInput, MeshDoubleClicks };

// The session around the tool's own application object.
class ScriptedWindow : public gui::testing::ScriptedSession {
public:
    ScriptedWindow(gui::CreationContext& context, Session session)
        : ScriptedSession({.max_frames = 600,
                           .time_limit = std::nullopt,
                           .click = {.settle_frames = 1, .release = false}}) {
        auto app = create_world_tool_app(context, std::uint64_t{7});
        window_.reset(static_cast<WorldToolWindow*>(app.release()));
        apply_world_settings(window_->state(), small_world());
        if (session == Session::Layers) {
            build_script();
        } else if (session == Session::Views) {
            build_views_script();
        } else if (session == Session::LongStage) {
            build_long_stage_script();
        } else if (session == Session::MeshInput || session == Session::MeshDoubleClicks) {
            build_mesh_input_script(session == Session::MeshDoubleClicks);
        } else {
            build_sections_script();
        }
    }
    void update(gui::Frame& frame) override {
        // ImGui clears the wheel at the end of every frame, so a scroll is
        // put into this frame's IO before the tool reads it.
        ImGui::GetIO().MouseWheel += std::exchange(scroll_, 0.0f);
        window_->update(frame);
        run_script(frame);
        if (!idle_) frame.request_repaint();
    }

    const std::vector<std::string>& screenshots() const { return shots_; }

private:
    WorldToolApp& app() { return window_->state(); }

    bool shown_texture(Tab tab) {
        const TextureHandle* slot = layer_texture_slot(app(), tab);
        return slot != nullptr && *slot;
    }

    // The flat image as the layer view draws it this frame.
    ScreenRect shown_image(Tab tab) {
        const auto& r = probe_.rects.at("layer_area");
        const gui::Texture t = texture_of(*layer_texture_slot(app(), tab));
        const Point2 size{static_cast<float>(t.width()), static_cast<float>(t.height())};
        const float base = fit_scale({r[2] - r[0], r[3] - r[1]}, size);
        return image_rect({(r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f}, app().view_pan, app().view_zoom, size, base);
    }
    float shown_scale(Tab tab) {
        const auto& r = probe_.rects.at("layer_area");
        const gui::Texture t = texture_of(*layer_texture_slot(app(), tab));
        return fit_scale({r[2] - r[0], r[3] - r[1]}, {float(t.width()), float(t.height())}) * app().view_zoom;
    }

    // ---- script building blocks ----
    void wait_until(std::string name, std::function<bool()> done) { add(std::move(name), std::move(done)); }
    void screenshot(const std::string& file) {
        once("screenshot " + file, [this, file] {
            frame_->request_screenshot([this, file](gui::RgbaImage im) {
                const auto saved = save_png(file, im.bytes, im.width, im.height);
                EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error());
                shots_.push_back(file);
            });
        });
        wait_frames(1);
    }
    void tap_key(int glfw_key) {
        once("key down", [this, glfw_key] { key(glfw_key, GLFW_PRESS); });
        wait_frames(1);
        once("key up", [this, glfw_key] { key(glfw_key, GLFW_RELEASE); });
        wait_frames(1);
    }
    // Presses on `widget`, moves by (dx, dy) in `steps` frames, releases.
    void drag(const std::string& widget, float dx, float dy, int steps,
              const std::function<void()>& while_held = {}) {
        auto from = std::make_shared<ImVec2>();
        once("point at " + widget, [this, widget, from] {
            *from = centre(widget);
            move_to(*from);
        });
        wait_frames(1);
        once("hold", [this] {
            held_ = true;
            press();
        });
        wait_frames(1);
        for (int i = 1; i <= steps; ++i) {
            once("move", [this, from, dx, dy, i, steps] {
                move_to(from->x + dx * float(i) / float(steps), from->y + dy * float(i) / float(steps));
            });
            wait_frames(1);
        }
        if (while_held) once("while held", while_held);
        once("release", [this] {
            held_ = false;
            release();
        });
        wait_frames(2);
    }

    // Scrolls the side panel until the widget lies well inside the window.
    void show(const std::string& widget) {
        add("scroll to " + widget, [this, widget] {
            const auto it = probe_.rects.find(widget);
            if (it == probe_.rects.end()) return false;
            const float cy = (it->second[1] + it->second[3]) / 2.0f;
            const float bottom = ImGui::GetIO().DisplaySize.y - 60.0f;
            if (cy >= 40.0f && cy <= bottom) return true;
            // ImGui forgets a wheel turn given in the middle of a frame, so
            // the panel is scrolled directly.
            for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                const std::string name = w->Name;
                if (name.find("/settings_") == std::string::npos) continue;
                ImGui::SetScrollY(w, std::max(0.0f, w->Scroll.y + (cy > bottom ? 60.0f : -60.0f)));
            }
            return false;
        });
        wait_frames(1);
    }
    void show_and_click(const std::string& widget) {
        show(widget);
        click(widget);
    }

    void build_script() {
        wait_until("first frame", [] { return true; });
        once("window title and size", [this] {
            int w = 0, h = 0;
            glfwGetWindowSize(glfw_, &w, &h);
            EXPECT_EQ(w, 1280);
            EXPECT_EQ(h, 800);
            char* name = nullptr;
            XFetchName(glfwGetX11Display(), glfwGetX11Window(glfw_), &name);
            EXPECT_STREQ(name, "Tarnhollow Vennick Viewer Tool");
            if (name != nullptr) XFree(name);
            EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1280.0f);
        });

        // The plates are generated and shown on their own.
        wait_until("plates shown", [this] { return shown_texture(Tab::TectonicPlates); });
        wait_frames(2);
        once("wide layout", [this] {
            EXPECT_EQ(probe_.rects.count("pipeline:Elevation"), 1u);
            EXPECT_TRUE(app().land_value.slot.pending) << "later stages wait for their tab";
        });
        screenshot("/tmp/vennick_window_plates.png");

        // Right arrow: land value.
        tap_key(GLFW_KEY_RIGHT);
        once("arrow key stepped", [this] { EXPECT_EQ(app().current_tab, Tab::LandValue); });
        wait_until("land value shown", [this] { return shown_texture(Tab::LandValue); });

        // The pipeline list: elevation.
        click("pipeline:Elevation");
        once("list selected", [this] { EXPECT_EQ(app().current_tab, Tab::Elevation); });
        wait_until("elevation shown", [this] { return shown_texture(Tab::Elevation); });
        wait_frames(1);

        // Pan by dragging, then zoom by scrolling over the image.
        drag("layer_area", 40.0f, 25.0f, 5);
        once("panned", [this] {
            EXPECT_NEAR(app().view_pan[0], 40.0f, 0.5f);
            EXPECT_NEAR(app().view_pan[1], 25.0f, 0.5f);
            EXPECT_EQ(app().view_zoom, 1.0f);
        });
        once("scroll", [this] { scroll_ = 2.0f; });
        wait_frames(2);
        once("zoomed", [this] { EXPECT_NEAR(app().view_zoom, std::exp(0.0015f * 100.0f), 1e-3f); });
        screenshot("/tmp/vennick_window_elevation_zoomed.png");

        // Export PNG writes the tab's file in the working directory.
        click("Export PNG");
        once("exported", [this] {
            EXPECT_EQ(app().export_path, "elevation_seed_7_world_128x128.png");
            EXPECT_FALSE(app().export_error) << app().export_error.value_or("");
            EXPECT_TRUE(fs::exists("elevation_seed_7_world_128x128.png"));
        });

        // Dragging "Water level": nothing is invalidated until the release,
        // then land value onward; the shown layer is generated again.
        auto generation = std::make_shared<std::uint64_t>();
        once("before the water level drag", [this, generation] { *generation = app().settings_generation; });
        drag("Water level", 20.0f, 0.0f, 4, [this, generation] {
            EXPECT_EQ(app().settings_generation, *generation) << "no invalidation while dragging";
            EXPECT_GT(app().water_level_threshold, 0.5f);
        });
        once("water level committed", [this, generation] {
            EXPECT_EQ(app().settings_generation, *generation + 1);
            EXPECT_TRUE(app().tectonic_plates.slot.output.has_value()) << "the plates stay";
            EXPECT_FALSE(app().tectonic_plates.slot.pending);
        });
        wait_until("elevation regenerated", [this] { return shown_texture(Tab::Elevation); });

        // Narrow layout: the tab strip.
        once("narrow window", [this] { glfwSetWindowSize(glfw_, 650, 800); });
        wait_until("narrow layout", [this] {
            return ImGui::GetIO().DisplaySize.x == 650.0f && probe_.rects.count("strip:Biomes") == 1;
        });
        wait_frames(2);
        click("strip:Biomes");
        once("strip selected", [this] { EXPECT_EQ(app().current_tab, Tab::Biome); });
        wait_until("biomes shown", [this] { return shown_texture(Tab::Biome); });
        wait_frames(1);
        once("hover the biomes", [this] { move_to(centre("layer_area")); });
        wait_frames(2);
        once("biome read-out", [this] {
            const ImVec2 p = ImGui::GetIO().MousePos;
            const auto readout = biome_hover_readout(app(), p.x, p.y, shown_image(Tab::Biome), shown_scale(Tab::Biome));
            ASSERT_TRUE(readout);
            EXPECT_EQ(readout->lines[1].rfind("elevation", 0), 0u);
        });
        screenshot("/tmp/vennick_window_narrow_biomes.png");

        // Right arrow again: resources, generated on demand.
        tap_key(GLFW_KEY_RIGHT);
        once("resources tab", [this] { EXPECT_EQ(app().current_tab, Tab::Resources); });
        wait_until("resources shown", [this] { return shown_texture(Tab::Resources); });
        once("hover the resources", [this] { move_to(centre("layer_area")); });
        wait_frames(2);
        once("resource read-out", [this] {
            const ImVec2 p = ImGui::GetIO().MousePos;
            const auto readout =
                resource_hover_readout(app(), p.x, p.y, shown_image(Tab::Resources), shown_scale(Tab::Resources));
            ASSERT_TRUE(readout);
            EXPECT_EQ(readout->lines[0].rfind("cell (", 0), 0u);
        });
        screenshot("/tmp/vennick_window_narrow_resources.png");

        // Back to the wide layout; "Generate all" from the plates tab after
        // an edit brings every stage up to date.
        once("wide window", [this] { glfwSetWindowSize(glfw_, 1280, 800); });
        wait_until("wide layout", [this] { return probe_.rects.count("pipeline:Tectonic plates") == 1 &&
                                                 ImGui::GetIO().DisplaySize.x == 1280.0f; });
        wait_frames(2);
        click("pipeline:Tectonic plates");
        once("invalidate from land value", [this] {
            EXPECT_EQ(app().current_tab, Tab::TectonicPlates);
            invalidate_from(app(), WorldStage::land_value);
        });
        wait_frames(3);
        once("later stages wait", [this] { EXPECT_TRUE(app().resources.slot.pending); });
        click("Generate all");
        wait_until("everything generated", [this] {
            for (WorldStage s : kWorkerStages)
                if (!stage_summary(app(), s).has_output) return false;
            return true;
        });
        wait_frames(3);
        screenshot("/tmp/vennick_window_generated_all.png");
    }

    // A gesture through the X server on `widget`, sent once the window
    // idles (tried again when the server hands it over too late, see
    // idle_xdotool_until); `done` holds when it has had its effect. The
    // window asks for no frames of its own meanwhile.
    void x_when_idle(const std::string& name, const std::string& widget, const std::string& action,
                     std::function<bool()> done) {
        once("point at " + widget + " for " + name, [this, widget] {
            gui::testing::xdotool("mousemove --window " + std::to_string(glfwGetX11Window(glfw_)) + " " +
                                  std::to_string(std::lround(centre(widget).x)) + " " +
                                  std::to_string(std::lround(centre(widget).y)));
        });
        wait_frames(2);
        once("idle for " + name, [this] { idle_ = true; });
        idle_xdotool_until(name, action, std::move(done), 4);
        once("after " + name, [this] { idle_ = false; });
    }

    // The 3D view with every frame slow: moving the pointer over it copies
    // its picture instead of drawing the mesh again, and (with
    // `double_clicks`) double clicks sent while the window idles are still
    // double clicks.
    void build_mesh_input_script(bool double_clicks) {
        wait_until("first frame", [] { return true; });
        once("elevation mesh", [this] {
            select_tab(app(), Tab::Elevation);
            app().elevation.show_mesh = true;
        });
        wait_until("mesh drawn", [this] {
            return app().mesh3d && app().mesh3d->terrain_mesh && app().mesh3d->callback_ran->load() &&
                   app().mesh3d->gl->mesh != nullptr;
        });
        wait_frames(4);
        // From here on every frame is as costly as one of the 3D view on a
        // slow software renderer.
        once("slow frames", [this] { set_frame_delay(std::chrono::milliseconds(400)); });
        auto drawn = std::make_shared<std::uint64_t>();
        once("meshes drawn so far", [this, drawn] { *drawn = app().mesh3d->gl->mesh->meshes_drawn; });
        for (int i = 0; i < 10; ++i) {
            once("pointer move", [this, i] {
                const ImVec2 c = centre("mesh3d_area");
                move_to(c.x + 12.0f * float(i), c.y + 5.0f * float(i));
            });
            wait_frames(1);
        }
        once("no mesh drawn for the moves", [this, drawn] {
            EXPECT_EQ(app().mesh3d->gl->mesh->meshes_drawn, *drawn);
            EXPECT_TRUE(app().mesh3d->gl->mesh->picture.content.has_value()) << "the picture is used";
        });
        screenshot("/tmp/vennick_mesh_hovered.png");
        if (!double_clicks) return;

        // A double click 90 ms apart opens a number field for typing.
        show_and_click("section:Tectonic plates");
        wait_frames(2);
        show("Number of plates");
        x_when_idle("double click on the field", "Number of plates", "click --repeat 2 --delay 90 1",
                    [] { return ImGui::GetIO().WantTextInput; });
        screenshot("/tmp/vennick_mesh_field_open.png");
        tap_key(GLFW_KEY_ESCAPE);
        once("field closed", [] { EXPECT_FALSE(ImGui::GetIO().WantTextInput); });

        // A double click on the mesh resets the camera.
        once("turn the camera", [this] {
            app().mesh3d->camera->yaw = 0.4f;
            app().mesh3d->camera->pitch = 0.2f;
        });
        wait_frames(2);
        x_when_idle("double click on the mesh", "mesh3d_area", "click --repeat 2 --delay 90 1", [this] {
            return app().mesh3d->camera->yaw == -0.7f && app().mesh3d->camera->pitch == 0.55f;
        });
    }

    // The plots, the upscaled tile view and the 3D view.
    // A stage that takes the better part of a minute (the default world at
    // scale 0.05): the view names it while it runs; an edit cancels it and
    // the fresh run's result comes; the window then closes while another
    // long run is under way, which cancels that one too.
    void build_long_stage_script() {
        wait_until("plates of the small world", [this] { return shown_texture(Tab::TectonicPlates); });
        const auto long_run = [this] {
            WorldSettings big = load_default_world_settings();
            big.seed = 7;
            big.zoom = 0.05;
            apply_world_settings(app(), big);
        };
        once("scale 0.05", long_run);
        wait_until("the view says what runs", [this] {
            const auto text = running_stage_text(app(), Tab::TectonicPlates, StageClock::now());
            return probe_.rects.contains("stage_status") && text && text->starts_with("Generating tectonic plates…");
        });
        screenshot("/tmp/vennick_long_stage_running.png");
        once("back to the small world", [this] { apply_world_settings(app(), small_world()); });
        // The abandoned run stops at its next check; the fresh one follows.
        wait_until("fresh plates", [this] { return shown_texture(Tab::TectonicPlates); });
        once("nothing left running", [] { EXPECT_EQ(running_stage_workers(), 0u); });
        once("scale 0.05 again", long_run);
        wait_until("running again", [this] { return app().tectonic_plates.slot.worker.has_value(); });
        once("close", [this] { frame_->request_close(); });
        add("closing", [] { return false; });
    }

    void build_views_script() {
        wait_until("first frame", [] { return true; });
        once("biome tab", [this] { select_tab(app(), Tab::Biome); });
        wait_until("biomes and their statistics", [this] {
            return shown_texture(Tab::Biome) && app().biome_cache.biome_cell_counts.has_value();
        });
        once("classification plot on", [this] {
            app().biome_cache.show_classification_plot = true;
            classification_plot_committed(app());
        });
        wait_frames(3);
        once("rule regions uploaded", [this] {
            EXPECT_TRUE(app().biome_cache.rule_regions_texture);
            EXPECT_FALSE(app().biome_cache.climate_samples->empty());
        });
        screenshot("/tmp/vennick_views_classification.png");
        once("elevation profile on", [this] {
            app().biome_cache.show_elevation_profile = true;
            elevation_profile_committed(app());
            EXPECT_FALSE(app().biome_cache.show_classification_plot);
        });
        wait_frames(3);
        screenshot("/tmp/vennick_views_elevation_profile.png");

        // The upscaled tile view: fitted on its first frame, zoomed by the
        // wheel, the marker dragged from the view's centre.
        once("upscale tab", [this] {
            app().biome_cache.show_elevation_profile = false;
            app().chunk_size = 16;
            select_tab(app(), Tab::Upscale);
        });
        wait_until("upscale view drawn", [this] { return static_cast<bool>(app().upscale_texture); });
        wait_frames(2);
        auto fitted = std::make_shared<double>();
        once("fitted", [this, fitted] {
            EXPECT_TRUE(app().upscale_tiles_per_point.fitted);
            *fitted = app().upscale_tiles_per_point.value;
            EXPECT_EQ(app().upscale_center, (std::array<double, 2>{64.0 * 16.0, 64.0 * 16.0}));
            const gui::Texture t = texture_of(app().upscale_texture);
            const auto& r = probe_.rects.at("upscale_area");
            EXPECT_EQ(t.width(), static_cast<std::uint32_t>(std::lround(r[2] - r[0])));
        });
        screenshot("/tmp/vennick_views_upscale.png");
        once("point at the view", [this] { move_to(centre("upscale_area")); });
        wait_frames(1);
        once("scroll", [this] { scroll_ = 3.0f; });
        wait_frames(3);
        once("zoomed in", [this, fitted] {
            EXPECT_NEAR(app().upscale_tiles_per_point.value, *fitted / std::exp(0.0015 * 150.0), 1e-9);
        });
        auto target = std::make_shared<std::array<double, 2>>();
        once("before the marker drag", [this, target] { *target = *app().upscale_target; });
        drag("upscale_area", 30.0f, 20.0f, 5, [this] { EXPECT_TRUE(app().upscale_marker_grabbed); });
        wait_frames(2);
        once("marker moved", [this, target] {
            EXPECT_GT((*app().upscale_target)[0], (*target)[0]);
            EXPECT_GT((*app().upscale_target)[1], (*target)[1]);
            EXPECT_EQ(app().upscale_center, (std::array<double, 2>{64.0 * 16.0, 64.0 * 16.0}));
        });
        screenshot("/tmp/vennick_views_upscale_zoomed.png");

        // The hydrology layer as a 3D mesh with its rivers.
        once("hydrology mesh", [this] {
            select_tab(app(), Tab::Hydrology);
            app().hydrology.show_rivers = true;
            app().hydrology.show_mesh = true;
        });
        wait_until("mesh drawn", [this] {
            return app().mesh3d && app().mesh3d->terrain_mesh && app().mesh3d->callback_ran->load() &&
                   app().mesh3d->gl->mesh != nullptr;
        });
        wait_frames(3);
        once("no notice", [this] {
            EXPECT_FALSE(app().mesh3d->setup_error->text) << app().mesh3d->setup_error->text.value_or("");
            EXPECT_EQ(app().mesh3d->mesh_key->options, 1u);
        });
        screenshot("/tmp/vennick_views_3d.png");
        auto camera = std::make_shared<OrbitCamera>();
        once("before orbiting", [this, camera] { *camera = *app().mesh3d->camera; });
        drag("mesh3d_area", 80.0f, -30.0f, 8);
        once("orbited", [this, camera] {
            const OrbitCamera& now = *app().mesh3d->camera;
            EXPECT_LT(now.yaw, camera->yaw - 0.4f);
            EXPECT_GT(now.pitch, camera->pitch + 0.1f);
            EXPECT_EQ(now.distance, camera->distance);
            *camera = now;
        });
        once("point at the mesh", [this] { move_to(centre("mesh3d_area")); });
        wait_frames(1);
        once("scroll", [this] { scroll_ = 4.0f; });
        wait_frames(3);
        once("zoomed", [this, camera] {
            EXPECT_NEAR(app().mesh3d->camera->distance, camera->distance * std::exp(-0.0015f * 200.0f), 1e-3f);
        });
        screenshot("/tmp/vennick_views_3d_orbited.png");

        // Keys: nothing for the camera until the view was clicked; then the
        // arrows orbit instead of switching tabs, Home resets.
        click("mesh3d_area");
        once("focused", [this, camera] {
            EXPECT_TRUE(app().mesh3d->keyboard_focus);
            *camera = *app().mesh3d->camera;
        });
        once("hold left", [this] { key(GLFW_KEY_LEFT, GLFW_PRESS); });
        wait_frames(4);
        once("release left", [this] { key(GLFW_KEY_LEFT, GLFW_RELEASE); });
        wait_frames(1);
        once("orbited by keys", [this, camera] {
            EXPECT_EQ(app().current_tab, Tab::Hydrology);
            EXPECT_GT(app().mesh3d->camera->yaw, camera->yaw + 0.1f);
        });
        tap_key(GLFW_KEY_HOME);
        once("reset", [this] {
            const OrbitCamera& c = *app().mesh3d->camera;
            EXPECT_EQ(c.yaw, -0.7f);
            EXPECT_EQ(c.pitch, 0.55f);
            EXPECT_EQ(c.distance, 2.4f * app().mesh3d->terrain_mesh->radius);
        });

        // A context without vertex arrays: the set-up fails, the view says
        // so and the program carries on; with them back it draws again.
        auto capture = std::make_shared<platform::log::Capture>();
        once("no vertex arrays", [this] {
            auto api = std::make_shared<GlApi>(*context_gl_api());
            api->gen_vertex_arrays = nullptr;
            api->bind_vertex_array = nullptr;
            set_mesh3d_gl_api_override(api);
            replace_mesh3d_view(app());
        });
        wait_until("set-up failed", [this] {
            return app().mesh3d && app().mesh3d->setup_error->text.has_value();
        });
        wait_frames(3);
        once("unavailable", [this, capture] {
            EXPECT_EQ(*app().mesh3d->setup_error->text, "Unable to create VertexArray object");
            EXPECT_FALSE(app().mesh3d->gl->mesh);
            EXPECT_FALSE(
                capture->with_message("3D terrain mesh shader/buffer setup failed: Unable to create VertexArray object")
                    .empty());
        });
        screenshot("/tmp/vennick_views_3d_unavailable.png");
        once("vertex arrays back", [] { set_mesh3d_gl_api_override(nullptr); });
        wait_until("set-up again", [this] { return app().mesh3d->gl->mesh != nullptr; });
        once("error cleared", [this] { EXPECT_FALSE(app().mesh3d->setup_error->text); });
    }

    // Every section of the side panel opened in turn; the drawn editors
    // dragged; a setting saved to and reloaded from a temporary folder.
    void build_sections_script() {
        const fs::path folder = fs::current_path() / "defaults";
        fs::create_directories(folder);
        const SettingsFiles files{(folder / "default_settings.json").string(), (folder / "resources.json").string()};
        window_->set_settings_files(files);
        wait_until("first frame", [] { return true; });
        once("tall window", [this] { glfwSetWindowSize(glfw_, 1280, 1060); });
        wait_until("tall layout", [] { return ImGui::GetIO().DisplaySize.y == 1060.0f; });
        once("elevation tab", [this] { select_tab(app(), Tab::Elevation); });
        wait_until("elevation shown", [this] { return shown_texture(Tab::Elevation); });
        wait_frames(2);

        const auto open = [this](const std::string& title) {
            show_and_click("section:" + title);
            wait_frames(2);
        };
        const auto expect_widgets = [this](std::string name, std::vector<std::string> widgets) {
            once("widgets of " + name, [this, widgets] {
                for (const std::string& w : widgets) EXPECT_EQ(probe_.rects.count(w), 1u) << w;
            });
        };
        const auto close = [this, open](const std::string& title) {
            open(title);
            once("closed " + title, [this] { probe_.rects.clear(); });
            wait_frames(2);
        };

        open("Tectonic plates");
        expect_widgets("plates", {"Minimum distance", "Number of plates", "Generate tectonic plates"});
        close("Tectonic plates");

        open("Land value");
        expect_widgets("land value", {"inland_water_bar", "inland:sea", "inland:lake", "land-mask-preview",
                                      "Generate land values"});
        // The preview comes once land value has been generated.
        wait_until("mask preview uploaded", [this] {
            const gui::Texture t = texture_of(app().land_value.land_mask_preview);
            return t.width() == 128u && t.height() == 128u;
        });
        screenshot("/tmp/vennick_sections_land_value.png");
        // The lake handle: committed once, on release; land value onward.
        auto generation = std::make_shared<std::uint64_t>();
        auto lake = std::make_shared<double>();
        once("before the lake drag", [this, generation, lake] {
            *generation = app().settings_generation;
            *lake = app().land_value.settings.inland_lake_max_span;
        });
        show("inland:lake");
        drag("inland:lake", 32.0f, 0.0f, 4, [this, generation] {
            EXPECT_EQ(app().settings_generation, *generation) << "nothing while dragging";
        });
        once("lake span committed", [this, generation, lake] {
            // 32 points along the handles' track, which is the bar less a
            // handle's radius at each end.
            const auto& bar = probe_.rects.at("inland_water_bar");
            const double track = (bar[2] - bar[0]) - 2.0 * kInlandHandleRadius;
            EXPECT_NEAR(app().land_value.settings.inland_lake_max_span, *lake + 32.0 / track * 0.5, 1e-6);
            EXPECT_EQ(app().settings_generation, *generation + 1);
            EXPECT_TRUE(app().tectonic_plates.slot.output) << "the plates stay";
        });
        close("Land value");

        // The curve editor: the elevation layer is generated again and
        // differs from before.
        wait_until("elevation shown again", [this] { return shown_texture(Tab::Elevation); });
        auto before = std::make_shared<std::vector<float>>();
        once("elevation before", [this, before] {
            const auto& e = app().elevation.slot.output->elevation;
            before->assign(e.begin(), e.end());
        });
        open("Elevation");
        expect_widgets("elevation", {"curve_editor", "curve_p1", "curve_p2", "Ocean depth", "Generate elevation"});
        auto p1 = std::make_shared<std::array<float, 2>>();
        once("before the curve drag", [this, generation, p1] {
            *generation = app().settings_generation;
            *p1 = app().elevation.settings.curve_p1;
        });
        show("curve_p1");
        drag("curve_p1", 30.0f, -40.0f, 5, [this, generation] {
            EXPECT_EQ(app().settings_generation, *generation) << "nothing while dragging";
        });
        once("curve point committed", [this, generation, p1] {
            EXPECT_NEAR(app().elevation.settings.curve_p1[0], (*p1)[0] + 0.15f, 1e-4f);
            EXPECT_NEAR(app().elevation.settings.curve_p1[1], (*p1)[1] + 0.2f, 1e-4f);
            EXPECT_EQ(app().settings_generation, *generation + 1);
            EXPECT_TRUE(app().land_value.slot.output) << "land value stays";
        });
        wait_until("elevation regenerated", [this] { return shown_texture(Tab::Elevation); });
        once("elevation changed", [this, before] {
            const auto& e = app().elevation.slot.output->elevation;
            ASSERT_EQ(e.size(), before->size());
            EXPECT_FALSE(std::equal(e.begin(), e.end(), before->begin())) << "the new curve shows";
        });
        screenshot("/tmp/vennick_sections_elevation.png");
        // Both coast handles at the minimum: a drag to the right takes the
        // upper one, so neither value is out of reach.
        once("coast handles together", [this] {
            app().elevation.settings.mountain_coast_start = 0.0f;
            app().elevation.settings.mountain_coast_full = 0.0f;
        });
        wait_frames(2);
        show("range:mountain_coast:upper");
        screenshot("/tmp/vennick_sections_coast_together.png");
        drag("range:mountain_coast:upper", 40.0f, 0.0f, 4);
        once("the upper handle moved", [this] {
            EXPECT_EQ(app().elevation.settings.mountain_coast_start, 0.0f);
            EXPECT_GT(app().elevation.settings.mountain_coast_full, 0.05f);
            const auto lower = probe_.rects.at("range:mountain_coast:lower:text");
            const auto upper = probe_.rects.at("range:mountain_coast:upper:text");
            EXPECT_LE(lower[2], upper[0]) << "the two values apart";
        });
        drag("range:mountain_coast:lower", 20.0f, 0.0f, 4);
        once("the lower handle moved", [this] { EXPECT_GT(app().elevation.settings.mountain_coast_start, 0.0f); });
        screenshot("/tmp/vennick_sections_coast_parted.png");
        close("Elevation");

        // The wind dial: dragged from the centre straight down, to 180°.
        open("Rainfall");
        expect_widgets("rainfall", {"wind_dial", "Spread (degrees blended around the heading)", "Generate moisture"});
        once("before the dial drag", [this, generation] { *generation = app().settings_generation; });
        show("wind_dial");
        drag("wind_dial", 0.0f, 40.0f, 4, [this, generation] {
            EXPECT_NEAR(app().rainfall.settings.wind_direction_degrees, 180.0f, 1e-3f) << "the needle follows";
            EXPECT_EQ(app().settings_generation, *generation);
        });
        once("wind committed", [this, generation] {
            EXPECT_NEAR(app().rainfall.settings.wind_direction_degrees, 180.0f, 1e-3f);
            EXPECT_EQ(app().settings_generation, *generation + 1);
            EXPECT_TRUE(app().elevation.slot.output) << "elevation stays";
        });
        screenshot("/tmp/vennick_sections_rainfall.png");
        close("Rainfall");

        open("Hydrology");
        expect_widgets("hydrology", {"river_threshold_editor", "river:flat", "river:steep", "droplet streams",
                                     "Generate hydrology"});
        show_and_click("Generate hydrology");
        wait_until("drainage preview", [this] {
            return app().hydrology.slot.output && app().hydrology.river_network_preview;
        });
        show("hydrology-river-network-preview");
        wait_frames(2);
        screenshot("/tmp/vennick_sections_hydrology.png");
        close("Hydrology");

        open("Temperature");
        expect_widgets("temperature", {"Elevation strength", "Generate temperature"});
        close("Temperature");
        open("Regions");
        expect_widgets("regions", {"Base spacing", "Water multiplier", "Generate regions"});
        close("Regions");

        // Biome shares appear once the biome tab has been drawn.
        once("biome tab", [this] { select_tab(app(), Tab::Biome); });
        wait_until("biome statistics", [this] { return app().biome_cache.biome_cell_counts.has_value(); });
        open("Biome");
        expect_widgets("biome", {"Aridity base", "biome colour:deep_ocean", "share:deep_ocean", "share:savanna"});
        screenshot("/tmp/vennick_sections_biome.png");
        close("Biome");

        open("Resources");
        expect_widgets("resources", {"Tectonic belt width", "Generate resources"});
        close("Resources");

        // Edit a setting, save it to the temporary folder, change it again
        // and reload it.
        show("Water level");
        drag("Water level", 20.0f, 0.0f, 4);
        auto water = std::make_shared<float>();
        once("water level edited", [this, water] {
            *water = app().water_level_threshold;
            EXPECT_GT(*water, 0.5f);
            // The small world's own zoom is below the least a document may
            // hold, and below what the Scale row can set.
            app().zoom = 0.05;
        });
        show_and_click("Save as default");
        once("saved", [this, files, water] {
            EXPECT_EQ(app().settings_status, kSavedStatus);
            EXPECT_FALSE(app().settings_error) << app().settings_error.value_or("");
            const auto read = read_default_settings(files);
            ASSERT_TRUE(read) << read.error();
            EXPECT_EQ(read->water_level_threshold, *water);
            EXPECT_EQ(collect_world_settings(app()), *read);
            app().water_level_threshold = 0.25f;
            app().seed = 99;
        });
        wait_frames(2);
        screenshot("/tmp/vennick_sections_saved.png");
        show_and_click("Reload default");
        once("reloaded", [this, water] {
            EXPECT_EQ(app().settings_status, kReloadedStatus);
            EXPECT_EQ(app().water_level_threshold, *water);
            EXPECT_EQ(app().seed, 7u);
        });
        // A broken document: its error, and the settings stay.
        once("break the document", [files] {
            std::ofstream(files.default_settings, std::ios::trunc) << "{\"seed\": ";
        });
        show_and_click("Reload default");
        once("reload failed", [this, files, water] {
            ASSERT_TRUE(app().settings_error);
            EXPECT_EQ(*app().settings_error, "failed to parse " + files.default_settings +
                                                 ": EOF while parsing a value at line 1 column 9");
            EXPECT_FALSE(app().settings_status);
            EXPECT_EQ(app().water_level_threshold, *water);
        });
        wait_frames(2);
        screenshot("/tmp/vennick_sections_reload_failed.png");
    }

    std::unique_ptr<WorldToolWindow> window_;
    bool held_ = false;
    bool idle_ = false;  // the window asks for no frames of its own
    float scroll_ = 0.0f;  // wheel lines for the next frame
    std::vector<std::string> shots_;
};

void run_session(Session kind) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    const fs::path dir = fs::temp_directory_path() / ("vennick_window_session_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path previous = fs::current_path();
    fs::current_path(dir);

    ScriptedWindow* session = nullptr;
    const auto status = gui::run_native(kWorldToolAppName, world_tool_window_options(),
                                        [&](gui::CreationContext& context) {
                                            auto app = std::make_unique<ScriptedWindow>(context, kind);
                                            session = app.get();
                                            return app;
                                        });
    fs::current_path(previous);
    fs::remove_all(dir);
    ASSERT_TRUE(status) << status.error().full();
    ASSERT_NE(session, nullptr);
}

TEST(XvfbWindow, ScriptedSession) { run_session(Session::Layers); }

TEST(XvfbWindow, PlotsUpscaleAnd3dViews) { run_session(Session::Views); }

TEST(XvfbWindow, SettingSectionsEditorsAndDefaultsFiles) { run_session(Session::Sections); }

TEST(XvfbWindow, SlowFramesOverThe3dViewCopyTheMesh) { run_session(Session::MeshInput); }

TEST(XvfbWindow, SlowFramesOverThe3dViewKeepIdleDoubleClicks) {
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is needed";
    run_session(Session::MeshDoubleClicks);
}

// Closing the window drops the long run's worker, which is cancelled: it
// ends soon after, so nothing of it is left when the program ends.
TEST(XvfbWindow, LongStageShowsItselfAndClosingStopsIt) {
    run_session(Session::LongStage);
    while (running_stage_workers() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SUCCEED();
}

TEST(NoDisplay, WindowLaunchFailsWithTheRunnersMessage) {
    ASSERT_EQ(std::getenv("DISPLAY"), nullptr);
    const auto status = run_world_tool_window(std::nullopt);
    ASSERT_FALSE(status);
    EXPECT_FALSE(status.error().outermost().empty());
}

}  // namespace
}  // namespace corvale::viewer
