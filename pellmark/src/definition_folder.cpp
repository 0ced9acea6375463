#include "pellmark/src/definition_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

#include "pellmark/src/path_text.hpp"
#include "platform/log.hpp"
#include "platform/utf8.hpp"

namespace pellmark {

namespace fs = std::filesystem;

namespace {

// Far more than any definition needs; a bigger file is a mistake.
constexpr std::uint64_t kMaxDefinitionFileBytes = std::uint64_t{4} << 20;

platform::Error os_error(const std::error_code& ec) { return platform::Error(ec.message()); }

// The whole file, or the operating system's error. Only regular files are
// read (after following links): a FIFO would block for ever and a device
// such as /dev/zero never ends. Invalid UTF-8 counts as a read failure, not
// as a parse failure.
platform::Result<std::string> read_text_file(const fs::path& path) {
    // Non-blocking, so opening a FIFO without a writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return platform::fail(os_error(std::error_code(errno, std::generic_category())));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int err = errno;
        ::close(fd);
        return platform::fail(os_error(std::error_code(err, std::generic_category())));
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return platform::fail(os_error(std::error_code(EISDIR, std::generic_category())));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return platform::fail("not a regular file");
    }
    const auto too_large = [&] {
        ::close(fd);
        return platform::fail(fmt::format("larger than {} MiB", kMaxDefinitionFileBytes >> 20));
    };
    if (static_cast<std::uint64_t>(info.st_size) > kMaxDefinitionFileBytes) return too_large();
    std::string bytes;
    char buffer[1 << 15];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return platform::fail(os_error(std::error_code(err, std::generic_category())));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The file may have grown since it was measured.
        if (bytes.size() > kMaxDefinitionFileBytes) return too_large();
    }
    ::close(fd);
    if (!platform::valid_utf8(bytes)) return platform::fail("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace

bool is_definition_file_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    return name.substr(dot + 1) == "json";
}

platform::Status visit_definition_files(
    const fs::path& data_dir, std::string_view relative,
    const std::function<platform::Status(const std::string& path, std::string_view text)>& parse) {
    const fs::path folder = data_dir / fs::path(std::string(relative));

    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return platform::fail(os_error(ec).context(fmt::format("failed to read directory {}", path_text(folder))));

    // Every entry, of whatever kind; only names are compared, and they all
    // share the folder, so byte order of the names is the order of the paths.
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end;) {
        names.push_back(it->path().filename().native());
        it.increment(ec);
        if (ec) return platform::fail(os_error(ec));
    }
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        if (!is_definition_file_name(name)) continue;
        const fs::path path = folder / name;
        const std::string shown = path_text(path);
        platform::log::debug("pellmark", "loading definitions", {{"path", shown}});
        platform::Result<std::string> text = read_text_file(path);
        if (!text) return platform::fail(std::move(text.error()).context(fmt::format("failed to read {}", shown)));
        platform::Status parsed = parse(shown, *text);
        if (!parsed) return platform::fail(std::move(parsed.error()).context(fmt::format("failed to parse {}", shown)));
        platform::log::info("pellmark", "loaded definitions", {{"path", shown}});
    }
    return {};
}

platform::Error in_definition_file(platform::Error error, std::string_view path) {
    if (path.empty()) return error;
    return std::move(error).context(fmt::format("failed to validate {}", path));
}

}  // namespace pellmark
