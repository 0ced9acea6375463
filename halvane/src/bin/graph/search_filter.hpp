#pragma once
// The building search shared by the canvas and the inspector. Lower-casing
// is Unicode-aware (ICU's simple case mapping per code point), so "ÄRZTE"
// finds "ärzte" as "MILL" finds "mill".

#include <string>
#include <string_view>

#include "pellmark/src/business_kind_def.hpp"

namespace halvane::viewer {

// Every code point mapped to lower case; bytes that are not well-formed
// UTF-8 pass through unchanged.
std::string lower_case_utf8(std::string_view text);

// Empty search: every building; else the lower-cased name, or else the
// lower-cased id, holds the lower-cased search as a substring.
bool building_passes_search(const pellmark::BusinessKindDef& kind, std::string_view search);

}  // namespace halvane::viewer
