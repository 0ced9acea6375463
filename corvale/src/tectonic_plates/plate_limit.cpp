#include "corvale/src/tectonic_plates/plate_limit.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "corvale/src/tectonic_plates/tectonic_plates.hpp"

namespace corvale {

namespace {

// Every seed could become a plate: their count decides.
bool seeds_decide(const TectonicPlatesSettings& settings, const StageContext& context) {
    const std::optional<std::uint64_t> wanted = wanted_plate_count(settings, cell_density(context));
    return !wanted || *wanted > kMaxPlateCount;
}

}  // namespace

std::vector<PoissonPoint> sample_plate_seeds(const TectonicPlatesSettings& settings, const StageContext& context,
                                             std::uint32_t world_width, std::uint32_t world_height) {
    SeededRng rng = seed_rng(context.seed);
    const float radius = plate_seed_radius(world_scale(context), settings.minimal_distance_between_plate_seeds);
    const std::size_t cap = seeds_decide(settings, context) ? kMaxPlateCount : kPoissonUncapped;
    return poisson_disk_sample(world_width, world_height, radius, settings.land_gen_poisson_samples_per_seed, rng, cap);
}

std::optional<PlateLimitExcess> plate_limit_excess(const TectonicPlatesSettings& settings,
                                                   const StageContext& context, std::uint32_t world_width,
                                                   std::uint32_t world_height) {
    if (!seeds_decide(settings, context)) return std::nullopt;
    // A slot holds at most one seed.
    const float radius = plate_seed_radius(world_scale(context), settings.minimal_distance_between_plate_seeds);
    if (poisson_slot_count(world_width, world_height, radius) <= kMaxPlateCount) return std::nullopt;
    if (sample_plate_seeds(settings, context, world_width, world_height).size() <= kMaxPlateCount) return std::nullopt;
    return PlateLimitExcess{wanted_plate_count(settings, cell_density(context)), minimal_plate_zoom(settings, context)};
}

std::optional<double> minimal_plate_zoom(const TectonicPlatesSettings& settings, const StageContext& context) {
    if (settings.use_seed_count_for_plates || settings.num_plates == 0) return std::nullopt;
    // round(d * d * n) <= limit with d = mean side / (zoom * 16000), then
    // mended by the last bits the rounding of the product may need.
    const double n = static_cast<double>(settings.num_plates);
    double zoom = context.requested_mean_side / 16000.0 * std::sqrt(n / (static_cast<double>(kMaxPlateCount) + 0.5));
    if (!std::isfinite(zoom) || !(zoom > 0.0)) return std::nullopt;
    const auto fits_at = [&](double z) {
        StageContext probe = context;
        probe.zoom = z;
        return *wanted_plate_count(settings, cell_density(probe)) <= kMaxPlateCount;
    };
    for (int i = 0; i < 64 && !fits_at(zoom); ++i) zoom = std::nextafter(zoom, HUGE_VAL) * (1.0 + 1e-15);
    // Then down to the first zoom that fits, a few steps of one ulp.
    for (int i = 0; i < 256 && fits_at(std::nextafter(zoom, 0.0)); ++i) zoom = std::nextafter(zoom, 0.0);
    return zoom;
}

std::string plate_limit_message(const PlateLimitExcess& excess, std::uint32_t world_width,
                                std::uint32_t world_height, double zoom, const PlateLimitNames& names) {
    std::string text =
        fmt::format("tectonic plate generation supports at most {} plates, and a {}x{} world{} at {} {} ",
                    kMaxPlateCount, world_width, world_height, names.size, names.zoom, zoom);
    if (!excess.wanted) {
        text += fmt::format("has more than {} plate seeds, each of them a plate", kMaxPlateCount);
        if (!names.seed_count_fix.empty()) text += fmt::format("; {}", names.seed_count_fix);
        return text;
    }
    // The count saturates: a zoom of 1e-300 asks for more than it holds.
    const bool saturated = *excess.wanted == std::numeric_limits<std::uint64_t>::max();
    text += fmt::format("asks for {}{} plates and has more than {} plate seeds", *excess.wanted,
                        saturated ? " or more" : "", kMaxPlateCount);
    if (excess.minimal_zoom && *excess.minimal_zoom <= names.zoom_max) {
        text += fmt::format("; a {} of at least {} asks for few enough", names.zoom,
                            zoom_at_least_text(*excess.minimal_zoom));
    } else {
        text += "; a smaller world asks for fewer";
    }
    return text;
}

std::string zoom_at_least_text(double zoom) {
    std::string text = fmt::format("{:.4g}", zoom);
    if (!std::isfinite(zoom) || !(zoom > 0.0)) return text;
    // The nearest four digits of zoom + half a unit of the fourth are not
    // below zoom; the loop only guards the rounding of that sum.
    const double unit = std::pow(10.0, std::floor(std::log10(zoom)) - 3.0);
    for (double up = unit / 2.0; std::strtod(text.c_str(), nullptr) < zoom; up += unit) {
        text = fmt::format("{:.4g}", zoom + up);
    }
    return text;
}

}  // namespace corvale
