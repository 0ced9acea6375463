/*
 * Connects GoodDef to the generic folder reader, which parses through parse_definition.
 */
#pragma once
// JSON field tables of goods.

#include <string_view>

#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/json_map.hpp"

namespace pellmark {

const platform::json::RecordSchema<GoodDef>& json_schema(platform::json::Tag<GoodDef>);
const platform::json::EnumSchema<GoodCategory>& json_schema(platform::json::Tag<GoodCategory>);

// Has to be declared before any use that would instantiate the general template.
template <>
platform::Result<GoodDef> parse_definition<GoodDef>(std::string_view text);

}  // namespace pellmark
