#pragma once
// The plate limit, decided before the plates are chosen and in bounded time.
// Plate indices are 16 bits, so a world may have at most kMaxPlateCount
// plates. The count is the seed count, or the plates wanted when there are
// more seeds than that; it passes the limit only when the seeds do too. The
// seeds are counted by sampling them with a cap just past the limit: a world
// that passes it is refused after that many seeds, whatever its zoom (a
// zoom of 1e-300 asks for a grid of billions of slots and billions of
// seeds).

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/stage/stage.hpp"
#include "corvale/src/tectonic_plates/poisson_disk.hpp"

namespace corvale {

// How a world passes the plate limit.
struct PlateLimitExcess {
    // Plates asked for; none when every seed is a plate.
    std::optional<std::uint64_t> wanted;
    // The least zoom at which the plates wanted fit the limit on this world
    // size; none when every seed is a plate.
    std::optional<double> minimal_zoom;
    friend bool operator==(const PlateLimitExcess&, const PlateLimitExcess&) = default;
};

// The plate seeds of a world, sampled on the world grid from the world
// seed. When the plate count could pass the limit (every seed a plate, or
// more plates wanted than it allows) the sampling stops at the first seed
// past the limit.
std::vector<PoissonPoint> sample_plate_seeds(const TectonicPlatesSettings& settings, const StageContext& context,
                                             std::uint32_t world_width, std::uint32_t world_height);

// Whether a world passes the plate limit, and how; nothing when it fits.
// Costs arithmetic alone when the plates wanted fit, or when the background
// grid has too few slots for that many seeds; otherwise a capped sampling.
std::optional<PlateLimitExcess> plate_limit_excess(const TectonicPlatesSettings& settings,
                                                   const StageContext& context, std::uint32_t world_width,
                                                   std::uint32_t world_height);

// The least zoom at which the plates wanted on this world size fit the
// limit; none when every seed is a plate or num_plates is 0.
std::optional<double> minimal_plate_zoom(const TectonicPlatesSettings& settings, const StageContext& context);

// How a refusal names the world's size and zoom where they were given.
struct PlateLimitNames {
    // After "a 16000x16000 world", e.g. " (--width, --height)"; may be empty.
    std::string_view size = {};
    // "zoom", "--zoom", "Scale".
    std::string_view zoom = {};
    // The largest zoom that can be given; a minimal zoom above it is not
    // suggested.
    double zoom_max = HUGE_VAL;
    // What to change when every seed is a plate; may be empty.
    std::string_view seed_count_fix = {};
};

// "tectonic plate generation supports at most 65535 plates, and a
// 16000x16000 world at zoom 0.0001 asks for 1792000000000 plates and has
// more than 65535 plate seeds; a zoom of at least 0.06 asks for few enough".
std::string plate_limit_message(const PlateLimitExcess& excess, std::uint32_t world_width,
                                std::uint32_t world_height, double zoom, const PlateLimitNames& names);

// A zoom as the messages suggest it: four significant digits, rounded up,
// so the zoom shown is never below the one meant.
std::string zoom_at_least_text(double zoom);

}  // namespace corvale
