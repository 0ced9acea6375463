/*
 * Checks the parser in-process, with string streams in place of the terminal. The cases cover
 * defaults, extreme and zero values, usage errors and help, comparing the parsed `Cli`, the exit
 * status and the printed text. Most go through a small helper that adds the program name; the help
 * test calls the parser directly because it needs the normal output.
 */
#include "halvane/src/bin/shell/cli.hpp"

#include <sstream>

#include <gtest/gtest.h>

namespace halvane::viewer {
namespace {

// Puts the program name in front, as the parser skips args[0]. Help text written to `out` is
// dropped; errors are copied only if asked for.
CliOutcome parse(std::vector<std::string> args, std::string* err_text = nullptr) {
    args.insert(args.begin(), "halvane_viewer");
    std::ostringstream out, err;
    CliOutcome r = parse_viewer_cli(args, out, err);
    if (err_text != nullptr) *err_text = err.str();
    return r;
}

TEST(ViewerCli, Defaults) {
    const auto r = parse({});
    ASSERT_TRUE(r.cli);
    // Comparing with Cli{} alone would pass whatever the initialisers were; the literals below pin
    // them.
    EXPECT_EQ(*r.cli, Cli{});
    EXPECT_FALSE(r.cli->seed);
    EXPECT_EQ(r.cli->settlements, 6u);
    EXPECT_EQ(r.cli->world_chunks, 16000u);
    EXPECT_FALSE(r.cli->chunk_size);
    EXPECT_EQ(r.cli->generation_size, 1200u);
    EXPECT_FALSE(r.cli->paused);
    // Equal addresses show that the text is built once and not on each call.
    EXPECT_EQ(&cli_default_text(CliDefault::world_chunks), &cli_default_text(CliDefault::world_chunks));
    EXPECT_EQ(cli_default_text(CliDefault::settlements), "6");
    EXPECT_EQ(cli_default_text(CliDefault::generation_size), "1200");
}

// Zeros must come through unchanged, since raising them to usable minimums is left to
// first_world_settings. A chunk size of 0 is a present value, distinct from none.
TEST(ViewerCli, ValuesInAnyOrderAndUnclampedHere) {
    const auto r = parse({"--paused", "--chunk-size", "0", "-n", "0", "--world-chunks", "20000", "-s", "0",
                          "--generation-size", "0"});
    ASSERT_TRUE(r.cli);
    EXPECT_EQ(r.cli->seed, 0u);
    EXPECT_EQ(r.cli->settlements, 0u);
    EXPECT_EQ(r.cli->world_chunks, 20000u);
    EXPECT_EQ(r.cli->chunk_size, 0u);
    EXPECT_EQ(r.cli->generation_size, 0u);
    EXPECT_TRUE(r.cli->paused);
    EXPECT_EQ(parse({"--seed", "18446744073709551615"}).cli->seed, 18446744073709551615ull);
    EXPECT_EQ(parse({"--world-chunks", "4294967295"}).cli->world_chunks, 4294967295u);
}

TEST(ViewerCli, UsageErrorsGiveTwo) {
    // Each case pairs arguments with text the error must contain. 4294967296 is one more than 32
    // bits hold; after "--paused", the "3" is a stray argument, so the message names it and not
    // the flag.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--world-chunks", "4294967296"}, "--world-chunks"},
        {{"--seed", "-1"}, "--seed"},
        {{"--seed", "18446744073709551616"}, "--seed"},
        {{"--settlements", "six"}, "--settlements"},
        {{"--chunk-size"}, "--chunk-size"},
        {{"--paused", "3"}, "3"},
        {{"--paused=true"}, "--paused"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"--seed", "0x10"}, "--seed"},
    };
    for (const auto& [args, named] : cases) {
        std::string err;
        const auto r = parse(args, &err);
        EXPECT_FALSE(r.cli) << args[0];
        EXPECT_EQ(r.exit_status, 2) << args[0];
        EXPECT_NE(err.find(named), std::string::npos) << err;
    }
}

TEST(ViewerCli, HelpGivesZero) {
    std::vector<std::string> args{"halvane_viewer", "--help"};
    std::ostringstream out, err;
    const auto r = parse_viewer_cli(args, out, err);
    EXPECT_FALSE(r.cli);
    EXPECT_EQ(r.exit_status, 0);
    const std::string help = out.str();
    // The entries starting with "=" are the default values as help prints them.
    for (const char* text : {"Explore a live halvane world, settlements, and city layouts", "halvane-viewer", "SEED",
                             "World and simulation seed. A random seed is used when omitted", "=6", "=16000", "=1200",
                             "Start with the simulation paused",
                             "Number of game tiles along one side of a chunk. Defaults to corvale's setting"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace halvane::viewer
