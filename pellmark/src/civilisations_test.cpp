/*
 * Exercises civilisation definitions at three depths: parsing one JSON text into a record,
 * checking relations on lists built in memory, and loading a whole folder from a temporary
 * directory. The parsing and loading tests share the JSON text that civ() builds, while
 * with_relations() makes bare records that never pass through the parser. Failures of the checks
 * are compared as a complete error chain, outermost entry first, so wording, nesting and the
 * choice of which fault is reported first are all pinned. Parse errors are compared only up to
 * their position in the text.
 */
#include "pellmark/src/civilisations.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "pellmark/src/civilisation_json.hpp"
#include "pellmark/src/test_folder.hpp"

namespace pellmark {
namespace {

using testing::TempDataDir;

// The ten values differ from one another, and monumentalism sits on the upper bound, so a loaded
// file also shows that 1 is accepted. The last test searches for exact pieces of this text, such
// as "openness":0.5, so a change of spacing or digits here breaks its replacements.
const char* kValues = R"({"hierarchy":0.1,"collectivism":0.2,"militarism":0.3,"tradition":0.4,"openness":0.5,
    "spirituality":0.6,"expansionism":0.7,"nature_affinity":0.8,"private_property":0.9,"monumentalism":1})";
const char* kGovernment =
    R"({"authority":"council","succession":"elective","centralization":0.5,"legitimacy":"popular","administration":"provincial"})";

// Builds one civilisation as JSON text. Doubled braces are fmt's escape for literal ones, and the
// format string closes only the culture object; the outer object stays open until the return, so
// that natural_relations can be appended first. The relations argument is raw members without
// braces: "b":0.5 becomes ,"natural_relations":{"b":0.5}. An empty argument leaves the key out
// altogether.
std::string civ(std::string_view id, std::string_view relations = "", std::string_view species = "human") {
    std::string text = fmt::format(R"({{"id":"{}","name":"Civ {}","species":"{}","culture":{{"values":{},"government":{}}})",
                                   id, id, species, kValues, kGovernment);
    if (!relations.empty()) text += fmt::format(R"(,"natural_relations":{{{}}})", relations);
    return text + "}";
}

// Sets only the id and the relations and leaves the other fields at their defaults, which is
// enough for the relation checks. The map keeps its targets sorted and unique whatever order a
// caller lists them in.
CivilisationDef with_relations(std::string id, std::map<std::string, float> relations) {
    CivilisationDef c;
    c.id = std::move(id);
    c.natural_relations = std::move(relations);
    return c;
}

TEST(CivilisationDef, MinimalFileAndEveryField) {
    auto c = parse_definition<CivilisationDef>(civ("aldmark"));
    ASSERT_TRUE(c) << c.error().full();
    EXPECT_EQ(c->id, "aldmark");
    EXPECT_EQ(c->species, "human");
    // An object may leave out these two fields, and each then reads as empty; the array form
    // further down supplies both.
    EXPECT_TRUE(c->preferred_resources.empty());
    EXPECT_TRUE(c->natural_relations.empty());
    // Compared with a float literal on purpose: 0.1 as a double is a different number and would
    // not be equal.
    EXPECT_EQ(c->culture.values.hierarchy, 0.1f);
    EXPECT_EQ(c->culture.values.monumentalism, 1.0f);
    EXPECT_EQ(c->culture.government,
              (Government{AuthorityKind::Council, SuccessionKind::Elective, 0.5f, LegitimacyKind::Popular,
                          AdministrationKind::Provincial}));

    // Array forms throughout; relations keep ascending key order, a repeated
    // key keeps the later opinion.
    auto a = parse_definition<CivilisationDef>(
        R"(["b","B","fenkin",[[0,0,0,0,0,0,0,0,0,0],["republican","military",1,"military","centralized"]],
            ["iron","fish","iron"],{"z":0.5,"c":0.1,"z":-0.25}])");
    ASSERT_TRUE(a) << a.error().full();
    // The resources are a list, not a set, so the second iron stays and the order is that of the
    // text.
    EXPECT_EQ(a->preferred_resources, (std::vector<std::string>{"iron", "fish", "iron"}));
    EXPECT_EQ(a->natural_relations, (std::map<std::string, float>{{"c", 0.1f}, {"z", -0.25f}}));
    EXPECT_EQ(a->culture.government.authority, AuthorityKind::Republican);
    // The word military appears twice in the array, and its position alone decides which enum it
    // becomes: second is the succession, fourth the legitimacy.
    EXPECT_EQ(a->culture.government.succession, SuccessionKind::Military);
    EXPECT_EQ(a->culture.government.legitimacy, LegitimacyKind::Military);
    EXPECT_EQ(a->culture.government.administration, AdministrationKind::Centralized);
}

