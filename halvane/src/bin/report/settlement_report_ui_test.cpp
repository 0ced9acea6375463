// The panel in headless ImGui frames: every section drawn, the chooser
// changing the selection.
#include <gtest/gtest.h>

#include "halvane/src/bin/report/headless_panel_test.hpp"
#include "halvane/src/bin/report/report_grid_row_ui.hpp"
#include "halvane/src/bin/report/settlement_report.hpp"
#include "gui/fonts.hpp"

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

// The report in a panel of the given height.
template <int Height>
class ReportPanel : public ::testing::Test {
protected:
    void frame() { panel_.frame(); }
    void click_at(ImVec2 p) { panel_.click_at(p); }
    ImVec2 centre(const std::string& name) { return panel_.centre(name); }

    std::optional<SettlementId> selection_;
    std::shared_ptr<const ViewSnapshot> snapshot_;
    testing::HeadlessPanel panel_{ImVec2(355, Height), [this] { settlement_report_ui(selection_, snapshot_); }};
};

using ReportUi = ReportPanel<900>;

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

// Tall enough to show every header of the report.
using TallReportUi = ReportPanel<2400>;

TEST_F(TallReportUi, ACountedHeaderStaysOpenWhileItsCountChanges) {
    auto s = two_settlements();
    snapshot_ = s;
    frame();
    frame();
    EXPECT_FALSE(panel_.shown("report_line/Occupations/0"));  // closed at first
    click_at(centre("report_section/Occupations"));
    frame();
    EXPECT_TRUE(panel_.shown("report_line/Occupations/0"));
    EXPECT_TRUE(panel_.shown("report_section/relationships"));

    // The list grows and the town loses a relation: both headers' counts
    // change, and both keep their state.
    auto next = std::make_shared<ViewSnapshot>(*s);
    next->occupations = {"x occupied by y", "z occupied by y", "w occupied by y"};
    next->settlements[0].relations.resize(1);
    snapshot_ = next;
    panel_.probe().rects.clear();
    frame();
    frame();
    EXPECT_TRUE(panel_.shown("report_line/Occupations/2"));
    EXPECT_TRUE(panel_.shown("report_section/relationships"));
    // The relationships section, open at first, is still open: its body is
    // laid out below its header, before the first titled list.
    EXPECT_GT(panel_.probe().rects.at("report_section/Active wars")[1] -
                  panel_.probe().rects.at("report_section/relationships")[3],
              50.0f);
}

TEST_F(TallReportUi, LongLinesWrapInsideThePanel) {
    auto s = two_settlements();
    const std::string attitude =
        "The Northern Confederacy -> The Southern Republic  natural +0.25  historical -0.10  strategic +0.05  total "
        "+0.20";
    s->civilization_attitudes = {attitude};
    s->settlements[0].colony_line =
        "crown colony of Settlement #12 · loyalty 80% · unrest 12% · 4 sent home · 2 levies missed";
    snapshot_ = s;
    frame();
    frame();
    click_at(centre("report_section/Civilization attitudes"));
    frame();
    constexpr float line = gui::kBodyFontSize;
    for (const char* name : {"report_line/Civilization attitudes/0", "report_colony_line"}) {
        ASSERT_TRUE(panel_.shown(name)) << name;
        const auto& r = panel_.probe().rects.at(name);
        EXPECT_LE(r[2], 355.0f) << name;            // inside the panel
        EXPECT_GT(r[3] - r[1], 1.5f * line) << name;  // on more than one line
    }
}

TEST_F(TallReportUi, ALongRelationshipNameWrapsInsideItsCard) {
    auto s = two_settlements();
    s->settlements[0].relations[1].name = "Settlement #10 (Free Northeast of the Aldmark Dominion)";
    snapshot_ = s;
    frame();
    frame();
    ASSERT_TRUE(panel_.shown("relationship_card/1"));
    const auto& title = panel_.probe().rects.at("relationship_card/1");
    const auto& header = panel_.probe().rects.at("report_section/relationships");
    EXPECT_LT(title[2], header[2]);  // inside the card's frame
    EXPECT_GT(title[3] - title[1], 1.5f * gui::kBodyFontSize);
}

// A value longer than its column, as the inspector shows for a good the
// definitions do not know: it wraps inside the grid's width.
TEST(GridUi, ALongValueWrapsInsideItsColumn) {
    const std::vector<GridRow> rows{{"Output", "bread_that_does_not_exist (not among the goods) ×2"},
                                    {"Workers", "4"}};
    testing::HeadlessPanel panel(ImVec2(260, 400), [&] { two_column_grid("grid", rows); });
    panel.frame();
    panel.frame();
    const auto& value = panel.probe().rects.at("grid_value/Output");
    EXPECT_LE(value[2], 260.0f - ImGui::GetStyle().WindowPadding.x);  // inside the window's content
    EXPECT_GT(value[3] - value[1], 1.5f * gui::kBodyFontSize) << "on more than one line";
}

}  // namespace
}  // namespace halvane::viewer
