/*
 * Checks how a folder of JSON definition files becomes a list of GoodDef records, going through
 * real files on disk. Most tests build a TempDataDir, fill "halvane/goods" under it, call
 * read_goods and compare either the ids that came back or the whole error chain, outermost line
 * first. Where the order or the number of reads matters, a log Capture is created after the files
 * are written and before the call, so its events show which files were reached. The file name rule
 * and the nesting limit are tested directly, without a folder.
 */
#include "pellmark/src/definition_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pellmark/src/good_json.hpp"
#include "pellmark/src/test_folder.hpp"
#include "platform/log.hpp"

namespace pellmark {
namespace {

namespace fs = std::filesystem;
using platform::log::Level;
using testing::TempDataDir;

// Builds a complete good on one line, with the braces doubled because fmt would otherwise take
// them as placeholders. The length matters to the column numbers expected below: good("a") is 53
// bytes, so a byte straight after it stands at column 54.
std::string good(std::string_view id) {
    return fmt::format(R"({{"id":"{}","name":"{}","category":"raw","base_price":1}})", id, id);
}

std::vector<std::string> ids(const std::vector<GoodDef>& goods) {
    std::vector<std::string> out;
    for (const GoodDef& g : goods) out.push_back(g.id);
    return out;
}

// Reads the goods folder of `tmp` as the loaders do.
platform::Result<std::vector<GoodDef>> read_goods(const TempDataDir& tmp) {
    return read_definition_folder_in<GoodDef>(tmp.path(), kGoodsFolder);
}

TEST(DefinitionFileName, ExtensionMustBeExactlyJson) {
    // The match is on case and on the last extension, so "a.b.json" is kept and "grain.json.bak"
    // is not. A name whose only dot is the leading one has no extension, which drops ".json",
    // while "..json" has a stem of one dot and is kept.
    const struct {
        const char* name;
        bool kept;
    } cases[] = {
        {"grain.json", true},      {"a.b.json", true},   {"wheat.extra.json", true}, {"..json", true},
        {"grain.JSON", false},     {".json", false},     {"grain.json.bak", false},  {"notes.txt", false},
        {"json", false},           {"grain.", false},    {"grain.jsonx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_definition_file_name(c.name), c.kept) << c.name;
}

TEST(ReadDefinitionFolder, MissingFolderNamesTheJoinedPath) {
    TempDataDir tmp;
    auto r = read_goods(tmp);
    ASSERT_FALSE(r);
    // Written out rather than taken from kGoodsFolder, so a change of that constant shows up here.
    const fs::path folder = tmp.path() / "halvane/goods";
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to read directory " + folder.native(),
                                                           "No such file or directory"}));
}

TEST(ReadDefinitionFolder, FolderWithoutDefinitionFilesIsEmptyAndSilent) {
    TempDataDir tmp;
    tmp.write("halvane/goods/notes.txt", "hello");
    // The two skipped files below hold broken JSON on purpose: if either were read, the call would
    // fail instead of giving an empty list.
    tmp.write("halvane/goods/grain.JSON", "{");
    tmp.write("halvane/goods/.json", "{");
    platform::log::Capture capture;
    auto r = read_goods(tmp);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_TRUE(r->empty());
    EXPECT_TRUE(capture.with_message("loading definitions").empty());
    EXPECT_TRUE(capture.with_message("loaded definitions").empty());
}

TEST(ReadDefinitionFolder, ReadsInByteOrderOfNamesAndSkipsOtherEntries) {
    TempDataDir tmp;
    // Byte order puts upper case first, and "item10" before "item2" because '1' sorts below '2';
    // no number or locale ordering is applied.
    for (const char* name : {"b", "a", "C", "item10", "item2", "wheat.extra"})
        tmp.write(fmt::format("halvane/goods/{}.json", name), good(name));
    tmp.write("halvane/goods/notes.txt", "{");
    tmp.write("halvane/goods/grain.json.bak", "{");
    auto r = read_goods(tmp);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(ids(*r), (std::vector<std::string>{"C", "a", "b", "item10", "item2", "wheat.extra"}));
}

TEST(ReadDefinitionFolder, EmitsOneDebugAndOneInfoEventPerFileInOrder) {
    TempDataDir tmp;
    // Written before a.json, so the expected order cannot come from the order of creation.
    const fs::path b = tmp.write("halvane/goods/b.json", good("b"));
    const fs::path a = tmp.write("halvane/goods/a.json", good("a"));
    platform::log::Capture capture;
    ASSERT_TRUE(read_goods(tmp));

    std::vector<std::string> seen;
    for (const auto& e : capture.events()) {
        // Events of other targets may be captured too and would break the exact comparison of
        // `seen`.
        if (e.target != "pellmark") continue;
        // Stops the test here, since the next lines index fields[0].
        ASSERT_EQ(e.fields.size(), 1u);
        EXPECT_EQ(e.fields[0].name, "path");
        // Any message other than "loading definitions" has to be at Info; the comparison of `seen`
        // then pins down which messages came.
        EXPECT_EQ(e.level, e.message == "loading definitions" ? Level::Debug : Level::Info);
        seen.push_back(e.message + " " + e.fields[0].value.text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"loading definitions " + a.native(), "loaded definitions " + a.native(),
                                              "loading definitions " + b.native(), "loaded definitions " + b.native()}));
}

