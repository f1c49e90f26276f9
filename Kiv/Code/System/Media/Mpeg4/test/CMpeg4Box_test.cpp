#include "Media/Mpeg4/CMpeg4Box.h"

#include "CBinaryReader.h"
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4Writer.h"
#include "Media/Mpeg4/COffsetStream.h"
#include "Mpeg4TestFiles.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

void Put32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void PutBox(Bytes& out, uint32_t size, const char* type, size_t payload = 0) {
    Put32(out, size);
    Put32(out, Code(type));
    out.insert(out.end(), payload, 0);
}

struct Reader {
    explicit Reader(const Bytes& bytes) : stream(StreamOf(bytes)), reader(stream, CBinary::BigEndian) {}
    ~Reader() { stream->Release(); }
    CStream* stream;
    CBinaryReader reader;
};

// A file that keeps no bytes, only how far they reach, and notes each request
// to hand a range of it to the device, with how far the file reached then.
class CWriteBehindRecorder : public CStream {
public:
    struct Request {
        int64_t offset;
        int64_t length;
        int64_t held;
    };

    explicit CWriteBehindRecorder(int reply) : reply(reply) {}

    int Control(uint32_t code, int size, unsigned char* data) override {
        if (code != CFileDescriptorStream::ControlWriteBehind) return CStream::Control(code, size, data);
        int64_t range[2] = {-1, -1};
        if (size == static_cast<int>(sizeof range) && data != nullptr) memcpy(range, data, sizeof range);
        requests.push_back({range[0], range[1], length});
        return reply;
    }
    bool CanSeek() override { return true; }
    bool CanWrite() override { return true; }
    int64_t GetLength() override { return length; }
    int64_t GetPosition() override { return position; }
    int Read(unsigned char*, int) override { return 0; }
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override {
        int64_t target = 0;
        const int result = SeekTarget(position, length, offset, origin, target);
        if (result < 0) return result;
        position = target;
        if (newPosition != nullptr) *newPosition = position;
        return RESULT_OK;
    }
    int Write(const unsigned char*, int count) override {
        position += count;
        length = std::max(length, position);
        return count;
    }

    const int reply;
    int64_t position = 0;
    int64_t length = 0;
    std::vector<Request> requests;
};

} // namespace

TEST(Mpeg4BoxModel, TopLevelScanFindsFileTypeAndStopsQuietly) {
    CMpeg4Reader* scanner = new CMpeg4Reader();
    struct Case {
        const char* name;
        Bytes file;
        bool found;
        int64_t standsAt;
    };
    Bytes ahead;
    PutBox(ahead, 16, "free", 8);
    PutBox(ahead, 20, "ftyp");
    Put32(ahead, Code("mp42"));
    Put32(ahead, 1);
    Put32(ahead, Code("isom"));
    Bytes moovFirst;
    PutBox(moovFirst, 8, "moov");
    Bytes zeroSize;
    PutBox(zeroSize, 0, "junk", 32);
    Case cases[] = {{"ftyp after free", ahead, true, 36},
                    {"moov first", moovFirst, false, 0},
                    {"size 0", zeroSize, false, 8}};
    for (const Case& c : cases) {
        Reader in(c.file);
        CMpeg4FileType* fileType = nullptr;
        EXPECT_GE(scanner->ReadFileType(in.stream, &fileType), 0) << c.name;
        EXPECT_EQ(fileType != nullptr, c.found) << c.name;
        EXPECT_EQ(in.stream->GetPosition(), c.standsAt) << c.name;
        if (fileType != nullptr) {
            EXPECT_EQ(fileType->GetBrand(), Code("mp42"));
            EXPECT_EQ(fileType->GetVersion(), 1u);
            ASSERT_EQ(fileType->GetCompatibleBrandCount(), 1);
            EXPECT_EQ(fileType->GetCompatibleBrand(0), Code("isom"));
            fileType->Release();
        }
    }
    scanner->Release();
}

