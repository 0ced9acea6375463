/*
 * Drives the whole command line through parse_tool_cli and looks at what a user would get: the
 * parsed command, the exit status and the text on each stream. parse() runs one command line, and
 * dump_of() unpacks the result where a dump-images command is expected. The tests go from defaults
 * and accepted spellings to usage errors, the wording of refusals and help. Many values sit right
 * at a limit, so a changed bound shows up here.
 */
#include "corvale/src/viewer/mod/tool_cli.hpp"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace corvale::viewer {
namespace {

struct Parsed {
    ParseOutcome outcome;
    std::string out;
    std::string err;
};

// Puts the program name in front, because parse_tool_cli skips args[0]; without it the first real
// argument would be lost. The vector is taken by value, so the caller's list stays as it was.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "vennick");
    std::ostringstream out, err;
    // The streams are read only after the parse has returned, so the two strings start empty and
    // are filled below.
    Parsed p{parse_tool_cli(args, out, err), "", ""};
    p.out = out.str();
    p.err = err.str();
    return p;
}

// For command lines that must parse as dump-images; std::get throws if the command turns out to be
// a GuiCommand.
DumpImages dump_of(const Parsed& p) {
    EXPECT_TRUE(p.outcome.cli.has_value()) << p.err;
    EXPECT_TRUE(p.outcome.cli->command.has_value());
    return std::get<DumpImages>(*p.outcome.cli->command);
}

TEST(ToolCli, NoSubcommandOpensTheGuiWithoutSeed) {
    const Parsed p = parse({});
    ASSERT_TRUE(p.outcome.cli.has_value());
    EXPECT_FALSE(p.outcome.cli->command.has_value());
}

TEST(ToolCli, GuiSeedIsOptional) {
    const Parsed none = parse({"gui"});
    ASSERT_TRUE(none.outcome.cli.has_value());
    // Without --seed the option's count is 0, so the seed stays empty instead of becoming 0, which
    // is a seed a user can ask for.
    EXPECT_FALSE(std::get<GuiCommand>(*none.outcome.cli->command).seed.has_value());
    const Parsed seven = parse({"gui", "--seed", "7"});
    ASSERT_TRUE(seven.outcome.cli.has_value());
    EXPECT_EQ(std::get<GuiCommand>(*seven.outcome.cli->command).seed, 7u);
}

TEST(ToolCli, DumpDefaults) {
    const DumpImages d = dump_of(parse({"dump-images", "--seed", "42"}));
    EXPECT_EQ(d.seed, 42u);
    // An option that was not given stays empty, which keeps it apart from one given as 0.
    EXPECT_FALSE(d.width || d.height || d.zoom || d.generation_limit);
    EXPECT_TRUE(d.tabs.empty());
    EXPECT_FALSE(d.mesh);
    EXPECT_EQ(d.out, std::filesystem::path("vennick_dump"));
}

TEST(ToolCli, DumpOptionsAreRead) {
    // Mixes the "--name=value" and "--name value" forms and uses the largest 64-bit seed and the
    // largest 32-bit height. A width of 0 is accepted at this level; only zoom and the generation
    // limit refuse it.
    const DumpImages d = dump_of(parse({"dump-images", "--seed=18446744073709551615", "--width", "0", "--height=4294967295",
                                        "--zoom", "0.5", "--generation-limit", "64", "--tab", "elevation", "--tab",
                                        "biome", "--tab", "elevation", "--mesh", "--out", "pics"}));
    EXPECT_EQ(d.seed, 18446744073709551615u);
    EXPECT_EQ(d.width, 0u);
    EXPECT_EQ(d.height, 4294967295u);
    EXPECT_EQ(d.zoom, 0.5);
    EXPECT_EQ(d.generation_limit, 64u);
    EXPECT_EQ(d.tabs, (std::vector<Tab>{Tab::Elevation, Tab::Biome, Tab::Elevation}));
    EXPECT_TRUE(d.mesh);
    EXPECT_EQ(d.out, std::filesystem::path("pics"));
}