TEST(CivilisationDef, ReadingErrors) {
    const std::string values = kValues;
    const std::string gov = kGovernment;
    // Several texts hold more than one fault and so fix which is reported. An empty culture
    // reports values, not government. A wrong variant is reported although the other government
    // fields are absent too. A list of nine values inside a culture and a record that are both too
    // short reports length 9, because the innermost value is read to its end first. The
    // natural_relations cases cut the last brace off civ("a") and close the object again after the
    // added key.
    const struct {
        std::string text;
        std::string starts;  // the message before its position
    } cases[] = {
        {R"({"id":"a","name":"A","culture":{"values":)" + values + R"(,"government":)" + gov + "}}",
         "missing field `species`"},
        {R"({"id":"a","name":"A","species":"h","culture":{}})", "missing field `values`"},
        {R"({"id":"a","name":"A","species":"h","culture":{"government":)" + gov + R"(,"values":{"hierarchy":0,
            "collectivism":0,"militarism":0,"openness":0,"spirituality":0,"expansionism":0,"nature_affinity":0,
            "private_property":0}}})",
         "missing field `tradition`"},
        {R"({"id":"a","name":"A","species":"h","culture":{"values":)" + values +
             R"(,"government":{"authority":"Council"}}})",
         "unknown variant `Council`, expected one of `decentralized`, `autocratic`, `council`, `republican`"},
        {R"({"id":"a","name":"A","species":"h","culture":{"values":)" + values +
             R"(,"government":{"legitimacy":"elective"}}})",
         "unknown variant `elective`, expected one of `lineage`, `religious`, `military`, `popular`, `traditional`"},
        {R"({"id":"a","name":"A","species":"h","culture":{"values":)" + values +
             R"(,"government":{"centralization":"high"}}})",
         "invalid type: string \"high\", expected f32"},
        {R"({"id":"a","name":"A","species":"h","culture":{"values":)" + values +
             R"(,"government":["council","elective",0.5,"popular"]}})",
         "invalid length 4, expected struct Government with 5 elements"},
        {R"(["a","A","h"])", "invalid length 3, expected struct CivilisationDef with 6 elements"},
        {R"(["a","A","h",[[0,0,0,0,0,0,0,0,0]]])", "invalid length 9, expected struct CulturalValues with 10 elements"},
        {R"(["a","A","h",[)" + values + "]])", "invalid length 1, expected struct Culture with 2 elements"},
        {R"(["a","A","h",5])", "invalid type: integer `5`, expected struct Culture"},
        {civ("a").substr(0, civ("a").size() - 1) + R"(,"natural_relations":[["b",1]]})", "invalid type: sequence, expected a map"},
        {civ("a").substr(0, civ("a").size() - 1) + R"(,"natural_relations":{"b":null}})", "invalid type: null, expected f32"},
        {"[]", "invalid length 0, expected struct CivilisationDef with 6 elements"},
    };
    for (const auto& c : cases) {
        auto r = parse_definition<CivilisationDef>(c.text);
        ASSERT_FALSE(r) << c.text;
        // Requiring " at line " straight after the expected text makes that text the full message,
        // so extra words fail the test while the line and column stay free to change.
        EXPECT_TRUE(r.error().full().starts_with(c.starts + " at line ")) << r.error().full();
    }
}

