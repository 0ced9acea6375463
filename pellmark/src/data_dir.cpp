/*
 * Picks the folder of the definition files by listing candidates in order of preference and taking
 * the first that is a directory. No step reports an error: an unknown executable path just
 * shortens the list. A folder that does not exist therefore shows up only when something reads
 * from it.
 */
#include "pellmark/src/data_dir.hpp"

#include <system_error>

#include "pellmark/src/path_text.hpp"
#include "platform/log.hpp"

#ifndef PELLMARK_PACKAGE_DIR
#error "PELLMARK_PACKAGE_DIR must name the pellmark folder of the source tree"
#endif

namespace pellmark {

namespace fs = std::filesystem;

std::optional<fs::path> executable_data_dir() {
    std::error_code ec;
    fs::path exe = fs::canonical("/proc/self/exe", ec);
    if (ec || exe.empty()) return std::nullopt;
    // A path that is its own parent is the root, which has no folder beside it.
    if (!exe.has_parent_path() || exe.parent_path() == exe) return std::nullopt;
    return exe.parent_path() / "data";
}

fs::path source_tree_data_dir() { return fs::path(PELLMARK_PACKAGE_DIR) / "../data"; }

fs::path choose_data_dir(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        if (fs::is_directory(candidate, ec) && !ec) return candidate;
    }
    return fs::path("data");
}

fs::path resolve_data_dir() {
    std::vector<fs::path> candidates;
    if (auto exe = executable_data_dir()) candidates.push_back(std::move(*exe));
    candidates.push_back(source_tree_data_dir());
    fs::path chosen = choose_data_dir(candidates);
    platform::log::info("pellmark", "resolved data folder", {{"path", path_text(chosen)}});
    return chosen;
}

}  // namespace pellmark
