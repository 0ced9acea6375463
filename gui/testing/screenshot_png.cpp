/*
 * Writes an RGBA image to disk with libpng, row by row, with one cleanup path for success and for
 * libpng errors.
 */
#include "gui/testing/screenshot_png.hpp"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdio>

namespace gui::testing {

bool write_screenshot_png(const std::string& path, const RgbaImage& image) {
    const unsigned width = image.width;
    const unsigned height = image.height;
    const unsigned char* rgba = image.bytes.data();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool ok = png != nullptr && info != nullptr;
    // libpng reports an error by jumping back here with a nonzero value, so a failure in the calls
    // below skips the rest and still reaches the cleanup.
    if (ok && setjmp(png_jmpbuf(png)) != 0) ok = false;
    if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed at 4 bytes a pixel: at width 100, row 2 starts at byte 800.
        for (unsigned y = 0; y < height; ++y) png_write_row(png, const_cast<unsigned char*>(rgba + std::size_t{y} * width * 4));
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return ok;
}

}  // namespace gui::testing
