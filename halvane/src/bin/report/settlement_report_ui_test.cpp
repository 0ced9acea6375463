// The panel in headless ImGui frames: every section drawn, the chooser
// changing the selection.
#include <gtest/gtest.h>

#include "halvane/src/bin/report/headless_panel_test.hpp"
#include "halvane/src/bin/report/settlement_report.hpp"

namespace halvane::viewer {
namespace {

std::shared_ptr<ViewSnapshot> two_settlements() {
    auto s = std::make_shared<ViewSnapshot>();
    s->settlements.resize(2);
    for (std::size_t i = 0; i < 2; ++i) {
        SettlementView& v = s->settlements[i];
        v.name = "Orrin";
        v.id = SettlementId(static_cast<std::uint16_t>(4 + i));
        v.summary.population = i == 0 ? 120 : 0;
        v.summary.businesses_by_kind = {{"bakery", 2}};
        v.summary.stock_by_good = {{"Grain", 3.0f}};
        v.relations.resize(2);
        v.relations[0].name = "Settlement #9";
        v.relations[1].name = "Settlement #10";
    }
    s->occupations = {"x occupied by y"};
    return s;
}

class ReportUi : public ::testing::Test {
protected:
    void frame() { panel_.frame(); }
    void click_at(ImVec2 p) { panel_.click_at(p); }
    ImVec2 centre(const std::string& name) { return panel_.centre(name); }

    std::optional<SettlementId> selection_;
    std::shared_ptr<const ViewSnapshot> snapshot_;
    testing::HeadlessPanel panel_{ImVec2(355, 900), [this] { settlement_report_ui(selection_, snapshot_); }};
};

TEST_F(ReportUi, WithoutASnapshotOrSettlementsThereIsNoChooser) {
    frame();
    EXPECT_FALSE(panel_.probe().rects.contains("settlement_chooser"));
    snapshot_ = std::make_shared<ViewSnapshot>();
    frame();
    EXPECT_FALSE(panel_.probe().rects.contains("settlement_chooser"));
}

TEST_F(ReportUi, TheChooserPicksAnotherSettlement) {
    snapshot_ = two_settlements();
    frame();
    frame();
    EXPECT_FALSE(selection_);  // untouched until the user picks
    click_at(centre("settlement_chooser"));
    frame();  // a popup is placed in the frame after it opens
    ASSERT_TRUE(panel_.probe().rects.contains("settlement_chooser/1"));
    click_at(centre("settlement_chooser/1"));
    EXPECT_EQ(selection_, SettlementId(5));
    frame();  // the dead settlement's report, cards and lists drawn
}

}  // namespace
}  // namespace halvane::viewer
