#include "CDirectory.h"
#include "CFile.h"
#include "CPath.h"
#include "CString.h"
#include "KivStreamTestSupport.h"
#include "RObject.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace Orvelle::Kiv;
using namespace Orvelle::Kiv::Test;

namespace {

constexpr const char* kNull = "<null>";

RObject<CString> Text(const std::string& text) {
    return RObject<CString>(text != kNull ? new CString(text.c_str()) : nullptr);
}

// The result as text, kNull for a null result; the caller's reference is released.
std::string Show(CString* result) {
    RObject<CString> held(result);
    return result != nullptr ? std::string(result->GetChars()) : std::string(kNull);
}

struct OneArgument {
    const char* path;
    const char* expected;
};

TEST(PathTest, DirectoryName) {
    const OneArgument cases[] = {
        {"/a/b/c.txt", "/a/b"}, {"/file", "/"},     {"file", ""},     {"/", kNull},   {"", kNull},
        {"a/b/", "a/b"},        {"C:/x/y", "C:/x"}, {"C:file", "C:"}, {"C:/", kNull}, {"//server", "//"},
        {"a\\b\\c", "a\\b"},    {kNull, kNull},
    };
    for (const OneArgument& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, Show(CPath::GetDirectoryName(Text(c.path))));
    }
}

TEST(PathTest, FileNameAndExtension) {
    struct Case {
        const char* path;
        const char* name;
        const char* bare;
        const char* extension;
    };
    const Case cases[] = {
        {"/a/b.c", "b.c", "b", ".c"},
        {"C:name", "name", "name", kNull},
        {"a/b/", "", "", kNull},
        {"/a/b.tar.gz", "b.tar.gz", "b.tar", ".gz"},
        {"/a/.profile", ".profile", "", ".profile"},
        {".profile", ".profile", "", ".profile"},
        {"/a/b.", "b.", "b", kNull},
        {"/a.b/c", "c", "c", kNull},
        {"x\\y.z", "y.z", "y", ".z"},
        {"plain", "plain", "plain", kNull},
        {"/d/\xC3\xA9t\xC3\xA9.mov", "\xC3\xA9t\xC3\xA9.mov", "\xC3\xA9t\xC3\xA9", ".mov"},
        {kNull, kNull, kNull, kNull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.name, Show(CPath::GetFileName(Text(c.path))));
        EXPECT_EQ(c.bare, Show(CPath::GetFileNameWithoutExtension(Text(c.path))));
        EXPECT_EQ(c.extension, Show(CPath::GetExtension(Text(c.path))));
    }
}

struct TwoArguments {
    std::string first;
    std::string second;
    std::string expected;
};

TEST(PathTest, Combine) {
    const std::string long1022(1022, 'p');
    const TwoArguments cases[] = {
        {"/a", "b", "/a/b"},
        {"/a/", "b", "/a/b"},
        {"/a", "/b", "/a/b"},
        {"a\\", "b", "a\\b"},
        {"a", "\\b", "a\\b"},
        {"C:", "b", "C:b"},
        {"", "b", "b"},
        {"/a", "", "/a"},
        {"", "", ""},
        {long1022, "q", kNull},                               // 1,024 characters with the separator
        {long1022.substr(1), "q", long1022.substr(1) + "/q"}, // 1,023
        {long1022 + "/", "q", kNull},                         // 1,024 without an added separator
        {kNull, "b", kNull},
        {"a", kNull, kNull},
    };
    for (const TwoArguments& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 20) + " + " + c.second);
        EXPECT_EQ(c.expected, Show(CPath::Combine(Text(c.first), Text(c.second))));
    }
}

