/*
 * Pins what the report model makes of a SettlementView or ViewSnapshot: exact labels, row order,
 * rounding, signs and placeholders, plus the rules for selection and for holding a snapshot. The
 * section tests share one hand-filled view and compare finished strings, so a change in wording or
 * number format shows up here rather than on screen. A second group founds and steps a real
 * engine, builds a snapshot from it and checks that the reports agree with their own views and
 * with the snapshot's list order. The last tests cover section labels, the choice of snapshot
 * while a button is held, and the contrast of the culture bars.
 */
#include "halvane/src/bin/report/report_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "gui/contrast.hpp"
#include "halvane/src/bin/report/grid_row_print_test.hpp"
#include "halvane/src/bin/snapshot/snapshot.hpp"
#include "halvane/src/lib/engine/day_loop.hpp"
#include "halvane/src/lib/testing/founded_engine.hpp"

namespace halvane::viewer {
namespace {

using Rows = std::vector<GridRow>;

// Returned by value, so a test can change its copy without touching the others. The numbers are
// picked for their edges: ties in rounding, negative amounts, a negative zero, and culture values
// outside 0..1. The expected strings below are worked out from them, so changing a number here
// means changing those too.
SettlementView fixture_view() {
    SettlementView v;
    v.name = "Halvani";
    v.id = SettlementId(3);
    v.chunk_x = -12;
    v.chunk_y = 4;
    SettlementSummary& s = v.summary;
    s.day = 400;
    s.population = 5012;
    s.adults = 3100;
    s.children = 1912;
    s.households = 1200;
    s.employed = 2900;
    s.people_housed = 4800;
    s.people_unhoused = 212;
    s.hungry_households = 7;
    s.food_deficit = 0.0f;
    s.operational_businesses = 41;
    s.businesses_in_construction = 3;
    s.army_reserve = 65535;
    s.trained_force = 12;
    s.treasury = -120;
    s.public_spending = 4500;
    s.household_debt = -3;
    s.active_loans = 2;
    s.loan_principal = 0;
    s.developed_land = 1234.4;
    s.land_sales = 77;
    s.cleared_ground = 9;
    // Given out of order on purpose, as the rows are expected ascending by kind id.
    s.businesses_by_kind = {{"tenement", 12}, {"bakery", 2}, {"Zed", 1}};
    // Bread has stock but no price, and Salt in the next line has a price but no stock. The rows
    // follow the stock: Bread appears with a dash and Salt does not appear.
    s.stock_by_good = {{"Grain", 120.25f}, {"Bread", 3.0f}};
    s.price_by_good = {{"Grain", 1.125f}, {"Salt", 9.0f}};
    s.institutions.tax_rate = 0.25f;
    s.institutions.tax_base = TaxBase::Income;
    s.institutions.market_freedom = 1.0f;
    s.institutions.redistribution = 0.4f;
    s.institutions.property = PropertyRegime::StateOwned;
    s.institutions.labor = LaborRegime::Corvee;
    s.institutions.land_access = LandAccess::LordGranted;
    // The distances check rounding to whole kilometres both ways: 3.6 becomes "4 km" and 40.4
    // becomes "40 km".
    s.colonisation.claimed_ground_km = 3.6f;
    s.colonisation.colony_spacing_km = 12.0f;
    s.colonisation.colonizing_range_km = 40.4f;
    s.colonisation.governed_range_km = 55.0f;
    s.colonisation.party_share = 0.12f;
    s.colonisation.venture_interval_days = 2920;
    // Above 1, below 0 and, with openness, in between, so that both ends of the bar's clamp and
    // its untouched middle are covered.
    s.culture.values.hierarchy = 1.3f;
    s.culture.values.collectivism = -0.2f;
    s.culture.values.openness = 0.456f;
    s.culture.government.authority = pellmark::AuthorityKind::Republican;
    s.culture.government.succession = pellmark::SuccessionKind::Informal;
    s.culture.government.legitimacy = pellmark::LegitimacyKind::Popular;
    s.culture.government.administration = pellmark::AdministrationKind::Feudal;
    SettlementRelationView r;
    r.name = "Settlement #4";
    r.civilisation_name = "Orrin";
    r.treaty_line = "Peace \u00b7 trade yes \u00b7 borders yes \u00b7 defense pact no \u00b7 NAP no";
    r.opinion = 0.5f;
    r.distance_pressure = -0.25f;
    r.natural = 0.0f;
    // A plain signed format would print this as "-0.00"; the card must show "+0.00". The next two
    // values round to two decimals from either side of zero: 0.004 gives "+0.00" and -0.006 gives
    // "-0.01".
    r.historical = -0.0f;
    r.strategic = 0.004f;
    r.trust = -0.006f;
    r.fear = 0.5f;
    r.grievance = 0.0f;
    r.dependency = 1.0f;
    v.relations = {r};
    return v;
}

// The year is the day divided by 365 with two decimals: 400 / 365 = 1.096 shows as "1.10", day 365
// as "1.00" and day 0 as "0.00".
TEST(ReportHeader, LinesOfALivingAndOfADeadSettlement) {
    SettlementView v = fixture_view();
    ReportHeader h = report_header(v);
    EXPECT_FALSE(h.dead);
    EXPECT_EQ(h.heading, "Halvani");
    EXPECT_EQ(h.id_line, "Settlement #3 \u00b7 chunk (-12, 4)");
    EXPECT_FALSE(h.colony_line);
    EXPECT_EQ(h.day_line, "Day 400 \u00b7 Year 1.10");
    EXPECT_EQ(chooser_text(v), "Halvani \u2014 #3");

    // A population of zero is what marks a settlement dead. The one change must reach the red
    // banner flag, the heading and the chooser text together.
    v.summary.population = 0;
    v.summary.day = 365;
    v.colony_line = "Tributary of Settlement #1 \u00b7 loyalty 80% \u00b7 unrest 5% \u00b7 2 sent home";
    h = report_header(v);
    EXPECT_TRUE(h.dead);
    EXPECT_EQ(h.heading, "Halvani [DEAD]");
    EXPECT_EQ(h.colony_line, v.colony_line);
    EXPECT_EQ(h.day_line, "Day 365 \u00b7 Year 1.00");
    EXPECT_EQ(chooser_text(v), "Halvani [DEAD] \u2014 #3");
    v.summary.day = 0;
    EXPECT_EQ(report_header(v).day_line, "Day 0 \u00b7 Year 0.00");
}

// Runs the two steps in the order a frame needs them: find the shown index from the selection,
// then apply the pick against that index. A pick equal to the shown index leaves the selection as
// it was, even when it is empty or names an id that is not in the list. Falling back to the first
// entry therefore does not overwrite what the user chose.
TEST(ReportChooser, SelectionRules) {
    // The ids differ from their positions, so an index mistaken for an id fails the test.
    std::vector<SettlementView> views(3);
    views[0].id = SettlementId(5);
    views[1].id = SettlementId(7);
    views[2].id = SettlementId(9);
    struct Case {
        const char* name;
        std::optional<SettlementId> selection;
        std::size_t chosen;
        std::size_t picked;
        std::optional<SettlementId> after;
    };
    const Case cases[] = {
        {"empty selection reports the first and stays empty", std::nullopt, 0, 0, std::nullopt},
        {"an unknown id reports the first and is kept", SettlementId(8), 0, 0, SettlementId(8)},
        {"the selected id is found", SettlementId(9), 2, 2, SettlementId(9)},
        {"picking another entry selects it", std::nullopt, 0, 1, SettlementId(7)},
        {"picking from an unknown selection", SettlementId(8), 0, 2, SettlementId(9)},
    };
    for (const Case& c : cases) {
        // A copy, because the pick writes to the selection and the cases are const.
        std::optional<SettlementId> selection = c.selection;
        const std::size_t chosen = chosen_index(views, selection);
        EXPECT_EQ(chosen, c.chosen) << c.name;
        apply_chooser_pick(selection, views, chosen, c.picked);
        EXPECT_EQ(selection, c.after) << c.name;
    }
}

TEST(ReportSections, PeopleAndEconomyGrids) {
    const SettlementView v = fixture_view();
    // Whole grids are compared, so a row added, renamed or moved fails here as well as a wrong
    // value.
    EXPECT_EQ(people_grid(v.summary), (Rows{
                                          {"Population", "5012"},
                                          {"Adults / children", "3100 / 1912"},
                                          {"Households", "1200"},
                                          {"Employed", "2900"},
                                          {"People housed", "4800"},
                                          {"People unhoused", "212"},
                                          {"Hungry households", "7"},
                                          {"Food deficit", "0.0"},
                                      }));
    EXPECT_EQ(economy_grid(v.summary), (Rows{
                                           {"Operational", "41"},
                                           {"Building", "3"},
                                           {"Army reserve", "65535"},
                                           {"Trained force", "12"},
                                           {"Treasury", "-120"},
                                           {"Public spending", "4500"},
                                           {"Household debt", "-3"},
                                           {"Active loans", "2"},
                                           {"Loan principal", "0"},
                                           {"Developed land", "1234 tiles"},
                                           {"Land sales", "77"},
                                           {"Cleared ground", "9"},
                                       }));
}

// The sign has to be judged after rounding to one decimal: -0.04 is below zero but shows as "0.0",
// while -2.5 must keep its minus. Testing the raw value for zero would miss the first, and
// dropping signs would break the second.
TEST(ReportSections, FoodDeficitNeverShowsANegativeZero) {
    // A dead town's empty shortfall map sums to -0.0.
    const std::pair<float, const char*> cases[] = {
        {-0.0f, "0.0"}, {0.0f, "0.0"}, {-0.04f, "0.0"}, {0.04f, "0.0"}, {8.26f, "8.3"}, {-2.5f, "-2.5"},
    };
    SettlementView v = fixture_view();
    for (const auto& [deficit, shown] : cases) {
        v.summary.food_deficit = deficit;
        // Relies on the food deficit being the last row of the people grid.
        EXPECT_EQ(people_grid(v.summary).back(), (GridRow{"Food deficit", shown})) << deficit;
    }
}

TEST(ReportSections, DevelopedLandNeverShowsANegativeZero) {
    // A plan without parcels sums to -0.0.
    const std::pair<double, const char*> cases[] = {
        {-0.0, "0 tiles"}, {0.0, "0 tiles"}, {0.4, "0 tiles"}, {1234.4, "1234 tiles"},
    };
    SettlementView v = fixture_view();
    for (const auto& [land, shown] : cases) {
        v.summary.developed_land = land;
        const auto grid = economy_grid(v.summary);
        // Found by label because the row sits in the middle of the economy grid; rows added around
        // it do not disturb this test.
        const auto row = std::find_if(grid.begin(), grid.end(), [](const GridRow& r) { return r.label == "Developed land"; });
        // Stops the test here, since reading through the end iterator below would be undefined.
        ASSERT_NE(row, grid.end());
        EXPECT_EQ(row->value, shown) << land;
    }
}

TEST(ReportSections, BuildingsGoodsAndTrade) {
    SettlementView v = fixture_view();
    // Ascending byte order: capitals before lower case.
    EXPECT_EQ(buildings_by_type_rows(v.summary), (Rows{{"Zed", "1"}, {"bakery", "2"}, {"tenement", "12"}}));
    // Both Grain numbers are exact ties in binary and go to the even digit: 120.25 becomes "120.2"
    // and 1.125 becomes "1.12". Rounding half up would give 120.3 and 1.13.
    EXPECT_EQ(goods_and_prices_rows(v.summary),
              (std::vector<GoodsPriceRow>{{"Bread", "3.0", "\u2014"}, {"Grain", "120.2", "1.12"}}));
    EXPECT_EQ(trade_list_lines({}), (std::vector<std::string>{"None yet"}));
    EXPECT_EQ(trade_list_lines({"day 3: 2.0 Grain \u00b7 0.0 food \u00b7 4 travel cost"}),
              (std::vector<std::string>{"day 3: 2.0 Grain \u00b7 0.0 food \u00b7 4 travel cost"}));
    // Without buildings the result is empty; the placeholder line belongs to the trade lists.
    v.summary.businesses_by_kind.clear();
    EXPECT_TRUE(buildings_by_type_rows(v.summary).empty());
}

TEST(ReportSections, InstitutionsExpansionAndCulture) {
    const SettlementView v = fixture_view();
    // Shares are stored as fractions and shown as whole percents, and the tax row joins rate and
    // base: 0.25 with Income gives "25% Income".
    EXPECT_EQ(institutions_grid(v.summary), (Rows{
                                                {"Property", "StateOwned"},
                                                {"Labor", "Corvee"},
                                                {"Land access", "LordGranted"},
                                                {"Tax", "25% Income"},
                                                {"Market freedom", "100%"},
                                                {"Redistribution", "40%"},
                                            }));
    // The interval is stored in days and shown in years of 365 days: 2920 / 365 = 8.0.
    EXPECT_EQ(expansion_grid(v.summary), (Rows{
                                             {"Claimed ground", "4 km"},
                                             {"Colony spacing", "12 km"},
                                             {"Colonizing range", "40 km"},
                                             {"Governed from up to", "55 km"},
                                             {"Party size", "12% of households"},
                                             {"Venture interval", "8.0 years"},
                                         }));
    const auto bars = culture_bars(v.summary);
    // Must stop on a wrong size, because the indexes below go up to 9.
    ASSERT_EQ(bars.size(), 10u);
    // The text keeps the real value while the fill is clamped: 1.3 reads "1.30" over a full bar,
    // and -0.2 reads "-0.20" over an empty one.
    EXPECT_EQ(bars[0], (CultureBar{"Hierarchy: 1.30", 1.0f}));
    EXPECT_EQ(bars[1], (CultureBar{"Collectivism: -0.20", 0.0f}));
    // The text is rounded to 0.46 but the fill keeps the unrounded 0.456, so the fraction must not
    // be taken from the text.
    EXPECT_EQ(bars[4], (CultureBar{"Openness: 0.46", 0.456f}));
    // The fixture leaves these last three values unset, so they show their zero default.
    EXPECT_EQ(bars[7].text, "Nature affinity: 0.00");
    EXPECT_EQ(bars[8].text, "Private property: 0.00");
    EXPECT_EQ(bars[9].text, "Monumentalism: 0.00");
    EXPECT_EQ(government_lines(v.summary),
              (std::vector<std::string>{"Government: Republican", "Succession: Informal", "Legitimacy: Popular",
                                        "Administration: Feudal"}));
}

TEST(ReportSections, RelationshipCards) {
    SettlementView v = fixture_view();
    EXPECT_EQ(relationships_header(v), "1 relationships");
    const RelationshipCard card = relationship_card(v.relations[0]);
    EXPECT_EQ(card.title, "Settlement #4 (Orrin)");
    // The first six rows carry a sign even when positive; fear, grievance and dependency are
    // printed without a plus. Hence 0.5 reads "+0.50" as an opinion and "0.50" as fear.
    EXPECT_EQ(card.rows, (Rows{
                             {"Opinion", "+0.50"},
                             {"Distance pressure", "-0.25"},
                             {"Natural", "+0.00"},
                             {"Historical", "+0.00"},  // negative zero is not negative
                             {"Strategic", "+0.00"},
                             {"Trust", "-0.01"},
                             {"Fear", "0.50"},
                             {"Grievance", "0.00"},
                             {"Dependency", "1.00"},
                         }));
    EXPECT_EQ(card.treaty_line, v.relations[0].treaty_line);
    v.relations.clear();
    EXPECT_EQ(relationships_header(v), "0 relationships");
}

TEST(ReportSections, TheElevenListsInTheirOrderWithCounts) {
    ViewSnapshot s;
    s.day = 812;
    s.civilization_attitudes = {"Orrin -> Vale  natural +0.10  historical +0.00  strategic -0.20  total -0.10"};
    s.treaties_and_access = {"Orrin <-> Vale  War \u00b7 trade no \u00b7 borders no \u00b7 defense pact no \u00b7 NAP no"};
    s.active_wars = {"Orrin vs Vale  war exhaustion 0.12 / 0.30"};
    s.campaigns_in_transit = {"#0  Settlement #1 -> Settlement #2  force 40  arrival day 820  supply 90%  equipment 50%  allies 0"};
    // Two entries, so that a header with a fixed count of one would not pass.
    s.occupations = {"a", "b"};
    s.recent_events = {"day 800  Settlement #1 -> Settlement #2  war declared"};
    EXPECT_EQ(world_state_line(s), "World state at day 812");
    const auto lists = diplomacy_lists(s);
    std::vector<std::string> headers;
    for (const auto& l : lists) headers.push_back(l.header);
    EXPECT_EQ(headers, (std::vector<std::string>{
                           "Active wars (1)", "Campaigns in transit (1)", "Settler parties on the road (0)",
                           "Colonies (0)", "Civilization attitudes (1)", "Treaties and access (1)",
                           "Pending diplomatic actions (0)", "Pending proposals (0)", "Occupations (2)",
                           "Tribute (0)", "Recent diplomatic events (1)"}));
    // Compares addresses, not contents: a list points into the snapshot instead of copying its
    // lines. The snapshot must therefore outlive the lists made from it.
    EXPECT_EQ(lists[0].lines, &s.active_wars);
    EXPECT_EQ(lists[4].lines, &s.civilization_attitudes);
    EXPECT_EQ(lists[9].lines, &s.tributes);
    EXPECT_EQ(*lists[10].lines, s.recent_events);
    s.occupations.push_back("c");
    // The header text is built when the lists are made, so a new call is needed to see the third
    // entry. The older `lists` still says "Occupations (2)", though its pointer already leads to
    // three lines.
    EXPECT_EQ(diplomacy_lists(s)[8].header, "Occupations (3)");
}

}  // namespace
}  // namespace halvane::viewer

