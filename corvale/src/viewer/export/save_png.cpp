#include "corvale/src/viewer/export/save_png.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include "platform/error.hpp"
#include "platform/pool.hpp"

namespace corvale::viewer {

namespace {

constexpr std::size_t kFileBuffer = 8192;
// Compressed bytes per IDAT chunk.
constexpr std::size_t kIdatBytes = std::size_t{1} << 20;
// Largest stored deflate block.
constexpr std::size_t kStoredBlock = 65535;

std::string system_text(int err) { return std::generic_category().message(err); }

// Everything the libpng callbacks and the encoder reach. Plain data only:
// libpng reports errors by longjmp, which must not skip a destructor.
struct PngSink {
    std::FILE* file = nullptr;
    std::uint64_t written = 0;  // bytes handed to the file so far
    std::uint8_t* row = nullptr;    // one filtered scanline: filter byte + 4w
    std::uint8_t* chunk = nullptr;  // kIdatBytes of compressed data
    char error[512] = {};
    char warning[256] = {};
};

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    if (sink->warning[0] != '\0') {
        std::snprintf(sink->error, sizeof sink->error, "%.200s: %.250s", message ? message : "", sink->warning);
    } else {
        std::snprintf(sink->error, sizeof sink->error, "%.500s", message ? message : "");
    }
    png_longjmp(png, 1);
}

// libpng explains a refused header in warnings before its error.
void on_warning(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    std::snprintf(sink->warning, sizeof sink->warning, "%.250s", message ? message : "");
}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, sink->file) != length) {
        char text[256];
        png_error(png, strerror_r(errno, text, sizeof text));
    }
    sink->written += length;
}

void on_flush(png_structp png) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (std::fflush(sink->file) != 0) {
        char text[256];
        png_error(png, strerror_r(errno, text, sizeof text));
    }
}

// Scanline y with its filter byte: Sub, the byte four places to the left
// subtracted (0 left of the first pixel).
void sub_filter_row(std::uint8_t* out, const std::uint8_t* row, std::size_t bytes) {
    out[0] = 1;
    const std::size_t head = std::min<std::size_t>(4, bytes);
    std::memcpy(out + 1, row, head);
    for (std::size_t i = 4; i < bytes; ++i) out[1 + i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
}

// Row bands deflated on the pool. Each band is a raw deflate stream of whole
// filtered rows ended by a full flush (the last by the final block), so the
// bands concatenate into one zlib stream. A band holds about kBandBytes of
// filtered data whatever the thread count, so the bytes never depend on it.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;
// Bands compressed per round before they are written: bounds the memory
// held for compressed data.
constexpr std::size_t kBandsPerRound = 64;
// Largest input handed to one deflate call (its counters are 32-bit).
constexpr std::size_t kDeflateSlice = std::size_t{1} << 30;

// One band's compressor and output, kept across rounds. The output grows
// on demand and is never zero-filled: only the pages deflate writes are
// touched.
struct Band {
    z_stream zs{};
    bool zs_open = false;
    std::uint8_t* packed = nullptr;
    std::size_t capacity = 0;
    std::size_t packed_size = 0;
    std::uint64_t filtered_size = 0;
    uLong adler = 1;
    const char* error = nullptr;

    Band() = default;
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;
    ~Band() {
        if (zs_open) deflateEnd(&zs);
        std::free(packed);
    }
};

// Rows per band for rows of `filtered_row` bytes.
std::uint64_t band_rows(std::uint64_t filtered_row) {
    return std::max<std::uint64_t>(1, kBandBytes / filtered_row);
}

// Room for at least `more` further output bytes after packed_size.
bool reserve_packed(Band& band, std::size_t more) {
    if (band.capacity - band.packed_size >= more) return true;
    const std::size_t want = std::max(band.capacity * 2, band.packed_size + more);
    auto* grown = static_cast<std::uint8_t*>(std::realloc(band.packed, want));
    if (!grown) return false;
    band.packed = grown;
    band.capacity = want;
    return true;
}

// Filters, checksums and deflates rows [y0, y1) into the band, one row at a
// time through `row`; `last` ends the stream. Never longjmps: a failure is
// left in band.error.
void deflate_band(Band& band, std::uint8_t* row, const std::uint8_t* pixels, std::size_t stride, std::uint32_t y0,
                  std::uint32_t y1, bool last) {
    band.error = nullptr;
    band.packed_size = 0;
    band.adler = adler32(0, nullptr, 0);
    band.filtered_size = std::uint64_t{stride + 1} * (y1 - y0);
    if (band.zs_open) {
        if (deflateReset(&band.zs) != Z_OK) band.error = "cannot restart the compressor";
    } else if (deflateInit2(&band.zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK) {
        band.zs_open = true;
    } else {
        band.error = "cannot start the compressor";
    }
    if (band.error) return;
    z_stream& zs = band.zs;
    const std::size_t filtered_row = stride + 1;
    // Level 1 rarely packs map layers worse than 1:4; the buffer grows if so.
    if (!reserve_packed(band, static_cast<std::size_t>(band.filtered_size / 4) + 64)) {
        band.error = "out of memory";
        return;
    }
    for (std::uint32_t y = y0; y < y1; ++y) {
        sub_filter_row(row, pixels + stride * y, stride);
        band.adler = adler32_z(band.adler, row, filtered_row);
        const int flush = y + 1 < y1 ? Z_NO_FLUSH : (last ? Z_FINISH : Z_FULL_FLUSH);
        std::size_t fed = 0;
        for (;;) {
            if (zs.avail_in == 0 && fed < filtered_row) {
                const std::size_t take = std::min(kDeflateSlice, filtered_row - fed);
                zs.next_in = row + fed;
                zs.avail_in = static_cast<uInt>(take);
                fed += take;
            }
            if (band.capacity == band.packed_size && !reserve_packed(band, band.capacity)) {
                band.error = "out of memory";
                return;
            }
            const std::size_t room = std::min(band.capacity - band.packed_size, kDeflateSlice);
            zs.next_out = band.packed + band.packed_size;
            zs.avail_out = static_cast<uInt>(room);
            const bool all_in = fed == filtered_row;
            const int rc = deflate(&zs, all_in ? flush : Z_NO_FLUSH);
            band.packed_size += room - zs.avail_out;
            if (rc == Z_STREAM_ERROR) {
                band.error = "compression failed";
                return;
            }
            if (zs.avail_out == 0) continue;  // more output may be pending
            if (zs.avail_in != 0 || !all_in) continue;
            if (flush == Z_FINISH && rc != Z_STREAM_END) continue;
            break;
        }
    }
}

// Collects bytes into IDAT chunks of kIdatBytes.
struct IdatWriter {
    png_structp png;
    std::uint8_t* chunk;
    std::size_t fill = 0;
    void put(const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            const std::size_t take = std::min(n, kIdatBytes - fill);
            std::memcpy(chunk + fill, data, take);
            fill += take;
            data += take;
            n -= take;
            if (fill == kIdatBytes) {
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), chunk, fill);
                fill = 0;
            }
        }
    }
    void finish() {
        if (fill > 0) png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), chunk, fill);
        fill = 0;
    }
};

