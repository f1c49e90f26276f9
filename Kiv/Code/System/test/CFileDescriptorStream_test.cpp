#include "CFileDescriptorStream.h"
#include "CString.h"
#include "KivStreamTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Orvelle::Kiv::Test;

namespace {

using FileStreamTest = TempFolderTest;

RObject<CFileDescriptorStream> OpenStream(const std::string& path, CFileStream::FileMode mode,
                                          int* result = nullptr) {
    RObject<CFileDescriptorStream> stream(new CFileDescriptorStream(mode));
    const int opened = stream->Open(path.c_str());
    if (result != nullptr) *result = opened;
    return stream;
}

int WriteText(CStream* stream, const std::string& text) {
    return stream->Write(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

std::string ReadText(CStream* stream, int count, int* result = nullptr) {
    std::string bytes(static_cast<size_t>(count), '\0');
    const int got = stream->Read(reinterpret_cast<unsigned char*>(bytes.data()), count);
    if (result != nullptr) *result = got;
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

TEST_F(FileStreamTest, Modes) {
    struct Case {
        CFileStream::FileMode mode;
        bool canRead, canWrite;
        int64_t lengthAtOpen;
        const char* after; // the file after writing "AB" right after the open
    };
    const Case cases[] = {
        {CFileStream::OpenRead, true, false, 10, "0123456789"},
        {CFileStream::CreateWrite, false, true, 0, "AB"},
        {CFileStream::CreateReadWrite, true, true, 0, "AB"},
        {CFileStream::AppendWrite, false, true, 10, "0123456789AB"},
        {CFileStream::AppendReadWrite, true, true, 10, "0123456789AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string path = PathOf("existing");
        WriteFile(path, "0123456789");
        int result = -1;
        RObject<CFileDescriptorStream> stream = OpenStream(path, c.mode, &result);
        ASSERT_EQ(0, result);
        EXPECT_EQ(c.canRead, stream->CanRead());
        EXPECT_EQ(c.canWrite, stream->CanWrite());
        EXPECT_TRUE(stream->CanSeek());
        EXPECT_EQ(c.lengthAtOpen, stream->GetLength());
        EXPECT_EQ(0, stream->GetPosition()); // also in the append modes
        EXPECT_EQ(c.canWrite ? 2 : RESULT_IO_ERROR, WriteText(stream, "AB"));
        EXPECT_EQ(c.after, ReadFile(path));
        EXPECT_EQ(static_cast<int64_t>(strlen(c.after)), stream->GetLength());
        if (!c.canRead) {
            unsigned char byte;
            EXPECT_EQ(RESULT_IO_ERROR, stream->Read(&byte, 1));
        }
    }
}

TEST_F(FileStreamTest, CreatedFilesFollowTheCreationMask) {
    const mode_t previous = umask(022);
    RObject<CFileDescriptorStream> created = OpenStream(PathOf("new"), CFileStream::CreateWrite);
    umask(previous);
    struct stat status;
    ASSERT_EQ(0, stat(PathOf("new").c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 07777);

    // Opening a file leaves its permissions as they were.
    WriteFile(PathOf("private"), "secret");
    chmod(PathOf("private").c_str(), 0600);
    for (CFileStream::FileMode mode : {CFileStream::OpenRead, CFileStream::AppendReadWrite}) {
        RObject<CFileDescriptorStream> stream = OpenStream(PathOf("private"), mode);
        ASSERT_GE(stream->GetDescriptor(), 0);
        ASSERT_EQ(0, stat(PathOf("private").c_str(), &status));
        EXPECT_EQ(0600u, status.st_mode & 07777);
    }
}

TEST_F(FileStreamTest, OpenFailures) {
    WriteFile(PathOf("file"), "x");
    mkdir(PathOf("folder").c_str(), 0755);
    const std::string longName = PathOf(std::string(300, 'n'));
    struct Case {
        std::string path;
        CFileStream::FileMode mode;
        int result;
        const char* line;
    };
    const Case cases[] = {
        {PathOf("missing"), CFileStream::OpenRead, RESULT_PATH_DOES_NOT_EXIST,
         "CFileDescriptorStream::Open: RESULT_PATH_DOES_NOT_EXIST\n"},
        {PathOf("no/such/folder"), CFileStream::CreateWrite, RESULT_PATH_DOES_NOT_EXIST,
         "CFileDescriptorStream::Open: RESULT_PATH_DOES_NOT_EXIST\n"},
        {PathOf("folder"), CFileStream::CreateWrite, RESULT_PATH_IS_DIRECTORY,
         "CFileDescriptorStream::Open: RESULT_PATH_IS_DIRECTORY\n"},
        {PathOf("folder"), CFileStream::AppendReadWrite, RESULT_PATH_IS_DIRECTORY,
         "CFileDescriptorStream::Open: RESULT_PATH_IS_DIRECTORY\n"},
        {longName, CFileStream::OpenRead, RESULT_PATH_NAME_TOO_LONG,
         "CFileDescriptorStream::Open: RESULT_PATH_NAME_TOO_LONG\n"},
        {PathOf("file/below"), CFileStream::OpenRead, RESULT_ERROR,
         "CFileDescriptorStream::Open: Unknown error: 20\n"},
        {PathOf("file"), static_cast<CFileStream::FileMode>(5), RESULT_NOT_SUPPORTED, nullptr},
        {PathOf("file"), static_cast<CFileStream::FileMode>(-1), RESULT_NOT_SUPPORTED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t mark = LogCapture::Instance().Mark();
        int result = 0;
        RObject<CFileDescriptorStream> stream = OpenStream(c.path, c.mode, &result);
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(-1, stream->GetDescriptor());
        // A failed open still knows its path.
        ASSERT_NE(nullptr, stream->GetPath());
        EXPECT_STREQ(c.path.c_str(), stream->GetPath()->GetChars());
        EXPECT_EQ(c.line != nullptr ? std::string(c.line) : std::string(),
                  LogCapture::Instance().Since(mark));
    }
    EXPECT_EQ("x", ReadFile(PathOf("file")));

    RObject<CFileDescriptorStream> stream(new CFileDescriptorStream(CFileStream::OpenRead));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Open(static_cast<const char*>(nullptr)));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Open(static_cast<const CString*>(nullptr)));
}

TEST_F(FileStreamTest, ExclusivelyLockedFilesAreNotWaitedForNorTruncated) {
    const std::string path = PathOf("locked");
    WriteFile(path, "keep me");
    const int holder = open(path.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(0, flock(holder, LOCK_EX));

    const size_t mark = LogCapture::Instance().Mark();
    int result = 0;
    RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::CreateWrite, &result);
    EXPECT_EQ(RESULT_ERROR, result);
    EXPECT_EQ("CFileDescriptorStream::Open: Unknown error: 11\n", LogCapture::Instance().Since(mark));
    EXPECT_EQ("keep me", ReadFile(path));

    // Shared holders get along.
    flock(holder, LOCK_UN);
    ASSERT_EQ(0, flock(holder, LOCK_SH));
    RObject<CFileDescriptorStream> reader = OpenStream(path, CFileStream::OpenRead, &result);
    EXPECT_EQ(0, result);
    close(holder);
}

TEST_F(FileStreamTest, StaticOpenHandsOverTheStreamOnlyOnSuccess) {
    WriteFile(PathOf("data"), "abc");
    CStream* stream = nullptr;
    ASSERT_EQ(0, CFileDescriptorStream::Open(PathOf("data").c_str(), CFileStream::OpenRead, stream));
    RObject<CStream> held(stream);
    EXPECT_EQ(1, held->GetReferenceCount());
    EXPECT_EQ("abc", ReadText(held, 10));

    CStream* untouched = reinterpret_cast<CStream*>(0x1234);
    RObject<CString> missing(new CString(PathOf("missing").c_str()));
    EXPECT_EQ(RESULT_PATH_DOES_NOT_EXIST,
              CFileDescriptorStream::Open(missing, CFileStream::OpenRead, untouched));
    EXPECT_EQ(reinterpret_cast<CStream*>(0x1234), untouched);
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CFileDescriptorStream::Open(static_cast<const char*>(nullptr),
                                                                CFileStream::OpenRead, untouched));
}

TEST_F(FileStreamTest, ReadsAtTheEndGiveShortCountsThenZero) {
    WriteFile(PathOf("data"), "0123456789");
    RObject<CFileDescriptorStream> stream = OpenStream(PathOf("data"), CFileStream::OpenRead);
    int result = -1;
    EXPECT_EQ("0123456789", ReadText(stream, 100, &result));
    EXPECT_EQ(10, result);
    EXPECT_EQ("", ReadText(stream, 100, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(10, stream->GetPosition());

    // Past the end.
    int64_t position = 0;
    EXPECT_EQ(0, stream->Seek(1000, CStream::Begin, &position));
    EXPECT_EQ(1000, position);
    EXPECT_EQ("", ReadText(stream, 5, &result));
    EXPECT_EQ(0, result);
    EXPECT_EQ(-1, stream->ReadByte());

    unsigned char byte;
    EXPECT_EQ(0, stream->Read(&byte, 0));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, stream->Read(&byte, -1));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Read(nullptr, 1));
}

TEST_F(FileStreamTest, ReadingADirectoryFails) {
    mkdir(PathOf("folder").c_str(), 0755);
    int result = -1;
    RObject<CFileDescriptorStream> stream = OpenStream(PathOf("folder"), CFileStream::OpenRead, &result);
    ASSERT_EQ(0, result);
    const size_t mark = LogCapture::Instance().Mark();
    unsigned char byte;
    EXPECT_EQ(RESULT_PATH_IS_DIRECTORY, stream->Read(&byte, 1));
    EXPECT_EQ("CFileDescriptorStream::Read: RESULT_PATH_IS_DIRECTORY\n", LogCapture::Instance().Since(mark));
}

TEST_F(FileStreamTest, ATimeOutOnAFileThatDoesNotGrow) {
    WriteFile(PathOf("data"), "0123456789");
    RObject<CFileDescriptorStream> stream = OpenStream(PathOf("data"), CFileStream::OpenRead);
    ASSERT_EQ(0, stream->SetReadTimeout(250));
    const size_t mark = LogCapture::Instance().Mark();
    int result = -1;
    EXPECT_EQ("0123456789", ReadText(stream, 100, &result));
    EXPECT_EQ(10, result);
    EXPECT_EQ(10, stream->GetPosition());
    EXPECT_EQ("CFileDescriptorStream::Read: waiting for 250 ms at position 10 ...\n",
              LogCapture::Instance().Since(mark));
}

TEST_F(FileStreamTest, AReaderFollowsAGrowingFile) {
    const std::string path = PathOf("growing");
    WriteFile(path, "0123456789");
    RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::OpenRead);
    // Long enough never to run out while this test reacts to the reader.
    ASSERT_EQ(0, stream->SetReadTimeout(60000));
    stream->Cache(false);

    const size_t mark = LogCapture::Instance().Mark();
    std::string got;
    int result = -1;
    std::thread reader([&] { got = ReadText(stream, 30, &result); });
    LogCapture& log = LogCapture::Instance();
    EXPECT_TRUE(log.WaitFor(mark, "waiting for 60000 ms at position 10 ...\n"));
    AppendFile(path, "abcdefghij");
    EXPECT_TRUE(log.WaitFor(mark, "file length increased to 20\n"));
    // Each growth refills the budget and the reader goes on.
    EXPECT_TRUE(log.WaitFor(mark, "waiting for 60000 ms at position 20 ...\n"));
    AppendFile(path, "ABCDEFGHIJ-tail");
    reader.join();
    EXPECT_EQ(30, result);
    EXPECT_EQ("0123456789abcdefghijABCDEFGHIJ", got);
    EXPECT_EQ(30, stream->GetPosition());
    EXPECT_EQ(35, stream->GetLength());
}

TEST_F(FileStreamTest, ControlCodes) {
    WriteFile(PathOf("data"), "x");
    RObject<CFileDescriptorStream> stream = OpenStream(PathOf("data"), CFileStream::OpenRead);
    auto control = [&](uint32_t code, int size, int32_t value) {
        unsigned char data[8] = {};
        memcpy(data, &value, sizeof value);
        return stream->Control(code, size, data);
    };
    struct Case {
        const char* name;
        uint32_t code;
        int size;
        int32_t value;
        int result;
    };
    const Case cases[] = {
        {"timeout too long", CStream::ControlSetReadTimeout, 4, 3600001, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"negative timeout", CStream::ControlSetReadTimeout, 4, -1, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"timeout of 2 bytes", CStream::ControlSetReadTimeout, 2, 5, RESULT_ERROR},
        {"get into 8 bytes", CStream::ControlGetReadTimeout, 8, 0, RESULT_ERROR},
        {"cache of 4 bytes", CStream::ControlCache, 4, 1, RESULT_ERROR},
        {"read-ahead of 0 bytes", CStream::ControlReadAhead, 0, 1, RESULT_ERROR},
        {"unknown code", FourCharCode("zzzz"), 4, 0, RESULT_NOT_SUPPORTED},
        {"longest timeout", CStream::ControlSetReadTimeout, 4, 3600000, 0},
        {"read-ahead off", CStream::ControlReadAhead, 1, 0, 0},
        {"read-ahead on", CStream::ControlReadAhead, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, control(c.code, c.size, c.value));
    }
    // Refused values leave the time-out alone.
    int32_t timeout = 0;
    EXPECT_EQ(0,
              stream->Control(CStream::ControlGetReadTimeout, 4, reinterpret_cast<unsigned char*>(&timeout)));
    EXPECT_EQ(3600000, timeout);
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Control(CStream::ControlGetReadTimeout, 4, nullptr));

    stream->Close();
    EXPECT_EQ(RESULT_IO_ERROR, control(CStream::ControlCache, 1, 0));
    EXPECT_EQ(RESULT_IO_ERROR, control(CStream::ControlReadAhead, 1, 1));
}

TEST_F(FileStreamTest, WriteBehindTakesARangeOfAWritableFile) {
    const std::string path = PathOf("behind");
    RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::CreateReadWrite);
    const std::string bytes = Pattern(3 * 65536 + 5);
    ASSERT_EQ(static_cast<int>(bytes.size()), WriteText(stream, bytes));
    auto behind = [](CStream* target, int64_t offset, int64_t length, int size = 16) {
        int64_t range[2] = {offset, length};
        return target->Control(CFileDescriptorStream::ControlWriteBehind, size,
                               reinterpret_cast<unsigned char*>(range));
    };
    struct Case {
        const char* name;
        int64_t offset;
        int64_t length;
        int size;
        int result;
    };
    const Case cases[] = {
        {"whole file", 0, 0, 16, 0},
        {"middle", 65536, 65536, 16, 0},
        {"past the end", 1 << 30, 4096, 16, 0},
        {"negative offset", -1, 4096, 16, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"negative length", 0, -4096, 16, RESULT_ARGUMENT_OUT_OF_RANGE},
        {"one value", 0, 0, 8, RESULT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, behind(stream, c.offset, c.length, c.size));
    }
    EXPECT_EQ(RESULT_ARGUMENT_NULL, stream->Control(CFileDescriptorStream::ControlWriteBehind, 16, nullptr));
    // The file is what was written, and stays writable after the advice.
    ASSERT_EQ(0, stream->Seek(0, CStream::Begin));
    EXPECT_EQ(bytes, ReadText(stream, static_cast<int>(bytes.size())));
    EXPECT_EQ(1, WriteText(stream, "z"));
    EXPECT_EQ(0, stream->Flush());

    // A reader has nothing to write; a closed stream no file.
    RObject<CFileDescriptorStream> reader = OpenStream(path, CFileStream::OpenRead);
    EXPECT_EQ(RESULT_IO_ERROR, behind(reader, 0, 0));
    stream->Close();
    EXPECT_EQ(RESULT_IO_ERROR, behind(stream, 0, 0));
}

TEST_F(FileStreamTest, BypassingTheCacheKeepsEveryReadExact) {
    const std::string path = PathOf("big");
    const std::string bytes = Pattern(3 * 1048576 + 123);
    WriteFile(path, bytes);
    RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::CreateReadWrite);
    // CreateReadWrite truncates: write the pattern through the stream itself.
    ASSERT_EQ(static_cast<int>(bytes.size()), WriteText(stream, bytes));

