/*
 * Filters log events by level and target, formats them as single lines and writes them to standard
 * output through spdlog. A Filter is parsed from comma-separated directives, and
 * install_subscriber stores it with the output options, once per process. emit first asks enabled,
 * then builds the Event and, under g_mutex, hands it to an active Capture and to the subscriber if
 * its filter agrees. While a Capture exists every event is recorded, whatever the filter says. The
 * two atomics let enabled answer without taking the mutex.
 */
#include "platform/log.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>

#include <fmt/format.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "platform/error.hpp"
#include "platform/utf8.hpp"

namespace platform::log {

namespace {

struct Subscriber {
    SubscriberOptions options;
    std::shared_ptr<spdlog::logger> logger;
};

std::mutex g_mutex;
std::unique_ptr<Subscriber> g_subscriber;  // guarded by g_mutex once set
std::atomic<bool> g_installed{false};
// Raised and lowered together with g_captured, so that enabled can see an active capture without
// the lock.
std::atomic<int> g_capture_count{0};
std::vector<Event>* g_captured = nullptr;  // guarded by g_mutex

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
    // char.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// "off" gives nullopt inside the outer optional.
std::optional<std::optional<Level>> parse_level(std::string_view text) {
    const std::string l = lower(text);
    if (l == "trace" || l == "5") return std::optional<Level>(Level::Trace);
    if (l == "debug" || l == "4") return std::optional<Level>(Level::Debug);
    if (l == "info" || l == "3") return std::optional<Level>(Level::Info);
    if (l == "warn" || l == "2") return std::optional<Level>(Level::Warn);
    if (l == "error" || l == "1") return std::optional<Level>(Level::Error);
    // in_place builds a filled outer optional holding an empty inner one. Returning plain nullopt
    // would mean "not a level" instead of "off".
    if (l == "off" || l == "0") return std::optional<std::optional<Level>>(std::in_place, std::nullopt);
    return std::nullopt;
}

bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':' || c == '-' || c == '.';
    });
}

// A directive covers its own target and those nested below it: "net" matches "net" and "net::http"
// but not "network".
bool target_matches(std::string_view directive, std::string_view target) {
    if (target.size() < directive.size() || target.substr(0, directive.size()) != directive) return false;
    return target.size() == directive.size() || target.substr(directive.size(), 2) == "::";
}

std::string timestamp_now() {
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::time_point_cast<std::chrono::seconds>(now);
    // What is left after cutting to whole seconds becomes the six-digit fraction.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - secs).count();
    const std::time_t t = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    // gmtime_r fills the local tm rather than shared storage, and gives UTC, as the final Z
    // states.
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
}

// Returns only the escape that switches the colour on; format_line must write the reset after the
// name.
std::string_view level_colour(Level level) {
    switch (level) {
        case Level::Trace: return "\x1b[35m";
        case Level::Debug: return "\x1b[34m";
        case Level::Info: return "\x1b[32m";
        case Level::Warn: return "\x1b[33m";
        case Level::Error: return "\x1b[31m";
    }
    return "";
}

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace: return "TRACE";
        case Level::Debug: return "DEBUG";
        case Level::Info: return "INFO";
        case Level::Warn: return "WARN";
        case Level::Error: return "ERROR";
    }
    // Reached only when the value is none of the enumerators.
    return "?";
}

std::string Value::text() const {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            // A string is returned bare; format_line adds the quotes.
            if constexpr (std::is_same_v<T, std::string>) return v;
            else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
            else return fmt::format("{}", v);
        },
        v_);
}

// Finds the first field of that name, or nullptr. The pointer leads into this event, so it must
// not outlive it, which matters for the copies Capture hands out.
const Value* Event::field(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

std::optional<Directive> parse_directive(std::string_view text) {
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) {
        // The level is tried first, so "info" or "3" is never taken for a target. Any other valid
        // word is a target with everything from Trace up: "net" means "net=trace".
        if (auto level = parse_level(text)) return Directive{std::nullopt, *level};
        if (valid_target(text)) return Directive{std::string(text), Level::Trace};
        return std::nullopt;
    }
    const auto target = text.substr(0, eq);
    const auto level_text = text.substr(eq + 1);
    if (!valid_target(target)) return std::nullopt;
    // Only the first '=' splits, so in "a=b=c" the level text is "b=c" and the directive is
    // refused. "net=off" is accepted and carries an empty level.
    auto level = parse_level(level_text);
    if (!level) return std::nullopt;
    return Directive{std::string(target), *level};
}

// One malformed directive discards the whole list in favour of plain Info, as do a null pointer
// and invalid UTF-8. Empty pieces are skipped, so "info,,net=debug" has two directives.
Filter Filter::from_value(const char* value) {
    const Filter fallback({Directive{std::nullopt, Level::Info}});
    if (value == nullptr) return fallback;
    const std::string_view text(value);
    if (!platform::valid_utf8(text)) return fallback;
    std::vector<Directive> directives;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        const auto piece = text.substr(start, comma - start);
        if (!piece.empty()) {
            auto d = parse_directive(piece);
            if (!d) return fallback;
            directives.push_back(std::move(*d));
        }
        start = comma + 1;
    }
    return Filter(std::move(directives));
}

Filter Filter::from_env() { return from_value(std::getenv("TARNHOLLOW_LOG")); }

