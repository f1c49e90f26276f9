// File streams and the file functions.
#include "zBuffer.h"
#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/halvane_filestream_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        for (const std::string& path : created)
            std::remove(path.c_str());
        std::string command = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string Path(const char* name) const { return dir + "/" + name; }
    std::string Make(const char* name, const std::string& contents) const {
        std::string path = Path(name);
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string dir;
    std::vector<std::string> created; // files made outside our folder
};

TEST_F(FileStreamTest, ReadingReportsTheEndOfTheFile) {
    zFileStream s(Make("ten", "0123456789").c_str(), 5);
    ASSERT_EQ(s.Open(), 0);
    char data[16];
    unsigned count = 0;
    EXPECT_EQ(s.Read(data, 16, &count), -12);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::string(data, 10), "0123456789");
    count = 7;
    EXPECT_EQ(s.Read(data, 16, &count), -12);
    EXPECT_EQ(count, 0u);

    // An exact read is not yet the end; the next one is.
    s.Seek(6, 0);
    EXPECT_EQ(s.Read(data, 4, &count), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(s.Read(data, 4, &count), -12);
    EXPECT_EQ(count, 0u);
}

TEST_F(FileStreamTest, OpenModesFollowAbilityAndAppend) {
    struct Row {
        unsigned char ability;
        bool append;
        int open;
        const char* write;    // written right after opening, when it opened
        const char* contents; // the file afterwards
    };
    const Row rows[] = {
        {5, false, 0, nullptr, "old!"},   // "rb"
        {5, false, 0, "new", "old!"},     // read-only: the write fails, nothing changes
        {7, false, 0, "NE", "NEd!"},      // "rb+": read and write, in place
        {2, false, 0, "new", "new"},      // "wb": emptied
        {2, true, 0, "+", "old!+"},       // "a+" for each of 2, 5 and 7
        {5, true, 0, "+", "old!+"},       //
        {7, true, 0, "+", "old!+"},       //
        {3, false, -1, nullptr, "old!"},  // read and write without seek: no mode
        {3, true, -1, nullptr, "old!"},   //
        {1, false, -1, nullptr, "old!"},  //
        {15, false, -1, nullptr, "old!"}, //
        {6, true, -1, nullptr, "old!"},   //
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("ability " + std::to_string(row.ability) + (row.append ? " append" : ""));
        std::string path = Make("modes", "old!");
        {
            zFileStream s(path.c_str(), row.ability, row.append);
            ASSERT_EQ(s.Open(), row.open);
            if (row.write) {
                unsigned count = 0;
                int result = s.Write(row.write, 0xFFFFFFFF, &count);
                if (row.ability == 5 && !row.append)
                    EXPECT_EQ(result, -1);
                else
                    EXPECT_EQ(result, 0);
            }
        }
        EXPECT_EQ(Slurp(path), row.contents);
    }
    // Appending creates a missing file; reading does not.
    zFileStream appended(Path("fresh").c_str(), 2, true);
    EXPECT_EQ(appended.Open(), 0);
    zFileStream missing(Path("absent").c_str(), 5);
    EXPECT_EQ(missing.Open(), -1);
    zFileStream nowhere(nullptr, 5);
    EXPECT_EQ(nowhere.Open(), -1);
    EXPECT_STREQ(nowhere.Name(), "");
}

TEST_F(FileStreamTest, ReopeningAndRenaming) {
    std::string first = Make("first", "one"), second = Make("second", "two");
    zFileStream s(first.c_str(), 5);
    EXPECT_STREQ(s.Name(), first.c_str());
    ASSERT_EQ(s.Open(), 0);
    s.SetPath(second.c_str());
    EXPECT_STREQ(s.Name(), second.c_str());
    ASSERT_EQ(s.Open(), 0); // closes the first file
    char data[8];
    unsigned count = 0;
    s.Read(data, 8, &count);
    EXPECT_EQ(std::string(data, count), "two");
    s.SetAbility(2);
    EXPECT_EQ(s.Ability(), 2);
    ASSERT_EQ(s.Open(), 0);
    s.Write("2", 1);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(Slurp(second), "2");
    EXPECT_EQ(s.OptimalBufferSize(), 512u);
}

TEST_F(FileStreamTest, FullDiskIsReportedOnWrite) {
    // Unbuffered, the write itself meets the full disk.
    {
        zFileStream s("/dev/full", 2);
        s.DoBuffering(false);
        ASSERT_EQ(s.Open(), 0);
        unsigned count = 99;
        EXPECT_EQ(s.Write("abc", 3, &count), -13);
        EXPECT_EQ(count, 0u);
    }
    // Buffered, a large write spills and fails at once.
    {
        zFileStream s("/dev/full", 2);
        ASSERT_EQ(s.Open(), 0);
        std::string big(1 << 20, 'x');
        unsigned count = 0;
        EXPECT_EQ(s.Write(big.data(), static_cast<unsigned>(big.size()), &count), -13);
        EXPECT_LT(count, big.size());
    }
    // Buffered, a small write waits in the buffer: the flush reports the loss.
    {
        zFileStream s("/dev/full", 2);
        ASSERT_EQ(s.Open(), 0);
        EXPECT_EQ(s.Write("abc", 3), 0);
        EXPECT_EQ(s.Flush(), -13);
    }
    // ... and so does the close.
    {
        zFileStream s("/dev/full", 2);
        ASSERT_EQ(s.Open(), 0);
        EXPECT_EQ(s.Write("abc", 3), 0);
        EXPECT_EQ(s.Close(), -13);
    }
    // Switching buffering off on an open stream takes effect at once.
    {
        zFileStream s("/dev/full", 2);
        ASSERT_EQ(s.Open(), 0);
        s.DoBuffering(false);
        EXPECT_EQ(s.Write("abc", 3), -13);
    }
}

