/*
 * Runs the export against real files in a temporary working directory. Each test builds a small
 * app, drives the stages it needs until their output exists, and then exports directly or through
 * request_export and export_step. The checks cover the returned value, the file on disk, and that
 * export_path and export_error replace each other.
 */
#include "corvale/src/viewer/preview/export_action.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "corvale/src/viewer/testing/test_app.hpp"

namespace corvale::viewer {
namespace {

namespace fs = std::filesystem;

// Exports land in the working directory: run them in a fresh one.
class ExportAction : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("vennick_export_action_" + std::to_string(::getpid()));
        // Clears what a broken-off run with the same process id may have left.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The working directory is restored before the removal, because some platforms refuse to
        // delete a directory that is in use.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    fs::path previous_, dir_;
};

TEST_F(ExportAction, MissingInputShowsItsMessageAndNoPath) {
    // No stage has been driven here, so the elevation tab has nothing to render.
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    app.current_tab = Tab::Elevation;
    // Stale values are planted before the call to show that the failed export clears them.
    app.export_path = "old.png";
    EXPECT_FALSE(export_current_tab(app));
    ASSERT_TRUE(app.export_error);
    EXPECT_NE(app.export_error->find("export"), std::string::npos) << *app.export_error;
    EXPECT_FALSE(app.export_path);
}

TEST_F(ExportAction, WritesTheTabUnderItsFileName) {
    WorldToolApp app = testing::small_app(64, 64, 64, 42);
    app.current_tab = Tab::Elevation;
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.elevation.slot.output.has_value(); }));
    app.export_error = "old";
    ASSERT_TRUE(export_current_tab(app));
    EXPECT_EQ(app.export_path, "elevation_seed_42_world_64x64.png");
    EXPECT_FALSE(app.export_error);
    std::ifstream png("elevation_seed_42_world_64x64.png", std::ios::binary);
    char magic[8] = {};
    png.read(magic, 8);
    // A PNG file starts with a non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(ExportAction, WriteFailureShowsTheErrorAndNoPath) {
    WorldToolApp app = testing::small_app(64, 64, 64, 42);
    // The tab is left as small_app sets it; the expected file name shows that this is the tectonic
    // plates tab.
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.tectonic_plates.slot.output.has_value(); }));
    fs::create_directory("tectonic_plates_seed_42_world_64x64.png");  // a directory where the file should go
    app.export_path = "old.png";
    EXPECT_FALSE(export_current_tab(app));
    ASSERT_TRUE(app.export_error);
    EXPECT_NE(app.export_error->find("tectonic_plates_seed_42_world_64x64.png"), std::string::npos);
    EXPECT_FALSE(app.export_path);
}

// The click is answered first: one frame shows "Saving {file}…" and writes
// nothing; the write comes on the next, for the tab that was clicked.
TEST_F(ExportAction, SavingShowsForAFrameBeforeTheWrite) {
    WorldToolApp app = testing::small_app(64, 64, 64, 42);
    app.current_tab = Tab::Elevation;
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.elevation.slot.output.has_value(); }));
    // Without a click the step does nothing.
    EXPECT_EQ(export_step(app), ExportStep::idle);
    app.export_path = "old.png";
    request_export(app);
    ASSERT_TRUE(app.export_pending);
    EXPECT_EQ(app.export_pending->file_name, "elevation_seed_42_world_64x64.png");
    EXPECT_FALSE(app.export_path);

    EXPECT_EQ(export_step(app), ExportStep::show_saving);
    EXPECT_FALSE(fs::exists("elevation_seed_42_world_64x64.png"));
    ASSERT_TRUE(app.export_pending);

    app.current_tab = Tab::TectonicPlates;  // moved on meanwhile
    EXPECT_EQ(export_step(app), ExportStep::written);
    EXPECT_FALSE(app.export_pending);
    EXPECT_EQ(app.export_path, "elevation_seed_42_world_64x64.png");
    EXPECT_TRUE(fs::exists("elevation_seed_42_world_64x64.png"));
    EXPECT_EQ(app.current_tab, Tab::TectonicPlates);
    // The write used up the request, so later frames do not write the file again.
    EXPECT_EQ(export_step(app), ExportStep::idle);
}

}  // namespace
}  // namespace corvale::viewer