    unsigned char off = 0;
    ASSERT_EQ(0, stream->Control(CStream::ControlCache, 1, &off));
    struct statfs fs;
    ASSERT_EQ(0, statfs(path.c_str(), &fs));
    // Where the file system has no direct I/O the stream keeps to the cache.
    const bool expectDirect = fs.f_type != TMPFS_MAGIC;
    EXPECT_EQ(expectDirect, stream->IsDirect());
    EXPECT_EQ(expectDirect, (fcntl(stream->GetDescriptor(), F_GETFL) & O_DIRECT) != 0);

    struct Case {
        int64_t position;
        int count;
    };
    const Case cases[] = {
        {0, 1},
        {1, 4095},
        {4095, 2},
        {4096, 4096},
        {12345, 70000},
        {1048570, 20},
        {100, 1048576 + 5},
        {0, 3 * 1048576 + 123},
        {3145720, 1000},
        {3 * 1048576 + 123, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " at " << c.position);
        ASSERT_EQ(0, stream->Seek(c.position, CStream::Begin));
        int result = -1;
        const std::string got = ReadText(stream, c.count, &result);
        const size_t expected = std::min<size_t>(c.count, bytes.size() - static_cast<size_t>(c.position));
        EXPECT_EQ(static_cast<int>(expected), result);
        EXPECT_TRUE(got == bytes.substr(static_cast<size_t>(c.position), expected));
        EXPECT_EQ(c.position + static_cast<int64_t>(expected), stream->GetPosition());
    }
    // An aligned destination takes the whole blocks straight from the device.
    void* aligned = nullptr;
    ASSERT_EQ(0, posix_memalign(&aligned, 4096, 3 * 4096));
    ASSERT_EQ(0, stream->Seek(8192, CStream::Begin));
    EXPECT_EQ(3 * 4096 - 7, stream->Read(static_cast<unsigned char*>(aligned), 3 * 4096 - 7));
    EXPECT_EQ(0, memcmp(aligned, bytes.data() + 8192, 3 * 4096 - 7));
    free(aligned);

