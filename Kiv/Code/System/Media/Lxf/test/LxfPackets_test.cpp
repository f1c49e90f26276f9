// LXF packets and the clip header's derived video description: packets
// built by hand in both header versions, checked against ffprobe.
#include "CBinaryReader.h"
#include "CMemoryStream.h"
#include "Media/Lxf/CLxfExtendedField.h"
#include "Media/Lxf/CLxfPacket.h"
#include "LxfTestFiles.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvelle::Kiv;
using namespace LxfTest;

namespace {

CMemoryStream* LxfStream(const Bytes& bytes) {
    auto* stream = new CMemoryStream();
    stream->Write(bytes.data(), static_cast<int>(bytes.size()));
    stream->Seek(0, CStream::Begin);
    return stream;
}

// Parses one packet of the stream; the result, and the packet in out.
template <typename T> int LxfParse(CStream* stream, RObject<T>& out) {
    CLxfPacket* packet = nullptr;
    const int result = CLxfPacket::Read(stream, packet);
    out = RObject<T>(packet != nullptr && packet->IsType(T::TypeId) ? static_cast<T*>(packet) : nullptr);
    if (packet != nullptr && out == nullptr) packet->Release();
    return result;
}

CLxfSegmentPacket* LxfParseHeader(const Clip& clip) {
    RObject<CMemoryStream> stream(LxfStream(Header(clip)));
    RObject<CLxfSegmentPacket> header;
    EXPECT_EQ(LxfParse(stream, header), 0);
    CLxfSegmentPacket* result = header;
    if (result != nullptr) result->AddRef();
    return result;
}

Bytes Ramp(int count, unsigned char first) {
    Bytes out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(first + i);
    return out;
}

} // namespace

