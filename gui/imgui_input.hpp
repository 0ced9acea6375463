#pragma once
// One frame of queued input handed to ImGui 1.86, which takes the state of
// buttons and keys, the pointer and the wheel through its IO: called after
// the platform backend's NewFrame (which would read the buttons as they are
// at that instant) and before ImGui's own. Keys are GLFW's codes.

#include "gui/input_queue.hpp"

namespace gui {

// ImGui counts a double click by its own clock, which advances a whole
// frame per frame; the queue has judged every press by the events' times
// already, so the last click's time is set for ImGui to agree with it.
void apply_frame_input(const FrameInput& in, const InputQueue& queue);

}  // namespace gui