// The longest matching target decides, and a directive without a target counts only when none
// matches. With "info,net=warn,net::http=debug", net::http::client gets Debug, net::dns gets Warn
// and the rest Info.
bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    std::size_t best_len = 0;
    for (const auto& d : directives_) {
        if (!d.target) {
            if (!best) best = &d;
            continue;
        }
        // A targeted directive replaces one without a target whatever their order; among equally
        // long targets the later wins.
        if (target_matches(*d.target, target) && (best == nullptr || !best->target || d.target->size() >= best_len)) {
            best = &d;
            best_len = d.target->size();
        }
    }
    // No match and a match set to off both disable the event.
    if (!best || !best->level) return false;
    // This comparison, like the one in max_level, needs the Level enumerators to rise with
    // severity.
    return static_cast<int>(level) >= static_cast<int>(*best->level);
}

// Gives the most verbose level named by some directive, for one target or for all:
// "warn,net=debug" yields Debug. Directives set to off are passed over, so the result is empty
// when no others exist.
std::optional<Level> Filter::max_level() const {
    std::optional<Level> out;
    for (const auto& d : directives_)
        if (d.level && (!out || *d.level < *out)) out = d.level;
    return out;
}

// An unset or empty NO_COLOR leaves colour on, and a value that is not valid UTF-8 is treated as
// if unset.
bool colour_from_env() {
    const char* v = std::getenv("NO_COLOR");
    if (v == nullptr || *v == '\0') return true;
    return !platform::valid_utf8(v);
}

// A real-valued field named like elapsed_ms.
static bool is_milliseconds(const Field& f) {
    const std::string_view n = f.name;
    return std::holds_alternative<double>(f.value.get()) && n.size() >= 3 && n.substr(n.size() - 3) == "_ms";
}

// Builds level, target, message and fields in that order, with no line break. Without colour or
// timestamps, an Info event from net with message "ready" and a field elapsed_ms of 12.34 gives "
// INFO net: ready elapsed_ms=12.3".
std::string format_line(const Event& e, bool colour, bool timestamps) {
    std::string out;
    if (timestamps) {
        if (colour) out += "\x1b[2m";
        out += timestamp_now();
        if (colour) out += "\x1b[0m";
        out += ' ';
    }
    const auto name = level_name(e.level);
    // Names are right-aligned to five characters, so targets start in the same column.
    if (name.size() < 5) out.append(5 - name.size(), ' ');
    if (colour) out += level_colour(e.level);
    out += name;
    if (colour) out += "\x1b[0m";
    out += ' ';
    if (colour) out += "\x1b[2m";
    out += e.target;
    out += ':';
    if (colour) out += "\x1b[0m";
    out += ' ';
    out += e.message;
    for (const auto& f : e.fields) {
        out += ' ';
        if (colour) out += "\x1b[3m";
        out += f.name;
        if (colour) out += "\x1b[0m";
        out += '=';
        if (std::holds_alternative<std::string>(f.value.get())) {
            out += '"';
            out += f.value.text();
            out += '"';
        } else if (is_milliseconds(f)) {
            // A timing, not a value to reproduce: a tenth of a millisecond
            // is all a reader can use of it.
            out += fmt::format("{:.1f}", std::get<double>(f.value.get()));
        } else {
            out += f.value.text();
        }
    }
    return out;
}

void install_subscriber(SubscriberOptions options) {
    std::lock_guard lock(g_mutex);
    if (g_installed.load()) fatal("Unable to install global subscriber");
    auto sink = std::make_shared<spdlog::sinks::stdout_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("tarnhollow", sink);
    // format_line has already composed the whole line, so spdlog must add nothing of its own. Its
    // level is opened fully because the Filter does the choosing.
    logger->set_pattern("%v");
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::trace);
    g_subscriber = std::make_unique<Subscriber>(Subscriber{std::move(options), std::move(logger)});
    // Set last: a thread that sees true in enabled goes on to use g_subscriber without the lock.
    g_installed.store(true);
}

bool enabled(Level level, std::string_view target) {
    if (g_capture_count.load(std::memory_order_relaxed) > 0) return true;
    // The acquire load pairs with the store in install_subscriber, making the finished subscriber
    // visible here.
    if (!g_installed.load(std::memory_order_acquire)) return false;
    return g_subscriber->options.filter.enabled(level, target);
}

void emit(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    if (!enabled(level, target)) return;
    // Built before the lock is taken, so the copying does not hold up other threads.
    Event e{level, std::string(target), std::string(message), std::vector<Field>(fields)};
    std::lock_guard lock(g_mutex);
    // Tested again under the lock, since the capture may have ended after enabled returned.
    if (g_captured) g_captured->push_back(e);
    // The filter must be asked again: during a capture, enabled lets through events the subscriber
    // does not want.
    if (g_installed.load() && g_subscriber->options.filter.enabled(level, target)) {
        g_subscriber->logger->info(format_line(e, g_subscriber->options.colour, g_subscriber->options.timestamps));
    }
}

// Starts recording into one process-wide list, so only one Capture may exist at a time; the
// destructor drops the list and everything in it.
Capture::Capture() {
    std::lock_guard lock(g_mutex);
    if (g_captured) fatal("log capture is already active");
    g_captured = new std::vector<Event>();
    g_capture_count.fetch_add(1);
}

Capture::~Capture() {
    std::lock_guard lock(g_mutex);
    delete g_captured;
    g_captured = nullptr;
    g_capture_count.fetch_sub(1);
}

// Returns a copy made under the lock, so other threads may go on emitting while the caller reads
// it.
std::vector<Event> Capture::events() const {
    std::lock_guard lock(g_mutex);
    return *g_captured;
}

std::vector<Event> Capture::with_message(std::string_view message) const {
    std::vector<Event> out;
    for (auto& e : events())
        if (e.message == message) out.push_back(e);
    return out;
}

}  // namespace platform::log