TEST(LxfPackets, BothVersionsReadTheSameFields) {
    for (int version = 0; version <= 1; ++version) {
        SCOPED_TRACE(version);
        const int headerSize = version == 0 ? 60 : 72;
        Clip clip;
        clip.version = version;
        clip.videoFormat = 9 | 30u << 14 | 1u << 23;
        clip.timeCodeType = 1;
        clip.startTimeCode[0] = 0x29;
        clip.startTimeCode[1] = 0x59;
        clip.startTimeCode[2] = 0x08;
        clip.startTimeCode[3] = 0x23;
        clip.duration = -2;
        // Type 1 default entry, type 4 video info, type 23 a 40-byte track info.
        Bytes tracks = {40};
        Append(tracks, Ramp(40, 0x10));
        clip.extendedFields = {0, 3, 'a', 'b', 'c', 0, 0};
        Append(clip.extendedFields, VideoInfo(16 * 5 + 8 + 2, 2, 2));
        Append(clip.extendedFields, FieldAt(23, tracks, 5));
        Append(clip.extendedFields, {2, 0xEE, 0xFF}); // type 24

        Bytes file = Header(clip);
        const int64_t videoAt = static_cast<int64_t>(file.size());
        Append(file, Video(version, 2 | 3u << 22 | 61u << 14, 7, Ramp(100, 1), Ramp(9, 2), Ramp(5, 3)));
        const int64_t audioAt = static_cast<int64_t>(file.size());
        Append(file, Audio(version, 24, 0x8005, 7, {Ramp(30, 4), Ramp(30, 5), Ramp(30, 6)}));
        const int64_t end = static_cast<int64_t>(file.size());
        RObject<CMemoryStream> stream(LxfStream(file));

        RObject<CLxfSegmentPacket> header;
        ASSERT_EQ(LxfParse(stream, header), 0);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->GetPosition(), 0);
        EXPECT_EQ(header->GetVersion(), version);
        EXPECT_EQ(header->GetHeaderSize(), headerSize);
        EXPECT_EQ(header->GetSecondTime(), -2); // a version-0 value keeps its sign
        EXPECT_EQ(header->GetLength(), static_cast<int>(videoAt));
        EXPECT_EQ(stream->GetPosition(), videoAt);
        EXPECT_EQ(header->GetTimeCodeType(), 1);
        uint8_t h = 0, m = 0, s = 0, f = 0;
        header->GetStartTimeCode(h, m, s, f);
        EXPECT_EQ(h, 0x23);
        EXPECT_EQ(m, 0x08);
        EXPECT_EQ(s, 0x59);
        EXPECT_EQ(f, 0x29);
        EXPECT_EQ(header->GetExtendedField(0), nullptr);
        EXPECT_EQ(header->GetExtendedField(256), nullptr);
        EXPECT_EQ(header->GetExtendedField(-1), nullptr);
        RObject<CLxfExtendedField> plain(header->GetExtendedField(1));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->GetLength(), 4);
        EXPECT_EQ(static_cast<CLxfDefaultExtendedField*>(plain.ObjectPointer())->GetData()[2], 'c');
        RObject<CLxfExtendedField> infoField(header->GetExtendedField(4));
        ASSERT_NE(infoField, nullptr);
        auto* info = static_cast<CLxfVideoInfoField*>(infoField.ObjectPointer());
        EXPECT_EQ(info->GetFrameRateCode(), 2);
        EXPECT_EQ(info->GetScanType(), 1);
        EXPECT_EQ(info->GetVerticalSizeCode(), 5);
        EXPECT_EQ(info->GetChromaFormat(), 2);
        EXPECT_EQ(info->GetPixelAspectRatio(), 2);
        RObject<CLxfExtendedField> trackField(header->GetExtendedField(23));
        ASSERT_NE(trackField, nullptr);
        auto* trackInfo = static_cast<CLxfAudioTrackInfo*>(trackField.ObjectPointer());
        uint8_t low = 0, high = 0, second = 0;
        EXPECT_EQ(trackInfo->GetAudioTrackInfo(15, low, high, second), 0);
        EXPECT_EQ(low, 0x0E);
        EXPECT_EQ(high, 0x02);
        EXPECT_EQ(second, 0x2F);
        EXPECT_EQ(trackInfo->GetAudioTrackInfo(16, low, high, second), RESULT_ARGUMENT_OUT_OF_RANGE);
        // The longer track info left the list in step: the entry after it is whole.
        RObject<CLxfExtendedField> after(header->GetExtendedField(24));
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(static_cast<CLxfDefaultExtendedField*>(after.ObjectPointer())->GetData()[1], 0xFF);

        RObject<CLxfVideoPacket> video;
        ASSERT_EQ(LxfParse(stream, video), 0);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetPosition(), videoAt);
        EXPECT_EQ(video->GetFirstTime(), 7);
        EXPECT_EQ(video->GetFormat(), 2);
        EXPECT_EQ(video->GetPictureType(), 3);
        EXPECT_EQ(video->GetBitRate(), 350);
        EXPECT_EQ(video->GetVbiDataPosition(), videoAt + headerSize + 5);
        EXPECT_EQ(video->GetVbiDataSize(), 9u);
        EXPECT_EQ(video->GetVideoDataPosition(), videoAt + headerSize + 14);
        EXPECT_EQ(video->GetVideoDataSize(), 100u);
        EXPECT_EQ(video->GetLength(), headerSize + 114);
        EXPECT_EQ(stream->GetPosition(), audioAt);

        RObject<CLxfAudioPacket> audio;
        ASSERT_EQ(LxfParse(stream, audio), 0);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->GetSampleSize(), 24);
        EXPECT_EQ(audio->GetTrackCount(), 3);
        EXPECT_EQ(audio->GetTrackDataSize(), 30);
        EXPECT_EQ(audio->GetTrackDataPosition(2), audioAt + headerSize + 60);
        EXPECT_EQ(audio->GetAudioFrames(), 10);
        EXPECT_EQ(audio->GetLength(), headerSize + 90);
        EXPECT_EQ(stream->GetPosition(), end);

        CLxfPacket* none = nullptr;
        EXPECT_EQ(CLxfPacket::Read(stream, none), RESULT_END_OF_STREAM);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(header->Write(nullptr), RESULT_NOT_IMPLEMENTED);
        EXPECT_EQ(info->Write(nullptr), RESULT_NOT_IMPLEMENTED);
    }
}

