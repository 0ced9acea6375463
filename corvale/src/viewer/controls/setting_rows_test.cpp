// The rows driven through ImGui frames without a window: the pointer and
// keys are set on ImGui's IO between frames.
#include "corvale/src/viewer/controls/setting_rows.hpp"
#include "corvale/src/viewer/controls/finite_entry.hpp"
#include "corvale/src/viewer/controls/integer_entry.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "gui/headless.hpp"
#include "gui/widget_probe.hpp"

namespace corvale::viewer {
namespace {

// Runs each test as a series of frames in one ImGui context, so state that the widgets store in
// one frame is there in the next. The probe collects widget rectangles by name, and the tests aim
// the pointer with them instead of fixed coordinates.
class RowsTest : public ::testing::Test {
protected:
    void SetUp() override { gui::set_widget_probe(&probe_); }
    // The probe is a member of the fixture, so the global pointer to it is cleared before it is
    // destroyed.
    void TearDown() override { gui::set_widget_probe(nullptr); }

    // One frame with `body` inside a plain window at the origin.
    void frame(const std::function<void()>& body) {
        gui_.frame([&](gui::Frame&) {
            // Position and size are set in every frame, so a rectangle recorded in one frame is
            // still right for the pointer in the next.
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 500));
            ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
        });
    }

    // A ctrl-click turns the named drag value into a text field.
    void open_text_field(const char* name, const std::function<void()>& body) {
        // The widget must have been drawn in an earlier frame, since its recorded rectangle gives
        // the click position. Button and key go down for one frame and up for the next, leaving
        // the text field open and the inputs released.
        ImGuiIO& io = gui_.io();
        io.MousePos = centre(name);
        io.KeyCtrl = true;
        io.MouseDown[0] = true;
        frame(body);
        io.MouseDown[0] = false;
        io.KeyCtrl = false;
        frame(body);
    }

    // Enter pressed for one frame and released in the next.
    void press_enter(const std::function<void()>& body) {
        ImGuiIO& io = gui_.io();
        // ImGui finds Enter by looking up its own key name in KeyMap and reading KeysDown at that
        // index. The second frame, with the key up, lets a later press count as a new one.
        io.KeyMap[ImGuiKey_Enter] = kEnterKey;
        io.KeysDown[kEnterKey] = true;
        frame(body);
        io.KeysDown[kEnterKey] = false;
        frame(body);
    }
    static constexpr int kEnterKey = 300;

    // Rectangles are stored as left, top, right, bottom. at() throws for a name that was never
    // drawn, so a misspelt label fails at once instead of clicking at the origin.
    ImVec2 centre(const char* name) {
        const auto& r = probe_.rects.at(name);
        return ImVec2((r[0] + r[2]) / 2.0f, (r[1] + r[3]) / 2.0f);
    }

    gui::HeadlessGui gui_;
    gui::WidgetProbe probe_;
};

TEST_F(RowsTest, DragCommitsOnceOnReleaseWhileTheFieldFollows) {
    float water = 0.5f;
    std::vector<bool> commits;
    // The return value of every frame is kept, so the test can check both how often a commit came
    // and in which frame.
    const auto draw = [&] { commits.push_back(f32_setting_row("Water level", "help", water, 0.005, 0.0, 1.0)); };
    frame(draw);
    ImGuiIO& io = gui_.io();
    const ImVec2 c = centre("Water level");
    io.MousePos = c;
    frame(draw);
    io.MouseDown[0] = true;
    float last = water;
    for (int i = 1; i <= 5; ++i) {
        io.MousePos = ImVec2(c.x + 6.0f * i, c.y);
        frame(draw);
        // Not strictly greater, because the value stands still until the pointer has passed the
        // drag threshold.
        EXPECT_GE(water, last);
        last = water;
    }
    EXPECT_GT(water, 0.5f) << "the field follows the pointer during the drag";
    io.MouseDown[0] = false;
    frame(draw);
    frame(draw);
    // Nine frames: one to lay out, one to hover, five dragging, the release and one more. The
    // release has index 7 and must be the only commit; the last frame shows that it is not
    // repeated.
    ASSERT_EQ(commits.size(), 9u);
    for (std::size_t i = 0; i < commits.size(); ++i) EXPECT_EQ(commits[i], i == 7) << "frame " << i;
}

