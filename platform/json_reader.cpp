/*
 * Reads JSON text in one forward pass, token by token, without building a tree. peek tells the
 * kind of the next value from its first character; the caller then reads a scalar, or opens a
 * container and loops on next_element or next_key until it reports the end. The methods share
 * pos_, the count of bytes consumed, and first_, a stack with one entry per open container that
 * tells whether its first item is still to come. finish belongs last, to refuse anything after the
 * outermost value. A failure carries its line and column, and pos_ is not rewound after it.
 */
#include "platform/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace platform::json {
namespace {

// These are the four characters JSON allows between tokens. std::isspace would also accept
// vertical tab and form feed, and depends on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Fixed notation with the shortest digits that read back, always with a
// decimal point.
std::string float_text(double v) {
    // Fixed notation writes out every place, so the largest doubles take 309 digits and tiny ones
    // more than 300 decimals. 400 characters hold either, which is why r.ec is not examined.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string s(buf, r.ptr);
    // 1e2 prints as 100 and becomes 100.0, so the message cannot be mistaken for one about an
    // integer.
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string quoted_for_message(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                else out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe(const Scalar& v) {
    switch (v.kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return v.boolean ? "boolean `true`" : "boolean `false`";
        case Kind::String: return "string " + quoted_for_message(v.string);
        case Kind::Number:
            // Negative keeps its magnitude without the sign, so the minus is added here.
            // BigInteger has no usable magnitude and prints the token itself, which already
            // contains any minus.
            switch (v.number.form) {
                case Number::Form::Unsigned: return fmt::format("integer `{}`", v.number.magnitude);
                case Number::Form::Negative: return fmt::format("integer `-{}`", v.number.magnitude);
                case Number::Form::BigInteger: return fmt::format("integer `{}`", v.number.text);
                case Number::Form::Float: return fmt::format("floating point `{}`", float_text(v.number.value));
            }
            break;
        case Kind::Array: return "sequence";
        case Kind::Object: return "map";
    }
    return "value";
}

// Meant for the two container kinds only; any kind other than Array comes out as "map".
std::string describe(Kind compound) { return compound == Kind::Array ? "sequence" : "map"; }

Error Reader::error_at(std::size_t consumed, std::string_view message) const {
    // pos_ + 1 can lie one past the end of the text, and the loop below indexes text_ up to
    // consumed.
    if (consumed > text_.size()) consumed = text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < consumed; ++i) {
        if (text_[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return Error(fmt::format("{} at line {} column {}", message, line, consumed - line_start));
}

void Reader::skip_whitespace() {
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

std::size_t Reader::next_offset() {
    skip_whitespace();
    return pos_;
}

// Skips white space but leaves the value itself unread, so it may be called repeatedly. One
// character decides the kind; whether the rest of the token is well formed is found out by the
// method that reads it.
Result<Kind> Reader::peek() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    switch (text_[pos_]) {
        case 'n': return Kind::Null;
        case 't':
        case 'f': return Kind::Bool;
        case '"': return Kind::String;
        case '[': return Kind::Array;
        case '{': return Kind::Object;
        default:
            if (text_[pos_] == '-' || is_digit(text_[pos_])) return Kind::Number;
            return fail(error_at(pos_ + 1, "expected value"));
    }
}

Status Reader::expect_literal(std::string_view word) {
    for (char c : word) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        // The first differing character is blamed: for tru} it is the brace. Characters after a
        // complete word are not looked at here, so in nullx the x is left for whichever call comes
        // next.
        if (text_[pos_] != c) return fail(error_at(pos_ + 1, "expected ident"));
        ++pos_;
    }
    return {};
}

// Needs pos_ on a minus or a digit, as peek guarantees when it returns Number. The grammar is
// checked by hand while the integer magnitude is gathered, then the whole token is converted to a
// double, so an integer carries both its exact magnitude and its nearest double.
Result<Number> Reader::read_number_token() {
    const std::size_t start = pos_;
    Number n;
    bool negative = false;
    if (text_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    auto bad = [&]() {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        return fail(error_at(pos_ + 1, "invalid number"));
    };
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return bad();
    bool integer = true;
    bool fits = true;
    std::uint64_t mag = 0;
    if (text_[pos_] == '0') {
        ++pos_;
        // A leading zero must stand alone, so 01 fails at the 1.
        if (pos_ < text_.size() && is_digit(text_[pos_])) return bad();
    } else {
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
            const std::uint64_t d = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests for overflow before multiplying. With mag at 1844674407370955161, a next digit
            // of 5 still fits and gives the uint64 maximum, while a 6 does not. Once fits is
            // false, mag no longer means anything, but the loop goes on to find the end of the
            // token.
            if (mag > (std::numeric_limits<std::uint64_t>::max() - d) / 10) fits = false;
            else mag = mag * 10 + d;
            ++pos_;
        }
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
        integer = false;
        ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return bad();
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        integer = false;
        ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
        if (pos_ >= text_.size() || !is_digit(text_[pos_])) return bad();
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    n.text = text_.substr(start, pos_ - start);

    // The nearest double to the whole token.
    double v = 0.0;
    const char* first = n.text.data();
    const char* last = first + n.text.size();
    auto r = std::from_chars(first, last, v);
    // from_chars reports overflow and underflow with the same code and leaves v unchanged, so the
    // decimal magnitude has to be worked out from the text.
    if (r.ec == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large is refused.
        const std::string_view t = n.text;
        const auto epos = t.find_first_of("eE");
        const std::string_view mant = t.substr(0, epos);
        long long exp10 = 0;
        if (epos != std::string_view::npos) {
            std::string_view e = t.substr(epos + 1);
            bool eneg = false;
            if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
                eneg = e[0] == '-';
                e.remove_prefix(1);
            }
            for (char c : e) {
                exp10 = exp10 * 10 + (c - '0');
                // Stops long exponents from overflowing exp10. The cut-off is far beyond the range
                // of a double, so the sign of the sum below is still decided by the exponent for
                // numbers of ordinary length.
                if (exp10 > 100000) break;
            }
            if (eneg) exp10 = -exp10;
        }
        // Position of the first significant digit relative to the point.
        long long lead = 0;
        const auto dot = mant.find('.');
        // The integer digits without the minus, which would otherwise be counted as a digit.
        const std::string_view ip = mant.substr(negative ? 1 : 0, dot == std::string_view::npos ? std::string_view::npos : dot - (negative ? 1 : 0));
        std::size_t nz = ip.find_first_not_of('0');
        if (nz != std::string_view::npos) {
            // Written as 0.d times a power of ten, the number has this power before the exponent
            // is applied: 12.3 gives 2, and 0.001 gives -2 in the branch below.
            lead = static_cast<long long>(ip.size() - nz);
        } else if (dot != std::string_view::npos) {
            const std::string_view fp = mant.substr(dot + 1);
            const std::size_t f = fp.find_first_not_of('0');
            lead = f == std::string_view::npos ? -100000 : -static_cast<long long>(f);
        }
        // The value is already known to be outside the double range, so the sign of the power is
        // enough to tell the two ends apart. 1e-400 gives 1 - 400 = -399 and becomes zero with its
        // sign kept; 1e400 gives 401 and is refused.
        if (lead + exp10 < 0) {
            v = negative ? -0.0 : 0.0;
        } else {
            return fail(error("number out of range"));
        }
    } else if (r.ec != std::errc() || r.ptr != last) {
        return fail(error("invalid number"));
    }
    n.value = v;

    if (!integer) {
        n.form = Number::Form::Float;
    } else if (!fits) {
        n.form = Number::Form::BigInteger;
    } else if (negative) {
        // An int64 reaches one further below zero than above it, so -9223372036854775808 is still
        // Negative and -9223372036854775809 is a BigInteger. -0 is Negative with magnitude 0,
        // while its double keeps the sign.
        if (mag <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
            n.form = Number::Form::Negative;
            n.magnitude = mag;
        } else {
            n.form = Number::Form::BigInteger;
        }
    } else {
        n.form = Number::Form::Unsigned;
        n.magnitude = mag;
    }
    return n;
}

// Needs pos_ on the opening quote and leaves it after the closing one. The result is the unescaped
// text; bytes from 0x80 up are copied unchanged.
Result<std::string> Reader::read_string_token() {
    ++pos_;  // the opening quote
    std::string out;
    auto hex4 = [&]() -> Result<std::uint32_t> {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
            const char c = text_[pos_];
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
            else return fail(error_at(pos_ + 1, "invalid escape"));
            v = v * 16 + d;
            ++pos_;
        }
        return v;
    };
    while (true) {
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        const char c = text_[pos_];
        if (c == '"') {
            ++pos_;
            return out;
        }
        // The cast keeps bytes from 0x80 up, negative where char is signed, from being taken for
        // control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            return fail(error_at(pos_ + 1, "control character (\\u0000-\\u001F) found while parsing a string"));
        }
        if (c != '\\') {
            out += c;
            ++pos_;
            continue;
        }
        ++pos_;
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a string"));
        // The escape letter is consumed before it is examined, so error() in the default branch
        // already counts it.
        const char e = text_[pos_++];
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto hi = hex4();
                if (!hi) return fail(std::move(hi.error()));
                std::uint32_t cp = *hi;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(error("lone trailing surrogate in hex escape"));
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
                        return fail(error("lone leading surrogate in hex escape"));
                    }
                    pos_ += 2;
                    auto lo = hex4();
                    if (!lo) return fail(std::move(lo.error()));
                    if (*lo < 0xDC00 || *lo > 0xDFFF) return fail(error("lone leading surrogate in hex escape"));
                    // Each half carries ten bits. For D83D and DE00 this is 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
                }
                append_utf8(out, static_cast<char32_t>(cp));
                break;
            }
            default: return fail(error("invalid escape"));
        }
    }
}

