/*
 * Turns path bytes into valid UTF-8 for messages, copying good sequences unchanged.
 */
#include "pellmark/src/path_text.hpp"

#include "platform/utf8.hpp"

namespace pellmark {

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = platform::decode_utf8(bytes, i);
        if (!c) {
            out += "\xEF\xBF\xBD";
            // On failure the error value is the number of bytes to skip, and one replacement
            // character stands for them.
            i += c.error();
        } else {
            out.append(bytes.substr(i, c->length));
            i += c->length;
        }
    }
    return out;
}

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace pellmark
