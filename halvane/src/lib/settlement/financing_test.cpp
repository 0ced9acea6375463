/*
 * Exercises financing mostly through whole runs on a small Town whose kinds, goods, people and
 * money each test sets up, and calls choose_private_owner and richest_household_with directly for
 * their own rules. Town gives every kind a site and starts under private property and wage labour,
 * so a test removes whatever should not be built and changes just the condition it is about.
 * Results are read from the number of businesses, the balances, the loans and the recorded
 * construction costs. LoanTown extends Town with two moneyed households and an operating bank.
 * Many tests loop over case tables, printing the case on failure.
 */
#include "halvane/src/lib/settlement/financing.hpp"

#include <gtest/gtest.h>

#include "halvane/src/lib/economy/bank.hpp"
#include "halvane/src/lib/testing/fixtures.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

using pellmark::BusinessKindDef;
using pellmark::GoodCategory;
using pellmark::OwnershipKind;

// A kind with no output and no housing, owned by the government.
BusinessKindDef service(std::string id, std::uint8_t priority = 0, std::int64_t cost = 0) {
    // Public ownership means the government pays, so tests that use it need no rich household, and
    // at the default cost of 0 no money either.
    BusinessKindDef k;
    k.id = std::move(id);
    k.priority = priority;
    k.construction_cost_money = cost;
    k.ownership = OwnershipKind::Public;
    return k;
}

BusinessKindDef maker(std::string id, std::string output, std::vector<pellmark::GoodQuantity> inputs = {}) {
    // Starts from service, so a maker is also government-owned and free unless a test changes it.
    BusinessKindDef k = service(std::move(id));
    k.output_good = std::move(output);
    k.inputs = std::move(inputs);
    return k;
}

BusinessKindDef with_rule(BusinessKindDef k, float base, float min_population, float per_instance) {
    // The rule's fields are in another order than this function's parameters: the base comes first
    // in the call but third in the rule.
    k.development = pellmark::DevelopmentRule{min_population, per_instance, base, {}};
    return k;
}

pellmark::GoodDef good(std::string id) { return testing::good_def(std::move(id), GoodCategory::Raw, 1.0f); }

struct Town {
    // Good and kind indices in the tests follow the order of the lists given to the constructor,
    // so the first good is 0 in shortages and stocks.
    std::shared_ptr<const GoodSet> goods;
    std::shared_ptr<const BusinessKindSet> kinds;
    Settlement s;
    NaturalSiteSurvey survey;

    Town(std::vector<pellmark::GoodDef> g, std::vector<BusinessKindDef> k)
        : goods(testing::goods_of(std::move(g))), kinds(testing::kinds_of(std::move(k))) {
        s.id = SettlementId{2};
        // Private property lets privately owned kinds through; tests of the exclusion switch to
        // communal.
        s.institutions.property = PropertyRegime::Private;
        // Under wage labour costs are really charged, which the balance checks depend on.
        s.institutions.labor = LaborRegime::FreeWage;
        // One cell per kind is enough, since financing asks only whether the list is empty.
        for (std::uint64_t i = 0; i < kinds->size(); ++i) survey[i] = {{0, 0}};
    }

    // Needs an id from the list of kinds; the result of the lookup is used unchecked.
    std::uint64_t kind(std::string_view id) const { return *kinds->position(id); }

    // `n` households of `members` adults each, without accounts.
    std::vector<HouseholdId> people(std::size_t n, int members = 1) {
        std::vector<HouseholdId> ids;
        // Ids are returned in order of creation, which the tests on equal balances rely on.
        for (std::size_t i = 0; i < n; ++i) {
            const HouseholdId h = create_household(s.population);
            for (int m = 0; m < members; ++m) (void)create_citizen_in_household(s.population, h, 9000, 0);
            ids.push_back(h);
        }
        return ids;
    }
    // Sets the balance outright, with no transfer and no record of income, so the flow checks see
    // the run alone.
    void money(const Owner& owner, std::int64_t amount) { s.economy.accounts.balances[owner] = amount; }
    std::int64_t balance(const Owner& owner) const { return balance_of(s.economy.accounts, owner); }

    // Makes a finished business by creating one through the normal path and then removing its
    // construction. It belongs to the government and costs nothing, and without workers it counts
    // as understaffed if its kind has a crew size.
    BusinessId operating(std::string_view id, std::vector<CitizenId> workers = {}) {
        const BusinessId b = *create_business(s.economy, kind(id), government_owner(s.id), {}, 0.0f);
        s.economy.businesses.at(b).construction.reset();
        s.economy.businesses.at(b).workers = std::move(workers);
        // The new business was queued as a building site; emptying the queue drops it along with
        // any others waiting.
        s.economy.site_queue.clear();
        return b;
    }

