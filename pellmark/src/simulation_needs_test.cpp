/*
 * Starts each case from definitions that pass, edits them and compares the full error text. Small
 * builders fill in a few fields, least() joins the results into a passing set, and the case's edit
 * function then changes its own copy. Because whole messages are compared, a change of wording or
 * folder name in the checks must be repeated here.
 */
#include "pellmark/src/simulation_needs.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pellmark {
namespace {

GoodDef good(std::string id) {
    GoodDef g;
    g.id = std::move(id);
    g.base_price = 1.0f;
    return g;
}

BusinessKindDef maker(std::string id, std::string output) {
    BusinessKindDef k;
    k.id = std::move(id);
    k.output_good = std::move(output);
    k.max_workers = 2;
    k.output_per_worker = 1.0f;
    return k;
}

// Sets neither output_good nor a development rule, which makes it a kind that houses on need; the
// cases below add one or the other to disqualify it.
BusinessKindDef housing(std::string id) {
    BusinessKindDef k;
    k.id = std::move(id);
    k.residential_capacity = 6;
    return k;
}

struct Sets {
    DefinitionSet<GoodDef> goods;
    DefinitionSet<BusinessKindDef> kinds;
};

// Food, a farm and a cottage: the least the simulation runs on.
Sets least() {
    Sets s;
    // GoogleTest's ASSERT macros return without a value, so a function that returns Sets has to
    // use EXPECT.
    for (const char* id : {"food", "wood"}) EXPECT_TRUE(s.goods.insert(good(id)));
    EXPECT_TRUE(s.kinds.insert(maker("farm", "food")));
    EXPECT_TRUE(s.kinds.insert(housing("cottage")));
    return s;
}

TEST(SimulationNeeds, EachMissingPieceIsNamedWithItsFolder) {
    const std::string goods = "/data/halvane/goods";
    const std::string kinds = "/data/halvane/business_kinds";
    // The case with both sets empty fixes the order of the checks: the goods are reported and the
    // kinds are not mentioned.
    const struct {
        const char* name;
        std::function<void(Sets&)> edit;
        std::string error;  // empty: passes
    } cases[] = {
        {"the least", [](Sets&) {}, ""},
        {"no goods and no kinds", [](Sets& s) { s = Sets{}; },
         goods + " defines no goods: settlements need at least the good `food`"},
        {"no goods", [](Sets& s) { s.goods = {}; },
         goods + " defines no goods: settlements need at least the good `food`"},
        {"no food",
         [](Sets& s) {
             // Emptied first, since least() already put food in. Wood alone leaves a set that is
             // not empty yet lacks food, so it passes the first check and fails the second.
             s.goods = {};
             ASSERT_TRUE(s.goods.insert(good("wood")));
         },
         goods + " defines no good `food`: settlements eat it and starve without it"},
        {"no kinds", [](Sets& s) { s.kinds = {}; },
         kinds + " defines no business kinds: settlements could build nothing"},
        {"no kind makes food",
         [](Sets& s) {
             s.kinds = {};
             ASSERT_TRUE(s.kinds.insert(maker("lumber_camp", "wood")));
             ASSERT_TRUE(s.kinds.insert(housing("cottage")));
         },
         kinds + " defines no business kind whose `output_good` is `food`: settlements could not feed themselves"},
        {"no cottage",
         [](Sets& s) {
             // Both near misses have 6 places: the townhouse is ruled out by its development rule
             // and the inn by its product. The farm satisfies the food check, so the run gets as
             // far as housing.
             s.kinds = {};
             ASSERT_TRUE(s.kinds.insert(maker("farm", "food")));
             BusinessKindDef townhouse = housing("townhouse");
             townhouse.development = DevelopmentRule{};
             ASSERT_TRUE(s.kinds.insert(townhouse));
             BusinessKindDef inn = housing("inn");
             inn.output_good = "food";
             ASSERT_TRUE(s.kinds.insert(inn));
         },
         kinds + " defines no business kind that houses people on need (a `residential_capacity` above 0, no "
                 "`output_good` and no `development` rule, as a cottage has): settlements could not build homes for "
                 "their households"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sets s = least();
        c.edit(s);
        const platform::Status st = check_simulation_needs(s.goods, s.kinds, "/data");
        if (c.error.empty()) {
            EXPECT_TRUE(st) << st.error().full();
        } else {
            // A status that passes has no error to read, so the assert stops before error() is
            // called.
            ASSERT_FALSE(st);
            EXPECT_EQ(st.error().full(), c.error);
        }
    }
}

TEST(SimulationNeeds, FoundingNeedsAHumanCivilisation) {
    CivilisationDef fenkin;
    fenkin.id = "tethwyn";
    fenkin.species = "fenkin";
    CivilisationDef human = fenkin;
    human.id = "vessary";
    human.species = "human";
    EXPECT_TRUE(check_founding_civilisations({fenkin, human}, "/data"));
    const std::string missing =
        "HalvaneEngine requires at least one human civilization: no civilisation in /data/halvane/civilizations has "
        "the species \"human\"";
    // An empty list and a list without humans must give the same message.
    for (const auto& civs : {std::vector<CivilisationDef>{}, std::vector<CivilisationDef>{fenkin}}) {
        const platform::Status st = check_founding_civilisations(civs, "/data");
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().full(), missing);
    }
}

}  // namespace
}  // namespace pellmark
