/*
 * Gives a test its own empty folder, filled through write and mkdir and deleted with everything in
 * it when the object goes out of scope.
 */
#pragma once
// Test helper: a scratch data folder under the system temp folder, removed
// when the test ends.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace pellmark::testing {

class TempDataDir {
public:
    TempDataDir() {
        // One counter for the whole process keeps folders apart within it, and the process id
        // keeps apart test programs that run at once.
        static std::atomic<int> counter{0};
        root_ = std::filesystem::temp_directory_path() /
                fmt::format("pellmark-test-{}-{}", ::getpid(), counter.fetch_add(1));
        // A folder left by an earlier process with the same id would otherwise bring old files
        // into the test.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempDataDir() {
        // The overload with an error_code reports a failed removal without throwing, which a
        // destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

    const std::filesystem::path& path() const { return root_; }

    // Writes `bytes` to root / relative, creating folders on the way.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const {
        const std::filesystem::path file = root_ / relative;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    std::filesystem::path mkdir(const std::filesystem::path& relative) const {
        std::filesystem::create_directories(root_ / relative);
        return root_ / relative;
    }

private:
    std::filesystem::path root_;
};

}  // namespace pellmark::testing
