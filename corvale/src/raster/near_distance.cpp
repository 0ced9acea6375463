#include "corvale/src/raster/near_distance.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <tbb/enumerable_thread_specific.h>

#include "corvale/src/raster/distance_transform.hpp"
#include "corvale/src/raster/quantize.hpp"
#include "platform/pool.hpp"

namespace corvale {

namespace {

// Column distances are kept up to kReach; a distance of kReach or more
// codes to 255 (ceil(4 * 63.75) is already 255).
constexpr std::uint32_t kReach = 64;
constexpr std::uint32_t kReachSquared = kReach * kReach;
// Output rows per task; each task also scans kReach rows above and below.
constexpr std::size_t kBandRows = 256;

// Code of every squared distance below kReachSquared, as the float
// transform rounds it: sqrt in double, then to float.
const std::array<std::uint8_t, kReachSquared>& code_of_squared() {
    static const std::array<std::uint8_t, kReachSquared> table = [] {
        std::array<std::uint8_t, kReachSquared> t{};
        for (std::uint32_t m = 0; m < kReachSquared; ++m) {
            t[m] = distance_code_u8(static_cast<float>(std::sqrt(static_cast<double>(m))));
        }
        return t;
    }();
    return table;
}

// The whole-grid transform, for grids too small for the column cap (the
// transform caps column distances at width + height itself).
platform::Raster<std::uint8_t> through_float_transform(const SourceRow& source_row, std::size_t width,
                                                       std::size_t height) {
    std::vector<float> grid(width * height);
    std::vector<std::uint8_t> flags(width);
    for (std::size_t y = 0; y < height; ++y) {
        source_row(y, flags.data());
        for (std::size_t x = 0; x < width; ++x) grid[y * width + x] = flags[x] ? 0.0f : kDistanceUnreached;
    }
    distance_transform(grid, width, height);
    return quantize_distance_u8(grid).codes;
}

struct BandScratch {
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> down;    // column distance from above, running
    std::vector<std::uint8_t> g;       // the band's column distances, capped at kReach
    std::vector<std::uint32_t> apex;   // envelope: parabola columns
    std::vector<std::int64_t> cut_num; // envelope: breakpoint numerators
    std::vector<std::int64_t> cut_den; // and their positive denominators
};

// Lower envelope of the parabolas (x - v)^2 + g(v)^2 over the columns that
// can matter, evaluated at every column of one row. Breakpoints are exact
// fractions, so the envelope is exact.
void row_codes(const std::uint8_t* g, std::size_t width, BandScratch& s, std::uint8_t* out) {
    std::uint8_t lo = kReach;
    std::uint8_t hi = 0;
    for (std::size_t x = 0; x < width; ++x) {
        lo = std::min(lo, g[x]);
        hi = std::max(hi, g[x]);
    }
    if (lo >= kReach || hi == 0) {  // far from every source, or all sources
        std::memset(out, hi == 0 ? 0 : 255, width);
        return;
    }
    const auto& table = code_of_squared();
    std::uint32_t* v = s.apex.data();
    std::int64_t* zn = s.cut_num.data();
    std::int64_t* zd = s.cut_den.data();
    std::size_t n = 0;  // parabolas in the envelope; the first has no breakpoint
    for (std::size_t q = 0; q < width; ++q) {
        const std::int64_t gq = g[q];
        if (gq >= kReach) continue;
        // Inside a run of sources only the run's ends can be nearest to a
        // cell outside it; cells inside it are 0 anyway.
        if (gq == 0 && q > 0 && q + 1 < width && g[q - 1] == 0 && g[q + 1] == 0) continue;
        const auto qi = static_cast<std::int64_t>(q);
        const std::int64_t lhs = qi * qi + gq * gq;
        std::int64_t num = 0;
        std::int64_t den = 1;
        while (n > 0) {
            const std::int64_t vj = v[n - 1];
            const std::int64_t gv = g[v[n - 1]];
            num = lhs - (vj * vj + gv * gv);
            den = (qi - vj) * 2;
            // The new parabola takes over at num / den; the top one is hidden
            // when that is at or before where the top one took over.
            if (n > 1 && num * zd[n - 1] <= zn[n - 1] * den) {
                --n;
                continue;
            }
            break;
        }
        v[n] = static_cast<std::uint32_t>(q);
        zn[n] = num;
        zd[n] = den;
        ++n;
    }
    if (n == 0) {
        std::memset(out, 255, width);
        return;
    }
    std::size_t j = 0;
    for (std::size_t q = 0; q < width; ++q) {
        if (g[q] == 0) {
            out[q] = 0;
            continue;
        }
        const auto qi = static_cast<std::int64_t>(q);
        while (j + 1 < n && zn[j + 1] < qi * zd[j + 1]) ++j;
        const std::int64_t dq = qi - static_cast<std::int64_t>(v[j]);
        const std::int64_t gv = g[v[j]];
        const std::int64_t m = dq * dq + gv * gv;
        out[q] = m < kReachSquared ? table[static_cast<std::size_t>(m)] : 255;
    }
}

// The loops below take plain pointer arguments: a u8 store may alias
// anything reached through memory, which would keep them from being
// vectorised.

// One row further from the last source, or 0 on a source.
void advance_run(const std::uint8_t* flags, std::uint8_t* run, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t d = run[x];
        const auto next = static_cast<std::uint8_t>(d < kReach ? d + 1 : kReach);
        run[x] = static_cast<std::uint8_t>(next & static_cast<std::uint8_t>(flags[x] - 1));
    }
}

void keep_nearer(std::uint8_t* g, const std::uint8_t* run, std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) g[x] = std::min(g[x], run[x]);
}

