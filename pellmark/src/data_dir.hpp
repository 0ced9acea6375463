#pragma once
// Where the definition files live.

#include <filesystem>
#include <optional>
#include <vector>

namespace pellmark {

// "data" beside the running executable, when the executable's path is known.
std::optional<std::filesystem::path> executable_data_dir();

// The data folder of the source tree, fixed at build time. Kept unnormalised
// ("<repo>/pellmark/../data") so messages show the path as it was built.
std::filesystem::path source_tree_data_dir();

// The first candidate that names an existing directory (links followed);
// otherwise the relative path "data", untested, which then resolves against
// the working folder. Errors while testing a candidate only disqualify it.
std::filesystem::path choose_data_dir(const std::vector<std::filesystem::path>& candidates);

// The data folder: beside the executable, else the source tree's, else
// "data". Never fails; resolved anew on every call. Logs the folder chosen.
std::filesystem::path resolve_data_dir();

}  // namespace pellmark
