#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramInformation.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

Bytes Written(CMpeg2CodingUnit* unit) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, unit->Write(static_cast<CStream*>(stream.ObjectPointer())));
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

struct Made {
    int result;
    RObject<CMpeg2CodingUnit> unit;
};

Made ReadUnit(const Bytes& bytes) {
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CMpeg2CodingUnit* unit = nullptr;
    const int result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit);
    return {result, RObject<CMpeg2CodingUnit>(unit)};
}

Bytes Pack(const Bytes& scr, unsigned char stuffing = 0xF8) {
    Bytes bytes = {0, 0, 1, 0xBA};
    bytes.insert(bytes.end(), scr.begin(), scr.end());
    bytes.insert(bytes.end(), {0x01, 0x89, 0xC3, stuffing});
    for (int i = 0; i < (stuffing & 7); ++i)
        bytes.push_back(0xFF);
    return bytes;
}

struct Found {
    int result;
    RObject<CMpeg2ProgramStreamPackHeader> header;
};

Found Search(CStream* stream, bool backward) {
    CMpeg2ProgramStreamPackHeader* header = nullptr;
    const int result = CMpeg2ProgramStreamPackHeader::Read(stream, backward, header);
    return {result, RObject<CMpeg2ProgramStreamPackHeader>(header)};
}

} // namespace

TEST(Mpeg2PsUnits, PackHeaderClockReference) {
    const struct {
        Bytes scr;
        long long value;
    } cases[] = {
        {{0x44, 0x00, 0x04, 0x00, 0x04, 0x01}, 0},
        {{0x44, 0x00, 0x04, 0x00, 0x0C, 0x01}, 300},
        {{0x44, 0x00, 0x04, 0x00, 0x04, 0x03}, 1},
        // Every base bit set, extension 299.
        {{0x7F, 0xFF, 0xFF, 0xFF, 0xFE, 0x57}, ((1LL << 33) - 1) * 300 + 299},
        // base 0x123456789 and extension 0x12B: bits spread over every field.
        {{0x66, 0x34, 0x57, 0x3C, 0x4E, 0x57}, 0x123456789LL * 300 + 0x12B},
    };
    for (const auto& c : cases) {
        Made made = ReadUnit(Pack(c.scr));
        ASSERT_EQ(RESULT_OK, made.result);
        ASSERT_NE(nullptr, made.unit);
        ASSERT_EQ(FourCharCode("psph"), made.unit->GetType());
        auto* header = static_cast<CMpeg2ProgramStreamPackHeader*>(made.unit.ObjectPointer());
        EXPECT_EQ(c.value, header->GetSystemClockReference());
        EXPECT_EQ(0, header->GetPosition());
        // Writing the value back gives the same bytes.
        CMpeg2ProgramStreamPackHeader copy;
        ASSERT_EQ(RESULT_OK, copy.SetSystemClockReference(c.value));
        EXPECT_EQ(c.scr, Bytes(copy.GetClockBytes(), copy.GetClockBytes() + 6));
    }
}

TEST(Mpeg2PsUnits, PackHeaderStuffingAndMpeg1Form) {
    Bytes bytes = Pack({0x44, 0, 4, 0, 4, 1}, 0xFB);
    bytes.insert(bytes.end(), {0, 0, 1, 0xB9});
    // The body read starts after the start code.
    RObject<CMemoryStream> stream = StreamOf(Bytes(bytes.begin() + 4, bytes.end()));
    CMpeg2ProgramStreamPackHeader header;
    ASSERT_EQ(RESULT_OK, header.Read(stream, kMpeg2ProgramStreamType));
    EXPECT_EQ(3, header.GetStuffingLength());
    EXPECT_EQ(17, header.GetLength());
    EXPECT_EQ(13, stream->GetPosition());
    EXPECT_EQ(0x01 << 14 | 0x89 << 6 | 0xC3 >> 2, header.GetProgramMuxRate());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 17), Written(&header));

    // The MPEG-1 form is refused; the factory then makes no unit.
    Bytes mpeg1 = {0x21, 0, 1, 0, 1, 0x80, 0x1B, 0x91};
    RObject<CMemoryStream> old = StreamOf(mpeg1);
    CMpeg2ProgramStreamPackHeader refused;
    EXPECT_EQ(RESULT_NOT_SUPPORTED, refused.Read(old, kMpeg2ProgramStreamType));
    Bytes wrapped = {0, 0, 1, 0xBA};
    wrapped.insert(wrapped.end(), mpeg1.begin(), mpeg1.end());
    EXPECT_EQ(nullptr, ReadUnit(wrapped).unit);

    // Cut inside the stuffing.
    Bytes cut = Pack({0x44, 0, 4, 0, 4, 1}, 0xFF);
    cut.resize(cut.size() - 2);
    RObject<CMemoryStream> shortStream = StreamOf(Bytes(cut.begin() + 4, cut.end()));
    CMpeg2ProgramStreamPackHeader truncated;
    EXPECT_EQ(RESULT_END_OF_STREAM, truncated.Read(shortStream, kMpeg2ProgramStreamType));

    // A new header writes SCR 0 and rate 0 with their marker bits.
    CMpeg2ProgramStreamPackHeader fresh;
    EXPECT_EQ(Bytes({0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 0, 0, 3, 0}), Written(&fresh));
}

