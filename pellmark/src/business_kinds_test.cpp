/*
 * Pins down how business kinds are read, checked and loaded, including the exact error texts and
 * which fault is reported first. Small helpers build JSON for a kind named `k` or another id, and
 * tables of cases vary one or a few members of it. The parsing tests stop at parse_definition, the
 * check tests parse and then call check_business_kind, and the loading tests write files into a
 * temporary data folder. The last tests compare kinds with a set of goods, first built in memory
 * and then read from files.
 */
#include "pellmark/src/business_kinds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "pellmark/src/business_kind_json.hpp"
#include "pellmark/src/goods.hpp"
#include "pellmark/src/test_folder.hpp"

namespace pellmark {
namespace {

using testing::TempDataDir;

// The default site of the helpers below. It contains commas, which matters to the helpers that
// replace members by searching for the next comma.
const char* kSite = R"({"land_use":"industrial","frontage":4,"depth":6})";

// A kind with every required field; `extra` adds further members.
std::string kind_json(std::string_view id, std::string_view extra = "", std::string_view site = kSite) {
    // Doubled braces are how fmt writes a literal brace. The comma before `extra` is left out when
    // `extra` is empty, as JSON allows no trailing comma. An id of `mill` gives the name `Kind
    // mill`.
    return fmt::format(R"({{"id":"{}","name":"Kind {}","output_per_worker":1.5,"max_workers":4,)"
                       R"("construction_cost_money":100,"construction_labor":10,"priority":3,"site":{}{}{}}})",
                       id, id, site, extra.empty() ? "" : ",", extra);
}

// The required-only kind with one member replaced (when the kind has that
// key) or added.
std::string kind_with(std::string_view member) {
    // Replacing is needed because a second copy of a key is a parse error: appending
    // `"construction_cost_money":-500` to the base text would fail as a duplicate field.
    std::string text = kind_json("k");
    // The key keeps its quotes and colon, as in `"priority":`. A member needs a colon: without
    // one, npos + 1 wraps to 0 and the empty key would match at the start of the text.
    const std::string key(member.substr(0, member.find(':') + 1));
    const std::size_t at = text.find(key);
    // Only the first key decides. A string of several members such as
    // `"ownership":"public","intersettlement":true` is appended whole when its first key is new.
    if (at == std::string::npos) return kind_json("k", member);
    // Cuts from the key to the next comma, so `"construction_cost_money":100` goes and the comma
    // after it stays. This suits the scalar members of the base kind; `site` has commas inside its
    // value and has to be passed to kind_json instead.
    text.replace(at, text.find(',', at) - at, member);
    return text;
}

platform::Result<BusinessKindDef> parse(std::string_view text) { return parse_definition<BusinessKindDef>(text); }

// Guards the defaults data files rely on when they leave a key out. Changing an initial value in
// the struct changes the meaning of such files and fails here.
TEST(BusinessKindDef, RequiredFieldsAloneTakeEveryDefault) {
    auto k = parse(kind_json("mill"));
    ASSERT_TRUE(k) << k.error().full();
    EXPECT_EQ(k->id, "mill");
    EXPECT_EQ(k->name, "Kind mill");
    EXPECT_TRUE(k->inputs.empty());
    EXPECT_TRUE(k->construction_cost_goods.empty());
    EXPECT_EQ(k->output_good, std::nullopt);
    EXPECT_EQ(k->diversity_group, std::nullopt);
    EXPECT_EQ(k->employment_priority, std::nullopt);
    EXPECT_EQ(k->development, std::nullopt);
    // One expectation for five flags: it fails if any of them is true, without telling which.
    EXPECT_FALSE(k->requires_land || k->intersettlement || k->requires_tools || k->bootstrap || k->essential);
    EXPECT_EQ(k->land_per_worker, 0.0f);
    EXPECT_EQ(k->diversity_limit, 0);
    EXPECT_EQ(k->residential_capacity, 0);
    EXPECT_EQ(k->ownership, OwnershipKind::Institutional);
    EXPECT_EQ(k->output_per_worker, 1.5f);
    EXPECT_EQ(k->max_workers, 4);
    EXPECT_EQ(k->construction_cost_money, 100);
    EXPECT_EQ(k->construction_labor, 10.0f);
    EXPECT_EQ(k->priority, 3);
    EXPECT_EQ(k->site, (SiteRequirements{LandUse::Industrial, 4, 6}));
    EXPECT_EQ(k->environment, EnvironmentRequirements{});
    // The default search radius is 0.4 rather than 0, yet it does not count as a requirement.
    EXPECT_FALSE(has_requirements(k->environment));
    EXPECT_EQ(k->environment.search_radius_km, 0.4f);
    EXPECT_FALSE(k->environment.satellite);
}

// Records may be written as arrays with the values in table order. The text is split into 8, 15
// and 1 values, 24 in all, so that later cases can stop at either seam.
TEST(BusinessKindDef, ArrayFormAndItsLengths) {
    // Runs from `id` to `max_workers`, with the final 4 as the worker limit.
    const std::string first8 = R"("mill","Mill",[["grain",2]],"flour",1.5,true,0.5,4)";
    // Runs from `intersettlement` to `site`. The development rule and the site are arrays too, and
    // the null stands for an unset `employment_priority`.
    const std::string next15 =
        R"(false,-500,[["wood",3]],true,"mills",2,12.5,7,null,true,false,0,"private",[10,50,0.5,[["tradition",0.2]]],)"
        R"(["agricultural",8,9])";
    // Twelve values for the twelve rows of the environment. The clause inside is an object, which
    // shows that the two forms can be mixed at different depths.
    const std::string env = R"([[{"any_of":["fish"]}],["marsh"],true,null,false,0.1,0.9,null,null,3,2.5,true])";

    auto all = parse("[" + first8 + "," + next15 + "," + env + "]");
    ASSERT_TRUE(all) << all.error().full();
    EXPECT_EQ(all->inputs, (std::vector<GoodQuantity>{{"grain", 2.0f}}));
    EXPECT_EQ(all->output_good, "flour");
    // A negative cost is fine at this stage; only the load checks refuse it.
    EXPECT_EQ(all->construction_cost_money, -500);
    EXPECT_EQ(all->diversity_group, "mills");
    EXPECT_EQ(all->priority, 7);
    EXPECT_EQ(all->employment_priority, std::nullopt);
    EXPECT_EQ(all->ownership, OwnershipKind::Private);
    ASSERT_TRUE(all->development);
    EXPECT_EQ(all->development->cultural_affinities, (std::vector<NameWeight>{{"tradition", 0.2f}}));
    EXPECT_EQ(all->site.land_use, LandUse::Agricultural);
    EXPECT_EQ(all->environment.any_biomes, std::vector<std::string>{"marsh"});
    EXPECT_EQ(all->environment.land, true);
    // The null for `river` stays unset while the false for `lake` is a value, which
    // has_requirements treats differently.
    EXPECT_EQ(all->environment.river, std::nullopt);
    EXPECT_EQ(all->environment.lake, false);
    EXPECT_EQ(all->environment.coast_distance_max, 3.0f);
    EXPECT_EQ(all->environment.search_radius_km, 2.5f);
    EXPECT_TRUE(all->environment.satellite);
    // The clause gave only `any_of`, so its threshold is the default.
    EXPECT_EQ(all->environment.resource_clauses[0].min_abundance, 1.1920929e-7f);

    // Works with 23 values because `environment` is both the last row and a defaulted one.
    auto no_env = parse("[" + first8 + "," + next15 + "]");
    ASSERT_TRUE(no_env) << no_env.error().full();
    EXPECT_EQ(no_env->environment, EnvironmentRequirements{});

    // An environment array may stop after any value.
    auto short_env = parse("[" + first8 + "," + next15 + R"(,[[],["marsh"]]])");
    // The two values given are the clauses and the biomes; the ten after them keep their defaults.
    ASSERT_TRUE(short_env) << short_env.error().full();
    EXPECT_EQ(short_env->environment.any_biomes, std::vector<std::string>{"marsh"});
    EXPECT_EQ(short_env->environment.search_radius_km, 0.4f);

    // The length in these messages is the zero-based position of the first required value that is
    // absent, not the number of values given. With 8 values, position 8 is `intersettlement`,
    // which has a default, so the message says 9 for `construction_cost_money`. With 3 values,
    // position 3 is `output_good`, also defaulted, and the message says 4 for `output_per_worker`.
    // A value beyond the 24th is reported as trailing characters.
    const struct {
        std::string text;
        std::string message;
    } short_forms[] = {
        {"[" + first8 + "]", "invalid length 9, expected struct BusinessKindDef with 24 elements"},
        {R"(["mill","Mill",[]])", "invalid length 4, expected struct BusinessKindDef with 24 elements"},
        {"[" + first8 + "," + next15 + "," + env + ",1]", "trailing characters"},
        {kind_json("k", "", R"(["civic",4])"), "invalid length 2, expected struct SiteRequirements with 3 elements"},
        {kind_json("k", R"("development":[1,2])"), "invalid length 2, expected struct DevelopmentRule with 4 elements"},
        {kind_json("k", R"("environment":{"resource_clauses":[[]]})"),
         "invalid length 0, expected struct ResourceSiteClause with 2 elements"},
    };
    for (const auto& c : short_forms) {
        auto r = parse(c.text);
        ASSERT_FALSE(r) << c.text;
        // Compares only the start because the position in the text follows the message.
        EXPECT_TRUE(r.error().full().starts_with(c.message + " at line ")) << r.error().full();
    }
}

// Values that are easy to get wrong while reading: signs, nulls, the top of an integer range,
// repeated goods and omitted nested fields. Each case holds one text and a function that looks at
// the parsed kind.
TEST(BusinessKindDef, FieldValues) {
    // The expected results rest on a few rules. Repeated goods in `inputs` are kept in order and
    // not merged. A satellite flag alone is no requirement, but `"river":false` is one, as a limit
    // counts when it is set at all. The values 255 and 65535 are the largest that fit their 8-bit
    // and 16-bit fields. 1e39 is beyond a 32-bit float and reads as infinity, which the load
    // checks have to catch.
    const struct {
        const char* extra;
        std::function<void(const BusinessKindDef&)> check;
    } cases[] = {
        {R"("construction_cost_money":-500)", [](const auto& k) { EXPECT_EQ(k.construction_cost_money, -500); }},
        {R"("employment_priority":null)", [](const auto& k) { EXPECT_EQ(k.employment_priority, std::nullopt); }},
        {R"("employment_priority":255)", [](const auto& k) { EXPECT_EQ(k.employment_priority, 255); }},
        {R"("output_good":null)", [](const auto& k) { EXPECT_EQ(k.output_good, std::nullopt); }},
        {R"("inputs":[["grain",2],["grain",1]])",
         [](const auto& k) { EXPECT_EQ(k.inputs, (std::vector<GoodQuantity>{{"grain", 2.0f}, {"grain", 1.0f}})); }},
        {R"("environment":{})", [](const auto& k) { EXPECT_EQ(k.environment, EnvironmentRequirements{}); }},
        {R"("environment":{"satellite":true})", [](const auto& k) { EXPECT_FALSE(has_requirements(k.environment)); }},
        {R"("environment":{"river":false})", [](const auto& k) { EXPECT_TRUE(has_requirements(k.environment)); }},
        {R"("environment":{"land":null,"elevation_max":null})",
         [](const auto& k) { EXPECT_FALSE(has_requirements(k.environment)); }},
        {R"("environment":{"resource_clauses":[{"any_of":["iron","copper"]}]})",
         [](const auto& k) {
             // Must stop the lambda when the size is wrong, since the next line reads element 0.
             // In a lambda ASSERT leaves only the lambda, and the loop goes on to the next case.
             ASSERT_EQ(k.environment.resource_clauses.size(), 1u);
             EXPECT_EQ(k.environment.resource_clauses[0].min_abundance, 1.1920929e-7f);
         }},
        {R"("development":{"min_population":50,"population_per_instance":200,"base_desire":0.5})",
         [](const auto& k) {
             // The rule in the text has no `cultural_affinities`, which equals an empty list.
             EXPECT_EQ(k.development, (DevelopmentRule{50.0f, 200.0f, 0.5f, {}}));
         }},
        {R"("ownership":"public","intersettlement":true,"residential_capacity":65535,"diversity_limit":0)",
         [](const auto& k) {
             EXPECT_EQ(k.ownership, OwnershipKind::Public);
             EXPECT_TRUE(k.intersettlement);
             EXPECT_EQ(k.residential_capacity, 65535);
         }},
        {R"("output_per_worker":1e39)", [](const auto& k) { EXPECT_TRUE(std::isinf(k.output_per_worker)); }},
    };
    for (const auto& c : cases) {
        // Uses kind_with because `construction_cost_money` and `output_per_worker` are already in
        // the base text; the other keys are new and simply get added.
        const std::string text = kind_with(c.extra);
        auto k = parse(text);
        ASSERT_TRUE(k) << c.extra << ": " << k.error().full();
        c.check(*k);
    }
    // Every land use is read back from its JSON name, so a swapped row in the enum table shows up
    // here.
    for (const auto& [name, use] : std::vector<std::pair<const char*, LandUse>>{
             {"residential", LandUse::Residential}, {"commercial", LandUse::Commercial},
             {"industrial", LandUse::Industrial}, {"civic", LandUse::Civic},
             {"agricultural", LandUse::Agricultural}, {"extractive", LandUse::Extractive}}) {
        auto k = parse(kind_json("k", "", fmt::format(R"({{"land_use":"{}","frontage":1,"depth":1}})", name)));
        ASSERT_TRUE(k) << name;
        EXPECT_EQ(k->site.land_use, use);
    }
    // Pins one underlying number, so reordering the enumerators around Industrial does not go
    // unnoticed.
    EXPECT_EQ(static_cast<int>(LandUse::Industrial), 2);
}

// Each text fails to parse, and the message must begin with the expected words. The type names in
// them, such as u8 and f32, follow the member's C++ type, so widening a field changes its message.
TEST(BusinessKindDef, ReadingErrors) {
    // Leaves out `max_workers`, `priority` and `site`, so that cases can add these with a chosen
    // value or not at all. The braces are missing too and are added by each case.
    const std::string base_without = R"("id":"k","name":"K","output_per_worker":1,"construction_cost_money":1,)"
                                     R"("construction_labor":1)";
    // When several required fields are absent the first in table order is named: the second case
    // lacks both `max_workers` and `site` and reports `max_workers`. An integer outside the
    // field's range is an invalid value, while a number written with a point or an exponent is an
    // invalid type even when it is whole, so 1e1 is reported as `10.0`. Null is refused for fields
    // that are not optional, although they have defaults.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{" + base_without + R"(,"max_workers":1,"site":)" + kSite + "}", "missing field `priority`"},
        {"{" + base_without + R"(,"priority":1})", "missing field `max_workers`"},
        {R"({"name":"K"})", "missing field `id`"},
        {kind_json("k", "", R"({"frontage":1,"depth":1})"), "missing field `land_use`"},
        {kind_json("k", "", R"({"land_use":"civic"})"), "missing field `frontage`"},
        {kind_json("k", R"("development":{"base_desire":1})"), "missing field `min_population`"},
        {kind_json("k", R"("environment":{"resource_clauses":[{"min_abundance":1}]})"), "missing field `any_of`"},
        {kind_json("k", R"("id":"again")"), "duplicate field `id`"},
        {kind_json("k", R"("employment_priority":300)"), "invalid value: integer `300`, expected u8"},
        {kind_json("k", R"("employment_priority":-1)"), "invalid value: integer `-1`, expected u8"},
        {kind_json("k", R"("diversity_limit":65536)"), "invalid value: integer `65536`, expected u16"},
        {kind_json("k", R"("residential_capacity":2.0)"), "invalid type: floating point `2.0`, expected u16"},
        {kind_json("k", R"("employment_priority":1e1)"), "invalid type: floating point `10.0`, expected u8"},
        {kind_json("k", R"("diversity_limit":"3")"), "invalid type: string \"3\", expected u16"},
        {kind_json("k", "", R"({"land_use":"Industrial","frontage":1,"depth":1})"),
         "unknown variant `Industrial`, expected one of `residential`, `commercial`, `industrial`, `civic`, "
         "`agricultural`, `extractive`"},
        {kind_json("k", R"("ownership":"state")"),
         "unknown variant `state`, expected one of `institutional`, `public`, `private`"},
        {kind_json("k", R"("inputs":[["grain"]])"), "invalid length 1, expected a tuple of size 2"},
        {kind_json("k", R"("inputs":[["grain",1,2]])"), "invalid length 3, expected a tuple of size 2"},
        {kind_json("k", R"("inputs":{"grain":1})"), "invalid type: map, expected a sequence"},
        {kind_json("k", R"("inputs":[[1,"grain"]])"), "invalid type: integer `1`, expected a string"},
        {kind_json("k", R"("inputs":null)"), "invalid type: null, expected a sequence"},
        {kind_json("k", R"("requires_land":null)"), "invalid type: null, expected a boolean"},
        {kind_json("k", R"("environment":null)"), "invalid type: null, expected struct EnvironmentRequirements"},
        {kind_json("k", R"("environment":{"search_radius_km":null})"), "invalid type: null, expected f32"},
        {kind_json("k", R"("environment":{"satellite":null})"), "invalid type: null, expected a boolean"},
        {kind_json("k", R"("environment":{"land":1})"), "invalid type: integer `1`, expected a boolean"},
        {kind_json("k", "", "null"), "invalid type: null, expected struct SiteRequirements"},
        {R"("mill")", "invalid type: string \"mill\", expected struct BusinessKindDef"},
    };
    for (const auto& c : cases) {
        auto r = parse(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_TRUE(r.error().full().starts_with(c.message + " at line ")) << c.text << "\n" << r.error().full();
    }
    // Both priority bounds, on the required field.
    for (const char* priority : {"300", "-1"}) {
        // Assembled by hand because kind_json already holds a priority, and appending another
        // would give the duplicate field error instead of the range error.
        const std::string text = "{" + base_without + R"(,"max_workers":1,"site":)" + kSite + R"(,"priority":)" + priority + "}";
        auto r = parse(text);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().full().starts_with(fmt::format("invalid value: integer `{}`, expected u8", priority)));
    }
    // The same reason applies to `max_workers`: it has to appear once, with the faulty value.
    auto max_workers = parse("{" + base_without + R"(,"priority":1,"site":)" + kSite + R"(,"max_workers":2.0})");
    ASSERT_FALSE(max_workers);
    EXPECT_TRUE(max_workers.error().full().starts_with("invalid type: floating point `2.0`, expected u16"));
}

// Covers the environment, site and affinity-name rules, with cases at their edges and cases with
// two faults that fix the order of the checks.
TEST(CheckBusinessKind, LoadTimeChecks) {
    // The cases with two faults show which check comes first. A zero radius is reported before an
    // empty clause, an empty clause before an infinite elevation, and swapped elevations before
    // swapped humidities or a zero frontage. Within the list of clauses the first faulty one
    // counts, so a zero threshold in clause 1 hides the empty clause 2. The radii of 1e30, 0 and
    // -5 pass where nothing is required, since the radius is then not checked.
    const struct {
        std::string extra;
        const char* site;
        // Messages from the outermost to the innermost. Most failures have one; an unknown
        // cultural value has two, the kind's context and then the cause.
        std::vector<std::string> error;  // empty: passes
    } cases[] = {
        {R"("environment":{"river":true})", kSite, {}},
        {R"("environment":{"river":true,"search_radius_km":0})", kSite,
         {"business `k` has environmental requirements but a zero search radius"}},
        {R"("environment":{"river":true,"search_radius_km":-1})", kSite,
         {"business `k` has environmental requirements but a zero search radius"}},
        {R"("environment":{"river":true,"search_radius_km":1e39})", kSite,
         {"business `k` has environmental requirements but a zero search radius"}},
        // Each survey scans the whole disc: a radius of 1e30 km scanned the
        // whole world every month.
        {R"("environment":{"river":true,"search_radius_km":10})", kSite, {}},
        {R"("environment":{"river":true,"search_radius_km":10.001})", kSite,
         {"business `k` has an invalid `environment.search_radius_km`: 10.001 is not a finite number above 0 and at "
          "most 10"}},
        {R"("environment":{"river":true,"search_radius_km":1e30})", kSite,
         {"business `k` has an invalid `environment.search_radius_km`: 1000000000000000000000000000000 is not a finite "
          "number above 0 and at most 10"}},
        {R"("environment":{"search_radius_km":1e30})", kSite, {}},
        {R"("environment":{"satellite":true,"search_radius_km":0})", kSite, {}},
        {R"("environment":{"search_radius_km":-5})", kSite, {}},
        {R"("environment":{"resource_clauses":[{"any_of":[]}]})", kSite, {"business `k` has an empty resource clause"}},
        {R"("environment":{"resource_clauses":[{"any_of":["iron"],"min_abundance":0}]})", kSite,
         {"business `k` has an invalid resource abundance threshold"}},
        {R"("environment":{"resource_clauses":[{"any_of":["iron"],"min_abundance":-0.5}]})", kSite,
         {"business `k` has an invalid resource abundance threshold"}},
        {R"("environment":{"resource_clauses":[{"any_of":["iron"]}]})", kSite, {}},
        {R"("environment":{"resource_clauses":[{"any_of":["iron"],"min_abundance":0},{"any_of":[]}]})", kSite,
         {"business `k` has an invalid resource abundance threshold"}},
        {R"("environment":{"search_radius_km":0,"resource_clauses":[{"any_of":[]}]})", kSite,
         {"business `k` has environmental requirements but a zero search radius"}},
        {R"("environment":{"resource_clauses":[{"any_of":[]}],"elevation_min":1e39})", kSite,
         {"business `k` has an empty resource clause"}},
        {R"("environment":{"elevation_min":1e39})", kSite, {"business `k` has a non-finite `elevation_min`"}},
        {R"("environment":{"elevation_max":-1e39})", kSite, {"business `k` has a non-finite `elevation_max`"}},
        {R"("environment":{"coast_distance_max":1e39,"humidity_min":1e39})", kSite,
         {"business `k` has a non-finite `humidity_min`"}},
        {R"("environment":{"elevation_min":-3,"elevation_max":0})", kSite, {}},
        {R"("environment":{"elevation_min":5,"elevation_max":5})", kSite, {}},
        {R"("environment":{"elevation_min":6,"elevation_max":5})", kSite,
         {"business `k` has elevation_min above elevation_max"}},
        {R"("environment":{"humidity_min":0.8,"humidity_max":0.2,"elevation_min":6,"elevation_max":5})", kSite,
         {"business `k` has elevation_min above elevation_max"}},
        {R"("environment":{"humidity_min":0.8,"humidity_max":0.2})", kSite,
         {"business `k` has humidity_min above humidity_max"}},
        {"", R"({"land_use":"civic","frontage":0,"depth":5})", {"business `k` has a zero site frontage"}},
        {"", R"({"land_use":"civic","frontage":5,"depth":0})", {"business `k` has a zero site depth"}},
        {R"("environment":{"elevation_min":6,"elevation_max":5})", R"({"land_use":"civic","frontage":0,"depth":0})",
         {"business `k` has elevation_min above elevation_max"}},
        {R"("development":{"min_population":1,"population_per_instance":1,"base_desire":0,)"
         R"("cultural_affinities":[["hierarchy",1],["collectivism",1],["militarism",1],["tradition",1],)"
         R"(["openness",1],["spirituality",1],["expansionism",1],["nature_affinity",1],["private_property",1],)"
         R"(["monumentalism",1],["centralization",1]]})",
         kSite, {}},
        {R"("development":{"min_population":1,"population_per_instance":1,"base_desire":0,)"
         R"("cultural_affinities":[["openness",1],["greed",1],["Hierarchy",1]]})",
         kSite,
         {"business `k` has an invalid development rule", "unknown cultural value `greed` referenced in data"}},
    };
    for (const auto& c : cases) {
        // Appending is enough here: `environment` and `development` are not among the members of
        // the base text.
        auto k = parse(kind_json("k", c.extra, c.site));
        // A failure here means the case itself is malformed; the faults under test have to survive
        // parsing and be found by the check.
        ASSERT_TRUE(k) << c.extra << ": " << k.error().full();
        auto st = check_business_kind(*k);
        if (c.error.empty()) {
            EXPECT_TRUE(st) << c.extra << ": " << st.error().full();
        } else {
            ASSERT_FALSE(st) << c.extra;
            // Comparing the whole chain also catches a context message that is added or lost.
            EXPECT_EQ(st.error().chain(), c.error) << c.extra;
        }
    }
}

// The required-only kind with each member replaced (when the kind has that
// key) or added, on the given site.
std::string kind_with_all(const std::vector<std::string>& members, std::string_view site = kSite) {
    // The site is a parameter because a replacement would stop at the first comma inside it and
    // leave broken JSON behind.
    std::string text = kind_json("k", "", site);
    // Members are applied in order to the growing text, so a later member's key is also looked for
    // among those added before. The first match wins.
    for (const std::string& member : members) {
        const std::string key = member.substr(0, member.find(':') + 1);
        const std::size_t at = text.find(key);
        if (at == std::string::npos) {
            // Inserts just before the closing brace of the kind, which is the last character.
            text.insert(text.size() - 1, "," + member);
        } else {
            text.replace(at, text.find(',', at) - at, member);
        }
    }
    return text;
}

// After every check above: numbers outside their meaning, named by field.
// The kind of `text` passes the load-time checks (no `error`) or fails with
// exactly `error`.
void expect_check(const std::string& text, const char* error) {
    // ASSERT in this helper returns from the helper only, so a bad case does not keep the calling
    // loop from trying the rest.
    auto k = parse(text);
    ASSERT_TRUE(k) << text << ": " << k.error().full();
    auto st = check_business_kind(*k);
    if (!error) {
        EXPECT_TRUE(st) << text << ": " << st.error().full();
    } else {
        ASSERT_FALSE(st) << text;
        // Expects a single message: range faults are reported without an outer context.
        EXPECT_EQ(st.error().chain(), std::vector<std::string>{error}) << text;
    }
}

// Exercises the ranges of check_business_kind_values, largely one step outside or right at a
// limit, such as 65 and 64 for a plot side.
TEST(CheckBusinessKind, NumbersOutsideTheirMeaning) {
    // The passing cases sit on the limits: a plot of 64 x 64, a cost of 1000000000, a quantity of
    // 1000000 and zeros for labour and output. The zero output is accepted because the base kind
    // names no output good. A frontage of 99 together with swapped elevations reports the
    // elevations, since ranges are checked last. With both sides at 65535 the frontage is named
    // first.
    const struct {
        std::vector<std::string> members;
        const char* site;
        // Values such as 1e39 are already infinite when checked, so the message speaks of the
        // 32-bit float range instead of printing digits. 1e30 still fits a float and is printed in
        // full. In the last case the weight of -0.5 passes and the second entry is the one
        // reported.
        const char* error;  // none: passes
    } cases[] = {
        {{}, R"({"land_use":"civic","frontage":65,"depth":5})",
         "business `k` has an invalid `site.frontage`: 65 is not a whole number from 1 to 64"},
        {{}, R"({"land_use":"civic","frontage":65535,"depth":65535})",
         "business `k` has an invalid `site.frontage`: 65535 is not a whole number from 1 to 64"},
        {{}, R"({"land_use":"civic","frontage":5,"depth":65535})",
         "business `k` has an invalid `site.depth`: 65535 is not a whole number from 1 to 64"},
        {{R"("environment":{"elevation_min":6,"elevation_max":5})"}, R"({"land_use":"civic","frontage":99,"depth":5})",
         "business `k` has elevation_min above elevation_max"},
        {{}, R"({"land_use":"civic","frontage":64,"depth":64})", nullptr},
        {{R"("construction_cost_money":-500)"}, kSite,
         "business `k` has an invalid `construction_cost_money`: -500 is not a whole number from 0 to 1000000000"},
        {{R"("construction_cost_money":1000000001)"}, kSite,
         "business `k` has an invalid `construction_cost_money`: 1000000001 is not a whole number from 0 to 1000000000"},
        {{R"("construction_cost_money":1000000000)", R"("construction_labor":0)", R"("output_per_worker":0)",
          R"("inputs":[["grain",1000000]])"},
         kSite, nullptr},
        {{R"("inputs":[["grain",1],["water",-1]])"}, kSite,
         "business `k` has an invalid `inputs` quantity of `water`: -1 is not a finite number from 0 to 1000000"},
        {{R"("output_per_worker":-1.5)"}, kSite,
         "business `k` has an invalid `output_per_worker`: -1.5 is not a finite number from 0 to 1000000"},
        {{R"("land_per_worker":1e39)"}, kSite,
         "business `k` has an invalid `land_per_worker`: a number beyond the 32-bit float range (±3.4028235e38) is "
         "not a finite number from 0 to 1000000"},
        {{R"("construction_labor":-10)"}, kSite,
         "business `k` has an invalid `construction_labor`: -10 is not a finite number from 0 to 1000000"},
        {{R"("construction_cost_goods":[["stone",1e30]])"}, kSite,
         "business `k` has an invalid `construction_cost_goods` quantity of `stone`: "
         "1000000000000000000000000000000 is not a finite number from 0 to 1000000"},
        {{R"("development":{"min_population":-1,"population_per_instance":1,"base_desire":0})"}, kSite,
         "business `k` has an invalid `development.min_population`: -1 is not a finite number from 0 to 1000000"},
        {{R"("development":{"min_population":1,"population_per_instance":1e39,"base_desire":0})"}, kSite,
         "business `k` has an invalid `development.population_per_instance`: a number beyond the 32-bit float range "
         "(±3.4028235e38) is not a finite number from 0 to 1000000"},
        {{R"("development":{"min_population":1,"population_per_instance":1,"base_desire":1.5})"}, kSite,
         "business `k` has an invalid `development.base_desire`: 1.5 is not a finite number from 0 to 1"},
        {{R"("development":{"min_population":1,"population_per_instance":1,"base_desire":1,)"
          R"("cultural_affinities":[["openness",-0.5],["tradition",-1e39]]})"},
         kSite,
         "business `k` has an invalid `development.cultural_affinities` weight of `tradition`: a number beyond the "
         "32-bit float range (±3.4028235e38) is not a finite number from -1000000 to 1000000"},
    };
    for (const auto& c : cases) {
        // Goes through kind_with_all because several cases change members of the base text, such
        // as the cost and the output per worker.
        expect_check(kind_with_all(c.members, c.site), c.error);
    }
}

// Before every check above: the texts a kind is named by; after the site:
// workers who make something of the kind's good.
TEST(CheckBusinessKind, TextsAndWorkersThatMeanSomething) {
    // An empty id is reported before the zero search radius, as the texts are checked first, and
    // the owner is then given as `a business kind` since there is no usable id to quote. An empty
    // name is allowed. The control characters refused include U+007F and U+009B, while other text
    // beyond ASCII passes.
    const struct {
        std::vector<std::string> members;
        // The escapes sit in raw strings, so it is the JSON reader that turns them into
        // characters. For the worker rules, `max_workers` is looked at before `output_per_worker`,
        // so a kind with both at 0 reports the former. Both may be 0 when the kind makes no good,
        // and an output of 0.001 is enough when it does.
        const char* error;  // none: passes
    } cases[] = {
        {{R"("id":"")"}, "a business kind has an empty `id`"},
        {{R"("id":"")", R"("environment":{"river":true,"search_radius_km":0})"}, "a business kind has an empty `id`"},
        {{R"("id":"mi\u0000ll")"}, "a business kind has an invalid `id`: it holds the control character U+0000"},
        {{R"("name":"")"}, nullptr},
        {{R"("name":"Mill\nHouse")"}, "business `k` has an invalid `name`: it holds the control character U+000A"},
        {{R"("name":"Mill\u007f")"}, "business `k` has an invalid `name`: it holds the control character U+007F"},
        {{R"("name":"Mill\u009b")"}, "business `k` has an invalid `name`: it holds the control character U+009B"},
        {{R"("name":"Mühle ⚙")"}, nullptr},
        {{R"("output_good":"flour")", R"("max_workers":0)"},
         "business `k` makes `flour` but has a `max_workers` of 0: no one could work it"},
        {{R"("output_good":"flour")", R"("output_per_worker":0)"},
         "business `k` makes `flour` but has an `output_per_worker` of 0: its workers would make none"},
        {{R"("output_good":"flour")", R"("max_workers":0)", R"("output_per_worker":0)"},
         "business `k` makes `flour` but has a `max_workers` of 0: no one could work it"},
        {{R"("max_workers":0)", R"("output_per_worker":0)"}, nullptr},
        {{R"("output_good":"flour")", R"("max_workers":1)", R"("output_per_worker":0.001)"}, nullptr},
    };
    for (const auto& c : cases) {
        expect_check(kind_with_all(c.members), c.error);
    }
}

// An existing folder without files gives an empty set, not an error.
TEST(LoadBusinessKinds, SetInFileOrderAndEmptyFolder) {
    TempDataDir tmp;
    tmp.mkdir("halvane/business_kinds");
    auto none = load_business_kinds_from(tmp.path());
    ASSERT_TRUE(none) << none.error().full();
    EXPECT_TRUE(none->empty());

    // Written in the reverse of the expected order, so positions 0 and 1 show that the loader
    // sorts by file name rather than keeping the order of creation.
    tmp.write("halvane/business_kinds/mill.json", kind_json("mill"));
    tmp.write("halvane/business_kinds/bakery.json", kind_json("bakery"));
    auto kinds = load_business_kinds_from(tmp.path());
    ASSERT_TRUE(kinds) << kinds.error().full();
    ASSERT_EQ(kinds->size(), 2u);
    EXPECT_EQ((*kinds)[0].id, "bakery");
    // Looking up by id gives the same position as indexing: `mill` comes after `bakery`.
    EXPECT_EQ(kinds->position("mill"), 1u);
}

// Each case has two files with at least one fault and fixes which fault and which file the load
// reports.
TEST(LoadBusinessKinds, FirstFaultInOrder) {
    // A well-formed kind that fails check_business_kind, for cases that need a fault found after
    // parsing.
    const std::string zero_radius = R"("environment":{"river":true,"search_radius_km":0})";
    // In the first case both files are good on their own and the second is refused for its id. In
    // the next, `b.json` is both a duplicate and faulty, and its own fault is reported because the
    // check runs before the insert. The third lists `b.json` first, but `a.json` is checked first.
    // In the last, the broken `z.json` wins over the faulty `a.json` because all files are parsed
    // before any is checked.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string error;  // "parse:" prefix: the file that fails to parse
        const char* file;   // the file a failed check names
    } cases[] = {
        {"second of two with the same id",
         {{"a.json", kind_json("mill")}, {"b.json", kind_json("mill")}},
         "duplicate definition id `mill`",
         "b.json"},
        {"a failing check comes before the duplicate",
         {{"a.json", kind_json("mill")}, {"b.json", kind_json("mill", zero_radius)}},
         "business `mill` has environmental requirements but a zero search radius",
         "b.json"},
        {"first faulty kind in sorted order",
         {{"b.json", kind_json("b", zero_radius)}, {"a.json", kind_json("a", "", R"({"land_use":"civic","frontage":0,"depth":1})")}},
         "business `a` has a zero site frontage",
         "a.json"},
        {"a parse error anywhere comes before any check",
         {{"a.json", kind_json("a", zero_radius)}, {"z.json", "{"}},
         "parse:z.json",
         nullptr},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps files of one case out of the next.
        TempDataDir tmp;
        for (const auto& [name, text] : c.files) tmp.write("halvane/business_kinds/" + name, text);
        auto kinds = load_business_kinds_from(tmp.path());
        ASSERT_FALSE(kinds) << c.what;
        // Gives the full path as text, in the form the error messages use.
        const auto path = [&](std::string_view name) { return (tmp.path() / "halvane/business_kinds" / name).native(); };
        if (c.error.starts_with("parse:")) {
            // Skips the six characters of `parse:` to get the file name. Only the outermost
            // message is compared, so the parser's own wording below it may change freely.
            EXPECT_EQ(kinds.error().outermost(), "failed to parse " + path(c.error.substr(6))) << c.what;
        } else {
            // A failed check is wrapped once with the file's path, so the chain holds exactly two
            // messages.
            EXPECT_EQ(kinds.error().chain(), (std::vector<std::string>{"failed to validate " + path(c.file), c.error}))
                << c.what;
        }
    }
}

