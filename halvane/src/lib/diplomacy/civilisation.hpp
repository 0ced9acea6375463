#pragma once
// A registered civilisation: copies of its definition, its parent when it
// broke away from another, and its own id (its position in the engine's list).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "halvane/src/lib/utils/ids.hpp"
#include "pellmark/src/civilisation_def.hpp"

namespace halvane {

struct Civilisation {
    std::string id;
    std::string name;
    std::string species;
    pellmark::Culture culture;
    std::vector<std::string> preferred_resources;
    std::map<std::string, float> natural_relations;
    std::optional<CivilisationId> parent_civilisation;
    CivilisationId civilisation_id = 0;
    friend bool operator==(const Civilisation&, const Civilisation&) = default;
};

}  // namespace halvane
