#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2System.h"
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

Bytes BytesOf(CMemoryStream* stream) {
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

Bytes Written(CMpeg2CodingUnit* unit) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, unit->Write(static_cast<CStream*>(stream.ObjectPointer())));
    return BytesOf(stream);
}

// Reads one unit with the factory; the result code and the unit (or null).
struct Made {
    int result;
    RObject<CMpeg2CodingUnit> unit;
};

Made ReadUnit(const Bytes& bytes, unsigned int context) {
    RObject<CMemoryStream> stream = StreamOf(bytes);
    CMpeg2CodingUnit* unit = nullptr;
    const int result = CMpeg2CodingUnit::Read(stream, context, unit);
    return {result, RObject<CMpeg2CodingUnit>(unit)};
}

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

Bytes PayloadOf(CMpeg2ElementaryPacket* packet) {
    RObject<CByteArray> payload(packet->GetPayload());
    if (payload == nullptr) return {};
    return Bytes(payload->GetData(), payload->GetData() + payload->GetLength());
}

CMpeg2ElementaryPacket* AsPes(CMpeg2CodingUnit* unit) {
    return unit != nullptr && unit->GetType() == FourCharCode("pesp")
               ? static_cast<CMpeg2ElementaryPacket*>(unit)
               : nullptr;
}

} // namespace

TEST(Mpeg2PesPacket, UnboundedPacketInTransportRunsToTheEndOfTheStream) {
    Bytes bytes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5, 0x21, 0x00, 0x05, 0xBF, 0x21};
    while (bytes.size() < 2000)
        bytes.push_back(static_cast<unsigned char>(bytes.size()));
    Made made = ReadUnit(bytes, kMpeg2TransportStreamType);
    ASSERT_EQ(RESULT_OK, made.result);
    CMpeg2ElementaryPacket* packet = AsPes(made.unit);
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(0, packet->GetPosition());
    EXPECT_EQ(0xE0u, packet->GetUnitType());
    EXPECT_EQ(2000 - 9 - 5, packet->GetPayloadLength());
    EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.end()), PayloadOf(packet));
    // 21 00 05 BF 21: bits 29..15 from the third byte, 14..0 from the last two.
    EXPECT_EQ((2LL << 15) | (0xBFLL << 7) | 0x10, packet->GetPresentationTimestamp());
    EXPECT_EQ(packet->GetPresentationTimestamp(), packet->GetDecodingTimestamp());
}

TEST(Mpeg2PesPacket, PrivateStreamOneHasASubstreamHeaderOnlyInProgramStreams) {
    const Bytes bytes = {0, 0, 1, 0xBD, 0, 13, 0x80, 0, 0, 0x80, 2, 0x00, 0x05, 1, 2, 3, 4, 5, 6};
    Made inTransport = ReadUnit(bytes, kMpeg2TransportStreamType);
    ASSERT_NE(nullptr, AsPes(inTransport.unit));
    EXPECT_EQ(nullptr, RObject<CMpeg2DvdSubstream>(AsPes(inTransport.unit)->GetSubstream()));
    EXPECT_EQ(Bytes({0x80, 2, 0x00, 0x05, 1, 2, 3, 4, 5, 6}), PayloadOf(AsPes(inTransport.unit)));

    Made inProgram = ReadUnit(bytes, kMpeg2ProgramStreamType);
    CMpeg2ElementaryPacket* packet = AsPes(inProgram.unit);
    ASSERT_NE(nullptr, packet);
    RObject<CMpeg2DvdSubstream> substream(packet->GetSubstream());
    ASSERT_NE(nullptr, substream);
    EXPECT_EQ(FourCharCode("ac3 "), substream->GetType());
    EXPECT_EQ(0x80, packet->GetSubstreamIdentifier());
    EXPECT_EQ(4, substream->GetLength());
    EXPECT_EQ(4, substream->GetFrameOffset());
    EXPECT_EQ(Bytes({1, 2, 3, 4, 5, 6}), PayloadOf(packet));
    // Written back, the header comes before the payload as it was read.
    EXPECT_EQ(bytes, Written(packet));
}

