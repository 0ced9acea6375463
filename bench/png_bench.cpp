// PNG encoding of a 4096 x 4096 map-like image: save_png on 1 and 8 threads
// against libpng writing the same rows with the same settings (Sub filter on
// every row, zlib's fastest level). Reports megapixels per second and the
// file size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "corvale/src/viewer/export/save_png.hpp"
#include "platform/pool.hpp"

namespace {

// One side serves as both width and height, so the pixel buffer, both encoders and the megapixel
// count stay in step if it changes. At 4096 the image has 16 777 216 pixels, 64 MiB of RGBA bytes.
constexpr std::uint32_t kSide = 4096;

// Smooth bands of a few dozen colours with shading and coastlines, like a
// rendered layer.
const std::vector<std::uint8_t>& image() {
    // Built on the first call and then shared, so both encoders compress the same bytes. The
    // benchmarks fetch it ahead of their timed loops, which keeps the sines out of the
    // measurement.
    static const std::vector<std::uint8_t> px = [] {
        std::vector<std::uint8_t> out(std::size_t{kSide} * kSide * 4);
        for (std::uint32_t y = 0; y < kSide; ++y) {
            for (std::uint32_t x = 0; x < kSide; ++x) {
                const double fx = x / 512.0, fy = y / 512.0;
                const double v = std::sin(fx * 1.7 + std::sin(fy * 2.3)) + std::cos(fy * 1.3 + std::sin(fx * 3.1)) +
                                 0.3 * std::sin(fx * 11.0 + fy * 7.0);
                // v stays between -2.3 and 2.3, so adding 2.6 keeps the value positive, and the
                // cast cuts it to whole steps: v = 0.5 gives 24.8, level 24.
                const int level = static_cast<int>((v + 2.6) * 8.0);
                const double shade = 0.85 + 0.15 * std::sin(fx * 23.0 - fy * 19.0);
                std::uint8_t* p = &out[(std::size_t{y} * kSide + x) * 4];
                // Water is left unshaded. Its level runs from 2 to 20, so green ends at 120 and
                // blue at 220; v = -1 gives level 12, green 88 and blue 180.
                if (v < 0.0) {
                    p[0] = 20;
                    p[1] = static_cast<std::uint8_t>(40 + level * 4);
                    p[2] = static_cast<std::uint8_t>(120 + level * 5);
                } else {
                    // The shade, between 0.7 and 1, varies the colour within a band: level 24 at
                    // shade 0.85 gives 173, 154, 74.
                    p[0] = static_cast<std::uint8_t>((60 + level * 6) * shade);
                    p[1] = static_cast<std::uint8_t>((110 + level * 3) * shade);
                    p[2] = static_cast<std::uint8_t>((40 + level * 2) * shade);
                }
                p[3] = 255;
            }
        }
        return out;
    }();
    return px;
}

std::string bench_path(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void report(benchmark::State& state, const std::string& path) {
    // An iteration encodes 16.78 megapixels; kIsRate divides the total by wall time, since both
    // benchmarks are registered with UseRealTime.
    state.counters["mpix_per_s"] = benchmark::Counter(static_cast<double>(kSide) * kSide / 1e6 * state.iterations(),
                                                      benchmark::Counter::kIsRate);
    // The iterations write to one path, so this is the size of the last image, and it has to be
    // read before the file is removed.
    state.counters["file_mib"] = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::filesystem::remove(path);
}

void BM_SavePng(benchmark::State& state) {
    const auto& px = image();
    const std::string path = bench_path("png_bench_save.png");
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        platform::with_threads(threads, [&] {
            if (auto r = corvale::viewer::save_png(path, px, kSide, kSide); !r) state.SkipWithError(r.error().c_str());
        });
    }
    report(state, path);
}

void BM_Libpng(benchmark::State& state) {
    const auto& px = image();
    const std::string path = bench_path("png_bench_libpng.png");
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here with a non-zero value; the first pass
        // returns zero and goes on. The jump point has to be set before the calls below, which may
        // raise one.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_set_compression_level(png, Z_BEST_SPEED);
        // Naming a single filter keeps libpng from choosing one per row, which would change both
        // the time and the size.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < kSide; ++y) png_write_row(png, &px[std::size_t{y} * kSide * 4]);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        // Closing is inside the timed loop, so flushing the stream's last buffered bytes counts as
        // part of the encoding.
        std::fclose(f);
    }
    report(state, path);
}

BENCHMARK(BM_SavePng)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libpng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
