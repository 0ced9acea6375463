#pragma once
// Paths and bytes shown as text.

#include <filesystem>
#include <string>
#include <string_view>

namespace pellmark {

// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// A path's text for messages and log fields.
std::string path_text(const std::filesystem::path& path);

}  // namespace pellmark
