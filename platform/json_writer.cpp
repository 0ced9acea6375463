/*
 * Turns numbers, strings and Value trees into JSON text. Numbers are stored in a Value as finished
 * text, so writing the tree only copies them. format_f64 and format_f32 take their digits from
 * std::to_chars and leave the placing of the decimal point to layout. write starts write_to at
 * indent 0, and write_to calls itself for nested values and quote for keys and strings. Members
 * come out in the order they were set unless sort_keys is called first.
 */
#include "platform/json_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace platform::json {
namespace {

// Lays out shortest scientific text ("d.ddde±xx") by the plain-range rule.
std::string layout(const char* first, const char* last, int lo, int hi) {
    std::string_view s(first, static_cast<std::size_t>(last - first));
    std::string out;
    if (!s.empty() && s.front() == '-') {
        out += '-';
        s.remove_prefix(1);
    }
    // The digits lose their point and exp keeps its place: 12.5 arrives as "1.25e+01" and gives
    // digits "125" with exp 1.
    const auto e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
    // The sign is already in out, so negative zero comes back as "-0.0".
    if (digits == "0") return out + "0.0";
    const int n = static_cast<int>(digits.size());
    if (exp >= lo && exp <= hi) {
        // All digits lie before the point: 1.5e15 has n = 2 and exp = 15, so 14 zeros follow "15".
        if (exp >= n - 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exp - (n - 1)), '0');
            out += ".0";
        } else if (exp >= 0) {
            // The point falls among the digits: "125" with exp 1 splits into "12" and "5".
            out += digits.substr(0, static_cast<std::size_t>(exp + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exp + 1));
        } else {
            // For 0.015 exp is -2, so one zero stands between the point and "15".
            out += "0.";
            out.append(static_cast<std::size_t>(-exp - 1), '0');
            out += digits;
        }
        return out;
    }
    out += digits[0];
    if (n > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exp < 0 ? "e-" : "e+";
    // Going through int drops the zero padding of to_chars: "1e-06" becomes "1e-6".
    out += std::to_string(exp < 0 ? -exp : exp);
    return out;
}

}  // namespace

std::string format_f64(double v) {
    if (!std::isfinite(v)) return "null";
    char buf[64];
    // Without a precision, to_chars picks the fewest digits that read back as the same double. It
    // writes no terminating null, so r.ptr has to mark the end.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return layout(buf, r.ptr, -5, 15);
}

std::string format_f32(float v) {
    if (!std::isfinite(v)) return "null";
    char buf[64];
    // The float must not be widened first: 0.15f gives "0.15" here, but "0.15000000596046448" as a
    // double.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return layout(buf, r.ptr, -6, 12);
}

std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                // Where char is signed, bytes from 0x80 up are negative; without the cast to
                // unsigned char they would be taken for controls and UTF-8 text would be escaped.
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
                else out += c;
        }
    }
    out += '"';
    return out;
}

Value Value::boolean(bool b) {
    Value v(Type::Bool);
    v.bool_ = b;
    return v;
}

Value Value::number_text(std::string text) {
    Value v(Type::Number);
    v.text_ = std::move(text);
    return v;
}

Value Value::unsigned_integer(unsigned long long n) { return number_text(std::to_string(n)); }

Value Value::f64(double d) { return std::isfinite(d) ? number_text(format_f64(d)) : null(); }

Value Value::f32(float f) { return std::isfinite(f) ? number_text(format_f32(f)) : null(); }

Value Value::string(std::string s) {
    Value v(Type::String);
    v.text_ = std::move(s);
    return v;
}

Value& Value::push(Value v) {
    items_.push_back(std::move(v));
    // The reference points into items_, so the next push on this same value may invalidate it. The
    // one returned by set depends on members_ in the same way.
    return items_.back();
}

Value& Value::set(std::string key, Value v) {
    members_.emplace_back(std::move(key), std::move(v));
    return members_.back().second;
}

void Value::sort_keys() {
    // The stable sort keeps members with equal keys in the order they were set.
    std::stable_sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& item : items_) item.sort_keys();
    for (auto& member : members_) member.second.sort_keys();
}

std::string Value::write() const {
    std::string out;
    write_to(out, 0);
    return out;
}

// `indent` is that of the line the value starts on. The caller has already written that
// indentation, so only inner lines and the closing bracket are padded here.
void Value::write_to(std::string& out, std::size_t indent) const {
    switch (type_) {
        case Type::Null: out += "null"; return;
        case Type::Bool: out += bool_ ? "true" : "false"; return;
        case Type::Number: out += text_; return;
        case Type::String: out += quote(text_); return;
        case Type::Array:
            if (items_.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            for (std::size_t i = 0; i < items_.size(); ++i) {
                out.append(indent + 2, ' ');
                items_[i].write_to(out, indent + 2);
                out += i + 1 < items_.size() ? ",\n" : "\n";
            }
            out.append(indent, ' ');
            out += ']';
            return;
        case Type::Object:
            if (members_.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            for (std::size_t i = 0; i < members_.size(); ++i) {
                out.append(indent + 2, ' ');
                out += quote(members_[i].first);
                out += ": ";
                members_[i].second.write_to(out, indent + 2);
                out += i + 1 < members_.size() ? ",\n" : "\n";
            }
            out.append(indent, ' ');
            out += '}';
            return;
    }
}

}  // namespace platform::json