void put_be32(IdatWriter& idat, std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    idat.put(b, 4);
}

// The zlib stream of the filtered rows in stored blocks, as IDAT chunks.
void write_stored(png_structp png, PngSink& sink, const std::uint8_t* pixels, std::uint32_t width,
                  std::uint32_t height) {
    const std::size_t stride = std::size_t{width} * 4;
    const std::uint64_t total = (stride + 1) * std::uint64_t{height};
    IdatWriter idat{png, sink.chunk};
    const auto put = [&](const std::uint8_t* data, std::size_t n) { idat.put(data, n); };
    const std::uint8_t header[2] = {0x78, 0x01};
    put(header, 2);
    uLong adler = adler32(0, nullptr, 0);
    std::uint64_t done = 0;    // filtered bytes emitted
    std::uint64_t row_at = 0;  // position inside the current filtered row
    std::uint32_t y = 0;
    sub_filter_row(sink.row, pixels, stride);
    do {
        const std::size_t block = static_cast<std::size_t>(std::min<std::uint64_t>(kStoredBlock, total - done));
        const bool last = done + block == total;
        const std::uint8_t head[5] = {static_cast<std::uint8_t>(last ? 1 : 0), static_cast<std::uint8_t>(block & 0xff),
                                      static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(~block & 0xff),
                                      static_cast<std::uint8_t>((~block >> 8) & 0xff)};
        put(head, 5);
        std::size_t left = block;
        while (left > 0) {
            if (row_at == stride + 1) {
                ++y;
                sub_filter_row(sink.row, pixels + stride * y, stride);
                row_at = 0;
            }
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(left, stride + 1 - row_at));
            put(sink.row + row_at, take);
            adler = adler32_z(adler, sink.row + row_at, take);
            row_at += take;
            left -= take;
        }
        done += block;
    } while (done < total);
    put_be32(idat, static_cast<std::uint32_t>(adler));
    idat.finish();
}

