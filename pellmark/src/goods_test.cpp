/*
 * Checks goods in two stages. The GoodDef tests give text straight to parse_definition and cover
 * the accepted forms, the defaults and the exact error messages with their columns. The LoadGoods
 * tests write files into a temporary data folder and call load_goods_from, which parses every file
 * first and then checks and inserts the records one by one. What the parser lets through, such as
 * an infinite price, is therefore expected to fail only in the second group.
 */
#include "pellmark/src/goods.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pellmark/src/good_json.hpp"
#include "pellmark/src/test_folder.hpp"

namespace pellmark {
namespace {

using testing::TempDataDir;

TEST(GoodDef, MinimalObjectAndArrayTakeEveryDefault) {
    // The array form gives the fields by position and may stop after the four required ones. The
    // last text reverses the keys and adds an unknown one with a nested value, which is skipped.
    for (const char* text : {R"({"id":"grain","name":"Grain","category":"raw","base_price":2})",
                             R"(["grain","Grain","raw",2])",
                             R"({"base_price":2,"category":"raw","name":"Grain","id":"grain","comment":[{"x":null}]})"}) {
        auto g = parse_definition<GoodDef>(text);
        ASSERT_TRUE(g) << g.error().full();
        EXPECT_EQ(g->id, "grain");
        EXPECT_EQ(g->name, "Grain");
        EXPECT_EQ(g->category, GoodCategory::Raw);
        EXPECT_EQ(g->base_price, 2.0f);
        EXPECT_EQ(g->transport_bulk, 1.0f);
        EXPECT_EQ(g->daily_demand_per_capita, 0.0f);
        EXPECT_FALSE(g->construction_demand);
        EXPECT_EQ(g->starting_stock_per_settlement, 0.0f);
    }
}

TEST(GoodDef, EveryFieldInBothForms) {
    // No field holds its default, so a field that was not read would make the comparison fail.
    const GoodDef expected{"planks", "Planks", GoodCategory::Intermediate, 3.5f, 0.5f, 0.01f, true, 40.0f};
    // The third text spells the same values in other ways: a variant as an object with a null
    // value, 35e-1 for 3.5 and 1e-2 for 0.01. The line breaks inside the raw strings are plain
    // JSON whitespace.
    for (const char* text :
         {R"({"id":"planks","name":"Planks","category":"intermediate","base_price":3.5,"transport_bulk":0.5,
              "daily_demand_per_capita":0.01,"construction_demand":true,"starting_stock_per_settlement":40})",
          R"(["planks","Planks","intermediate",3.5,0.5,0.01,true,40])",
          R"({"id":"planks","name":"Planks","category":{"intermediate":null},"base_price":35e-1,"transport_bulk":0.5,
              "daily_demand_per_capita":1e-2,"construction_demand":true,"starting_stock_per_settlement":40.0})"}) {
        auto g = parse_definition<GoodDef>(text);
        ASSERT_TRUE(g) << g.error().full();
        EXPECT_EQ(*g, expected);
    }
}

