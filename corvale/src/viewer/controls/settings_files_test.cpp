/*
 * Drives saving and reloading of the two settings documents against real files and checks the
 * bytes on disk, the status and error lines, and the app state. The fixture gives a test its own
 * folder and a pair of paths in it; a test fills them by saving an app or by writing text
 * directly, then calls the click handlers or the save and read functions beneath them. Expected
 * errors are spelled out in full, so a change of wording, path form or position counting fails
 * here. The last test needs no folder and looks only at the hover texts and the built-in paths.
 */
#include "corvale/src/viewer/controls/settings_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <unistd.h>

#include "corvale/src/settings/default_settings.hpp"
#include "corvale/src/settings/settings_document.hpp"
#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line breaks as stored, which the byte comparisons rely on. A file that cannot
// be opened gives an empty string, so a missing document shows up as a mismatch with the expected
// text.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces whatever the file held. The stream closes on return, so code under test that opens the
// path next sees the whole text.
void write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// " at line {} column {}" of the byte just past `text`.
std::string end_of(const std::string& text) {
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    const std::size_t last = text.rfind('\n');
    const std::size_t column = text.size() - (last == std::string::npos ? 0 : last + 1) + 1;
    return " at line " + std::to_string(lines + 1) + " column " + std::to_string(column);
}

// SetUp makes the folder but neither document, so a test that needs old contents has to write them
// first.
class SettingsFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() /
               ("vennick_settings_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed before TearDown can leave a folder under the same name once its
        // process id is reused; stale files there would upset the directory listings.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        files_ = {(dir_ / "default_settings.json").string(), (dir_ / "resources.json").string()};
    }
    // GoogleTest calls this after a failed ASSERT too, so a test that stops early still removes
    // its folder.
    void TearDown() override { fs::remove_all(dir_); }

    // Only the two documents, no temporary left beside them.
    void expect_only_documents() {
        // A leftover temporary would appear as a third name, since it is the target's name plus
        // ".saving". Directory order is unspecified, hence the sort before comparing.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"default_settings.json", "resources.json"}));
    }

    fs::path dir_;
    SettingsFiles files_;
};

TEST_F(SettingsFilesTest, SaveThenReloadRoundTripsBothDocumentsByteForByte) {
    WorldToolApp app = testing::small_app();
    app.zoom = 0.05;  // the small world's own zoom is below the least a document may hold
    app.elevation.settings.mountain_height = 3.25f;
    app.biome_settings.defs[1].color = {1, 2, 3};
    // 0.15 has no exact binary form, so the comparisons below also show that the written text is
    // precise enough to give back the same float.
    app.resources.settings.resources[0].richness = 0.15f;
    save_settings_clicked(app, files_);
    EXPECT_EQ(app.settings_status, kSavedStatus);
    EXPECT_FALSE(app.settings_error);
    expect_only_documents();
    const std::string settings_text = read(files_.default_settings);
    const std::string resources_text = read(files_.resources);
    const WorldSettings collected = collect_world_settings(app);
    EXPECT_EQ(settings_text, *default_settings_document(collected) + "\n");
    EXPECT_EQ(resources_text, *resources_document(collected.resources) + "\n");

    // Built with other arguments than the first app, so that equal collected settings after the
    // reload come from the documents and not from a shared starting state.
    WorldToolApp other = testing::small_app(64, 64, 64, 3);
    other.live_update = false;
    EXPECT_FALSE(reload_settings_clicked(other, files_)) << "no redraw with live update off";
    EXPECT_EQ(other.settings_status, kReloadedStatus);
    EXPECT_FALSE(other.settings_error);
    EXPECT_EQ(collect_world_settings(other), collected);

    // Saving what was just reloaded must give the same bytes again; a value changed in reading or
    // writing would show here even if it were missed above.
    save_settings_clicked(other, files_);
    EXPECT_EQ(read(files_.default_settings), settings_text);
    EXPECT_EQ(read(files_.resources), resources_text);
}

