/*
 * Plain value types that describe one civilisation: a CivilisationDef holds its Culture by value,
 * and that holds the CulturalValues and the Government. Nothing here guards the contents, so
 * ranges and references between civilisations hold only after the checks in civilisations.cpp have
 * passed. Equality is defaulted member by member, so a field added to a struct joins its
 * comparison without further code.
 */
#pragma once
// Civilisations: identity, species, culture, preferred resources and their
// innate opinion of one another.

#include <cstdint>
#include <map>
#include <string>
#include <vector>


namespace pellmark {

// JSON refers to these enumerators by the words listed in civilisation_json.cpp, so a new
// enumerator in this or the next three enums needs a row there too.
enum class AuthorityKind : std::uint8_t { Decentralized = 0, Autocratic = 1, Council = 2, Republican = 3 };
enum class SuccessionKind : std::uint8_t { Hereditary = 0, Elective = 1, Military = 2, Religious = 3, Informal = 4 };
enum class LegitimacyKind : std::uint8_t { Lineage = 0, Religious = 1, Military = 2, Popular = 3, Traditional = 4 };
enum class AdministrationKind : std::uint8_t { Local = 0, Feudal = 1, Provincial = 2, Centralized = 3 };

struct CulturalValues {
    float hierarchy = 0.0f;
    float collectivism = 0.0f;
    float militarism = 0.0f;
    float tradition = 0.0f;
    float openness = 0.0f;
    float spirituality = 0.0f;
    float expansionism = 0.0f;
    float nature_affinity = 0.0f;
    float private_property = 0.0f;
    float monumentalism = 0.0f;
    // Floats compare exactly, with no tolerance, and a NaN in a field makes a record unequal even
    // to itself.
    friend bool operator==(const CulturalValues&, const CulturalValues&) = default;
};

struct Government {
    AuthorityKind authority = AuthorityKind::Decentralized;
    SuccessionKind succession = SuccessionKind::Hereditary;
    float centralization = 0.0f;
    LegitimacyKind legitimacy = LegitimacyKind::Lineage;
    AdministrationKind administration = AdministrationKind::Local;
    friend bool operator==(const Government&, const Government&) = default;
};

struct Culture {
    CulturalValues values;
    Government government;
    friend bool operator==(const Culture&, const Culture&) = default;
};

struct CivilisationDef {
    std::string id;
    std::string name;
    std::string species;
    Culture culture;
    std::vector<std::string> preferred_resources;
    // Keyed by the other civilisation's id, in ascending byte order.
    std::map<std::string, float> natural_relations;
    friend bool operator==(const CivilisationDef&, const CivilisationDef&) = default;
};

}  // namespace pellmark
