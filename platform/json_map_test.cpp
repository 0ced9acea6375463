/*
 * Feeds JSON text to platform::json::from_json and checks either the values that come out or the
 * exact error message, line and column included. The types in namespace toy supply the schemas:
 * Toy mixes required and defaulted fields, Inner is nested inside it, and Category is read by
 * name. Many cases are built by with(), which adds one member to a fixed valid record, so the
 * expected columns can be counted from a known prefix. The nesting limit is also checked on
 * json::Reader directly. The only mutable state shared between tests is inner_defaults_made, which
 * is reset by the tests that read it.
 */
#include "platform/json_map.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace toy {

namespace json = platform::json;

enum class Category { Raw, Intermediate, Final };

// The member defaults, 0 and 7, differ from the {1, 2} that Toy's schema supplies for an absent
// "inner". A result therefore shows its source: {5, 7} means b was filled from here, while {1, 2}
// means the whole value came from the factory.
struct Inner {
    std::uint32_t a = 0;
    std::uint32_t b = 7;
    friend bool operator==(const Inner&, const Inner&) = default;
};

// Field kinds of every sort, with defaulted fields between required ones so
// the array form's length rule shows.
struct Toy {
    std::string id;
    std::vector<std::pair<std::string, float>> inputs;
    std::optional<std::string> note;
    float price = 0.0f;
    Category category = Category::Raw;
    std::uint8_t priority = 0;
    std::uint16_t workers = 0;
    std::int64_t money = 0;
    bool flag = false;
    // Differs on purpose from the 1.5 in the schema's factory; if the factory were skipped, the
    // tests would see 0.0 here.
    double weight = 0.0;
    std::array<std::uint8_t, 3> color{};
    std::map<std::string, float> relations;
    Inner inner;
    std::vector<Inner> list;
};

// Counts the runs of the factory for Toy::inner. Any test that parses a Toy without "inner" raises
// it, so a test must set it to zero before checking it.
int inner_defaults_made = 0;

// The Tag argument carries no data and only selects the overload. Because Tag<Inner> has a type
// from this namespace as its argument, argument-dependent lookup can find these functions from
// outside it. Declaring all three first keeps the definitions below independent of their order.
const json::RecordSchema<Inner>& json_schema(json::Tag<Inner>);
const json::RecordSchema<Toy>& json_schema(json::Tag<Toy>);
const json::EnumSchema<Category>& json_schema(json::Tag<Category>);

const json::RecordSchema<Inner>& json_schema(json::Tag<Inner>) {
    // A function-local static is built once, on the first call, so the returned reference stays
    // valid and later calls cost no rebuild. b has no factory; when it is absent, the 7 from
    // Inner's own initializer remains.
    static const auto schema = json::RecordSchema<Inner>("Inner").required("a", &Inner::a).defaulted("b", &Inner::b);
    return schema;
}

const json::RecordSchema<Toy>& json_schema(json::Tag<Toy>) {
    // The order of these calls matters: it gives each field its position in the array form and
    // decides which missing field is reported first. There are 14 fields, a count that appears in
    // the "invalid length" messages, so adding or moving a field changes the expected texts in
    // ArrayForm.
    static const auto schema = json::RecordSchema<Toy>("Toy")
                                   .required("id", &Toy::id)
                                   .defaulted("inputs", &Toy::inputs)
                                   .defaulted("note", &Toy::note)
                                   .required("price", &Toy::price)
                                   .required("category", &Toy::category)
                                   .defaulted("priority", &Toy::priority)
                                   .defaulted("workers", &Toy::workers)
                                   .defaulted("money", &Toy::money)
                                   .defaulted("flag", &Toy::flag)
                                   .defaulted("weight", &Toy::weight, [] { return 1.5; })
                                   .defaulted("color", &Toy::color)
                                   .defaulted("relations", &Toy::relations)
                                   .defaulted("inner", &Toy::inner,
                                              [] {
                                                  // The side effect lets a test tell a factory that
                                                  // never ran from one whose result was overwritten.
                                                  ++inner_defaults_made;
                                                  return Inner{1, 2};
                                              })
                                   .defaulted("list", &Toy::list);
    return schema;
}

const json::EnumSchema<Category>& json_schema(json::Tag<Category>) {
    // Matching is by exact name, case included, and the "expected one of" message lists the names
    // in this order.
    static const json::EnumSchema<Category> schema(
        "Category", {{"raw", Category::Raw}, {"intermediate", Category::Intermediate}, {"final", Category::Final}});
    return schema;
}

}  // namespace toy

