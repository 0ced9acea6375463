#include "halvane/src/lib/utils/log_text.hpp"

#include <fmt/format.h>

namespace halvane {

std::string escaped_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += fmt::format("\\x{:02x}", c);
                } else {
                    out += ch;  // bytes of multi-byte UTF-8 pass unchanged
                }
        }
    }
    return out;
}

}  // namespace halvane
