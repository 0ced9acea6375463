#pragma once
// Maps JSON text onto plain records through declarative field tables.
//
// Every record type gets one table, found by argument-dependent lookup of
// `json_schema(platform::json::Tag<T>)` in the record's namespace:
//
//   // header, next to the record:
//   const platform::json::RecordSchema<GoodDef>& json_schema(platform::json::Tag<GoodDef>);
//   const platform::json::EnumSchema<GoodCategory>& json_schema(platform::json::Tag<GoodCategory>);
//
//   // source:
//   const platform::json::RecordSchema<GoodDef>& json_schema(platform::json::Tag<GoodDef>) {
//       static const auto schema = platform::json::RecordSchema<GoodDef>("GoodDef")
//           .required("id", &GoodDef::id)
//           .required("name", &GoodDef::name)
//           .required("category", &GoodDef::category)
//           .required("base_price", &GoodDef::base_price)
//           .defaulted("transport_bulk", &GoodDef::transport_bulk, [] { return 1.0f; })
//           .defaulted("construction_demand", &GoodDef::construction_demand);  // keeps GoodDef{}'s value
//       return schema;
//   }
//   const platform::json::EnumSchema<GoodCategory>& json_schema(platform::json::Tag<GoodCategory>) {
//       static const platform::json::EnumSchema<GoodCategory> schema(
//           "GoodCategory", {{"raw", GoodCategory::Raw}, {"intermediate", GoodCategory::Intermediate},
//                            {"final", GoodCategory::Final}});
//       return schema;
//   }
//
//   platform::Result<GoodDef> good = platform::json::from_json<GoodDef>(text);
//
// Declare every json_schema a record uses (its own and its members') before
// the first read of that record in a source file: the lookup happens where
// the reading code is instantiated.
//
// Field types: bool, every integer type (exact, range-checked), float (the
// nearest f32 to the number's double value), double, std::string,
// std::optional<T> (the only place null is accepted), std::vector<T>,
// std::array<T, N>, std::pair / std::tuple (JSON arrays of exactly that
// size), std::map<std::string, T> (a JSON object; a repeated key keeps the
// later value), records and enums with a schema, nested freely.
//
// Records read from an object (unknown keys skipped, a repeated field is an
// error, missing required fields reported in declaration order once the
// object is closed) or from an array of the field values in declaration
// order (trailing fields may be left out when they have defaults). The
// record starts as T{}; a field's default is applied only when its key is
// absent. Enums read from a string naming a variant, or from an object whose
// only key names a variant with null as its value.

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/error.hpp"
#include "platform/json_reader.hpp"