// Byte for byte, the final line break included: saving unchanged defaults
// leaves the source tree as it was.
TEST_F(SettingsFilesTest, SavingTheBuiltInDefaultsWritesTheShippedDocuments) {
    const WorldToolApp app = new_world_tool_app(std::nullopt);
    ASSERT_TRUE(save_default_settings(app, files_));
    // Compared inside EXPECT_TRUE, so a mismatch does not print two whole documents.
    EXPECT_TRUE(read(files_.default_settings) == builtin_default_settings_text());
    EXPECT_TRUE(read(files_.resources) == builtin_resources_text());
    EXPECT_TRUE(read(files_.resources).ends_with("}\n"));
}

// A case with an empty error has its text built in the loop, because the message contains the id
// of the app's first resource, which is known only at run time.
TEST_F(SettingsFilesTest, SaveRefusesNonFiniteValuesNamesThemAndWritesNothing) {
    write(files_.default_settings, "old settings");
    write(files_.resources, "old resources");
    const struct {
        const char* name;
        std::function<void(WorldToolApp&)> edit;
        std::string error;
    } cases[] = {
        {"water level", [](WorldToolApp& a) { a.water_level_threshold = std::numeric_limits<float>::quiet_NaN(); },
         "Not saved: water_level_threshold is not a finite number"},
        {"curve", [](WorldToolApp& a) { a.elevation.settings.curve_p1[1] = std::numeric_limits<float>::infinity(); },
         "Not saved: elevation.curve_p1[1] is not a finite number"},
        {"resource",
         [](WorldToolApp& a) { a.resources.settings.resources[0].frequency = std::numeric_limits<float>::quiet_NaN(); },
         ""},
    };
    for (const auto& c : cases) {
        WorldToolApp app = new_world_tool_app(std::nullopt);
        // An earlier success message must not stay beside the new error, so one is planted to see
        // it cleared.
        app.settings_status = "earlier";
        c.edit(app);
        save_settings_clicked(app, files_);
        const std::string expected =
            !c.error.empty() ? c.error
                             : "Not saved: resources.resources[" + app.resources.settings.resources[0].id +
                                   "].frequency is not a finite number";
        EXPECT_EQ(app.settings_error, expected) << c.name;
        EXPECT_FALSE(app.settings_status) << c.name;
        EXPECT_EQ(read(files_.default_settings), "old settings") << c.name;
        EXPECT_EQ(read(files_.resources), "old resources") << c.name;
        expect_only_documents();
    }
}

// Opening the temporary file can create the file but not its parent folders, so the save stops at
// the first open, and the error is the system's text alone, without a path.
TEST_F(SettingsFilesTest, SaveIntoAMissingFolderFailsWithTheSystemsMissingFileError) {
    const SettingsFiles gone{(dir_ / "no/such/default_settings.json").string(), (dir_ / "no/such/resources.json").string()};
    WorldToolApp app = new_world_tool_app(std::nullopt);
    save_settings_clicked(app, gone);
    EXPECT_EQ(app.settings_error, "No such file or directory (os error 2)");
    EXPECT_FALSE(app.settings_status);
    EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// The resources temporary is written first and succeeds, then the settings one fails; the save
// must delete the first before returning.
TEST_F(SettingsFilesTest, AFailedSecondDocumentLeavesTheOldPairAndNoTemporaries) {
    write(files_.resources, "old resources");
    // The settings document's folder does not exist: its temporary file
    // cannot be made after the resources one was.
    const SettingsFiles split{(dir_ / "missing/default_settings.json").string(), files_.resources};
    WorldToolApp app = new_world_tool_app(std::nullopt);
    const auto saved = save_default_settings(app, split);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(read(files_.resources), "old resources") << "not renamed before both were written";
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"resources.json"});
}

TEST_F(SettingsFilesTest, SaveReplacesAReadOnlyTargetsContentsWithoutTruncatingItFirst) {
    // The rename replaces the file: an interrupted save never leaves it
    // half written, and a target that is itself read-only is no obstacle.
    write(files_.default_settings, "old settings");
    write(files_.resources, "old resources");
    // Replacing a file by rename needs write permission on the folder, not on the file itself.
    fs::permissions(files_.default_settings, fs::perms::owner_read);
    WorldToolApp app = new_world_tool_app(std::nullopt);
    ASSERT_TRUE(save_default_settings(app, files_));
    EXPECT_TRUE(read(files_.default_settings) == builtin_default_settings_text());
    expect_only_documents();
}

