// GXF packets, tagged values and MAP track descriptions: bytes built by hand
// for the layouts and the refusals, and the MAP of files ffmpeg writes.
#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Gxf/CGxfMapPacket.h"
#include "Media/Gxf/CGxfPacket.h"
#include "Media/Gxf/CGxfValue.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Orvelle::Kiv;
using Bytes = std::vector<unsigned char>;

namespace {

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void Put32(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void Put32LE(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

Bytes Packet(uint8_t type, const Bytes& payload) {
    Bytes out = {0, 0, 0, 0, 1, type};
    Put32(out, static_cast<uint32_t>(payload.size() + 16));
    Put32(out, 0);
    out.push_back(0xE1);
    out.push_back(0xE2);
    Append(out, payload);
    return out;
}

CMemoryStream* StreamOf(const Bytes& bytes) {
    auto* stream = new CMemoryStream(static_cast<int>(bytes.size()));
    if (!bytes.empty()) stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

int ReadOne(const Bytes& bytes, RObject<CGxfPacket>& packet) {
    RObject<CMemoryStream> stream(StreamOf(bytes));
    CGxfPacket* out = nullptr;
    const int result = CGxfPacket::Read(stream, out);
    packet = out;
    return result;
}

Bytes MediaPayload(uint8_t type, const Bytes& info, int dataLength) {
    Bytes out = {type, 1};
    Put32(out, 10);
    Append(out, info);
    Put32(out, 12);
    out.push_back(0);
    out.push_back(0);
    out.resize(out.size() + static_cast<size_t>(dataLength), 0x5A);
    return out;
}

Bytes Written(CGxfPacket* packet) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(packet->Write(stream), 0);
    Bytes out(static_cast<size_t>(stream->GetLength()));
    std::memcpy(out.data(), stream->GetData(), out.size());
    return out;
}

// A tagged value: tag, length, data.
Bytes Value(uint8_t tag, const Bytes& data) {
    Bytes out = {tag, static_cast<unsigned char>(data.size())};
    Append(out, data);
    return out;
}

Bytes Int32Value(uint8_t tag, int32_t value) {
    Bytes data;
    Put32(data, static_cast<uint32_t>(value));
    return Value(tag, data);
}

Bytes Text(const char* text) {
    Bytes out(text, text + std::strlen(text));
    out.push_back(0);
    return out;
}

// A track description: type + 0x80, number - 0x40, length, values.
Bytes Track(uint8_t type, uint8_t number, const Bytes& values) {
    Bytes out = {static_cast<unsigned char>(type + 0x80), static_cast<unsigned char>(number - 0x40),
                 static_cast<unsigned char>(values.size() >> 8), static_cast<unsigned char>(values.size())};
    Append(out, values);
    return out;
}

Bytes MapPayload(const Bytes& material, const Bytes& tracks) {
    Bytes out = {0xE0, 0xFF, static_cast<unsigned char>(material.size() >> 8),
                 static_cast<unsigned char>(material.size())};
    Append(out, material);
    out.push_back(static_cast<unsigned char>(tracks.size() >> 8));
    out.push_back(static_cast<unsigned char>(tracks.size()));
    Append(out, tracks);
    out.resize(out.size() + 4 - (material.size() + tracks.size() + 6) % 4, 0xFF);
    return out;
}

RObject<CGxfMapTrackDescription> FirstTrack(const Bytes& track) {
    RObject<CGxfPacket> packet;
    EXPECT_EQ(ReadOne(Packet(0xBC, MapPayload({}, track)), packet), 0);
    auto* map = dynamic_cast<CGxfMapPacket*>(packet.ObjectPointer());
    if (map == nullptr) return nullptr;
    map->ResetTracks();
    EXPECT_TRUE(map->MoveNextTrack());
    return map->GetCurrentTrack();
}

} // namespace

TEST(GxfPacket, EndsAndRefusalsAtThePacketHeader) {
    Bytes badTrailer = Packet(0xFB, {});
    badTrailer[15] = 0xE3;
    Bytes badLeader = Packet(0xFB, {});
    badLeader[2] = 7;
    Bytes shortLength = Packet(0xFB, {});
    shortLength[9] = 15;
    Bytes cut = Packet(0xBF, MediaPayload(12, {0, 0, 0, 4}, 40));
    cut.resize(cut.size() - 8);
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        bool packet;
    } cases[] = {
        {"empty", {}, 0, false},
        {"inside the leader", {0, 0, 0}, 0, false},
        {"at the type byte", {0, 0, 0, 0, 1}, RESULT_ERROR, false},
        {"bad leader", badLeader, RESULT_ERROR, false},
        {"bad trailer", badTrailer, RESULT_ERROR, true},
        {"length below the header", shortLength, RESULT_ERROR, true},
        {"payload past the end", cut, RESULT_END_OF_STREAM, true},
        {"end of stream", Packet(0xFB, {}), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CGxfPacket> packet;
        EXPECT_EQ(ReadOne(c.bytes, packet), c.result);
        EXPECT_EQ(packet != nullptr, c.packet);
    }
}

TEST(GxfPacket, DarkPacketIsKeptAndTheNextOneReadNormally) {
    Bytes payload(100);
    for (size_t i = 0; i < payload.size(); i++)
        payload[i] = static_cast<unsigned char>(i);
    Bytes file = Packet(0xBE, payload);
    Append(file, Packet(0xFB, {}));
    RObject<CMemoryStream> stream(StreamOf(file));
    CGxfPacket* first = nullptr;
    ASSERT_EQ(CGxfPacket::Read(stream, first), 0);
    RObject<CGxfPacket> dark(first);
    ASSERT_TRUE(dark->IsType(CGxfDarkPacket::TypeId));
    EXPECT_EQ(dark->GetPacketType(), 0xBE);
    EXPECT_EQ(dark->GetLength(), 100);
    RObject<CByteArray> data(static_cast<CGxfDarkPacket*>(dark.ObjectPointer())->GetData());
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Equals(payload.data(), 100));
    CGxfPacket* second = nullptr;
    ASSERT_EQ(CGxfPacket::Read(stream, second), 0);
    RObject<CGxfPacket> eos(second);
    ASSERT_NE(eos, nullptr);
    EXPECT_EQ(eos->GetPacketType(), CGxfPacket::EosType);
    // Written back, both come out as they went in.
    Bytes again = Written(dark);
    Append(again, Written(eos));
    EXPECT_EQ(again, file);
    CGxfPacket* none = nullptr;
    EXPECT_EQ(CGxfPacket::Read(stream, none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST(GxfPacket, FieldLocatorTableHoldsAtMostAThousandEntries) {
    for (uint32_t count : {1000u, 1001u}) {
        SCOPED_TRACE(count);
        Bytes payload;
        Put32LE(payload, 7);
        Put32LE(payload, count);
        for (uint32_t i = 0; i < count; i++)
            Put32LE(payload, i * 3);
        RObject<CGxfPacket> packet;
        const int result = ReadOne(Packet(0xFC, payload), packet);
        if (count > 1000) {
            EXPECT_EQ(result, RESULT_ERROR);
            continue;
        }
        ASSERT_EQ(result, 0);
        auto* table = dynamic_cast<CGxfFltPacket*>(packet.ObjectPointer());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetValue(), 7u);
        EXPECT_EQ(table->GetCount(), 1000);
        EXPECT_EQ(table->GetEntry(999), 2997u);
        EXPECT_EQ(Written(table), Packet(0xFC, payload));
    }
    // A count the payload cannot hold is refused, not read into the next packet.
    Bytes payload;
    Put32LE(payload, 0);
    Put32LE(payload, 10);
    RObject<CGxfPacket> packet;
    EXPECT_EQ(ReadOne(Packet(0xFC, payload), packet), RESULT_ERROR);
}

TEST(GxfPacket, MediaPacketRangesLengthsAndOffsets) {
    struct Case {
        uint8_t type;
        Bytes info;
        int dataLength;
        int first, last, length, offset;
        int rangeResult, offsetResult;
    } cases[] = {
        {9, {0x00, 0x00, 0x03, 0xE8}, 3000, 0, 1000, 3000, 0, 0, 0},
        {9, {0x00, 0x10, 0x03, 0xE8}, 3000, 16, 1000, 2952, 48, 0, 0},
        {10, {0x00, 0x04, 0x00, 0x08}, 16, 4, 8, 8, 8, 0, 0},
        {12, {0x0D, 0x00, 0x01, 0x02}, 300, 0, 0, 258, 0, RESULT_NOT_SUPPORTED, RESULT_NOT_SUPPORTED},
        {14, {0x23, 0, 0, 0}, 144, 0, 0, 144, 0, RESULT_NOT_SUPPORTED, RESULT_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        RObject<CGxfPacket> packet;
        ASSERT_EQ(ReadOne(Packet(0xBF, MediaPayload(c.type, c.info, c.dataLength)), packet), 0);
        auto* media = dynamic_cast<CGxfMediaPacket*>(packet.ObjectPointer());
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->GetPosition(), 32);
        EXPECT_EQ(media->GetLength(), c.dataLength + 16);
        int first = -1, last = -1, length = -1, offset = -1;
        EXPECT_EQ(media->GetValidRange(first, last), c.rangeResult);
        if (c.rangeResult == 0) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
        EXPECT_EQ(media->GetSampleLength(length), 0);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(media->GetSampleOffset(offset), c.offsetResult);
        if (c.offsetResult == 0) {
            EXPECT_EQ(offset, c.offset);
        }
        EXPECT_EQ(Written(media), Packet(0xBF, MediaPayload(c.type, c.info, c.dataLength)));
    }
}

TEST(GxfPacket, TimelineFieldNumberAppliesOnlyWithFlagBitZero) {
    Bytes payload = MediaPayload(12, {0, 0, 0, 0}, 4);
    RObject<CGxfPacket> packet;
    ASSERT_EQ(ReadOne(Packet(0xBF, payload), packet), 0);
    EXPECT_EQ(static_cast<CGxfMediaPacket*>(packet.ObjectPointer())->GetTimelineFieldNumber(), 10u);
    payload[14] = 1;
    ASSERT_EQ(ReadOne(Packet(0xBF, payload), packet), 0);
    EXPECT_EQ(static_cast<CGxfMediaPacket*>(packet.ObjectPointer())->GetTimelineFieldNumber(), 12u);
}

TEST(GxfPacket, UmfAndEndOfStreamWriteWhatTheyRead) {
    for (int n : {0, 3, 4, 7}) {
        SCOPED_TRACE(n);
        RObject<CGxfUmfPacket> umf(new CGxfUmfPacket());
        Bytes data(static_cast<size_t>(n), 0x33);
        RObject<CByteArray> array(n > 0 ? new CByteArray(data.data(), n) : nullptr);
        umf->SetData(0x12, array);
        const Bytes bytes = Written(umf);
        EXPECT_EQ(static_cast<int>(bytes.size()), umf->GetLength() + 16);
        EXPECT_EQ(bytes.size() % 4, 0u);
        RObject<CGxfPacket> back;
        ASSERT_EQ(ReadOne(bytes, back), 0);
        auto* read = dynamic_cast<CGxfUmfPacket*>(back.ObjectPointer());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetLeadingByte(), 0x12);
        RObject<CByteArray> got(read->GetData());
        EXPECT_EQ(got != nullptr ? got->GetLength() : 0, n);
    }
    // The end-of-stream packet is its header alone: the packet behind it is found.
    RObject<CGxfEosPacket> eos(new CGxfEosPacket());
    Bytes file = Written(eos);
    EXPECT_EQ(file, Packet(0xFB, {}));
}

TEST(GxfValue, TagsMakeTheirClassesAndFixedSizesAreChecked) {
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        int length;
    } cases[] = {
        {"uint32", Int32Value(0x41, 1234), 0, 4},
        {"uint32 of 2 bytes", Value(0x41, {0, 1}), RESULT_ERROR, 0},
        {"int32 of 8 bytes", Value(0x50, Bytes(8)), RESULT_ERROR, 0},
        {"uint64", Value(0x47, {0, 0, 0, 0, 0, 0, 1, 2}), 0, 8},
        {"uint64 of 4 bytes", Value(0x47, Bytes(4)), RESULT_ERROR, 0},
        {"binary", Value(0x4D, {1, 2, 3, 4, 5, 6, 7, 8}), 0, 8},
        {"binary of 7 bytes", Value(0x4D, Bytes(7)), RESULT_ERROR, 0},
        {"text", Value(0x40, Text("clip")), 0, 5},
        {"text without zero", Value(0x4C, {'a', 'b'}), 0, 3},
        {"empty text", Value(0x4F, {}), 0, 0},
        {"unknown tag", Value(0x60, {9, 9, 9}), 0, 3},
        {"truncated", {0x41, 4, 0, 0}, RESULT_END_OF_STREAM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMemoryStream> stream(StreamOf(c.bytes));
        CBinaryReader reader(stream, CBinary::BigEndian);
        CGxfValue* out = nullptr;
        EXPECT_EQ(CGxfValue::Read(&reader, out), c.result);
        RObject<CGxfValue> value(out);
        ASSERT_NE(value, nullptr);
        if (c.result == 0) {
            EXPECT_EQ(value->GetLength(), c.length);
        }
    }
    RObject<CMemoryStream> stream(StreamOf(Value(0x41, {0x01, 0x02, 0x03, 0x04})));
    CBinaryReader reader(stream, CBinary::BigEndian);
    CGxfValue* out = nullptr;
    ASSERT_EQ(CGxfValue::Read(&reader, out), 0);
    RObject<CGxfValue> value(out);
    EXPECT_EQ(static_cast<CGxfUInt32Value*>(out)->GetValue(), 0x01020304u);
}

TEST(GxfMapPacket, EmptySectionsGiveTheDefaults) {
    RObject<CGxfPacket> packet;
    ASSERT_EQ(ReadOne(Packet(0xBC, MapPayload({}, {})), packet), 0);
    auto* map = dynamic_cast<CGxfMapPacket*>(packet.ObjectPointer());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetTrackCount(), 0);
    EXPECT_EQ(map->GetFirstField(), 0u);
    EXPECT_EQ(map->GetFrameRate().numerator, 30000);
    EXPECT_EQ(map->GetFrameRate().denominator, 1001);
    EXPECT_EQ(map->GetFieldsPerFrame(), 2);
    map->ResetTracks();
    EXPECT_FALSE(map->MoveNextTrack());
}

TEST(GxfMapPacket, ReadsAndWritesMaterialAndTracks) {
    Bytes material = Int32Value(0x41, 10);
    Append(material, Int32Value(0x42, 60));
    Append(material, Value(0x40, Text("name")));
    Bytes tracks = Track(10, 1, Int32Value(0x50, -2));
    Bytes video = Int32Value(0x50, 6);
    Append(video, Int32Value(0x51, 2));
    Append(video, Int32Value(0x52, 2));
    Append(tracks, Track(12, 0, video));
    const Bytes file = Packet(0xBC, MapPayload(material, tracks));
    RObject<CGxfPacket> packet;
    ASSERT_EQ(ReadOne(file, packet), 0);
    auto* map = static_cast<CGxfMapPacket*>(packet.ObjectPointer());
    EXPECT_EQ(map->GetFirstField(), 10u);
    EXPECT_EQ(map->GetLastField(), 60u);
    ASSERT_EQ(map->GetTrackCount(), 2);
    // The first track with a rate code, skipping the audio track's -2.
    EXPECT_EQ(map->GetFrameRate().numerator, 25);
    EXPECT_EQ(map->GetFieldsPerFrame(), 2);
    map->ResetTracks();
    ASSERT_TRUE(map->MoveNextTrack());
    RObject<CGxfMapTrackDescription> audio(map->GetCurrentTrack());
    EXPECT_EQ(audio->GetMediaType(), 10);
    EXPECT_EQ(audio->GetTrackNumber(), 1);
    EXPECT_EQ(audio->GetFrameRate(), -2);
    EXPECT_EQ(audio->GetLinesPerFrame(), -2);
    EXPECT_EQ(Written(map), file);
    EXPECT_EQ(map->GetLength() + 16, static_cast<int>(file.size()));
}

TEST(GxfMapPacket, SectionLengthsThatDoNotAddUpAreRefused) {
    // A material length one byte short of its values, and a MAP cut in its track section.
    Bytes material = Int32Value(0x41, 10);
    Bytes payload = MapPayload(material, Track(10, 1, Int32Value(0x50, 6)));
    payload[3] = static_cast<unsigned char>(material.size() - 1);
    RObject<CGxfPacket> packet;
    EXPECT_LT(ReadOne(Packet(0xBC, payload), packet), 0);
    Bytes cut = MapPayload({}, Track(10, 1, Int32Value(0x50, 6)));
    cut.resize(9);
    Bytes file = Packet(0xBC, cut);
    Append(file, Packet(0xFB, {}));
    EXPECT_EQ(ReadOne(file, packet), RESULT_END_OF_STREAM);
}

TEST(GxfMapTrackDescription, ConfigurationsAndDerivedFacts) {
    auto codes = [](int rate, int lines, int fields) {
        Bytes out = Int32Value(0x50, rate);
        Append(out, Int32Value(0x51, lines));
        Append(out, Int32Value(0x52, fields));
        return out;
    };
    auto with = [](Bytes values, const Bytes& more) {
        Append(values, more);
        return values;
    };
    const Bytes imxText = Value(0x4F, Text("Ver 1\nBr 50000000\nIpg 1\nnl16 32\n"));
    const Bytes imxWide = Value(0x4F, Text("Ver 1\nBr 50000000\nIpg 1\nnl16 32\nAr 1\n"));
    const Bytes imx625 = Value(0x4F, Text("ver 1\nbr 50000000.000\nipg 1\nnl16 38\nar 1\ncf 2\n"));
    // 29999999 bit/s is 29999 kbit/s (single precision would round it up to the IMX 30 rate).
    const Bytes belowImx = Value(0x4F, Text("ver 1\nbr 29999999\nipg 1\nnl16 32\n"));
    struct Case {
        const char* name;
        Bytes track;
        uint32_t format;
        int width, height, aspectNumerator, aspectDenominator, fieldOrder, subsampling;
        uint32_t colorSpace;
        long long bitRate;
        int rateNumerator, rateDenominator;
    } cases[] = {
        {"DV25 625 16:9", Track(14, 0, with(codes(6, 2, 2), Value(0x4D, {0x11, 0, 0, 0, 0, 0, 0, 0}))),
         FourCharCode("dvcp"), 720, 576, 64, 45, 3, 34, FourCharCode("p601"), 28800000, 25, 1},
        {"DV25 525 DVCPRO", Track(13, 0, with(codes(5, 1, 2), Value(0x4D, Bytes(8)))), FourCharCode("dvpn"),
         720, 480, 8, 9, 3, 65, FourCharCode("n601"), 28771224, 30000, 1001},
        {"IMX 50 525", Track(11, 0, with(codes(5, 1, 2), imxText)), FourCharCode("mx5n"), 720, 512, 8, 9, 2,
         0, FourCharCode("n601"), 49999840, 30000, 1001},
        {"IMX 50 525 16:9", Track(11, 0, with(codes(5, 1, 2), imxWide)), FourCharCode("mx5n"), 720, 512, 32,
         27, 2, 0, FourCharCode("n601"), 49999840, 30000, 1001},
        {"IMX 50 625 16:9", Track(12, 0, with(codes(6, 2, 2), imx625)), FourCharCode("mx5p"), 720, 608, 64,
         45, 2, 33, FourCharCode("p601"), 50000000, 25, 1},
        {"below IMX 30", Track(11, 0, with(codes(5, 1, 2), belowImx)), FourCharCode("mp2v"), 720, 512, 8, 9,
         3, 0, FourCharCode("n601"), 29999000, 30000, 1001},
        {"MPEG-2 HD 1080 24p", Track(20, 0, codes(7, 4, 2)), FourCharCode("mp2v"), 1920, 1080, 1, 1, 2, 0,
         FourCharCode("r709"), 0, 24, 1},
        {"MPEG-2 HD 1080 no rate", Track(20, 0, codes(-2, 4, 2)), FourCharCode("mp2v"), 1920, 1080, 1, 1, 2,
         0, FourCharCode("r709"), 0, 0, 0},
        {"AVC Intra 100 1080i50", Track(26, 0, with(codes(6, 4, 2), Value(0x4D, {2, 0, 0, 0, 0, 0, 0, 0}))),
         FourCharCode("ai15"), 1920, 1080, 1, 1, 2, 33, FourCharCode("r709"), 568832LL * 25 * 8, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CGxfMapTrackDescription> track(FirstTrack(c.track));
        ASSERT_NE(track, nullptr);
        uint32_t format = 0, colorSpace = 0;
        int width = 0, height = 0, order = 0, subsampling = -1;
        Rational<int> aspect, rate;
        long long bitRate = 0;
        ASSERT_EQ(track->GetVideoFormat(format), 0);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(track->GetWidth(width), 0);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(track->GetHeight(height), 0);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(track->GetPixelAspectRatio(aspect), 0);
        EXPECT_EQ(aspect.numerator, c.aspectNumerator);
        EXPECT_EQ(aspect.denominator, c.aspectDenominator);
        EXPECT_EQ(track->GetFieldOrder(order), 0);
        EXPECT_EQ(order, c.fieldOrder);
        EXPECT_EQ(track->GetSubsampling(subsampling), 0);
        EXPECT_EQ(subsampling, c.subsampling);
        EXPECT_EQ(track->GetColorSpace(colorSpace), 0);
        EXPECT_EQ(colorSpace, c.colorSpace);
        EXPECT_EQ(track->GetBitRate(bitRate), 0);
        EXPECT_EQ(bitRate, c.bitRate);
        if (c.rateNumerator == 0) {
            EXPECT_EQ(track->GetFrameRate(rate), RESULT_NOT_SUPPORTED);
        } else {
            EXPECT_EQ(track->GetFrameRate(rate), 0);
            EXPECT_EQ(rate.numerator, c.rateNumerator);
            EXPECT_EQ(rate.denominator, c.rateDenominator);
        }
    }
}

TEST(GxfMapTrackDescription, UnsupportedTracksAndAudioAndTimeCodeFacts) {
    RObject<CGxfMapTrackDescription> avc(FirstTrack(Track(26, 0, Value(0x4D, {3, 0, 0, 0, 0, 0, 0, 0}))));
    uint32_t format = 0;
    EXPECT_EQ(avc->GetConfiguration(), nullptr);
    EXPECT_EQ(avc->GetVideoFormat(format), RESULT_NOT_SUPPORTED);
    int bits = 0;
    EXPECT_EQ(avc->GetBitsPerSample(bits), RESULT_NOT_SUPPORTED);

    struct Audio {
        uint8_t type;
        uint32_t format;
        int bits;
        uint32_t coding;
        long long bitRate;
    } audio[] = {{9, FourCharCode("42ni"), 24, 0, 1152000},
                 {10, FourCharCode("sowt"), 16, 0, 768000},
                 {17, FourCharCode("sowt"), 16, FourCharCode("ac-3"), 768000},
                 {18, FourCharCode("42ni"), 24, FourCharCode("dlbe"), 1152000}};
    for (const Audio& a : audio) {
        SCOPED_TRACE(static_cast<int>(a.type));
        RObject<CGxfMapTrackDescription> track(FirstTrack(Track(a.type, 1, {})));
        uint32_t coding = 1;
        long long bitRate = 0;
        EXPECT_EQ(track->GetAudioFormat(format), 0);
        EXPECT_EQ(format, a.format);
        EXPECT_EQ(track->GetBitsPerSample(bits), 0);
        EXPECT_EQ(bits, a.bits);
        EXPECT_EQ(track->GetChannelCoding(coding), 0);
        EXPECT_EQ(coding, a.coding);
        EXPECT_EQ(track->GetBitRate(bitRate), 0);
        EXPECT_EQ(bitRate, a.bitRate);
        bool striped = false;
        EXPECT_EQ(track->IsStripedTimecode(striped), RESULT_NOT_SUPPORTED);
    }

    for (uint8_t byte3 : {1, 129}) {
        RObject<CGxfMapTrackDescription> track(
            FirstTrack(Track(8, 2, Value(0x4D, {32, 15, 30, byte3, 0, 0, 0, 0}))));
        unsigned char hours = 0, minutes = 0, seconds = 0, frames = 0;
        bool unused = false, striped = false;
        ASSERT_EQ(track->GetStartTimeCode(hours, minutes, seconds, frames, unused), 0);
        EXPECT_EQ(frames, 16);
        EXPECT_EQ(seconds, 15);
        EXPECT_EQ(minutes, 30);
        EXPECT_EQ(hours, 1);
        ASSERT_EQ(track->IsStripedTimecode(striped), 0);
        EXPECT_EQ(striped, byte3 == 1);
    }
}

TEST(GxfMapPacket, ReadsTheMapOfFilesFfmpegWrites) {
    MediaTest::TempFolder folder("gxfmap");
    const std::string ff =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=0.2 "
        "-f lavfi -i sine=sample_rate=48000:duration=0.2 -ar 48000 -ac 1 -c:a pcm_s16le ";
    MediaTest::RunCommand(ff + "-c:v mpeg2video -b:v 5M " + folder.Path("m.gxf"));
    MediaTest::RunCommand(ff + "-c:v dvvideo -pix_fmt yuv420p -timecode 10:11:12:13 " + folder.Path("d.gxf"));
    struct Case {
        const char* name;
        uint8_t videoType;
        uint32_t format;
        long long bitRate;
        unsigned char hours, minutes, seconds, frames;
    } cases[] = {{"m.gxf", 12, FourCharCode("mp2v"), 5000000, 0, 0, 0, 0},
                 {"d.gxf", 14, FourCharCode("dvcp"), 28800000, 10, 11, 12, 13}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = MediaTest::ReadFile(folder.Path(c.name));
        RObject<CGxfPacket> packet;
        ASSERT_EQ(ReadOne(file, packet), 0);
        auto* map = dynamic_cast<CGxfMapPacket*>(packet.ObjectPointer());
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetFirstField(), 0u);
        EXPECT_EQ(map->GetLastField(), 10u);
        EXPECT_EQ(map->GetFrameRate().numerator, 25);
        ASSERT_EQ(map->GetTrackCount(), 3);
        map->ResetTracks();
        ASSERT_TRUE(map->MoveNextTrack());
        RObject<CGxfMapTrackDescription> video(map->GetCurrentTrack());
        EXPECT_EQ(video->GetMediaType(), c.videoType);
        uint32_t format = 0;
        long long bitRate = 0;
        EXPECT_EQ(video->GetVideoFormat(format), 0);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(video->GetBitRate(bitRate), 0);
        EXPECT_EQ(bitRate, c.bitRate);
        ASSERT_TRUE(map->MoveNextTrack());
        RObject<CGxfMapTrackDescription> audio(map->GetCurrentTrack());
        EXPECT_EQ(audio->GetMediaType(), 10);
        ASSERT_TRUE(map->MoveNextTrack());
        RObject<CGxfMapTrackDescription> timeCode(map->GetCurrentTrack());
        unsigned char hours = 0, minutes = 0, seconds = 0, frames = 0;
        bool unused = false, striped = false;
        ASSERT_EQ(timeCode->GetStartTimeCode(hours, minutes, seconds, frames, unused), 0);
        EXPECT_EQ(hours, c.hours);
        EXPECT_EQ(minutes, c.minutes);
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(frames, c.frames);
        ASSERT_EQ(timeCode->IsStripedTimecode(striped), 0);
        EXPECT_TRUE(striped);
        // Written back, the MAP is the bytes ffmpeg wrote up to the padding (ours is FF, its zero).
        const Bytes written = Written(map);
        ASSERT_EQ(static_cast<int>(written.size()), map->GetLength() + 16);
        const size_t sections =
            22 + static_cast<size_t>(map->GetMaterialSectionLength() + map->GetTrackSectionLength());
        EXPECT_EQ(Bytes(written.begin(), written.begin() + sections),
                  Bytes(file.begin(), file.begin() + sections));
        EXPECT_FALSE(map->MoveNextTrack());
    }
}