namespace {

using toy::Category;
using toy::Inner;
using toy::Toy;
namespace json = platform::json;

// The smallest valid record, with room for one more member.
std::string with(const std::string& extra) {
    // This prefix is 36 characters long and the comma is the 37th, so extra starts at column 38.
    // For example, in "weight":null the last character is the 13th of extra and lands on column
    // 50. Changing the prefix shifts the columns expected throughout the tests below.
    std::string s = R"({"id":"a","price":1,"category":"raw")";
    if (!extra.empty()) s += "," + extra;
    return s + "}";
}

TEST(JsonMap, MinimalRecordTakesEveryDefault) {
    // Other tests in the same process may already have raised the counter.
    toy::inner_defaults_made = 0;
    auto t = json::from_json<Toy>(with(""));
    ASSERT_TRUE(t) << t.error().full();
    EXPECT_EQ(t->id, "a");
    EXPECT_EQ(t->price, 1.0f);
    EXPECT_EQ(t->category, Category::Raw);
    EXPECT_TRUE(t->inputs.empty());
    EXPECT_FALSE(t->note.has_value());
    EXPECT_EQ(t->priority, 0);
    // 1.5 comes from the factory, not from the 0.0 in the struct.
    EXPECT_EQ(t->weight, 1.5);
    EXPECT_EQ(t->inner, (Inner{1, 2}));
    EXPECT_EQ(toy::inner_defaults_made, 1);
}

TEST(JsonMap, DefaultsAreMadeOnlyForAbsentKeys) {
    toy::inner_defaults_made = 0;
    auto t = json::from_json<Toy>(with(R"("inner":{"a":5})"));
    ASSERT_TRUE(t) << t.error().full();
    // The 5 is read from the text. A partly given object is completed by Inner's schema, so b is 7
    // and not the 2 from Toy's factory.
    EXPECT_EQ(t->inner, (Inner{5, 7}));  // b keeps Inner{}'s value
    EXPECT_EQ(toy::inner_defaults_made, 0);
}

TEST(JsonMap, ValuesOfEveryKind) {
    const std::string text = R"({
  "list": [{"a": 1}, [2, 3]],
  "relations": {"b": 1, "a": 2, "b": 3},
  "color": [1, 2, 255],
  "inputs": [["grain", 2], ["wood", 0.5]],
  "note": "x\u00e9\ud83d\ude00\n\"\\\/",
  "\u0069d": "A",
  "price": 1e39,
  "category": {"final": null},
  "priority": 255,
  "workers": 65535,
  "money": -9223372036854775808,
  "flag": true,
  "weight": 2,
  "unknown": {"deep": [1, {"x": null}, "s", true, -0.5e-3]}
} 	
)";
    auto t = json::from_json<Toy>(text);
    ASSERT_TRUE(t) << t.error().full();
    EXPECT_EQ(t->id, "A");
    EXPECT_EQ(t->list, (std::vector<Inner>{{1, 7}, {2, 3}}));
    EXPECT_EQ(t->relations, (std::map<std::string, float>{{"a", 2.0f}, {"b", 3.0f}}));
    EXPECT_EQ(t->color, (std::array<std::uint8_t, 3>{1, 2, 255}));
    ASSERT_EQ(t->inputs.size(), 2u);
    EXPECT_EQ(t->inputs[0], (std::pair<std::string, float>{"grain", 2.0f}));
    EXPECT_EQ(t->note, std::optional<std::string>("x\xC3\xA9\xF0\x9F\x98\x80\n\"\\/"));
    // 1e39 fits a double but exceeds the largest float, so it narrows to infinity and is not an
    // error. Only a number too large for a double is refused.
    EXPECT_EQ(t->price, std::numeric_limits<float>::infinity());
    EXPECT_EQ(t->category, Category::Final);
    EXPECT_EQ(t->priority, 255);
    EXPECT_EQ(t->workers, 65535);
    // The magnitude here is one more than the largest int64, so it is readable only if the sign is
    // taken into account before the range check.
    EXPECT_EQ(t->money, std::numeric_limits<std::int64_t>::min());
    EXPECT_TRUE(t->flag);
    EXPECT_EQ(t->weight, 2.0);
}

