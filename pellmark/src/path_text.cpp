#include "pellmark/src/path_text.hpp"

#include <cstddef>
#include <cstdint>

namespace pellmark {

namespace {

// Length of the well-formed UTF-8 sequence at bytes[i], or 0 when there is
// none; `invalid` is set to the number of bytes that make up the maximal
// ill-formed prefix (at least 1) in that case.
std::size_t sequence_at(std::string_view bytes, std::size_t i, std::size_t& invalid) {
    auto at = [&](std::size_t k) -> std::uint8_t { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t b0 = at(i);
    invalid = 1;
    if (b0 < 0x80) return 1;
    std::size_t len;
    std::uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2;
    else if (b0 == 0xE0) { len = 3; lo = 0xA0; }
    else if (b0 >= 0xE1 && b0 <= 0xEC) len = 3;
    else if (b0 == 0xED) { len = 3; hi = 0x9F; }
    else if (b0 >= 0xEE && b0 <= 0xEF) len = 3;
    else if (b0 == 0xF0) { len = 4; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) len = 4;
    else if (b0 == 0xF4) { len = 4; hi = 0x8F; }
    else return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= bytes.size()) return 0;
        const std::uint8_t b = at(i + k);
        const std::uint8_t l = (k == 1) ? lo : 0x80;
        const std::uint8_t h = (k == 1) ? hi : 0xBF;
        if (b < l || b > h) return 0;
        invalid = k + 1;
    }
    return len;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t n = sequence_at(bytes, i, invalid);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t invalid = 0;
        const std::size_t n = sequence_at(bytes, i, invalid);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace pellmark