TEST(Mpeg2PesPacket, SubstreamIdChoosesTheHeaderKind) {
    const struct {
        unsigned char id;
        uint32_t type;
        int length;
    } cases[] = {{0x20, FourCharCode("subp"), 1}, {0xC0, FourCharCode("subp"), 1},
                 {0x87, FourCharCode("ac3 "), 4}, {0x88, FourCharCode("dts "), 4},
                 {0x8F, FourCharCode("dts "), 4}, {0xA0, FourCharCode("pcm "), 7},
                 {0xA7, FourCharCode("pcm "), 7}};
    for (const auto& c : cases) {
        const Bytes bytes = {0, 0, 1, 0xBD, 0, 13, 0x80, 0, 0, c.id, 2, 0, 8, 9, 9, 9, 9, 9, 9};
        Made made = ReadUnit(bytes, kMpeg2ProgramStreamType);
        CMpeg2ElementaryPacket* packet = AsPes(made.unit);
        ASSERT_NE(nullptr, packet) << int(c.id);
        RObject<CMpeg2DvdSubstream> substream(packet->GetSubstream());
        ASSERT_NE(nullptr, substream);
        EXPECT_EQ(c.type, substream->GetType()) << int(c.id);
        EXPECT_EQ(c.length, substream->GetLength()) << int(c.id);
        EXPECT_EQ(13 - 3 - c.length, packet->GetPayloadLength()) << int(c.id);
    }
}

TEST(Mpeg2PesPacket, FactoryChoosesTheUnitByContext) {
    const struct {
        unsigned char id;
        unsigned int context;
        int result;
        uint32_t type; // 0: no unit
    } cases[] = {
        {0xE0, kMpeg2TransportStreamType, RESULT_OK, FourCharCode("pesp")},
        {0xC0, kMpeg2ProgramStreamType, RESULT_OK, FourCharCode("pesp")},
        {0xF8, kMpeg2TransportStreamType, RESULT_OK, FourCharCode("pesp")},
        {0xF8, kMpeg2ProgramStreamType, RESULT_OK, FourCharCode("dark")},
        {0xBF, kMpeg2ProgramStreamType, RESULT_OK, FourCharCode("dark")},
        {0xBE, kMpeg2ProgramStreamType, RESULT_OK, FourCharCode("padp")},
        {0xB0, kMpeg2TransportStreamType, RESULT_OK, FourCharCode("pesp")},
        {0xBE, kMpeg2TransportStreamType, RESULT_UNEXPECTED, 0},
        {0xBA, kMpeg2TransportStreamType, RESULT_UNEXPECTED, 0},
        {0xFF, kMpeg2TransportStreamType, RESULT_UNEXPECTED, 0},
        {0xB8, kMpeg2ProgramStreamType, RESULT_UNEXPECTED, 0},
        {0xE0, FourCharCode("mp4 "), RESULT_NOT_SUPPORTED, 0},
    };
    for (const auto& c : cases) {
        const Bytes bytes = {0, 0, 1, c.id, 0, 6, 0x80, 0, 0, 1, 2, 3};
        Made made = ReadUnit(bytes, c.context);
        EXPECT_EQ(c.result, made.result) << std::hex << int(c.id);
        if (c.type == 0) {
            EXPECT_EQ(nullptr, made.unit) << std::hex << int(c.id);
            continue;
        }
        ASSERT_NE(nullptr, made.unit) << std::hex << int(c.id);
        EXPECT_EQ(c.type, made.unit->GetType()) << std::hex << int(c.id);
        EXPECT_EQ(c.id, made.unit->GetUnitType());
        EXPECT_EQ(12, made.unit->GetLength()) << std::hex << int(c.id);
    }
}