TEST(JsonMap, NumbersKeepTheirExactValues) {
    struct Case {
        const char* price;
        float expected;
    };
    // The long 0.15 is the float's value written with double precision, and it must give the same
    // float as the short one. 16777217 is 2^24 + 1, halfway between two floats, and goes to the
    // even neighbour 16777216. 1e-400 is below the double range and becomes zero.
    const Case cases[] = {
        {"0.15000000596046448", 0.15f},
        {"0.15", 0.15f},
        {"5", 5.0f},
        {"-0", -0.0f},
        {"1e-400", 0.0f},
        {"16777217", 16777216.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"3.4028235677973366e38", std::numeric_limits<float>::infinity()},  // the tie rounds to even
        {"3.402823567797337e38", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        auto t = json::from_json<Toy>(R"({"id":"a","category":"raw","price":)" + std::string(c.price) + "}");
        ASSERT_TRUE(t) << c.price << ": " << t.error().full();
        EXPECT_EQ(t->price, c.expected) << c.price;
        // Equality treats -0.0f and 0.0f as the same, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(t->price), std::signbit(c.expected)) << c.price;
    }
    // This is the largest uint64. A double cannot hold it exactly, so the check fails if integers
    // are taken from the floating-point value. It also shows that a bare scalar can be the whole
    // text.
    auto u = json::from_json<std::uint64_t>("18446744073709551615");
    ASSERT_TRUE(u);
    EXPECT_EQ(*u, 18446744073709551615ull);
    // The minus sign alone does not rule out an unsigned target; what counts is that the value is
    // zero.
    auto neg_zero = json::from_json<std::uint8_t>("-0");
    ASSERT_TRUE(neg_zero);
    EXPECT_EQ(*neg_zero, 0);
}

TEST(JsonMap, NullIsAcceptedOnlyForOptionals) {
    auto t = json::from_json<Toy>(with(R"("note":null)"));
    ASSERT_TRUE(t) << t.error().full();
    EXPECT_FALSE(t->note.has_value());
    auto bad = json::from_json<Toy>(with(R"("weight":null)"));
    ASSERT_FALSE(bad);
    // The column is that of the last character of null, since the literal is consumed before its
    // type is refused.
    EXPECT_EQ(bad.error().root(), "invalid type: null, expected f64 at line 1 column 50");
}

TEST(JsonMap, ArrayForm) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: reads
    };
    // Too few and too many elements are reported differently. A short array fails at its closing
    // bracket, but only if a required field is still unfilled: five elements reach "category", the
    // last required one, and the rest take defaults. A surplus element fails at its own first
    // character, as with the 3 in [1,2,3] at column 51.
    const Case cases[] = {
        // The count is the number of fields before the first missing
        // required one, defaulted fields included.
        {R"(["a"])", "invalid length 3, expected struct Toy with 14 elements at line 1 column 5"},
        {R"(["a",[],null,2])", "invalid length 4, expected struct Toy with 14 elements at line 1 column 15"},
        {R"(["a",[],null,2,"raw"])", nullptr},
        {R"([])", "invalid length 0, expected struct Toy with 14 elements at line 1 column 2"},
        {R"(["a",[],null,2,"raw",0,0,0,false,1.0,[0,0,0],{},[1],[],7])",
         "trailing characters at line 1 column 56"},
        {R"({"id":"a","price":1,"category":"raw","inner":[]})",
         "invalid length 0, expected struct Inner with 2 elements at line 1 column 47"},
        {R"({"id":"a","price":1,"category":"raw","inner":[1,2,3]})", "trailing characters at line 1 column 51"},
    };
    for (const auto& c : cases) {
        auto t = json::from_json<Toy>(c.text);
        if (c.error) {
            ASSERT_FALSE(t) << c.text;
            EXPECT_EQ(t.error().root(), c.error) << c.text;
        } else {
            ASSERT_TRUE(t) << c.text << ": " << t.error().full();
            EXPECT_EQ(t->price, 2.0f);
            EXPECT_EQ(t->category, Category::Raw);
            EXPECT_EQ(t->weight, 1.5);
            EXPECT_EQ(t->inner, (Inner{1, 2}));
        }
    }
    // The short array leaves out b, which falls back to 7 just as in object form.
    auto inner = json::from_json<Toy>(with(R"("inner":[5])"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->inner, (Inner{5, 7}));
}

