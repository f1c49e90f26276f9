// Listing, testing and creating directories.
#include "zDirectory.h"
#include "zDirectory_posix.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_directory_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir((dir + "/sub2").c_str(), 0755), 0);
        std::ofstream(dir + "/a.txt") << "a";
        std::ofstream(dir + "/b.mov") << "b";
        std::ofstream(dir + "/c") << "c";
        ASSERT_EQ(symlink((dir + "/sub").c_str(), (dir + "/link").c_str()), 0);
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Name -> directory flag of every entry listed from the current position.
    static std::map<std::string, bool> ListAll(zDirectory& lister, bool fullPath) {
        std::map<std::string, bool> entries;
        zString name;
        unsigned attributes = 0;
        while (lister.GetNextFile(name, &attributes, fullPath) == 0)
            entries[name.Str()] = (attributes & zDirectory::kIsDirectory) != 0;
        return entries;
    }

    std::string dir;
};

TEST_F(DirectoryTest, ListsEveryEntryWithDotsMarkedAsDirectories) {
    std::unique_ptr<zDirectory> lister(zDirectory::Factory());
    ASSERT_EQ(lister->Open(dir.c_str()), 0);
    const std::map<std::string, bool> expected = {
        {".", true},      {"..", true},     {"sub", true},
        {"sub2", true},   {"link", true}, // a link to a folder opens as one
        {"a.txt", false}, {"b.mov", false}, {"c", false},
    };
    EXPECT_EQ(ListAll(*lister, false), expected);
    // The end of the listing is -1 and stays so.
    zString name;
    unsigned attributes = 7;
    EXPECT_EQ(lister->GetNextFile(name, &attributes, false), -1);
    EXPECT_EQ(attributes, 0u);

    // Again from the first entry, now with full paths.
    ASSERT_EQ(lister->Restart(), 0);
    std::map<std::string, bool> full;
    for (const auto& [entry, isDir] : expected)
        full[dir + "/" + entry] = isDir;
    EXPECT_EQ(ListAll(*lister, true), full);
    EXPECT_EQ(lister->Close(), 0);
    EXPECT_EQ(lister->GetNextFile(name, &attributes, false), -1);
}

TEST_F(DirectoryTest, EntryForIndexCountsOnlyEntriesNotSkipped) {
    zDirectory_posix lister;
    ASSERT_EQ(lister.Open(dir.c_str()), 0);
    std::set<std::string> files;
    zString name;
    for (int i = 0; i < 3; ++i) {
        // Each call reads on from where the last one stopped.
        ASSERT_EQ(lister.EntryForIndex(0, name, false, zDirectory::kIsDirectory), 0);
        files.insert(name.Str());
    }
    EXPECT_EQ(files, (std::set<std::string>{"a.txt", "b.mov", "c"}));
    EXPECT_EQ(lister.EntryForIndex(0, name, false, zDirectory::kIsDirectory), -1);

    ASSERT_EQ(lister.Restart(), 0);
    EXPECT_EQ(lister.EntryForIndex(2, name, true, zDirectory::kIsDirectory), 0);
    EXPECT_TRUE(name.StartsWith((dir + "/").c_str()));
    EXPECT_EQ(files.count(name.Str() + dir.size() + 1), 1u);
    EXPECT_EQ(lister.EntryForIndex(0, name, true, zDirectory::kIsDirectory), -1);

    // Without a mask every entry counts: 8 of them, indexes 0 to 7.
    ASSERT_EQ(lister.Restart(), 0);
    EXPECT_EQ(lister.EntryForIndex(7, name, false, 0), 0);
    ASSERT_EQ(lister.Restart(), 0);
    EXPECT_EQ(lister.EntryForIndex(8, name, false, 0), -1);
    ASSERT_EQ(lister.Restart(), 0);
    EXPECT_EQ(lister.EntryForIndex(-1, name, false, 0), -1);
}

TEST_F(DirectoryTest, OpeningWhatIsNoDirectoryFails) {
    zDirectory_posix lister;
    zString name;
    unsigned attributes = 0;
    EXPECT_EQ(lister.GetNextFile(name, &attributes, false), -1); // never opened
    for (const std::string& path : {dir + "/absent", dir + "/a.txt", std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(lister.Open(path.c_str()), -1);
        EXPECT_EQ(lister.GetNextFile(name, &attributes, false), -1);
        EXPECT_EQ(lister.Restart(), -1); // the failed path was kept
    }
    EXPECT_EQ(lister.Open(nullptr), -1);
    // A lister opened on a good folder after a bad one works.
    ASSERT_EQ(lister.Open((dir + "/sub").c_str()), 0);
    EXPECT_EQ(ListAll(lister, false).size(), 2u); // "." and ".."
}

TEST_F(DirectoryTest, ExistsOnlyForFolders) {
    EXPECT_TRUE(zDirectory::Exists(dir.c_str()));
    EXPECT_TRUE(zDirectory::Exists((dir + "/link").c_str()));
    EXPECT_TRUE(zDirectory::Exists((dir + "/sub/../sub2").c_str()));
    EXPECT_FALSE(zDirectory::Exists((dir + "/a.txt").c_str()));
    EXPECT_FALSE(zDirectory::Exists((dir + "/absent").c_str()));
    EXPECT_FALSE(zDirectory::Exists(""));
    EXPECT_FALSE(zDirectory::Exists(nullptr));
}

TEST_F(DirectoryTest, MakeSureExistsCreatesOnlyTheLastLevel) {
    EXPECT_EQ(zDirectory::MakeSureExists(dir.c_str()), 0);
    std::string fresh = dir + "/fresh";
    EXPECT_EQ(zDirectory::MakeSureExists(fresh.c_str()), 0);
    EXPECT_TRUE(zDirectory::Exists(fresh.c_str()));
    EXPECT_EQ(zDirectory::MakeSureExists(fresh.c_str()), 0);

    std::string deep = dir + "/missing/deeper";
    EXPECT_EQ(zDirectory::MakeSureExists(deep.c_str()), -1);
    EXPECT_FALSE(zDirectory::Exists((dir + "/missing").c_str()));
    // A file in the way is not a folder.
    EXPECT_EQ(zDirectory::MakeSureExists((dir + "/a.txt").c_str()), -1);
    EXPECT_EQ(zDirectory::MakeSureExists(""), -1);
    EXPECT_EQ(zDirectory::MakeSureExists(nullptr), -1);
}

TEST_F(DirectoryTest, CreateAndDelete) {
    std::unique_ptr<zDirectory> lister(zDirectory::Factory());
    std::string made = dir + "/made";
    mode_t old = umask(022);
    EXPECT_EQ(lister->Create(made.c_str()), 0);
    umask(old);
    struct stat info;
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u); // 0777 less the creation mask
    EXPECT_EQ(lister->Create(made.c_str()), -1);

    EXPECT_EQ(lister->Delete((dir + "/sub").c_str()), 0);
    EXPECT_FALSE(zDirectory::Exists((dir + "/sub").c_str()));
    EXPECT_EQ(lister->Delete(dir.c_str()), -1); // not empty
    EXPECT_EQ(lister->Delete((dir + "/a.txt").c_str()), -1);
    EXPECT_EQ(lister->Delete((dir + "/absent").c_str()), -1);
    EXPECT_EQ(lister->Create(nullptr), -1);
    EXPECT_EQ(lister->Delete(nullptr), -1);
}

} // namespace
