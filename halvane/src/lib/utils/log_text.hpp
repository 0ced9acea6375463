#pragma once
// Text from definition files made safe for a log field: control characters,
// quotes and backslashes are escaped, so a name cannot end a log line or
// fake a field.

#include <string>
#include <string_view>

namespace halvane {

// "Ald\nmark" -> "Ald\\nmark"; other control bytes as \x1b and the like.
std::string escaped_log_text(std::string_view text);

}  // namespace halvane