// Uses sets built in memory, without files, to cover the three places where a kind names goods and
// the order in which they are searched.
TEST(CheckBusinessKindsAgainstGoods, EveryNamedGoodMustExist) {
    DefinitionSet<GoodDef> goods;
    // The id serves as the name too; only the ids matter to the lookup.
    for (const char* id : {"grain", "flour", "wood"}) ASSERT_TRUE(goods.insert(GoodDef{id, id}));
    // Fills only the fields the goods check reads. A kind with an output but 0 workers would fail
    // check_business_kind, which is not called here.
    auto kind = [](std::string id, std::vector<GoodQuantity> inputs, std::optional<std::string> output,
                   std::vector<GoodQuantity> materials) {
        BusinessKindDef k;
        k.id = std::move(id);
        k.inputs = std::move(inputs);
        k.output_good = std::move(output);
        k.construction_cost_goods = std::move(materials);
        return k;
    };
    // `ore`, `bread` and `nails` are all unknown in one case, and `ore` is reported because inputs
    // come first. The last case puts `b` before `a` in the set and expects the fault of `b`: the
    // order of the set counts, not the alphabet.
    const struct {
        const char* what;
        std::vector<BusinessKindDef> kinds;
        const char* error;
    } cases[] = {
        {"all known", {kind("mill", {{"grain", 1}}, "flour", {{"wood", 5}}), kind("house", {}, std::nullopt, {})}, nullptr},
        {"unknown input", {kind("mill", {{"grain", 1}, {"water", 1}}, "flour", {})},
         "business `mill` names unknown good `water` in `inputs`"},
        {"unknown output", {kind("mill", {{"grain", 1}}, "bread", {})},
         "business `mill` names unknown good `bread` in `output_good`"},
        {"unknown material", {kind("mill", {}, std::nullopt, {{"wood", 1}, {"nails", 2}})},
         "business `mill` names unknown good `nails` in `construction_cost_goods`"},
        {"inputs before output before materials", {kind("mill", {{"ore", 1}}, "bread", {{"nails", 2}})},
         "business `mill` names unknown good `ore` in `inputs`"},
        {"first kind in set order", {kind("b", {}, "x", {}), kind("a", {{"y", 1}}, std::nullopt, {})},
         "business `b` names unknown good `x` in `output_good`"},
    };
    for (const auto& c : cases) {
        DefinitionSet<BusinessKindDef> kinds;
        // Inserted without a path, so these kinds have no file to name.
        for (const auto& k : c.kinds) ASSERT_TRUE(kinds.insert(k));
        auto st = check_business_kinds_against_goods(kinds, goods);
        if (c.error == nullptr) {
            EXPECT_TRUE(st) << c.what;
        } else {
            ASSERT_FALSE(st) << c.what;
            // With no file behind the kind, the chain is the bare message without a `failed to
            // validate` line.
            EXPECT_EQ(st.error().chain(), std::vector<std::string>{c.error}) << c.what;
        }
    }
}