TEST_F(RowsTest, DragThatEndsWhereItBeganCommits) {
    std::uint32_t limit = 1200;
    int commits = 0;
    // Adding the bool counts the commits, so two reports for one drag would show as 2.
    const auto draw = [&] { commits += u32_setting_row("Generation limit", "help", limit, 10.0, 1.0, 16384.0); };
    frame(draw);
    ImGuiIO& io = gui_.io();
    const ImVec2 c = centre("Generation limit");
    io.MousePos = c;
    frame(draw);
    io.MouseDown[0] = true;
    frame(draw);
    io.MousePos = ImVec2(c.x + 30.0f, c.y);
    frame(draw);
    EXPECT_GT(limit, 1200u);
    // The way back undoes the 30 points to the right. The value stays well inside 1 to 16384
    // throughout, so clamping takes nothing away and it can return to exactly 1200.
    io.MousePos = c;
    frame(draw);
    EXPECT_EQ(commits, 0);
    io.MouseDown[0] = false;
    frame(draw);
    EXPECT_EQ(limit, 1200u);
    // The release must commit although the value equals the one before the drag: what counts is
    // that a drag took place, not the difference.
    EXPECT_EQ(commits, 1);
}

TEST_F(RowsTest, ClickWithoutDragCommitsNothing) {
    // A press and release that never moves the value is not a drag.
    float water = 0.5f;
    std::uint32_t limit = 1200;
    int commits = 0;
    // Both rows are drawn in each frame and share one counter, so a click on one row must not
    // commit the other either.
    const auto draw = [&] {
        commits += f32_setting_row("Water level", "help", water, 0.005, 0.0, 1.0);
        commits += u32_setting_row("Generation limit", "help", limit, 10.0, 1.0, 16384.0);
    };
    frame(draw);
    ImGuiIO& io = gui_.io();
    for (const char* row : {"Water level", "Generation limit"}) {
        SCOPED_TRACE(row);
        io.MousePos = centre(row);
        frame(draw);
        io.MouseDown[0] = true;
        // The button is held for two frames without moving, then released for two, so a commit
        // that came late would still be caught.
        frame(draw);
        frame(draw);
        io.MouseDown[0] = false;
        frame(draw);
        frame(draw);
        EXPECT_EQ(commits, 0);
    }
    // Exact comparison is intended: a click must leave the stored float untouched, not rewrite it
    // from its displayed text.
    EXPECT_EQ(water, 0.5f);
    EXPECT_EQ(limit, 1200u);
}

TEST_F(RowsTest, TypedValueCommitsAndIsClampedToTheRange) {
    float water = 0.5f;
    int commits = 0;
    // The range is 0 to 1, which puts the 7 typed below outside it.
    const auto draw = [&] { commits += f32_setting_row("Water level", "help", water, 0.005, 0.0, 1.0); };
    frame(draw);
    ImGuiIO& io = gui_.io();
    open_text_field("Water level", draw);
    // ImGui wants text input only while a text field is active, so this confirms that the
    // ctrl-click opened one.
    EXPECT_TRUE(io.WantTextInput);
    EXPECT_EQ(commits, 0);
    io.AddInputCharactersUTF8("7");  // replaces the selected text
    frame(draw);
    EXPECT_EQ(commits, 0) << "a typed value counts when it is entered";
    press_enter(draw);
    EXPECT_EQ(commits, 1);
    EXPECT_FLOAT_EQ(water, 1.0f) << "7 lies above the range";
    // One further frame without input: the commit belongs to a single frame and must not be
    // reported again.
    frame(draw);
    EXPECT_EQ(commits, 1);
}

TEST(FiniteEntry, NonFiniteEditsAreUndone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float v = nan;
    // True means that the edit was undone and the second argument put back.
    EXPECT_TRUE(reject_non_finite(v, 0.25f));
    EXPECT_EQ(v, 0.25f);
    double d = -std::numeric_limits<double>::infinity();
    EXPECT_TRUE(reject_non_finite(d, 1.5));
    EXPECT_EQ(d, 1.5);
    // A finite value passes through unchanged, and the previous value is ignored.
    v = 0.75f;
    EXPECT_FALSE(reject_non_finite(v, 0.25f));
    EXPECT_EQ(v, 0.75f);
    // A value that was not finite before may become finite.
    v = 0.5f;
    EXPECT_FALSE(reject_non_finite(v, nan));
    // Integers have no non-finite values, so the call does nothing; it must still accept them,
    // because drag_scalar calls it for all its types.
    std::uint32_t u = 7;
    EXPECT_FALSE(reject_non_finite(u, 3u));
}