TEST(LxfPackets, RefusesWhatIsNotAPacket) {
    Bytes good = Video(0, 2, 0, Ramp(10, 0));
    struct Case {
        const char* name;
        Bytes bytes;
        int result;
        bool packet; // handed out although its read failed
    };
    Bytes badSignature = good;
    badSignature[6] = 1;
    Bytes badVersion = good;
    Set32(badVersion, 8, 2);
    Bytes badType = good;
    Set32(badType, 16, 3);
    Bytes cutHeader(good.begin(), good.begin() + 40);
    Bytes cutPayload(good.begin(), good.end() - 1);
    Clip clip;
    clip.extendedFields = VideoInfo(0, 0, 0);
    Bytes cutFields = Header(clip);
    cutFields.resize(cutFields.size() - 3);
    const Case cases[] = {
        {"signature", badSignature, RESULT_UNEXPECTED, false},
        {"version", badVersion, RESULT_ERROR, false},
        {"type", badType, RESULT_ERROR, false},
        {"short signature", Bytes(good.begin(), good.begin() + 5), RESULT_END_OF_STREAM, false},
        {"short type", Bytes(good.begin(), good.begin() + 18), RESULT_END_OF_STREAM, false},
        {"short header", cutHeader, RESULT_END_OF_STREAM, true},
        {"short fields", cutFields, RESULT_END_OF_STREAM, true},
    };
    for (const Case& c : cases) {
        RObject<CMemoryStream> stream(LxfStream(c.bytes));
        CLxfPacket* packet = nullptr;
        EXPECT_EQ(CLxfPacket::Read(stream, packet), c.result) << c.name;
        EXPECT_EQ(packet != nullptr, c.packet) << c.name;
        if (packet != nullptr) packet->Release();
    }
    // A payload cut short is found at the next read, not by the packet.
    RObject<CMemoryStream> stream(LxfStream(cutPayload));
    RObject<CLxfVideoPacket> video;
    EXPECT_EQ(LxfParse(stream, video), 0);
    CLxfPacket* next = nullptr;
    EXPECT_EQ(CLxfPacket::Read(stream, next), RESULT_END_OF_STREAM);
}

TEST(LxfPackets, ExtendedFieldListEnds) {
    // Only empty entries: no fields, and the list stops at the counted bytes.
    Clip clip;
    clip.extendedFields = Bytes(10, 0);
    Bytes file = Header(clip);
    Append(file, {0xAB});
    RObject<CMemoryStream> stream(LxfStream(file));
    RObject<CLxfSegmentPacket> header;
    ASSERT_EQ(LxfParse(stream, header), 0);
    for (int type = 0; type < 256; ++type)
        EXPECT_EQ(header->GetExtendedField(type), nullptr) << type;
    EXPECT_EQ(stream->GetPosition(), static_cast<int64_t>(file.size()) - 1);

    // A count larger than 256 entries: the list stops after entry 255.
    clip.extendedFields = Bytes(255, 0);
    Append(clip.extendedFields, {1, 0x42});
    file = Header(clip);
    Set32(file, 40, 1000);
    Append(file, {3, 1, 2, 3});
    stream = RObject<CMemoryStream>(LxfStream(file));
    ASSERT_EQ(LxfParse(stream, header), 0);
    RObject<CLxfExtendedField> last(header->GetExtendedField(255));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetLength(), 2);
    EXPECT_EQ(stream->GetPosition(), static_cast<int64_t>(file.size()) - 4);
}

TEST(LxfPackets, BitRateCodes) {
    const int table[][2] = {{0, 0}, {25, 25}, {50, 50}, {51, 55}, {60, 100}, {61, 350}, {62, 400}, {255, 10050}};
    for (const auto& row : table)
        EXPECT_EQ(LxfBitRate(static_cast<uint32_t>(row[0]) << 14 | 0xF | 3u << 22), row[1]) << row[0];
}

