#pragma once
// Worlds and definitions for the simulation's tests and benchmarks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvale/src/world/generated_world.hpp"
#include "pellmark/src/business_kind_def.hpp"
#include "pellmark/src/civilisation_def.hpp"
#include "pellmark/src/definition_set.hpp"
#include "pellmark/src/good_def.hpp"

namespace halvane::testing {

struct Definitions {
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> goods;
    std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> business_kinds;
    std::vector<pellmark::CivilisationDef> civilisations;
};

// The definitions shipped in data/halvane, loaded once; stops on failure.
const Definitions& shipped_definitions();

// A world generated from the built-in settings: side x side chunks from a
// generation grid of at most `grid` cells, with the seed. Stops on failure.
std::shared_ptr<const corvale::GeneratedWorld> generated_world(std::uint32_t side, std::uint32_t grid,
                                                               std::uint64_t seed);

// The 400 x 400 world from a 256 grid, seed 1, generated once per program.
std::shared_ptr<const corvale::GeneratedWorld> shared_test_world();

// A hand-made world: land where `land(x, y)`, rivers where `river(x, y)`, no
// resources, the built-in biome table.
std::shared_ptr<const corvale::GeneratedWorld> small_world(
    std::uint32_t width, std::uint32_t height, const std::function<bool(std::uint32_t, std::uint32_t)>& land,
    const std::function<bool(std::uint32_t, std::uint32_t)>& river = {}, std::uint32_t chunk_size = 16);

// A civilisation definition with the given culture and no relations.
pellmark::CivilisationDef civilisation_def(std::string id, std::string species, pellmark::Culture culture = {});

// A residential kind of the given capacity (and nothing else).
pellmark::BusinessKindDef residential_kind(std::string id, std::uint16_t capacity);

std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> no_goods();

// A good of the category and base price (and nothing else).
pellmark::GoodDef good_def(std::string id, pellmark::GoodCategory category, float base_price,
                           float daily_demand_per_capita = 0.0f);
std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> goods_of(std::vector<pellmark::GoodDef> goods);
std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds_of(
    std::vector<pellmark::BusinessKindDef> kinds);

}  // namespace halvane::testing
