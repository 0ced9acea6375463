#pragma once
// A pull reader for JSON text. It reads one token at a time, so the record
// mapper (json_map.hpp) can stop at the first fault and say exactly where it
// is. Every error message ends with " at line {} column {}": the line (from 1)
// and the byte column (from 1) of the last byte read when the fault was found.
// A fault at a byte that cannot start or continue a value counts that byte as
// read; a fault found at the end of a value points at its last byte; the end
// of the text points past the last byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::json {

// What the next value is, judged by its first byte.
enum class Kind { Null, Bool, Number, String, Array, Object };

// A number token. Integer tokens (no fraction, no exponent) that fit u64 or
// i64 keep their exact value; `value` is always the double nearest to the
// token's text.
struct Number {
    enum class Form { Unsigned, Negative, BigInteger, Float };
    Form form = Form::Unsigned;
    std::uint64_t magnitude = 0;  // Unsigned: the value; Negative: minus the value
    double value = 0.0;
    std::string_view text;  // the token as written

    bool is_integer() const { return form != Form::Float; }
};

// A value that is neither an array nor an object.
struct Scalar {
    Kind kind = Kind::Null;
    bool boolean = false;
    Number number;
    std::string string;
};

// How the reader's messages describe a value it found where it wanted
// another kind: integer `5`, floating point `1.5`, string "x", boolean `true`,
// null, sequence, map.
std::string describe(const Scalar& value);
std::string describe(Kind compound);  // Array or Object

// Arrays and objects nested this deep (the outermost value counting as the
// first level) are refused.
inline constexpr std::size_t kNestingLimit = 128;

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Skips whitespace and classifies the next value without reading it.
    // At the end of the text: "EOF while parsing a value".
    Result<Kind> peek();

    // Reads a null, boolean, number or string (the next value must not be
    // an array or object).
    Result<Scalar> read_scalar();

    // Arrays: begin_array() reads "[", then next_element() before each
    // element: true when an element follows (its value is to be read next),
    // false once "]" has been read.
    Status begin_array();
    Result<bool> next_element();

    // Objects: begin_object() reads "{", then next_key() reads a key and its
    // ":" (the value is to be read next), or nullopt once "}" has been read.
    Status begin_object();
    Result<std::optional<std::string>> next_key();
    // Bytes read up to the end of the last key (for faults about the key).
    std::size_t key_end() const { return key_end_; }

    // Reads and drops one value of any kind.
    Status skip_value();

    // Only whitespace may follow: otherwise "trailing characters".
    Status finish();

    // Bytes read so far.
    std::size_t offset() const { return pos_; }
    // Skips whitespace; the offset of the next byte.
    std::size_t next_offset();

    // An error carrying `message` and the position after `consumed` bytes
    // (by default the bytes read so far).
    Error error(std::string_view message) const { return error_at(pos_, message); }
    Error error_at(std::size_t consumed, std::string_view message) const;

private:
    Status enter(std::size_t bracket_end);
    Result<std::string> read_string_token();
    Result<Number> read_number_token();
    Status expect_literal(std::string_view word);
    void skip_whitespace();

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t key_end_ = 0;
    // One entry per open array or object: true until its first member.
    std::vector<bool> first_;
};

}  // namespace platform::json