    std::size_t count(std::string_view id) const {
        std::size_t n = 0;
        // Counts finished, unfinished and ruined businesses alike, so a change across a run shows
        // a new start.
        for (const auto& [bid, b] : s.economy.businesses) n += b.kind == kind(id);
        return n;
    }
    // The last business of the kind.
    const Business& newest(std::string_view id) const {
        // Later matches overwrite earlier ones. The kind must have at least one business, so tests
        // check the count first.
        const Business* found = nullptr;
        for (const auto& [bid, b] : s.economy.businesses)
            if (b.kind == kind(id)) found = &b;
        return *found;
    }

    void run(std::uint64_t day = 0) { run_business_financing(s, day, *kinds, *goods, survey); }
};

TEST(BusinessFinancing, KindsPayInPriorityThenIdOrder) {
    // The list order is deliberately neither by priority nor by id: the kinds are 0, 1 and 2 as
    // written, and the expected order is 2, 1, 0.
    Town t({}, {service("b_hall", 2, 100), service("a_hall", 2, 100), service("court", 1, 100)});
    // Sixty citizens clear the 45 needed for a first service, leaving money as the only limit.
    t.people(60);
    // Enough for two buildings at 100 each, with 50 left over.
    t.money(government_owner(t.s.id), 250);
    platform::log::Capture capture;
    t.run();
    // Court has the lower priority number and goes first; the two halls tie and are ordered by id.
    EXPECT_EQ(t.s.construction.financing_order, (std::vector<std::uint64_t>{2, 1, 0}));
    EXPECT_EQ(t.count("court"), 1u);
    EXPECT_EQ(t.count("a_hall"), 1u);
    EXPECT_EQ(t.count("b_hall"), 0u) << "only 50 left for the third";
    EXPECT_EQ(t.balance(government_owner(t.s.id)), 50);
    EXPECT_EQ(t.s.economy.money_flows.construction_costs, 200);
    EXPECT_TRUE(t.s.economy.accounts.income.empty()) << "a debit is never income";
    // Ids are given out as businesses are created, so the queue also shows the order of building.
    EXPECT_EQ(t.s.economy.site_queue, (std::deque<BusinessId>{BusinessId{0}, BusinessId{1}}));
    EXPECT_EQ(t.s.economy.buildings_revision, 2u);
    const Business& court = t.newest("court");
    EXPECT_EQ(court.owner, government_owner(t.s.id));
    // Construction has begun, and with no goods and no tools asked for, nothing is due.
    EXPECT_TRUE(court.construction && court.construction->materials_due.empty());

    const auto events = capture.with_message("constructed business");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].level, platform::log::Level::Debug);
    EXPECT_EQ(events[0].target, "halvane::lib::systems::construction::financing");
    EXPECT_EQ(events[0].field("kind")->text(), "court");
    EXPECT_EQ(events[0].field("owner")->text(), "Government(SettlementId(2))");
    EXPECT_EQ(events[0].field("settlement")->text(), "2");

    // An order of the right length is kept as it is.
    Town kept({}, {service("b_hall", 2, 100), service("a_hall", 2, 100), service("court", 1, 100)});
    kept.people(60);
    // Money for exactly one building makes the first kind in the order the only one built.
    kept.money(government_owner(kept.s.id), 100);
    // The reverse of what sorting would give, so a rebuild would show both in the order and in who
    // gets the money.
    kept.s.construction.financing_order = {0, 1, 2};
    kept.run();
    EXPECT_EQ(kept.s.construction.financing_order, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_EQ(kept.count("b_hall"), 1u);
    EXPECT_EQ(kept.count("court"), 0u);
}

TEST(BusinessFinancing, ServiceKindsFirstAt45ThenOneMorePer150) {
    enum class Existing { None, Staffed, Understaffed };
    struct Case {
        std::size_t citizens;
        Existing existing;
        bool built;
    };
    // The limits are tested from both sides. With one hall present, 194 citizens allow floor(149 /
    // 150) + 1 = 1 and 195 allow floor(150 / 150) + 1 = 2. At 195 an understaffed hall still
    // blocks the second.
    for (const Case c : {Case{44, Existing::None, false}, Case{45, Existing::None, true}, Case{60, Existing::None, true},
                         Case{194, Existing::Staffed, false}, Case{195, Existing::Staffed, true},
                         Case{195, Existing::Understaffed, false}}) {
        BusinessKindDef hall = service("hall");
        // A crew of one makes an empty hall understaffed and a hall with one worker full.
        hall.max_workers = 1;
        Town t({}, {hall});
        t.people(c.citizens);
        if (c.existing == Existing::Staffed) t.operating("hall", {CitizenId{0}});
        if (c.existing == Existing::Understaffed) t.operating("hall");
        // Taken after the setup, which may already have placed a hall.
        const std::size_t before = t.count("hall");
        t.run();
        EXPECT_EQ(t.count("hall") > before, c.built) << c.citizens << " " << static_cast<int>(c.existing);
    }
}