TEST_F(SettingsFilesTest, FailedReloadsShowTheirErrorAndLeaveTheStateAsItWas) {
    // The valid texts come from a full default app, since a document saved from the small one
    // would hold a zoom below the permitted range.
    const WorldToolApp saved_from = new_world_tool_app(std::nullopt);
    ASSERT_TRUE(save_default_settings(saved_from, files_));
    const std::string good_settings = read(files_.default_settings);
    const std::string good_resources = read(files_.resources);
    const std::string settings_abs = fs::absolute(files_.default_settings).string();
    const std::string resources_abs = fs::absolute(files_.resources).string();

    // Settings are read and parsed before resources, so the cases with a bad resources text need
    // good settings to get that far. In the first case the second comma is byte 12 of the line; in
    // the second the bad byte follows two spaces and a quote, giving column 4. For "\xc3(" the
    // lead byte is reported, not the bracket that fails to continue it.
    const struct {
        const char* name;
        std::string settings, resources;
        std::string error;  // empty: the reload succeeds
    } cases[] = {
        {"settings not JSON", "{\"seed\": 1,,}", good_resources,
         "failed to parse " + settings_abs + ": key must be a string at line 1 column 12"},
        {"settings not UTF-8", "{\"seed\":\n  \"\xff\"}", good_resources,
         "failed to read " + settings_abs + ": stream did not contain valid UTF-8 at line 2 column 4"},
        {"resources not UTF-8", good_settings, "\xc3(",
         "failed to read " + resources_abs + ": stream did not contain valid UTF-8 at line 1 column 1"},
        {"resources with a second value", good_settings, good_resources + "\n{}",
         "failed to parse " + resources_abs + ": trailing characters" + end_of(good_resources + "\n")},
        {"resources with trailing text", good_settings, good_resources + " x",
         "failed to parse " + resources_abs + ": trailing characters" + end_of(good_resources + " ")},
        {"resources wrong type", good_settings, "[]",
         "failed to parse " + resources_abs +
             ": invalid length 1, expected struct ResourceSettings with 3 elements at line 1 column 2"},
        {"trailing whitespace is fine", good_settings, good_resources + " \t\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(files_.default_settings, c.settings);
        write(files_.resources, c.resources);
        WorldToolApp app = testing::small_app();
        // Gives the app a computed output, so that a failed reload which wrongly invalidated
        // results would be noticed.
        testing::run_tab_stage(app, Tab::LandValue);
        ASSERT_TRUE(app.land_value.slot.output);
        const WorldSettings before = collect_world_settings(app);
        const std::uint64_t generation = app.settings_generation;
        app.settings_status = "earlier";
        const bool redraw = reload_settings_clicked(app, files_);
        if (c.error.empty()) {
            EXPECT_TRUE(redraw);
            EXPECT_EQ(app.settings_status, kReloadedStatus);
            EXPECT_FALSE(app.settings_error);
            // The checks below expect an untouched state, which a successful reload does not
            // leave.
            continue;
        }
        EXPECT_FALSE(redraw);
        EXPECT_EQ(app.settings_error, c.error);
        EXPECT_FALSE(app.settings_status);
        EXPECT_EQ(collect_world_settings(app), before);
        EXPECT_EQ(app.settings_generation, generation) << "nothing invalidated";
        EXPECT_TRUE(app.land_value.slot.output) << "outputs kept";
    }
}

TEST_F(SettingsFilesTest, AReloadRefusesAValueOutsideItsRowsRange) {
    const WorldToolApp saved_from = new_world_tool_app(std::nullopt);
    ASSERT_TRUE(save_default_settings(saved_from, files_));
    const std::string good_settings = read(files_.default_settings);
    const std::string good_resources = read(files_.resources);
    // Edits the first match only. If the text is absent, the expectation names it and replace then
    // throws on the npos position, so a case cannot run on unedited text. The searched values are
    // those of the shipped defaults and must follow them when they change.
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Both edited texts are still valid JSON of the right types, so they pass parsing and are
    // refused by the range checks, whose messages start with the path and have no "failed to
    // parse".
    const struct {
        std::string settings, resources, error;
    } cases[] = {
        {replaced(good_settings, "\"erosion_iterations\": 3", "\"erosion_iterations\": 1000000"), good_resources,
         fs::absolute(files_.default_settings).string() +
             ": `hydrology.erosion_iterations` is 1000000, outside its range 0 to 30"},
        {good_settings, replaced(good_resources, "\"frequency\": 0.24", "\"frequency\": 1.5"),
         fs::absolute(files_.resources).string() + ": `resources[iron].frequency` is 1.5, outside its range 0 to 1"},
    };
    for (const auto& c : cases) {
        write(files_.default_settings, c.settings);
        write(files_.resources, c.resources);
        WorldToolApp app = new_world_tool_app(std::nullopt);
        const WorldSettings before = collect_world_settings(app);
        EXPECT_FALSE(reload_settings_clicked(app, files_));
        EXPECT_EQ(app.settings_error, c.error);
        EXPECT_FALSE(app.settings_status);
        EXPECT_EQ(collect_world_settings(app), before) << "nothing applied";
    }
}

TEST_F(SettingsFilesTest, MissingOrUnreadableFilesGiveTheFileAndTheSystemsErrorText) {
    WorldToolApp app = new_world_tool_app(std::nullopt);
    const std::string settings_abs = fs::absolute(files_.default_settings).string();
    reload_settings_clicked(app, files_);
    EXPECT_EQ(app.settings_error, "failed to read " + settings_abs + ": No such file or directory (os error 2)");
    // A folder opens for reading without error and fails only at the first read, so this reaches a
    // different failure branch than the missing file does.
    fs::create_directories(files_.default_settings);  // a folder where the file should be
    reload_settings_clicked(app, files_);
    EXPECT_EQ(app.settings_error, "failed to read " + settings_abs + ": Is a directory (os error 21)");
}

TEST_F(SettingsFilesTest, TheResourcesFileReplacesAResourcesSectionOfTheSettingsDocument) {
    WorldToolApp app = new_world_tool_app(std::nullopt);
    app.resources.settings.tectonic_margin_width = 99.0f;
    ASSERT_TRUE(save_default_settings(app, files_));
    // A resources section inside the settings document is discarded.
    std::string text = read(files_.default_settings);
    // Inserted right after the opening brace, with a closing comma because other members follow.
    // Its 5.0 and empty lists differ from the 99 and the filled list in the resources file, so
    // either one leaking through would fail the checks.
    text.insert(1, "\n  \"resources\": {\"tectonic_margin_width\": 5.0, \"placement_profiles\": [], \"resources\": []},");
    write(files_.default_settings, text);
    const auto read_back = read_default_settings(files_);
    ASSERT_TRUE(read_back) << read_back.error();
    EXPECT_EQ(read_back->resources.tectonic_margin_width, 99.0f);
    EXPECT_EQ(read_back->resources.resources.size(), app.resources.settings.resources.size());
}

TEST(SettingsFiles, HoverTextsNameTheFilesActuallyUsed) {
    const SettingsFiles files{"/tmp/x/default_settings.json", "/tmp/x/resources.json"};
    EXPECT_EQ(save_hover_text(files), "Overwrite /tmp/x/default_settings.json with every setting currently in the UI.");
    EXPECT_EQ(reload_hover_text(files), "Discard the current settings and reload /tmp/x/default_settings.json.");
    const SettingsFiles builtin = builtin_settings_files();
    EXPECT_TRUE(builtin.default_settings.ends_with("/data/corvale/default_settings.json"));
    EXPECT_TRUE(builtin.resources.ends_with("/data/corvale/resources.json"));
    // Needs the source tree to be present where the tests run, as the paths are fixed at build
    // time.
    EXPECT_TRUE(fs::exists(builtin.default_settings)) << builtin.default_settings;
    // The paths are joined with a "/../" step and then normalized: a source folder "/a/lib" gives
    // "/a/data/corvale/default_settings.json".
    EXPECT_EQ(builtin.default_settings.find(".."), std::string::npos);
}

}  // namespace
}  // namespace corvale::viewer