TEST(Mpeg4BoxModel, FileTypeKeepsSixteenBrands) {
    Bytes file;
    PutBox(file, 16 + 4 * 20, "ftyp");
    Put32(file, Code("qt  "));
    Put32(file, 0);
    for (int i = 0; i < 20; i++)
        Put32(file, Code("br00") + static_cast<uint32_t>(i));
    PutBox(file, 8, "free");
    Reader in(file);
    CMpeg4FileType* fileType = nullptr;
    CMpeg4Reader scanner;
    ASSERT_GE(scanner.ReadFileType(in.stream, &fileType), 0);
    ASSERT_NE(fileType, nullptr);
    EXPECT_EQ(fileType->GetCompatibleBrandCount(), 16);
    EXPECT_EQ(in.stream->GetPosition(), 96);
    EXPECT_EQ(fileType->AddCompatibleBrand(Code("more")), RESULT_ARRAY_FULL);
    Bytes written = WriteOut(fileType);
    EXPECT_EQ(written.size(), 16u + 64u);
    EXPECT_EQ(Bytes(written.begin() + 8, written.end()), Bytes(file.begin() + 8, file.begin() + 80));
    fileType->Release();
}

TEST(Mpeg4BoxModel, HeaderFormsReadAndWrite) {
    // A 'uuid' full box with a 64-bit size, and a nested size-0 box that counts as 8 bytes.
    CMpeg4FullBox* box = new CMpeg4FullBox(Code("uuid"), 1, 0xABCDEF);
    _Guid guid(0x01020304, 0x0506, 0x0708, 9, 10, 11, 12, 13, 14, 15, 16);
    box->SetExtendedType(guid);
    Bytes written = WriteOut(box);
    ASSERT_EQ(written.size(), 28u);
    EXPECT_EQ(written[3], 28);
    EXPECT_EQ(written[8], 1);
    EXPECT_EQ(written[24], 1);
    EXPECT_EQ(written[27], 0xEF);
    box->Release();

    Bytes large(32, 0);
    const unsigned char head[16] = {0, 0, 0, 1, 'u', 'u', 'i', 'd', 0, 0, 0, 0, 0, 0, 0, 32};
    for (size_t i = 0; i < 16; i++) {
        large[i] = head[i];
        large[16 + i] = written[8 + i];
    }
    Reader in(large);
    CMpeg4Box* read = new CMpeg4Box(0, 1, Code("uuid"));
    in.reader.Skip(8);
    EXPECT_GE(read->Read(&in.reader), 0);
    EXPECT_EQ(read->GetNextPosition(), 32);
    EXPECT_EQ(in.stream->GetPosition(), 32);
    Bytes again = WriteOut(read);
    EXPECT_EQ(again.size(), 24u);
    EXPECT_EQ(Bytes(again.begin() + 8, again.end()), Bytes(large.begin() + 16, large.end()));
    read->Release();

    CMpeg4Box* empty = new CMpeg4Box(100, 0, Code("uuid"));
    Reader nothing(Bytes{});
    EXPECT_EQ(empty->Read(&nothing.reader), 0);
    EXPECT_EQ(empty->GetNextPosition(), 108);
    empty->Release();
}

TEST(Mpeg4BoxModel, BadSizesFailWithoutLooping) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint32_t size;
    };
    Case cases[] = {{"size 4", {}, 4},
                    {"64-bit size below header", {0, 0, 0, 0, 0, 0, 0, 8}, 1},
                    {"64-bit size past int64", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, 1}};
    for (const Case& c : cases) {
        Reader in(c.bytes);
        CMpeg4Box* box = new CMpeg4Box(0, c.size, Code("free"));
        EXPECT_EQ(box->Read(&in.reader), RESULT_ERROR) << c.name;
        box->Release();
    }
    // A top-level box claiming more than the file: the scan ends at the end of the data.
    Bytes file;
    PutBox(file, 0x7FFFFFF0, "junk", 8);
    Reader in(file);
    CMpeg4FileType* fileType = nullptr;
    EXPECT_EQ(CMpeg4Reader().ReadFileType(in.stream, &fileType), RESULT_END_OF_STREAM);
    EXPECT_EQ(fileType, nullptr);
}

