#include "gui/input_queue.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gui {
namespace {

constexpr int kEnter = 257;
constexpr int kLeftShift = 340;

// Each frame as a short text: "m" a move, "b0+"/"b0-" a button change (with
// "x2" for a double click), "k257+" a key change, "c'x'" a character,
// "w" wheel steps.
std::string describe(const FrameInput& f) {
    std::string out;
    if (f.pointer) out += "m ";
    for (const auto& b : f.buttons) {
        out += 'b';
        out += std::to_string(b.button);
        out += b.down ? '+' : '-';
        if (b.clicks > 1) (out += 'x') += std::to_string(b.clicks);
        out += " ";
    }
    for (const auto& [k, down] : f.keys) ((out += 'k') += std::to_string(k)) += down ? "+ " : "- ";
    for (unsigned c : f.characters) ((out += "c'") += static_cast<char>(c)) += "' ";
    if (f.wheel_y != 0.0f) ((out += 'w') += std::to_string(static_cast<int>(f.wheel_y))) += ' ';
    if (!out.empty()) out.pop_back();
    return out;
}

std::vector<std::string> frames_of(const std::vector<InputEvent>& events) {
    InputQueue q;
    for (const auto& e : events) q.push(e);
    std::vector<std::string> out;
    while (q.waiting()) out.push_back(describe(q.take_frame()));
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
