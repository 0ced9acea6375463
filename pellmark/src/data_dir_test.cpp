/*
 * Tests the choice of the data folder, first on made-up candidates in a temporary directory and
 * then on the real executable and source tree. The last two tests load goods through the relative
 * fallback, which means changing the working folder of the whole process for a moment.
 */
#include "pellmark/src/data_dir.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "pellmark/src/goods.hpp"
#include "pellmark/src/test_folder.hpp"
#include "platform/log.hpp"

namespace pellmark {
namespace {

namespace fs = std::filesystem;
using testing::TempDataDir;

TEST(ChooseDataDir, FirstExistingDirectoryWins) {
    TempDataDir tmp;
    const fs::path beside_exe = tmp.mkdir("bin/data");
    const fs::path source = tmp.mkdir("repo/pellmark/../data");
    // On disk, "pellmark/.." resolves only while pellmark itself exists, so without this folder
    // the source candidate would not count as a directory.
    tmp.mkdir("repo/pellmark");
    const fs::path file_named_data = tmp.write("other/data", "not a folder");
    const fs::path missing = tmp.path() / "nowhere/data";
    fs::create_directory_symlink(beside_exe, tmp.path() / "linked");

    const struct {
        const char* what;
        std::vector<fs::path> candidates;
        fs::path expected;
    } cases[] = {
        {"executable folder before source tree", {beside_exe, source}, beside_exe},
        {"missing executable folder", {missing, source}, source},
        {"a file named data is passed over", {file_named_data, source}, source},
        {"a link to a folder passes", {tmp.path() / "linked", source}, tmp.path() / "linked"},
        {"nothing passes: relative fallback", {missing, file_named_data}, fs::path("data")},
        {"no candidates", {}, fs::path("data")},
    };
    // For the link case the expected path is the link itself, not the folder it points to:
    // candidates are returned as given.
    for (const auto& c : cases) EXPECT_EQ(choose_data_dir(c.candidates), c.expected) << c.what;
}

TEST(ChooseDataDir, SourceCandidateKeepsItsDotDotPart) {
    const fs::path source = source_tree_data_dir();
    EXPECT_EQ(source.filename(), "data");
    EXPECT_EQ(source.parent_path().filename(), "..");
    // Compares the native text, because path equality works element by element and would overlook
    // a doubled slash.
    EXPECT_EQ(choose_data_dir({source}).native(), source.native());
}

TEST(ResolveDataDir, TestProgramsUseTheSourceTreeAndLogIt) {
    // Nothing named data sits beside the test program, so the source tree's
    // folder is the answer, unnormalised.
    auto exe = executable_data_dir();
    ASSERT_TRUE(exe.has_value());
    EXPECT_EQ(exe->parent_path(), fs::canonical("/proc/self/exe").parent_path());
    // A precondition: a data folder here would take precedence over the source tree and change the
    // answer below.
    ASSERT_FALSE(fs::exists(*exe));

    platform::log::Capture capture;
    const fs::path resolved = resolve_data_dir();
    EXPECT_EQ(resolved.native(), source_tree_data_dir().native());
    EXPECT_TRUE(fs::is_directory(resolved / "halvane/goods"));

    auto events = capture.with_message("resolved data folder");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, platform::log::Level::Info);
    EXPECT_EQ(events[0].target, "pellmark");
    ASSERT_NE(events[0].field("path"), nullptr);
    EXPECT_EQ(events[0].field("path")->text(), resolved.native());
}

TEST(ResolveDataDir, RelativeFallbackReadsFromTheWorkingFolder) {
    TempDataDir tmp;
    tmp.write("data/halvane/goods/salt.json", R"({"id":"salt","name":"Salt","category":"raw","base_price":4})");
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    auto goods = load_goods_from(choose_data_dir({tmp.path() / "missing"}));
    // Restored before the assertions, since a failing ASSERT returns at once and would leave later
    // tests in a temporary folder. The load must come before this line, as its path is relative.
    fs::current_path(before);

    ASSERT_TRUE(goods) << goods.error().full();
    ASSERT_EQ(goods->size(), 1u);
    EXPECT_EQ((*goods)[0].id, "salt");
}

TEST(ResolveDataDir, RelativeFallbackWithoutAFolderNamesTheRelativePath) {
    TempDataDir tmp;
    const fs::path before = fs::current_path();
    fs::current_path(tmp.path());
    // With no candidates the path stays relative, so the error shows data/halvane/goods without
    // the working folder in front.
    auto goods = load_goods_from(choose_data_dir({}));
    fs::current_path(before);

    ASSERT_FALSE(goods);
    EXPECT_EQ(goods.error().chain(),
              (std::vector<std::string>{"failed to read directory data/halvane/goods", "No such file or directory"}));
}

}  // namespace
}  // namespace pellmark
