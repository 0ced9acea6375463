/*
 * Pins how directive text becomes a filter, how an event becomes a line of text, and what a
 * capture records. The filter and format tests hand their inputs straight to from_value and
 * format_line, so nothing is read from the environment here. Only the capture test goes through
 * emit, and its Capture has to exist before the event is sent.
 */
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::log::Filter;
using platform::log::Level;

TEST(LogFilter, FallbackAndEmptyRules) {
    struct Case {
        const char* value;
        Level level;
        const char* target;
        bool enabled;
    };
    // In the rows with three directives, all three apply to corvale::world and its own warn wins
    // over corvale=trace, so Info is refused. corvale::hydrology::input has no closer entry than
    // corvale=trace, so even Trace passes.
    const Case cases[] = {
        {nullptr, Level::Info, "corvale::world", true},
        {nullptr, Level::Debug, "corvale::world", false},
        {"", Level::Error, "corvale::world", false},            // set but empty: silent
        {",,", Level::Error, "corvale::world", false},          // only commas: like empty
        {"warn", Level::Info, "corvale::world", false},
        {"warn", Level::Warn, "corvale::world", true},
        {"warn,bogus=loud", Level::Info, "x", true},            // one bad piece: whole value ignored
        {"warn,bogus=loud", Level::Debug, "x", false},
        {"corvale=debug", Level::Debug, "corvale::hydrology::input", true},
        {"corvale=debug", Level::Info, "halvane::lib", false},  // no default directive
        {"corvale=debug", Level::Debug, "corvalex", false},     // a path, not a prefix
        {"info,corvale::world=off", Level::Error, "corvale::world", false},
        {"info,corvale::world=off", Level::Info, "corvale::hydrology", true},
        {"error,corvale=trace,corvale::world=warn", Level::Info, "corvale::world", false},
        {"error,corvale=trace,corvale::world=warn", Level::Trace, "corvale::hydrology::input", true},
        {"corvale", Level::Trace, "corvale::world", true},      // target alone: everything
        {"INFO", Level::Info, "a", true},
    };
    for (const auto& c : cases) {
        // A null char pointer must not be streamed, hence the "(unset)" text.
        EXPECT_EQ(Filter::from_value(c.value).enabled(c.level, c.target), c.enabled)
            << (c.value ? c.value : "(unset)") << " " << c.target;
    }
}

// The byte 0xff never occurs in UTF-8. Read as a bare target, the value would let through that
// path alone and refuse Info for "a"; a pass shows the info fallback.
TEST(LogFilter, InvalidUtf8CountsAsUnset) {
    const char bad[] = {'\xff', 'w', 0};
    EXPECT_TRUE(Filter::from_value(bad).enabled(Level::Info, "a"));
}

TEST(LogFormat, LevelTargetMessageAndFields) {
    platform::log::Event e{Level::Info, "corvale::world", "corvale stage finished",
                           {{"stage", "land_value"}, {"elapsed_ms", 1.5}, {"cells", 42u}}};
    // The leading space pads INFO to the width of DEBUG and TRACE. Text values are quoted, numbers
    // are not.
    EXPECT_EQ(platform::log::format_line(e, false, false),
              " INFO corvale::world: corvale stage finished stage=\"land_value\" elapsed_ms=1.5 cells=42");
    const auto coloured = platform::log::format_line(e, true, false);
    EXPECT_NE(coloured.find("\x1b["), std::string::npos);
}

TEST(LogFormat, TimingsInMillisecondsShowATenth) {
    struct Case {
        platform::log::Field field;
        const char* shown;
    };
    // Rounding to a tenth needs both a name ending in _ms and a floating-point value: 2.26 becomes
    // 2.3, while 7u is held as an unsigned integer and ratio lacks the ending.
    const std::vector<Case> cases = {
        {{"elapsed_ms", 17.056582000000002}, "elapsed_ms=17.1"},
        {{"elapsed_ms", 0.04}, "elapsed_ms=0.0"},
        {{"elapsed_ms", 1234.0}, "elapsed_ms=1234.0"},
        {{"wait_ms", 2.26}, "wait_ms=2.3"},
        {{"count_ms", 7u}, "count_ms=7"},           // a whole number stays whole
        {{"ratio", 0.1234567}, "ratio=0.1234567"},  // other reals keep every digit
    };
    for (const Case& c : cases) {
        platform::log::Event e{Level::Info, "corvale::world", "m", {c.field}};
        EXPECT_EQ(platform::log::format_line(e, false, false), std::string(" INFO corvale::world: m ") + c.shown);
    }
    // The event itself keeps the full value for those who measure with it.
    platform::log::Event e{Level::Info, "t", "m", {{"elapsed_ms", 17.056582000000002}}};
    EXPECT_EQ(std::get<double>(e.field("elapsed_ms")->get()), 17.056582000000002);
}

TEST(LogCapture, RecordsEventsWithFields) {
    platform::log::Capture capture;
    platform::log::debug("corvale::world", "corvale stage starting", {{"stage", "regions"}});
    const auto events = capture.with_message("corvale stage starting");
    // Ends the test on a wrong count, since indexing an empty vector below would be undefined.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, Level::Debug);
    EXPECT_EQ(events[0].target, "corvale::world");
    EXPECT_EQ(events[0].field("stage")->text(), "regions");
}

}  // namespace
