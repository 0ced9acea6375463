/*
 * Supplies tests with shared definitions, generated or hand-drawn worlds, and small definition
 * sets. The expensive results, the shipped definitions and the standard world, are built on first
 * use and then shared as constants, while the other helpers return a new object per call. Single
 * definitions from `good_def` and `residential_kind` are meant to be gathered into sets by
 * `goods_of` and `kinds_of`. Failures to load, generate or insert stop the program instead of
 * returning an error.
 */
#include "halvane/src/lib/testing/fixtures.hpp"

#include <mutex>

#include "corvale/src/biome/biome_table.hpp"
#include "corvale/src/settings/biome_defaults.hpp"
#include "corvale/src/testing/stage_chain.hpp"
#include "corvale/src/world/generate_world.hpp"
#include "pellmark/src/business_kinds.hpp"
#include "pellmark/src/civilisations.hpp"
#include "pellmark/src/data_dir.hpp"
#include "pellmark/src/goods.hpp"
#include "platform/error.hpp"

namespace halvane::testing {

// The function-local static runs the loader once, even when threads race to the first call, and
// the reference stays valid until the program ends.
const Definitions& shipped_definitions() {
    static const Definitions defs = [] {
        const auto dir = pellmark::source_tree_data_dir();
        auto goods = pellmark::load_goods_from(dir);
        if (!goods) platform::fatal(goods.error().full());
        auto kinds = pellmark::load_business_kinds_from(dir);
        if (!kinds) platform::fatal(kinds.error().full());
        auto civs = pellmark::load_civilisations_from(dir);
        if (!civs) platform::fatal(civs.error().full());
        return Definitions{std::make_shared<const pellmark::DefinitionSet<pellmark::GoodDef>>(std::move(*goods)),
                           std::make_shared<const pellmark::DefinitionSet<pellmark::BusinessKindDef>>(std::move(*kinds)),
                           std::move(*civs)};
    }();
    return defs;
}

std::shared_ptr<const corvale::GeneratedWorld> generated_world(std::uint32_t side, std::uint32_t grid,
                                                               std::uint64_t seed) {
    corvale::WorldSettings settings = corvale::testing::builtin_settings(side, side, grid);
    settings.seed = seed;
    // Zoom grows with the side so that a small world is scaled down to match: 400 / 16000 = 0.025.
    settings.zoom = static_cast<double>(side) / 16000.0;
    auto world = corvale::generate_world(settings);
    if (!world) platform::fatal(world.error().full());
    return std::make_shared<const corvale::GeneratedWorld>(std::move(*world));
}

// Callers all hold the same world, so comparing results between tests is meaningful; it is const
// because a change would reach all of them.
std::shared_ptr<const corvale::GeneratedWorld> shared_test_world() {
    static const auto world = generated_world(400, 256, 1);
    return world;
}

std::shared_ptr<const corvale::GeneratedWorld> small_world(
    std::uint32_t width, std::uint32_t height, const std::function<bool(std::uint32_t, std::uint32_t)>& land,
    const std::function<bool(std::uint32_t, std::uint32_t)>& river, std::uint32_t chunk_size) {
    corvale::GeneratedWorld w;
    const std::size_t cells = std::size_t{width} * height;
    // Cells start as water with code 0 and land gets code 1. With offset 0 and step 1 these stand
    // for 0.0 and 1.0, on either side of the water threshold of 0.5 set below.
    w.land_value.codes.assign(cells, 0);
    w.regions.assign(cells, 0);  // one region, so cells can be sampled
    w.land_value.offset = 0.0f;
    w.land_value.step = 1.0f;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Cells are stored row by row: in a world 10 wide, (3, 2) is 2 * 10 + 3 = 23. The
            // product is taken in `size_t` so it does not wrap at 32 bits where `size_t` is wider.
            const std::size_t i = std::size_t{y} * width + x;
            if (land(x, y)) w.land_value.codes[i] = 1;
            // The river function may be left empty, and calling an empty `std::function` throws,
            // so it is tested first. River cells are kept as 32-bit indexes, which bounds the
            // usable world size.
            if (river && river(x, y)) w.river_cells.insert(static_cast<std::uint32_t>(i));
        }
    }
    auto table = corvale::build_biome_table(corvale::default_biome_settings(), 0, 16000.0);
    if (!table) platform::fatal(table.error().full());
    w.biome_table = std::make_shared<const corvale::BiomeTable>(std::move(*table));
    w.width = width;
    w.height = height;
    w.generation_width = width;
    w.generation_height = height;
    w.chunk_size = chunk_size;
    w.water_level_threshold = 0.5f;
    return std::make_shared<const corvale::GeneratedWorld>(std::move(w));
}

pellmark::CivilisationDef civilisation_def(std::string id, std::string species, pellmark::Culture culture) {
    pellmark::CivilisationDef def;
    // The name is built before `id` is moved from; swapping the two lines would build it from a
    // moved-from string.
    def.name = id + " name";
    def.id = std::move(id);
    def.species = std::move(species);
    def.culture = culture;
    return def;
}

pellmark::BusinessKindDef residential_kind(std::string id, std::uint16_t capacity) {
    pellmark::BusinessKindDef kind;
    // Copied first, because the next line moves `id` away.
    kind.name = id;
    kind.id = std::move(id);
    kind.residential_capacity = capacity;
    return kind;
}

std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> no_goods() {
    return std::make_shared<const pellmark::DefinitionSet<pellmark::GoodDef>>();
}

pellmark::GoodDef good_def(std::string id, pellmark::GoodCategory category, float base_price,
                           float daily_demand_per_capita) {
    pellmark::GoodDef good;
    // The name takes its copy while `id` still holds the text.
    good.name = id;
    good.id = std::move(id);
    good.category = category;
    good.base_price = base_price;
    good.daily_demand_per_capita = daily_demand_per_capita;
    return good;
}

// The order given matters to tests that refer to entries by position. A repeated good stops the
// program, so a typing slip in a test cannot quietly drop an entry.
std::shared_ptr<const pellmark::DefinitionSet<pellmark::GoodDef>> goods_of(std::vector<pellmark::GoodDef> goods) {
    pellmark::DefinitionSet<pellmark::GoodDef> set;
    for (auto& g : goods) {
        if (!set.insert(std::move(g))) platform::fatal("duplicate good in a test set");
    }
    return std::make_shared<const pellmark::DefinitionSet<pellmark::GoodDef>>(std::move(set));
}

// Works like `goods_of`: the position of a kind in the list is the number a test stores in
// `Business::kind`.
std::shared_ptr<const pellmark::DefinitionSet<pellmark::BusinessKindDef>> kinds_of(
    std::vector<pellmark::BusinessKindDef> kinds) {
    pellmark::DefinitionSet<pellmark::BusinessKindDef> set;
    for (auto& k : kinds) {
        if (!set.insert(std::move(k))) platform::fatal("duplicate kind in a test set");
    }
    return std::make_shared<const pellmark::DefinitionSet<pellmark::BusinessKindDef>>(std::move(set));
}

}  // namespace halvane::testing