// Kinds read from files: the unknown good is reported with the kind's file.
TEST(CheckBusinessKindsAgainstGoods, NamesTheFileOfTheKind) {
    // One known good and two kinds: `bakery` uses the good `grain`, while `mill` makes `flour`,
    // for which there is no file.
    TempDataDir tmp;
    tmp.write("halvane/goods/grain.json", R"(["grain","Grain","raw",1])");
    tmp.write("halvane/business_kinds/bakery.json", kind_json("bakery", R"("inputs":[["grain",1]])"));
    // Keeps the path that write returns, to compare it with the path in the error.
    const auto mill = tmp.write("halvane/business_kinds/mill.json", kind_json("mill", R"("output_good":"flour")"));
    auto goods = load_goods_from(tmp.path());
    ASSERT_TRUE(goods) << goods.error().full();
    // Succeeds although `flour` is unknown, because the loader does not look at goods; the fault
    // appears only in the separate check below.
    auto kinds = load_business_kinds_from(tmp.path());
    ASSERT_TRUE(kinds) << kinds.error().full();
    // `bakery.json` sorts first, so position 1 is the mill. The set remembers the path given at
    // insertion, and the goods check finds the file through it.
    EXPECT_EQ(kinds->file_of(1), mill.native());
    auto st = check_business_kinds_against_goods(*kinds, *goods);
    ASSERT_FALSE(st);
    // The same two-level shape as a fault found during loading: the file outside, the reason
    // inside.
    EXPECT_EQ(st.error().chain(), (std::vector<std::string>{"failed to validate " + mill.native(),
                                                            "business `mill` names unknown good `flour` in `output_good`"}));
}

}  // namespace
}  // namespace pellmark
