/*
 * Checks the exact text the JSON writer produces, and that numbers and strings survive the trip
 * back through json::from_json. The two format tests are tables of a value and its expected text,
 * which is also the failure message that identifies the row. The layout test builds one nested
 * tree and compares its whole output before and after sort_keys.
 */
#include "platform/json_writer.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/json_map.hpp"

namespace {

namespace json = platform::json;

TEST(JsonWriter, DoubleFormat) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the positional range: 1e-5 and 1e15 are written out, 1e-6 and
    // 1e16 get an exponent. Comparing text also tells -0.0 from 0.0, which are equal as doubles.
    const Case cases[] = {
        {16000.0, "16000.0"},
        {1.0, "1.0"},
        {200.0, "200.0"},
        {12.5, "12.5"},
        {1.2, "1.2"},
        {0.45, "0.45"},
        {0.015, "0.015"},
        {-1.5, "-1.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1e-5, "0.00001"},
        {1e-6, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e15, "1000000000000000.0"},
        {1.5e15, "1500000000000000.0"},
        {1e16, "1e+16"},
        {2.5e16, "2.5e+16"},
        {1e20, "1e+20"},
        {-1e300, "-1e+300"},
        {static_cast<double>(0.15f), "0.15000000596046448"},
        {static_cast<double>(0.0001f), "0.00009999999747378752"},
        {static_cast<double>(0.0005f), "0.0005000000237487257"},
        {static_cast<double>(-0.08f), "-0.07999999821186066"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::format_f64(c.value), c.text) << c.text;
}

TEST(JsonWriter, FloatFormat) {
    struct Case {
        float value;
        const char* text;
    };
    // The float range differs from the double one: 0.000001f and 1e12f are still positional, 1e-7f
    // and 1e13f are not.
    const Case cases[] = {
        {0.15f, "0.15"},
        {0.08f, "0.08"},
        {55.0f, "55.0"},
        {0.000001f, "0.000001"},
        {1e-7f, "1e-7"},
        {1e12f, "1000000000000.0"},
        {1e13f, "1e+13"},
        {-2.15f, "-2.15"},
        {-0.0f, "-0.0"},
        {std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(json::format_f32(c.value), c.text) << c.text;
}

TEST(JsonWriter, NumbersReadBackExactly) {
    // The list includes the smallest subnormal and the largest finite double, the two ends of the
    // range.
    const double doubles[] = {0.1, 1.0 / 3.0, 6.02214076e23, 5e-324, 1.7976931348623157e308, 1e-5, 123456.789};
    for (double d : doubles) {
        auto back = json::from_json<double>(json::format_f64(d));
        // ASSERT leaves the test here, so a failed read is never dereferenced below.
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, d);
    }
    const float floats[] = {0.1f, 1.0f / 3.0f, 3.4028235e38f, 1e-45f, 0.0001f};
    for (float f : floats) {
        auto shortest = json::from_json<float>(json::format_f32(f));
        // A double holds every float exactly, so the longer text made from the widened value must
        // also read back as the same float.
        auto widened = json::from_json<float>(json::format_f64(static_cast<double>(f)));
        ASSERT_TRUE(shortest && widened);
        EXPECT_EQ(*shortest, f);
        EXPECT_EQ(*widened, f);
    }
}

TEST(JsonWriter, StringEscapes) {
    EXPECT_EQ(json::quote("plain"), "\"plain\"");
    EXPECT_EQ(json::quote("a\"b\\c\b\t\n\f\r\x01\x1f/\xC3\xA9"), "\"a\\\"b\\\\c\\b\\t\\n\\f\\r\\u0001\\u001f/\xC3\xA9\"");
    auto back = json::from_json<std::string>(json::quote("a\"b\\c\b\t\n\f\r\x01\x1f/\xC3\xA9"));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, "a\"b\\c\b\t\n\f\r\x01\x1f/\xC3\xA9");
}

TEST(JsonWriter, Layout) {
    using json::Value;
    Value o = Value::object();
    o.set("b", Value::unsigned_integer(7));
    // `list` points into o's members and `inner` into list's items. Each is filled before the next
    // set or push on its parent, which could move the storage and leave the reference dangling.
    Value& list = o.set("a", Value::array());
    list.push(Value::f64(0.5));
    Value& inner = list.push(Value::object());
    inner.set("z", Value::boolean(false));
    inner.set("y", Value::null());
    list.push(Value::array());
    o.set("c", Value::object());
    o.set("d", Value::string("x"));
    EXPECT_EQ(o.write(),
              "{\n"
              "  \"b\": 7,\n"
              "  \"a\": [\n"
              "    0.5,\n"
              "    {\n"
              "      \"z\": false,\n"
              "      \"y\": null\n"
              "    },\n"
              "    []\n"
              "  ],\n"
              "  \"c\": {},\n"
              "  \"d\": \"x\"\n"
              "}");
    // Sorting must reach the object inside the array, where y moves before z, while the array
    // keeps its own element order.
    o.sort_keys();
    EXPECT_EQ(o.write(),
              "{\n"
              "  \"a\": [\n"
              "    0.5,\n"
              "    {\n"
              "      \"y\": null,\n"
              "      \"z\": false\n"
              "    },\n"
              "    []\n"
              "  ],\n"
              "  \"b\": 7,\n"
              "  \"c\": {},\n"
              "  \"d\": \"x\"\n"
              "}");
    EXPECT_EQ(Value::object().write(), "{}");
    EXPECT_EQ(Value::f32(std::nanf("")).write(), "null");
}

}  // namespace