TEST(Mpeg4BoxModel, OffsetStreamShiftsPositions) {
    Bytes bytes(64, 0);
    CStream* inner = StreamOf(bytes);
    COffsetStream* shifted = new COffsetStream(inner, 1000);
    EXPECT_EQ(shifted->GetPosition(), 1000);
    EXPECT_EQ(shifted->GetLength(), 1064);
    int64_t reached = 0;
    EXPECT_GE(shifted->Seek(1010, CStream::Begin, &reached), 0);
    EXPECT_EQ(reached, 1010);
    EXPECT_EQ(inner->GetPosition(), 10);
    EXPECT_GE(shifted->Seek(4, CStream::Current, &reached), 0);
    EXPECT_EQ(reached, 1014);
    shifted->Release();
    inner->Release();
}

TEST(Mpeg4BoxModel, WriterReservesAndFreesSpace) {
    CMpeg4Writer* writer = new CMpeg4Writer(600);
    CMemoryStream* stream = new CMemoryStream();
    EXPECT_EQ(writer->WriteFree(stream, 0), 0);
    EXPECT_EQ(stream->GetLength(), 0);
    EXPECT_EQ(writer->WriteFree(stream, 7), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->WriteSkip(stream, 7), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(stream->GetLength(), 0);
    EXPECT_GE(writer->WriteSkip(stream, 8), 0);
    EXPECT_GE(writer->WriteFree(stream, 1000), 0);
    Bytes bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), 1008u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), (Bytes{0, 0, 0, 8, 's', 'k', 'i', 'p'}));
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 16), (Bytes{0, 0, 0x03, 0xE8, 'f', 'r', 'e', 'e'}));
    EXPECT_EQ(Bytes(bytes.begin() + 16, bytes.end()), Bytes(992, 0));

    // The file type is written again over its first copy.
    stream->SetLength(0);
    stream->Seek(0, CStream::Begin);
    CMpeg4FileType* fileType = writer->GetFileType();
    EXPECT_GE(writer->WriteFileType(stream), 0);
    fileType->SetBrand(Code("qt  "));
    EXPECT_GE(writer->WriteFileType(stream), 0);
    bytes = BytesOf(stream);
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), (Bytes{'q', 't', ' ', ' '}));
    fileType->Release();
    stream->Release();
    writer->Release();
}

TEST(Mpeg4BoxModel, MediaDataSizesArePatched) {
    CMpeg4Writer* writer = new CMpeg4Writer(600);
    CMemoryStream* stream = new CMemoryStream();
    const unsigned char payload[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(writer->WriteMediaData(stream, payload, 5), RESULT_UNEXPECTED);
    EXPECT_EQ(writer->EndMediaData(stream), 0);
    ASSERT_GE(writer->BeginMediaData(stream), 0);
    EXPECT_EQ(writer->GetPosition(), 16);
    EXPECT_GE(writer->WriteMediaData(stream, payload, 5), 0);
    EXPECT_EQ(writer->SetPosition(10), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_GE(writer->SetPosition(24), 0);
    EXPECT_GE(writer->WriteMediaData(stream, payload, 2), 0);
    EXPECT_GE(writer->EndMediaData(stream), 0);
    Bytes bytes = BytesOf(stream);
    ASSERT_EQ(bytes.size(), 26u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 16),
              (Bytes{0, 0, 0, 8, 'w', 'i', 'd', 'e', 0, 0, 0, 18, 'm', 'd', 'a', 't'}));
    EXPECT_EQ(stream->GetPosition(), 26);
    stream->Release();
    writer->Release();
}

TEST(Mpeg4BoxModel, MediaDataOfFourGigabytesTakesOverTheWideBox) {
    TempFolder folder;
    CStream* file = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(folder.Path("big.mp4").c_str(), CFileStream::CreateReadWrite, file),
              0);
    CMpeg4Writer* writer = new CMpeg4Writer(600);
    ASSERT_GE(writer->BeginMediaData(file), 0);
    // The gap is left unwritten, so the file stays sparse.
    const unsigned char last[1] = {0x5A};
    ASSERT_GE(writer->SetPosition(8 + (int64_t{1} << 32) - 1), 0);
    ASSERT_GE(writer->WriteMediaData(file, last, 1), 0);
    ASSERT_GE(writer->EndMediaData(file), 0);
    unsigned char header[16] = {};
    file->Seek(0, CStream::Begin);
    ASSERT_EQ(file->Read(header, 16), 16);
    EXPECT_EQ(Bytes(header, header + 16), (Bytes{0, 0, 0, 1, 'm', 'd', 'a', 't', 0, 0, 0, 1, 0, 0, 0, 0x08}));
    writer->Release();
    file->Release();

    // Just below 2^32 bytes the header keeps its 32-bit size.
    CMpeg4MediaData* data = new CMpeg4MediaData();
    data->SetSize(0xFFFFFFFFull);
    EXPECT_EQ(data->GetSize(), 0xFFFFFFFFu);
    data->SetSize(0x100000000ull);
    EXPECT_EQ(data->GetSize(), 1u);
    EXPECT_EQ(data->GetExtendedSize(), 0x100000000ull);
    data->Release();
    CMpeg4SkipBox* skip = new CMpeg4SkipBox(0x100000000ull);
    EXPECT_EQ(skip->GetSize(), 1u);
    EXPECT_EQ(skip->GetExtendedSize(), 0x100000000ull);
    skip->Release();
}

