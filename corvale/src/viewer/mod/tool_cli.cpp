#include "corvale/src/viewer/mod/tool_cli.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "platform/cli_decimal.hpp"

namespace corvale::viewer {

namespace {

constexpr const char* kAbout = "Tarnhollow procedural world generator";
constexpr const char* kZoomHelp =
    "Dimensionless zoom: how much world the raster depicts. 1.0 sizes features to the map; halve it to fit "
    "twice as much world";
constexpr const char* kGenerationLimitHelp = "Override the JSON-configured maximum generation dimension";
constexpr const char* kTabHelp = "Which tabs to export. Repeatable; defaults to every tab";
constexpr const char* kMeshHelp = "Render elevation and hydrology tabs as a 3D mesh";

using platform::unsigned_decimal;

// "nan", "inf" or "infinity" in any case, with or without a sign: the
// float syntax's non-finite values, refused for what they are rather than
// as text that is not a number.
bool names_non_finite(std::string_view text) {
    if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "nan" || lower == "inf" || lower == "infinity";
}

// A zoom of 0, below 0 or not finite sizes no world, and one whose world
// scale (zoom x 16000) overflows sizes every feature infinite, an image of
// nothing; refused here rather than handed to the stages. Decimal forms
// only ("0x1p-2" is refused); the text handed on is the shortest decimal
// form of the value read.
CLI::Validator positive_finite_zoom() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (names_non_finite(text)) return fmt::format("{} is not a finite number greater than 0", text);
            const bool decimal = !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
            // from_chars takes no leading plus sign.
            const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
            double value = 0.0;
            const auto [end, ec] =
                decimal ? std::from_chars(first, text.data() + text.size(), value, std::chars_format::general)
                        : std::from_chars_result{first, std::errc::invalid_argument};
            const bool whole = end == text.data() + text.size();
            // Past the double range: infinite, or too small to be above 0.
            const bool out_of_range = ec == std::errc::result_out_of_range && whole;
            if ((ec != std::errc{} && !out_of_range) || !whole) {
                return fmt::format("{} is not a decimal number", text);
            }
            if (out_of_range || !std::isfinite(value) || !(value > 0.0)) {
                return fmt::format("{} is not a finite number greater than 0", text);
            }
            if (!std::isfinite(value * 16000.0)) {
                return fmt::format(
                    "{} is too large: the world scale, zoom x 16000, would pass the 64-bit float range (a zoom of at "
                    "most {} keeps it)",
                    text, std::numeric_limits<double>::max() / 16000.0);
            }
            text = fmt::format("{}", value);
            return {};
        },
        "", "");
}

// The generator would count a limit of 0 as 1 and show the world on a
// single cell, an image of nothing: refused, as the window's row does.
CLI::Validator generation_cells() {
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            if (text != "0") return {};
            return "0 is not a generation limit: it is the longer side of the generation grid, at least 1 cell";
        },
        "", "");
}

// CLI11 takes "--mesh=true" for a flag; the flag takes no value.
void refuse_flag_values(const std::vector<std::string>& args) {
    static const std::vector<std::string_view> kValueOptions{"--seed", "--width", "--height", "--zoom",
                                                             "--generation-limit", "--tab", "--out"};
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == "--") return;
        bool takes_value = false;
        for (auto name : kValueOptions) takes_value = takes_value || a == name;
        if (takes_value) {
            ++i;
            continue;
        }
        if (a.starts_with("--mesh=")) throw CLI::ArgumentMismatch::FlagOverride("--mesh");
    }
}

}  // namespace

struct ToolCli::Values {
    std::uint64_t gui_seed = 0;
    std::uint64_t seed = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double zoom = 1.0;
    std::uint32_t generation_limit = 0;
    std::vector<std::string> tabs;
    bool mesh = false;
    std::string out = "vennick_dump";

