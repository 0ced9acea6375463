#include "gui/input_queue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gui {
namespace {

constexpr int kEnter = 257;
constexpr int kLeftShift = 340;

// Each frame as a short text: "m" a move, "b0+"/"b0-" a button change (with
// "x2" for a double click), "k257+" a key change, "c'x'" a character,
// "w" wheel steps. Buttons and keys are read from the queue's state before
// and after the frame, which it changes once at most per button or key.
std::string describe(const FrameInput& f, const std::vector<bool>& before, const InputQueue& q) {
    std::string out;
    if (f.pointer) out += "m ";
    bool changed = false;
    for (int b = 0; b < kInputMouseButtons; ++b) {
        const bool down = q.button_down(b);
        if (down == before[static_cast<std::size_t>(b)]) continue;
        changed = true;
        out += 'b';
        out += std::to_string(b);
        out += down ? '+' : '-';
        if (down) {
            const auto press = std::find_if(f.presses.begin(), f.presses.end(),
                                            [b](const ButtonPress& p) { return p.button == b; });
            if (press != f.presses.end() && press->clicks > 1) (out += 'x') += std::to_string(press->clicks);
        }
        out += " ";
    }
    for (int k = 0; k < kInputKeys; ++k) {
        const bool down = q.key_down(k);
        if (down == before[static_cast<std::size_t>(kInputMouseButtons + k)]) continue;
        changed = true;
        ((out += 'k') += std::to_string(k)) += down ? "+ " : "- ";
    }
    EXPECT_EQ(f.held_changed, changed) << out;
    for (unsigned c : f.characters) ((out += "c'") += static_cast<char>(c)) += "' ";
    if (f.wheel_y != 0.0f) ((out += 'w') += std::to_string(static_cast<int>(f.wheel_y))) += ' ';
    if (!out.empty()) out.pop_back();
    return out;
}

// What is down, buttons then keys.
std::vector<bool> held(const InputQueue& q) {
    std::vector<bool> out;
    for (int b = 0; b < kInputMouseButtons; ++b) out.push_back(q.button_down(b));
    for (int k = 0; k < kInputKeys; ++k) out.push_back(q.key_down(k));
    return out;
}

std::vector<std::string> frames_of(const std::vector<InputEvent>& events) {
    InputQueue q;
    for (const auto& e : events) q.push(e);
    std::vector<std::string> out;
    while (q.waiting()) {
        const std::vector<bool> before = held(q);
        const FrameInput f = q.take_frame();
        out.push_back(describe(f, before, q));
    }
    return out;
}

TEST(InputQueue, EveryChangeArrivesInOrderAtMostOneAButtonOrKeyAFrame) {
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"a quick click inside one frame",
         {pointer_event(0, 10, 10), button_event(0.01, 0, true), button_event(0.02, 0, false)},
         {"m", "b0+", "b0-"}},
        {"a double click: the second press counts two",
         {button_event(0, 0, true), button_event(0.05, 0, false), button_event(0.1, 0, true), button_event(0.15, 0, false)},
         {"b0+", "b0-", "b0+x2", "b0-"}},
        {"two clicks too far apart in time are two single clicks",
         {button_event(0, 0, true), button_event(0.05, 0, false), button_event(0.5, 0, true), button_event(0.55, 0, false)},
         {"b0+", "b0-", "b0+", "b0-"}},
        {"a short drag: the movement is seen while the button is held",
         {button_event(0, 0, true), pointer_event(0.01, 20, 0), pointer_event(0.02, 40, 0), button_event(0.03, 0, false)},
         {"b0+", "m", "b0-"}},
        {"typed text then Enter, all in one frame",
         {key_event(0, 52, true), character_event(0, '4'), key_event(0.01, 52, false), character_event(0.02, '2'),
          key_event(0.03, kEnter, true), key_event(0.04, kEnter, false)},
         {"k52+ c'4'", "k52- k257+ c'2'", "k257-"}},
        {"a character after Enter waits: ImGui applies characters first",
         {key_event(0, kEnter, true), character_event(0, 'x')},
         {"k257+", "c'x'"}},
        {"wheel steps add up until a click; the click's position comes first",
         {pointer_event(0, 5, 5), wheel_event(0, 0, 1), wheel_event(0, 0, 2), button_event(0, 1, true), pointer_event(0, 6, 6)},
         {"m w3", "b1+", "m"}},
        {"a repeated state changes nothing",
         {button_event(0, 0, false), key_event(0, kLeftShift, false)},
         {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(frames_of(c.events), c.frames) << c.what;
}

TEST(InputQueue, ClicksCountFromTheEventsOwnTimesAndPositions) {
    InputQueue q(ClickRule{0.3, 6.0f});
    q.push(pointer_event(0, 100, 100));
    q.push(button_event(1.00, 0, true));
    q.push(button_event(1.05, 0, false));
    q.push(button_event(1.10, 0, true));  // second of a double click
    q.push(button_event(1.15, 0, false));
    q.push(button_event(1.20, 0, true));  // third in a row
    q.push(button_event(1.25, 0, false));
    q.push(pointer_event(1.3, 120, 100));  // moved 20 points away
    q.push(button_event(1.35, 0, true));
    std::vector<int> clicks;
    while (q.waiting()) {
        for (const auto& b : q.take_frame().presses) clicks.push_back(b.clicks);
    }
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_TRUE(q.button_down(0));
    EXPECT_TRUE(q.any_held());
}

TEST(InputQueue, HeldModifiersDoNotKeepFramesComing) {
    InputQueue q;
    q.push(key_event(0, kLeftShift, true));
    (void)q.take_frame();
    EXPECT_TRUE(q.key_down(kLeftShift));
    EXPECT_FALSE(q.any_held());
    q.push(key_event(0, 'A', true));
    (void)q.take_frame();
    EXPECT_TRUE(q.any_held());
}

TEST(InputQueue, LosingTheFocusLetsGoOfWhatIsHeld) {
    InputQueue q;
    q.push(button_event(0, 0, true));
    q.push(key_event(0, 'W', true));
    while (q.waiting()) (void)q.take_frame();
    q.push(focus_event(1, false));
    const FrameInput f = q.take_frame();
    EXPECT_EQ(f.focus, false);
    EXPECT_TRUE(f.held_changed);
    EXPECT_TRUE(f.presses.empty());
    EXPECT_FALSE(q.button_down(0));
    EXPECT_FALSE(q.key_down('W'));
    EXPECT_FALSE(q.any_held());
}

// The frames after the pointer left still know it is out, so nothing stays
// hovered at its last position inside the window.
TEST(InputQueue, ThePointerStaysOutsideUntilItComesBack) {
    InputQueue q;
    q.push(pointer_event(0, 10, 10));
    EXPECT_TRUE(q.take_frame().pointer_inside);
    q.push(pointer_inside_event(1, false));
    EXPECT_FALSE(q.take_frame().pointer_inside);
    EXPECT_FALSE(q.take_frame().pointer_inside);
    EXPECT_FALSE(q.pointer_inside());
    q.push(pointer_inside_event(2, true));
    q.push(pointer_event(2, 12, 10));
    EXPECT_TRUE(q.take_frame().pointer_inside);
    EXPECT_TRUE(q.pointer_inside());
}

}  // namespace
}  // namespace gui