    // Unaligned writes still work and the reads see them.
    ASSERT_EQ(0, stream->Seek(5001, CStream::Begin));
    EXPECT_EQ(3, WriteText(stream, "XYZ"));
    EXPECT_EQ(expectDirect, stream->IsDirect());
    ASSERT_EQ(0, stream->Seek(5000, CStream::Begin));
    EXPECT_EQ(bytes.substr(5000, 1) + "XYZ" + bytes.substr(5004, 1), ReadText(stream, 5));

    EXPECT_EQ(0, stream->Cache(true));
    EXPECT_FALSE(stream->IsDirect());
    EXPECT_EQ(0, fcntl(stream->GetDescriptor(), F_GETFL) & O_DIRECT);
    EXPECT_EQ(bytes.substr(5005, 7), ReadText(stream, 7));
}

TEST_F(FileStreamTest, SeekingAndLengths) {
    const std::string path = PathOf("data");
    RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::CreateReadWrite);
    WriteText(stream, "abc");
    int64_t position = -1;
    EXPECT_EQ(0, stream->Seek(5, CStream::End, &position));
    EXPECT_EQ(8, position);
    EXPECT_EQ(2, WriteText(stream, "yz"));
    EXPECT_EQ(10, stream->GetLength());
    EXPECT_EQ(std::string("abc") + std::string(5, '\0') + "yz", ReadFile(path));
    EXPECT_EQ(0, stream->Seek(-4, CStream::Current, &position));
    EXPECT_EQ(6, position);

    EXPECT_EQ(RESULT_IO_ERROR, stream->Seek(-1, CStream::Begin));
    EXPECT_EQ(RESULT_IO_ERROR, stream->Seek(0, static_cast<CStream::SeekOrigin>(3)));
    EXPECT_EQ(6, stream->GetPosition());

    // Growth by another writer shows in the available length only, and the position stays.
    AppendFile(path, "12345");
    EXPECT_EQ(15, stream->GetAvailableLength());
    EXPECT_EQ(10, stream->GetLength());
    EXPECT_EQ(6, stream->GetPosition());
}

