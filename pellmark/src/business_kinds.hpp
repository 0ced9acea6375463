#pragma once
// Loading and checking the business kinds folder.

#include <array>
#include <filesystem>
#include <string_view>

#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"
#include "platform/error.hpp"

namespace pellmark {

// The names a development rule's cultural affinities may use: the ten
// cultural values and the government's centralization.
inline constexpr std::array<std::string_view, 11> kCulturalAffinityNames = {
    "hierarchy",    "collectivism", "militarism",      "tradition",        "openness",      "spirituality",
    "expansionism", "nature_affinity", "private_property", "monumentalism", "centralization",
};

// Every business kind of "halvane/business_kinds" under the data folder, in
// sorted file order, each checked by check_business_kind before it is added.
// Good ids are not checked here: see check_business_kinds_against_goods.
platform::Result<DefinitionSet<BusinessKindDef>> load_business_kinds();

// load_business_kinds on a given data folder.
platform::Result<DefinitionSet<BusinessKindDef>> load_business_kinds_from(const std::filesystem::path& data_dir);

// The farthest a kind's natural sites are sought, in kilometres, a little
// past the widest of the shipped kinds' (6): every survey scans the whole
// disc, a satellite's up to twice as wide, so its cost grows with the
// square of the radius.
inline constexpr float kMaxSearchRadiusKm = 10.0f;

// The checks one kind gets at load, first failure reported: an id that is
// not empty, an id and name without control characters, its natural-site
// search radius (above 0 and at most kMaxSearchRadiusKm when it has
// requirements), resource clauses, environment bounds, then a parcel of at
// least 1 x 1 tiles, workers who make something when it has an output good,
// cultural affinities naming known values, and last
// check_business_kind_values.
platform::Status check_business_kind(const BusinessKindDef& kind);

// The numbers of one kind within their meaning, in this order: a plot of 1 to
// kMaxPlotSide tiles each way, a construction cost of 0 to
// kMaxConstructionCost, finite input quantities, output, land and labour per
// worker and construction goods of 0 to kMaxDefinitionQuantity, and for a
// development rule finite populations of at least 0, a base desire from 0 to
// 1 and finite affinity weights. Fails naming the kind and the field.
platform::Status check_business_kind_values(const BusinessKindDef& kind);

// Every good id that a kind names in `inputs`, `output_good` or
// `construction_cost_goods` must be a loaded good. The kinds loader has no
// goods at hand, so whoever holds both sets (the simulation worker, right
// after loading them and before the engine is built) calls this once. Kinds
// in set order; per kind inputs, then the output, then construction goods.
platform::Status check_business_kinds_against_goods(const DefinitionSet<BusinessKindDef>& kinds,
                                                    const DefinitionSet<GoodDef>& goods);

}  // namespace pellmark