TEST(BusinessFinancing, FirstBankNeedsFoodAnd25CitizensAndThereIsNeverASecond) {
    struct Case {
        std::size_t citizens;
        bool farm;
        bool bank;
        bool built;
    };
    // The first three cases vary citizens and food supply one at a time; the last has plenty of
    // both, so only the existing bank can stop a second one.
    for (const Case c : {Case{25, true, false, true}, Case{24, true, false, false}, Case{25, false, false, false},
                         Case{500, true, true, false}}) {
        BusinessKindDef bank = service("bank");
        bank.ownership = OwnershipKind::Private;  // a bank is the government's whatever its kind says
        Town t({good("food")}, {bank, maker("farm", "food")});
        // Without a site no farm can be started in the run, so the food supply depends on the farm
        // placed below.
        t.survey.erase(t.kind("farm"));
        t.people(c.citizens);
        if (c.farm) t.operating("farm");
        if (c.bank) t.operating("bank");
        const std::size_t before = t.count("bank");
        t.run();
        ASSERT_EQ(t.count("bank") > before, c.built) << c.citizens << c.farm << c.bank;
        if (c.built) {
            // The kind is marked private, and still no household is asked.
            EXPECT_EQ(t.newest("bank").owner, government_owner(t.s.id));
        }
    }
}

TEST(BusinessFinancing, DiversityWaitsForAWantedKindOfTheGroup) {
    struct Case {
        const char* name;
        bool other_sites;
        float other_shortage;
        OwnershipKind other_ownership;
        bool kind_built;
        bool other_built;
    };
    // In all four cases the potter is wanted by itself; it is the turner's state that decides
    // whether the potter must wait.
    const Case cases[] = {
        {"other wanted", true, 0.5f, OwnershipKind::Public, false, true},
        {"other without a site", false, 0.5f, OwnershipKind::Public, true, false},
        {"other not short", true, 0.0f, OwnershipKind::Public, true, false},
        {"other excluded by property", true, 0.5f, OwnershipKind::Private, true, false},
    };
    for (const Case& c : cases) {
        BusinessKindDef pots = maker("potter", "pots");
        BusinessKindDef cups = maker("turner", "cups");
        // Potter sorts before turner by id, so it is judged while the turner is still absent.
        pots.diversity_group = cups.diversity_group = "craft";
        // The one potter placed below already reaches this limit.
        pots.diversity_limit = 1;
        cups.ownership = c.other_ownership;
        Town t({good("pots"), good("cups")}, {pots, cups});
        // Communal property excludes a private turner while leaving the public potter alone.
        t.s.institutions.property = PropertyRegime::Communal;
        t.people(10);
        t.operating("potter");
        // Good 0 is pots, always short, so the potter would grow if the group did not hold it
        // back; good 1 is cups.
        t.s.economy.shortages = {{0, 0.5f}, {1, c.other_shortage}};
        // The entry stays but its list is empty, which counts as having no site.
        if (!c.other_sites) t.survey[t.kind("turner")].clear();
        t.run();
        EXPECT_EQ(t.count("potter"), c.kind_built ? 2u : 1u) << c.name;
        EXPECT_EQ(t.count("turner"), c.other_built ? 1u : 0u) << c.name;
    }
}