// The libpng part: header, image data, end. Returns false with sink.error
// set on failure. Only plain locals live across setjmp.
bool encode(PngSink& sink, Band* bands, std::size_t band_slots, std::uint8_t* const* rows, const std::uint8_t* pixels,
            std::uint32_t width, std::uint32_t height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (!png) {
        std::snprintf(sink.error, sizeof sink.error, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.error, sizeof sink.error, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, on_write, on_flush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::uint64_t idat_start = sink.written;

    // The rows are filtered here rather than by libpng, which drops the Sub
    // filter on one-pixel-wide images.
    const std::size_t stride = std::size_t{width} * 4;
    const std::uint64_t rows_per_band = band_rows(stride + 1);
    const std::uint64_t band_count = (height + rows_per_band - 1) / rows_per_band;
    IdatWriter idat{png, sink.chunk};
    const std::uint8_t header[2] = {0x78, 0x01};  // deflate, 32K window, fastest
    idat.put(header, 2);
    std::uint64_t compressed = 2 + 4;
    uLong adler = adler32(0, nullptr, 0);
    for (std::uint64_t first = 0; first < band_count; first += band_slots) {
        const std::size_t round = static_cast<std::size_t>(std::min<std::uint64_t>(band_slots, band_count - first));
        platform::parallel_for(0, round, [&](std::size_t b) {
            // A scratch row per band slot: slots are never shared in a round.
            const std::uint64_t band = first + b;
            const auto y0 = static_cast<std::uint32_t>(band * rows_per_band);
            const auto y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, (band + 1) * rows_per_band));
            deflate_band(bands[b], rows[b], pixels, stride, y0, y1, band + 1 == band_count);
        });
        for (std::size_t b = 0; b < round; ++b) {
            if (bands[b].error) png_error(png, bands[b].error);
        }
        for (std::size_t b = 0; b < round; ++b) {
            idat.put(bands[b].packed, bands[b].packed_size);
            compressed += bands[b].packed_size;
            adler = adler32_combine(adler, bands[b].adler, static_cast<z_off_t>(bands[b].filtered_size));
        }
    }
    put_be32(idat, static_cast<std::uint32_t>(adler));
    idat.finish();

    // Stored blocks cost 5 bytes per 65535, plus the zlib header and
    // checksum; an incompressible image is written that way instead.
    const std::uint64_t filtered = (stride + 1) * std::uint64_t{height};
    const std::uint64_t stored = 2 + filtered + 5 * std::max<std::uint64_t>(1, (filtered + kStoredBlock - 1) / kStoredBlock) + 4;
    if (compressed > stored) {
        if (std::fflush(sink.file) != 0 || fseeko(sink.file, static_cast<off_t>(idat_start), SEEK_SET) != 0) {
            char text[256];
            png_error(png, strerror_r(errno, text, sizeof text));
        }
        sink.written = idat_start;
        write_stored(png, sink, pixels, width, height);
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::expected<void, std::string> save_png(const std::string& path, std::span<const std::uint8_t> pixels,
                                          std::uint32_t width, std::uint32_t height) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(fmt::format("Failed to create {}: {}", path, system_text(errno)));
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(fmt::format("Failed to create {}: {}", path, system_text(err)));
    }
    std::setvbuf(file, nullptr, _IOFBF, kFileBuffer);

    const std::uint64_t row = std::uint64_t{width} * 4;
    const bool fits = height == 0 || row <= std::numeric_limits<std::uint64_t>::max() / height;
    if (!fits || row * height != pixels.size()) {
        std::fclose(file);
        platform::fatal(fmt::format("image buffer holds {} bytes, expected {} for {}x{} pixels", pixels.size(),
                                    fits ? fmt::format("{}", row * height) : std::string("more than 2^64"), width,
                                    height));
    }

    std::vector<std::uint8_t> row_buffer(static_cast<std::size_t>(row) + 1);
    std::vector<std::uint8_t> chunk_buffer(kIdatBytes);
    const std::uint64_t bands = height == 0 ? 1 : (std::uint64_t{height} + band_rows(row + 1) - 1) / band_rows(row + 1);
    const auto slots = static_cast<std::size_t>(std::min<std::uint64_t>(kBandsPerRound, bands));
    std::vector<Band> band_slots(slots);
    std::vector<std::vector<std::uint8_t>> band_rows_scratch(slots, std::vector<std::uint8_t>(static_cast<std::size_t>(row) + 1));
    std::vector<std::uint8_t*> band_row_ptrs(slots);
    for (std::size_t i = 0; i < slots; ++i) band_row_ptrs[i] = band_rows_scratch[i].data();
    PngSink sink;
    sink.file = file;
    sink.row = row_buffer.data();
    sink.chunk = chunk_buffer.data();
    const bool encoded = encode(sink, band_slots.data(), slots, band_row_ptrs.data(), pixels.data(), width, height);
    std::string failure = encoded ? std::string() : std::string(sink.error);
    // The final flush belongs to the write: a success means a complete file.
    if (std::fflush(file) != 0 && failure.empty()) failure = system_text(errno);
    // A stored rewrite is shorter than what it replaced.
    if (failure.empty() && ::ftruncate(::fileno(file), static_cast<off_t>(sink.written)) != 0) {
        failure = system_text(errno);
    }
    if (std::fclose(file) != 0 && failure.empty()) failure = system_text(errno);
    if (!failure.empty()) return std::unexpected(fmt::format("Failed to save image to {}: {}", path, failure));
    return {};
}

}  // namespace corvale::viewer
