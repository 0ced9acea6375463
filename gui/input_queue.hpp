#pragma once
// The window's input, queued as it arrives and handed to ImGui a frame at a
// time. ImGui reads only the state of a button or key once a frame, so a
// press and its release inside one slow frame would be lost; here each
// frame takes events in arrival order until one would be the second change
// of a button or key (or would mix a pointer move with a button change, or
// let go of a key or button that changed in the frame, as losing the focus
// does), and leaves that one and everything after it for the next frame.
// Pointer moves and wheel steps never hold each other up. Nothing is
// dropped however long a frame takes. Clicks are counted from the events'
// own times (the window system's where it gives them, else when they can
// have come), not from the frames that deliver them.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace gui {

inline constexpr int kInputMouseButtons = 5;
inline constexpr int kInputKeys = 512;

struct InputEvent {
    enum class Kind : std::uint8_t { pointer, pointer_inside, button, key, character, wheel, focus };
    Kind kind = Kind::pointer;
    // Seconds on a monotonic clock: when the event was seen, and the
    // earliest it can have come. A window that reads its events only
    // between frames knows no more than that an event came since the last
    // read; the two are the same where the arrival is known.
    double time = 0.0;
    double earliest = 0.0;
    // The window system's own time of the event, in seconds on its clock,
    // where it gives one: only the difference of two such times means
    // anything, and it holds however late the events were read.
    std::optional<double> source_time;
    float x = 0.0f;     // pointer position, or wheel steps
    float y = 0.0f;
    int code = 0;       // button or key
    bool down = false;  // pressed, inside, focused
    unsigned character = 0;
};

InputEvent pointer_event(double time, float x, float y);
InputEvent pointer_inside_event(double time, bool inside);
InputEvent button_event(double time, int button, bool down);
InputEvent key_event(double time, int key, bool down);
InputEvent character_event(double time, unsigned character);
InputEvent wheel_event(double time, float dx, float dy);
InputEvent focus_event(double time, bool focused);

struct ButtonChange {
    int button = 0;
    bool down = false;
    // For a press: clicks in a row, this one included (2 for a double click).
    int clicks = 0;
};

// What one frame hands to ImGui.
struct FrameInput {
    std::optional<std::array<float, 2>> pointer;  // the latest position, if any
    bool pointer_inside = true;  // as it stands after this frame's events
    std::vector<ButtonChange> buttons;
    // A key went down or up; which ones are down is the queue's key_down.
    bool keys_changed = false;
    std::vector<unsigned> characters;
    float wheel_x = 0.0f;
    float wheel_y = 0.0f;
    std::optional<bool> focus;
    bool empty() const {
        return !pointer && buttons.empty() && !keys_changed && characters.empty() && wheel_x == 0.0f && wheel_y == 0.0f &&
               !focus;
    }
};

struct ClickRule {
    double max_interval = 0.30;  // seconds between two presses of a double click
    float max_distance = 6.0f;   // points between them
};

class InputQueue {
public:
    explicit InputQueue(ClickRule rule = {}) : rule_(rule) {}

    void push(const InputEvent& event) { events_.push_back(event); }
    // The events for the next frame, taken off the queue.
    FrameInput take_frame();
    // Events wait for a later frame.
    bool waiting() const { return !events_.empty(); }

    // The state after every frame taken so far.
    bool button_down(int button) const;
    bool key_down(int key) const;
    // A button or a key other than a modifier is held: ImGui's drags and
    // key repeats need frames while it is.
    bool any_held() const;
    std::optional<std::array<float, 2>> pointer() const { return pointer_; }
    // Whether the pointer was last seen inside the window.
    bool pointer_inside() const { return inside_; }

private:
    struct LastPress {
        double time = 0.0;
        std::optional<double> source_time;
        float x = 0.0f;
        float y = 0.0f;
        int clicks = 0;
    };

    ClickRule rule_;
    std::deque<InputEvent> events_;
    std::array<bool, kInputMouseButtons> buttons_{};
    std::array<bool, kInputKeys> keys_{};
    std::array<std::optional<LastPress>, kInputMouseButtons> last_press_{};
    std::optional<std::array<float, 2>> pointer_;
    bool inside_ = true;
};

}  // namespace gui