// For values that are not containers; a bracket is refused and left unread. Only the member of the
// result that matches its kind is filled in.
Result<Scalar> Reader::read_scalar() {
    auto kind = peek();
    if (!kind) return fail(std::move(kind.error()));
    Scalar s;
    s.kind = *kind;
    switch (*kind) {
        case Kind::Null: {
            auto st = expect_literal("null");
            if (!st) return fail(std::move(st.error()));
            break;
        }
        case Kind::Bool: {
            s.boolean = text_[pos_] == 't';
            auto st = expect_literal(s.boolean ? "true" : "false");
            if (!st) return fail(std::move(st.error()));
            break;
        }
        case Kind::Number: {
            auto n = read_number_token();
            if (!n) return fail(std::move(n.error()));
            s.number = *n;
            break;
        }
        case Kind::String: {
            auto str = read_string_token();
            if (!str) return fail(std::move(str.error()));
            s.string = std::move(*str);
            break;
        }
        case Kind::Array:
        case Kind::Object: return fail(error_at(pos_ + 1, "expected a scalar value"));
    }
    return s;
}

// Called with the bracket already consumed. The size of first_ is the present depth, and the entry
// is pushed only if the new level is allowed. The limit itself is excluded: 127 levels pass and
// the 128th fails.
Status Reader::enter(std::size_t bracket_end) {
    if (first_.size() + 1 >= kNestingLimit) return fail(error_at(bracket_end, "recursion limit exceeded"));
    first_.push_back(true);
    return {};
}

