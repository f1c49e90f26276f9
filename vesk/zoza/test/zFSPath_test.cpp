// Path values: trailing separators, parent and child, leaf and extension.
#include "zFSPath.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(zFSPath, OneTrailingSeparatorIsDropped) {
    struct Row {
        const char* in;
        const char* stored;
        const char* copied; // a copy drops one more
    };
    const Row rows[] = {
        {"a/b/", "a/b", "a/b"},   {"/", "", ""}, {"a//", "a/", "a"},
        {"/a/b", "/a/b", "/a/b"}, {"", "", ""},  {"//", "/", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        zFSPath fromText(row.in);
        EXPECT_STREQ(fromText, row.stored);
        EXPECT_EQ(fromText.Length(), std::strlen(row.stored));
        zFSPath fromString{zString(row.in)};
        EXPECT_STREQ(fromString.Str(), row.stored);
        zFSPath copy(fromText);
        EXPECT_STREQ(copy, row.copied);
        zFSPath assigned("x/y");
        assigned = row.in;
        EXPECT_STREQ(assigned, row.stored);
        assigned = zString(row.in);
        EXPECT_STREQ(assigned, row.stored);
        assigned = fromText;
        EXPECT_STREQ(assigned, row.copied);
    }
    zFSPath none(static_cast<const char*>(nullptr));
    EXPECT_STREQ(none, "");
    zFSPath self("a/b");
    self = self;
    EXPECT_STREQ(self, "a/b");
}

TEST(zFSPath, AssignTakesTheGivenLength) {
    zFSPath p;
    p.Assign("abc/def/ghi", 8);
    EXPECT_STREQ(p, "abc/def");
    EXPECT_EQ(p.Length(), 7u);
    p.Assign("whole/", -1);
    EXPECT_STREQ(p, "whole");
    // A text taken from the path itself.
    p.Assign(p.Str() + 2, 3);
    EXPECT_STREQ(p, "ole");
    p.Assign(nullptr, 4);
    EXPECT_STREQ(p, "");
}

TEST(zFSPath, GoParent) {
    struct Row {
        const char* in;
        const char* parent;
    };
    const Row rows[] = {
        {"/a/b/c", "/a/b"}, //
        {"/a", ""},         //
        {"abc", ""},        //
        {"", ""},           //
        {"a//b", "a/"},     // an empty component is a component
        {"a/b/..", "a/b"},  // ".." is text, not resolved
        {"../x", ".."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.in);
        zFSPath p(row.in);
        EXPECT_STREQ(p.GoParent(), row.parent);
        EXPECT_EQ(p.Length(), std::strlen(row.parent));
    }
    zFSPath p("/a/b");
    p.GoParent();
    p.GoParent();
    EXPECT_STREQ(p.GoParent(), "");
}

TEST(zFSPath, GoChild) {
    struct Row {
        const char* path;
        const char* name;
        const char* result;
    };
    const Row rows[] = {
        {"/a/b", "/c", "/a/b/c"},    // the name's leading separator goes
        {"/a/b", "c/", "/a/b/c"},    // and its trailing one
        {"", "c", "/c"},             //
        {"/a/b", "c/d", "/a/b/c/d"}, //
        {"/a", "//c", "/a//c"},      // only one separator goes
        {"/a", "", "/a"},            // the appended separator is dropped again
        {"/a", "/", "/a/"},          // a lone separator is kept, one is dropped
        {"a", "..", "a/.."},         // ".." is text, not resolved
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + " + " + row.name);
        zFSPath p(row.path);
        EXPECT_STREQ(p.GoChild(row.name), row.result);
        EXPECT_EQ(p.Length(), std::strlen(row.result));
    }
    zFSPath p("/a");
    EXPECT_STREQ(p.GoChild(nullptr), "/a");
}

TEST(zFSPath, LeafAndExtension) {
    struct Row {
        const char* path;
        const char* leaf;
        const char* extension;
        const char* stripped;
    };
    const Row rows[] = {
        {"/a/b.txt", "b.txt", "txt", "/a/b"}, {"/a/b.tar.gz", "b.tar.gz", "gz", "/a/b.tar"},
        {"/a.d/b", "b", "", "/a.d/b"},        {".profile", ".profile", "profile", ""},
        {"name", "name", "", "name"},         {"dir/", "dir", "", "dir"},
        {"file.", "file.", "", "file"},       {"", "", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        zFSPath p(row.path);
        EXPECT_STREQ(p.GetLeaf(), row.leaf);
        EXPECT_STREQ(p.GetExtension(), row.extension);
        EXPECT_STREQ(zFSPath::GetExtension(row.path, -1), row.extension);
        EXPECT_STREQ(p.StripFileExtension(), row.stripped);
        EXPECT_EQ(p.Length(), std::strlen(row.stripped));
    }
    const char* text = "/x/y.mov";
    EXPECT_EQ(zFSPath::GetExtension(text, -1), text + 5); // points into the text
    EXPECT_STREQ(zFSPath::GetExtension("a.b/c.d", 3), "b/c.d");
    EXPECT_STREQ(zFSPath::GetExtension(nullptr, -1), "");
}

TEST(zFSPath, HasExtension) {
    struct Row {
        const char* path;
        const char* extension;
        bool has;
    };
    const Row rows[] = {
        {"x.mov", "mov", true}, {"x.MOV", "mov", false},   {"x.mov", "mo", false},  {"x", "", true},
        {"x.mov", "", false},   {"a.mov/x", "mov", false}, {nullptr, "mov", false}, {"x.mov", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path ? row.path : "(null)") + " / " +
                     (row.extension ? row.extension : "(null)"));
        EXPECT_EQ(zFSPath::HasExtension(row.path, row.extension), row.has);
    }
}

TEST(zFSPath, BackslashesBecomeSeparators) {
    char text[] = "C:\\media\\clip.mov";
    EXPECT_EQ(zFSPath::ConvertStringToLocalPathStyle(text, -1), text);
    EXPECT_STREQ(text, "C:/media/clip.mov");
    char partial[] = "a\\b\\c";
    zFSPath::ConvertStringToLocalPathStyle(partial, 2);
    EXPECT_STREQ(partial, "a/b\\c");
    EXPECT_EQ(zFSPath::ConvertStringToLocalPathStyle(nullptr, -1), nullptr);

    zFSPath p("dir\\sub\\file.txt");
    p.ConvertStringToLocalPathStyle();
    EXPECT_STREQ(p, "dir/sub/file.txt");
    EXPECT_STREQ(p.GetLeaf(), "file.txt");
    EXPECT_STREQ(zFSPath::DirectoryString(), "/");
    EXPECT_STREQ(zFSPath::fDirString, "/");
}

TEST(zFSPath, StripTrailingDirectoryDropsOneAtATime) {
    zFSPath p;
    p.Assign("a", 1);
    p.GoChild("b");
    p.GoChild("/");
    EXPECT_STREQ(p, "a/b/");
    p.StripTrailingDirectory();
    EXPECT_STREQ(p, "a/b");
    p.StripTrailingDirectory();
    EXPECT_STREQ(p, "a/b");
}

} // namespace