TEST(GoodDef, ReadingErrors) {
    // The column is where the reader noticed the error. A value of the wrong type is reported at
    // its last byte, a missing field at the closing brace, and a repeated key at the end of its
    // second occurrence: {"id":"g","id" is 14 bytes long. An array that is too short fails at its
    // closing bracket, and one that is too long at the first extra element, here the 9 at column
    // 38.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"(["grain","Grain","raw"])", "invalid length 3, expected struct GoodDef with 8 elements at line 1 column 23"},
        {R"(["grain","Grain","raw",1,1,0,false,0,9])", "trailing characters at line 1 column 38"},
        {R"({"id":"grain","name":"Grain","category":"raw"})", "missing field `base_price` at line 1 column 46"},
        {R"({"id":"grain","category":"raw"})", "missing field `name` at line 1 column 31"},
        {R"({"id":"g","name":"G","category":"Raw","base_price":1})",
         "unknown variant `Raw`, expected one of `raw`, `intermediate`, `final` at line 1 column 37"},
        {R"({"id":"g","name":"G","category":"raw","base_price":"5"})",
         "invalid type: string \"5\", expected f32 at line 1 column 54"},
        {R"({"id":"g","name":"G","category":"raw","base_price":null})", "invalid type: null, expected f32 at line 1 column 55"},
        {R"({"id":"g","name":"G","category":"raw","base_price":5,"construction_demand":1})",
         "invalid type: integer `1`, expected a boolean at line 1 column 76"},
        {R"({"id":"g","id":"h","name":"G","category":"raw","base_price":5})", "duplicate field `id` at line 1 column 14"},
        {R"(5)", "invalid type: integer `5`, expected struct GoodDef at line 1 column 1"},
        {R"({"id":7,"name":"G","category":"raw","base_price":5})", "invalid type: integer `7`, expected a string at line 1 column 7"},
    };
    for (const auto& c : cases) {
        auto g = parse_definition<GoodDef>(c.text);
        ASSERT_FALSE(g) << c.text;
        EXPECT_EQ(g.error().full(), c.message) << c.text;
    }
}

TEST(GoodDef, NumbersBecomeNearestF32) {
    // 1e39 is beyond the largest float, about 3.4e38, so it turns into infinity with its sign kept
    // and parsing still succeeds. Refusing it is the work of check_good.
    auto g = parse_definition<GoodDef>(R"({"id":"g","name":"G","category":"final","base_price":1e39,"transport_bulk":-1e39,
                                           "daily_demand_per_capita":0.1})");
    ASSERT_TRUE(g) << g.error().full();
    EXPECT_TRUE(std::isinf(g->base_price) && g->base_price > 0);
    EXPECT_TRUE(std::isinf(g->transport_bulk) && g->transport_bulk < 0);
    EXPECT_EQ(g->daily_demand_per_capita, 0.1f);
}

TEST(LoadGoods, SortedFileOrderWithIndex) {
    TempDataDir tmp;
    tmp.write("halvane/goods/wood.json", R"(["wood","Wood","raw",1])");
    // The capital G sorts this file first, although its id in lower case would come between the
    // other two. Order follows file names, not ids.
    tmp.write("halvane/goods/Grain.json", R"(["grain","Grain","raw",1])");
    tmp.write("halvane/goods/barley.json", R"(["barley","Barley","raw",1])");
    auto goods = load_goods_from(tmp.path());
    ASSERT_TRUE(goods) << goods.error().full();
    ASSERT_EQ(goods->size(), 3u);
    EXPECT_EQ((*goods)[0].id, "grain");
    EXPECT_EQ((*goods)[1].id, "barley");
    EXPECT_EQ((*goods)[2].id, "wood");
    EXPECT_EQ(goods->position("wood"), 2u);
}

TEST(LoadGoods, EmptyFolderGivesAnEmptySet) {
    TempDataDir tmp;
    // The folder has to exist: an empty one gives an empty set, a missing one is an error.
    tmp.mkdir("halvane/goods");
    auto goods = load_goods_from(tmp.path());
    ASSERT_TRUE(goods) << goods.error().full();
    EXPECT_TRUE(goods->empty());
}

TEST(LoadGoods, DuplicateIdsOnlyAfterEveryFileParsed) {
    TempDataDir tmp;
    tmp.write("halvane/goods/a.json", R"(["grain","Grain","raw",1])");
    tmp.write("halvane/goods/b.json", R"(["grain","Grain again","raw",1])");
    tmp.write("halvane/goods/c.json", R"(["wood","Wood","raw",1])");
    // A second duplicate pair, which is never reported because loading stops at b.json.
    tmp.write("halvane/goods/d.json", R"(["wood","Wood again","raw",1])");
    auto dup = load_goods_from(tmp.path());
    ASSERT_FALSE(dup);
    // Named in the second file that holds the id.
    EXPECT_EQ(dup.error().chain(),
              (std::vector<std::string>{"failed to validate " + (tmp.path() / "halvane/goods/b.json").native(),
                                        "duplicate definition id `grain`"}));

    // A broken file anywhere, even after the duplicates, wins.
    tmp.write("halvane/goods/z.json", R"(["x","X"])");
    // Loads the same folder again, now with z.json in it. The text is 9 bytes long, and the error
    // stands at its closing bracket.
    auto broken = load_goods_from(tmp.path());
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().outermost(), "failed to parse " + (tmp.path() / "halvane/goods/z.json").native());
    EXPECT_EQ(broken.error().root(), "invalid length 2, expected struct GoodDef with 8 elements at line 1 column 9");
}

