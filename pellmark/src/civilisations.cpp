#include "pellmark/src/civilisations.hpp"

#include <cmath>
#include <set>
#include <string>

#include <fmt/format.h>

#include "pellmark/src/civilisation_json.hpp"
#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/number_text.hpp"

namespace pellmark {

platform::Status check_natural_relations(const std::vector<CivilisationDef>& civilisations) {
    // Relations may name civilisations of any file, earlier or later.
    std::set<std::string, std::less<>> ids;
    for (const CivilisationDef& civ : civilisations) ids.insert(civ.id);

    for (const CivilisationDef& civ : civilisations) {
        for (const auto& [target, opinion] : civ.natural_relations) {
            if (!ids.contains(target))
                return platform::fail(fmt::format("civilisation `{}` references unknown natural-relation target `{}`",
                                                  civ.id, target));
            if (target == civ.id)
                return platform::fail(fmt::format("civilisation `{}` defines a natural relation toward itself", civ.id));
            if (!std::isfinite(opinion) || std::fabs(opinion) > 1.0f)
                return platform::fail(fmt::format("civilisation `{}` has invalid natural opinion {} toward `{}`", civ.id,
                                                  shortest_float_text(opinion), target));
        }
    }
    return {};
}

platform::Result<std::vector<CivilisationDef>> load_civilisations_from(const std::filesystem::path& data_dir) {
    auto civilisations = read_definition_folder_in<CivilisationDef>(data_dir, kCivilisationsFolder);
    if (!civilisations) return civilisations;
    if (auto st = check_natural_relations(*civilisations); !st) return platform::fail(std::move(st.error()));
    return civilisations;
}

platform::Result<std::vector<CivilisationDef>> load_civilisations() {
    return load_civilisations_from(resolve_data_dir());
}

}  // namespace pellmark