TEST_F(FileStreamTest, OtherWriteFailuresAreNotDiskFull) {
    zFileStream s(Make("ro", "data").c_str(), 5);
    ASSERT_EQ(s.Open(), 0);
    unsigned count = 5;
    EXPECT_EQ(s.Write("x", 1, &count), -1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(s.Write(nullptr, 4), -22);
}

TEST_F(FileStreamTest, SeekMapsOriginsToTheFile) {
    zFileStream s(Make("seek", "0123456789").c_str(), 7);
    ASSERT_EQ(s.Open(), 0);
    EXPECT_EQ(s.Seek(3, 0), 0);
    EXPECT_EQ(s.Position(), 3u);
    EXPECT_EQ(s.Seek(2, 2), 0);
    EXPECT_EQ(s.Position(), 5u);
    EXPECT_EQ(s.Seek(-4, 1), 0);
    EXPECT_EQ(s.Position(), 6u);
    // From the end a positive offset lies beyond it; reading there finds the end.
    EXPECT_EQ(s.Seek(5, 1), 0);
    EXPECT_EQ(s.Position(), 15u);
    char c;
    unsigned count = 1;
    EXPECT_EQ(s.Read(&c, 1, &count), -12);
    EXPECT_EQ(count, 0u);
    // A seek before the start fails and leaves the position.
    EXPECT_EQ(s.Seek(-1, 0), -1);
    EXPECT_EQ(s.Position(), 15u);
    EXPECT_EQ(s.Seek(0, 3), -1);

    unsigned size = 0;
    s.Seek(4, 0);
    EXPECT_EQ(s.StreamSize(&size), 0);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(s.Position(), 4u);
}

TEST_F(FileStreamTest, TruncateIsNotOffered) {
    zFileStream dst(Path("dst").c_str(), 2);
    ASSERT_EQ(dst.Open(), 0);
    EXPECT_EQ(dst.Truncate(), -1);
    zMemoryStream src(4);
    src.Write("abc", 3);
    EXPECT_EQ(zStream::ExactCopy(dst, src, 16), -1);
    // A plain bulk copy works.
    src.Seek(0, 0);
    EXPECT_EQ(zStream::BulkWriteAll(dst, src, 2), 0);
    dst.Close();
    EXPECT_EQ(Slurp(Path("dst")), "abc");
}

TEST_F(FileStreamTest, ReadAllNeedsTheReadAbility) {
    std::string path = Make("all", "whole file");
    zFileStream s(path.c_str(), 5);
    ASSERT_EQ(s.Open(), 0);
    s.Seek(3, 0);
    char* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(s.ReadAll(&data, &size), 0);
    EXPECT_EQ(std::string(data, size), "whole file");
    s.FreeReadAll(data);
    zBuffer buffer(3, 0);
    ASSERT_EQ(s.ReadAll(&buffer), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize()), "whole file");

    zFileStream writer(path.c_str(), 2, true);
    ASSERT_EQ(writer.Open(), 0);
    data = reinterpret_cast<char*>(1);
    size = 9;
    EXPECT_EQ(writer.ReadAll(&data, &size), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(writer.ReadAll(&buffer), -1);
    EXPECT_EQ(buffer.GetSize(), 0u);

    zFileStream empty(Make("empty", "").c_str(), 5);
    ASSERT_EQ(empty.Open(), 0);
    EXPECT_EQ(empty.ReadAll(&data, &size), 0);
    EXPECT_EQ(size, 0u);
}

TEST_F(FileStreamTest, AFolderOpensButCannotBeRead) {
    zFileStream s(dir.c_str(), 5);
    ASSERT_EQ(s.Open(), 0);
    char data[8];
    unsigned count = 3;
    EXPECT_EQ(s.Read(data, 8, &count), -1);
    EXPECT_EQ(count, 0u);
    char* all = nullptr;
    unsigned size = 0;
    EXPECT_EQ(s.ReadAll(&all, &size), -1);
    zMemoryStream copy(8);
    EXPECT_EQ(zStream::BulkWriteAll(copy, s, 8), -1);
    EXPECT_EQ(zFileStream::FileSize(dir.c_str()), 0u);
}

TEST_F(FileStreamTest, StreamsCompareAcrossKinds) {
    zFileStream file(Make("cmp", "same contents").c_str(), 5);
    ASSERT_EQ(file.Open(), 0);
    zMemoryStream memory(4);
    memory.Write("same contents", 13);
    memory.Seek(0, 0);
    EXPECT_FALSE(file.FindDifference(&memory));
    file.Seek(0, 0);
    memory.Seek(0, 0);
    memory.Write("X", 1);
    memory.Seek(0, 0);
    EXPECT_TRUE(file.FindDifference(&memory));
}

TEST_F(FileStreamTest, ReadEntireFile) {
    zBuffer out;
    EXPECT_EQ(zFileStream::ReadEntireFile(nullptr, out), -22);
    EXPECT_EQ(zFileStream::ReadEntireFile(Path("absent").c_str(), out), -1);
    std::string body(100000, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(i * 31);
    ASSERT_EQ(zFileStream::ReadEntireFile(Make("body", body).c_str(), out), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.GetData()), out.GetSize()), body);
}