TEST_F(FileStreamTest, FlushAndClose) {
    WriteFile(PathOf("data"), "abc");
    RObject<CFileDescriptorStream> reader = OpenStream(PathOf("data"), CFileStream::OpenRead);
    EXPECT_EQ(0, reader->Flush());
    reader->Close();
    EXPECT_EQ(0, reader->Flush()); // nothing to do for a reader, open or not

    RObject<CFileDescriptorStream> writer = OpenStream(PathOf("data"), CFileStream::AppendWrite);
    WriteText(writer, "def");
    EXPECT_EQ(0, writer->Flush());
    const int descriptor = writer->GetDescriptor();
    EXPECT_EQ(0, writer->Close());
    EXPECT_EQ(-1, fcntl(descriptor, F_GETFD)); // really closed
    EXPECT_EQ(0, writer->Close());

    unsigned char byte = 0;
    EXPECT_EQ(RESULT_IO_ERROR, writer->Read(&byte, 1));
    EXPECT_EQ(RESULT_IO_ERROR, writer->Write(&byte, 1));
    EXPECT_EQ(RESULT_IO_ERROR, writer->Seek(0, CStream::Begin));
    EXPECT_EQ(RESULT_IO_ERROR, writer->Flush());
    EXPECT_EQ(-1, writer->GetPosition());
    EXPECT_EQ("abcdef", ReadFile(PathOf("data")));

    // Releasing the last reference closes the descriptor.
    RObject<CFileDescriptorStream> dropped = OpenStream(PathOf("data"), CFileStream::OpenRead);
    const int droppedDescriptor = dropped->GetDescriptor();
    ASSERT_GE(droppedDescriptor, 0);
    dropped = nullptr;
    EXPECT_EQ(-1, fcntl(droppedDescriptor, F_GETFD));
}