TEST(ToolCli, ZoomAcceptsDecimalForms) {
    for (const char* z : {"1", "0.25", "1e-3", "2.5E2", "+0.5", "1e+2"}) {
        SCOPED_TRACE(z);
        const DumpImages d = dump_of(parse({"dump-images", "--seed", "1", "--zoom", z}));
        // Exact equality holds because the validator hands on the shortest decimal text that reads
        // back as the same double: "1e-3" goes on as "0.001".
        EXPECT_EQ(d.zoom, std::stod(z));
    }
}

TEST(ToolCli, NumbersAreDecimalWhateverTheirLeadingZeros) {
    // A leading zero must not switch to octal: "010" is 10, not 8, and "032" is 32, not 26.
    const DumpImages d = dump_of(parse({"dump-images", "--seed", "010", "--width", "032", "--height=0008", "--zoom",
                                        "00.50", "--generation-limit", "0064"}));
    EXPECT_EQ(d.seed, 10u);
    EXPECT_EQ(d.width, 32u);
    EXPECT_EQ(d.height, 8u);
    EXPECT_EQ(d.zoom, 0.5);
    EXPECT_EQ(d.generation_limit, 64u);
    EXPECT_EQ(dump_of(parse({"dump-images", "--seed", "000"})).seed, 0u);
    // The extra zero makes 21 digits, yet the value is still the 64-bit maximum, so the range
    // check has to look at the value and not the length.
    EXPECT_EQ(dump_of(parse({"dump-images", "--seed", "018446744073709551615"})).seed, 18446744073709551615u);
    const Parsed gui = parse({"gui", "--seed", "0100"});
    ASSERT_TRUE(gui.outcome.cli.has_value());
    EXPECT_EQ(std::get<GuiCommand>(*gui.outcome.cli->command).seed, 100u);
}

struct UsageErrorCase {
    std::vector<std::string> args;
    const char* names;  // text the parser's message must hold
};

TEST(ToolCli, UsageErrorsExitTwo) {
    // 4294967296 and 18446744073709551616 are each one past their type's maximum. "--mesh=true" is
    // thrown by refuse_flag_values before CLI11 parses, and lands in the same catch as the others.
    // In "+-0.5" the validator skips the plus and reads -0.5, which is then refused for not being
    // above 0.
    const std::vector<UsageErrorCase> cases = {
        {{"dump-images"}, "--seed"},
        {{"dump-images", "--seed", "1", "--tab", "Elevation"},
         "{tectonic-plates,land-value,elevation,rainfall,hydrology,temperature,regions,biome,resources,upscale}"},
        {{"dump-images", "--seed", "1", "--tab", "elevation,rainfall"}, "--tab"},
        {{"dump-images", "--seed", "1", "--mesh=true"}, "--mesh"},
        {{"dump-images", "--seed", "1", "--width", "-1"}, "--width"},
        {{"dump-images", "--seed", "1", "--width", "4294967296"}, "--width"},
        {{"dump-images", "--seed", "1", "--height", "0x10"}, "--height"},
        {{"dump-images", "--seed", "18446744073709551616"}, "--seed"},
        {{"dump-images", "--seed", "1", "--generation-limit", "1e3"}, "--generation-limit"},
        {{"dump-images", "--seed", "1", "--zoom", "0"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "-0.5"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "nan"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "inf"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "1e400"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "abc"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "0x1p-2"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "0x10"}, "--zoom"},
        {{"dump-images", "--seed", "1", "--zoom", "+-0.5"}, "--zoom"},
        {{"dump-images", "-s", "1"}, "-s"},
        {{"gui", "-s", "1"}, "-s"},
        {{"gui", "--seed", "-3"}, "--seed"},
        {{"frobnicate"}, "frobnicate"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.outcome.cli.has_value());
        // CLI11 has its own status for each kind of error; parse_tool_cli turns every nonzero one
        // into 2.
        EXPECT_EQ(p.outcome.exit_status, 2);
        EXPECT_NE(p.err.find(c.names), std::string::npos) << p.err;
        EXPECT_TRUE(p.out.empty());
    }
}

