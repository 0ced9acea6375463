/*
 * Turns placement profiles and resource definitions into an immutable registry where names have
 * become 16-bit positions. Profiles are compiled first, because resources look up their placement
 * names in the id map that this pass fills. Each resource is then checked, given its profile
 * indices, its noise norm and a noise field seeded from its id and the world seed. The first
 * failure ends the build, and the half-built registry is dropped, so a caller gets a complete
 * registry or an error carrying the shared context.
 */
#include "corvale/src/resources/registry.hpp"

#include <cmath>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "corvale/src/noise/perlin.hpp"

namespace corvale {

namespace {

constexpr const char* kRegistryContext = "building the resource registry";
// Positions run from 0 to 65534 at this limit, so the casts to uint16_t in the build loops lose
// nothing.
constexpr std::size_t kMaxEntries = 65535;

std::unexpected<platform::Error> registry_error(std::string message) {
    return platform::fail(platform::Error(std::move(message)).context(kRegistryContext));
}

// Resolves the names by exact, case-sensitive lookup and stops at the first unknown one. Without a
// biome table every name counts as unknown, yet a profile that lists no biomes still compiles.
platform::Result<ProfileEntry> compile_profile(const PlacementProfile& profile, const BiomeTable* biomes) {
    ProfileEntry entry;
    entry.rule = profile.when;
    entry.biome_indices.reserve(profile.when.biomes.size());
    for (const std::string& name : profile.when.biomes) {
        if (biomes != nullptr) {
            const auto it = biomes->biome_index.find(name);
            if (it != biomes->biome_index.end()) {
                entry.biome_indices.push_back(it->second);
                continue;
            }
        }
        return platform::fail(fmt::format("profile `{}` references unknown biome `{}`", profile.id, name));
    }
    return entry;
}

platform::Status check_resource_values(const ResourceDef& def) {
    const std::string& id = def.id;
    // Written as a negated range test because NaN fails both comparisons and so is rejected; `< 0
    // || > 1` would let it through.
    if (!(def.frequency >= 0.0f && def.frequency <= 1.0f)) {
        return platform::fail(fmt::format("resource `{}` frequency must be in [0, 1]", id));
    }
    // NaN < 0 is false, so isfinite has to catch it. Negative zero passes.
    if (!std::isfinite(def.richness) || def.richness < 0.0f) {
        return platform::fail(fmt::format("resource `{}` richness must be finite and non-negative", id));
    }
    if (!std::isfinite(def.noise.scale) || !(def.noise.scale > 0.0)) {
        return platform::fail(fmt::format("resource `{}` noise scale must be finite and positive", id));
    }
    if (!std::isfinite(def.noise.lacunarity) || !(def.noise.lacunarity > 0.0)) {
        return platform::fail(fmt::format("resource `{}` noise lacunarity must be finite and positive", id));
    }
    if (!(def.noise.persistence >= 0.0 && def.noise.persistence <= 1.0)) {
        return platform::fail(fmt::format("resource `{}` noise persistence must be in [0, 1]", id));
    }
    if (def.noise.octaves > 16) {
        return platform::fail(fmt::format("resource `{}` noise octaves must be at most 16", id));
    }
    if (def.placement.empty()) {
        return platform::fail(fmt::format("resource `{}` must reference at least one placement profile", id));
    }
    return {};
}

}  // namespace

std::uint64_t resource_noise_seed(std::string_view id, std::uint64_t world_seed) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : id) {
        // char may be signed; without the cast a byte such as 0xff would sign-extend and flip the
        // upper bits of the hash as well.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    return hash ^ world_seed ^ 0xa6b49d31ce72508full;
}

double resource_noise_norm(std::uint64_t octaves, double persistence) {
    // Zero octaves count as one term, and persistence^0 is 1, so the sum is 1 even for zero
    // octaves. Three octaves at 0.5 give 1 + 0.5 + 0.25 = 1.75.
    const std::uint64_t terms = octaves > 1 ? octaves : 1;
    double norm = 0.0;
    for (std::uint64_t i = 0; i < terms; ++i) norm += integer_power(persistence, i);
    // For persistence in [0, 1] the sum is at least 1 and the floor is idle. It matters for other
    // arguments: two octaves at -1 sum to 0, and the floor keeps the norm positive. A NaN sum also
    // ends up here.
    const double floor = 2.220446049250313e-16;
    return norm > floor ? norm : floor;
}

