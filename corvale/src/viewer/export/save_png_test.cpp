/*
 * Saves images with save_png and checks the files on three levels: chunk layout, filtered
 * scanlines and decoded pixels. The first two use a small parser in this test, read_file into
 * chunks_of into inflate_idat, so the exact bytes can be judged without libpng's reader; the third
 * decodes with libpng's simplified API. Two generators steer the encoder: pattern gives noise that
 * deflate cannot shrink, and map_like gives smooth data that it can. Both have fixed seeds, so
 * equal sizes give equal pixels on every run. Files go into a directory that each test creates and
 * removes for itself.
 */
#include "corvale/src/viewer/export/save_png.hpp"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "platform/pool.hpp"
#include <png.h>
#include <zlib.h>

namespace corvale::viewer {
namespace {

namespace fs = std::filesystem;

// A directory for one test, removed again even when a failed ASSERT leaves the test early. It must
// be created inside a running test, because current_test_info() is null elsewhere.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() / ("vennick_png_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The process id and test name keep parallel runs apart; clearing first removes leftovers
        // from an earlier process that had the same id.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

std::vector<std::uint8_t> read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t be32(const std::uint8_t* p) {
    // Each byte is widened before shifting: as a plain int, a first byte of 128 or more would not
    // fit after a shift by 24.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct Chunk {
    std::string type;
    std::vector<std::uint8_t> data;
};

// Walks the file chunk by chunk: 4 bytes of length, 4 of type, the data, then 4 of CRC, so an
// empty chunk such as IEND takes 12 bytes. It uses EXPECT rather than ASSERT because ASSERT needs
// a function that returns void.
std::vector<Chunk> chunks_of(const std::vector<std::uint8_t>& file) {
    static const std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    EXPECT_GE(file.size(), 8u);
    EXPECT_EQ(std::memcmp(file.data(), kSignature, 8), 0);
    std::vector<Chunk> out;
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t len = be32(&file[at]);
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        c.data.assign(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(at + 8 + len));
        const std::uint32_t crc = be32(&file[at + 8 + len]);
        // The CRC covers type and data but not the length. Empty data has its own branch because
        // its pointer may be null, and zlib's crc32 restarts on a null buffer instead of
        // continuing.
        EXPECT_EQ(crc, len ? crc32(crc32(0, &file[at + 4], 4), c.data.data(), len) : crc32(0, &file[at + 4], 4)) << c.type;
        out.push_back(std::move(c));
        at += 12 + len;
    }
    // The last chunk must end exactly at the end of the file. This catches the tail of a longer
    // first attempt that save_png replaced with stored blocks but did not cut off.
    EXPECT_EQ(at, file.size());
    return out;
}

// The filtered scanlines inside the IDAT chunks.
std::vector<std::uint8_t> inflate_idat(const std::vector<Chunk>& chunks, std::size_t expected) {
    // Chunk borders can fall anywhere in the zlib stream, so the IDAT data is joined before
    // inflating.
    std::vector<std::uint8_t> z;
    for (const auto& c : chunks) {
        if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
    }
    // The 16 spare bytes let a slightly too long stream inflate and show up as a wrong size,
    // instead of failing for lack of room. The result is then cut to the real length.
    std::vector<std::uint8_t> raw(expected + 16);
    uLongf len = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &len, z.data(), z.size()), Z_OK);
    raw.resize(len);
    return raw;
}

std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    std::uint32_t s = 12345;
    for (auto& b : px) {
        // A linear congruential generator that relies on unsigned wraparound. The top byte is
        // taken because the low bits of such a generator repeat after short periods.
        s = s * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return px;
}

TEST(SavePng, ChunksHeaderAndSubFilter) {
    TempDir dir;
    const std::uint32_t w = 3, h = 2;
    const auto px = pattern(w, h);
    const fs::path path = dir.path / "a.png";
    ASSERT_TRUE(save_png(path.string(), px, w, h).has_value());
    const auto chunks = chunks_of(read_file(path));
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.empty());
    for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
    const auto& ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(be32(&ihdr[0]), w);
    EXPECT_EQ(be32(&ihdr[4]), h);
    EXPECT_EQ(ihdr[8], 8);   // bit depth
    EXPECT_EQ(ihdr[9], 6);   // RGBA
    EXPECT_EQ(ihdr[10], 0);  // deflate
    EXPECT_EQ(ihdr[11], 0);  // adaptive filtering method
    EXPECT_EQ(ihdr[12], 0);  // no interlacing

    // Each row is 3 * 4 bytes plus one filter byte, so 13, and the two rows make 26.
    const auto raw = inflate_idat(chunks, (w * 4 + 1) * h);
    ASSERT_EQ(raw.size(), std::size_t{(w * 4 + 1) * h});
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* line = &raw[y * (w * 4 + 1)];
        EXPECT_EQ(line[0], 1) << "row " << y;  // Sub
        for (std::uint32_t i = 0; i < w * 4; ++i) {
            const std::uint8_t left = i >= 4 ? px[y * w * 4 + i - 4] : 0;
            // Undoes the Sub filter modulo 256. A byte of 5 with 250 to its left is stored as 11,
            // and 11 + 250 wraps back to 5. The first pixel of a row has nothing to its left and
            // is stored as it is.
            EXPECT_EQ(static_cast<std::uint8_t>(line[1 + i] + left), px[y * w * 4 + i]);
        }
    }
}

