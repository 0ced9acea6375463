/*
 * Runs the resources stage in two steps: it classifies the generation grid into geology, then
 * builds the resource registry, and returns both in one ResourcesOutput. run_resources gathers
 * settings, seed and fields into a ResourcesInput inside the run_stage callback, and
 * build_geology_and_resources consumes it. Geology comes first, so its error is the one reported
 * when both steps would fail.
 */
#include "corvale/src/resources/resources.hpp"

#include <utility>

#include "corvale/src/resources/geology.hpp"
#include "corvale/src/resources/registry.hpp"

namespace corvale {

platform::Result<ResourcesOutput> build_geology_and_resources(ResourcesInput input) {
    auto geology = build_geology_map(input.land, input.elevation.boundaries, input.tectonic_margin_width,
                                     input.world_span);
    if (!geology) return platform::fail(std::move(geology.error()).context("building the geology map"));
    // The geology map is all the stage needs of the plate data.
    input.land = LandValueField{};
    input.elevation = ElevationField{};

    auto registry = build_resource_registry(std::move(input.placement_profiles), std::move(input.resources),
                                            std::move(input.biome_table), input.seed);
    // No context is added here, because the error arrives with "building the resource registry"
    // already in its chain.
    if (!registry) return platform::fail(std::move(registry.error()));

    ResourcesOutput output;
    output.geology = std::move(geology->geology);
    output.geology_width = geology->width;
    output.geology_height = geology->height;
    // The target size starts equal to the geology grid; validate_resource_target can later set
    // another one without touching the geology.
    output.target_width = geology->width;
    output.target_height = geology->height;
    output.registry = std::move(*registry);
    output.world_scale = input.world_span;
    return output;
}

platform::Result<ResourcesOutput> run_resources(const ResourceSettings& settings, const StageContext& context,
                                                      const LandValueField& land, ElevationField elevation,
                                                      const std::shared_ptr<const BiomeTable>& biome_table) {
    return run_stage("resources", [&]() -> platform::Result<ResourcesOutput> {
        // The callback moves `elevation` out of the captured parameter, so it can do its work only
        // once per call.
        ResourcesInput input{
            .placement_profiles = settings.placement_profiles,
            .resources = settings.resources,
            .tectonic_margin_width = settings.tectonic_margin_width,
            .land = clone_land_value_field(land),
            .elevation = std::move(elevation),
            .biome_table = biome_table,
            .seed = context.seed,
            .world_span = world_span(context),
        };
        return build_geology_and_resources(std::move(input));
    });
}

}  // namespace corvale