TEST(JsonMap, FieldErrors) {
    struct Case {
        std::string text;
        const char* error;
    };
    // A refused scalar is reported at its last character: 300 occupies columns 49 to 51, hence 51.
    // A container of the wrong kind is reported at its opening bracket, a missing field at the
    // closing brace, and a duplicate at the end of the repeated key. Fixed-size arrays and pairs
    // count their surplus elements up to the closing bracket, so [1,2,3,4] gives "invalid length
    // 4", unlike the array form of a record. When several required fields are missing, the first
    // in schema order is named.
    const Case cases[] = {
        {R"({"price":1,"category":"raw"})", "missing field `id` at line 1 column 28"},
        {R"({"category":"raw"})", "missing field `id` at line 1 column 18"},
        {R"({"id":"a","category":"raw"})", "missing field `price` at line 1 column 27"},
        {R"({"ID":"a","price":1,"category":"raw"})", "missing field `id` at line 1 column 37"},
        {R"({"id":"a","id":"a","price":1,"category":"raw"})", "duplicate field `id` at line 1 column 14"},
        {with(R"("category":"raw")"), "duplicate field `category` at line 1 column 47"},
        {with(R"("zz":[1,,2])"), "expected value at line 1 column 46"},
        {R"({"id":"a","price":1,"category":"Raw"})",
         "unknown variant `Raw`, expected one of `raw`, `intermediate`, `final` at line 1 column 36"},
        {R"({"id":"a","price":1,"category":{"Final":null}})",
         "unknown variant `Final`, expected one of `raw`, `intermediate`, `final` at line 1 column 39"},
        {R"({"id":"a","price":1,"category":{"final":1}})", "invalid type: integer `1`, expected unit at line 1 column 41"},
        {R"({"id":"a","price":1,"category":5})", "invalid type: integer `5`, expected enum Category at line 1 column 32"},
        {R"({"id":"a","price":"5","category":"raw"})", "invalid type: string \"5\", expected f32 at line 1 column 21"},
        {R"({"id":5,"price":1,"category":"raw"})", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {with(R"("priority":300)"), "invalid value: integer `300`, expected u8 at line 1 column 51"},
        {with(R"("priority":-1)"), "invalid value: integer `-1`, expected u8 at line 1 column 50"},
        {with(R"("priority":2.0)"), "invalid type: floating point `2.0`, expected u8 at line 1 column 51"},
        {with(R"("priority":1e2)"), "invalid type: floating point `100.0`, expected u8 at line 1 column 51"},
        {with(R"("workers":65536)"), "invalid value: integer `65536`, expected u16 at line 1 column 52"},
        {with(R"("money":9223372036854775808)"),
         "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 64"},
        {with(R"("money":-9223372036854775809)"),
         "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 65"},
        {with(R"("flag":1)"), "invalid type: integer `1`, expected a boolean at line 1 column 45"},
        {with(R"("flag":"true")"), "invalid type: string \"true\", expected a boolean at line 1 column 50"},
        {with(R"("color":[1,2])"), "invalid length 2, expected an array of length 3 at line 1 column 50"},
        {with(R"("color":[1,2,3,4])"), "invalid length 4, expected an array of length 3 at line 1 column 54"},
        {with(R"("color":[1,2,256])"), "invalid value: integer `256`, expected u8 at line 1 column 53"},
        {with(R"("color":"red")"), "invalid type: string \"red\", expected an array of length 3 at line 1 column 50"},
        {with(R"("inputs":[["g"]])"), "invalid length 1, expected a tuple of size 2 at line 1 column 52"},
        {with(R"("inputs":[["g",1,2]])"), "invalid length 3, expected a tuple of size 2 at line 1 column 56"},
        {with(R"("inputs":[[1,1]])"), "invalid type: integer `1`, expected a string at line 1 column 49"},
        {with(R"("inputs":{"g":2})"), "invalid type: map, expected a sequence at line 1 column 47"},
        {with(R"("relations":[1])"), "invalid type: sequence, expected a map at line 1 column 50"},
        {with(R"("inner":{"b":3})"), "missing field `a` at line 1 column 52"},
        {with(R"("inner":true)"), "invalid type: boolean `true`, expected struct Inner at line 1 column 49"},
        {"5", "invalid type: integer `5`, expected struct Toy at line 1 column 1"},
        {"\"x\\ty\"", "invalid type: string \"x\\ty\", expected struct Toy at line 1 column 6"},
        {"null", "invalid type: null, expected struct Toy at line 1 column 4"},
        {"{\n  \"id\": \"a\",\n  \"price\": true\n}", "invalid type: boolean `true`, expected f32 at line 3 column 15"},
        {"{\n  \"id\": \"a\",\n  \"price\": 1\n}", "missing field `category` at line 4 column 1"},
    };
    for (const auto& c : cases) {
        auto t = json::from_json<Toy>(c.text);
        ASSERT_FALSE(t) << c.text;
        EXPECT_EQ(t.error().root(), c.error) << c.text;
        // The chain holds the root message alone, so no outer context is wrapped around it.
        EXPECT_EQ(t.error().chain().size(), 1u);
    }
}

TEST(JsonMap, SyntaxErrors) {
    struct Case {
        std::string text;
        const char* error;
    };
    // End-of-text errors give the number of bytes read on the last line, so empty text gives
    // column 0. Errors about a character give that character's column: in {"id":"a",} the brace at
    // 11 is blamed, not the comma. The "zz" cases show that the values of unknown members are
    // checked in full. The control character is spliced in as an ordinary literal because a raw
    // string does not process \x01.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {" \n\t", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {with("") + " x", "trailing characters at line 1 column 39"},
        {with("") + "{}", "trailing characters at line 1 column 38"},
        {R"({"id" "a"})", "expected `:` at line 1 column 7"},
        {R"({"id":"a",})", "trailing comma at line 1 column 11"},
        {R"({"id":"a" "price":1})", "expected `,` or `}` at line 1 column 11"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
        {R"({"id":"a)", "EOF while parsing a string at line 1 column 8"},
        {with(R"("zz":tru)"), "expected ident at line 1 column 46"},
        {with(R"("zz":01)"), "invalid number at line 1 column 44"},
        {with(R"("zz":-)"), "invalid number at line 1 column 44"},
        {with(R"("zz":1.)"), "invalid number at line 1 column 45"},
        {with(R"("zz":1e400)"), "number out of range at line 1 column 47"},
        {with(R"("zz":[1 2])"), "expected `,` or `]` at line 1 column 46"},
        {with(R"("zz":[1,])"), "trailing comma at line 1 column 46"},
        {with(R"("zz":"a)" "\x01" R"(")"), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 45"},
        {with(R"("zz":"\q")"), "invalid escape at line 1 column 45"},
        {with(R"("zz":"\ud800")"), "lone leading surrogate in hex escape at line 1 column 49"},
    };
    for (const auto& c : cases) {
        auto t = json::from_json<Toy>(c.text);
        ASSERT_FALSE(t) << c.text;
        EXPECT_EQ(t.error().root(), c.error) << c.text;
    }
    // Whitespace of the four kinds may follow the value.
    EXPECT_TRUE(json::from_json<Toy>(with("") + " \t\r\n"));
}

TEST(JsonMap, NestingLimit) {
    // The text has depth opening brackets followed by as many closing ones, so bracket number n
    // stands in column n.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        std::size_t levels;  // counting the outermost value
        bool reads;
    };
    for (const Case c : {Case{1, true}, Case{127, true}, Case{128, false}, Case{400, false}}) {
        const std::string text = nested(c.levels);
        // The reader is driven without a schema here, so only its own depth count can stop it.
        json::Reader r(text);
        auto st = r.skip_value();
        EXPECT_EQ(static_cast<bool>(st), c.reads) << c.levels;
        if (!c.reads) {
            // The column is 128 for 400 levels too, because reading stops at the first bracket
            // over the limit.
            EXPECT_EQ(st.error().root(), "recursion limit exceeded at line 1 column 128");
        }
    }
    // Inside a record the record's own object is the first level.
    EXPECT_TRUE(json::from_json<Toy>(with(R"("zz":)" + nested(126))));
    // The object counts as one level, so the 127th array would be level 128. The arrays begin
    // after 37 + 5 characters, which puts that bracket at 42 + 127 = 169.
    auto deep = json::from_json<Toy>(with(R"("zz":)" + nested(127)));
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().root(), "recursion limit exceeded at line 1 column 169");
}

