#pragma once
// Text from definition files made safe for a log field: control characters,
// quotes and backslashes are escaped, so a name cannot end a log line or
// fake a field.

#include <string>
#include <string_view>

namespace halvane {

// As in a JSON string: "Ald\nmark" -> "Ald\\nmark", other controls as \u001b.
std::string escaped_log_text(std::string_view text);

}  // namespace halvane
