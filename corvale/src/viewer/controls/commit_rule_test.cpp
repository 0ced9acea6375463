/*
 * Feeds scripted frames through the edit-tracking functions and checks, frame by frame, which ones
 * count as a commit. Each test adds a layer: drags given directly to track_edit, then drags
 * derived from raw pointer state by pointer_drags, then typed entries through track_entry. State
 * carried between frames starts afresh for each case.
 */
#include "corvale/src/viewer/controls/commit_rule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace corvale::viewer {
namespace {

struct FrameInput {
    bool dragging;
    bool changed;
};

struct Case {
    const char* name;
    std::vector<FrameInput> frames;
    // Needs one entry for each frame, since the loops index it with the frame number.
    std::vector<bool> commits;  // per frame
};

TEST(CommitRule, CountsADragOnceWhenItEndsAndOtherEditsAtOnce) {
    // In the first case the three dragging frames hold the commit back and the fourth, with the
    // drag flag gone, releases it. When a value is written on the release frame, both conditions
    // of edit_commits hold, yet they yield a single commit.
    const std::vector<Case> cases = {
        {"drag over many frames commits on release only",
         {{true, true}, {true, true}, {true, true}, {false, false}},
         {false, false, false, true}},
        {"drag that ends where it began still commits", {{true, false}, {true, false}, {false, false}}, {false, false, true}},
        {"typed value commits in its frame", {{false, false}, {false, true}, {false, false}}, {false, true, false}},
        {"value written on the release frame commits once", {{true, true}, {false, true}}, {false, true}},
        {"nothing happening commits nothing", {{false, false}, {false, false}}, {false, false}},
        {"two drags commit twice", {{true, true}, {false, false}, {true, true}, {false, false}}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool was_dragging = false;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            // Updates was_dragging for the next frame, so frames must be fed in order and once
            // each.
            const EditFrame f = track_edit(was_dragging, c.frames[i].dragging, c.frames[i].changed);
            EXPECT_EQ(edit_commits(f), c.commits[i]) << "frame " << i;
        }
    }
}

TEST(CommitRule, APressBecomesADragOnlyOnceItMoves) {
    struct Frame {
        bool held, moved, changed;
    };
    // A plain click never sets the drag flag, so its release ends nothing. In the slider case the
    // changed value turns the press into a drag at once, which moves the commit from the first
    // frame to the release.
    const struct {
        const char* name;
        std::vector<Frame> frames;
        std::vector<bool> commits;
    } cases[] = {
        {"click without moving", {{true, false, false}, {true, false, false}, {false, false, false}}, {false, false, false}},
        {"press, move past the threshold, release",
         {{true, false, false}, {true, true, false}, {true, true, true}, {false, false, false}},
         {false, false, false, true}},
        {"moved back where it began", {{true, true, true}, {true, true, true}, {false, false, false}}, {false, false, true}},
        {"a click that sets the value (a slider)", {{true, false, true}, {false, false, false}}, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool was_dragging = false;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const Frame& in = c.frames[i];
            // Has to read was_dragging before track_edit overwrites it; that earlier flag keeps a
            // held drag alive in frames without movement.
            const bool dragging = pointer_drags(was_dragging, in.held, in.moved, in.changed);
            EXPECT_EQ(edit_commits(track_edit(was_dragging, dragging, in.changed)), c.commits[i]) << "frame " << i;
        }
    }
}

TEST(CommitRule, ATypedEntryCountsOnceWhenItEnds) {
    struct Frame {
        bool typing, changed;
    };
    // Closing the field is what commits, and only if some frame of the entry, the closing one
    // included, changed the value. The frame after an unedited close commits nothing either.
    const struct {
        const char* name;
        std::vector<Frame> frames;
        std::vector<bool> commits;
    } cases[] = {
        {"four keystrokes then Enter",
         {{true, false}, {true, true}, {true, true}, {true, true}, {true, true}, {false, false}},
         {false, false, false, false, false, true}},
        {"the value written in the frame the field closes", {{true, false}, {false, true}}, {false, true}},
        {"field opened and closed without an edit", {{true, false}, {false, false}, {false, false}}, {false, false, false}},
        {"two entries", {{true, true}, {false, false}, {true, true}, {false, false}}, {false, true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EntryState state;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            const EntryFrame f = track_entry(state, c.frames[i].typing, c.frames[i].changed);
            EXPECT_EQ(f.committed, c.commits[i]) << "frame " << i;
            // Checked in one direction: an open field must own its change. The closing frame is
            // owned as well, but this line does not test that.
            EXPECT_TRUE(f.entry_owns_change || !c.frames[i].typing) << "frame " << i;
        }
    }
}

}  // namespace
}  // namespace corvale::viewer