TEST(ReadDefinitionFolder, FirstFailureInSortedOrderEndsTheCall) {
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes
        std::string file;                                         // the file named in the error
        std::vector<std::string> chain_tail;                      // lines after "failed to ... <path>"
        // Chooses the outermost line: true expects "failed to read", for bytes that never reach
        // the parser, false expects "failed to parse".
        bool read_failure;
    } cases[] = {
        {"two broken files: the first in byte order",
         {{"b.json", "{"}, {"a.json", good("a")}, {"C.json", "{\"id\":"}},
         "C.json",
         {"EOF while parsing a value at line 1 column 6"},
         false},
        {"trailing value",
         {{"a.json", good("a") + "{}"}},
         "a.json",
         {"trailing characters at line 1 column 54"},
         false},
        {"trailing character after whitespace",
         {{"a.json", good("a") + " \n x"}},
         "a.json",
         {"trailing characters at line 2 column 2"},
         false},
        {"empty file", {{"a.json", ""}}, "a.json", {"EOF while parsing a value at line 1 column 0"}, false},
        {"blank file", {{"a.json", " \n\t"}}, "a.json", {"EOF while parsing a value at line 2 column 1"}, false},
        {"byte-order mark", {{"a.json", "\xEF\xBB\xBF" + good("a")}}, "a.json", {"expected value at line 1 column 1"}, false},
        {"invalid UTF-8 is a read failure",
         {{"a.json", "{\"id\":\"gr\xFF\"}"}, {"b.json", "{"}},
         "a.json",
         {"stream did not contain valid UTF-8"},
         true},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so files of an earlier case cannot be picked up.
        TempDataDir tmp;
        for (const auto& [name, bytes] : c.files) tmp.write("halvane/goods/" + name, bytes);
        platform::log::Capture capture;
        auto r = read_goods(tmp);
        ASSERT_FALSE(r) << c.what;
        const fs::path file = tmp.path() / "halvane/goods" / c.file;
        std::vector<std::string> chain{(c.read_failure ? "failed to read " : "failed to parse ") + file.native()};
        chain.insert(chain.end(), c.chain_tail.begin(), c.chain_tail.end());
        EXPECT_EQ(r.error().chain(), chain) << c.what;
        // Nothing after the failing file was read.
        for (const auto& e : capture.with_message("loading definitions"))
            EXPECT_LE(e.field("path")->text(), file.native()) << c.what;
        // The failing file logs that it is loading but never that it is loaded, so the count stays
        // below the number of files even when the last one fails.
        EXPECT_TRUE(capture.with_message("loaded definitions").size() < c.files.size()) << c.what;
    }
}

TEST(ReadDefinitionFolder, SubFolderNamedJsonFailsToRead) {
    TempDataDir tmp;
    tmp.write("halvane/goods/a.json", good("a"));
    // Its name passes the extension rule, so the folder is treated as a definition file and fails
    // the call rather than being skipped. It sorts after a.json, which is read first without
    // trouble.
    const fs::path old = tmp.mkdir("halvane/goods/old.json");
    tmp.mkdir("halvane/goods/archive");  // no extension: skipped
    auto r = read_goods(tmp);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to read " + old.native(), "Is a directory"}));
}

