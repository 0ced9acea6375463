#pragma once
// "Save as default" and "Reload default" without their buttons: the two
// documents the generator takes its built-in defaults from, written from
// the tool's settings or read back into them. The paths are parameters; the
// program passes the source tree's documents (builtin_settings_files).

#include <expected>
#include <string>

#include "corvale/src/settings/world_settings.hpp"
#include "corvale/src/viewer/mod/world_tool_app.hpp"

namespace corvale::viewer {

struct SettingsFiles {
    std::string default_settings;  // WorldSettings without resources
    std::string resources;         // ResourceSettings
};

// The source tree's data/corvale documents, as fixed when the program was
// built.
SettingsFiles builtin_settings_files();

// Writes both documents, each followed by a line break. Nothing is written
// while a value is not finite (the error names it). Each text goes to a
// temporary file beside its target, is flushed to disk, and only when both
// are there are they renamed over the targets, resources first; a failure
// before the renames leaves both files as they were. Errors are the system's text with
// " (os error N)".
std::expected<void, std::string> save_default_settings(const WorldToolApp& app, const SettingsFiles& files);

// Reads and parses both documents (the resources document replacing the
// resources of the settings document); the state is not touched. An error
// names the file and, for a text that does not read, the line and column:
// "failed to read {path}: {why}", "failed to parse {path}: {why} at line {}
// column {}".
std::expected<WorldSettings, std::string> read_default_settings(const SettingsFiles& files);

// The two clicks with their status lines. The reload applies the documents
// only when both read; it returns whether a redraw is to be requested (a
// successful reload with live update on).
void save_settings_clicked(WorldToolApp& app, const SettingsFiles& files);
bool reload_settings_clicked(WorldToolApp& app, const SettingsFiles& files);

// Hover texts naming the file written or read.
std::string save_hover_text(const SettingsFiles& files);
std::string reload_hover_text(const SettingsFiles& files);

inline constexpr const char* kSavedStatus = "Saved current settings as default.";
inline constexpr const char* kReloadedStatus = "Reloaded default settings.";

}  // namespace corvale::viewer
