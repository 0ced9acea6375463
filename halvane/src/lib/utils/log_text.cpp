#include "halvane/src/lib/utils/log_text.hpp"

#include "platform/json_writer.hpp"

namespace halvane {

std::string escaped_log_text(std::string_view text) {
    // The JSON string form without its quotes: the log adds its own.
    const std::string quoted = platform::json::quote(text);
    return quoted.substr(1, quoted.size() - 2);
}

}  // namespace halvane