TEST(ReadDefinitionFolder, DanglingLinkFailsToRead) {
    TempDataDir tmp;
    tmp.mkdir("halvane/goods");
    const fs::path link = tmp.path() / "halvane/goods/gone.json";
    // Creating a link does not check its target, so this succeeds although nothing is there. The
    // error names the link, not the target.
    fs::create_symlink(tmp.path() / "nothing-here", link);
    auto r = read_goods(tmp);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to read " + link.native(), "No such file or directory"}));
}

TEST(ReadDefinitionFolder, OnlyRegularFilesOfAFewMiBAreRead) {
    // A FIFO read as a file would block the load for ever, a link to
    // /dev/zero would end in an allocation failure.
    struct Case {
        const char* what;
        // Creates the entry and returns its path, which the error has to name.
        std::function<fs::path(TempDataDir&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"fifo",
         [](TempDataDir& tmp) {
             const fs::path p = tmp.path() / "halvane/goods/x.json";
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         "not a regular file"},
        {"link to /dev/zero",
         [](TempDataDir& tmp) {
             const fs::path p = tmp.path() / "halvane/goods/x.json";
             fs::create_symlink("/dev/zero", p);
             return p;
         },
         "not a regular file"},
        {"file past the cap",
         [](TempDataDir& tmp) {
             const fs::path p = tmp.path() / "halvane/goods/x.json";
             // The cap itself is 4 * 1024 * 1024 = 4194304 bytes, and this file is one byte
             // longer. The inner write runs first and returns the path; resize_file then extends
             // the file with zero bytes.
             fs::resize_file(tmp.write("halvane/goods/x.json", "["), (std::uintmax_t{4} << 20) + 1);
             return p;
         },
         "larger than 4 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataDir tmp;
        // Needed before `make`, because neither mkfifo nor create_symlink creates parent folders.
        tmp.mkdir("halvane/goods");
        const fs::path file = c.make(tmp);
        auto r = read_goods(tmp);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().chain(), (std::vector<std::string>{"failed to read " + file.native(), c.reason}));
    }
    // A link to a regular file is read as the file.
    TempDataDir tmp;
    // Kept outside the goods folder, so the record can only arrive through the link.
    const fs::path target = tmp.write("elsewhere/a.json", good("a"));
    tmp.mkdir("halvane/goods");
    fs::create_symlink(target, tmp.path() / "halvane/goods/a.json");
    auto r = read_goods(tmp);
    ASSERT_TRUE(r) << r.error().full();
    EXPECT_EQ(ids(*r), std::vector<std::string>{"a"});
}

TEST(ReadDefinitionFolder, NonUtf8NamesAreShownWithReplacementCharacters) {
    TempDataDir tmp;
    // The byte FF can never occur in UTF-8. The content is broken too, so that one call shows the
    // name both in the error and in the log event.
    tmp.write("halvane/goods/gr\xFF.json", "{");
    platform::log::Capture capture;
    auto r = read_goods(tmp);
    ASSERT_FALSE(r);
    const std::string shown = (tmp.path() / "halvane/goods").native() + "/gr\xEF\xBF\xBD.json";
    EXPECT_EQ(r.error().outermost(), "failed to parse " + shown);
    auto events = capture.with_message("loading definitions");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].field("path")->text(), shown);
}

TEST(ReadDefinitionFolder, NestingLimit) {
    // The outermost value is level 1; 127 levels are read, 128 are refused.
    auto nested = [](int levels) {
        // levels - 1 arrays inside the record object, under an ignored key.
        std::string inner = std::string(levels - 1, '[') + std::string(levels - 1, ']');
        return R"({"id":"a","name":"A","category":"raw","base_price":1,"note":)" + inner + "}";
    };
    EXPECT_TRUE(parse_definition<GoodDef>(nested(127)));
    auto deep = parse_definition<GoodDef>(nested(128));
    ASSERT_FALSE(deep);
    EXPECT_TRUE(deep.error().full().starts_with("recursion limit exceeded at line 1 column ")) << deep.error().full();
}

}  // namespace
}  // namespace pellmark