// A zoom or generation limit that would give an image of nothing is refused
// with the reason, the same for every spelling of the float syntax's
// non-finite values as for a negative zoom.
TEST(ToolCli, RefusedZoomsAndLimitsSayWhy) {
    const std::string not_finite = " is not a finite number greater than 0";
    const std::string too_large =
        " is too large: the world scale, zoom x 16000, would pass the 64-bit float range (a zoom of at most "
        "1.1235582092889472e+304 keeps it)";
    // "1e400" and "1e-400" are well-formed but outside the double range, so they count as not
    // finite or not above 0. "1e308" fits a double and overflows only when multiplied by 16000.
    // "nana" is none of the non-finite names and has letters no decimal form allows.
    const struct {
        const char* option;
        const char* value;
        std::string reason;  // after "{option}: {value}"
    } cases[] = {
        {"--zoom", "-1", not_finite},
        {"--zoom", "0", not_finite},
        {"--zoom", "nan", not_finite},
        {"--zoom", "NaN", not_finite},
        {"--zoom", "inf", not_finite},
        {"--zoom", "-inf", not_finite},
        {"--zoom", "+Infinity", not_finite},
        {"--zoom", "1e400", not_finite},
        {"--zoom", "1e-400", not_finite},
        {"--zoom", "1e308", too_large},
        {"--zoom", "1.1235582092889474e304", too_large},
        {"--zoom", "abc", " is not a decimal number"},
        {"--zoom", "nana", " is not a decimal number"},
        {"--generation-limit", "0",
         " is not a generation limit: it is the longer side of the generation grid, at least 1 cell"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Parsed p = parse({"dump-images", "--seed", "1", c.option, c.value});
        EXPECT_EQ(p.outcome.exit_status, 2);
        // The value appears as typed, since the validator rewrites the text only once it has
        // accepted it.
        const std::string said = std::string(c.option) + ": " + c.value + c.reason;
        EXPECT_NE(p.err.find(said), std::string::npos) << p.err;
    }
    // The first zoom is the very bound the message quotes, so it must pass, while
    // 1.1235582092889474e304 just above it is refused.
    for (const char* zoom : {"1.1235582092889472e304", "1e6", "0.0001"}) {
        EXPECT_TRUE(parse({"dump-images", "--seed", "1", "--zoom", zoom}).outcome.cli.has_value()) << zoom;
    }
    EXPECT_EQ(dump_of(parse({"dump-images", "--seed", "1", "--generation-limit", "1"})).generation_limit, 1u);
}

TEST(ToolCli, HelpExitsZeroOnStandardOutput) {
    // CLI11 reports help by throwing too, so it takes the error path: no Cli comes back, but the
    // status is 0. The dump-images case also shows that help does not ask for the required --seed.
    const std::vector<std::vector<std::string>> cases = {{"--help"}, {"-h"}, {"dump-images", "--help"}, {"gui", "-h"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        const Parsed p = parse(args);
        EXPECT_FALSE(p.outcome.cli.has_value());
        EXPECT_EQ(p.outcome.exit_status, 0);
        EXPECT_FALSE(p.out.empty());
        EXPECT_TRUE(p.err.empty());
    }
    const Parsed top = parse({"--help"});
    EXPECT_NE(top.out.find("Tarnhollow procedural world generator"), std::string::npos);
    const Parsed dump = parse({"dump-images", "--help"});
    // Each text is searched for whole, so the help must print it without a line break inside.
    for (const char* text :
         {"Dimensionless zoom: how much world the raster depicts. 1.0 sizes features to the map; halve it to fit twice as "
          "much world",
          "Override the JSON-configured maximum generation dimension",
          "Which tabs to export. Repeatable; defaults to every tab", "Render elevation and hydrology tabs as a 3D mesh",
          "GENERATION_LIMIT", "SEED", "WIDTH", "HEIGHT", "ZOOM", "TABS", "OUT"}) {
        EXPECT_NE(dump.out.find(text), std::string::npos) << text;
    }
}

TEST(ToolCli, CollectTabArgsKeepsOrderAndRepeats) {
    EXPECT_TRUE(collect_tab_args({}).empty());
    // Upscale comes last in tab order but first here, so sorting or removing repeats would fail.
    EXPECT_EQ(collect_tab_args({"upscale", "tectonic-plates", "upscale"}),
              (std::vector<Tab>{Tab::Upscale, Tab::TectonicPlates, Tab::Upscale}));
}

}  // namespace
}  // namespace corvale::viewer