// A Flush with nothing written since the last one that reached the device has nothing to
// write through; one whose write-through was refused is never taken as done.
TEST_F(FileStreamTest, FlushWritesThroughUntilTheDeviceHasTheFile) {
    RObject<CFileDescriptorStream> file = OpenStream(PathOf("synced"), CFileStream::CreateWrite);
    WriteText(file, "abc");
    EXPECT_EQ(0, file->Flush());
    EXPECT_EQ(0, file->Flush());
    WriteText(file, "def");
    EXPECT_EQ(0, file->Flush());
    EXPECT_EQ("abcdef", ReadFile(PathOf("synced")));

    // A character device refuses fsync: each Flush says so, the second as the first.
    int result = -1;
    RObject<CFileDescriptorStream> device = OpenStream("/dev/null", CFileStream::CreateWrite, &result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(RESULT_IO_ERROR, device->Flush());
    WriteText(device, "data");
    EXPECT_EQ(RESULT_IO_ERROR, device->Flush());
    EXPECT_EQ(RESULT_IO_ERROR, device->Flush());
}

TEST_F(FileStreamTest, OpeningAgainSwitchesFiles) {
    WriteFile(PathOf("one"), "first");
    WriteFile(PathOf("two"), "second");
    RObject<CFileDescriptorStream> stream = OpenStream(PathOf("one"), CFileStream::OpenRead);
    EXPECT_EQ("fir", ReadText(stream, 3));
    ASSERT_EQ(0, stream->Open(PathOf("two").c_str()));
    EXPECT_EQ(6, stream->GetLength());
    EXPECT_EQ("second", ReadText(stream, 10));
}

TEST_F(FileStreamTest, AFullDiskIsReported) {
    int result = -1;
    RObject<CFileDescriptorStream> stream = OpenStream("/dev/full", CFileStream::CreateWrite, &result);
    ASSERT_EQ(0, result);
    const size_t mark = LogCapture::Instance().Mark();
    EXPECT_EQ(RESULT_DISK_FULL, WriteText(stream, "data"));
    EXPECT_EQ("CFileDescriptorStream::Write: RESULT_DISK_FULL\n", LogCapture::Instance().Since(mark));
}

TEST_F(FileStreamTest, GatheredWritesLandInOrderAtThePosition) {
    const std::string path = PathOf("gathered");
    const struct Case {
        const char* name;
        int parts;
        int size;
    } cases[] = {
        {"a few parts", 3, 1000},
        {"more parts than one system call takes", 150, 37},
        {"empty parts among them", 5, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WriteFile(path, "0123456789");
        int result = -1;
        RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::AppendReadWrite, &result);
        ASSERT_EQ(0, result);
        std::vector<std::string> texts;
        std::string expected = "0123456789";
        for (int i = 0; i < test.parts; ++i) {
            texts.push_back(Pattern(static_cast<size_t>(test.size), static_cast<unsigned>(i + 7)));
            expected += texts.back();
        }
        std::vector<const unsigned char*> parts;
        std::vector<int> counts;
        for (const std::string& text : texts) {
            parts.push_back(reinterpret_cast<const unsigned char*>(text.data()));
            counts.push_back(static_cast<int>(text.size()));
        }
        const int total = test.parts * test.size;
        EXPECT_EQ(total, stream->WriteGathered(parts.data(), counts.data(), test.parts));
        // Appending: the offset goes to the end with the first byte written.
        EXPECT_EQ(total > 0 ? static_cast<int64_t>(expected.size()) : 0, stream->GetPosition());
        EXPECT_EQ(static_cast<int64_t>(expected.size()), stream->GetLength());
        EXPECT_EQ(expected, ReadFile(path));
    }

    // In the middle of a file the parts overwrite what is there.
    RObject<CFileDescriptorStream> stream = OpenStream(path, CFileStream::CreateReadWrite);
    ASSERT_EQ(10, WriteText(stream, "0123456789"));
    ASSERT_EQ(0, stream->Seek(2, CStream::Begin));
    const unsigned char* parts[] = {reinterpret_cast<const unsigned char*>("ab"),
                                    reinterpret_cast<const unsigned char*>("cde")};
    const int counts[] = {2, 3};
    EXPECT_EQ(5, stream->WriteGathered(parts, counts, 2));
    EXPECT_EQ(7, stream->GetPosition());
    EXPECT_EQ(10, stream->GetLength());
    EXPECT_EQ("01abcde789", ReadFile(path));
}

TEST_F(FileStreamTest, GatheredWritesThatCannotHappen) {
    const unsigned char* parts[] = {reinterpret_cast<const unsigned char*>("data")};
    const int counts[] = {4};
    const int negative[] = {-4};
    WriteFile(PathOf("in"), "x");
    RObject<CFileDescriptorStream> reader = OpenStream(PathOf("in"), CFileStream::OpenRead);
    EXPECT_EQ(RESULT_IO_ERROR, reader->WriteGathered(parts, counts, 1));
    EXPECT_EQ("x", ReadFile(PathOf("in")));
    RObject<CFileDescriptorStream> closed(new CFileDescriptorStream(CFileStream::CreateWrite));
    EXPECT_EQ(RESULT_IO_ERROR, closed->WriteGathered(parts, counts, 1));
    RObject<CFileDescriptorStream> writer = OpenStream(PathOf("out"), CFileStream::CreateWrite);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, writer->WriteGathered(parts, negative, 1));
    EXPECT_EQ(0, writer->WriteGathered(parts, counts, 0));
    EXPECT_EQ("", ReadFile(PathOf("out")));
    int result = -1;
    RObject<CFileDescriptorStream> full = OpenStream("/dev/full", CFileStream::CreateWrite, &result);
    ASSERT_EQ(0, result);
    const size_t mark = LogCapture::Instance().Mark();
    EXPECT_EQ(RESULT_DISK_FULL, full->WriteGathered(parts, counts, 1));
    EXPECT_EQ("CFileDescriptorStream::Write: RESULT_DISK_FULL\n", LogCapture::Instance().Since(mark));
}

} // namespace