namespace platform::json {

template <class T>
struct Tag {};

template <class T>
struct Codec;

// Reads one value of type T into `out`.
template <class T>
Status read_value(Reader& r, T& out) {
    return Codec<T>::read(r, out);
}

// What the messages call the expected type ("u32", "a boolean", "struct X").
template <class T>
std::string expected_name() {
    return Codec<T>::expected();
}

// Reads one value of type T from the reader (nothing is checked after it).
template <class T>
Result<T> read(Reader& r) {
    T value{};
    if (auto st = read_value(r, value); !st) return fail(std::move(st.error()));
    return value;
}

// Reads a whole text holding one value of type T and nothing else but
// whitespace after it.
template <class T>
Result<T> from_json(std::string_view text) {
    Reader r(text);
    auto value = read<T>(r);
    if (!value) return value;
    if (auto st = r.finish(); !st) return fail(std::move(st.error()));
    return value;
}

namespace detail {

// "invalid type: {found}, expected {what}" for the next value; reads it when
// it is a scalar, so the position is its end.
inline std::unexpected<Error> invalid_type(Reader& r, Kind kind, const std::string& what) {
    if (kind == Kind::Array || kind == Kind::Object) {
        const std::size_t at = r.next_offset() + 1;
        return fail(r.error_at(at, fmt::format("invalid type: {}, expected {}", describe(kind), what)));
    }
    auto s = r.read_scalar();
    if (!s) return fail(std::move(s.error()));
    return fail(r.error(fmt::format("invalid type: {}, expected {}", describe(*s), what)));
}

// Reads a scalar of the wanted kind; anything else is an invalid type.
inline Result<Scalar> expect_scalar(Reader& r, Kind wanted, const std::string& what) {
    auto kind = r.peek();
    if (!kind) return fail(std::move(kind.error()));
    if (*kind != wanted) return invalid_type(r, *kind, what);
    return r.read_scalar();
}

inline Status expect_compound(Reader& r, Kind wanted, const std::string& what) {
    auto kind = r.peek();
    if (!kind) return fail(std::move(kind.error()));
    if (*kind != wanted) return invalid_type(r, *kind, what);
    return wanted == Kind::Array ? r.begin_array() : r.begin_object();
}

template <class I>
constexpr std::string_view integer_name() {
    constexpr bool kSigned = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return kSigned ? "i8" : "u8";
        case 2: return kSigned ? "i16" : "u16";
        case 4: return kSigned ? "i32" : "u32";
        default: return kSigned ? "i64" : "u64";
    }
}

// Reads the remaining elements of an array, counting them.
inline Result<std::size_t> count_rest(Reader& r, std::size_t seen) {
    while (true) {
        if (auto st = r.skip_value(); !st) return fail(std::move(st.error()));
        ++seen;
        auto more = r.next_element();
        if (!more) return fail(std::move(more.error()));
        if (!*more) return seen;
    }
}

// The nearest f32 to a double, infinite beyond the f32 range.
inline float narrow_to_float(double v) {
    constexpr double kFloatLimit = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (v >= kFloatLimit) return std::numeric_limits<float>::infinity();
    if (v <= -kFloatLimit) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

}  // namespace detail

// ---------------------------------------------------------------- records

template <class T>
class RecordSchema {
public:
    using ReadFn = std::function<Status(Reader&, T&)>;
    using DefaultFn = std::function<void(T&)>;

    explicit RecordSchema(std::string name) : name_(std::move(name)) {}

    // The key must be present.
    template <class M>
    RecordSchema& required(std::string key, M T::* member) {
        return add(std::move(key), true, member_reader(member), {});
    }
    // When the key is absent the field keeps the value it has in T{}.
    template <class M>
    RecordSchema& defaulted(std::string key, M T::* member) {
        return add(std::move(key), false, member_reader(member), {});
    }
    // When the key is absent the field takes make(); make runs only then.
    template <class M, class Make>
        requires std::is_invocable_v<Make&>
    RecordSchema& defaulted(std::string key, M T::* member, Make make) {
        return add(std::move(key), false, member_reader(member),
                   [member, make](T& out) { out.*member = static_cast<M>(make()); });
    }
    // A field read by a function of the caller's (a setter): `read` reads
    // the value and stores it; `on_missing` (optional fields only) runs when
    // the key is absent.
    RecordSchema& custom(std::string key, bool is_required, ReadFn read, DefaultFn on_missing = {}) {
        return add(std::move(key), is_required, std::move(read), std::move(on_missing));
    }

    const std::string& name() const { return name_; }
    std::size_t size() const { return fields_.size(); }
    // "struct X" and "struct X with N elements".
    std::string expected() const { return "struct " + name_; }
    std::string expected_length() const { return fmt::format("struct {} with {} elements", name_, fields_.size()); }

    Status read(Reader& r, T& out) const {
        auto kind = r.peek();
        if (!kind) return fail(std::move(kind.error()));
        if (*kind == Kind::Object) return read_object(r, out);
        if (*kind == Kind::Array) return read_array(r, out);
        return detail::invalid_type(r, *kind, expected());
    }

private:
    struct Field {
        std::string key;
        bool required;
        ReadFn read;
        DefaultFn on_missing;
    };

    template <class M>
    static ReadFn member_reader(M T::* member) {
        return [member](Reader& r, T& out) { return read_value(r, out.*member); };
    }