TEST(Mpeg2PsUnits, PackHeaderSearch) {
    // Forward from 0 over 00 00 00 01 BA: the header starts at 1.
    Bytes bytes = {0};
    Bytes pack = Pack({0x44, 0, 4, 0, 0x0C, 1});
    bytes.insert(bytes.end(), pack.begin(), pack.end());
    RObject<CMemoryStream> stream = StreamOf(bytes);
    Found found = Search(stream, false);
    EXPECT_EQ(RESULT_OK, found.result);
    ASSERT_NE(nullptr, found.header);
    EXPECT_EQ(1, found.header->GetPosition());
    EXPECT_EQ(300, found.header->GetSystemClockReference());

    // Backward from length - 14 over packs every 2048 bytes: the last one.
    Bytes file(3 * 2048, 0);
    for (int i = 0; i < 3; ++i) {
        CMpeg2ProgramStreamPackHeader header;
        header.SetSystemClockReference(1000LL * (i + 1));
        Bytes written = Written(&header);
        std::copy(written.begin(), written.end(), file.begin() + i * 2048);
    }
    RObject<CMemoryStream> padded = StreamOf(file);
    padded->Seek(static_cast<int64_t>(file.size()) - 14, CStream::Begin);
    found = Search(padded, true);
    ASSERT_NE(nullptr, found.header);
    EXPECT_EQ(2 * 2048, found.header->GetPosition());
    EXPECT_EQ(3000, found.header->GetSystemClockReference());
    // And on backwards from just before it.
    padded->Seek(2 * 2048 - 1, CStream::Begin);
    found = Search(padded, true);
    ASSERT_NE(nullptr, found.header);
    EXPECT_EQ(2048, found.header->GetPosition());

    // Nothing to find, either way, and the ends of the stream.
    RObject<CMemoryStream> empty = StreamOf(Bytes(100, 0));
    found = Search(empty, false);
    EXPECT_EQ(RESULT_OK, found.result);
    EXPECT_EQ(nullptr, found.header);
    empty->Seek(99, CStream::Begin);
    found = Search(empty, true);
    EXPECT_EQ(RESULT_OK, found.result);
    EXPECT_EQ(nullptr, found.header);
    // A start code at the very end with no header after it.
    RObject<CMemoryStream> tail = StreamOf({9, 9, 0, 0, 1, 0xBA, 0x44});
    found = Search(tail, false);
    EXPECT_EQ(RESULT_END_OF_STREAM, found.result);
    EXPECT_NE(nullptr, found.header);

    CMpeg2ProgramStreamPackHeader* none = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CMpeg2ProgramStreamPackHeader::Read(nullptr, false, none));
}