// These are the texts that follow "expected" in type errors. For sequences and maps the element
// type does not appear. The extra parentheses around some arguments keep the comma between
// template arguments from splitting the macro's arguments.
TEST(JsonMap, ExpectedNames) {
    EXPECT_EQ(json::expected_name<std::uint32_t>(), "u32");
    EXPECT_EQ(json::expected_name<std::uint64_t>(), "u64");
    EXPECT_EQ(json::expected_name<std::int64_t>(), "i64");
    EXPECT_EQ(json::expected_name<float>(), "f32");
    EXPECT_EQ(json::expected_name<double>(), "f64");
    EXPECT_EQ(json::expected_name<bool>(), "a boolean");
    EXPECT_EQ(json::expected_name<std::string>(), "a string");
    EXPECT_EQ(json::expected_name<std::vector<int>>(), "a sequence");
    EXPECT_EQ((json::expected_name<std::map<std::string, float>>()), "a map");
    EXPECT_EQ((json::expected_name<std::array<std::uint8_t, 3>>()), "an array of length 3");
    EXPECT_EQ((json::expected_name<std::pair<std::string, float>>()), "a tuple of size 2");
    EXPECT_EQ(json::expected_name<Toy>(), "struct Toy");
    EXPECT_EQ(json::expected_name<Category>(), "enum Category");
}

}  // namespace