    RecordSchema& add(std::string key, bool is_required, ReadFn read, DefaultFn on_missing) {
        fields_.push_back(Field{std::move(key), is_required, std::move(read), std::move(on_missing)});
        return *this;
    }

    void apply_defaults(T& out, const std::vector<char>& present) const {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (!present[i] && fields_[i].on_missing) fields_[i].on_missing(out);
        }
    }

    Status read_object(Reader& r, T& out) const {
        if (auto st = r.begin_object(); !st) return st;
        std::vector<char> present(fields_.size(), 0);
        while (true) {
            auto key = r.next_key();
            if (!key) return fail(std::move(key.error()));
            if (!*key) break;
            std::size_t i = 0;
            while (i < fields_.size() && fields_[i].key != **key) ++i;
            if (i == fields_.size()) {
                if (auto st = r.skip_value(); !st) return st;
                continue;
            }
            if (present[i]) return fail(r.error_at(r.key_end(), fmt::format("duplicate field `{}`", fields_[i].key)));
            if (auto st = fields_[i].read(r, out); !st) return st;
            present[i] = 1;
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (!present[i] && fields_[i].required) return fail(r.error(fmt::format("missing field `{}`", fields_[i].key)));
        }
        apply_defaults(out, present);
        return {};
    }

    Status read_array(Reader& r, T& out) const {
        if (auto st = r.begin_array(); !st) return st;
        std::vector<char> present(fields_.size(), 0);
        std::size_t given = 0;
        while (true) {
            auto more = r.next_element();
            if (!more) return fail(std::move(more.error()));
            if (!*more) break;
            if (given == fields_.size()) return fail(r.error_at(r.next_offset() + 1, "trailing characters"));
            if (auto st = fields_[given].read(r, out); !st) return st;
            present[given] = 1;
            ++given;
        }
        for (std::size_t i = given; i < fields_.size(); ++i) {
            if (fields_[i].required) return fail(r.error(fmt::format("invalid length {}, expected {}", i, expected_length())));
        }
        apply_defaults(out, present);
        return {};
    }

    std::string name_;
    std::vector<Field> fields_;
};

// ------------------------------------------------------------------ enums

template <class E>
class EnumSchema {
public:
    EnumSchema(std::string name, std::vector<std::pair<std::string, E>> variants)
        : name_(std::move(name)), variants_(std::move(variants)) {}

    const std::string& name() const { return name_; }
    std::string expected() const { return "enum " + name_; }
    const std::vector<std::pair<std::string, E>>& variants() const { return variants_; }

    // The JSON name of a value, or nullptr for a value without one.
    const std::string* name_of(E value) const {
        for (const auto& [n, v] : variants_) {
            if (v == value) return &n;
        }
        return nullptr;
    }

    Status read(Reader& r, E& out) const {
        auto kind = r.peek();
        if (!kind) return fail(std::move(kind.error()));
        if (*kind == Kind::String) {
            auto s = r.read_scalar();
            if (!s) return fail(std::move(s.error()));
            return resolve(r, r.offset(), s->string, out);
        }
        if (*kind == Kind::Object) {
            if (auto st = r.begin_object(); !st) return st;
            auto key = r.next_key();
            if (!key) return fail(std::move(key.error()));
            if (!*key) return fail(r.error(fmt::format("invalid type: map, expected {}", expected())));
            if (auto st = resolve(r, r.key_end(), **key, out); !st) return st;
            auto value = detail::expect_scalar(r, Kind::Null, "unit");
            if (!value) return fail(std::move(value.error()));
            auto end = r.next_key();
            if (!end) return fail(std::move(end.error()));
            if (*end) return fail(r.error_at(r.key_end(), "expected `}`"));
            return {};
        }
        return detail::invalid_type(r, *kind, expected());
    }

private:
    Status resolve(const Reader& r, std::size_t at, const std::string& text, E& out) const {
        for (const auto& [n, v] : variants_) {
            if (n == text) {
                out = v;
                return {};
            }
        }
        std::string list;
        for (const auto& [n, v] : variants_) {
            if (!list.empty()) list += ", ";
            list += "`" + n + "`";
        }
        return fail(r.error_at(at, fmt::format("unknown variant `{}`, expected one of {}", text, list)));
    }