// The codes of rows [y0, y1): column distances from kReach rows above and
// below, then each row's envelope.
void band_codes(const SourceRow& source_row, std::size_t width, std::size_t height, std::size_t y0, std::size_t y1,
                BandScratch& s, std::uint8_t* out) {
    s.flags.resize(width);
    s.down.assign(width, static_cast<std::uint8_t>(kReach));
    s.g.resize(width * (y1 - y0));
    s.apex.resize(width);
    s.cut_num.resize(width);
    s.cut_den.resize(width);
    std::uint8_t* const flags = s.flags.data();
    std::uint8_t* const run = s.down.data();
    std::uint8_t* const band = s.g.data();
    const auto advance = [&](std::size_t y) {
        source_row(y, flags);
        advance_run(flags, run, width);
    };
    // Down: sources above the band, then the band itself.
    const std::size_t top = y0 >= kReach ? y0 - kReach : 0;
    for (std::size_t y = top; y < y1; ++y) {
        advance(y);
        if (y >= y0) std::memcpy(band + (y - y0) * width, run, width);
    }
    // Up: sources below the band, then the band, keeping the nearer.
    std::memset(run, kReach, width);
    const std::size_t bottom = std::min(height, y1 + kReach);
    for (std::size_t y = bottom; y-- > y0;) {
        advance(y);
        if (y < y1) {
            keep_nearer(band + (y - y0) * width, run, width);
        }
    }
    for (std::size_t y = y0; y < y1; ++y) row_codes(s.g.data() + (y - y0) * width, width, s, out + y * width);
}

}  // namespace

platform::Raster<std::uint8_t> near_distance_codes(const SourceRow& source_row, std::size_t width,
                                                   std::size_t height) {
    if (width == 0 || height == 0) return {};
    if (width + height < kReach) return through_float_transform(source_row, width, height);

    auto codes = platform::make_raster<std::uint8_t>(width * height);
    std::uint8_t* const out = codes.data();
    code_of_squared();  // built before the tasks share it
    // Scratch per worker, reused by its bands: a band's buffers are megabytes.
    tbb::enumerable_thread_specific<BandScratch> scratch;
    platform::parallel_chunks(0, height, kBandRows, [&](std::size_t y0, std::size_t y1) {
        band_codes(source_row, width, height, y0, y1, scratch.local(), out);
    });
    return codes;
}

}  // namespace corvale