Status Reader::begin_array() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    if (text_[pos_] != '[') return fail(error_at(pos_ + 1, "expected `[`"));
    ++pos_;
    return enter(pos_);
}

// Call it after begin_array, and again after each value has been read. True means pos_ stands
// where a value should start; false means the bracket was consumed and the level popped, so it
// must not be called again for that array.
Result<bool> Reader::next_element() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a list"));
    // Comes before the first_ test so that an empty array closes without asking for a value.
    if (text_[pos_] == ']') {
        ++pos_;
        first_.pop_back();
        return false;
    }
    if (first_.back()) {
        first_.back() = false;
        return true;
    }
    if (text_[pos_] != ',') return fail(error_at(pos_ + 1, "expected `,` or `]`"));
    ++pos_;
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    // Only a closing bracket is caught here. In [1,,2] the second comma passes, and reading it as
    // a value fails with "expected value".
    if (text_[pos_] == ']') return fail(error_at(pos_ + 1, "trailing comma"));
    return true;
}

Status Reader::begin_object() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
    if (text_[pos_] != '{') return fail(error_at(pos_ + 1, "expected `{`"));
    ++pos_;
    return enter(pos_);
}

// An empty optional means the object has been closed and its level popped, which stays distinct
// from an empty key. When a key is returned, its colon has been consumed, and the caller must read
// the value before calling again.
Result<std::optional<std::string>> Reader::next_key() {
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
    if (text_[pos_] == '}') {
        ++pos_;
        first_.pop_back();
        return std::optional<std::string>();
    }
    if (first_.back()) {
        first_.back() = false;
    } else {
        if (text_[pos_] != ',') return fail(error_at(pos_ + 1, "expected `,` or `}`"));
        ++pos_;
        skip_whitespace();
        if (pos_ >= text_.size()) return fail(error("EOF while parsing a value"));
        if (text_[pos_] == '}') return fail(error_at(pos_ + 1, "trailing comma"));
    }
    if (text_[pos_] != '"') return fail(error_at(pos_ + 1, "key must be a string"));
    auto key = read_string_token();
    if (!key) return fail(std::move(key.error()));
    // Saved before white space and colon are passed, because pos_ moves on and would no longer
    // mark the end of the key.
    key_end_ = pos_;
    skip_whitespace();
    if (pos_ >= text_.size()) return fail(error("EOF while parsing an object"));
    if (text_[pos_] != ':') return fail(error_at(pos_ + 1, "expected `:`"));
    ++pos_;
    return std::optional<std::string>(std::move(*key));
}

// Walks one value of any kind and discards it, still applying every syntax, range and nesting
// check. It calls itself for nested values, and the limit in enter keeps that recursion bounded.
Status Reader::skip_value() {
    auto kind = peek();
    if (!kind) return fail(std::move(kind.error()));
    if (*kind == Kind::Array) {
        if (auto st = begin_array(); !st) return st;
        while (true) {
            auto more = next_element();
            if (!more) return fail(std::move(more.error()));
            if (!*more) return {};
            if (auto st = skip_value(); !st) return st;
        }
    }
    if (*kind == Kind::Object) {
        if (auto st = begin_object(); !st) return st;
        while (true) {
            auto key = next_key();
            if (!key) return fail(std::move(key.error()));
            if (!*key) return {};
            if (auto st = skip_value(); !st) return st;
        }
    }
    auto s = read_scalar();
    if (!s) return fail(std::move(s.error()));
    return {};
}

// Trailing white space is accepted; anything else is reported at its first character.
Status Reader::finish() {
    skip_whitespace();
    if (pos_ < text_.size()) return fail(error_at(pos_ + 1, "trailing characters"));
    return {};
}

}  // namespace platform::json