namespace halvane::viewer {
namespace {

// Uses a real engine instead of the fixture, so expected values are taken from the view itself
// where the simulation decides them. The day line is fixed by the thirty steps: 30 / 365 = 0.082,
// shown as "0.08".
TEST(ReportFromABuiltSnapshot, EverySettlementsReportReadsItsOwnView) {
    HalvaneEngine engine = testing::founded_engine(6, 11);
    step_days(engine, 30);
    // Sized to go with the 16 and 16 passed to the build below; the checks here do not read its
    // bytes.
    const auto overview = std::make_shared<const Bytes>(std::size_t{16 * 16 * 3}, std::uint8_t{0});
    const ViewSnapshot s = build_view_snapshot(engine, 1, 11, engine.world, 16, 16, overview);
    // With a single settlement there would be no relations to check and no second view to confuse
    // it with.
    ASSERT_GT(s.settlements.size(), 1u);
    for (const SettlementView& v : s.settlements) {
        EXPECT_EQ(chooser_text(v), fmt::format("{} \u2014 #{}", v.name, v.id.value));
        EXPECT_EQ(report_header(v).day_line, "Day 30 \u00b7 Year 0.08");
        EXPECT_EQ(people_grid(v.summary)[0].value, fmt::format("{}", v.summary.population));
        // A settlement is related to the others but not to itself, hence one less than the number
        // of settlements.
        EXPECT_EQ(relationships_header(v), fmt::format("{} relationships", s.settlements.size() - 1));
        for (const auto& r : v.relations) EXPECT_EQ(relationship_card(r).rows.size(), 9u);
    }
    const auto lists = diplomacy_lists(s);
    const auto named = report_lists(s);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(lists.size(), named.size());
    // Shown in their own order: wars, campaigns, parties, colonies, then
    // attitudes and treaties, the rest as stored.
    const std::size_t snapshot_position[] = {2, 3, 4, 5, 0, 1, 6, 7, 8, 9, 10};
    // The table maps a shown position to its place in the snapshot's own order: the first shown
    // list, active wars, is third there (index 2), and the fifth shown, attitudes, is first (index
    // 0). A list added to the report needs an entry in the table too.
    for (std::size_t i = 0; i < lists.size(); ++i) {
        EXPECT_EQ(lists[i].lines, named[snapshot_position[i]].lines) << lists[i].title;
        EXPECT_EQ(lists[i].header, fmt::format("{} ({})", lists[i].title, lists[i].lines->size()));
    }
    EXPECT_FALSE(s.civilization_attitudes.empty());
}

TEST(ReportModel, CountedHeadersKeepOneIdentity) {
    // The toolkit shows what comes before "###" and identifies the section
    // by what follows.
    EXPECT_EQ(section_label(titled_list_header("Colonies", 17), "Colonies"), "Colonies (17)###Colonies");
    // Only the count differs from the line above; the part after "###" stays the same, which is
    // what keeps the section open or closed.
    EXPECT_EQ(section_label(titled_list_header("Colonies", 18), "Colonies"), "Colonies (18)###Colonies");
    EXPECT_EQ(section_label("3 relationships", kRelationshipsKey), "3 relationships###relationships");
}

TEST(ReportHold, APressOverTheReportKeepsTheSnapshotItShowedUntilTheRelease) {
    auto shown = std::make_shared<ViewSnapshot>();
    shown->world_id = 4;
    // A copy with a later day, so it has the same world id as `shown` but is a different object.
    auto newer = std::make_shared<ViewSnapshot>(*shown);
    newer->day = 90;
    auto other_world = std::make_shared<ViewSnapshot>();
    other_world->world_id = 5;
    // Null stands both for no new snapshot and for nothing shown so far.
    const std::shared_ptr<const ViewSnapshot> none;
    struct Case {
        const char* what;
        std::shared_ptr<const ViewSnapshot> newest, shown;
        bool held;
        std::shared_ptr<const ViewSnapshot> expected;
    };
    // The old snapshot is kept in just one case: the button is held, both snapshots exist and
    // their world ids match. A missing newest snapshot wins even over a held button, so a dropped
    // world leaves the report at once.
    const Case cases[] = {
        {"held over the report", newer, shown, true, shown},
        {"no button held", newer, shown, false, newer},
        {"a new world", other_world, shown, true, other_world},
        {"nothing shown yet", newer, none, true, newer},
        {"the world dropped for a regeneration", none, shown, true, none},
    };
    // Shared pointers compare by address, so the function must hand back the very object it was
    // given, not an equal copy.
    for (const Case& c : cases) EXPECT_EQ(report_snapshot_for_frame(c.newest, c.shown, c.held), c.expected) << c.what;
}

// Ties the two colour constants together: changing either one alone can fail this. By the usual
// relative luminance formula, white on this fill comes to about 5.3:1.
TEST(CultureBars, TheirTextReadsOverTheirFill) {
    EXPECT_GE(gui::contrast_ratio(kCultureBarText, kCultureBarFill), gui::kReadableContrast);
}

}  // namespace
}  // namespace halvane::viewer