TEST(Mpeg2PesPacket, NoStartCodeOrABrokenBodyGivesNoUnit) {
    const Bytes cases[] = {
        {0, 0, 2, 0xE0, 0, 3, 0x80, 0, 0},
        {0, 0, 1},
        // Cut short: the length says 20 bytes, 6 follow.
        {0, 0, 1, 0xE0, 0, 20, 0x80, 0, 0, 1, 2, 3},
        // A PTS flagged but no header bytes for it: not taken out of the payload.
        {0, 0, 1, 0xE0, 0, 11, 0x80, 0x80, 0, 0x21, 0, 1, 0, 1, 9, 9, 9},
        // The header claims more bytes than the packet holds.
        {0, 0, 1, 0xE0, 0, 4, 0x80, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
    };
    for (const Bytes& bytes : cases) {
        Made made = ReadUnit(bytes, kMpeg2TransportStreamType);
        EXPECT_EQ(RESULT_OK, made.result);
        EXPECT_EQ(nullptr, made.unit);
    }
}

TEST(Mpeg2PesPacket, TimestampsRoundTripAndFallBack) {
    CMpeg2ElementaryPacket packet(0xE0);
    EXPECT_EQ(-1, packet.GetPresentationTimestamp());
    EXPECT_EQ(-1, packet.GetDecodingTimestamp());
    const long long top = (1LL << 33) - 1;
    EXPECT_EQ(RESULT_OK, packet.SetPresentationTimestamp(top));
    EXPECT_EQ(top, packet.GetPresentationTimestamp());
    EXPECT_EQ(top, packet.GetDecodingTimestamp());
    packet.SetDecodingTimestamp(12345678);
    EXPECT_EQ(12345678, packet.GetDecodingTimestamp());
    for (long long t : {0LL, 1LL, 90000LL, 0x100000000LL, 0x155555555LL, top}) {
        unsigned char bytes[5];
        CMpeg2ElementaryPacket::EncodeTimestamp(t, bytes);
        EXPECT_EQ(t, CMpeg2ElementaryPacket::DecodeTimestamp(bytes)) << t;
        EXPECT_EQ(1, bytes[0] & 1);
        EXPECT_EQ(1, bytes[2] & 1);
        EXPECT_EQ(1, bytes[4] & 1);
    }
}

TEST(Mpeg2PesPacket, WritesTimestampPrefixesAndReadsItsOwnBytesBack) {
    CMpeg2ElementaryPacket packet(0xE0);
    packet.SetPresentationTimestamp(0);
    packet.SetDecodingTimestamp(0);
    packet.SetDataAlignmentIndicator(true);
    packet.SetPayload(ArrayOf({0xAA, 0xBB}));
    const Bytes bytes = Written(&packet);
    const Bytes expected = {0, 0, 1, 0xE0, 0, 15, 0x84, 0xC0, 10,   0x31, 0,
                            1, 0, 1, 0x11, 0, 1,  0,    1,    0xAA, 0xBB};
    EXPECT_EQ(expected, bytes);

    CMpeg2ElementaryPacket onlyPts(0xC0);
    onlyPts.SetPresentationTimestamp(0);
    EXPECT_EQ(0x21, Written(&onlyPts)[9]);

    Made made = ReadUnit(bytes, kMpeg2TransportStreamType);
    CMpeg2ElementaryPacket* back = AsPes(made.unit);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(back->GetDataAlignmentIndicator());
    EXPECT_EQ(0, back->GetPresentationTimestamp());
    EXPECT_EQ(0, back->GetDecodingTimestamp());
    EXPECT_EQ(bytes, Written(back));
}

TEST(Mpeg2PesPacket, EveryHeaderFieldSurvivesARoundTrip) {
    // ESCR, ES rate, trick mode, copy info, CRC and an extension with every part, then 40 stuffing bytes.
    Bytes header = {0x21, 0,    3, 0, 5,    // PTS
                    1,    2,    3, 4, 5, 6, // ESCR
                    7,    8,    9,          // ES rate
                    0x5A,                   // trick mode
                    0x81,                   // copy info
                    0xBE, 0xEF,             // previous CRC
                    0xF1};                  // extension flags: all parts
    for (int i = 0; i < 16; ++i)
        header.push_back(static_cast<unsigned char>(0x30 + i)); // private data
    header.insert(header.end(), {3, 0xA, 0xB, 0xC});            // pack header field
    header.insert(header.end(), {0x80 | 5, 0x41});              // sequence counter
    header.insert(header.end(), {0x60, 0x20});                  // P-STD buffer
    header.insert(header.end(), {0x82, 0xD1, 0xD2});            // extension 2
    header.insert(header.end(), 40, 0xFF);
    Bytes bytes = {0, 0, 1, 0xE0, 0, 0, 0x80, 0xBF, static_cast<unsigned char>(header.size())};
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), {1, 2, 3});
    const int length = static_cast<int>(bytes.size()) - 6;
    bytes[4] = static_cast<unsigned char>(length >> 8);
    bytes[5] = static_cast<unsigned char>(length);

    Made made = ReadUnit(bytes, kMpeg2TransportStreamType);
    CMpeg2ElementaryPacket* packet = AsPes(made.unit);
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(40, packet->GetStuffingCount());
    EXPECT_EQ(3, packet->GetPackFieldLength());
    EXPECT_EQ(2, packet->GetExtension2Length());
    EXPECT_EQ(0xBEEF, packet->GetPreviousCrc());
    EXPECT_EQ(Bytes({1, 2, 3}), PayloadOf(packet));
    EXPECT_EQ(header.size(), packet->GetHeaderDataLength());
    EXPECT_EQ(bytes, Written(packet));
}