platform::Result<std::shared_ptr<const ResourceRegistry>> build_resource_registry(
    std::vector<PlacementProfile> placement_profiles, std::vector<ResourceDef> resources,
    std::shared_ptr<const BiomeTable> biome_table, std::uint64_t seed) {
    if (resources.empty()) return registry_error("resource settings must define at least one resource");
    // Both list sizes are checked before any entry is read, since the loops rely on them for their
    // casts.
    if (placement_profiles.size() > kMaxEntries) {
        return registry_error("resource settings define too many placement profiles");
    }
    if (resources.size() > kMaxEntries) return registry_error("resource settings define too many resources");

    auto registry = std::make_shared<ResourceRegistry>();

    std::unordered_map<std::string, std::uint16_t> profile_ids;
    profile_ids.reserve(placement_profiles.size());
    registry->profiles.reserve(placement_profiles.size());
    for (std::size_t p = 0; p < placement_profiles.size(); ++p) {
        const PlacementProfile& profile = placement_profiles[p];
        if (profile.id.empty()) return registry_error("placement profile id cannot be empty");
        // The call overwrites the earlier index before it reports the duplicate, which has no
        // effect because the build ends here and the map goes with it.
        if (index_map_insert(profile_ids, profile.id, static_cast<std::uint16_t>(p))) {
            return registry_error(fmt::format("duplicate placement profile id `{}`", profile.id));
        }
        auto entry = compile_profile(profile, biome_table.get());
        if (!entry) return platform::fail(std::move(entry.error()).context(kRegistryContext));
        registry->profiles.push_back(std::move(*entry));
    }

    registry->resources.reserve(resources.size());
    registry->resource_index.reserve(resources.size());
    for (std::size_t r = 0; r < resources.size(); ++r) {
        // A mutable reference, because the definition is moved into its entry at the end of the
        // pass.
        ResourceDef& def = resources[r];
        if (def.id.empty()) return registry_error("resource id cannot be empty");
        if (def.name.empty()) return registry_error(fmt::format("resource `{}` name cannot be empty", def.id));
        if (index_map_insert(registry->resource_index, def.id, static_cast<std::uint16_t>(r))) {
            return registry_error(fmt::format("duplicate resource id `{}`", def.id));
        }
        if (auto ok = check_resource_values(def); !ok) {
            return platform::fail(std::move(ok.error()).context(kRegistryContext));
        }

        ResourceEntry entry;
        entry.profile_indices.reserve(def.placement.size());
        for (const std::string& name : def.placement) {
            const auto it = profile_ids.find(name);
            if (it == profile_ids.end()) {
                return registry_error(
                    fmt::format("resource `{}` references unknown placement profile `{}`", def.id, name));
            }
            // A linear scan drops repeats while keeping first-occurrence order: with lakes at 0
            // and rivers at 1, the list rivers, lakes, lakes gives {1, 0}.
            bool seen = false;
            for (const std::uint16_t q : entry.profile_indices) seen = seen || q == it->second;
            if (!seen) entry.profile_indices.push_back(it->second);
        }
        entry.norm = resource_noise_norm(def.noise.octaves, def.noise.persistence);
        entry.noise_field = new_perlin_noise(resource_noise_seed(def.id, seed));
        entry.noise_field.set_octaves(def.noise.octaves);
        entry.noise_field.set_lacunarity(def.noise.lacunarity);
        entry.noise_field.set_persistence(def.noise.persistence);
        // Must come after the last read of def, including its id for the seed; the moved-from
        // strings could no longer be relied on.
        entry.def = std::move(def);
        registry->resources.push_back(std::move(entry));
    }

    // Moved last because compile_profile borrows the raw pointer throughout the profile loop.
    registry->biome_table = std::move(biome_table);
    return std::shared_ptr<const ResourceRegistry>(std::move(registry));
}

}  // namespace corvale