// Numbers outside their meaning, an empty id and control characters in a
// name are refused with the file, the good and the field; the bounds
// themselves load.
TEST(LoadGoods, RefusesValuesOutsideTheirMeaning) {
    struct Case {
        const char* fields;  // added to a valid good
        // Null when the good has to load.
        const char* message;
        // The default suits the cases about numbers; those about names replace it.
        const char* names = R"("id":"grain","name":"Grain")";
    };
    const Case cases[] = {
        {R"("base_price":0)", "good `grain` has an invalid `base_price`: 0 is not a finite number above 0 and at most 1000000"},
        {R"("base_price":-3)", "good `grain` has an invalid `base_price`: -3 is not a finite number above 0 and at most 1000000"},
        {R"("base_price":1e308)",
         "good `grain` has an invalid `base_price`: a number beyond the 32-bit float range (±3.4028235e38) is not a "
         "finite number above 0 and at most 1000000"},
        {R"("base_price":1e39)",
         "good `grain` has an invalid `base_price`: a number beyond the 32-bit float range (±3.4028235e38) is not a "
         "finite number above 0 and at most 1000000"},
        {R"("base_price":1e30)",
         "good `grain` has an invalid `base_price`: 1000000000000000000000000000000 is not a finite number above 0 and at most 1000000"},
        {R"("base_price":2,"transport_bulk":-1)",
         "good `grain` has an invalid `transport_bulk`: -1 is not a finite number from 0 to 1000000"},
        {R"("base_price":2,"daily_demand_per_capita":-0.5)",
         "good `grain` has an invalid `daily_demand_per_capita`: -0.5 is not a finite number from 0 to 1000000"},
        {R"("base_price":2,"starting_stock_per_settlement":1e30)",
         "good `grain` has an invalid `starting_stock_per_settlement`: 1000000000000000000000000000000 is not a finite "
         "number from 0 to 1000000"},
        {R"("base_price":2,"starting_stock_per_settlement":-1e39)",
         "good `grain` has an invalid `starting_stock_per_settlement`: a number beyond the 32-bit float range "
         "(±3.4028235e38) is not a finite number from 0 to 1000000"},
        {R"("base_price":1000000,"transport_bulk":0,"daily_demand_per_capita":1000000,"starting_stock_per_settlement":1000000)",
         nullptr},
        {R"("base_price":2)", "good `grain` has an invalid `name`: it holds the control character U+0085",
         R"("id":"grain","name":"Gr\u0085ain")"},
        {R"("base_price":2)", "a good has an empty `id`", R"("id":"","name":"Grain")"},
        {R"("base_price":2)", nullptr, R"("id":"grain","name":"")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        TempDataDir tmp;
        // A valid good that sorts ahead of grain.json, so the error must name the file that failed
        // and not just the first one.
        tmp.write("halvane/goods/barley.json", R"(["barley","Barley","raw",1])");
        const auto file = tmp.write("halvane/goods/grain.json",
                                    std::string("{") + c.names + R"(,"category":"raw",)" + c.fields + "}");
        auto goods = load_goods_from(tmp.path());
        if (!c.message) {
            EXPECT_TRUE(goods) << goods.error().full();
            continue;
        }
        ASSERT_FALSE(goods);
        EXPECT_EQ(goods.error().chain(), (std::vector<std::string>{"failed to validate " + file.native(), c.message}));
    }
}

}  // namespace
}  // namespace pellmark