TEST(LxfPackets, VideoFormatFromHeader) {
    // Video info map bits: frame rate code + 8 × scan + 16 × vertical size.
    const Bytes i1080at25 = VideoInfo(2 + 16 * 5, 1, 0);
    const Bytes p1080at30 = VideoInfo(4 + 8 + 16 * 5, 1, 0);
    const Bytes i1080at2997 = VideoInfo(3 + 16 * 5, 1, 0);
    const Bytes p1080at50 = VideoInfo(5 + 8 + 16 * 5, 1, 0);
    const Bytes p720at50 = VideoInfo(5 + 8 + 16 * 4, 1, 0);
    const Bytes p720at60 = VideoInfo(7 + 8 + 16 * 4, 1, 0);
    const Bytes sd = VideoInfo(2 + 16 * 2, 1, 0);
    struct Case {
        int coding, rateCode;
        uint8_t timeCodeType;
        Bytes info;
        int result;
        const char* format;
    };
    const Case cases[] = {
        {0, 0, 2, {}, 0, "mjpa"},
        {1, 0, 2, {}, 0, "mp1v"},
        {2, 0, 2, {}, 0, "mp2v"},
        {3, 0, 0, {}, 0, "mp2v"},
        {4, 25, 2, {}, 0, "dvcp"},
        {4, 25, 0, {}, 0, "dvc "},
        {5, 25, 2, {}, 0, "dvpp"},
        {5, 25, 1, {}, 0, "dvpn"},
        {6, 50, 2, {}, 0, "dv5p"},
        {6, 50, 0, {}, 0, "dv5n"},
        {6, 60, 2, i1080at25, 0, "dvh5"},
        {6, 60, 0, i1080at2997, 0, "dvh6"},
        {6, 60, 2, p1080at50, 0, "dvh2"},
        {6, 60, 0, p1080at30, 0, "dvh3"},
        {6, 60, 2, p720at50, 0, "dvhq"},
        {6, 60, 0, p720at60, 0, "dvhp"},
        {6, 60, 2, sd, 0, "dv5p"},
        {6, 60, 2, {}, RESULT_ERROR, "dv5p"},
        {6, 60, 0, {}, RESULT_ERROR, "dv5n"},
        {9, 30, 2, {}, 0, "mx3p"},
        {9, 39, 0, {}, 0, "mx3n"},
        {9, 40, 2, {}, 0, "mx4p"},
        {9, 49, 0, {}, 0, "mx4n"},
        {9, 50, 2, {}, 0, "mx5p"},
        {9, 50, 0, {}, 0, "mx5n"},
        {10, 0, 2, {}, 0, "h264"},
        {11, 0, 2, {}, 0, "h264"},
        {12, 0, 2, i1080at25, 0, "ai55"},
        {12, 0, 0, i1080at2997, 0, "ai56"},
        {12, 0, 2, p1080at50, 0, "ai52"},
        {12, 0, 0, p1080at30, 0, "ai53"},
        {12, 0, 2, p720at50, 0, "ai5p"},
        {12, 0, 0, p720at60, 0, "ai5p"},
        {12, 0, 2, sd, 0, "h264"},
        {12, 0, 2, {}, RESULT_ERROR, "h264"},
        {13, 0, 2, i1080at25, 0, "ai15"},
        {13, 0, 0, i1080at2997, 0, "ai16"},
        {13, 0, 2, p1080at50, 0, "ai12"},
        {13, 0, 0, p1080at30, 0, "ai13"},
        {13, 0, 2, p720at60, 0, "ai1p"},
        {13, 0, 2, {}, RESULT_ERROR, "h264"},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.videoFormat = static_cast<uint32_t>(c.coding) | static_cast<uint32_t>(c.rateCode) << 14;
        clip.timeCodeType = c.timeCodeType;
        if (!c.info.empty()) clip.extendedFields = FieldAt(4, c.info);
        RObject<CLxfSegmentPacket> header(LxfParseHeader(clip));
        ASSERT_NE(header, nullptr);
        uint32_t format = 0;
        EXPECT_EQ(header->GetVideoFormat(format), c.result) << c.coding << " " << c.format;
        char text[5] = {char(format >> 24), char(format >> 16), char(format >> 8), char(format), 0};
        EXPECT_EQ(std::string(text), c.format) << c.coding;
    }
    for (int coding : {7, 8, 14, 15}) {
        Clip clip;
        clip.videoFormat = static_cast<uint32_t>(coding);
        RObject<CLxfSegmentPacket> header(LxfParseHeader(clip));
        uint32_t format = 0;
        EXPECT_EQ(header->GetVideoFormat(format), RESULT_ERROR) << coding;
    }
}

