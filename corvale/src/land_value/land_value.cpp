/*
 * Runs the land value stage from plates to finished field. Settings are checked first, then each
 * plate is drawn as continental or oceanic, and distances to the ocean-facing boundaries are built
 * over the whole grid. Only then can cells be valued independently of each other, in parallel.
 * Filling enclosed water comes last because it needs the complete raster, and the plate data is
 * moved into the result once nothing reads it any more.
 */
#include "corvale/src/land_value/land_value.hpp"

#include <cmath>
#include <utility>

#include "corvale/src/land_value/inland_sea.hpp"
#include "corvale/src/land_value/land_value_inputs.hpp"
#include "corvale/src/noise/perlin.hpp"
#include "platform/numeric.hpp"
#include "platform/pool.hpp"

namespace corvale {

platform::Result<LandValueField> run_land_value(TectonicPlates plates, const LandValueSettings& settings,
                                                const StageContext& context) {
    const double probability = settings.continental_plate_probability;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(probability >= 0.0 && probability <= 1.0)) {
        return platform::fail("continental plate probability must be in [0, 1]");
    }
    if (settings.noise.octaves > kMaxLandValueNoiseOctaves) {
        return platform::fail("land value noise octaves must be at most 16");
    }
    const std::uint32_t width = plates.width;
    const std::uint32_t height = plates.height;
    const std::size_t cells = static_cast<std::size_t>(width) * height;
    // The later steps index the plate raster by cell number, so a size mismatch would read out of
    // bounds or leave cells out.
    if (plates.plate_ids.size() != cells) platform::fatal("plate raster does not match the grid size");
    const std::size_t plate_count = plates.plate_centroids.size();

    const LandValueScales scales = land_value_scales(settings, context, plate_count, width, height);

    FractalPerlin noise = new_perlin_noise(context.seed);
    noise.set_lacunarity(settings.noise.lacunarity);
    noise.set_persistence(settings.noise.persistence);
    noise.set_octaves(settings.noise.octaves);

    const std::vector<std::uint8_t> continental = continental_flags(context.seed, plate_count, probability);

    // The raster starts as 0 on boundary cells and unreached elsewhere; the transform then
    // overwrites it in place with distances.
    platform::Raster<float> distance = boundary_sources(plates.plate_ids, continental, width, height);
    chamfer_distance(distance, width, height);

    LandValueInputs inputs;
    inputs.plate_ids = plates.plate_ids;
    inputs.continental = continental;
    inputs.boundary_distance = distance;
    // Held by address, so the noise must outlive the loop below and keep its settings while the
    // loop runs.
    inputs.noise = &noise;
    inputs.land_mask = settings.land_mask;
    inputs.width = width;
    inputs.height = height;
    inputs.falloff = scales.falloff;
    inputs.inverse_noise_length = 1.0 / scales.noise_length;
    inputs.diag = scales.diag;
    inputs.plate_strength = settings.plate_strength;
    inputs.noise_strength = settings.noise_strength;

    platform::Raster<float> values(cells);
    // Each task writes only the cells of its own row, so the rows need no locking.
    platform::parallel_for(0, height, [&](std::size_t y) {
        const std::size_t first = y * width;
        for (std::size_t i = first; i < first + width; ++i) values[i] = land_value_at_cell(inputs, i);
    });
    // The distances are no longer needed; free them before the fill.
    platform::Raster<float>().swap(distance);

    LandValueField field;
    // Changes the values in place, so it must run before they are moved into the field.
    field.lake_cells = fill_inland_seas(values, width, height, context.water_level_threshold, scales.sea_limit,
                                        scales.lake_limit);
    field.plate_ids = std::move(plates.plate_ids);
    // The flags are bytes until here because they are filled in parallel; neighbouring elements of
    // a vector<bool> share storage and cannot be written concurrently.
    field.continental.assign(continental.begin(), continental.end());
    field.diagram = std::move(plates.diagram);
    field.plate_centroids = std::move(plates.plate_centroids);
    field.cell_values = std::move(values);
    field.width = width;
    field.height = height;
    return field;
}

LandValueField clone_land_value_field(const LandValueField& field) { return field; }

}  // namespace corvale