TEST(BusinessFinancing, ExclusionsAndSitesSkipAKind) {
    struct Case {
        const char* name;
        // A setup may change the town, the kind or both; changes to the kind take effect when the
        // kinds are rebuilt after it.
        std::function<void(Town&, BusinessKindDef&)> setup;
    };
    const Case cases[] = {
        {"intersettlement", [](Town&, BusinessKindDef& k) { k.intersettlement = true; }},
        {"private under communal property",
         [](Town& t, BusinessKindDef& k) {
             k.ownership = OwnershipKind::Private;
             t.s.institutions.property = PropertyRegime::Communal;
         }},
        {"ruined one", [](Town& t, BusinessKindDef&) { t.s.economy.businesses.at(t.operating("hall")).ruined = true; }},
        {"one under construction",
         [](Town& t, BusinessKindDef&) { t.s.economy.businesses.at(t.operating("hall")).construction.emplace(); }},
        {"empty site list", [](Town& t, BusinessKindDef&) { t.survey[0].clear(); }},
        {"no survey entry", [](Town& t, BusinessKindDef&) { t.survey.clear(); }},
        {"owner cannot pay", [](Town& t, BusinessKindDef& k) {
             k.construction_cost_money = 10;
             t.money(government_owner(t.s.id), 9);
         }},
    };
    for (const Case& c : cases) {
        BusinessKindDef hall = service("hall");
        // Control run: the unchanged hall is built in the same town, so a refusal below comes from
        // the setup and not from missing demand.
        Town probe({}, {hall});
        probe.people(300);
        probe.run();
        ASSERT_EQ(probe.count("hall"), 1u);

        Town t({}, {hall});
        // With 300 citizens two halls are allowed, floor(255 / 150) + 1 = 2, so an existing hall
        // alone would not explain a refusal.
        t.people(300);
        c.setup(t, hall);
        // Replaces the kinds with the changed copy; it is again the single kind 0, so businesses
        // and survey entries still match.
        t.kinds = testing::kinds_of({hall});
        const std::size_t before = t.count("hall");
        t.run();
        // Compared with the count after setup, because some cases place a hall themselves.
        EXPECT_EQ(t.count("hall"), before) << c.name;
        EXPECT_EQ(t.s.economy.money_flows.construction_costs, 0) << c.name;
    }
}

TEST(BusinessFinancing, NewKindWhoseOutputLeadsToFoodWithinFiveSteps) {
    // The short chain runs g1, g2, g3, g4, food, which is five goods and just within the search;
    // the long one puts g5 before food and makes six.
    for (const bool one_step_more : {false, true}) {
        std::vector<pellmark::GoodDef> goods{good("g1"), good("g2"), good("g3"), good("g4"), good("g5"), good("food")};
        std::vector<BusinessKindDef> kinds{maker("source", "g1"), maker("m1", "g2", {{"g1", 1.0f}}),
                                           maker("m2", "g3", {{"g2", 1.0f}}), maker("m3", "g4", {{"g3", 1.0f}})};
        if (one_step_more) {
            kinds.push_back(maker("m4", "g5", {{"g4", 1.0f}}));
            kinds.push_back(maker("m5", "food", {{"g5", 1.0f}}));
        } else {
            kinds.push_back(maker("m4", "food", {{"g4", 1.0f}}));
        }
        // The second value is above the 0.01 threshold, so the long chain's source is then built
        // for its shortage instead.
        for (const float shortage : {0.0f, 0.02f}) {
            Town t(goods, kinds);
            // A site for kind 0 alone, so none of the other makers can be started.
            t.survey = {{0, {{0, 0}}}};
            t.s.economy.shortages[0] = shortage;
            // The town has no citizens at all: a first producer is judged by its output, and a
            // free public building needs no money.
            t.run();
            EXPECT_EQ(t.count("source"), !one_step_more || shortage > 0.0f ? 1u : 0u) << one_step_more << shortage;
        }
    }
}

TEST(BusinessFinancing, DevelopmentKindsWaitWhileEveryAdultWorksAndFollowDesire) {
    struct Case {
        const char* name;
        std::size_t jobs;
        bool essential;
        bool farm;
        std::size_t existing;
        bool built;
    };
    // Four adults and a rule asking for floor(4 / 2) + 1 = 3 businesses.
    const Case cases[] = {
        {"every adult works", 4, false, true, 0, false},
        {"one adult free", 3, false, true, 0, true},
        {"essential kinds are not held back", 4, true, true, 0, true},
        {"no food supply", 3, false, false, 0, false},
        {"below the desire", 3, false, true, 2, true},
        {"desire met", 3, false, true, 3, false},
    };
    for (const Case& c : cases) {
        BusinessKindDef temple = with_rule(service("temple"), 1.0f, 0.0f, 2.0f);
        // A crew above 0 is needed for the employment gate to apply, and it makes the crews of two
        // below full.
        temple.max_workers = 2;
        temple.essential = c.essential;
        Town t({good("food")}, {temple, maker("farm", "food")});
        // Keeps the run from starting a farm, so food comes only from the one placed by the case.
        t.survey.erase(t.kind("farm"));
        t.people(4);
        if (c.farm) t.operating("farm");
        // Full crews, since an understaffed temple would block another before the desire is looked
        // at. These workers get no entry in jobs, so the gate does not see them.
        for (std::size_t i = 0; i < c.existing; ++i) t.operating("temple", {CitizenId{0}, CitizenId{1}});
        // The gate compares only the number of jobs with the number of adults; which business they
        // point to plays no part.
        for (std::uint16_t i = 0; i < c.jobs; ++i) t.s.economy.jobs[CitizenId{i}] = BusinessId{0};
        t.run();
        EXPECT_EQ(t.count("temple"), c.existing + (c.built ? 1 : 0)) << c.name;
    }
}

