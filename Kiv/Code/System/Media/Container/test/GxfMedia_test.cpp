// GXF time code and ancillary media packets, built byte by byte.
#include "CByteArray.h"
#include "Media/Gxf/CGxfMedia.h"
#include "Media/Gxf/CGxfMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using Bytes = std::vector<unsigned char>;

namespace {

CByteArray* ArrayOf(const Bytes& bytes) {
    return new CByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// Time digits in the low nibbles, user bits in the high ones, frame units first.
void PutEntry(Bytes& data, int k, int hours, int minutes, int seconds, int frames, int user) {
    const int digits[8] = {frames % 10,  frames / 10,  seconds % 10, seconds / 10,
                           minutes % 10, minutes / 10, hours % 10,   hours / 10};
    for (int i = 0; i < 8; i++)
        data[static_cast<size_t>(k * 8 + i)] = static_cast<unsigned char>(digits[i] | (user & 0xF) << 4);
}

Bytes TimeCodeData(unsigned char bitmap) {
    Bytes data(4096, 0);
    for (int k = 0; k < 504; k++)
        PutEntry(data, k, 10, 20, 30, k / 2 % 25, k % 16);
    std::memset(&data[4032], bitmap, 63);
    return data;
}

void Put32LE(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; i++)
        out[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

void PutFour(Bytes& out, size_t at, const char* code) {
    std::memcpy(&out[at], code, 4);
}

Bytes AncillaryData(uint32_t formatIndex, uint32_t fieldLength, int elements, int fieldsPerElement) {
    Bytes data(52 + static_cast<size_t>(elements) * fieldLength * static_cast<size_t>(fieldsPerElement), 0);
    PutFour(data, 0, "RIFF");
    Put32LE(data, 4, 0xFFF8);
    PutFour(data, 8, "rcrd");
    PutFour(data, 12, "desc");
    Put32LE(data, 16, 20);
    Put32LE(data, 20, 2);
    Put32LE(data, 24, 10);
    Put32LE(data, 28, fieldLength);
    Put32LE(data, 32, 0x10000);
    Put32LE(data, 36, formatIndex);
    PutFour(data, 40, "LIST");
    Put32LE(data, 44, 0xFFD0);
    PutFour(data, 48, "fld ");
    for (size_t i = 52; i < data.size(); i++)
        data[i] = static_cast<unsigned char>((i - 52) / fieldLength);
    return data;
}

} // namespace

TEST(GxfTimeCodeMedia, EntriesTheirDigitsAndTheValidityBitmap) {
    RObject<CByteArray> all(ArrayOf(TimeCodeData(0xFF)));
    RObject<CGxfTimeCodeMedia> media(new CGxfTimeCodeMedia());
    ASSERT_EQ(media->Read(all), 0);
    int index = 0;
    int count = 0;
    while (RObject<CGxfTimeCodeMetadata>(media->GetNextElement(index, 1)) != nullptr)
        ++count;
    EXPECT_EQ(count, 504);

    // Entry 7: frame 3 of 10:20:30, user nibble 7, second field.
    index = 7;
    RObject<CGxfTimeCodeMetadata> entry(media->GetNextElement(index, 2));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(index, 9);
    RObject<CTimeCodeMetadata> ltc(entry->GetElement());
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    ltc->GetTimeCode(hours, minutes, seconds, frames);
    EXPECT_EQ(hours, 0x10);
    EXPECT_EQ(minutes, 0x20);
    EXPECT_EQ(seconds, 0x30 | 0x80);
    EXPECT_EQ(frames, 0x03);
    uint8_t user[4] = {};
    ltc->GetUserGroupData(user);
    EXPECT_EQ(user[0], 0x77);
    index = 6;
    RObject<CGxfTimeCodeMetadata> first(media->GetNextElement(index, 2));
    RObject<CTimeCodeMetadata> firstLtc(first->GetElement());
    firstLtc->GetTimeCode(hours, minutes, seconds, frames);
    EXPECT_EQ(seconds, 0x30);

    // Entry 0 marked invalid: a walk from 0 in frame steps finds entry 2.
    Bytes data = TimeCodeData(0xFF);
    data[4032] = 0xFE;
    RObject<CByteArray> dropped(ArrayOf(data));
    ASSERT_EQ(media->Read(dropped), 0);
    index = 0;
    RObject<CGxfTimeCodeMetadata> second(media->GetNextElement(index, 2));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(index, 4);
    RObject<CTimeCodeMetadata> secondLtc(second->GetElement());
    secondLtc->GetTimeCode(hours, minutes, seconds, frames);
    EXPECT_EQ(frames, 0x01);

    index = 503;
    RObject<CGxfTimeCodeMetadata> last(media->GetNextElement(index, 2));
    EXPECT_NE(last, nullptr);
    EXPECT_EQ(index, 505);
    EXPECT_EQ(media->GetNextElement(index, 2), nullptr);

    // Nothing valid: the walk ends without an entry.
    RObject<CByteArray> none(ArrayOf(TimeCodeData(0x00)));
    ASSERT_EQ(media->Read(none), 0);
    index = 0;
    EXPECT_EQ(media->GetNextElement(index, 2), nullptr);

    Bytes shortData = TimeCodeData(0xFF);
    shortData.resize(4095);
    RObject<CByteArray> cut(ArrayOf(shortData));
    EXPECT_EQ(media->Read(cut), RESULT_END_OF_STREAM);
}

TEST(GxfAncillaryMedia, FormatsElementsAndRefusedHeaders) {
    RObject<CByteArray> data(ArrayOf(AncillaryData(9, 6340, 5, 2)));
    RObject<CGxfAncillaryMedia> media(new CGxfAncillaryMedia());
    ASSERT_EQ(media->Read(data), 0);
    EXPECT_EQ(media->GetFormatIndex(), 9);
    EXPECT_EQ(media->GetFieldLength(), 6340);
    EXPECT_EQ(media->GetFieldCount(), 2);
    EXPECT_EQ(media->GetElementCount(), 5);
    RObject<CGxfAncillaryMetadata> third(media->GetElement(3));
    ASSERT_NE(third, nullptr);
    RObject<CByteArray> bytes(third->GetData());
    ASSERT_NE(bytes, nullptr);
    // Element 3 begins at 52 + 3 x 12680: its first field is field record 6.
    EXPECT_EQ(bytes->GetLength(), 12680);
    EXPECT_EQ(bytes->GetData(0), 6);
    EXPECT_EQ(bytes->GetData(12679), 7);
    EXPECT_EQ(media->GetElement(5), nullptr);
    EXPECT_EQ(media->GetElement(-1), nullptr);
    int index = 4;
    RObject<CGxfAncillaryMetadata> next(media->GetNextElement(index));
    EXPECT_NE(next, nullptr);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(media->GetNextElement(index), nullptr);
    EXPECT_EQ(index, 5);

    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    } refused[] = {{"version 3", 20, 3},
                   {"field length of another format", 28, 4676},
                   {"format index 21", 36, 21},
                   {"size", 4, 0xFFF0},
                   {"list size", 44, 0xFFD4}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        Bytes bad = AncillaryData(9, 6340, 5, 2);
        Put32LE(bad, c.at, c.value);
        RObject<CByteArray> array(ArrayOf(bad));
        EXPECT_EQ(media->Read(array), RESULT_ERROR);
    }
    Bytes badCode = AncillaryData(9, 6340, 5, 2);
    PutFour(badCode, 48, "fldx");
    RObject<CByteArray> array(ArrayOf(badCode));
    EXPECT_EQ(media->Read(array), RESULT_ERROR);
    // A packet cut inside its elements keeps those read before.
    Bytes cut = AncillaryData(15, 4676, 14, 1);
    cut.resize(52 + 4676 * 3 + 10);
    RObject<CByteArray> cutArray(ArrayOf(cut));
    EXPECT_EQ(media->Read(cutArray), RESULT_END_OF_STREAM);
    EXPECT_NE(RObject<CGxfAncillaryMetadata>(media->GetElement(2)), nullptr);
}
