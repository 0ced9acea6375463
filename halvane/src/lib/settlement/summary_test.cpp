/*
 * Builds small settlements by hand, summarizes them and compares the fields with worked-out
 * values; the last test calls military_strength directly. The helpers supply the parts: kinds()
 * the business kinds, goods_named() the goods, with_households() the people and add_business() the
 * businesses. Kinds and goods are referred to by position, so the order in which they are listed
 * fixes the numbers used in the tests. Several tests change the settlement and summarize it a
 * second time to show the effect of one added entry.
 */
#include "halvane/src/lib/settlement/summary.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "halvane/src/lib/settlement/military_strength.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"

namespace halvane {
namespace {

using GoodSet = pellmark::DefinitionSet<pellmark::GoodDef>;

// 0: cap3 (3 places), 1: cap2, 2: cap4, 3: guardhouse (makes "security").
const pellmark::DefinitionSet<pellmark::BusinessKindDef>& kinds() {
    // Built on the first call and shared by the tests. Adding a kind anywhere but at the end
    // shifts the positions passed to add_business.
    static const auto k = [] {
        auto guard = testing::residential_kind("guardhouse", 0);
        guard.output_good = "security";
        return testing::kinds_of({testing::residential_kind("cap3", 3), testing::residential_kind("cap2", 2),
                                  testing::residential_kind("cap4", 4), guard});
    }();
    return *k;
}

// A good's place in the argument list is its position, which the stock and price maps use as their
// key.
GoodSet goods_named(std::vector<std::pair<std::string, std::string>> id_name) {
    GoodSet set;
    for (auto& [id, name] : id_name) {
        pellmark::GoodDef g;
        g.id = id;
        g.name = name;
        (void)set.insert(g);
    }
    return set;
}

// One inner list per household, one age per citizen. The tests count on household and citizen ids
// running from 0 in creation order, so in {{6570, 6569, 100}, {20000}} the last citizen is 3. The
// fixed id 4 matches the default owner in add_business.
Settlement with_households(const std::vector<std::vector<std::uint16_t>>& ages) {
    Settlement s;
    s.id = SettlementId{4};
    for (const auto& members : ages) {
        const HouseholdId h = create_household(s.population);
        for (const std::uint16_t age : members) (void)create_citizen_in_household(s.population, h, age, 0);
    }
    return s;
}

// Returns the stored business, not the local copy, so a test can go on to set residents, workers
// or ruin on it. Each test needs distinct ids: emplace leaves an existing entry as it is and would
// hand that one back.
Business& add_business(Settlement& s, std::uint16_t id, std::uint64_t kind, Owner owner = government_owner(SettlementId{4})) {
    Business b;
    b.id = BusinessId{id};
    b.kind = kind;
    b.owner = owner;
    return s.economy.businesses.emplace(b.id, b).first->second;
}

TEST(SummarizeSettlement, EmptySettlement) {
    const Settlement s;
    const SettlementSummary sum = summarize_settlement(s, 12, GoodSet{}, kinds());
    EXPECT_EQ(sum.day, 12u);
    EXPECT_EQ(sum.population, 0u);
    EXPECT_TRUE(sum.household_balances.empty());
    EXPECT_EQ(sum.household_debt, 0);
    EXPECT_EQ(sum.indebted_households, 0u);
    EXPECT_EQ(sum.poor_households, 0u);
    EXPECT_EQ(sum.housed_households, 0u);
    EXPECT_EQ(sum.hungry_households, 0u);
    EXPECT_EQ(sum.worst_hunger, 0.0f);
    EXPECT_EQ(sum.short_of_food_households, 0u);
    // Empty sums are negative zero, the identity they start from.
    EXPECT_EQ(sum.food_deficit, 0.0f);
    // Negative zero compares equal to zero, so the equality above cannot tell the two apart; the
    // sign bit can.
    EXPECT_TRUE(std::signbit(sum.food_deficit));
    EXPECT_EQ(sum.developed_land, 0.0);
    EXPECT_TRUE(std::signbit(sum.developed_land));
    EXPECT_EQ(sum.treasury, 0);
}

TEST(SummarizeSettlement, HouseholdMoney) {
    Settlement s = with_households({{9000}, {9000}, {9000}, {9000}});
    // The balances are out of order to show the sorting. The two negative ones make the debt of 20
    // + 3 = 23 and are also the two under 3, hence two poor households.
    const std::int64_t balances[] = {250, -20, 5, -3};
    for (std::uint16_t h = 0; h < 4; ++h) s.economy.accounts.balances[household_owner(HouseholdId{h})] = balances[h];
    SettlementSummary sum = summarize_settlement(s, 0, GoodSet{}, kinds());
    EXPECT_EQ(sum.household_balances, (std::vector<std::int64_t>{-20, -3, 5, 250}));
    EXPECT_EQ(sum.household_debt, 23);
    EXPECT_EQ(sum.indebted_households, 2u);
    EXPECT_EQ(sum.poor_households, 2u);

    // A household without an entry shows 0 and is poor.
    (void)create_citizen_in_household(s.population, create_household(s.population), 9000, 1);
    sum = summarize_settlement(s, 0, GoodSet{}, kinds());
    EXPECT_EQ(sum.household_balances, (std::vector<std::int64_t>{-20, -3, 0, 5, 250}));
    EXPECT_EQ(sum.poor_households, 3u);
}

TEST(SummarizeSettlement, Housing) {
    // Household 0 has 5 members and one cap3 home, so 3 are housed and 2 are not. Household 1 has
    // 2 members, and places beyond that number add nothing to the people housed.
    Settlement s = with_households({{9000, 9000, 9000, 9000, 9000}, {9000, 9000}, {}});
    add_business(s, 1, 0).resident_household = HouseholdId{0};
    add_business(s, 2, 1).resident_household = HouseholdId{1};
    add_business(s, 3, 1).ruined = true;  // a ruin with a resident still counts
    s.economy.businesses.at(BusinessId{3}).resident_household = HouseholdId{1};
    SettlementSummary sum = summarize_settlement(s, 0, GoodSet{}, kinds());
    EXPECT_EQ(sum.people_housed, 3u + 2u);
    EXPECT_EQ(sum.people_unhoused, 2u);
    EXPECT_EQ(sum.short_housed_households, 1u);
    EXPECT_EQ(sum.housed_households, 2u);  // the empty household counts as housed

    add_business(s, 4, 1).resident_household = HouseholdId{0};  // 3 + 2 = 5 places
    sum = summarize_settlement(s, 0, GoodSet{}, kinds());
    EXPECT_EQ(sum.people_unhoused, 0u);
    EXPECT_EQ(sum.short_housed_households, 0u);
}

TEST(SummarizeSettlement, PeopleBusinessesAndMilitary) {
    // Ages 6570 and 6569 sit on either side of the adult limit: 6570 and 20000 make the two
    // adults, 6569 and 100 the two children.
    Settlement s = with_households({{6570, 6569, 100}, {20000}});
    s.culture.values.militarism = 0.5f;
    s.culture.values.monumentalism = 1.0f;
    add_business(s, 1, 3).workers = {CitizenId{0}, CitizenId{3}};  // operational guardhouse
    add_business(s, 2, 0, household_owner(HouseholdId{0})).construction = ConstructionState{{}, 0.0f, 10.0f};
    Business& ruin = add_business(s, 3, 0, business_owner(BusinessId{1}));
    // Both ruined and under construction: it has to show up among the damaged businesses only,
    // which leaves business 2 as the single one in construction.
    ruin.ruined = true;
    ruin.construction = ConstructionState{{}, 0.0f, 20.0f};
    add_business(s, 4, 3).workers = {CitizenId{1}};
    s.economy.businesses.at(BusinessId{4}).ruined = true;  // its guards do not count
    // Citizen 77 does not exist, so three jobs give only two employed.
    s.economy.jobs = {{CitizenId{0}, BusinessId{1}}, {CitizenId{3}, BusinessId{1}}, {CitizenId{77}, BusinessId{1}}};
    s.economy.accounts.balances[government_owner(SettlementId{4})] = 900;
    s.economy.public_spending = 33;
    s.economy.land_sales = 44;
    s.economy.loans[LoanId{0}] = Loan{120, 0, 0.0f, government_owner(SettlementId{4}), household_owner(HouseholdId{0})};
    // A negative outstanding amount still counts as an active loan and lowers the principal to 120
    // - 20 = 100.
    s.economy.loans[LoanId{5}] = Loan{-20, 0, 0.0f, government_owner(SettlementId{4}), household_owner(HouseholdId{1})};
    // The outlines are a 4 by 3 and a 2 by 2 rectangle, 12 + 4 = 16 of developed land.
    s.layout.parcels[city_layout::ParcelId{0}].outline = {world_position(0, 0), world_position(4, 0), world_position(4, 3), world_position(0, 3)};
    s.layout.parcels[city_layout::ParcelId{1}].outline = {world_position(0, 0), world_position(2, 0), world_position(2, 2), world_position(0, 2)};
    s.layout.cleared_footprints[9] = {};
    s.displaced = 8;
    // Household 5 is not in the population, yet its shortfall counts: 1.5 + 2.0 = 3.5 over two
    // households. The zero entry for household 0 is not a shortage.
    s.economy.food_shortfall = {{HouseholdId{0}, 0.0f}, {HouseholdId{1}, 1.5f}, {HouseholdId{5}, 2.0f}};
    // The 7.0 sits exactly on the hungry limit and counts. The NaN comes after 9.5 and must
    // neither count as hungry nor replace the worst value.
    s.economy.hunger = {{HouseholdId{0}, 3.0f}, {HouseholdId{1}, 7.0f}, {HouseholdId{2}, 9.5f}, {HouseholdId{3}, NAN}};
    // Position 1 has no stock, so Tools must still appear with 0. Prices work the other way: only
    // Tools has one, and the other goods stay out of that map.
    s.economy.stocks = {{0, 12.5f}, {2, 3.0f}, {3, 1.0f}};

    const GoodSet goods = goods_named({{"grain", "Grain"}, {"tools", "Tools"}, {"weapons", "Weapons"}, {"armor", "Armor"}});
    s.economy.prices = {{1, 3.0f}};
    const SettlementSummary sum = summarize_settlement(s, 5, goods, kinds());

    EXPECT_EQ(sum.settlement, SettlementId{4});
    EXPECT_EQ(sum.population, 4u);
    EXPECT_EQ(sum.adults, 2u);
    EXPECT_EQ(sum.children, 2u);
    EXPECT_EQ(sum.households, 2u);
    EXPECT_EQ(sum.employed, 2u);
    EXPECT_EQ(sum.operational_businesses, 1u);
    EXPECT_EQ(sum.businesses_in_construction, 1u);
    EXPECT_EQ(sum.damaged_businesses, 2u);
    EXPECT_EQ(sum.businesses_by_kind, (std::map<std::string, std::uint64_t>{{"cap3", 2}, {"guardhouse", 2}}));
    EXPECT_EQ(sum.businesses_by_owner_kind,
              (std::map<std::string, std::uint64_t>{{"business", 1}, {"government", 2}, {"household", 1}}));
    EXPECT_EQ(sum.treasury, 900);
    EXPECT_EQ(sum.public_spending, 33);
    EXPECT_EQ(sum.land_sales, 44);
    EXPECT_EQ(sum.active_loans, 2u);
    EXPECT_EQ(sum.loan_principal, 100);
    EXPECT_EQ(sum.developed_land, 16.0);
    EXPECT_EQ(sum.cleared_ground, 1u);
    EXPECT_EQ(sum.displaced, 8u);
    EXPECT_EQ(sum.food_deficit, 3.5f);
    EXPECT_EQ(sum.short_of_food_households, 2u);
    EXPECT_EQ(sum.hungry_households, 2u);
    EXPECT_EQ(sum.worst_hunger, 9.5f);
    EXPECT_EQ(sum.stock_by_good, (std::map<std::string, float>{{"Armor", 1.0f}, {"Grain", 12.5f}, {"Tools", 0.0f},
                                                               {"Weapons", 3.0f}}));
    EXPECT_EQ(sum.price_by_good, (std::map<std::string, float>{{"Tools", 3.0f}}));
    // Two adults: reserve floor(0.15 x 2) = 0; arms 4 over max(0, 1) x 0.5.
    EXPECT_EQ(sum.army_reserve, 0);
    // Weapons 3 and Armor 1 make the 4 arms; 4 / 0.5 is 8, and the equipment figure is held at 1.
    EXPECT_EQ(sum.equipment, 1.0f);
    EXPECT_EQ(sum.trained_force, 2);
    // Two guards at full equipment give a strength of 2.
    EXPECT_EQ(sum.strength, 2.0f);
}

TEST(SummarizeSettlement, GoodsWithOneNameKeepTheLaterValue) {
    // Positions 0 and 1 share the key "Same", so the second value replaces the first; 3.0 would
    // mean that they had been added.
    Settlement s;
    s.economy.stocks = {{0, 1.0f}, {1, 2.0f}};
    const SettlementSummary sum = summarize_settlement(s, 0, goods_named({{"a", "Same"}, {"b", "Same"}}), kinds());
    EXPECT_EQ(sum.stock_by_good, (std::map<std::string, float>{{"Same", 2.0f}}));
}

TEST(MilitaryStrength, ReserveAndEquipment) {
    std::vector<std::vector<std::uint16_t>> ages(1);
    // One household of 100 adults, which makes the reserve a round 25.
    ages[0].assign(100, 9000);
    Settlement s = with_households(ages);
    s.culture.values.militarism = 1.0f;  // reserve floor(0.25 x 100) = 25
    const GoodSet goods = goods_named({{"weapons", "Weapons"}, {"armor", "Armor"}});
    s.economy.stocks = {{0, 5.0f}};
    const MilitaryStrength m = military_strength(s, goods, kinds());
    EXPECT_EQ(m.reserve, 25);
    // The reserve of 25 needs 25 x 0.5 = 12.5 arms and 5 weapons are in stock, so equipment is
    // 0.4. With no guardhouse there are no guards, and strength is 0 however much is in stock.
    EXPECT_FLOAT_EQ(m.equipment, 5.0f / 12.5f);
    EXPECT_EQ(m.guards, 0);
    EXPECT_EQ(m.strength, 0.0f);
}

}  // namespace
}  // namespace halvane