TEST(BusinessFinancing, AnotherProducerNeedsItsInputsOnHand) {
    struct Case {
        float store;
        float own;
        bool built;
    };
    // Nothing on hand, grain in the settlement's store, and grain in the mill's own stock: either
    // place is enough, and half a unit will do.
    for (const Case c : {Case{0.0f, 0.0f, false}, Case{0.5f, 0.0f, true}, Case{0.0f, 0.5f, true}}) {
        Town t({good("grain"), good("flour")}, {maker("mill", "flour", {{"grain", 1.0f}})});
        t.people(10);
        const BusinessId mill = t.operating("mill");
        // Good 1 is flour; its shortage makes another mill wanted, so the missing grain is the
        // only thing that can stop it.
        t.s.economy.shortages[1] = 0.5f;
        // Good 0 is grain. An amount of zero is left out, so the case covers a missing entry.
        if (c.store > 0.0f) t.s.economy.stocks[0] = c.store;
        if (c.own > 0.0f) t.s.economy.businesses.at(mill).stock[0] = c.own;
        t.run();
        EXPECT_EQ(t.count("mill"), c.built ? 2u : 1u) << c.store << " " << c.own;
    }
}

// A business created earlier in the run leaves the stock of a later kind's
// producers counted.
TEST(BusinessFinancing, AnotherProducerSeesItsKindsStockAfterAnEarlierKindIsBuilt) {
    BusinessKindDef mill = maker("mill", "flour", {{"grain", 1.0f}});
    // A higher number than the court's, so the court is created before the mill's inputs are added
    // up.
    mill.priority = 5;
    Town t({good("grain"), good("flour")}, {mill, service("court", 1)});
    // Enough citizens for the court to be wanted; otherwise nothing would be created ahead of the
    // mill.
    t.people(60);
    const BusinessId first = t.operating("mill");
    t.s.economy.shortages[1] = 0.5f;
    // This is the only grain in the town, so the second mill depends on the first one being found
    // again.
    t.s.economy.businesses.at(first).stock[0] = 0.5f;
    t.run();
    EXPECT_EQ(t.count("court"), 1u);
    EXPECT_EQ(t.count("mill"), 2u);
}

TEST(BusinessFinancing, AnEssentialProducerWithARichEnoughHousehold) {
    // The bound is 20 times the cost of 100: 2000 is enough and 1999 is not.
    for (const auto& [richest, built] : {std::pair{std::int64_t{2000}, true}, std::pair{std::int64_t{1999}, false}}) {
        BusinessKindDef bakery = maker("bakery", "bread");
        bakery.essential = true;
        bakery.construction_cost_money = 100;
        bakery.ownership = OwnershipKind::Private;
        Town t({good("bread")}, {bakery});
        const auto h = t.people(2);
        // A second, poorer household checks that the richest one is measured and chosen.
        t.money(household_owner(h[0]), 50);
        t.money(household_owner(h[1]), richest);
        // With one bakery present and no shortage of bread, only the rule on household wealth can
        // bring another.
        t.operating("bakery");
        t.run();
        ASSERT_EQ(t.count("bakery"), built ? 2u : 1u) << richest;
        if (built) {
            EXPECT_EQ(t.newest("bakery").owner, household_owner(h[1]));
            EXPECT_EQ(t.balance(household_owner(h[1])), richest - 100);
        }
    }
}

