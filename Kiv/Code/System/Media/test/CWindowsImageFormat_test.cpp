#include "Media/Video/CWindowsImageFormat.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(Bytes& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

Bytes Header(uint32_t size, const Bytes& compression, const Bytes& extra) {
    Bytes out;
    Put32(out, size);
    Put32(out, 720);
    Put32(out, static_cast<uint32_t>(-576));
    Put16(out, 1);
    Put16(out, 24);
    out.insert(out.end(), compression.begin(), compression.end());
    Put32(out, 720 * 576 * 3);
    Put32(out, 2835);
    Put32(out, 2836);
    Put32(out, 256);
    Put32(out, 16);
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

int ReadHeader(CWindowsImageFormat* format, const Bytes& bytes, int64_t* position = nullptr) {
    RObject<CByteArray> array = new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
    RObject<CMemoryStream> stream = new CMemoryStream(array.ObjectPointer());
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::LittleEndian);
    const int result = format->Read(reader.ObjectPointer());
    if (position != nullptr) *position = reader->GetPosition();
    return result;
}

TEST(CWindowsImageFormat, ReadsFieldsAndFileOrderCompression) {
    RObject<CWindowsImageFormat> format = new CWindowsImageFormat();
    int64_t position = 0;
    ASSERT_EQ(ReadHeader(format, Header(40, {'D', 'I', 'V', 'X'}, {0xEE}), &position), RESULT_OK);
    EXPECT_EQ(position, 40);
    EXPECT_EQ(format->GetWidth(), 720);
    EXPECT_EQ(format->GetHeight(), -576);
    EXPECT_EQ(format->GetPlanes(), 1);
    EXPECT_EQ(format->GetBitCount(), 24);
    EXPECT_EQ(format->GetCompression(), FourCharCode("DIVX"));
    EXPECT_EQ(format->GetImageSize(), 720u * 576u * 3u);
    EXPECT_EQ(format->GetXPelsPerMeter(), 2835);
    EXPECT_EQ(format->GetYPelsPerMeter(), 2836);
    EXPECT_EQ(format->GetColorsUsed(), 256u);
    EXPECT_EQ(format->GetColorsImportant(), 16u);
    EXPECT_EQ(format->GetExtraData(), nullptr);

    // A numeric compression reads as its bytes in file order.
    ASSERT_EQ(ReadHeader(format, Header(40, {1, 0, 0, 0}, {})), RESULT_OK);
    EXPECT_EQ(format->GetCompression(), 0x01000000u);
}

TEST(CWindowsImageFormat, LongerHeaderKeepsTheExtraBytes) {
    RObject<CWindowsImageFormat> format = new CWindowsImageFormat();
    int64_t position = 0;
    ASSERT_EQ(ReadHeader(format, Header(44, {'a', 'v', 'c', '1'}, {1, 2, 3, 4, 5}), &position), RESULT_OK);
    EXPECT_EQ(position, 44);
    RObject<CByteArray> extra = format->GetExtraData();
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(Bytes(extra->GetData(), extra->GetData() + extra->length), Bytes({1, 2, 3, 4}));

    // Reading a plain header drops the old extra bytes.
    ASSERT_EQ(ReadHeader(format, Header(40, {'a', 'v', 'c', '1'}, {})), RESULT_OK);
    EXPECT_EQ(format->GetExtraData(), nullptr);
}

TEST(CWindowsImageFormat, ImpossibleSizesAreRefusedAndChangeNothing) {
    RObject<CWindowsImageFormat> format = new CWindowsImageFormat();
    ASSERT_EQ(ReadHeader(format, Header(44, {'D', 'I', 'V', 'X'}, {1, 2, 3, 4})), RESULT_OK);
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
    };
    const Bytes full = Header(40, {'x', 'v', 'i', 'd'}, {});
    const Case cases[] = {
        {"core header size", Header(12, {'x', 'v', 'i', 'd'}, {}), RESULT_FORMAT_ERROR},
        {"extra beyond the data", Header(48, {'x', 'v', 'i', 'd'}, {1, 2}), RESULT_END_OF_STREAM},
        {"huge size", Header(0xFFFFFFF0u, {'x', 'v', 'i', 'd'}, {}), RESULT_END_OF_STREAM},
        {"cut in the fields", Bytes(full.begin(), full.begin() + 30), RESULT_END_OF_STREAM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadHeader(format, c.bytes), c.result);
        EXPECT_EQ(format->GetCompression(), FourCharCode("DIVX"));
        RObject<CByteArray> extra = format->GetExtraData();
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(extra->length, 4);
    }
    EXPECT_EQ(format->Read(nullptr), RESULT_ARGUMENT_NULL);
}

} // namespace
