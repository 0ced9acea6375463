/*
 * Runs one frame of the 3D terrain area. An invisible button claims the rectangle and yields the
 * hover, active and focus states, handle_input turns those into camera changes, and the camera's
 * matrix then goes into a paint record that a GL callback draws later. Input is handled before the
 * matrix is computed, so a drag shows in the same frame. The notice for a view that can't draw
 * goes into the same draw list after the mesh, and so covers it.
 */
#include "corvale/src/viewer/mesh3d/mesh3d_view_ui.hpp"

#include <algorithm>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <fmt/format.h>
#include <imgui.h>

#include "corvale/src/viewer/mesh3d/gl_terrain_mesh.hpp"
#include "gui/paint.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {

namespace {

// Describes the bindings that handle_input implements, so the two have to change together.
constexpr const char* kHoverHelp =
    "Drag to orbit, right-drag or Shift-drag to pan, scroll/pinch to zoom\n"
    "Click, then use arrow keys to orbit, WASD to pan, +/- to zoom, Home to reset";

// Each kind of input has its own gate: drags need the item active, wheel and double-click need
// hover, and keys need focus. A drag therefore goes on when the pointer leaves the rectangle,
// because ImGui keeps an item active while its button is held.
void handle_input(Mesh3dView& view, const TerrainMesh& mesh, bool hovered, bool active, bool focused) {
    OrbitCamera& camera = *view.camera;
    const ImGuiIO& io = ImGui::GetIO();
    const float dx = io.MouseDelta.x;
    const float dy = io.MouseDelta.y;
    // A threshold of 0 counts a held button as a drag at once, instead of waiting for ImGui's
    // default drag distance.
    const bool dragged = active && (ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f) ||
                                    ImGui::IsMouseDragging(ImGuiMouseButton_Right, 0.0f) ||
                                    ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f));
    // Pan is tested before orbit, so holding left and right together pans, and Shift turns a left
    // drag into a pan.
    const bool pan = dragged && (ImGui::IsMouseDown(ImGuiMouseButton_Right) ||
                                 ImGui::IsMouseDown(ImGuiMouseButton_Middle) ||
                                 (ImGui::IsMouseDown(ImGuiMouseButton_Left) && io.KeyShift));
    if (pan) {
        pan_camera(camera, dx, dy);
    } else if (dragged && ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        orbit_camera(camera, dx, dy);
    }
    // One wheel notch becomes 50 points, which zoom_camera turns into exp(-0.075), about 7%
    // closer. The factor 1 means no pinch.
    if (hovered) zoom_camera(camera, io.MouseWheel * 50.0f, 1.0f, mesh.radius);
    // Reset follows drag and zoom so that it overrides what they did in this frame.
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) camera = default_orbit_camera(mesh);
    if (focused) {
        // The runner's input backend reports keys by their GLFW codes.
        const auto mapped = [](ImGuiKey key) { return ImGui::IsKeyDown(ImGui::GetKeyIndex(key)); };
        CameraKeys keys;
        keys.left = mapped(ImGuiKey_LeftArrow);
        keys.right = mapped(ImGuiKey_RightArrow);
        keys.up = mapped(ImGuiKey_UpArrow);
        keys.down = mapped(ImGuiKey_DownArrow);
        keys.a = ImGui::IsKeyDown(GLFW_KEY_A);
        keys.d = ImGui::IsKeyDown(GLFW_KEY_D);
        keys.w = ImGui::IsKeyDown(GLFW_KEY_W);
        keys.s = ImGui::IsKeyDown(GLFW_KEY_S);
        keys.plus = ImGui::IsKeyDown(GLFW_KEY_EQUAL) || ImGui::IsKeyDown(GLFW_KEY_KP_ADD);
        keys.minus = ImGui::IsKeyDown(GLFW_KEY_MINUS) || ImGui::IsKeyDown(GLFW_KEY_KP_SUBTRACT);
        // The false turns off key repeat, so holding Home resets once rather than again and again.
        keys.home_pressed = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Home), false);
        camera_keys(camera, keys, mesh);
    }
}

}  // namespace

void mesh3d_view_ui(Mesh3dView& view, gui::Frame& frame, float entry_width) {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // ImGui asserts on a zero-sized invisible button, hence the floor of 1 in both directions.
    // With 500 available and an entry width of 480, the area is 480 wide.
    const ImVec2 size(std::max(std::min(avail.x, entry_width), 1.0f), std::max(avail.y, 1.0f));
    // The flags are needed because an invisible button reacts to the left button alone by default,
    // and right or middle drags would not make it active.
    ImGui::InvisibleButton("##mesh3d_area", size,
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                               ImGuiButtonFlags_MouseButtonMiddle);
    gui::probe_last_widget("mesh3d_area");
    // These queries refer to the last submitted item, so they must come before any other widget is
    // added.
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const bool focused = ImGui::IsItemFocused();
    // Stored before the early return, so the flag is current even when there is no mesh or camera.
    view.keyboard_focus = focused;
    const ImVec2 amin = ImGui::GetItemRectMin();
    const ImVec2 amax = ImGui::GetItemRectMax();
    if (!view.terrain_mesh || !view.camera) return;

    const TerrainMesh& mesh = *view.terrain_mesh;
    handle_input(view, mesh, hovered, active, focused);
    // Held keys and buttons keep the runner drawing; an idle view, focused
    // or not, draws nothing.
    if (active || ImGui::IsMouseDragging(ImGuiMouseButton_Left)) frame.request_repaint();

    Mesh3dPaint paint{view.callback_ran, view.gl, view.terrain_mesh, view.setup_error,
                      camera_mvp(*view.camera, mesh.radius, amax.x - amin.x, amax.y - amin.y), kLightDirection};
    // Taken before the lambda below moves paint away.
    const std::uint64_t content = mesh3d_paint_content(paint);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    gui::add_gl_paint(
        draw, amin, amax,
        [paint = std::move(paint)](const gui::GlPaintInfo& info) {
            // The viewport comes from the painter when the callback runs, not from amin and amax.
            const MeshViewport viewport{info.viewport[0], info.viewport[1], info.viewport[2], info.viewport[3]};
            draw_terrain_mesh(paint, *mesh3d_gl_api(), viewport);
        },
        content);

    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", kHoverHelp);
    }

    // The black fill has alpha 180 of 255, so whatever was drawn beneath still shows faintly.
    if (const auto message = mesh3d_frame_message(view)) {
        draw->PushClipRect(amin, amax, true);
        draw->AddRectFilled(amin, amax, IM_COL32(0, 0, 0, 180));
        gui::draw_text(draw, nullptr, 13.0f, ImVec2((amin.x + amax.x) / 2.0f, (amin.y + amax.y) / 2.0f),
                       gui::kCenterCenter, IM_COL32(255, 128, 128, 255),
                       fmt::format(fmt::runtime(kMesh3dUnavailable), *message));
        draw->PopClipRect();
    }
    // The first frames decide whether the callback runs at all.
    if (view.frames_shown <= 3) frame.request_repaint();
}

}  // namespace corvale::viewer