TEST(BusinessFinancing, HousingFollowsAnUnhousedHousehold) {
    struct Case {
        const char* name;
        bool farm;
        bool housed;
        bool built;
    };
    for (const Case c : {Case{"unhoused", true, false, true}, Case{"housed", true, true, false},
                         Case{"no food supply", false, false, false}}) {
        // Housing needs both a food supply and an unhoused household, and the three cases fail at
        // most one of them.
        Town t({good("food")}, {testing::residential_kind("house", 4), maker("farm", "food")});
        t.survey.erase(t.kind("farm"));
        // One household of three adults, so housing it in a single house leaves nobody in need.
        const auto h = t.people(1, 3);
        if (c.farm) t.operating("farm");
        // Living in the house is what counts: the house alone, without this line, would leave the
        // household unhoused.
        if (c.housed) t.s.economy.businesses.at(t.operating("house")).resident_household = h[0];
        const std::size_t before = t.count("house");
        t.run();
        EXPECT_EQ(t.count("house") - before, c.built ? 1u : 0u) << c.name;
    }
}

// A house begun in the run houses no one yet: the same household still
// wants the next residential kind.
TEST(BusinessFinancing, EveryResidentialKindOfARunSeesTheSameUnhousedHousehold) {
    Town t({good("food")},
           {testing::residential_kind("house", 4), testing::residential_kind("hut", 2), maker("farm", "food")});
    t.survey.erase(t.kind("farm"));
    t.people(1, 3);
    t.operating("farm");
    // House comes before hut by id when their priorities match, and starting the first does not
    // cancel the need for the second.
    t.run();
    EXPECT_EQ(t.count("house"), 1u);
    EXPECT_EQ(t.count("hut"), 1u);
}

TEST(BusinessFinancing, OutsideWageLabourBuildingIsFreeButAnOwnerMustExist) {
    for (const bool households : {true, false}) {
        // The price is one that no household here could pay; the run has to ignore it for the shop
        // to be built.
        BusinessKindDef shop = service("shop", 0, 500);
        shop.ownership = OwnershipKind::Private;
        Town t({}, {shop});
        // Any regime other than wage labour sets the cost to 0.
        t.s.institutions.labor = LaborRegime::Corvee;
        if (households) {
            t.people(50);
        } else {
            // Citizens entered without households: 50 are enough for the service to be wanted, but
            // nobody can own it.
            for (std::uint16_t i = 0; i < 50; ++i) t.s.population.citizens[CitizenId{i}] = Citizen{};
        }
        t.run();
        ASSERT_EQ(t.count("shop"), households ? 1u : 0u);
        if (households) {
            // All households stand at 0, and among equals the smallest id is chosen.
            EXPECT_EQ(t.newest("shop").owner, household_owner(HouseholdId{0}));
        }
        EXPECT_EQ(t.s.economy.money_flows.construction_costs, 0);
    }
}

TEST(BusinessFinancing, MaterialsToolsAndLand) {
    struct Case {
        std::vector<pellmark::GoodQuantity> goods;
        // In the first two cases labour sets the number of tools: 4 / 20 = 0.2 is raised to 0.5,
        // and 40 / 20 = 2 stands. In the third the kind lists 3 tools itself, and that number is
        // kept.
        float labor;
        std::vector<std::pair<std::uint64_t, float>> want;
    };
    const Case cases[] = {
        {{{"stone", 10.0f}}, 4.0f, {{0, 10.0f}, {1, 0.5f}}},
        {{{"stone", 10.0f}}, 40.0f, {{0, 10.0f}, {1, 2.0f}}},
        {{{"tools", 3.0f}, {"stone", 1.0f}}, 40.0f, {{1, 3.0f}, {0, 1.0f}}},
    };
    for (const Case& c : cases) {
        BusinessKindDef hall = service("hall");
        hall.construction_cost_goods = c.goods;
        hall.requires_tools = true;
        hall.construction_labor = c.labor;
        hall.requires_land = true;
        hall.max_workers = 3;
        // Land comes to 3 * 1.5 = 4.5, although the hall has no workers yet.
        hall.land_per_worker = 1.5f;
        // Stone is good 0 and tools good 1, as used in the expected pairs.
        Town t({good("stone"), good("tools")}, {hall});
        t.people(50);
        t.run();
        ASSERT_EQ(t.count("hall"), 1u);
        const Business& b = t.newest("hall");
        // The comparison includes order: listed goods come first as written, and added tools go
        // last.
        EXPECT_EQ(b.construction->materials_due, c.want);
        EXPECT_EQ(b.construction->labor_required, c.labor);
        EXPECT_EQ(b.construction->labor_done, 0.0f);
        EXPECT_EQ(b.land, 4.5f);
    }
}