    std::string name_;
    std::vector<std::pair<std::string, E>> variants_;
};

template <class T>
concept HasRecordSchema = requires {
    { json_schema(Tag<T>{}) } -> std::same_as<const RecordSchema<T>&>;
};
template <class T>
concept HasEnumSchema = requires {
    { json_schema(Tag<T>{}) } -> std::same_as<const EnumSchema<T>&>;
};

// ----------------------------------------------------------------- codecs

template <>
struct Codec<bool> {
    static std::string expected() { return "a boolean"; }
    static Status read(Reader& r, bool& out) {
        auto s = detail::expect_scalar(r, Kind::Bool, expected());
        if (!s) return fail(std::move(s.error()));
        out = s->boolean;
        return {};
    }
};

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
    static std::string expected() { return std::string(detail::integer_name<I>()); }
    static Status read(Reader& r, I& out) {
        auto s = detail::expect_scalar(r, Kind::Number, expected());
        if (!s) return fail(std::move(s.error()));
        const Number& n = s->number;
        auto out_of_range = [&] {
            return fail(r.error(fmt::format("invalid value: {}, expected {}", describe(*s), expected())));
        };
        switch (n.form) {
            case Number::Form::Float:
                return fail(r.error(fmt::format("invalid type: {}, expected {}", describe(*s), expected())));
            case Number::Form::BigInteger: return out_of_range();
            case Number::Form::Unsigned:
                if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return out_of_range();
                out = static_cast<I>(n.magnitude);
                return {};
            case Number::Form::Negative:
                if (n.magnitude == 0) {
                    out = 0;
                    return {};
                }
                if constexpr (std::is_signed_v<I>) {
                    constexpr std::uint64_t kMagnitudeLimit = static_cast<std::uint64_t>(std::numeric_limits<I>::max()) + 1;
                    if (n.magnitude > kMagnitudeLimit) return out_of_range();
                    out = static_cast<I>(-static_cast<std::int64_t>(n.magnitude - 1) - 1);
                    return {};
                } else {
                    return out_of_range();
                }
        }
        return out_of_range();
    }
};

template <>
struct Codec<double> {
    static std::string expected() { return "f64"; }
    static Status read(Reader& r, double& out) {
        auto s = detail::expect_scalar(r, Kind::Number, expected());
        if (!s) return fail(std::move(s.error()));
        out = s->number.value;
        return {};
    }
};

template <>
struct Codec<float> {
    static std::string expected() { return "f32"; }
    static Status read(Reader& r, float& out) {
        auto s = detail::expect_scalar(r, Kind::Number, expected());
        if (!s) return fail(std::move(s.error()));
        out = detail::narrow_to_float(s->number.value);
        return {};
    }
};

template <>
struct Codec<std::string> {
    static std::string expected() { return "a string"; }
    static Status read(Reader& r, std::string& out) {
        auto s = detail::expect_scalar(r, Kind::String, expected());
        if (!s) return fail(std::move(s.error()));
        out = std::move(s->string);
        return {};
    }
};

template <class V>
struct Codec<std::optional<V>> {
    static std::string expected() { return "option"; }
    static Status read(Reader& r, std::optional<V>& out) {
        auto kind = r.peek();
        if (!kind) return fail(std::move(kind.error()));
        if (*kind == Kind::Null) {
            auto s = r.read_scalar();
            if (!s) return fail(std::move(s.error()));
            out.reset();
            return {};
        }
        V value{};
        if (auto st = read_value(r, value); !st) return st;
        out = std::move(value);
        return {};
    }
};

