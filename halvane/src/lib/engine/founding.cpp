/*
 * Founds an engine's starting towns by dealing attempts in turn to its human civilisations. Each
 * attempt searches for a site at the civilisation's own distance from towns founded earlier in the
 * call, then draws a population and appends a settlement. Search and population share the engine's
 * generator, so their order decides the outcome for a given seed. An attempt without a site is
 * skipped, and the loop gives up once a full round of civilisations has failed.
 */
#include "halvane/src/lib/engine/founding.hpp"

#include <fmt/format.h>

#include "halvane/src/lib/geography/site_selection.hpp"
#include "halvane/src/lib/population/random_population.hpp"
#include "halvane/src/lib/utils/log_text.hpp"
#include "platform/log.hpp"

namespace halvane {
namespace {

constexpr const char* kTarget = "halvane::lib::engine";
constexpr std::int64_t kHouseholdMoney = 250;
constexpr std::int64_t kGovernmentMoney = 1500;

}  // namespace

platform::Status found_initial_settlements(HalvaneEngine& engine, std::uint64_t count) {
    platform::log::warn(kTarget, fmt::format("Initializing HalvaneEngine with {} settlements. This is a debug function "
                                             "and should not be used later.",
                                             count));
    // Indices into engine.civilisations in stored order: species human, elf, human give 0 and 2,
    // so the turns go 0, 2, 0, 2.
    std::vector<std::size_t> humans;
    for (std::size_t i = 0; i < engine.civilisations.size(); ++i) {
        if (engine.civilisations[i].species == "human") humans.push_back(i);
    }
    if (humans.empty()) return platform::fail("HalvaneEngine requires at least one human civilization");

    const corvale::GeneratedWorld& world = *engine.world;
    const std::uint32_t w = world.width;
    const std::uint32_t h = world.height;
    // An eighth of the shorter side bounds the distance a civilisation may ask for: 5 cells on a
    // 40 x 40 map.
    const float cap = static_cast<float>(std::min(w, h)) * 0.125f;
    std::vector<ChunkCoord> founded;
    // Once every human civilisation in turn has found no site, the map is
    // full for all of them: the rest of the count would only search again.
    std::size_t failed_in_a_row = 0;
    for (std::uint64_t k = 0; k < count; ++k) {
        // Tested before an attempt rather than after a failure, so a run whose last counted
        // attempt fails ends without this warning.
        if (failed_in_a_row == humans.size()) {
            platform::log::warn(kTarget, fmt::format("No viable founding site left on the map; founded {} of {} settlements",
                                                     founded.size(), count),
                                {{"founded", static_cast<std::uint64_t>(founded.size())}, {"requested", count}});
            break;
        }
        // k advances on skipped attempts too, so a civilisation that finds nothing passes the turn
        // on instead of retrying.
        const Civilisation& civ = engine.civilisations[humans[k % humans.size()]];
        // Taken from the current size, so a skipped attempt leaves no gap in the ids.
        const SettlementId id{static_cast<std::uint16_t>(engine.settlements.size())};
        const std::vector<std::uint16_t> preferred = preferred_resource_indices(world, civ.preferred_resources);
        const std::uint32_t distance = min_founding_distance(civ.culture, cap);
        platform::log::info(kTarget, "looking for ground this far from anyone else",
                            {{"civilisation", escaped_log_text(civ.name)},
                             {"min_distance_km", fmt::format("{:.1f}", static_cast<float>(distance) / kCellsPerKm)}});
        const auto site = search_founding_site(world, engine.rng, founded, preferred, distance);
        if (!site) {
            platform::log::warn(kTarget, "No viable founding site left on the map; skipping settlement",
                                {{"civilisation", escaped_log_text(civ.name)}});
            ++failed_in_a_row;
            continue;
        }
        failed_in_a_row = 0;
        // Chunks count from the map's middle. The unsigned subtraction wraps for cells before it
        // and the cast restores the sign: on width 40, cell 19 becomes -1.
        const auto chunk_x = static_cast<std::int32_t>(site->x - w / 2);
        const auto chunk_y = static_cast<std::int32_t>(site->y - h / 2);
        founded.push_back(ChunkCoord{chunk_x, chunk_y});
        Population population = generate_random_population(engine.rng);
        engine.settlements.push_back(settlement_new(id, civ.civilisation_id, chunk_x, chunk_y, world.chunk_size,
                                                    std::move(population),
                                                    FoundingParameters{kHouseholdMoney, kGovernmentMoney, 0, civ.culture, world.width}));
        platform::log::info(kTarget, "Created settlement",
                            {{"civilisation", escaped_log_text(civ.name)},
                             {"settlement_id", id.value},
                             {"chunk_x", chunk_x},
                             {"chunk_y", chunk_y}});
    }
    return {};
}

}  // namespace halvane
