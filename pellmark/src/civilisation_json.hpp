/*
 * Declares the JSON tables for the civilisation types, one json_schema overload per type chosen by
 * its Tag, together with the parse_definition specialisation that reads a CivilisationDef from
 * text.
 */
#pragma once
// JSON field tables of civilisations and their cultures.

#include <string_view>

#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_folder.hpp"
#include "platform/json_map.hpp"

namespace pellmark {

const platform::json::RecordSchema<CivilisationDef>& json_schema(platform::json::Tag<CivilisationDef>);
const platform::json::RecordSchema<Culture>& json_schema(platform::json::Tag<Culture>);
const platform::json::RecordSchema<CulturalValues>& json_schema(platform::json::Tag<CulturalValues>);
const platform::json::RecordSchema<Government>& json_schema(platform::json::Tag<Government>);
const platform::json::EnumSchema<AuthorityKind>& json_schema(platform::json::Tag<AuthorityKind>);
const platform::json::EnumSchema<SuccessionKind>& json_schema(platform::json::Tag<SuccessionKind>);
const platform::json::EnumSchema<LegitimacyKind>& json_schema(platform::json::Tag<LegitimacyKind>);
const platform::json::EnumSchema<AdministrationKind>& json_schema(platform::json::Tag<AdministrationKind>);

// An explicit specialisation must be declared before the first use that would instantiate the
// primary template, so code that parses a CivilisationDef has to include this header first.
template <>
platform::Result<CivilisationDef> parse_definition<CivilisationDef>(std::string_view text);

}  // namespace pellmark
