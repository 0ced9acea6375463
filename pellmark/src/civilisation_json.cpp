/*
 * Maps the civilisation types to and from their JSON names. Each json_schema overload builds one
 * table, either of a record's fields or of an enum's words, and hands out a reference to it. The
 * tables mirror the nesting of the types: the civilisation table has a culture field, the culture
 * table has values and government, and the government table has four enum fields with word tables
 * of their own. parse_definition starts from text and asks the JSON library for a whole
 * CivilisationDef.
 */
#include "pellmark/src/civilisation_json.hpp"

namespace pellmark {

namespace json = platform::json;

// The unnamed Tag parameter carries no data; its type alone selects the overload, so every type
// reachable from CivilisationDef that has a table here needs its own distinct Tag.
const json::RecordSchema<CivilisationDef>& json_schema(json::Tag<CivilisationDef>) {
    // A function-local static is built on the first call, by one thread even if several arrive
    // together, and later calls return the same object. The reference therefore stays valid after
    // the function returns. The two containers are registered as defaulted, unlike the four fields
    // before them; an empty relations map also passes the relation check.
    static const auto schema = json::RecordSchema<CivilisationDef>("CivilisationDef")
                                   .required("id", &CivilisationDef::id)
                                   .required("name", &CivilisationDef::name)
                                   .required("species", &CivilisationDef::species)
                                   .required("culture", &CivilisationDef::culture)
                                   .defaulted("preferred_resources", &CivilisationDef::preferred_resources)
                                   .defaulted("natural_relations", &CivilisationDef::natural_relations);
    return schema;
}

const json::RecordSchema<Culture>& json_schema(json::Tag<Culture>) {
    // Both parts are required and each is described by its own table, so a change to the fields of
    // either one belongs in that table and not here.
    static const auto schema = json::RecordSchema<Culture>("Culture")
                                   .required("values", &Culture::values)
                                   .required("government", &Culture::government);
    return schema;
}

const json::RecordSchema<CulturalValues>& json_schema(json::Tag<CulturalValues>) {
    // All ten values are required, so a field added here as required also becomes mandatory in
    // existing definition files. The 0 to 1 range is not part of the table; check_culture tests it
    // after parsing.
    static const auto schema = json::RecordSchema<CulturalValues>("CulturalValues")
                                   .required("hierarchy", &CulturalValues::hierarchy)
                                   .required("collectivism", &CulturalValues::collectivism)
                                   .required("militarism", &CulturalValues::militarism)
                                   .required("tradition", &CulturalValues::tradition)
                                   .required("openness", &CulturalValues::openness)
                                   .required("spirituality", &CulturalValues::spirituality)
                                   .required("expansionism", &CulturalValues::expansionism)
                                   .required("nature_affinity", &CulturalValues::nature_affinity)
                                   .required("private_property", &CulturalValues::private_property)
                                   .required("monumentalism", &CulturalValues::monumentalism);
    return schema;
}

const json::RecordSchema<Government>& json_schema(json::Tag<Government>) {
    // Four of these fields are enums written as words, while centralization is a plain float that
    // check_culture holds to the same range as the cultural values.
    static const auto schema = json::RecordSchema<Government>("Government")
                                   .required("authority", &Government::authority)
                                   .required("succession", &Government::succession)
                                   .required("centralization", &Government::centralization)
                                   .required("legitimacy", &Government::legitimacy)
                                   .required("administration", &Government::administration);
    return schema;
}

const json::EnumSchema<AuthorityKind>& json_schema(json::Tag<AuthorityKind>) {
    static const json::EnumSchema<AuthorityKind> schema(
        "AuthorityKind", {{"decentralized", AuthorityKind::Decentralized},
                          {"autocratic", AuthorityKind::Autocratic},
                          {"council", AuthorityKind::Council},
                          {"republican", AuthorityKind::Republican}});
    return schema;
}

const json::EnumSchema<SuccessionKind>& json_schema(json::Tag<SuccessionKind>) {
    // "military" and "religious" also occur in the LegitimacyKind table, but each table belongs to
    // one enum type. "religious" gives SuccessionKind::Religious, number 3, here and
    // LegitimacyKind::Religious, number 1, there.
    static const json::EnumSchema<SuccessionKind> schema(
        "SuccessionKind", {{"hereditary", SuccessionKind::Hereditary},
                           {"elective", SuccessionKind::Elective},
                           {"military", SuccessionKind::Military},
                           {"religious", SuccessionKind::Religious},
                           {"informal", SuccessionKind::Informal}});
    return schema;
}

const json::EnumSchema<LegitimacyKind>& json_schema(json::Tag<LegitimacyKind>) {
    static const json::EnumSchema<LegitimacyKind> schema(
        "LegitimacyKind", {{"lineage", LegitimacyKind::Lineage},
                           {"religious", LegitimacyKind::Religious},
                           {"military", LegitimacyKind::Military},
                           {"popular", LegitimacyKind::Popular},
                           {"traditional", LegitimacyKind::Traditional}});
    return schema;
}

const json::EnumSchema<AdministrationKind>& json_schema(json::Tag<AdministrationKind>) {
    static const json::EnumSchema<AdministrationKind> schema(
        "AdministrationKind", {{"local", AdministrationKind::Local},
                               {"feudal", AdministrationKind::Feudal},
                               {"provincial", AdministrationKind::Provincial},
                               {"centralized", AdministrationKind::Centralized}});
    return schema;
}

template <>
platform::Result<CivilisationDef> parse_definition<CivilisationDef>(std::string_view text) {
    // Only the conversion happens here. The text, relation and range checks run later in
    // load_civilisations_from, because a relation can be judged only against the ids of the whole
    // list.
    return json::from_json<CivilisationDef>(text);
}

}  // namespace pellmark