TEST_F(FileStreamTest, FileFacts) {
    std::string file = Make("facts", "0123456789");
    EXPECT_TRUE(zFileStream::Exists(file.c_str()));
    EXPECT_TRUE(zFileStream::Exists(dir.c_str()));
    EXPECT_FALSE(zFileStream::Exists(Path("absent").c_str()));
    EXPECT_FALSE(zFileStream::Exists(nullptr));

    EXPECT_EQ(zFileStream::FileSize(file.c_str()), 10u);
    EXPECT_EQ(zFileStream::FileSize(Path("absent").c_str()), 0u);

    struct utimbuf times = {1000000000, 1234567890};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
    EXPECT_EQ(zFileStream::LastModificationTime(file.c_str()), 1234567890u);
    EXPECT_EQ(zFileStream::LastModificationTime(Path("absent").c_str()), 0u);
    EXPECT_EQ(zFileStream::LastModificationTime(nullptr), 0u);

    EXPECT_FALSE(zFileStream::IsNetworkPath(dir.c_str()));
    EXPECT_TRUE(zFileStream::IsNetworkPath(Path("absent/deeper").c_str()));
    EXPECT_TRUE(zFileStream::IsNetworkPath(nullptr));

    EXPECT_EQ(zFileStream::RemoveFile(file.c_str()), 0);
    EXPECT_FALSE(zFileStream::Exists(file.c_str()));
    EXPECT_EQ(zFileStream::RemoveFile(file.c_str()), -1);
    EXPECT_EQ(zFileStream::RemoveFile(nullptr), -1);

    FILE* raw = zFileStream::os_fopen(Make("raw", "r").c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::fgetc(raw), 'r');
    std::fclose(raw);
}

TEST_F(FileStreamTest, TemporaryPathsAreFreshAndClaimedForUs) {
    zString temp;
    zFileStream::GetTemporaryDirectory(temp);
    EXPECT_STREQ(temp.Str(), "/tmp/");

    // A name of this run's own, so that leftovers of another run do not matter.
    const std::string prefix = "halvane_fs_" + std::to_string(getpid()) + "_";
    const std::string format = prefix + "%ld.png";
    zString a, b;
    ASSERT_EQ(zFileStream::CreateTemporaryFile(a, format.c_str()), 0);
    created.push_back(a.Str());
    ASSERT_EQ(zFileStream::CreateTemporaryFile(b, format.c_str()), 0);
    created.push_back(b.Str());
    EXPECT_NE(a, b);
    for (const zString* path : {&a, &b}) {
        EXPECT_TRUE(path->StartsWith(("/tmp/" + prefix).c_str()));
        EXPECT_TRUE(path->EndsWith(".png"));
        struct stat info;
        ASSERT_EQ(lstat(path->Str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_size, 0);
    }

    // The numbers come from the process-wide id counter: taken names are skipped.
    auto name = [&](unsigned n) { return "/tmp/" + prefix + std::to_string(n) + ".png"; };
    unsigned last = static_cast<unsigned>(std::stoul(std::string(b.Str()).substr(5 + prefix.size())));
    EXPECT_EQ(std::string(b.Str()), name(last));
    for (unsigned next : {last + 1, last + 2}) {
        std::ofstream(name(next)) << "taken";
        created.push_back(name(next));
    }
    zString c;
    ASSERT_EQ(zFileStream::CreateTemporaryFile(c, format.c_str()), 0);
    created.push_back(c.Str());
    EXPECT_EQ(std::string(c.Str()), name(last + 3));
    EXPECT_EQ(Slurp(name(last + 1)), "taken");

    // Without "%ld" the default name is used.
    for (const char* format : {static_cast<const char*>(nullptr), "no_number_here", "%d_%lu"}) {
        zString d;
        ASSERT_EQ(zFileStream::CreateTemporaryFile(d, format), 0);
        created.push_back(d.Str());
        EXPECT_TRUE(d.StartsWith("/tmp/quor_temporary_file_")) << d.Str();
    }
    // Other conversions in the format are text, never arguments.
    zString e;
    ASSERT_EQ(zFileStream::CreateTemporaryFile(e, "halvane_fs_%s%n_100%%_%ld"), 0);
    created.push_back(e.Str());
    EXPECT_TRUE(e.StartsWith("/tmp/halvane_fs_%s%n_100%_")) << e.Str();
}

} // namespace
