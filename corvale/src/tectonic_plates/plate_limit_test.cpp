/*
 * Checks how plate generation decides that a world asks for too many plates, and what it then
 * tells the user. Settings and a context go into the limit check, which must report either no
 * excess or an exact count and least zoom. That zoom is then tested for being tight, and the
 * message and the rounding of its suggested zoom are compared as text. The counts are checked
 * against the function the generation itself uses, so the two cannot drift apart unnoticed.
 */
#include "corvale/src/tectonic_plates/plate_limit.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corvale/src/tectonic_plates/tectonic_plates.hpp"

namespace corvale {
namespace {

// The mean side is the geometric mean: 400 x 400 gives 400, and 4294967295 x 1 about 65536. The
// sides become doubles before they are multiplied, as their product may not fit in 32 bits.
StageContext context_for(std::uint32_t width, std::uint32_t height, double zoom) {
    StageContext ctx;
    ctx.seed = 1;
    ctx.zoom = zoom;
    ctx.requested_mean_side = std::sqrt(static_cast<double>(width) * static_cast<double>(height));
    return ctx;
}

TEST(PlateLimit, WorldsThatPassItAndWorldsThatDoNot) {
    TectonicPlatesSettings seed_count;
    seed_count.use_seed_count_for_plates = true;
    TectonicPlatesSettings a_million;
    a_million.num_plates = 1000000;
    const TectonicPlatesSettings defaults;
    // Worked out at zoom 1 but expected from the cases at other zooms too, so the least zoom must
    // not depend on the zoom held in the context.
    const double at_limit = *minimal_plate_zoom(defaults, context_for(16000, 16000, 1.0));
    // The next double towards zero: this smallest step has to tip the count over to 65536.
    const double below_limit = std::nextafter(at_limit, 0.0);
    struct Case {
        const char* name;
        TectonicPlatesSettings settings;
        std::uint32_t width, height;
        double zoom;
        std::optional<PlateLimitExcess> excess;
    };
    const std::uint64_t u64_max = std::numeric_limits<std::uint64_t>::max();
    // The count grows with the inverse square of the zoom: 70 plates at zoom 0.01 become 70 * 100
    // * 100 = 700000, and at 0.0001 seven billion. At 1e-300 the product overflows to infinity and
    // the count saturates at the largest 64-bit value.
    const std::vector<Case> cases = {
        {"defaults", defaults, 16000, 16000, 1.0, std::nullopt},
        {"at the least zoom", defaults, 16000, 16000, at_limit, std::nullopt},
        {"just below it", defaults, 16000, 16000, below_limit, PlateLimitExcess{65536, at_limit}},
        {"zoom 0.01", defaults, 16000, 16000, 0.01, PlateLimitExcess{700000, at_limit}},
        {"zoom 0.0001", defaults, 16000, 16000, 0.0001, PlateLimitExcess{7000000000, at_limit}},
        {"zoom 1e-300", defaults, 16000, 16000, 1e-300, PlateLimitExcess{u64_max, at_limit}},
        // A few hundred seeds: the plates are as many as them.
        {"more plates wanted than seeds", a_million, 16000, 16000, 1.0, std::nullopt},
        {"every seed a plate, a few hundred", seed_count, 16000, 16000, 1.0, std::nullopt},
        // r = 1: about 100000 seeds on a 400 x 400 world.
        {"every seed a plate, too many", seed_count, 400, 400, 0.001, PlateLimitExcess{std::nullopt, std::nullopt}},
        // 2^32 - 1 cells in a line at zoom 1: 70 plates asked for.
        {"a long narrow world", defaults, 4294967295u, 1, 1.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StageContext ctx = context_for(c.width, c.height, c.zoom);
        const auto excess = plate_limit_excess(c.settings, ctx, c.width, c.height);
        EXPECT_EQ(excess, c.excess);
        // There is no wanted count to compare when every seed becomes a plate.
        if (excess && excess->wanted) {
            EXPECT_EQ(wanted_plate_count(c.settings, cell_density(ctx)), excess->wanted);
        }
    }
}

TEST(PlateLimit, TheLeastZoomIsTheFirstThatFits) {
    const TectonicPlatesSettings defaults;
    struct Case {
        std::uint32_t width, height;
        std::uint64_t num_plates;
    };
    // The counts include 65536, one past the limit, and the largest 64-bit number, where rounding
    // in doubles is coarsest.
    for (const Case& c : {Case{16000, 16000, 70}, Case{400, 400, 200}, Case{65535, 65535, 70}, Case{3, 7, 65536},
                          Case{16000, 16000, std::numeric_limits<std::uint64_t>::max()}}) {
        TectonicPlatesSettings s = defaults;
        s.num_plates = c.num_plates;
        const StageContext ctx = context_for(c.width, c.height, 1.0);
        const std::optional<double> zoom = minimal_plate_zoom(s, ctx);
        ASSERT_TRUE(zoom) << c.width;
        // Dereferencing is fine here because these settings ask for a number of plates rather than
        // using the seed count.
        const auto wanted_at = [&](double z) {
            return *wanted_plate_count(s, cell_density(context_for(c.width, c.height, z)));
        };
        EXPECT_LE(wanted_at(*zoom), kMaxPlateCount) << c.width;
        // Fitting at the zoom and failing one double below it pins the result to a single value.
        EXPECT_GT(wanted_at(std::nextafter(*zoom, 0.0)), kMaxPlateCount) << c.width;
    }
    TectonicPlatesSettings seed_count;
    seed_count.use_seed_count_for_plates = true;
    // With every seed a plate no count is asked for, so there is no zoom to solve for.
    EXPECT_EQ(minimal_plate_zoom(seed_count, context_for(16000, 16000, 1.0)), std::nullopt);
}

TEST(PlateLimit, MessagesNameWhereTheSizeAndZoomWereGiven) {
    const PlateLimitExcess wanted{7000000000, 0.032682};
    const PlateLimitExcess seeds{std::nullopt, std::nullopt};
    struct Case {
        PlateLimitExcess excess;
        PlateLimitNames names;
        std::string message;
    };
    // The third case caps the zoom at 0.03, below the 0.032682 needed, so the message must suggest
    // a smaller world instead of a zoom out of reach. The last has no wanted count and ends in the
    // caller's own advice.
    const std::vector<Case> cases = {
        {wanted, {.zoom = "zoom"},
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world at zoom 0.0001 asks for "
         "7000000000 plates and has more than 65535 plate seeds; a zoom of at least 0.03269 asks for few enough"},
        {wanted, {.size = " (--width, --height)", .zoom = "--zoom"},
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world (--width, --height) at "
         "--zoom 0.0001 asks for 7000000000 plates and has more than 65535 plate seeds; a --zoom of at least 0.03269 "
         "asks for few enough"},
        {wanted, {.size = " (World width, height)", .zoom = "Scale", .zoom_max = 0.03},
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world (World width, height) at "
         "Scale 0.0001 asks for 7000000000 plates and has more than 65535 plate seeds; a smaller world asks for "
         "fewer"},
        {seeds, {.zoom = "Scale", .seed_count_fix = "raise \"Minimum distance\""},
         "tectonic plate generation supports at most 65535 plates, and a 16000x16000 world at Scale 0.0001 has more "
         "than 65535 plate seeds, each of them a plate; raise \"Minimum distance\""},
    };
    for (const Case& c : cases) EXPECT_EQ(plate_limit_message(c.excess, 16000, 16000, 0.0001, c.names), c.message);
}

TEST(PlateLimit, SuggestedZoomsAreRoundedUp) {
    // Four significant digits, rounded up: 0.032682 would normally print as 0.03268, which is too
    // small, so 0.03269 is expected. Values already short, such as 0.06, must not be pushed up a
    // step.
    const struct {
        double zoom;
        const char* text;
    } cases[] = {{0.032682, "0.03269"}, {1.0, "1"}, {0.06, "0.06"}, {123456.0, "1.235e+05"}, {2.5e-7, "2.5e-07"},
                 {0.99989, "0.9999"}, {0.999991, "1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(zoom_at_least_text(c.zoom), c.text) << c.zoom;
        // A user who types the suggested text back in must not land below the limit again.
        EXPECT_GE(std::stod(c.text), c.zoom) << c.zoom;
    }
}

}  // namespace
}  // namespace corvale
