#pragma once
// Writing JSON text: a small value tree, the pretty layout (two-space
// indentation, one member per line, no final line break) and the number
// format of the settings documents.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::json {

// Shortest round-trip digits of a double; positional for decimal exponents
// -5..15, otherwise d.ddde±x. Integral values get ".0"; zero is 0.0 or -0.0.
// Not finite: "null".
std::string format_f64(double v);
// The same for a float's own shortest digits, positional for -6..12.
std::string format_f32(float v);

// A JSON string: `"` and `\` escaped, \b \t \n \f \r for those controls,
// other controls as \u00xx, everything else as it is.
std::string quote(std::string_view s);

class Value {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    static Value null() { return Value(Type::Null); }
    static Value boolean(bool b);
    // A number already written as text (see format_f64 and friends).
    static Value number_text(std::string text);
    static Value unsigned_integer(unsigned long long v);
    static Value f64(double v);   // null when not finite
    static Value f32(float v);    // format_f32; null when not finite
    static Value string(std::string s);
    static Value array() { return Value(Type::Array); }
    static Value object() { return Value(Type::Object); }

    Type type() const { return type_; }
    // Appends an array element; returns it.
    Value& push(Value v);
    // Appends an object member (keys are not checked for repeats); returns it.
    Value& set(std::string key, Value v);

    // A number's text or a string's contents.
    const std::string& text() const { return text_; }
    const std::vector<Value>& items() const { return items_; }
    const std::vector<std::pair<std::string, Value>>& members() const { return members_; }

    // Orders the members of every object in the tree by the bytes of their
    // keys.
    void sort_keys();

    // The pretty text of this value, without a final line break.
    std::string write() const;

private:
    explicit Value(Type t) : type_(t) {}
    void write_to(std::string& out, std::size_t indent) const;

    Type type_ = Type::Null;
    bool bool_ = false;
    std::string text_;  // number text or string contents
    std::vector<Value> items_;
    std::vector<std::pair<std::string, Value>> members_;
};

}  // namespace platform::json