// The media goes to the device while it is written, in steps of 8 MiB that
// follow one another from the start of the file and keep 32 MiB behind the
// media cursor, never past the bytes the file holds; also beyond 4 GiB, and
// in runs gathered or written at once. A stream that cannot take the request
// is asked once; one that failed it is asked again.
TEST(Mpeg4BoxModel, MediaGoesToTheDeviceInStepsBehindTheCursor) {
    constexpr int64_t kMiB = int64_t{1} << 20;
    const struct Case {
        const char* name;
        int reply;
        int64_t start; // the media cursor moved here first
        int chunk;     // bytes of each write
        bool askedOnce;
    } cases[] = {
        {"taken, gathered", RESULT_OK, 0, 300 * 1024, false},
        {"taken, written at once", RESULT_OK, 0, 3 << 20, false},
        {"taken, beyond 4 GiB", RESULT_OK, (int64_t{5} << 32) + 12345, 3 << 20, false},
        {"not supported", RESULT_NOT_SUPPORTED, 0, 3 << 20, true},
        {"failed", RESULT_IO_ERROR, 0, 300 * 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CWriteBehindRecorder> file(new CWriteBehindRecorder(c.reply));
        RObject<CMpeg4Writer> writer(new CMpeg4Writer(600));
        ASSERT_GE(writer->BeginMediaData(file), 0);
        ASSERT_GE(writer->SetPosition(writer->GetPosition() + c.start), 0);
        const std::vector<unsigned char> bytes(static_cast<size_t>(c.chunk), 0x5A);
        const int64_t end = c.start + 96 * kMiB;
        while (writer->GetPosition() < end)
            ASSERT_EQ(writer->WriteMediaData(file, bytes.data(), c.chunk), c.chunk);
        ASSERT_GE(writer->EndMediaData(file), 0);
        ASSERT_GE(file->length, end);

        const std::vector<CWriteBehindRecorder::Request>& requests = file->requests;
        ASSERT_FALSE(requests.empty());
        if (c.askedOnce) {
            EXPECT_EQ(requests.size(), 1u);
            continue;
        }
        int64_t next = 0;
        for (const CWriteBehindRecorder::Request& r : requests) {
            EXPECT_EQ(r.offset, next);
            EXPECT_GE(r.length, 8 * kMiB);
            EXPECT_LE(r.offset + r.length, r.held - 32 * kMiB);
            next = r.offset + r.length;
        }
        // All but the last lag and step of the media went while it was written.
        EXPECT_GE(next, file->length - 32 * kMiB - 8 * kMiB - c.chunk);
    }
}