template <class V, class A>
struct Codec<std::vector<V, A>> {
    static std::string expected() { return "a sequence"; }
    static Status read(Reader& r, std::vector<V, A>& out) {
        if (auto st = detail::expect_compound(r, Kind::Array, expected()); !st) return st;
        out.clear();
        while (true) {
            auto more = r.next_element();
            if (!more) return fail(std::move(more.error()));
            if (!*more) return {};
            out.emplace_back();
            if (auto st = read_value(r, out.back()); !st) return st;
        }
    }
};

template <class V, std::size_t N>
struct Codec<std::array<V, N>> {
    static std::string expected() { return fmt::format("an array of length {}", N); }
    static Status read(Reader& r, std::array<V, N>& out) {
        if (auto st = detail::expect_compound(r, Kind::Array, expected()); !st) return st;
        std::size_t i = 0;
        while (true) {
            auto more = r.next_element();
            if (!more) return fail(std::move(more.error()));
            if (!*more) break;
            if (i == N) {
                auto total = detail::count_rest(r, i);
                if (!total) return fail(std::move(total.error()));
                return fail(r.error(fmt::format("invalid length {}, expected {}", *total, expected())));
            }
            if (auto st = read_value(r, out[i]); !st) return st;
            ++i;
        }
        if (i != N) return fail(r.error(fmt::format("invalid length {}, expected {}", i, expected())));
        return {};
    }
};

template <class... Vs>
struct Codec<std::tuple<Vs...>> {
    static constexpr std::size_t N = sizeof...(Vs);
    static std::string expected() { return fmt::format("a tuple of size {}", N); }
    static Status read(Reader& r, std::tuple<Vs...>& out) {
        if (auto st = detail::expect_compound(r, Kind::Array, expected()); !st) return st;
        std::size_t i = 0;
        Status status;
        auto one = [&](auto& element) -> bool {
            if (!status) return false;
            auto more = r.next_element();
            if (!more) {
                status = fail(std::move(more.error()));
                return false;
            }
            if (!*more) {
                status = fail(r.error(fmt::format("invalid length {}, expected {}", i, expected())));
                return false;
            }
            status = read_value(r, element);
            if (status) ++i;
            return static_cast<bool>(status);
        };
        std::apply([&](auto&... elements) { (one(elements) && ...); }, out);
        if (!status) return status;
        auto more = r.next_element();
        if (!more) return fail(std::move(more.error()));
        if (*more) {
            auto total = detail::count_rest(r, N);
            if (!total) return fail(std::move(total.error()));
            return fail(r.error(fmt::format("invalid length {}, expected {}", *total, expected())));
        }
        return {};
    }
};

template <class A, class B>
struct Codec<std::pair<A, B>> {
    static std::string expected() { return "a tuple of size 2"; }
    static Status read(Reader& r, std::pair<A, B>& out) {
        std::tuple<A, B> t;
        if (auto st = Codec<std::tuple<A, B>>::read(r, t); !st) return st;
        out.first = std::move(std::get<0>(t));
        out.second = std::move(std::get<1>(t));
        return {};
    }
};

template <class V, class C, class A>
struct Codec<std::map<std::string, V, C, A>> {
    static std::string expected() { return "a map"; }
    static Status read(Reader& r, std::map<std::string, V, C, A>& out) {
        if (auto st = detail::expect_compound(r, Kind::Object, expected()); !st) return st;
        out.clear();
        while (true) {
            auto key = r.next_key();
            if (!key) return fail(std::move(key.error()));
            if (!*key) return {};
            V value{};
            if (auto st = read_value(r, value); !st) return st;
            out.insert_or_assign(std::move(**key), std::move(value));
        }
    }
};

template <HasRecordSchema T>
struct Codec<T> {
    static std::string expected() { return json_schema(Tag<T>{}).expected(); }
    static Status read(Reader& r, T& out) { return json_schema(Tag<T>{}).read(r, out); }
};

template <HasEnumSchema E>
struct Codec<E> {
    static std::string expected() { return json_schema(Tag<E>{}).expected(); }
    static Status read(Reader& r, E& out) { return json_schema(Tag<E>{}).read(r, out); }
};

}  // namespace platform::json
