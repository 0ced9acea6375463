/*
 * Loads the civilisation definitions from a data directory and refuses the whole set at the first
 * broken rule. Files are read first, then all ids are gathered, then two passes check the records,
 * and only then are the records moved out of their files into the result. The checks return a
 * Status whose message names the civilisation, and the loader adds the file's path to it.
 * check_natural_relations applies the same relation rules to a list already in memory, where there
 * is no path to report.
 */
#include "pellmark/src/civilisations.hpp"

#include <cmath>
#include <set>
#include <string>

#include <fmt/format.h>

#include "pellmark/src/civilisation_json.hpp"
#include "pellmark/src/definition_folder.hpp"
#include "pellmark/src/number_text.hpp"
#include "pellmark/src/value_bounds.hpp"

namespace pellmark {

namespace {

// The relation test of one civilisation against the ids of the whole list.
platform::Status check_relations_of(const CivilisationDef& civ, const std::set<std::string, std::less<>>& ids) {
    // An empty map passes. Targets are visited in ascending id order, so the first bad one in that
    // order is the one reported.
    for (const auto& [target, opinion] : civ.natural_relations) {
        if (!ids.contains(target))
            return platform::fail(
                fmt::format("civilisation `{}` references unknown natural-relation target `{}`", civ.id, target));
        // The civilisation's own id is in the set, so a self-reference passes the lookup above and
        // needs this separate test.
        if (target == civ.id)
            return platform::fail(fmt::format("civilisation `{}` defines a natural relation toward itself", civ.id));
        // The finite test is needed for NaN, since a comparison with NaN is false and would let it
        // through. Both ends are allowed: -1 and 1 pass, 1.5 fails.
        if (!std::isfinite(opinion) || std::fabs(opinion) > 1.0f)
            return platform::fail(fmt::format("civilisation `{}` has invalid natural opinion {} toward `{}`", civ.id,
                                              value_text(opinion), target));
    }
    return {};
}

}  // namespace

platform::Status check_natural_relations(const std::vector<CivilisationDef>& civilisations) {
    // Relations may name civilisations of any file, earlier or later.
    std::set<std::string, std::less<>> ids;
    // Equal ids collapse into one entry here, so this function does not report duplicates;
    // load_civilisations_from does.
    for (const CivilisationDef& civ : civilisations) ids.insert(civ.id);
    for (const CivilisationDef& civ : civilisations) {
        if (auto st = check_relations_of(civ, ids); !st) return st;
    }
    return {};
}

platform::Status check_civilisation_texts(const CivilisationDef& civ) {
    // Relations, founding and messages name a civilisation by its id, and
    // only the species "human" founds the first settlements.
    if (auto st = check_text("a civilisation", field_text("id"), civ.id, true); !st) return st;
    // Built only after the id has passed, because the remaining messages use it to name the
    // civilisation.
    const std::string owner = fmt::format("civilisation `{}`", civ.id);
    if (auto st = check_text(owner, field_text("name"), civ.name, false); !st) return st;
    return check_text(owner, field_text("species"), civ.species, true);
}

platform::Status check_culture(const CivilisationDef& civ) {
    const std::string owner = fmt::format("civilisation `{}`", civ.id);
    const CulturalValues& v = civ.culture.values;
    // Shares of a whole: settlements scale claimed ground, spacing and
    // proximity by them, which turn meaningless outside 0 to 1.
    const std::pair<const char*, float> fields[] = {
        {"culture.values.hierarchy", v.hierarchy},
        {"culture.values.collectivism", v.collectivism},
        {"culture.values.militarism", v.militarism},
        {"culture.values.tradition", v.tradition},
        {"culture.values.openness", v.openness},
        {"culture.values.spirituality", v.spirituality},
        {"culture.values.expansionism", v.expansionism},
        {"culture.values.nature_affinity", v.nature_affinity},
        {"culture.values.private_property", v.private_property},
        {"culture.values.monumentalism", v.monumentalism},
        {"culture.government.centralization", civ.culture.government.centralization},
    };
    // Stops at the first failing field in table order, so centralization is reported only when all
    // ten cultural values pass. A new share needs a row in the table above to be checked at all.
    for (const auto& [field, value] : fields) {
        if (auto st = check_float(owner, field_text(field), value, kUnitShare); !st) return st;
    }
    return {};
}

platform::Result<std::vector<CivilisationDef>> load_civilisations_from(const std::filesystem::path& data_dir) {
    auto files = read_definition_files_in<CivilisationDef>(data_dir, kCivilisationsFolder);
    if (!files) return platform::fail(std::move(files.error()));
    std::set<std::string, std::less<>> ids;
    // Gathered before any check, so that a relation in the first file may name a civilisation
    // defined in the last.
    for (const DefinitionFile<CivilisationDef>& file : *files) ids.insert(file.record.id);
    // This pass finishes for every file before the next begins, so an unknown target in the last
    // file is reported ahead of an out-of-range cultural value in the first.
    for (const DefinitionFile<CivilisationDef>& file : *files) {
        if (auto st = check_civilisation_texts(file.record); !st) {
            return platform::fail(in_definition_file(std::move(st.error()), file.path));
        }
        if (auto st = check_relations_of(file.record, ids); !st) {
            return platform::fail(in_definition_file(std::move(st.error()), file.path));
        }
    }
    // Two civilisations with one id would meet later as one civilisation
    // "toward itself".
    std::set<std::string_view> seen;
    // The views in `seen` point into the records' own id strings, so the records must not be moved
    // or changed while this loop runs.
    for (const DefinitionFile<CivilisationDef>& file : *files) {
        if (auto st = check_culture(file.record); !st) {
            return platform::fail(in_definition_file(std::move(st.error()), file.path));
        }
        // insert reports false when the id is already present. With files A and B both defining
        // "elf", A is accepted and the error carries B's path.
        if (!seen.insert(file.record.id).second) {
            return platform::fail(in_definition_file(
                platform::Error(fmt::format("duplicate definition id `{}`", file.record.id)), file.path));
        }
    }
    std::vector<CivilisationDef> civilisations;
    civilisations.reserve(files->size());
    // Moving empties the records, so it comes after the last check and the last use of `seen`. The
    // result keeps the order of the files.
    for (DefinitionFile<CivilisationDef>& file : *files) civilisations.push_back(std::move(file.record));
    return civilisations;
}

platform::Result<std::vector<CivilisationDef>> load_civilisations() {
    // The directory is resolved and the files are read again on each call; nothing is cached here.
    return load_civilisations_from(resolve_data_dir());
}

}  // namespace pellmark
