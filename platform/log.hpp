#pragma once
// Structured logging: events with a level, a target (the emitting module's
// path, "corvale::world"), a message and named fields. One process-wide
// subscriber formats them to standard output through spdlog; a directive
// filter decides which pass.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform::log {

enum class Level { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

std::string_view level_name(Level level);  // "TRACE", "DEBUG", ...

class Value {
public:
    using Storage = std::variant<bool, std::int64_t, std::uint64_t, double, std::string>;
    Value(bool v) : v_(v) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Value(T v) {
        if constexpr (std::is_signed_v<T>) v_ = static_cast<std::int64_t>(v);
        else v_ = static_cast<std::uint64_t>(v);
    }
    template <class T>
        requires std::is_floating_point_v<T>
    Value(T v) : v_(static_cast<double>(v)) {}

    const Storage& get() const { return v_; }
    std::string text() const;  // strings as they are, numbers in shortest form
    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage v_;
};

struct Field {
    std::string name;
    Value value;
};

struct Event {
    Level level;
    std::string target;
    std::string message;
    std::vector<Field> fields;

    // The value of a field by name, or nullptr.
    const Value* field(std::string_view name) const;
};

// A directive: a level alone, a target alone (everything from it), or
// target=level. No level means "off".
struct Directive {
    std::optional<std::string> target;
    std::optional<Level> level;  // nullopt: off
};

// Parses one directive; nullopt when it is not valid.
std::optional<Directive> parse_directive(std::string_view text);

class Filter {
public:
    Filter() = default;
    explicit Filter(std::vector<Directive> directives) : directives_(std::move(directives)) {}
    // The filter for a log-filter variable's value (nullptr: unset). Set and
    // not empty: its comma-separated directives, all or nothing; any bad
    // piece gives the fallback "info". Set but empty: no directives.
    static Filter from_value(const char* value);
    // TARNHOLLOW_LOG, by the rules of from_value.
    static Filter from_env();

    bool enabled(Level level, std::string_view target) const;
    // Most verbose level any directive lets through, or nullopt when none.
    std::optional<Level> max_level() const;
    const std::vector<Directive>& directives() const { return directives_; }

private:
    std::vector<Directive> directives_;
};

// Colour is off only when NO_COLOR is set to a non-empty value.
bool colour_from_env();

struct SubscriberOptions {
    Filter filter;
    bool colour = true;
    bool timestamps = true;
};

// Installs the process-wide subscriber. A second install stops the program
// with "Unable to install global subscriber".
void install_subscriber(SubscriberOptions options);

// One formatted line (without line feed), as the subscriber writes it.
std::string format_line(const Event& event, bool colour, bool timestamps);

bool enabled(Level level, std::string_view target);
void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {});

inline void trace(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { emit(Level::Trace, t, m, f); }
inline void debug(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { emit(Level::Debug, t, m, f); }
inline void info(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { emit(Level::Info, t, m, f); }
inline void warn(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { emit(Level::Warn, t, m, f); }
inline void error(std::string_view t, std::string_view m, std::initializer_list<Field> f = {}) { emit(Level::Error, t, m, f); }

// Records every event emitted from any thread while it lives, whatever the
// filter says. For tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::vector<Event> events() const;
    // Events whose message equals `message`.
    std::vector<Event> with_message(std::string_view message) const;
};

}  // namespace platform::log
