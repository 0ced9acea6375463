#pragma once
// Writes one RGBA image as a PNG file: 8-bit RGBA, no interlacing, the Sub
// filter on every row, zlib's fastest setting, and no chunk beyond IHDR,
// IDAT and IEND. Bands of rows are compressed on the shared pool; the file's
// bytes do not depend on the thread count.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace corvale::viewer {

// Creates or truncates the file (mode 0666 before the umask). Errors:
// "Failed to create {path}: {system error}" when the file cannot be opened,
// "Failed to save image to {path}: {encoder or system error}" when encoding
// or writing fails (the partial file stays). A byte count other than
// width * 4 * height is the caller's broken invariant and stops the program.
std::expected<void, std::string> save_png(const std::string& path, std::span<const std::uint8_t> pixels,
                                          std::uint32_t width, std::uint32_t height);

}  // namespace corvale::viewer
