#pragma once
// Loading the civilisations folder.

#include <filesystem>
#include <vector>

#include "pellmark/src/civilisation_def.hpp"
#include "platform/error.hpp"

namespace pellmark {

// Every civilisation of "halvane/civilizations" under the data folder, in
// sorted file order: first each civilisation's texts (check_civilisation_texts)
// and every natural relation are checked, then each
// civilisation's culture (check_culture) and that its id is not taken by an
// earlier file. A failed check names the civilisation's file.
platform::Result<std::vector<CivilisationDef>> load_civilisations();

// load_civilisations on a given data folder.
platform::Result<std::vector<CivilisationDef>> load_civilisations_from(const std::filesystem::path& data_dir);

// Every natural relation must name another civilisation of the list and hold
// a finite opinion in -1..1. Civilisations in list order, relations in
// ascending target order; the first fault is the error.
platform::Status check_natural_relations(const std::vector<CivilisationDef>& civilisations);

// A civilisation's id and species are not empty, and its id, name and
// species hold no control character. Fails naming the civilisation and the
// field.
platform::Status check_civilisation_texts(const CivilisationDef& civilisation);

// The ten cultural values and the government's centralization, each finite
// and from 0 to 1, in declared order. Fails naming the civilisation and the
// field.
platform::Status check_culture(const CivilisationDef& civilisation);

}  // namespace pellmark