TEST(Mpeg2PsUnits, SystemHeaderBufferBounds) {
    const Bytes bytes = {0,    0,    1,    0xBB, 0,    12,   0x80, 0x01, 0x01,
                         0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20};
    Made made = ReadUnit(bytes);
    ASSERT_NE(nullptr, made.unit);
    ASSERT_EQ(FourCharCode("pssh"), made.unit->GetType());
    auto* header = static_cast<CMpeg2ProgramStreamSystemHeader*>(made.unit.ObjectPointer());
    ASSERT_EQ(2, header->GetStreamCount());
    int bound = 0;
    EXPECT_EQ(RESULT_OK, header->GetStreamBufferBound(0, bound));
    EXPECT_EQ(237568, bound);
    EXPECT_EQ(RESULT_OK, header->GetStreamBufferBound(1, bound));
    EXPECT_EQ(4096, bound);
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, header->GetStreamBufferBound(2, bound));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, header->GetStreamBufferBound(-1, bound));
    unsigned char id = 0;
    EXPECT_EQ(RESULT_OK, header->GetStreamIdentifier(1, id));
    EXPECT_EQ(0xC0, id);
    EXPECT_EQ(18, header->GetLength());
    EXPECT_EQ(bytes, Written(header));

    // header_length 8: one record read, the length one byte short of it.
    const Bytes shortLength = {0,    0,    1,    0xBB, 0,    8,    0x80, 0x01,
                               0x01, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0x77};
    RObject<CMemoryStream> stream = StreamOf(shortLength);
    CMpeg2CodingUnit* unit = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit));
    RObject<CMpeg2CodingUnit> held(unit);
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(1, static_cast<CMpeg2ProgramStreamSystemHeader*>(unit)->GetStreamCount());
    EXPECT_EQ(15, stream->GetPosition());

    // A new header.
    CMpeg2ProgramStreamSystemHeader fresh;
    EXPECT_EQ(Bytes({0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1, 0, 0x20, 0x7F}), Written(&fresh));
}

TEST(Mpeg2PsUnits, StreamMapRoundTripAndCrc) {
    CMpeg2ProgramStreamMap map;
    RObject<CMpeg2LanguageDescriptor> language(new CMpeg2LanguageDescriptor());
    language->AddLanguage(0x15C5, 0); // packed "eng"
    const struct {
        unsigned char type, id;
        bool withLanguage;
    } streams[] = {{0x02, 0xE0, false}, {0x04, 0xC0, true}, {0x81, 0xBD, false}};
    for (const auto& s : streams) {
        RObject<CMpeg2ElementaryStreamMap> entry(new CMpeg2ElementaryStreamMap());
        entry->SetStreamType(s.type);
        entry->SetStreamIdentifier(s.id);
        if (s.withLanguage) entry->AddDescriptor(language);
        EXPECT_EQ(RESULT_OK, map.AddStream(entry));
    }
    const int languageLength = language->GetLength();
    EXPECT_EQ(12 + languageLength, map.GetElementaryStreamMapLength());
    EXPECT_EQ(0, map.GetProgramStreamInfoLength());
    const Bytes bytes = Written(&map);
    ASSERT_EQ(static_cast<size_t>(map.GetLength()), bytes.size());
    EXPECT_EQ(Bytes({0, 0, 1, 0xBC}), Bytes(bytes.begin(), bytes.begin() + 4));
    EXPECT_EQ(map.GetLength() - 6, bytes[4] << 8 | bytes[5]);
    // CRC-32/MPEG-2 over the start code and body, CRC field included, leaves 0.
    EXPECT_EQ(0u, CMpeg2ProgramInformationStream::UpdateCrc(0xFFFFFFFF, bytes.data(),
                                                            static_cast<int>(bytes.size())));
    // A check value from outside this code: CRC-32/MPEG-2 of "123456789".
    const unsigned char check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(0x0376E6E7u, CMpeg2ProgramInformationStream::UpdateCrc(0xFFFFFFFF, check, 9));

    Made made = ReadUnit(bytes);
    ASSERT_NE(nullptr, made.unit);
    ASSERT_EQ(FourCharCode("psmp"), made.unit->GetType());
    auto* read = static_cast<CMpeg2ProgramStreamMap*>(made.unit.ObjectPointer());
    EXPECT_EQ(map.GetCrc(), read->GetCrc());
    read->ResetStreams();
    for (const auto& s : streams) {
        ASSERT_TRUE(read->MoveNextStream());
        RObject<CMpeg2ElementaryStreamMap> entry(read->GetCurrentStream());
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(s.type, entry->GetStreamType());
        EXPECT_EQ(s.id, entry->GetStreamIdentifier());
        CMpeg2ProgramDescriptor* found = nullptr;
        EXPECT_EQ(RESULT_OK, entry->GetDescriptor(10, found));
        RObject<CMpeg2ProgramDescriptor> held(found);
        EXPECT_EQ(s.withLanguage, found != nullptr);
        if (found != nullptr) {
            EXPECT_EQ(0x15C5, static_cast<CMpeg2LanguageDescriptor*>(found)->GetLanguage(0));
        }
    }
    EXPECT_FALSE(read->MoveNextStream());
    EXPECT_EQ(bytes, Written(read));

    // A wrong CRC_32 is not held against the map.
    Bytes damaged = bytes;
    damaged.back() ^= 0x5A;
    made = ReadUnit(damaged);
    ASSERT_NE(nullptr, made.unit);
    EXPECT_EQ(3, static_cast<CMpeg2ProgramStreamMap*>(made.unit.ObjectPointer())->GetStreamCount());

    // The binary-writer form writes the same bytes.
    RObject<CMemoryStream> out(new CMemoryStream());
    CBinaryWriter writer(out, CBinary::BigEndian);
    ASSERT_EQ(RESULT_OK, map.Write(&writer));
    EXPECT_EQ(bytes, Bytes(out->GetData(), out->GetData() + out->GetLength()));
    // Cut before the CRC: the map is dropped.
    Bytes cut(bytes.begin(), bytes.end() - 3);
    EXPECT_EQ(nullptr, ReadUnit(cut).unit);
}