// Households holding 700 and 400 and a bank lending the rest of 1000.
struct LoanTown : Town {
    std::vector<HouseholdId> h;
    BusinessId bank;
    LoanTown(std::int64_t bank_money, std::vector<BusinessKindDef> extra = {})
        : Town({good("stone")}, with_bank(std::move(extra))) {
        // Created first, so these are households 0 and 1, and later calls to people do not shift
        // them.
        h = people(2);
        money(household_owner(h[0]), 700);
        money(household_owner(h[1]), 400);
        bank = operating("bank");
        // The bank lends from its own account, separate from that of the government owning it.
        money(business_owner(bank), bank_money);
    }
    // Static because it is called while the Town base is still being built.
    static std::vector<BusinessKindDef> with_bank(std::vector<BusinessKindDef> extra) {
        // The bank goes in front and is always kind 0; extra kinds follow.
        extra.insert(extra.begin(), service("bank"));
        return extra;
    }
};

TEST(ChoosePrivateOwner, ABankLendsWhatTheRichestHalfPayerLacks) {
    struct Case {
        const char* name;
        std::int64_t bank_money;
        std::int64_t cost;
        // The number of the household expected as owner; empty when nobody should be found.
        std::optional<std::uint16_t> owner;
        std::int64_t loan;  // 0: none
    };
    // For a cost of 1000 household 0 lacks 300. A bank with 600 keeps 300 and one with 500 keeps
    // exactly 200, while one with 450 would keep 150 and refuses. For 1500 half is 750, more than
    // the 700 of the richest, so no loan is considered.
    const Case cases[] = {
        {"bank keeps more than 200", 600, 1000, 0, 300},
        {"bank keeps exactly 200", 500, 1000, 0, 300},
        {"bank would fall below 200", 450, 1000, std::nullopt, 0},
        {"one household pays alone", 0, 700, 0, 0},
        {"nobody holds half", 5000, 1500, std::nullopt, 0},
        {"nothing to pay", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LoanTown t(c.bank_money);
        // The day, 9, is expected again in the recorded loan.
        const auto owner = choose_private_owner(t.s.population, t.s.economy, c.cost, 9, *t.kinds);
        ASSERT_EQ(owner.has_value(), c.owner.has_value()) << c.name;
        if (owner) {
            EXPECT_EQ(*owner, household_owner(HouseholdId{*c.owner})) << c.name;
        }
        ASSERT_EQ(t.s.economy.loans.size(), c.loan > 0 ? 1u : 0u) << c.name;
        if (c.loan > 0) {
            const Loan& loan = t.s.economy.loans.begin()->second;
            EXPECT_EQ(loan, (Loan{c.loan, 9, 0.00031f, business_owner(t.bank), household_owner(t.h[0])})) << c.name;
        }
        // The borrower holds its 700 and the loan together: choosing an owner moves the loan but
        // does not charge the cost.
        EXPECT_EQ(t.balance(household_owner(t.h[0])), 700 + c.loan) << c.name;
        EXPECT_EQ(t.balance(business_owner(t.bank)), c.bank_money - c.loan) << c.name;
    }
}

TEST(ChoosePrivateOwner, NoLoanForABorrowerOrWithoutAnOperatingBank) {
    LoanTown borrower(600);
    // The lender here is the other household and the sum is small, which shows that any open loan
    // rules out another.
    borrower.s.economy.loans.emplace(LoanId{4}, Loan{10, 0, 0.1f, household_owner(borrower.h[1]), household_owner(borrower.h[0])});
    EXPECT_FALSE(choose_private_owner(borrower.s.population, borrower.s.economy, 1000, 0, *borrower.kinds));
    // The bank could have lent, so its untouched balance shows that the refusal came before the
    // money moved.
    EXPECT_EQ(borrower.balance(business_owner(borrower.bank)), 600);

    LoanTown building(600);
    // Puts the bank back under construction; its account still holds enough, but it no longer
    // operates.
    building.s.economy.businesses.at(building.bank).construction.emplace();
    EXPECT_FALSE(choose_private_owner(building.s.population, building.s.economy, 1000, 0, *building.kinds));

    // Of two operating banks the richer lends; of equal ones the larger id.
    LoanTown two(600);
    const BusinessId second = two.operating("bank");
    // The same balance as the first bank, so the ids alone decide which one lends.
    two.money(business_owner(second), 600);
    ASSERT_TRUE(choose_private_owner(two.s.population, two.s.economy, 1000, 0, *two.kinds));
    EXPECT_EQ(two.balance(business_owner(second)), 300);
    EXPECT_EQ(two.balance(business_owner(two.bank)), 600);
}

TEST(BusinessFinancing, AHouseholdCoFinancesWithABankLoanAndPaysTheWholeCost) {
    BusinessKindDef shop = service("shop", 1, 1000);
    shop.ownership = OwnershipKind::Private;
    LoanTown t(600, {shop});
    t.survey.erase(t.kind("bank"));
    // Brings the town to 52 citizens, above the 45 a first service needs, without changing who is
    // richest.
    t.people(50);  // households without money
    t.run(5);
    ASSERT_EQ(t.count("shop"), 1u);
    EXPECT_EQ(t.newest("shop").owner, household_owner(t.h[0]));
    // 700 of its own plus 300 borrowed, less the cost of 1000.
    EXPECT_EQ(t.balance(household_owner(t.h[0])), 0);
    EXPECT_EQ(t.balance(business_owner(t.bank)), 300);
    ASSERT_EQ(t.s.economy.loans.size(), 1u);
    EXPECT_EQ(t.s.economy.loans.begin()->second.outstanding, 300);
    // The full cost is recorded, not just the household's own share.
    EXPECT_EQ(t.s.economy.money_flows.construction_costs, 1000);

    // With a material that is not a known good no loan is granted at all.
    shop.construction_cost_goods = {{"marble", 1.0f}};
    LoanTown unknown(600, {shop});
    unknown.survey.erase(unknown.kind("bank"));
    unknown.people(50);
    unknown.run(5);
    EXPECT_EQ(unknown.count("shop"), 0u);
    EXPECT_TRUE(unknown.s.economy.loans.empty());
    // Materials are resolved before an owner is looked for, so the bank is not asked.
    EXPECT_EQ(unknown.balance(business_owner(unknown.bank)), 600);
}

// With every business id taken no loan is granted and nothing is paid for
// a business that could not be created.
TEST(BusinessFinancing, NoLoanNorPaymentWhenEveryBusinessIdIsTaken) {
    BusinessKindDef shop = service("shop", 1, 1000);
    shop.ownership = OwnershipKind::Private;
    // The same money as in the loan test above, so without the id check a loan would be granted.
    LoanTown t(600, {shop});
    t.survey.erase(t.kind("bank"));
    t.people(50);
    auto& businesses = t.s.economy.businesses;
    // The counter is wider than the 16-bit ids, since a 16-bit one could never pass 0xFFFF and the
    // loop would not end.
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id) {
        // The operating bank already holds an id and must stay as it is.
        if (businesses.contains(BusinessId{static_cast<std::uint16_t>(id)})) continue;
        Business b;
        b.id = BusinessId{static_cast<std::uint16_t>(id)};
        // Filled with banks rather than shops, so the shop is still a first of its kind and
        // remains wanted.
        b.kind = t.kind("bank");
        // Under construction, so none of them counts as an operating bank that could lend.
        b.construction = ConstructionState{};
        businesses.emplace(b.id, std::move(b));
    }
    t.run(5);
    EXPECT_EQ(t.count("shop"), 0u);
    EXPECT_TRUE(t.s.economy.loans.empty());
    EXPECT_EQ(t.balance(household_owner(t.h[0])), 700);
    EXPECT_EQ(t.balance(business_owner(t.bank)), 600);
    EXPECT_EQ(t.s.economy.money_flows.construction_costs, 0);
}