TEST(SavePng, OnePixelIsOneRowOfFiveBytes) {
    TempDir dir;
    const std::vector<std::uint8_t> px = {10, 20, 30, 40};
    const fs::path path = dir.path / "one.png";
    ASSERT_TRUE(save_png(path.string(), px, 1, 1).has_value());
    const auto raw = inflate_idat(chunks_of(read_file(path)), 5);
    // The leading 1 is the Sub filter byte, which must be present even at width one. With no pixel
    // to the left, the four channels pass through unchanged.
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{1, 10, 20, 30, 40}));
}

TEST(SavePng, DecodesBackToThePixels) {
    TempDir dir;
    const std::uint32_t w = 61, h = 37;
    const auto px = pattern(w, h);
    const fs::path path = dir.path / "round.png";
    ASSERT_TRUE(save_png(path.string(), px, w, h).has_value());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // Reading the header fills in the file's own format, so RGBA is set after it and before
    // PNG_IMAGE_SIZE, which computes the buffer size from the format.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_EQ(back, px);
}

TEST(SavePng, IncompressibleImageIsStored) {
    TempDir dir;
    const std::uint32_t w = 300, h = 200;  // noise: deflate cannot win
    const auto px = pattern(w, h);
    const fs::path path = dir.path / "noise.png";
    ASSERT_TRUE(save_png(path.string(), px, w, h).has_value());
    const auto chunks = chunks_of(read_file(path));
    std::vector<std::uint8_t> z;
    for (const auto& c : chunks) {
        if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
    }
    // 1201 * 200 = 240200 filtered bytes need 4 stored blocks of at most 65535. With the 2-byte
    // zlib header, 5 bytes per block and the 4-byte checksum, the stream is 240226 bytes.
    const std::size_t filtered = (w * 4 + 1) * h;
    const std::size_t blocks = (filtered + 65534) / 65535;
    EXPECT_EQ(z.size(), 2 + filtered + 5 * blocks + 4);
    ASSERT_GT(z.size(), 3u);
    // Byte 2 is the first after the zlib header. Bits 1 and 2 of a deflate block's first byte hold
    // the block type, and zero means stored.
    EXPECT_EQ(z[2] & 0x06, 0);  // first block: stored
    EXPECT_EQ(inflate_idat(chunks, filtered).size(), filtered);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, px);
}

TEST(SavePng, FlatImageIsCompressed) {
    TempDir dir;
    const std::vector<std::uint8_t> px(std::size_t{512} * 512 * 4, 77);
    const fs::path path = dir.path / "flat.png";
    ASSERT_TRUE(save_png(path.string(), px, 512, 512).has_value());
    // After the Sub filter each row is a 1, four bytes of 77 and then zeros, so the 1048576 pixel
    // bytes must shrink to under 20971.
    EXPECT_LT(fs::file_size(path), px.size() / 50);
}

// Smooth colour ramps with a little noise, like a rendered layer: it
// compresses, and at this size it spans several deflate bands.
std::vector<std::uint8_t> map_like(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    std::uint32_t s = 777;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
            p[0] = static_cast<std::uint8_t>((x / 7 + y / 5) & 0xff);
            // The top bits of s add 0 or 1 to the green channel: enough noise to be uneven, little
            // enough to compress well.
            p[1] = static_cast<std::uint8_t>(((x * y) >> 9) + ((s >> 30) & 1));
            p[2] = static_cast<std::uint8_t>(y / 9);
            p[3] = 255;
        }
    }
    return px;
}

std::vector<std::uint8_t> decode_png(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr)) << image.message;
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    return back;
}