// Runs the relation check directly on lists in memory, where a target may stand before or after
// the civilisation that refers to it.
TEST(NaturalRelations, Checks) {
    const float inf = std::numeric_limits<float>::infinity();
    // Cases with two faults pin the order of the checks. A relation from a to a with opinion 5 is
    // reported as pointing at itself, not as out of range. For c, both z with 3 and a with 2 are
    // too large, and a is reported because the map is walked in ascending order. Across
    // civilisations the list order counts instead: b comes before a there, so its target x is the
    // one named.
    const struct {
        const char* what;
        std::vector<CivilisationDef> civs;
        const char* error;  // nullptr: passes
    } cases[] = {
        {"relation toward a later civilisation", {with_relations("a", {{"b", 0.5f}}), with_relations("b", {})}, nullptr},
        {"both ends included", {with_relations("a", {{"b", 1.0f}}), with_relations("b", {{"a", -1.0f}})}, nullptr},
        {"unknown target",
         {with_relations("a", {{"c", 0.5f}}), with_relations("b", {})},
         "civilisation `a` references unknown natural-relation target `c`"},
        {"toward itself before the opinion test",
         {with_relations("a", {{"a", 5.0f}})},
         "civilisation `a` defines a natural relation toward itself"},
        {"above one", {with_relations("a", {{"b", 1.5f}}), with_relations("b", {})},
         "civilisation `a` has invalid natural opinion 1.5 toward `b`"},
        {"infinite", {with_relations("a", {{"b", -inf}}), with_relations("b", {})},
         "civilisation `a` has invalid natural opinion a number beyond the 32-bit float range (±3.4028235e38) "
         "toward `b`"},
        {"entries in ascending target order",
         {with_relations("a", {}), with_relations("b", {}), with_relations("z", {}),
          with_relations("c", {{"z", 3.0f}, {"b", 0.2f}, {"a", 2.0f}})},
         "civilisation `c` has invalid natural opinion 2 toward `a`"},
        {"civilisations in list order",
         {with_relations("b", {{"x", 0.0f}}), with_relations("a", {{"y", 0.0f}})},
         "civilisation `b` references unknown natural-relation target `x`"},
        {"a repeated id is one target: toward itself",
         {with_relations("a", {}), with_relations("a", {{"a", 0.3f}})},
         "civilisation `a` defines a natural relation toward itself"},
    };
    for (const auto& c : cases) {
        auto st = check_natural_relations(c.civs);
        if (c.error == nullptr) {
            EXPECT_TRUE(st) << c.what << ": " << st.error().full();
        } else {
            ASSERT_FALSE(st) << c.what;
            // The chain has exactly one entry, since records made in memory have no file to name
            // above the fault.
            EXPECT_EQ(st.error().chain(), std::vector<std::string>{c.error}) << c.what;
        }
    }
}

// The order of the loaded list must come from the file names. By id, tethwyn would precede
// vessary, but the prefixes b_ and c_ put vessary second.
TEST(LoadCivilisations, FileOrderAndRelationChecksAcrossFiles) {
    TempDataDir tmp;
    tmp.write("halvane/civilizations/b_vessary.json", civ("vessary", R"("aldmark":-0.7)"));
    // Both targets live in files that sort after this one, so relations can be checked only once
    // the whole folder has been read.
    tmp.write("halvane/civilizations/a_aldmark.json", civ("aldmark", R"("vessary":-0.6,"tethwyn":0.1)"));
    tmp.write("halvane/civilizations/c_tethwyn.json", civ("tethwyn", "", "fenkin"));
    auto civs = load_civilisations_from(tmp.path());
    ASSERT_TRUE(civs) << civs.error().full();
    // Stops the test on a wrong count, because the lines below index the list directly.
    ASSERT_EQ(civs->size(), 3u);
    EXPECT_EQ((*civs)[0].id, "aldmark");
    EXPECT_EQ((*civs)[1].id, "vessary");
    EXPECT_EQ((*civs)[2].species, "fenkin");

    // 1e39 is valid JSON but lies beyond the largest 32-bit float, about 3.4e38. The reader lets
    // it through, so the error says "failed to validate" and not "failed to parse".
    const auto d = tmp.write("halvane/civilizations/d.json", civ("corrin", R"("aldmark":1e39)"));
    auto bad = load_civilisations_from(tmp.path());
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().chain(),
              (std::vector<std::string>{"failed to validate " + d.native(),
                                        "civilisation `corrin` has invalid natural opinion a number beyond the 32-bit "
                                        "float range (±3.4028235e38) toward `aldmark`"}));
    // Overwrites the same file, so the faulty opinion is gone and the path in d still names the
    // file expected in the error.
    tmp.write("halvane/civilizations/d.json", civ("corrin", R"("fenwick":0.5)"));
    auto unknown = load_civilisations_from(tmp.path());
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().chain(),
              (std::vector<std::string>{"failed to validate " + d.native(),
                                        "civilisation `corrin` references unknown natural-relation target `fenwick`"}));
}

