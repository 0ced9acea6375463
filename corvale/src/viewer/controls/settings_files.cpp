#include "corvale/src/viewer/controls/settings_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "corvale/src/settings/setting_ranges.hpp"
#include "corvale/src/settings/settings_document.hpp"
#include "corvale/src/settings/settings_json.hpp"
#include "platform/utf8.hpp"

#ifndef CORVALE_SOURCE_DIR
#error "the build names the generator library's source folder"
#endif

namespace corvale::viewer {

namespace {

std::string os_error_text(int err) {
    char buffer[256];
    // The GNU form returns the text, which may not be the buffer.
    const char* text = strerror_r(err, buffer, sizeof buffer);
    return fmt::format("{} (os error {})", text, err);
}

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; the close's own failure is a write failure.
    int close() { return ::close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

std::string temporary_path(const std::string& target) { return target + ".saving"; }

// The whole text in a temporary file beside `target`, on disk.
std::expected<std::string, std::string> write_temporary(const std::string& target, const std::string& text) {
    const std::string path = temporary_path(target);
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    const auto fail = [&](int err) {
        ::unlink(path.c_str());
        return std::unexpected(os_error_text(err));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    return path;
}

void sync_folder_of(const std::string& file) {
    std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) folder = ".";
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) (void)::fsync(fd.get());
}

std::string absolute_text(const std::string& path) {
    std::error_code ec;
    const auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.string();
}

// " at line {} column {}" of a byte offset, as the JSON reader says where:
// lines from 1, byte columns from 1.
std::string text_position(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return fmt::format(" at line {} column {}", line, offset - line_start + 1);
}

// The whole file as UTF-8 text. A reload's errors name the file, and for a
// text that is not UTF-8 the first byte that is not.
std::expected<std::string, std::string> read_utf8_file(const std::string& path) {
    const auto failed = [&](const std::string& why) {
        return std::unexpected(fmt::format("failed to read {}: {}", absolute_text(path), why));
    };
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return failed(os_error_text(errno));
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(os_error_text(errno));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t i = 0; i < text.size();) {
        const auto c = platform::decode_utf8(text, i);
        if (!c) return failed("stream did not contain valid UTF-8" + text_position(text, i));
        i += c->length;
    }
    return text;
}

// "failed to parse {path}" and where: the reader's own message ends with
// the line and column of the fault.
std::string parse_error_text(const platform::Error& error) {
    if (error.chain().size() < 2) return error.outermost();
    return fmt::format("{}: {}", error.outermost(), error.root());
}

std::string non_finite_error(const std::string& setting) {
    return fmt::format("Not saved: {} is not a finite number", setting);
}

}  // namespace

SettingsFiles builtin_settings_files() {
    const auto in_source = [](const char* rest) {
        return (std::filesystem::path(CORVALE_SOURCE_DIR + std::string(rest))).lexically_normal().string();
    };
    return {in_source("/../data/corvale/default_settings.json"), in_source("/../data/corvale/resources.json")};
}

std::expected<void, std::string> save_default_settings(const WorldToolApp& app, const SettingsFiles& files) {
    const WorldSettings settings = collect_world_settings(app);
    // A null in either document would make the next build's defaults fail
    // to load, so nothing is written.
    if (auto bad = first_non_finite_resource_setting(settings.resources))
        return std::unexpected(non_finite_error("resources." + *bad));
    if (auto bad = first_non_finite_setting(settings)) return std::unexpected(non_finite_error(*bad));

    auto resources_text = resources_document(settings.resources);
    if (!resources_text) return std::unexpected(resources_text.error().outermost());
    auto settings_text = default_settings_document(settings);
    if (!settings_text) return std::unexpected(settings_text.error().outermost());

    // A text file ends with a line break, as the shipped ones do; the
    // documents themselves end with their closing brace.
    auto resources_tmp = write_temporary(files.resources, *resources_text + '\n');
    if (!resources_tmp) return std::unexpected(resources_tmp.error());
    auto settings_tmp = write_temporary(files.default_settings, *settings_text + '\n');
    if (!settings_tmp) {
        ::unlink(resources_tmp->c_str());
        return std::unexpected(settings_tmp.error());
    }
    if (::rename(resources_tmp->c_str(), files.resources.c_str()) != 0) {
        const int err = errno;
        ::unlink(resources_tmp->c_str());
        ::unlink(settings_tmp->c_str());
        return std::unexpected(os_error_text(err));
    }
    if (::rename(settings_tmp->c_str(), files.default_settings.c_str()) != 0) {
        const int err = errno;
        ::unlink(settings_tmp->c_str());
        return std::unexpected(os_error_text(err));
    }
    sync_folder_of(files.resources);
    sync_folder_of(files.default_settings);
    return {};
}

std::expected<WorldSettings, std::string> read_default_settings(const SettingsFiles& files) {
    auto settings_text = read_utf8_file(files.default_settings);
    if (!settings_text) return std::unexpected(settings_text.error());
    auto settings = parse_world_settings(*settings_text, absolute_text(files.default_settings));
    if (!settings) return std::unexpected(parse_error_text(settings.error()));
    auto resources_text = read_utf8_file(files.resources);
    if (!resources_text) return std::unexpected(resources_text.error());
    auto resources = platform::with_context(resource_settings_from_json(*resources_text),
                                            fmt::format("failed to parse {}", absolute_text(files.resources)));
    if (!resources) return std::unexpected(parse_error_text(resources.error()));
    settings->resources = std::move(*resources);
    // Values the side panel could not have made are refused like a broken
    // document: nothing is applied.
    auto ranges = check_world_setting_ranges(*settings, absolute_text(files.default_settings));
    if (ranges) ranges = check_resource_setting_ranges(settings->resources, absolute_text(files.resources));
    if (!ranges) return std::unexpected(ranges.error().outermost());
    return std::move(*settings);
}

void save_settings_clicked(WorldToolApp& app, const SettingsFiles& files) {
    auto saved = save_default_settings(app, files);
    if (saved) {
        app.settings_status = kSavedStatus;
        app.settings_error.reset();
    } else {
        app.settings_error = std::move(saved.error());
        app.settings_status.reset();
    }
}

bool reload_settings_clicked(WorldToolApp& app, const SettingsFiles& files) {
    auto settings = read_default_settings(files);
    if (!settings) {
        app.settings_error = std::move(settings.error());
        app.settings_status.reset();
        return false;
    }
    apply_world_settings(app, std::move(*settings));
    app.settings_status = kReloadedStatus;
    app.settings_error.reset();
    return app.live_update;
}

std::string save_hover_text(const SettingsFiles& files) {
    return fmt::format("Overwrite {} with every setting currently in the UI.", files.default_settings);
}

std::string reload_hover_text(const SettingsFiles& files) {
    return fmt::format("Discard the current settings and reload {}.", files.default_settings);
}

}  // namespace corvale::viewer
