/*
 * Lets the JSON reader find the table of a type by overload: the Tag argument only selects which
 * json_schema is called.
 */
#pragma once
// JSON field tables of business kinds and their nested records.

#include <string_view>

#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_folder.hpp"
#include "platform/json_map.hpp"

namespace pellmark {

const platform::json::RecordSchema<BusinessKindDef>& json_schema(platform::json::Tag<BusinessKindDef>);
const platform::json::RecordSchema<SiteRequirements>& json_schema(platform::json::Tag<SiteRequirements>);
const platform::json::RecordSchema<EnvironmentRequirements>& json_schema(platform::json::Tag<EnvironmentRequirements>);
const platform::json::RecordSchema<ResourceSiteClause>& json_schema(platform::json::Tag<ResourceSiteClause>);
const platform::json::RecordSchema<DevelopmentRule>& json_schema(platform::json::Tag<DevelopmentRule>);
const platform::json::EnumSchema<LandUse>& json_schema(platform::json::Tag<LandUse>);
const platform::json::EnumSchema<OwnershipKind>& json_schema(platform::json::Tag<OwnershipKind>);

// Must be declared before any use that would instantiate parse_definition for BusinessKindDef, so
// code that parses or loads kinds needs this header first.
template <>
platform::Result<BusinessKindDef> parse_definition<BusinessKindDef>(std::string_view text);

}  // namespace pellmark
