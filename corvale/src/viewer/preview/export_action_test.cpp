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
        dir_ = fs::temp_directory_path() / ("vennick_export_action_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    fs::path previous_, dir_;
};

TEST_F(ExportAction, MissingInputShowsItsMessageAndNoPath) {
    WorldToolApp app = testing::small_app(64, 64, 64, 7);
    app.current_tab = Tab::Elevation;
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
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST_F(ExportAction, WriteFailureShowsTheErrorAndNoPath) {
    WorldToolApp app = testing::small_app(64, 64, 64, 42);
    ASSERT_TRUE(testing::drive_until(app, [&] { return app.tectonic_plates.slot.output.has_value(); }));
    fs::create_directory("tectonic_plates_seed_42_world_64x64.png");  // a directory where the file should go
    app.export_path = "old.png";
    EXPECT_FALSE(export_current_tab(app));
    ASSERT_TRUE(app.export_error);
    EXPECT_NE(app.export_error->find("tectonic_plates_seed_42_world_64x64.png"), std::string::npos);
    EXPECT_FALSE(app.export_path);
}

}  // namespace
}  // namespace corvale::viewer
