#include "gui/imgui_input.hpp"

#include <cfloat>

#include <GLFW/glfw3.h>
#include <imgui.h>

namespace gui {

void apply_frame_input(const FrameInput& in, const InputQueue& queue) {
    ImGuiIO& io = ImGui::GetIO();
    if (in.focus) io.AddFocusEvent(*in.focus);
    // Outside the window the pointer hovers nothing; a drag begun inside
    // goes on, since the window keeps receiving the pointer while a button
    // is held.
    bool held = false;
    for (int b = 0; b < kInputMouseButtons; ++b) held = held || queue.button_down(b);
    const auto pointer = queue.pointer();
    if (pointer && (in.pointer_inside || held)) io.MousePos = ImVec2((*pointer)[0], (*pointer)[1]);
    else io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    for (int b = 0; b < kInputMouseButtons; ++b) io.MouseDown[b] = queue.button_down(b);
    for (const ButtonChange& c : in.buttons) {
        if (!c.down) continue;
        // ImGui counts a press as the next of a row when it comes within its
        // double-click time of the last one by its own clock, which advances
        // a whole frame per frame. The queue has judged it by the events'
        // times already; the last click's time is set so ImGui agrees.
        io.MouseClickedTime[c.button] = c.clicks >= 2 ? ImGui::GetTime() + static_cast<double>(io.DeltaTime) : -1.0e30;
    }
    for (int k = 0; k < kInputKeys; ++k) io.KeysDown[k] = queue.key_down(k);
    io.KeyCtrl = queue.key_down(GLFW_KEY_LEFT_CONTROL) || queue.key_down(GLFW_KEY_RIGHT_CONTROL);
    io.KeyShift = queue.key_down(GLFW_KEY_LEFT_SHIFT) || queue.key_down(GLFW_KEY_RIGHT_SHIFT);
    io.KeyAlt = queue.key_down(GLFW_KEY_LEFT_ALT) || queue.key_down(GLFW_KEY_RIGHT_ALT);
    io.KeySuper = queue.key_down(GLFW_KEY_LEFT_SUPER) || queue.key_down(GLFW_KEY_RIGHT_SUPER);
    for (unsigned c : in.characters) io.AddInputCharacter(c);
    io.MouseWheel += in.wheel_y;
    io.MouseWheelH += in.wheel_x;
}

}  // namespace gui