    CLI::App* gui = nullptr;
    CLI::App* dump = nullptr;
    CLI::Option* gui_seed_opt = nullptr;
    CLI::Option* width_opt = nullptr;
    CLI::Option* height_opt = nullptr;
    CLI::Option* zoom_opt = nullptr;
    CLI::Option* limit_opt = nullptr;
};

ToolCli::ToolCli() : values_(std::make_unique<Values>()), app_(std::make_unique<CLI::App>(kAbout, "vennick")) {
    Values& v = *values_;
    CLI::App& app = *app_;
    app.require_subcommand(0, 1);

    v.gui = app.add_subcommand("gui");
    v.gui_seed_opt = v.gui->add_option("--seed", v.gui_seed)->type_name("SEED")->transform(unsigned_decimal<std::uint64_t>());

    v.dump = app.add_subcommand("dump-images");
    v.dump->add_option("--seed", v.seed)->type_name("SEED")->required()->transform(unsigned_decimal<std::uint64_t>());
    v.width_opt = v.dump->add_option("--width", v.width)->type_name("WIDTH")->transform(unsigned_decimal<std::uint32_t>());
    v.height_opt =
        v.dump->add_option("--height", v.height)->type_name("HEIGHT")->transform(unsigned_decimal<std::uint32_t>());
    v.zoom_opt = v.dump->add_option("--zoom", v.zoom, kZoomHelp)->type_name("ZOOM")->transform(positive_finite_zoom());
    v.limit_opt = v.dump->add_option("--generation-limit", v.generation_limit, kGenerationLimitHelp)
                      ->type_name("GENERATION_LIMIT")
                      ->transform(unsigned_decimal<std::uint32_t>())
                      ->check(generation_cells());
    v.dump->add_option("--tab", v.tabs, kTabHelp)
        ->type_name("TABS")
        ->allow_extra_args(false)
        ->check(CLI::IsMember(tab_value_names()));
    v.dump->add_flag("--mesh", v.mesh, kMeshHelp)->disable_flag_override();
    v.dump->add_option("--out", v.out)->type_name("OUT")->capture_default_str();
}

ToolCli::~ToolCli() = default;

Cli ToolCli::read() const {
    const Values& v = *values_;
    Cli cli;
    if (v.gui->parsed()) {
        GuiCommand gui;
        if (v.gui_seed_opt->count() > 0) gui.seed = v.gui_seed;
        cli.command = gui;
    } else if (v.dump->parsed()) {
        DumpImages dump;
        dump.seed = v.seed;
        if (v.width_opt->count() > 0) dump.width = v.width;
        if (v.height_opt->count() > 0) dump.height = v.height;
        if (v.zoom_opt->count() > 0) dump.zoom = v.zoom;
        if (v.limit_opt->count() > 0) dump.generation_limit = v.generation_limit;
        dump.tabs = collect_tab_args(v.tabs);
        dump.mesh = v.mesh;
        dump.out = v.out;
        cli.command = std::move(dump);
    }
    return cli;
}

std::unique_ptr<ToolCli> build_tool_cli() { return std::make_unique<ToolCli>(); }

std::vector<Tab> collect_tab_args(const std::vector<std::string>& values) {
    std::vector<Tab> tabs;
    tabs.reserve(values.size());
    for (const auto& v : values) {
        if (auto tab = parse_tab_arg(v)) tabs.push_back(*tab);
    }
    return tabs;
}

ParseOutcome parse_tool_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto cli = build_tool_cli();
    CLI::App& app = cli->app();
    try {
        refuse_flag_values(args);
        // CLI11 wants the arguments after the program name, last first.
        std::vector<std::string> rest;
        for (std::size_t i = args.size(); i > 1; --i) rest.push_back(args[i - 1]);
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e, out, err);
        return ParseOutcome{std::nullopt, status == 0 ? 0 : 2};
    }
    return ParseOutcome{cli->read(), 0};
}

}  // namespace corvale::viewer
