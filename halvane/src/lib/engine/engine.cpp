/*
 * Turns loaded definitions and a generated world into an engine standing at day 0, or returns the
 * first error found. The checks run before anything is built, so a failure leaves no half-made
 * engine. Both site checks share one loop and differ in how they look an id up: through the
 * world's indexes or by scanning the settings' lists. Civilisations are then appended, each taking
 * its index as its id, and relations are seeded from the finished list.
 */
#include "halvane/src/lib/engine/engine.hpp"

#include <algorithm>
#include <limits>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "corvale/src/resources/output.hpp"
#include "halvane/src/lib/diplomacy/relations.hpp"
#include "pellmark/src/business_kinds.hpp"
#include "pellmark/src/definition_folder.hpp"

namespace halvane {
namespace {

constexpr std::uint64_t kI32Max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// A world without a resource registry knows no resource, so a kind that names one fails the check
// instead of a null pointer being read.
bool knows_resource(const corvale::GeneratedWorld& world, const std::string& id) {
    return world.resources.registry && corvale::resource_index_of(*world.resources.registry, id).has_value();
}

bool knows_biome(const corvale::GeneratedWorld& world, const std::string& id) {
    return world.biome_table && world.biome_table->biome_index.contains(id);
}

// The first resource or biome of a kind's environment that is unknown,
// named with the kind's file.
template <class KnowsResource, class KnowsBiome>
platform::Status check_business_sites_with(const BusinessKindSet& kinds, KnowsResource knows_resource,
                                           KnowsBiome knows_biome) {
    constexpr std::string_view kContext = "invalid business site requirements: ";
    const auto unknown = [&](std::size_t position, std::string_view what, const std::string& id) {
        return platform::fail(pellmark::in_definition_file(
            platform::Error(fmt::format("{}business `{}` references unknown {} `{}`", kContext, kinds[position].id,
                                        what, id)),
            kinds.file_of(position)));
    };
    // Kinds go in set order, and within a kind resources come before biomes, so the same input
    // reports the same miss. Each id in an `any_of` list must be known; one known id does not
    // excuse the others.
    for (std::size_t position = 0; position < kinds.size(); ++position) {
        const auto& environment = kinds[position].environment;
        for (const auto& clause : environment.resource_clauses) {
            for (const auto& id : clause.any_of) {
                if (!knows_resource(id)) return unknown(position, "world resource", id);
            }
        }
        for (const auto& id : environment.any_biomes) {
            if (!knows_biome(id)) return unknown(position, "biome", id);
        }
    }
    return {};
}

platform::Status check_world_tiles(const corvale::GeneratedWorld& world) {
    if (world.chunk_size > kI32Max) return platform::fail(fmt::format("chunk size {} exceeds i32", world.chunk_size));
    // The longer side decides. It is held in 64 bits, so the product is not cut to 32 bits before
    // the comparison: 20 chunks of 107374182 tiles make 2147483640 and pass, while one more tile
    // per chunk makes 2147483660 and fails.
    const std::uint64_t side = std::max(world.width, world.height);
    if (side * world.chunk_size > kI32Max) {
        return platform::fail(fmt::format("a world of {} chunks of {} tiles exceeds the i32 tile range", side,
                                          world.chunk_size));
    }
    return {};
}

}  // namespace

platform::Status check_business_sites(const BusinessKindSet& kinds, const corvale::GeneratedWorld& world) {
    return check_business_sites_with(
        kinds, [&](const std::string& id) { return knows_resource(world, id); },
        [&](const std::string& id) { return knows_biome(world, id); });
}

platform::Status check_business_sites(const BusinessKindSet& kinds, const corvale::WorldSettings& settings) {
    // The settings hold plain lists, so each id is searched for from the front.
    const auto& resources = settings.resources.resources;
    const auto& biomes = settings.biome.defs;
    return check_business_sites_with(
        kinds,
        [&](const std::string& id) {
            return std::any_of(resources.begin(), resources.end(), [&](const auto& r) { return r.id == id; });
        },
        [&](const std::string& id) {
            return std::any_of(biomes.begin(), biomes.end(), [&](const auto& b) { return b.id == id; });
        });
}

// The three pointers must not be null, as the checks read through them. When several things are
// wrong, the order decides the error: goods, sites, duplicate ids, then the tile range.
platform::Result<HalvaneEngine> new_engine(std::shared_ptr<const corvale::GeneratedWorld> world,
                                           std::shared_ptr<const GoodSet> goods,
                                           std::shared_ptr<const BusinessKindSet> business_kinds,
                                           const std::vector<pellmark::CivilisationDef>& civilisations,
                                           std::uint64_t seed) {
    // A kind naming an unknown good would reach the daily economy's lookups.
    if (auto named = pellmark::check_business_kinds_against_goods(*business_kinds, *goods); !named) {
        return platform::fail(named.error());
    }
    if (auto sites = check_business_sites(*business_kinds, *world); !sites) return platform::fail(sites.error());
    // Caught here: two civilisations with one id would otherwise meet later
    // as a civilisation "toward itself".
    std::set<std::string_view> ids;
    // The set holds views into `civilisations`, which stays unchanged while they are in use. For
    // ids a, b, a the third insert fails and the error names `a`.
    for (const auto& civ : civilisations) {
        if (!ids.insert(civ.id).second) return platform::fail(fmt::format("duplicate definition id `{}`", civ.id));
    }
    if (auto tiles = check_world_tiles(*world); !tiles) return platform::fail(tiles.error());

    HalvaneEngine engine;
    // The pointers are moved from only here, because the checks above still read through them.
    engine.world = std::move(world);
    engine.goods = std::move(goods);
    engine.business_kinds = std::move(business_kinds);
    engine.seed = seed;
    engine.rng = sim_rng(seed);
    engine.day = 0;
    // The same relations as registering one civilisation after another, in
    // one pass over the pairs in key order.
    for (const auto& civ : civilisations) append_civilisation(engine, civ);
    seed_relations(engine.diplomacy, engine.civilisations);
    return engine;
}

// The size before the append is the new entry's index, so `civilisations[id]` finds it: with two
// present, the next gets 2. This holds as long as entries are not removed or reordered. The
// definition's id is taken as given; the duplicate check is in `new_engine`.
CivilisationId append_civilisation(HalvaneEngine& engine, const pellmark::CivilisationDef& definition) {
    const auto id = static_cast<CivilisationId>(engine.civilisations.size());
    engine.civilisations.push_back(Civilisation{definition.id, definition.name, definition.species, definition.culture,
                                                definition.preferred_resources, definition.natural_relations,
                                                std::nullopt, id});
    return id;
}

void register_civilisation(HalvaneEngine& engine, const pellmark::CivilisationDef& definition) {
    // The append comes first, since the seeding is given the list and the new id, and the newcomer
    // must already be in it. A fourth civilisation brings six ordered pairs, three in each
    // direction.
    const CivilisationId id = append_civilisation(engine, definition);
    // The earlier civilisations' pairs among themselves are already seeded.
    seed_relations_of(engine.diplomacy, engine.civilisations, id);
}

}  // namespace halvane