TEST(LxfPackets, PictureDescriptionFromHeader) {
    struct Case {
        const char* name;
        int version;
        uint8_t timeCodeType;
        bool wide;
        Bytes info;
        int64_t duration;
        Rational<int> rate;
        Rational<int64_t> length;
        int width, height;
        Rational<int> aspect;
        int fieldOrder, subsampling;
    };
    const Case cases[] = {
        {"625 4:3", 0, 2, false, {}, 100, {25, 1}, {100, 50}, 720, 576, {16, 15}, 2, 0},
        {"625 16:9", 0, 2, true, {}, 100, {25, 1}, {100, 50}, 720, 576, {64, 45}, 2, 0},
        {"525", 0, 0, false, {}, 60, {30000, 1001}, {60060, 60000}, 720, 480, {8, 9}, 3, 0},
        {"525 drop 16:9", 0, 1, true, {}, 60, {30000, 1001}, {60060, 60000}, 720, 480, {32, 27}, 3, 0},
        {"no map bit", 0, 2, false, VideoInfo(-1, 0, 0), 48, {24000, 1001}, {48048, 48000}, 720, 480, {1, 1}, 2, 0},
        {"1080i25 4:2:2", 0, 2, false, VideoInfo(2 + 16 * 5, 2, 0), 50, {50, 2}, {50, 50}, 1920, 1080, {1, 1}, 2, 0x21},
        {"1080 narrowed", 0, 2, false, VideoInfo(2 + 16 * 5, 1, 2), 50, {50, 2}, {50, 50}, 1440, 1080, {4, 3}, 2, 0x22},
        {"720p50 narrowed", 0, 2, false, VideoInfo(5 + 8 + 16 * 4, 4, 2), 100, {50, 1}, {100, 100}, 960, 720, {4, 3}, 1, 0x41},
        {"720p60", 0, 0, false, VideoInfo(7 + 8 + 16 * 4, 3, 0), 120, {60, 1}, {120, 120}, 1280, 720, {1, 1}, 1, 0},
        {"608", 0, 2, false, VideoInfo(1 + 16 * 3, 0, 0), 48, {24, 1}, {48, 48}, 720, 608, {1, 1}, 2, 0},
        {"512 at 29.97", 0, 0, false, VideoInfo(3 + 16 * 1, 0, 0), 60, {60000, 2002}, {60060, 60000}, 720, 512, {1, 1}, 2, 0},
        {"30 with denominator 2", 0, 0, false, VideoInfo(4 + 16 * 2, 0, 0), 60, {60, 2}, {60, 60}, 720, 576, {1, 1}, 2, 0},
        {"59.94", 0, 0, false, VideoInfo(6 + 8 + 16 * 4, 0, 0), 120, {60000, 1001}, {120120, 120000}, 1280, 720, {1, 1}, 1, 0},
        {"version 1 clock", 1, 2, false, {}, 720000 * 3, {25, 1}, {720000 * 3, 720000}, 720, 576, {16, 15}, 2, 0},
    };
    for (const Case& c : cases) {
        Clip clip;
        clip.version = c.version;
        clip.timeCodeType = c.timeCodeType;
        clip.videoFormat = c.wide ? 1u << 23 : 0;
        clip.duration = c.duration;
        if (!c.info.empty()) clip.extendedFields = FieldAt(4, c.info);
        RObject<CLxfSegmentPacket> header(LxfParseHeader(clip));
        ASSERT_NE(header, nullptr) << c.name;
        Rational<int> rate;
        EXPECT_EQ(header->GetFrameRate(rate), 0) << c.name;
        EXPECT_EQ(rate, c.rate) << c.name;
        Rational<int64_t> length;
        EXPECT_EQ(header->GetDuration(length), 0) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        int width = 0, height = 0;
        Rational<int> aspect;
        EXPECT_EQ(header->GetImageDimensions(width, height, aspect), 0) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
        EXPECT_EQ(aspect, c.aspect) << c.name;
        int fieldOrder = 0, subsampling = -1;
        EXPECT_EQ(header->GetFieldOrder(fieldOrder), 0) << c.name;
        EXPECT_EQ(fieldOrder, c.fieldOrder) << c.name;
        EXPECT_EQ(header->GetChromaSubsampling(subsampling), 0) << c.name;
        EXPECT_EQ(subsampling, c.subsampling) << c.name;
    }
    // An unknown time code type without video info.
    Clip odd;
    odd.timeCodeType = 3;
    RObject<CLxfSegmentPacket> header(LxfParseHeader(odd));
    Rational<int> rate;
    Rational<int64_t> length;
    int width = 0, height = 0, order = 0;
    EXPECT_EQ(header->GetFrameRate(rate), RESULT_ERROR);
    EXPECT_EQ(header->GetDuration(length), RESULT_ERROR);
    EXPECT_EQ(header->GetImageDimensions(width, height, rate), RESULT_ERROR);
    EXPECT_EQ(header->GetFieldOrder(order), RESULT_ERROR);
}

