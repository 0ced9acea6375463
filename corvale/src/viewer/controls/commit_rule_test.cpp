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
    std::vector<bool> commits;  // per frame
};

TEST(CommitRule, CountsADragOnceWhenItEndsAndOtherEditsAtOnce) {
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
            const EditFrame f = track_edit(was_dragging, c.frames[i].dragging, c.frames[i].changed);
            EXPECT_EQ(edit_commits(f), c.commits[i]) << "frame " << i;
        }
    }
}

}  // namespace
}  // namespace corvale::viewer
