#include "corvale/src/viewer/export/save_png.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include "platform/error.hpp"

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
    z_stream zs{};
    bool zs_open = false;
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

// The zlib stream of the filtered rows in stored blocks, as IDAT chunks.
void write_stored(png_structp png, PngSink& sink, const std::uint8_t* pixels, std::uint32_t width,
                  std::uint32_t height) {
    const std::size_t stride = std::size_t{width} * 4;
    const std::uint64_t total = (stride + 1) * std::uint64_t{height};
    std::size_t fill = 0;
    const auto put = [&](const std::uint8_t* data, std::size_t n) {
        while (n > 0) {
            const std::size_t take = std::min(n, kIdatBytes - fill);
            std::memcpy(sink.chunk + fill, data, take);
            fill += take;
            data += take;
            n -= take;
            if (fill == kIdatBytes) {
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), sink.chunk, fill);
                fill = 0;
            }
        }
    };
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
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(adler >> 24), static_cast<std::uint8_t>(adler >> 16),
                                     static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
    put(trailer, 4);
    if (fill > 0) png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), sink.chunk, fill);
}

// The libpng part: header, image data, end. Returns false with sink.error
// set on failure. Only plain locals live across setjmp.
bool encode(PngSink& sink, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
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
        if (sink.zs_open) deflateEnd(&sink.zs);
        sink.zs_open = false;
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
    if (deflateInit(&sink.zs, Z_BEST_SPEED) != Z_OK) png_error(png, "cannot start the compressor");
    sink.zs_open = true;
    sink.zs.next_out = sink.chunk;
    sink.zs.avail_out = static_cast<uInt>(kIdatBytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        sub_filter_row(sink.row, pixels + stride * y, stride);
        sink.zs.next_in = sink.row;
        sink.zs.avail_in = static_cast<uInt>(stride + 1);
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            const int rc = deflate(&sink.zs, flush);
            if (rc == Z_STREAM_ERROR) png_error(png, "compression failed");
            if (sink.zs.avail_out == 0) {
                png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), sink.chunk, kIdatBytes);
                sink.zs.next_out = sink.chunk;
                sink.zs.avail_out = static_cast<uInt>(kIdatBytes);
                continue;
            }
            if (flush == Z_FINISH ? rc == Z_STREAM_END : sink.zs.avail_in == 0) break;
        }
    }
    const std::size_t tail = kIdatBytes - sink.zs.avail_out;
    if (tail > 0) png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), sink.chunk, tail);
    const std::uint64_t compressed = sink.zs.total_out;
    deflateEnd(&sink.zs);
    sink.zs_open = false;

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
    PngSink sink;
    sink.file = file;
    sink.row = row_buffer.data();
    sink.chunk = chunk_buffer.data();
    const bool encoded = encode(sink, pixels.data(), width, height);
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
