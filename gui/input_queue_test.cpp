#include "gui/input_queue.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gui {
namespace {

constexpr int kEnter = 257;
constexpr int kLeftShift = 340;

// Takes the next frame and tells it as a short text: "m" a move, "b0+"/"b0-"
// a button change (with "x2" for a double click), "k257+" a key change,
// "c'x'" a character, "w" wheel steps. Which keys changed is read from the
// queue's state before and after the frame, which changes a key once at
// most.
std::string take_and_describe(InputQueue& q, FrameInput* taken = nullptr) {
    std::array<bool, kInputKeys> keys_before{};
    for (int k = 0; k < kInputKeys; ++k) keys_before[static_cast<std::size_t>(k)] = q.key_down(k);
    const FrameInput f = q.take_frame();
    std::string out;
    if (f.pointer) out += "m ";
    for (const auto& b : f.buttons) {
        EXPECT_EQ(q.button_down(b.button), b.down) << "button " << b.button;
        out += 'b';
        out += std::to_string(b.button);
        out += b.down ? '+' : '-';
        if (b.clicks > 1) (out += 'x') += std::to_string(b.clicks);
        out += " ";
    }
    bool keys_changed = false;
    for (int k = 0; k < kInputKeys; ++k) {
        const bool down = q.key_down(k);
        if (down == keys_before[static_cast<std::size_t>(k)]) continue;
        keys_changed = true;
        ((out += 'k') += std::to_string(k)) += down ? "+ " : "- ";
    }
    EXPECT_EQ(f.keys_changed, keys_changed) << out;
    for (unsigned c : f.characters) ((out += "c'") += static_cast<char>(c)) += "' ";
    if (f.wheel_y != 0.0f) ((out += 'w') += std::to_string(static_cast<int>(f.wheel_y))) += ' ';
    if (!out.empty()) out.pop_back();
    if (taken != nullptr) *taken = f;
    return out;
}

std::vector<std::string> frames_of(const std::vector<InputEvent>& events) {
    InputQueue q;
    for (const auto& e : events) q.push(e);
    std::vector<std::string> out;
    while (q.waiting()) out.push_back(take_and_describe(q));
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
        for (const auto& b : q.take_frame().buttons) {
            if (b.down) clicks.push_back(b.clicks);
        }
    }
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 3, 1}));
    EXPECT_TRUE(q.button_down(0));
    EXPECT_TRUE(q.any_held());
}

// Zooming while the pointer moves: however the steps and moves interleave,
// what came during one frame is handed over in the next, with every step
// and the latest position.
TEST(InputQueue, InterleavedMovesAndWheelStepsDrainAtOnce) {
    InputQueue q;
    for (int i = 0; i < 500; ++i) {
        q.push(pointer_event(i * 1e-4, static_cast<float>(i), 10.0f));
        q.push(wheel_event(i * 1e-4, 0.0f, 1.0f));
    }
    int frames = 0;
    float wheel = 0.0f;
    std::optional<std::array<float, 2>> pointer;
    while (q.waiting() && frames < 1000) {
        const FrameInput f = q.take_frame();
        ++frames;
        wheel += f.wheel_y;
        if (f.pointer) pointer = f.pointer;
    }
    EXPECT_LE(frames, 2);
    EXPECT_EQ(wheel, 500.0f);
    ASSERT_TRUE(pointer);
    EXPECT_EQ((*pointer)[0], 499.0f);
}

// Losing the focus lets go of every key, and ImGui forgets its keys when it
// is told: a key pressed in the same frame is seen down for a frame first.
TEST(InputQueue, AKeyPressedAsTheFocusGoesIsSeenBeforeItIsLetGo) {
    struct Case {
        const char* what;
        InputEvent press;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"a key", key_event(0, 'W', true), {"k87+", "k87-"}},
        {"a button", button_event(0, 0, true), {"b0+", "b0-"}},
    };
    for (const Case& c : cases) {
        InputQueue q;
        q.push(c.press);
        q.push(focus_event(0.001, false));
        std::vector<std::string> seen;
        std::vector<std::optional<bool>> focus;
        while (q.waiting()) {
            FrameInput f;
            seen.push_back(take_and_describe(q, &f));
            focus.push_back(f.focus);
        }
        EXPECT_EQ(seen, c.frames) << c.what;
        EXPECT_EQ(focus, (std::vector<std::optional<bool>>{std::nullopt, false})) << c.what;
        EXPECT_FALSE(q.any_held()) << c.what;
    }
}

// A press read after a slow frame may have come at any time since the read
// before: a second press that can lie within the double-click time of the
// first counts as a double click, whenever it was read.
TEST(InputQueue, APressReadLateStillMakesADoubleClick) {
    InputQueue q(ClickRule{0.3, 6.0f});
    q.push(pointer_event(0, 50, 50));
    q.push(button_event(1.00, 0, true));  // woke the window: came as read
    InputEvent release = button_event(1.80, 0, false);
    InputEvent second = button_event(1.80, 0, true);
    release.earliest = second.earliest = 1.01;  // read after an 800 ms frame
    q.push(release);
    q.push(second);
    q.push(button_event(1.81, 0, false));
    // Two presses that cannot lie that close are two single clicks.
    InputEvent late = button_event(3.0, 0, true);
    late.earliest = 2.5;
    q.push(late);
    std::vector<int> clicks;
    while (q.waiting()) {
        for (const auto& b : q.take_frame().buttons) {
            if (b.down) clicks.push_back(b.clicks);
        }
    }
    EXPECT_EQ(clicks, (std::vector<int>{1, 2, 1}));
}

// The window system's own times of two presses say how far apart they
// came, however far apart they were read; without both, the read times
// judge as above.
TEST(InputQueue, TheWindowSystemsOwnTimesJudgeADoubleClick) {
    struct Case {
        const char* what;
        std::optional<double> first, second;  // the window system's times
        int clicks;                           // of the second press
    };
    const Case cases[] = {
        {"90 ms apart by the window system's clock", 500.0, 500.09, 2},
        {"400 ms apart by the window system's clock", 500.0, 500.4, 1},
        {"only the first press has one", 500.0, std::nullopt, 1},
        {"neither has one", std::nullopt, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputQueue q(ClickRule{0.3, 6.0f});
        q.push(pointer_event(0, 50, 50));
        InputEvent first = button_event(1.00, 0, true);
        first.source_time = c.first;
        q.push(first);
        // Read after an 800 ms frame that began 400 ms after the first press.
        InputEvent release = button_event(2.20, 0, false);
        InputEvent second = button_event(2.20, 0, true);
        release.earliest = second.earliest = 1.40;
        second.source_time = c.second;
        q.push(release);
        q.push(second);
        std::vector<int> clicks;
        while (q.waiting()) {
            for (const auto& b : q.take_frame().buttons) {
                if (b.down) clicks.push_back(b.clicks);
            }
        }
        EXPECT_EQ(clicks, (std::vector<int>{1, c.clicks}));
    }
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