// The text field's own filter keeps letters out too; the row does not rely
// on it.
TEST_F(RowsTest, TypedNonFiniteValuesAreRejectedAndThePreviousValueKept) {
    // The values are fresh in each round, while the ImGui context carries on, so a round also
    // depends on the one before having closed its text field.
    for (const char* typed : {"nan", "-nan", "inf", "-inf"}) {
        SCOPED_TRACE(typed);
        float water = 0.25f;
        double zoom = 1.5;
        int commits = 0;
        // One float row and one double row, covering both floating-point forms of the drag field.
        const auto draw = [&] {
            commits += f32_setting_row("Water level", "help", water, 0.005, 0.0, 1.0);
            commits += f64_setting_row("Scale", "help", zoom, 0.05, 8.0);
        };
        frame(draw);
        ImGuiIO& io = gui_.io();
        for (const char* row : {"Water level", "Scale"}) {
            open_text_field(row, draw);
            ASSERT_TRUE(io.WantTextInput);
            io.AddInputCharactersUTF8(typed);
            frame(draw);
            // Checked before Enter as well, since a value can be written while the text is still
            // being typed.
            EXPECT_EQ(water, 0.25f);
            EXPECT_EQ(zoom, 1.5);
            press_enter(draw);
            frame(draw);
        }
        EXPECT_EQ(water, 0.25f);
        EXPECT_EQ(zoom, 1.5);
        // A rejected entry must not be reported as an edit, even though the field was opened and
        // closed with Enter.
        EXPECT_EQ(commits, 0);
    }
}

TEST_F(RowsTest, TypedDigitsCommitOnceWhenEnteredOrWhenTheFieldLosesFocus) {
    struct Case {
        const char* name;
        bool by_enter;
    };
    // An entry can end in two ways, and both must give the same single commit.
    for (const Case c : {Case{"enter", true}, Case{"focus lost", false}}) {
        SCOPED_TRACE(c.name);
        std::uint32_t limit = 1200;
        std::vector<std::uint32_t> committed;
        const auto draw = [&] {
            // Records the value at the moment of the commit, so a commit arriving before the final
            // number is in place would be noticed.
            if (u32_setting_row("Generation limit", "help", limit, 10.0, 1.0, 16384.0)) committed.push_back(limit);
        };
        frame(draw);
        ImGuiIO& io = gui_.io();
        open_text_field("Generation limit", draw);
        ASSERT_TRUE(io.WantTextInput);
        // One digit per frame passes through 4, 40, 409 and 4096. All of these lie within the
        // range, so only the commit rule keeps the partial numbers from being reported.
        for (const char* digit : {"4", "0", "9", "6"}) {
            io.AddInputCharactersUTF8(digit);
            frame(draw);
        }
        EXPECT_TRUE(committed.empty());
        if (c.by_enter) {
            press_enter(draw);
        } else {
            // The point lies inside the 700 by 500 window but away from the row, so the press
            // takes the focus from the field without starting another edit.
            io.MousePos = ImVec2(650.0f, 450.0f);  // an empty part of the window
            io.MouseDown[0] = true;
            frame(draw);
            io.MouseDown[0] = false;
            frame(draw);
        }
        frame(draw);
        // Comparing the whole vector checks at once that there was one commit and that it carried
        // 4096.
        EXPECT_EQ(committed, std::vector<std::uint32_t>{4096u});
        EXPECT_FALSE(io.WantTextInput);
    }
}