TEST(LoadCivilisations, EmptyFolderAndDuplicateIds) {
    TempDataDir tmp;
    // The folder has to exist: an empty one gives an empty list, whereas a missing one is a read
    // error.
    tmp.mkdir("halvane/civilizations");
    auto none = load_civilisations_from(tmp.path());
    ASSERT_TRUE(none) << none.error().full();
    EXPECT_TRUE(none->empty());

    // The second file holding an id is named, as for goods and kinds.
    tmp.write("halvane/civilizations/a.json", civ("aldmark"));
    const auto b = tmp.write("halvane/civilizations/b.json", civ("aldmark"));
    auto both = load_civilisations_from(tmp.path());
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().chain(),
              (std::vector<std::string>{"failed to validate " + b.native(), "duplicate definition id `aldmark`"}));
}

// Cultural values and centralization are shares from 0 to 1: anything else,
// or a number that is not finite, is refused naming the file and the field;
// so are an empty id or species and control characters in a name.
TEST(LoadCivilisations, FieldsOutsideTheirMeaningAreRefused) {
    // Each case replaces one piece of an otherwise valid text. Both ends of the 0 to 1 range load,
    // and so do an empty name and one with a non-ASCII letter, while an empty id or species does
    // not. The control characters are written as JSON escapes inside raw strings, so the file
    // stays valid JSON and the character appears only once the string is decoded.
    const struct {
        const char* from;
        const char* to;
        const char* error;  // none: loads
    } cases[] = {
        {R"("openness":0.5)", R"("openness":1.5)",
         "civilisation `aldmark` has an invalid `culture.values.openness`: 1.5 is not a finite number from 0 to 1"},
        {R"("hierarchy":0.1)", R"("hierarchy":-0.1)",
         "civilisation `aldmark` has an invalid `culture.values.hierarchy`: -0.1 is not a finite number from 0 to 1"},
        {R"("monumentalism":1)", R"("monumentalism":1e39)",
         "civilisation `aldmark` has an invalid `culture.values.monumentalism`: a number beyond the 32-bit float "
         "range (±3.4028235e38) is not a finite number from 0 to 1"},
        {R"("centralization":0.5)", R"("centralization":2)",
         "civilisation `aldmark` has an invalid `culture.government.centralization`: 2 is not a finite number from 0 "
         "to 1"},
        {R"("hierarchy":0.1)", R"("hierarchy":0)", nullptr},
        {R"("centralization":0.5)", R"("centralization":1)", nullptr},
        {R"("id":"aldmark")", R"("id":"")", "a civilisation has an empty `id`"},
        {R"("species":"human")", R"("species":"")", "civilisation `aldmark` has an empty `species`"},
        {R"("species":"human")", R"("species":"hu\tman")",
         "civilisation `aldmark` has an invalid `species`: it holds the control character U+0009"},
        {R"("name":"Civ aldmark")", R"("name":"Ald\u001bmark")",
         "civilisation `aldmark` has an invalid `name`: it holds the control character U+001B"},
        {R"("name":"Civ aldmark")", R"("name":"")", nullptr},
        {R"("name":"Civ aldmark")", R"("name":"Ældmark")", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        TempDataDir tmp;
        // A second, valid file that sorts after a.json; the error must still name a.json.
        tmp.write("halvane/civilizations/b.json", civ("vessary"));
        std::string text = civ("aldmark");
        // The piece must occur in the text: if find returned npos, replace would throw
        // std::out_of_range.
        text.replace(text.find(c.from), std::string_view(c.from).size(), c.to);
        const auto a = tmp.write("halvane/civilizations/a.json", text);
        auto civs = load_civilisations_from(tmp.path());
        if (!c.error) {
            EXPECT_TRUE(civs) << civs.error().full();
            continue;
        }
        ASSERT_FALSE(civs);
        // For the empty id the message cannot say which civilisation is meant, so the file path
        // above it is what identifies the record.
        EXPECT_EQ(civs.error().chain(), (std::vector<std::string>{"failed to validate " + a.native(), c.error}));
    }
}

}  // namespace
}  // namespace pellmark