// ffprobe reads our hand-built packets as LXF, in both versions: the layouts
// the tests build are the real ones.
TEST(LxfPackets, FfprobeReadsTheBuiltPackets) {
    MediaTest::TempFolder folder("lxfpackets");
    const std::string m2v = folder.Path("frame.m2v");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=720x576:rate=25 -frames 1 "
                          "-c:v mpeg2video -f mpeg2video " + m2v);
    const Bytes frame = MediaTest::ReadFile(m2v);
    ASSERT_FALSE(frame.empty());
    for (int version = 0; version <= 1; ++version) {
        Clip clip;
        clip.version = version;
        clip.videoFormat = 2 | 50u << 14;
        clip.duration = 10;
        Bytes file = Header(clip);
        for (int i = 0; i < 5; ++i) {
            Append(file, Video(version, 2 | 50u << 14, 2 * i, frame));
            Append(file, Audio(version, 16, 0x3, 2 * i, {Bytes(3840, 1), Bytes(3840, 2)}));
        }
        const std::string path = folder.Path("clip" + std::to_string(version) + ".lxf");
        MediaTest::WriteFile(path, file);
        const std::string out = MediaTest::RunCommand(
            "ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,channels,nb_read_frames "
            "-of compact=nokey=1 " + path);
        EXPECT_NE(out.find("mpeg2video|720|576|5"), std::string::npos) << out;
        EXPECT_NE(out.find("pcm_s16le_planar|2|5"), std::string::npos) << out;

        // And our parser walks the same file to its end.
        RObject<CMemoryStream> stream(LxfStream(file));
        int counts[3] = {};
        int result = 0;
        while (true) {
            CLxfPacket* packet = nullptr;
            result = CLxfPacket::Read(stream, packet);
            if (packet != nullptr && result == 0) {
                counts[packet->IsType(CLxfVideoPacket::TypeId) ? 0 : packet->IsType(CLxfAudioPacket::TypeId) ? 1 : 2]++;
                EXPECT_EQ(stream->GetPosition(), packet->GetPosition() + packet->GetLength());
            }
            if (packet != nullptr) packet->Release();
            if (result < 0) break;
        }
        EXPECT_EQ(result, RESULT_END_OF_STREAM);
        EXPECT_EQ(counts[0], 5);
        EXPECT_EQ(counts[1], 5);
        EXPECT_EQ(counts[2], 1);
    }
}