// The integer field's own filter would drop the "e" of 1e30 and read 130,
// and saturate a number too big for the value: such an entry is refused
// and the value it started from kept.
TEST_F(RowsTest, TypedTextThatIsNoWholeNumberIsRefused) {
    struct Case {
        const char* typed;
        std::optional<std::uint32_t> plates;  // none: refused
        std::optional<std::uint64_t> count;
    };
    // The same text can suit one type and not the other: 4294967296 is 2^32, one too many for 32
    // bits but fine for 64, and 18446744073709551615 is the largest 64-bit value. Spaces around a
    // number are accepted; a sign, a point or an exponent is not.
    const Case cases[] = {
        {"1e30", std::nullopt, std::nullopt},
        {"12345678901234567890123", std::nullopt, std::nullopt},
        {"18446744073709551615", std::nullopt, 18446744073709551615ull},
        {"4294967296", std::nullopt, 4294967296ull},
        {"2.5", std::nullopt, std::nullopt},
        {"-3", std::nullopt, std::nullopt},
        {"25", 25u, 25u},
        {" 40 ", 40u, 40u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::uint32_t plates = 12;
        std::uint64_t count = 7;
        int plate_commits = 0, count_commits = 0;
        const auto draw = [&] {
            plate_commits += u32_row("Number of plates", plates, 1.0, 1.0, 4294967295.0);
            // Written as a double this limit rounds to 2^64, so the row also depends on limits
            // saturating.
            count_commits += count_row("Droplet count", count, 0.0, 18446744073709551615.0);
        };
        frame(draw);
        ImGuiIO& io = gui_.io();
        for (const char* row : {"Number of plates", "Droplet count"}) {
            open_text_field(row, draw);
            ASSERT_TRUE(io.WantTextInput);
            // One character per frame means that the refusal caused by the "e" of 1e30 must be
            // remembered while the digits after it arrive.
            for (const char* p = c.typed; *p != '\0'; ++p) {
                const char one[2] = {*p, '\0'};
                io.AddInputCharactersUTF8(one);
                frame(draw);
            }
            press_enter(draw);
            frame(draw);
            EXPECT_FALSE(io.WantTextInput);
        }
        // A refused entry leaves the starting value, 12 or 7, and no commit; an accepted one gives
        // the typed number and exactly one.
        EXPECT_EQ(plates, c.plates.value_or(12u));
        EXPECT_EQ(plate_commits, c.plates ? 1 : 0);
        EXPECT_EQ(count, c.count.value_or(7u));
        EXPECT_EQ(count_commits, c.count ? 1 : 0);
    }
}

TEST(IntegerEntry, WholeNumbersThatFitAreRead) {
    // Each type is tried at its largest value and at one more, which must give no number instead
    // of wrapping or saturating.
    EXPECT_EQ(read_whole_number<std::uint32_t>(std::string_view("4294967295")), 4294967295u);
    EXPECT_EQ(read_whole_number<std::uint32_t>(std::string_view("4294967296")), std::nullopt);
    EXPECT_EQ(read_whole_number<std::uint64_t>(std::string_view("\t18446744073709551615 ")), 18446744073709551615ull);
    EXPECT_EQ(read_whole_number<std::uint64_t>(std::string_view("18446744073709551616")), std::nullopt);
    EXPECT_EQ(read_whole_number<std::uint32_t>(std::string_view("1e3")), std::nullopt);
    // Blanks alone are no number, while leading zeros are allowed and do not switch to octal.
    EXPECT_EQ(read_whole_number<std::uint32_t>(std::string_view("  ")), std::nullopt);
    EXPECT_EQ(read_whole_number<std::uint32_t>(std::string_view("007")), 7u);
}

TEST_F(RowsTest, RangeSliderHandlesDoNotCrossAndCommitOnRelease) {
    std::optional<float> lower = 0.2f, upper = 0.6f;
    std::vector<bool> ended;
    ImVec2 origin;
    const auto draw = [&] {
        // The slider's place is known only while the frame is being drawn, so the origin is caught
        // just before the call.
        origin = ImGui::GetCursorScreenPos();
        ended.push_back(range_slider("coast", lower, upper, 0.0f, 1.0f));
    };
    frame(draw);
    ImGuiIO& io = gui_.io();
    // The bar runs from 16 to 38 points below the origin, which puts the handles' centre 27 points
    // down.
    const float cy = origin.y + (16.0f + 38.0f) / 2.0f;
    // 52 points from the left, as a share of the full width. It need not be the handle's exact
    // centre, only fall on the handle.
    const float lower_x = origin.x + 260.0f * 0.2f;
    io.MousePos = ImVec2(lower_x, cy);
    frame(draw);
    io.MouseDown[0] = true;
    frame(draw);
    for (int i = 1; i <= 4; ++i) {
        // The steps add up to 240 points on a slider 260 wide, about 0.9 of the range. From 0.2
        // that would lead past 1 if the upper bound at 0.6 did not stop it.
        io.MousePos = ImVec2(lower_x + 60.0f * i, cy);
        frame(draw);
    }
    EXPECT_FLOAT_EQ(*lower, 0.6f) << "stopped at the upper bound";
    EXPECT_FLOAT_EQ(*upper, 0.6f);
    io.MouseDown[0] = false;
    frame(draw);
    // Eight frames: layout, hover, press, four moves and the release, which has index 7 and is the
    // only one to report an end.
    ASSERT_EQ(ended.size(), 8u);
    for (std::size_t i = 0; i < ended.size(); ++i) EXPECT_EQ(ended[i], i == 7) << "frame " << i;
}

TEST_F(RowsTest, RangeSliderHandlesTogetherAtAnEndPartByTheDragsSide) {
    struct Case {
        const char* what;
        float both;  // the two bounds' common value
        float dx;    // the drag
        bool upper_moves;
    };
    // The range here is 0 to 0.5, so 0.5 is the maximum. At an end only one handle has room to
    // move; in the middle either could, and the direction decides.
    const Case cases[] = {{"at the minimum, dragged right", 0.0f, 60.0f, true},
                          {"at the maximum, dragged left", 0.5f, -60.0f, false},
                          {"in the middle, dragged left", 0.25f, -60.0f, false},
                          {"in the middle, dragged right", 0.25f, 60.0f, true}};
    for (const Case& c : cases) {
        std::optional<float> lower = c.both, upper = c.both;
        std::vector<bool> ended;
        const auto draw = [&] { ended.push_back(range_slider("coast", lower, upper, 0.0f, 0.5f)); };
        frame(draw);
        ImGuiIO& io = gui_.io();
        const ImVec2 at = centre("range:coast:lower");
        // The handles coincide exactly, so the press alone cannot tell which one is meant; that is
        // settled by the movement.
        EXPECT_EQ(at.x, centre("range:coast:upper").x) << c.what;
        io.MousePos = at;
        frame(draw);
        io.MouseDown[0] = true;
        frame(draw);
        for (int i = 1; i <= 3; ++i) {
            // The drag is made in three steps of 20 points, so the handle chosen must stay the
            // same while the pointer moves on.
            io.MousePos = ImVec2(at.x + c.dx * i / 3.0f, at.y);
            frame(draw);
        }
        io.MouseDown[0] = false;
        frame(draw);
        EXPECT_TRUE(ended.back()) << c.what;
        // The handle on the side of the drag must move, and the other must keep its value.
        if (c.upper_moves) {
            EXPECT_FLOAT_EQ(*lower, c.both) << c.what;
            EXPECT_GT(*upper, c.both) << c.what;
        } else {
            EXPECT_LT(*lower, c.both) << c.what;
            EXPECT_FLOAT_EQ(*upper, c.both) << c.what;
        }
        // Both handles lie wholly on the slider, and their texts apart.
        const auto& bar = probe_.rects.at("range:coast");
        for (const char* h : {"range:coast:lower", "range:coast:upper"}) {
            EXPECT_GE(probe_.rects.at(h)[0], bar[0]) << c.what;
            EXPECT_LE(probe_.rects.at(h)[2], bar[2]) << c.what;
        }
        // The lower text has to end before the upper one begins, even where the two handles were
        // together and one has moved only a little.
        EXPECT_LE(probe_.rects.at("range:coast:lower:text")[2], probe_.rects.at("range:coast:upper:text")[0]) << c.what;
    }
}

TEST_F(RowsTest, RangeSliderWithoutBoundsTakesNoSpace) {
    std::optional<float> lower, upper;
    float before = 0.0f, after = 0.0f;
    // Starts as true so that the false expected below can come only from the call.
    bool result = true;
    frame([&] {
        ImGui::TextUnformatted("above");
        before = ImGui::GetCursorPosY();
        result = range_slider("none", lower, upper, 0.0f, 1.0f);
        after = ImGui::GetCursorPosY();
    });
    EXPECT_FALSE(result);
    // An unchanged cursor shows that not even an empty item or its spacing was added.
    EXPECT_EQ(before, after);
}

}  // namespace
}  // namespace corvale::viewer