TEST(Mpeg2PesPacket, OversizedPacketIsWrittenUnbounded) {
    CMpeg2ElementaryPacket packet(0xE0);
    packet.SetPayload(RObject<CByteArray>(new CByteArray(70000)));
    RObject<CByteArray> payload(packet.GetPayload());
    payload->Clear();
    EXPECT_EQ(70003, packet.GetPacketLength());
    EXPECT_EQ(70009, packet.GetLength());
    const Bytes bytes = Written(&packet);
    ASSERT_EQ(70009u, bytes.size());
    EXPECT_EQ(0, bytes[4]);
    EXPECT_EQ(0, bytes[5]);
}

TEST(Mpeg2PesPacket, PaddingAndOpaquePacketsRoundTrip) {
    const Bytes padding = {0, 0, 1, 0xBE, 0, 3, 0xFF, 0xFF, 0xFF};
    Made made = ReadUnit(padding, kMpeg2ProgramStreamType);
    ASSERT_NE(nullptr, made.unit);
    EXPECT_EQ(9, made.unit->GetLength());
    EXPECT_EQ(padding, Written(made.unit));

    const Bytes opaque = {0, 0, 1, 0xF0, 0, 2, 0x12, 0x34};
    made = ReadUnit(opaque, kMpeg2ProgramStreamType);
    ASSERT_NE(nullptr, made.unit);
    EXPECT_EQ(0xF0u, made.unit->GetUnitType());
    EXPECT_EQ(opaque, Written(made.unit));
    CMpeg2SupplementaryPacket empty(0xF2);
    EXPECT_EQ(Bytes({0, 0, 1, 0xF2, 0, 0}), Written(&empty));
}

TEST(Mpeg2PesPacket, PositionIsNeverNegative) {
    CMpeg2ElementaryPacket packet(0xE0);
    EXPECT_EQ(-1, packet.GetPosition());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, packet.SetPosition(-5));
    EXPECT_EQ(-1, packet.GetPosition());
    EXPECT_EQ(RESULT_OK, packet.SetPosition(188));
    EXPECT_EQ(188, packet.GetPosition());
}
