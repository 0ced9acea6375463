/*
 * Turns the program's arguments into a `Cli`, or into an exit status when help was asked for or
 * the arguments are wrong. Options are registered with CLI11 first, then the arguments are parsed
 * in one go, and values whose absence matters are copied over last. The default texts shown in
 * help are built from a default `Cli`, so they follow its initialisers. Ranges are not narrowed
 * here beyond what the integer types hold.
 */
#include "halvane/src/bin/shell/cli.hpp"

#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/cli_decimal.hpp"

namespace halvane::viewer {

const std::string& cli_default_text(CliDefault which) {
    // Function-local statics, so the references handed out stay valid until the process exits.
    static const std::string settlements = fmt::format("{}", Cli{}.settlements);
    static const std::string world_chunks = fmt::format("{}", Cli{}.world_chunks);
    static const std::string generation_size = fmt::format("{}", Cli{}.generation_size);
    switch (which) {
        case CliDefault::settlements: return settlements;
        case CliDefault::world_chunks: return world_chunks;
        // With no default label, a compiler can still warn when an enumerator is added but not
        // handled; the break leads to the final return.
        case CliDefault::generation_size: break;
    }
    return generation_size;
}

CliOutcome parse_viewer_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app("Explore a live halvane world, settlements, and city layouts", "halvane-viewer");
    std::uint64_t seed = 0;
    Cli cli;
    std::uint32_t chunk_size = 0;
    using platform::unsigned_decimal;
    auto* seed_opt = app.add_option("-s,--seed", seed, "World and simulation seed. A random seed is used when omitted")
                         ->type_name("SEED")
                         ->transform(unsigned_decimal<std::uint64_t>());
    app.add_option("-n,--settlements", cli.settlements, "Number of settlements to found")
        ->type_name("SETTLEMENTS")
        ->default_str(cli_default_text(CliDefault::settlements))
        ->transform(unsigned_decimal<std::uint64_t>());
    app.add_option("--world-chunks", cli.world_chunks, "Width and height of the world in chunks")
        ->type_name("WORLD_CHUNKS")
        ->default_str(cli_default_text(CliDefault::world_chunks))
        ->transform(unsigned_decimal<std::uint32_t>());
    auto* chunk_opt = app.add_option("--chunk-size", chunk_size,
                                     "Number of game tiles along one side of a chunk. Defaults to corvale's setting")
                          ->type_name("CHUNK_SIZE")
                          ->transform(unsigned_decimal<std::uint32_t>());
    app.add_option("--generation-size", cli.generation_size,
                   "Cap for expensive generation stages; the final world remains true-size")
        ->type_name("GENERATION_SIZE")
        ->default_str(cli_default_text(CliDefault::generation_size))
        ->transform(unsigned_decimal<std::uint32_t>());
    app.add_flag("--paused", cli.paused, "Start with the simulation paused")->disable_flag_override();
    try {
        // "--paused=true" is a value for a flag that takes none.
        for (std::size_t i = 1; i < args.size(); ++i) {
            // Whatever follows "--" is positional, so a later "--paused=" is not this flag.
            if (args[i] == "--") break;
            if (std::string_view(args[i]).starts_with("--paused=")) throw CLI::ArgumentMismatch::FlagOverride("--paused");
        }
        std::vector<std::string> rest;
        // CLI11 takes a vector in reverse order and consumes it from the back. {"halvane_viewer",
        // "-n", "3"} becomes {"3", "-n"}, with the program name left out.
        for (std::size_t i = args.size(); i > 1; --i) rest.push_back(args[i - 1]);
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        // Prints the help or the error and returns CLI11's own code; its various non-zero codes
        // all become 2.
        const int status = app.exit(e, out, err);
        return CliOutcome{std::nullopt, status == 0 ? 0 : 2};
    }
    // The count tells "--seed 0" from no seed at all, which the plain local, zero in both cases,
    // cannot.
    if (seed_opt->count() > 0) cli.seed = seed;
    if (chunk_opt->count() > 0) cli.chunk_size = chunk_size;
    return CliOutcome{cli, 0};
}

}  // namespace halvane::viewer
