#pragma once
// A settlement's cultural values looked up by their key, as development
// rules name them in the definition files.

#include <optional>
#include <string_view>

#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

// The value whose key is exactly `name` (one of the ten cultural values);
// nothing for any other name, "centralization" included: that belongs to
// the government, not to the values.
std::optional<float> cultural_value_by_name(const pellmark::CulturalValues& values, std::string_view name);

}  // namespace halvane