TEST(Mpeg2PsUnits, StreamMapShortLengths) {
    // elementary_stream_map_length 2 covers only half of the one entry: the
    // entry is read whole and the map kept.
    const Bytes bytes = {0, 0, 1, 0xBC, 0, 14, 0xE0, 0xFF, 0, 0, 0, 2, 0x02, 0xE0, 0, 0, 1, 2, 3, 4};
    Made made = ReadUnit(bytes);
    ASSERT_NE(nullptr, made.unit);
    auto* map = static_cast<CMpeg2ProgramStreamMap*>(made.unit.ObjectPointer());
    EXPECT_EQ(1, map->GetStreamCount());
    EXPECT_EQ(0x01020304u, map->GetCrc());

    // elementary_stream_info_length 1 with a 6-byte language descriptor.
    const Bytes info = {0,    0, 1, 0xBC, 0, 20,  0xE0, 0xFF, 0, 0, 0, 10, 0x03,
                        0xC0, 0, 1, 10,   4, 'e', 'n',  'g',  0, 9, 9, 9,  9};
    made = ReadUnit(info);
    ASSERT_NE(nullptr, made.unit);
    map = static_cast<CMpeg2ProgramStreamMap*>(made.unit.ObjectPointer());
    ASSERT_EQ(1, map->GetStreamCount());
    RObject<CMpeg2ElementaryStreamMap> entry(map->GetStream(0));
    EXPECT_EQ(6, entry->GetElementaryStreamInfoLength());

    // An entry whose stream_id is a DVD substream's: the substream rides along.
    RObject<CMpeg2DvdSubstream> substream(new CMpeg2DvdAc3Substream(0x80));
    entry->SetSubstream(substream);
    EXPECT_EQ(0x80, entry->GetSubstreamIdentifier());
    RObject<CMpeg2DvdSubstream> back(entry->GetSubstream());
    EXPECT_EQ(substream.ObjectPointer(), back.ObjectPointer());
    entry->SetSubstream(nullptr);
    EXPECT_EQ(0, entry->GetSubstreamIdentifier());
    EXPECT_EQ(nullptr, entry->GetSubstream());
}

TEST(Mpeg2PsUnits, EndCode) {
    Made made = ReadUnit({0, 0, 1, 0xB9});
    ASSERT_NE(nullptr, made.unit);
    EXPECT_EQ(FourCharCode("pend"), made.unit->GetType());
    EXPECT_EQ(4, made.unit->GetLength());
    EXPECT_EQ(Bytes({0, 0, 1, 0xB9}), Written(made.unit));
}
