// Inputs made once for the build tree: a command runs once whoever asks, and a command that fails
// leaves nothing that a later process could take for its file.
#include "FixtureFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A mark no earlier run left in the build tree's folder.
std::string FreshMark() {
    return std::to_string(getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// Files of the fixture folder whose names hold the text.
int FilesNamed(const std::string& text) {
    int n = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(halvane_test::FixtureFolder(), ignored))
        if (entry.path().filename().string().find(text) != std::string::npos) ++n;
    return n;
}

TEST(FixtureFiles, ACommandRunsOnceAndItsFileIsFoundAfterwards) {
    char folder[] = "/tmp/fixturefiles-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string runs = std::string(folder) + "/runs";
    const std::string mark = FreshMark();
    const std::string command = "echo run >> '" + runs + "' && printf '" + mark + "' > \"$OUT\"";
    std::string why;
    const std::string first = halvane_test::FixtureFile(command, ".txt", &why);
    ASSERT_FALSE(first.empty()) << why;
    const std::string second = halvane_test::FixtureFile(command, ".txt", &why);
    EXPECT_EQ(second, first);
    EXPECT_EQ(Text(runs), "run\n") << "the command ran again for a file made before";
    EXPECT_EQ(fs::path(first).parent_path(), fs::path(halvane_test::FixtureFolder()));
    EXPECT_EQ(fs::path(first).extension(), ".txt");
    EXPECT_EQ(Text(first), mark);
    // Another extension is another file, made by its own run.
    const std::string other = halvane_test::FixtureFile(command, ".dat", &why);
    ASSERT_FALSE(other.empty()) << why;
    EXPECT_NE(other, first);
    EXPECT_EQ(Text(runs), "run\nrun\n");
    std::error_code ignored;
    fs::remove(first, ignored);
    fs::remove(other, ignored);
    fs::remove_all(folder, ignored);
}

TEST(FixtureFiles, AFailedCommandLeavesNoFileAndSaysWhatFailed) {
    const std::string mark = FreshMark();
    struct Case {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        {"half a file, then a failure", "printf '" + mark + "' > \"$OUT\"; echo cannot go on; exit 3"},
        {"success without a file", "echo '" + mark + "' > /dev/null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_EQ(halvane_test::FixtureFile(c.command, ".bin", &why), "");
        EXPECT_NE(why.find(c.command), std::string::npos) << why;
        EXPECT_EQ(FilesNamed(".making-" + std::to_string(getpid())), 0) << "a half-made file was left";
        // Asked again, the command runs again rather than finding anything.
        why.clear();
        EXPECT_EQ(halvane_test::FixtureFile(c.command, ".bin", &why), "");
        EXPECT_FALSE(why.empty());
    }
    std::string why;
    EXPECT_EQ(halvane_test::FixtureFile("printf x > \"$OUT\"; echo the tool said this; exit 3", ".bin", &why),
              "");
    EXPECT_NE(why.find("the tool said this"), std::string::npos) << why;
}

} // namespace
