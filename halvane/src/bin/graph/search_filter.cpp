/*
 * Case-insensitive substring matching for the building search, with both sides passed through the
 * same lower-casing.
 */
#include "halvane/src/bin/graph/search_filter.hpp"

#include <unicode/uchar.h>

#include "platform/utf8.hpp"

namespace halvane::viewer {

std::string lower_case_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = platform::decode_utf8(text, i);
        // On failure the error value is a byte count; it must be at least 1, or the loop would not
        // advance.
        if (!c) {
            out.append(text.substr(i, c.error()));
            i += c.error();
            continue;
        }
        platform::append_utf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c->code_point))));
        i += c->length;
    }
    return out;
}

bool building_passes_search(const pellmark::BusinessKindDef& kind, std::string_view search) {
    if (search.empty()) return true;
    // Nothing is trimmed: a search with two leading spaces fails on a name that has one.
    const std::string needle = lower_case_utf8(search);
    if (lower_case_utf8(kind.name).find(needle) != std::string::npos) return true;
    return lower_case_utf8(kind.id).find(needle) != std::string::npos;
}

}  // namespace halvane::viewer