TEST(PathTest, AddExtension) {
    const std::string long1019(1019, 'm');
    const TwoArguments cases[] = {
        {"movie", "mov", "movie.mov"},
        {"movie", ".mov", "movie.mov"},
        {"movie", "", "movie."},
        {"movie", kNull, "movie"},
        {"", "mov", ".mov"},
        {long1019, "mov", long1019 + ".mov"}, // 1,023 characters
        {long1019, "mov2", kNull},            // 1,024
        {long1019 + "mmmmm", kNull, kNull},   // a path of 1,024 characters
        {kNull, "mov", kNull},
    };
    for (const TwoArguments& c : cases) {
        SCOPED_TRACE(c.first.substr(0, 20) + " + " + c.second);
        EXPECT_EQ(c.expected, Show(CPath::AddExtension(Text(c.first), Text(c.second))));
    }
}

using FilesAndDirectoriesTest = TempFolderTest;

TEST_F(FilesAndDirectoriesTest, Existence) {
    WriteFile(PathOf("file"), "x");
    mkdir(PathOf("folder").c_str(), 0755);
    ASSERT_EQ(0, symlink(PathOf("folder").c_str(), PathOf("link").c_str()));
    ASSERT_EQ(0, symlink(PathOf("gone").c_str(), PathOf("dangling").c_str()));
    struct Case {
        std::string path;
        bool file, directory;
    };
    const Case cases[] = {
        {PathOf("file"), true, false},
        {PathOf("folder"), false, true},
        {PathOf("link"), false, true},
        {PathOf("dangling"), false, false},
        {PathOf("missing"), false, false},
        {"/dev/null", true, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        RObject<CString> path(new CString(c.path.c_str()));
        EXPECT_EQ(c.file, CFile::Exists(path));
        EXPECT_EQ(c.directory, CDirectory::Exists(path));
    }
    EXPECT_FALSE(CFile::Exists(nullptr));
    EXPECT_FALSE(CDirectory::Exists(nullptr));
}

TEST_F(FilesAndDirectoriesTest, CreatingDirectoriesWithTheirParents) {
    LogCapture& log = LogCapture::Instance();
    RObject<CString> deep(new CString(PathOf("x/y/z").c_str()));
    const size_t mark = log.Mark();
    EXPECT_TRUE(CDirectory::CreateDirectory(deep));
    EXPECT_TRUE(CDirectory::Exists(deep));
    EXPECT_TRUE(CDirectory::CreateDirectory(deep)); // already there
    RObject<CString> trailing(new CString(PathOf("t/u/").c_str()));
    EXPECT_TRUE(CDirectory::CreateDirectory(trailing));
    EXPECT_TRUE(CDirectory::Exists(trailing));
    RObject<CString> backslashes(new CString(PathOf("v\\w").c_str()));
    EXPECT_TRUE(CDirectory::CreateDirectory(backslashes));
    EXPECT_EQ("", log.Since(mark));

    EXPECT_FALSE(CDirectory::CreateDirectory(nullptr));
    RObject<CString> empty(new CString(""));
    EXPECT_FALSE(CDirectory::CreateDirectory(empty));
}

TEST_F(FilesAndDirectoriesTest, CreationFailuresAreLogged) {
    WriteFile(PathOf("file"), "x");
    struct Case {
        std::string path;
        const char* line;
    };
    const Case cases[] = {
        {PathOf("file"), "CDirectory::CreateDirectory: Unknown error: 17\n"},
        // The parents are made first, so the file in the way is what fails.
        {PathOf("file/sub/more"), "CDirectory::CreateDirectory: Unknown error: 17\n"},
        {PathOf(std::string(300, 'n')), "CDirectory::CreateDirectory: RESULT_PATH_NAME_TOO_LONG\n"},
        {"/" + std::string(5000, 'd') + "/" + std::string(5000, 'e'),
         "CDirectory::CreateDirectory: RESULT_PATH_NAME_TOO_LONG\n"},
        {"/proc/kivtest", "CDirectory::CreateDirectory: RESULT_PATH_DOES_NOT_EXIST\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 60));
        const size_t mark = LogCapture::Instance().Mark();
        RObject<CString> path(new CString(c.path.c_str()));
        EXPECT_FALSE(CDirectory::CreateDirectory(path));
        EXPECT_EQ(c.line, LogCapture::Instance().Since(mark));
    }
    EXPECT_EQ("x", ReadFile(PathOf("file")));
}

} // namespace
