#pragma once
// Error values with a chain of context lines, outermost first.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : lines_{std::move(message)} {}

    // Wraps this error in one more context line (the new outermost line).
    Error context(std::string line) && {
        lines_.insert(lines_.begin(), std::move(line));
        return std::move(*this);
    }
    Error context(std::string line) const& {
        Error copy = *this;
        return std::move(copy).context(std::move(line));
    }

    // The display form: the outermost line alone.
    const std::string& outermost() const { return lines_.front(); }
    // The innermost cause, the message the error started with.
    const std::string& root() const { return lines_.back(); }
    // Every line, outermost first.
    const std::vector<std::string>& chain() const { return lines_; }
    // The whole chain on one line, joined by ": ".
    std::string full() const;

    friend bool operator==(const Error&, const Error&) = default;

private:
    std::vector<std::string> lines_{std::string{}};
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected<Error>(Error(std::move(message))); }
inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

// A value as a success, for work that cannot fail handed where a Result is expected.
template <class T>
Result<T> ok(T value) {
    return Result<T>(std::move(value));
}

// Adds a context line to a failed result and passes a good one through.
template <class T>
Result<T> with_context(Result<T> r, std::string line) {
    if (!r) return std::unexpected<Error>(std::move(r.error()).context(std::move(line)));
    return r;
}

// Stops the program for a broken invariant: message to stderr, then abort.
[[noreturn]] void fatal(std::string_view message);

}  // namespace platform