TEST(SavePng, BandedStreamIsOneZlibStreamWhateverTheThreadCount) {
    TempDir dir;
    struct Size {
        std::uint32_t w, h;
    };
    // Several bands with a short last band; one row per band (rows longer
    // than a band); a single band.
    const std::vector<Size> sizes = {{600, 1300}, {300000, 3}, {40, 30}};
    // With bands of 2^20 bytes, 600 pixels give rows of 2401 bytes and 436 rows per band, so 1300
    // rows split into 436, 436 and 428. At width 300000 a row is 1200001 bytes, more than a band,
    // so each row gets its own.
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        const auto px = map_like(size.w, size.h);
        std::vector<std::vector<std::uint8_t>> files;
        for (int threads : {1, 2, 8}) {
            const fs::path path = dir.path / (std::to_string(threads) + "-threads.png");
            // A failed ASSERT in the lambda leaves just the lambda; the reads below still run and
            // report their own failures.
            platform::with_threads(threads, [&] { ASSERT_TRUE(save_png(path.string(), px, size.w, size.h).has_value()); });
            files.push_back(read_file(path));
            EXPECT_EQ(decode_png(path, size.w, size.h), px);
        }
        // Byte equality holds because bands are cut by data size and written in row order,
        // whatever thread finished first.
        EXPECT_EQ(files[0], files[1]);
        EXPECT_EQ(files[0], files[2]);
        const std::size_t filtered = (std::size_t{size.w} * 4 + 1) * size.h;
        // Had the encoder fallen back to stored blocks, the bands would not be in the file and the
        // comparisons above would say nothing about them.
        EXPECT_LT(files[0].size(), filtered / 2);  // compressed, not stored
        // The checksum covers every band: inflate verifies it at the end.
        const auto raw = inflate_idat(chunks_of(files[0]), filtered);
        ASSERT_EQ(raw.size(), filtered);
        for (std::uint32_t y = 0; y < size.h; ++y) EXPECT_EQ(raw[y * (std::size_t{size.w} * 4 + 1)], 1) << y;
    }
}

TEST(SavePng, ReplacesAnExistingFile) {
    TempDir dir;
    const fs::path big = dir.path / "big.png";
    const fs::path small = dir.path / "small.png";
    ASSERT_TRUE(save_png(big.string(), pattern(200, 200), 200, 200).has_value());
    ASSERT_TRUE(save_png(small.string(), pattern(2, 2), 2, 2).has_value());
    // Overwrites a file of well over 100000 bytes with a tiny one. Equality with the freshly
    // created small file shows that nothing of the old content remains.
    ASSERT_TRUE(save_png(big.string(), pattern(2, 2), 2, 2).has_value());
    EXPECT_EQ(read_file(big), read_file(small));
}

TEST(SavePng, Failures) {
    TempDir dir;
    struct Case {
        fs::path path;
        std::uint32_t w, h;
        std::string prefix;
        std::string detail;
        // Whether the path exists after the failure. Zero-sized images leave a file because
        // save_png opens it before encoding; in the last case the path is the directory itself.
        bool file_left;
    };
    const std::vector<Case> cases = {
        {dir.path / "zero_w.png", 0, 5, "Failed to save image to ", "width is zero", true},
        {dir.path / "zero_h.png", 5, 0, "Failed to save image to ", "height is zero", true},
        {dir.path / "missing" / "x.png", 1, 1, "Failed to create ", "No such file or directory", false},
        {dir.path, 1, 1, "Failed to create ", "Is a directory", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        // For a zero dimension this is an empty buffer, which matches width * 4 * height, so the
        // call passes the size check and the refusal comes from libpng.
        const auto px = pattern(c.w, c.h);
        const auto r = save_png(c.path.string(), px, c.w, c.h);
        ASSERT_FALSE(r.has_value());
        // rfind with position 0 can match only at the start, so this tests that the message begins
        // with the prefix and the path.
        EXPECT_EQ(r.error().rfind(c.prefix + c.path.string() + ": ", 0), 0u) << r.error();
        EXPECT_NE(r.error().find(c.detail), std::string::npos) << r.error();
        EXPECT_EQ(fs::exists(c.path), c.file_left);
    }
    // libpng refuses the header before it writes the signature, so the file stays empty.
    EXPECT_EQ(fs::file_size(dir.path / "zero_w.png"), 0u);
}

TEST(SavePngDeathTest, MismatchedBufferIsABrokenInvariant) {
    TempDir dir;
    const std::vector<std::uint8_t> px(7);
    // A 2 x 1 image needs 8 bytes and gets 7. This is not returned as an error but ends the
    // process, so it has to run as a death test, where the call happens in a child process.
    EXPECT_DEATH((void)save_png((dir.path / "bad.png").string(), px, 2, 1), "7 bytes, expected 8 for 2x1");
}

}  // namespace
}  // namespace corvale::viewer