TEST(RichestHouseholdWith, LargestBalanceSmallestIdAndNoAccountIsZero) {
    // No goods or kinds are needed, as only households and accounts are read.
    Town t({}, {});
    const auto h = t.people(4);
    t.money(household_owner(h[1]), 80);
    t.money(household_owner(h[2]), 80);
    t.money(household_owner(h[3]), 20);
    // The largest balance of all, but it belongs to the government and must not be picked.
    t.money(government_owner(t.s.id), 1000);
    const Accounts& a = t.s.economy.accounts;
    // Households 1 and 2 both hold 80, and the smaller id wins.
    EXPECT_EQ(richest_household_with(t.s.population, a, 50), h[1]);
    EXPECT_EQ(richest_household_with(t.s.population, a, 80), h[1]);
    EXPECT_EQ(richest_household_with(t.s.population, a, 81), std::nullopt);
    // A negative amount lets in household 0, which has no account and counts as 0, yet the largest
    // balance still wins.
    EXPECT_EQ(richest_household_with(t.s.population, a, -5), h[1]);
    t.s.economy.accounts.balances.clear();
    // With no accounts left all four stand at 0, so the first is returned for 0 and nobody for 1.
    EXPECT_EQ(richest_household_with(t.s.population, t.s.economy.accounts, 0), h[0]);
    EXPECT_EQ(richest_household_with(t.s.population, t.s.economy.accounts, 1), std::nullopt);
}

}  // namespace
}  // namespace halvane
