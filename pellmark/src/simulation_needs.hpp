#pragma once
// What the simulation names and cannot run without, checked once the
// definitions are loaded and before any world is made: a set without them
// would load and then run without a word, with towns that cannot eat, house
// anyone or be founded.

#include <filesystem>
#include <vector>

#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace pellmark {

// In this order, each failure one message naming the folder under
// `data_dir` and what it lacks: at least one good; the good "food"; at
// least one business kind; a kind whose `output_good` is "food"; a kind
// that houses people on need alone (a `residential_capacity` above 0 and
// no `development` rule), the only housing a settlement builds when its
// households have none.
platform::Status check_simulation_needs(const DefinitionSet<GoodDef>& goods,
                                        const DefinitionSet<BusinessKindDef>& kinds,
                                        const std::filesystem::path& data_dir);

// At least one civilisation of the species "human": only those found the
// first settlements. Fails with "HalvaneEngine requires at least one human
// civilization" and the folder under `data_dir`.
platform::Status check_founding_civilisations(const std::vector<CivilisationDef>& civilisations,
                                              const std::filesystem::path& data_dir);

}  // namespace pellmark
