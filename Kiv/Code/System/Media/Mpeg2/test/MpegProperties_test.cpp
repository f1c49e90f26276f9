// Track descriptions and sample timing from MPEG video headers and audio
// frames, over hand-built access units.
#include "CBinaryReader.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Jpeg2000/CJpeg2000Properties.h"
#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/CMpegVideoProperties.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg4/CMpeg4Ac3Properties.h"
#include "Media/Mpeg4/CMpeg4AlacProperties.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4Ec3Properties.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/PropertyKeys.h"
#include "Media/Container/CContainer.h"
#include "MediaTestFiles.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

using Bytes = std::vector<unsigned char>;

// Fields written most significant bit first, padded to whole bytes behind a start code.
class Unit {
public:
    explicit Unit(unsigned char code) : code(code) {}
    Unit& Put(int bits, uint32_t value) {
        fields.emplace_back(bits, value);
        return *this;
    }
    void AppendTo(Bytes& out) const {
        int total = 0;
        for (const auto& field : fields)
            total += field.first;
        RObject<CBitStream> bits(new CBitStream(total + 8));
        for (const auto& field : fields)
            bits->Write(field.first, field.second);
        RObject<CByteArray> bytes(bits->ToByteArray());
        out.insert(out.end(), {0, 0, 1, code});
        out.insert(out.end(), bytes->GetData(), bytes->GetData() + bytes->GetLength());
    }

private:
    unsigned char code;
    std::vector<std::pair<int, uint32_t>> fields;
};

struct Sequence {
    int width = 720, height = 576, aspect = 2, rateCode = 3;
    bool progressive = false;
    int chroma = 1;
    bool display = false;
    int primaries = 0;
    // The display extension's size, when it gives another than the coded one.
    int displayWidth = 0, displayHeight = 0;
    // The bit before display_vertical_size, which some encoders leave 0.
    int displayMarker = 1;
};

void AppendSequence(Bytes& out, const Sequence& s) {
    Unit(0xB3)
        .Put(12, s.width)
        .Put(12, s.height)
        .Put(4, s.aspect)
        .Put(4, s.rateCode)
        .Put(18, 20000)
        .Put(1, 1)
        .Put(10, 112)
        .Put(1, 0)
        .Put(2, 0)
        .AppendTo(out);
    Unit(0xB5)
        .Put(4, 1)
        .Put(8, 0x48)
        .Put(1, s.progressive)
        .Put(2, s.chroma)
        .Put(2, 0)
        .Put(2, 0)
        .Put(12, 0)
        .Put(1, 1)
        .Put(8, 0)
        .Put(1, 0)
        .Put(2, 0)
        .Put(5, 0)
        .AppendTo(out);
    if (s.display)
        Unit(0xB5)
            .Put(4, 2)
            .Put(3, 1)
            .Put(1, 1)
            .Put(8, s.primaries)
            .Put(8, 1)
            .Put(8, 1)
            .Put(14, s.displayWidth != 0 ? s.displayWidth : s.width)
            .Put(1, s.displayMarker)
            .Put(14, s.displayHeight != 0 ? s.displayHeight : s.height)
            .AppendTo(out);
}

void AppendGop(Bytes& out, int hours = 10, int minutes = 0, int seconds = 1, int pictures = 2,
               int marker = 1) {
    Unit(0xB8)
        .Put(1, 0)
        .Put(5, hours)
        .Put(6, minutes)
        .Put(1, marker)
        .Put(6, seconds)
        .Put(6, pictures)
        .Put(1, 1)
        .Put(1, 0)
        .AppendTo(out);
}

void AppendPicture(Bytes& out, int temporalReference, int codingType, int structure = 3, bool topFirst = true,
                   bool repeat = false) {
    Unit(0x00).Put(10, temporalReference).Put(3, codingType).Put(16, 0xFFFF).Put(3, 0).AppendTo(out);
    Unit(0xB5)
        .Put(4, 8)
        .Put(16, 0xFFFF)
        .Put(2, 0)
        .Put(2, structure)
        .Put(1, topFirst)
        .Put(1, 1)
        .Put(4, 0)
        .Put(1, repeat)
        .Put(1, 0)
        .Put(1, 1)
        .Put(1, 0)
        .AppendTo(out);
    Unit(0x01).Put(8, 0x55).AppendTo(out);
}

RObject<CMpeg2VideoAccessUnit> Parse(const Bytes& bytes) {
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    EXPECT_EQ(RESULT_OK, unit->Read(bytes.data(), static_cast<int>(bytes.size()), false));
    return unit;
}

// A described 30000/1001 progressive track, ready to stamp samples.
RObject<CVideoProperties> Described(const Bytes& first) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    RObject<CMpeg2VideoAccessUnit> unit = Parse(first);
    EXPECT_EQ(RESULT_OK,
              CMpegContainerReader::SetProperties(properties, unit, nullptr, FourCharCode("mp2v")));
    return properties;
}

struct Stamp {
    int result, type, structure, duration, offset;
};

Stamp StampOf(CVideoProperties* properties, const Bytes& bytes) {
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    RObject<CMpeg2VideoAccessUnit> unit = Parse(bytes);
    Stamp stamp{};
    stamp.result = CMpegContainerReader::SetSample(sample, properties, unit);
    stamp.type = sample->GetPictureType();
    stamp.structure = sample->GetPictureStructure();
    stamp.duration = sample->GetDuration();
    stamp.offset = sample->GetCompositionOffset();
    return stamp;
}

Bytes FirstPicture(const Sequence& sequence, int temporalReference = 0) {
    Bytes bytes;
    AppendSequence(bytes, sequence);
    AppendGop(bytes);
    AppendPicture(bytes, temporalReference, 1);
    return bytes;
}

Bytes Picture(int temporalReference, int codingType, int structure = 3, bool repeat = false) {
    Bytes bytes;
    AppendPicture(bytes, temporalReference, codingType, structure, true, repeat);
    return bytes;
}

} // namespace

TEST(MpegVideoProperties, SequenceHeadersDescribeTheTrack) {
    Sequence sequence;
    sequence.rateCode = 4; // 30000/1001
    sequence.height = 480;
    sequence.progressive = true;
    RObject<CVideoProperties> properties = Described(FirstPicture(sequence));
    EXPECT_EQ(FourCharCode("mp2v"), properties->GetFormat());
    EXPECT_EQ(30000, properties->GetTimeScale());
    EXPECT_EQ(1001, properties->GetFrameDuration());
    EXPECT_EQ(720, properties->GetWidth());
    EXPECT_EQ(480, properties->GetHeight());
    EXPECT_EQ(1, properties->GetFieldOrder());
    EXPECT_EQ(34, properties->GetSubsampling());
    EXPECT_EQ(FourCharCode("n601"), properties->GetColorSpace());
    // 4:3 shown on 720 x 480: 8:9 samples.
    EXPECT_EQ(8, properties->GetPixelAspectRatio().numerator);
    EXPECT_EQ(9, properties->GetPixelAspectRatio().denominator);
    EXPECT_EQ(20000LL * 400, properties->GetBitRate());
    uint8_t profile = 0;
    properties->GetProperty(VideoProperty::Mpeg2ProfileAndLevel, profile);
    EXPECT_EQ(0x48, profile);
    uint32_t vbv = 0;
    properties->GetProperty(VideoProperty::MpegVbvBufferSize, vbv);
    EXPECT_EQ(112u, vbv);
    char text[32] = {};
    properties->GetProperty(VideoProperty::MpegTimeCode, sizeof(text) - 1,
                            reinterpret_cast<unsigned char*>(text));
    EXPECT_EQ(std::string("10:00:01:02"), text);

    // The kept headers are what a decoder is handed, start codes included.
    RObject<CMpeg2VideoProperties> extension(properties->GetExtension<CMpeg2VideoProperties>());
    ASSERT_NE(nullptr, extension);
    CByteArray* info = nullptr;
    ASSERT_EQ(RESULT_OK, extension->GetDecoderSpecificInfo(info));
    RObject<CByteArray> held(info);
    Bytes expected;
    AppendSequence(expected, sequence);
    AppendGop(expected);
    Bytes picture = Picture(0, 1);
    // The picture coding extension is the second unit of a picture.
    const size_t coding = 4 + 4;
    expected.insert(expected.end(), picture.begin() + static_cast<long>(coding),
                    picture.begin() + static_cast<long>(coding + 4 + 5));
    ASSERT_EQ(expected.size(), static_cast<size_t>(info->GetLength()));
    EXPECT_EQ(0, memcmp(expected.data(), info->GetData(), expected.size()));
}

TEST(MpegVideoProperties, ColourAndFormatRules) {
    struct Case {
        const char* name;
        Sequence sequence;
        uint32_t format;
        uint32_t expectedFormat;
        unsigned colorSpace;
        int fieldOrder;
    };
    Sequence hd;
    hd.width = 1280;
    hd.height = 720;
    hd.display = true;
    hd.primaries = 5;
    hd.progressive = true;
    // D-10 pictures are 4:2:2.
    Sequence pal;
    pal.chroma = 2;
    Sequence imx608;
    imx608.height = 608;
    imx608.chroma = 2;
    Sequence chroma422;
    chroma422.chroma = 2;
    const Case cases[] = {
        {"720 lines, primaries 5", hd, FourCharCode("mp2v"), FourCharCode("mp2v"), FourCharCode("p601"), 1},
        {"D-10 at 576 lines", pal, FourCharCode("mx5p"), FourCharCode("mp2v"), FourCharCode("p601"), 2},
        {"D-10 at 608 lines", imx608, FourCharCode("mx5p"), FourCharCode("mx5p"), FourCharCode("p601"), 2},
        {"4:2:2", chroma422, FourCharCode("mp2v"), FourCharCode("mp2v"), FourCharCode("p601"), 2},
    };
    for (const Case& c : cases) {
        RObject<CVideoProperties> properties(new CVideoProperties());
        RObject<CMpeg2VideoAccessUnit> unit = Parse(FirstPicture(c.sequence));
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, unit, nullptr, c.format))
            << c.name;
        EXPECT_EQ(c.expectedFormat, properties->GetFormat()) << c.name;
        EXPECT_EQ(c.colorSpace, properties->GetColorSpace()) << c.name;
        EXPECT_EQ(c.fieldOrder, properties->GetFieldOrder()) << c.name;
        EXPECT_EQ(c.sequence.chroma == 2 ? 33 : 34, properties->GetSubsampling()) << c.name;
    }
}

TEST(MpegVideoProperties, PixelAspectRatioOfTheShownPicture) {
    struct Case {
        const char* name;
        int width, height, aspect;
        bool display;
        int displayWidth, displayHeight, displayMarker;
        int numerator, denominator;
    };
    const Case cases[] = {
        {"576 lines 4:3", 720, 576, 2, false, 0, 0, 1, 16, 15},
        {"480 lines 4:3", 720, 480, 2, false, 0, 0, 1, 8, 9},
        // D-10 frames carry 32 lines of VBI above the picture.
        {"608 lines 16:9", 720, 608, 3, false, 0, 0, 1, 64, 45},
        {"608 lines 4:3", 720, 608, 2, false, 0, 0, 1, 16, 15},
        {"512 lines 4:3", 720, 512, 2, false, 0, 0, 1, 8, 9},
        {"704 x 608 4:3", 704, 608, 2, false, 0, 0, 1, 12, 11},
        {"1080 lines 16:9", 1920, 1088, 3, true, 1920, 1080, 1, 1, 1},
        {"square pixels", 640, 480, 1, false, 0, 0, 1, 1, 1},
        // A display extension that leaves the marker 0 gives no height: the
        // coded one counts.
        {"display marker 0", 720, 608, 3, true, 720, 576, 0, 64, 45},
    };
    for (const Case& c : cases) {
        Sequence sequence;
        sequence.width = c.width;
        sequence.height = c.height;
        sequence.aspect = c.aspect;
        sequence.display = c.display;
        sequence.displayWidth = c.displayWidth;
        sequence.displayHeight = c.displayHeight;
        sequence.displayMarker = c.displayMarker;
        RObject<CVideoProperties> properties(new CVideoProperties());
        RObject<CMpeg2VideoAccessUnit> unit = Parse(FirstPicture(sequence));
        ASSERT_EQ(RESULT_OK,
                  CMpegContainerReader::SetProperties(properties, unit, nullptr, FourCharCode("mp2v")))
            << c.name;
        EXPECT_EQ(c.numerator, properties->GetPixelAspectRatio().numerator) << c.name;
        EXPECT_EQ(c.denominator, properties->GetPixelAspectRatio().denominator) << c.name;
        EXPECT_EQ(c.height, properties->GetHeight()) << c.name;
    }
}

TEST(MpegVideoProperties, MarkerBitsLeftZeroStillDescribeTheTrack) {
    // Some encoders write the GOP header's and the display extension's
    // marker bits as 0: the track is described all the same.
    Sequence sequence;
    sequence.display = true;
    sequence.primaries = 1;
    sequence.displayMarker = 0;
    Bytes bytes;
    AppendSequence(bytes, sequence);
    AppendGop(bytes, 1, 2, 3, 4, 0);
    AppendPicture(bytes, 0, 1);
    RObject<CVideoProperties> properties(new CVideoProperties());
    RObject<CMpeg2VideoAccessUnit> unit = Parse(bytes);
    ASSERT_EQ(RESULT_OK,
              CMpegContainerReader::SetProperties(properties, unit, nullptr, FourCharCode("mp2v")));
    EXPECT_EQ(720, properties->GetWidth());
    EXPECT_EQ(FourCharCode("r709"), properties->GetColorSpace());
    char text[32] = {};
    properties->GetProperty(VideoProperty::MpegTimeCode, sizeof(text) - 1,
                            reinterpret_cast<unsigned char*>(text));
    EXPECT_EQ(std::string("01:02:03:04"), text);
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetSample(sample, properties, unit));
}

TEST(MpegVideoProperties, MissingHeadersAreRefused) {
    Bytes noGop;
    AppendSequence(noGop, Sequence());
    AppendPicture(noGop, 0, 1);
    Bytes noSequence;
    AppendGop(noSequence);
    AppendPicture(noSequence, 0, 1);
    for (const Bytes& bytes : {noGop, noSequence}) {
        RObject<CVideoProperties> properties(new CVideoProperties());
        RObject<CMpeg2VideoAccessUnit> unit = Parse(bytes);
        EXPECT_EQ(RESULT_BAD_ORDER_ERROR,
                  CMpegContainerReader::SetProperties(properties, unit, nullptr, FourCharCode("mp2v")));
    }
    // A sample of a track that was never described has no timing state.
    RObject<CVideoProperties> bare(new CVideoProperties());
    EXPECT_EQ(RESULT_NULL_POINTER, StampOf(bare, Picture(0, 1)).result);
    // A truncated sequence header is a format error, not a crash.
    Bytes truncated = {0, 0, 1, 0xB3, 0x2D};
    CMpeg2VideoSequenceHeader header;
    RObject<CMpeg2VideoAccessUnit> unit = Parse(truncated);
    RObject<CMpeg2VideoCodingUnit> coding(unit->GetCodingUnit(0));
    EXPECT_EQ(RESULT_FORMAT_ERROR, header.Read(coding));
}

TEST(MpegVideoProperties, DecodeOrderBecomesCompositionOffsets) {
    Sequence sequence;
    sequence.rateCode = 4;
    sequence.progressive = true;
    RObject<CVideoProperties> properties = Described(FirstPicture(sequence));
    // I0 P3 B1 B2, then a new GOP I0 B... : offsets from the temporal references.
    const std::vector<std::pair<Bytes, Stamp>> steps = {
        {FirstPicture(sequence), {0, 0, 0, 1001, 0}},
        {Picture(3, 2), {0, 1, 0, 1001, 2002}},
        {Picture(1, 3), {0, 2, 0, 1001, -1001}},
        {Picture(2, 3), {0, 2, 0, 1001, -1001}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Stamp got = StampOf(properties, steps[i].first);
        EXPECT_EQ(steps[i].second.result, got.result) << i;
        EXPECT_EQ(steps[i].second.type, got.type) << i;
        EXPECT_EQ(steps[i].second.duration, got.duration) << i;
        EXPECT_EQ(steps[i].second.offset, got.offset) << i;
    }
    // The same reference again within the GOP is refused; after a GOP header it starts over.
    EXPECT_EQ(RESULT_ERROR, StampOf(properties, Picture(2, 3)).result);
    Bytes regrouped;
    AppendGop(regrouped);
    AppendPicture(regrouped, 2, 1);
    const Stamp again = StampOf(properties, regrouped);
    EXPECT_EQ(RESULT_OK, again.result);
    EXPECT_EQ(2002, again.offset);
    // A picture type outside I, P, B.
    EXPECT_EQ(RESULT_ERROR, StampOf(properties, Picture(5, 4)).result);
}

TEST(MpegVideoProperties, FieldsAndPulldownKeepHalfFrames) {
    // 25 fps interlaced: field pictures last half a frame, which needs a finer clock.
    RObject<CVideoProperties> fields = Described(FirstPicture(Sequence()));
    ASSERT_EQ(0, fields->GetFrameDuration() % 2);
    const int64_t frame = fields->GetFrameDuration();
    EXPECT_EQ(25, fields->GetTimeScale() / frame);
    Bytes top;
    AppendGop(top);
    AppendPicture(top, 0, 1, 1);
    const Stamp first = StampOf(fields, top);
    const Stamp second = StampOf(fields, Picture(0, 2, 2));
    EXPECT_EQ(RESULT_OK, first.result);
    EXPECT_EQ(1, first.structure);
    EXPECT_EQ(2, second.structure);
    EXPECT_EQ(frame / 2, first.duration);
    EXPECT_EQ(frame / 2, second.duration);
    EXPECT_EQ(0, first.offset);
    EXPECT_EQ(0, second.offset);

    // 3:2 pull-down: the following pictures set the cadence; durations alternate 1.5 and 1 frames.
    Sequence film;
    film.rateCode = 4;
    film.progressive = true;
    const Bytes start = FirstPicture(film);
    RObject<CList<CMpeg2VideoAccessUnit>> following(new CList<CMpeg2VideoAccessUnit>());
    std::vector<Bytes> pictures = {start};
    for (int r = 1; r < 4; ++r)
        pictures.push_back(Picture(r, 2, 3, r % 2 == 0));
    // The first picture repeats its first field too.
    pictures[0].clear();
    AppendSequence(pictures[0], film);
    AppendGop(pictures[0]);
    AppendPicture(pictures[0], 0, 1, 3, true, true);
    for (const Bytes& bytes : pictures) {
        RObject<CMpeg2VideoAccessUnit> unit = Parse(bytes);
        following->Add(unit);
    }
    RObject<CVideoProperties> pulled(new CVideoProperties());
    RObject<CMpeg2VideoAccessUnit> firstUnit = Parse(pictures[0]);
    ASSERT_EQ(RESULT_OK,
              CMpegContainerReader::SetProperties(pulled, firstUnit, following, FourCharCode("mp2v")));
    RObject<CMpeg2VideoProperties> state(pulled->GetExtension<CMpeg2VideoProperties>());
    EXPECT_NE(0, state->GetTemporalCadence());
    const int64_t filmFrame = pulled->GetFrameDuration();
    ASSERT_EQ(0, filmFrame % 2);
    std::vector<int> durations;
    std::vector<int> shown;
    int64_t decode = 0;
    for (const Bytes& bytes : pictures) {
        const Stamp stamp = StampOf(pulled, bytes);
        ASSERT_EQ(RESULT_OK, stamp.result);
        durations.push_back(stamp.duration);
        shown.push_back(static_cast<int>(decode + stamp.offset));
        decode += stamp.duration;
    }
    EXPECT_EQ(std::vector<int>({static_cast<int>(filmFrame * 3 / 2), static_cast<int>(filmFrame),
                                static_cast<int>(filmFrame * 3 / 2), static_cast<int>(filmFrame)}),
              durations);
    // In display order every picture starts where the one before ended.
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i - 1] + durations[i - 1], shown[i]) << i;
}

// The picture timing messages of H.264 streams: fields in pairs name their
// order, repeated frames last two or three frame times and are shown whole.
// x264 writes the first kinds; the repeats are its one-byte message made
// over (pic_struct 7 or 8, the clock timestamp flags 0).
TEST(MpegVideoProperties, PictureTimingOfH264Streams) {
    const struct {
        const char* params;
        unsigned char payload; // the timing message's one byte made over; 0 keeps x264's
        int fieldOrder;
        int repeats; // frame times each picture lasts
    } cases[] = {
        {"pic-struct=1", 0, 1, 1},
        {"tff=1", 0, 2, 1},
        {"bff=1", 0, 3, 1},
        {"pic-struct=1", 0x72, 1, 2},
        {"pic-struct=1", 0x81, 1, 3},
        // Interlaced coding whose pictures are doubled frames: shown whole.
        {"tff=1", 0x72, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " " + std::to_string(c.payload));
        // One picture: the first access unit of the stream.
        std::vector<unsigned char> stream = MediaTest::ReadFile(MediaTest::SharedMadeFile(
            std::string(
                "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 -c:v libx264 "
                "-preset ultrafast -x264-params ") +
                c.params + " -f h264 \"$OUT\"",
            "h264"));
        ASSERT_FALSE(stream.empty());
        if (c.payload != 0) {
            // An SEI unit that holds only the timing message, of one byte.
            const Bytes timing = {0, 0, 1, 0x06, 0x01, 0x01};
            auto at = std::search(stream.begin(), stream.end(), timing.begin(), timing.end());
            ASSERT_NE(stream.end(), at);
            at[6] = c.payload;
        }
        RObject<CByteArray> bytes(new CByteArray(stream.data(), static_cast<int>(stream.size())));
        RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
        ASSERT_EQ(RESULT_OK, unit->ReadH264(bytes, bytes->GetLength()));
        RObject<CVideoProperties> properties(new CVideoProperties());
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, unit, nullptr,
                                                                 FourCharCode("avc1"), 24000, 1001));
        RObject<CMpeg4AvcProperties> avc(properties->GetExtension<CMpeg4AvcProperties>());
        ASSERT_NE(nullptr, avc);
        RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
        ASSERT_NE(0u, sps->num_units_in_tick);
        EXPECT_EQ(static_cast<int64_t>(sps->time_scale), properties->GetTimeScale());
        EXPECT_EQ(2LL * sps->num_units_in_tick * c.repeats, properties->GetFrameDuration());
        EXPECT_EQ(c.fieldOrder, properties->GetFieldOrder());
    }
}

// A camera's metadata block in unregistered user data: the recording time,
// the make, and pictures recorded progressive but sent as fields.
TEST(MpegVideoProperties, CameraMetadataOfH264Streams) {
    std::vector<unsigned char> stream = MediaTest::ReadFile(MediaTest::SharedMadeFile(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 -c:v libx264 "
        "-preset ultrafast -x264-params pic-struct=1 -f h264 \"$OUT\"",
        "h264"));
    const Bytes timing = {0, 0, 1, 0x06, 0x01, 0x01};
    auto at = std::search(stream.begin(), stream.end(), timing.begin(), timing.end());
    ASSERT_NE(stream.end(), at);
    const Bytes entries = {0x18, 0x02, 0x20, 0x11, 0x04, 0x19, 0x15, 0x30, 0x45, 0x02,
                           0xE0, 'S',  'o',  'n',  'y',  0xEE, 0x10, 0x20, 0x02, 0x40};
    Bytes sei = {0, 0, 1, 0x06, 0x05, static_cast<unsigned char>(16 + 5 + entries.size())};
    sei.insert(sei.end(), {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9, 0x8C, 0xD6, 0x08,
                           0x00, 0x20, 0x0C, 0x9A, 0x66, 'M',  'D',  'P',  'M',  4});
    sei.insert(sei.end(), entries.begin(), entries.end());
    sei.push_back(0x80);
    stream.insert(at, sei.begin(), sei.end());
    RObject<CByteArray> bytes(new CByteArray(stream.data(), static_cast<int>(stream.size())));
    RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
    ASSERT_EQ(RESULT_OK, unit->ReadH264(bytes, bytes->GetLength()));
    RObject<CVideoProperties> properties(new CVideoProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, unit, nullptr, FourCharCode("avc1"),
                                                             24000, 1001));
    unsigned char date[8] = {}, model[4] = {};
    EXPECT_EQ(8, properties->GetProperty(VideoProperty::MdpmDateTime, 8, date));
    EXPECT_EQ((Bytes{0x02, 0x20, 0x11, 0x04, 0x15, 0x30, 0x45, 0x02}), Bytes(date, date + 8));
    EXPECT_EQ(4, properties->GetProperty(VideoProperty::MdpmMakeModel, 4, model));
    EXPECT_EQ("Sony", std::string(model, model + 4));
    uint32_t structure = 0;
    properties->GetProperty(VideoProperty::H264Structure, structure);
    EXPECT_EQ(FourCharCode("PsF "), structure);
}

namespace {

Bytes InfoOf(CDecoderSpecificProperties* extension) {
    CByteArray* info = nullptr;
    if (extension == nullptr || extension->GetDecoderSpecificInfo(info) < 0 || info == nullptr) return {};
    RObject<CByteArray> held(info);
    return Bytes(info->GetData(), info->GetData() + info->GetLength());
}

struct VideoDescription {
    long long scale = 0, duration = 0;
    int width = 0, height = 0, fieldOrder = 0;
    uint32_t format = 0, space = 0;
    bool operator==(const VideoDescription&) const = default;
};

VideoDescription DescriptionOf(CVideoProperties* properties) {
    return {properties->GetTimeScale(), properties->GetFrameDuration(), properties->GetWidth(),
            properties->GetHeight(),    properties->GetFieldOrder(),    properties->GetFormat(),
            properties->GetColorSpace()};
}

} // namespace

// A track described from its decoder configuration record is described as
// from the parameter sets of its stream, with the same extension.
TEST(MpegVideoProperties, DecoderConfigurationRecordsDescribeTheTrack) {
    for (const char* flags : {"", ":tff=1"}) {
        SCOPED_TRACE(flags);
        const std::vector<unsigned char> stream = MediaTest::ReadFile(MediaTest::SharedMadeFile(
            std::string(
                "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 -c:v libx264 "
                "-preset ultrafast -x264-params keyint=1") +
                flags + " -f h264 \"$OUT\"",
            "h264"));
        ASSERT_FALSE(stream.empty());
        RObject<CByteArray> bytes(new CByteArray(stream.data(), static_cast<int>(stream.size())));
        RObject<CMpeg4AvcAccessUnit> unit(new CMpeg4AvcAccessUnit());
        ASSERT_EQ(RESULT_OK, unit->ReadH264(bytes, bytes->GetLength()));
        RObject<CVideoProperties> fromStream(new CVideoProperties());
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(fromStream, unit, nullptr,
                                                                 FourCharCode("avc1"), 24000, 1001));
        RObject<CMpeg4AvcProperties> streamExtension(fromStream->GetExtension<CMpeg4AvcProperties>());
        const Bytes record = InfoOf(streamExtension);
        ASSERT_FALSE(record.empty());

        RObject<CByteArray> recordBytes(new CByteArray(record.data(), static_cast<int>(record.size())));
        RObject<CMpeg4AvcDecoderConfiguration> configuration(new CMpeg4AvcDecoderConfiguration());
        ASSERT_EQ(RESULT_OK, configuration->Read(recordBytes));
        RObject<CVideoProperties> fromRecord(new CVideoProperties());
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(fromRecord, configuration.ObjectPointer(),
                                                                 FourCharCode("avc1"), 24000, 1001));
        VideoDescription expected = DescriptionOf(fromStream);
        // Without a slice header an interlaced track is taken as top field first.
        if (expected.fieldOrder == 3) expected.fieldOrder = 2;
        EXPECT_EQ(expected, DescriptionOf(fromRecord));
        EXPECT_EQ(320, fromRecord->GetWidth());
        for (const char* key : {VideoProperty::H264Profile, VideoProperty::H264Level}) {
            uint8_t a = 0, b = 0;
            EXPECT_GE(fromRecord->GetProperty(key, b), 0) << key;
            fromStream->GetProperty(key, a);
            EXPECT_EQ(a, b) << key;
        }
        RObject<CMpeg4AvcProperties> recordExtension(fromRecord->GetExtension<CMpeg4AvcProperties>());
        EXPECT_EQ(record, InfoOf(recordExtension));
        EXPECT_EQ(0, recordExtension->GetPictureOrder());
    }

    const std::vector<unsigned char> hevc = MediaTest::ReadFile(MediaTest::SharedMadeFile(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 -c:v libx265 "
        "-x265-params log-level=error -f hevc \"$OUT\"",
        "h265"));
    ASSERT_FALSE(hevc.empty());
    RObject<CByteArray> hevcBytes(new CByteArray(hevc.data(), static_cast<int>(hevc.size())));
    RObject<CMpegHevcAccessUnit> hevcUnit(new CMpegHevcAccessUnit());
    ASSERT_EQ(RESULT_OK, hevcUnit->ReadH265(hevcBytes, hevcBytes->GetLength()));
    RObject<CVideoProperties> hevcStream(new CVideoProperties());
    ASSERT_EQ(RESULT_OK,
              CMpegContainerReader::SetProperties(hevcStream, hevcUnit, FourCharCode("hvc1"), 24000, 1001));
    RObject<CMpegHevcProperties> hevcExtension(hevcStream->GetExtension<CMpegHevcProperties>());
    const Bytes hvcC = InfoOf(hevcExtension);
    ASSERT_FALSE(hvcC.empty());
    RObject<CByteArray> hvcCBytes(new CByteArray(hvcC.data(), static_cast<int>(hvcC.size())));
    RObject<CMpegHevcDecoderConfiguration> hevcConfiguration(new CMpegHevcDecoderConfiguration());
    ASSERT_EQ(RESULT_OK, hevcConfiguration->Read(hvcCBytes));
    RObject<CVideoProperties> hevcRecord(new CVideoProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(hevcRecord, hevcConfiguration.ObjectPointer(),
                                                             FourCharCode("hvc1"), 24000, 1001));
    EXPECT_EQ(DescriptionOf(hevcStream), DescriptionOf(hevcRecord));
    EXPECT_EQ(320, hevcRecord->GetWidth());
    RObject<CMpegHevcProperties> hevcRecordExtension(hevcRecord->GetExtension<CMpegHevcProperties>());
    EXPECT_EQ(hvcC, InfoOf(hevcRecordExtension));

    RObject<CVideoProperties> none(new CVideoProperties());
    EXPECT_EQ(RESULT_ARGUMENT_NULL,
              CMpegContainerReader::SetProperties(none, static_cast<CMpeg4AvcDecoderConfiguration*>(nullptr),
                                                  FourCharCode("avc1"), 24000, 1001));
}

TEST(MpegAudioProperties, FramesDescribeTheTrack) {
    // MPEG-1 layer II, 192 kbit/s, 48 kHz, joint stereo.
    const unsigned char mp2[4] = {0xFF, 0xFD, 0xA4, 0x40};
    RObject<CAudioProperties> audio(new CAudioProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetMpegAudioProperties(audio, mp2, 4));
    EXPECT_EQ(FourCharCode("mpga"), audio->GetFormat());
    EXPECT_EQ(48000, audio->GetSampleRate());
    EXPECT_EQ(2, audio->GetChannels());
    EXPECT_EQ(1152, audio->GetFramesPerPacket());
    EXPECT_EQ(192000, audio->GetBitRate());
    int label = 0;
    audio->GetChannelLabel(1, label);
    EXPECT_EQ(2, label);
    uint8_t layer = 0;
    audio->GetProperty(AudioProperty::MpegLayer, layer);
    EXPECT_EQ(2, layer);
    // Layer I at 44.1 kHz: the rate comes from the header's index, not from the rounded length.
    const unsigned char layer1[4] = {0xFF, 0xFF, 0x10, 0xC0};
    RObject<CAudioProperties> mono(new CAudioProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetMpegAudioProperties(mono, layer1, 4));
    EXPECT_EQ(32000, mono->GetBitRate());
    EXPECT_EQ(1, mono->GetChannels());
    EXPECT_EQ(384, mono->GetFramesPerPacket());
    const unsigned char bad[4] = {0xFF, 0xFD, 0xF4, 0x40};
    RObject<CAudioProperties> refused(new CAudioProperties());
    EXPECT_EQ(RESULT_FORMAT_ERROR, CMpegContainerReader::SetMpegAudioProperties(refused, bad, 4));
}

// An ADTS frame of the raw AAC data: LC profile, the core's index and channels.
Bytes AdtsFrame(int frequencyIndex, int channels, const unsigned char* raw, int length) {
    const int total = 7 + length;
    Bytes frame = {0xFF,
                   0xF1,
                   static_cast<unsigned char>(1 << 6 | frequencyIndex << 2 | channels >> 2),
                   static_cast<unsigned char>((channels & 3) << 6 | (total >> 11 & 3)),
                   static_cast<unsigned char>(total >> 3),
                   static_cast<unsigned char>((total & 7) << 5 | 0x1F),
                   0xFC};
    frame.insert(frame.end(), raw, raw + length);
    return frame;
}

struct AacDescription {
    int result = 0, rate = 0, channels = 0, objectType = 0, decodedRate = 0, decodedChannels = 0;
    Bytes info;
};

AacDescription DescribeAdts(const Bytes& frame) {
    RObject<CMpeg2AacSample> sample(new CMpeg2AacSample(frame.data(), static_cast<int>(frame.size())));
    RObject<CAudioProperties> audio(new CAudioProperties());
    AacDescription d;
    d.result = CMpegContainerReader::SetProperties(audio, sample.ObjectPointer());
    d.rate = audio->GetSampleRate();
    d.channels = audio->GetChannels();
    uint8_t type = 0;
    audio->GetProperty(AudioProperty::Mpeg4ObjectType, type);
    d.objectType = type;
    RObject<CMpeg4AudioProperties> extension(audio->GetExtension<CMpeg4AudioProperties>());
    if (extension != nullptr) {
        d.decodedRate = extension->GetSamplingFrequency();
        d.decodedChannels = extension->GetChannelCount();
        CByteArray* info = nullptr;
        if (extension->GetDecoderSpecificInfo(info) >= 0 && info != nullptr) {
            d.info.assign(info->GetData(), info->GetData() + info->GetLength());
            info->Release();
        }
    }
    return d;
}

TEST(MpegAudioProperties, AdtsFramesCarryingSbrAreHeAac) {
    // HE-AAC frames of a LOAS stream: its configuration names SBR, its raw
    // frames carry it. Framed as ADTS they say only LC at the core's rate.
    const std::vector<unsigned char> loas = MediaTest::ReadFile(
        MediaTest::SharedMadeFile("ffmpeg -v error -i " + MediaTest::SampleFile("ts/sample_latm.ts") +
                                      " -map 0:a -c copy -f data -y \"$OUT\"",
                                  "latm"));
    ASSERT_GT(loas.size(), 3u);
    const int length = ((loas[1] & 0x1F) << 8 | loas[2]) + 3;
    ASSERT_LE(static_cast<size_t>(length), loas.size());
    CMpeg4AudioSpecificConfigData* carried = nullptr;
    CByteArray* payload = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2AacLoasStream::ParseMuxElement(loas.data() + 3, length - 3, carried, payload));
    RObject<CMpeg4AudioSpecificConfigData> config(carried);
    RObject<CByteArray> raw(payload);
    ASSERT_NE(nullptr, raw);
    ASSERT_EQ(5, config->GetExtensionObjectType());
    const int core = config->GetSamplingFrequency();

    const AacDescription he =
        DescribeAdts(AdtsFrame(config->GetSamplingFrequencyIndex(), config->GetChannelConfiguration(),
                               raw->GetData(), raw->GetLength()));
    ASSERT_EQ(RESULT_OK, he.result);
    EXPECT_EQ(5, he.objectType);
    // The track is timed at the core's rate; its decoder puts out twice that.
    EXPECT_EQ(core, he.rate);
    EXPECT_EQ(2 * core, he.decodedRate);
    EXPECT_EQ(config->GetChannelConfiguration(), he.channels);
    // What a writer stores signals the extension: a decoder given it puts out the full rate.
    ASSERT_FALSE(he.info.empty());
    CMpeg4AudioSpecificConfigData written;
    ASSERT_EQ(RESULT_OK, written.Read(he.info.data(), static_cast<int>(he.info.size())));
    EXPECT_EQ(5, written.GetExtensionObjectType());
    EXPECT_EQ(2 * core, written.GetExtensionSamplingFrequency());

    // Plain LC frames stay LC.
    const std::vector<unsigned char> adts = MediaTest::ReadFile(MediaTest::SampleFile("aac/sine.aac"));
    ASSERT_GT(adts.size(), 7u);
    const int lcLength = (adts[3] & 3) << 11 | adts[4] << 3 | adts[5] >> 5;
    ASSERT_LE(static_cast<size_t>(lcLength), adts.size());
    const AacDescription lc = DescribeAdts(Bytes(adts.begin(), adts.begin() + lcLength));
    ASSERT_EQ(RESULT_OK, lc.result);
    EXPECT_EQ(2, lc.objectType);
    EXPECT_EQ(44100, lc.rate);
    EXPECT_EQ(44100, lc.decodedRate);
    EXPECT_EQ(1, lc.decodedChannels);
    // A writer gets the two-byte configuration: AAC LC, 44.1 kHz, mono.
    EXPECT_EQ((Bytes{0x12, 0x08}), lc.info);
}

std::vector<int> LabelsOf(CAudioProperties* audio, int count) {
    std::vector<int> labels;
    for (int i = 0; i < count; ++i) {
        int label = -1;
        audio->GetChannelLabel(i, label);
        labels.push_back(label);
    }
    return labels;
}

TEST(MpegAudioProperties, Ec3SpecificBoxDescribesTheTrack) {
    const struct {
        int acmod, lfeon, channels, result;
        std::vector<int> labels;
    } cases[] = {
        {7, 1, 6, RESULT_OK, {1, 3, 2, 5, 6, 4}},
        {2, 0, 2, RESULT_OK, {1, 2, 0, 0, 0, 0}},
        {6, 0, 4, RESULT_NOT_SUPPORTED, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acmod);
        RObject<CMpeg4Ec3SpecificBox> box(new CMpeg4Ec3SpecificBox());
        ASSERT_EQ(RESULT_OK, box->SetDataRate(640));
        CMpeg4Ec3SpecificBox::Substream substream;
        substream.fscod = 0;
        substream.bsid = 16;
        substream.acmod = static_cast<uint8_t>(c.acmod);
        substream.lfeon = static_cast<uint8_t>(c.lfeon);
        ASSERT_EQ(RESULT_OK, box->SetSubstream(0, substream));
        RObject<CAudioProperties> audio(new CAudioProperties());
        EXPECT_EQ(c.result, CMpegContainerReader::SetProperties(audio, box.ObjectPointer()));
        // What comes before the labels is set even for a mode without them.
        EXPECT_EQ(FourCharCode("ec-3"), audio->GetFormat());
        EXPECT_EQ(48000, audio->GetSampleRate());
        EXPECT_EQ(c.channels, audio->GetChannels());
        EXPECT_EQ(1536, audio->GetFramesPerPacket());
        EXPECT_EQ(640000, audio->GetBitRate());
        EXPECT_EQ(c.labels, LabelsOf(audio, 6));
        RObject<CMpeg4Ec3Properties> extension(audio->GetExtension<CMpeg4Ec3Properties>());
        ASSERT_NE(nullptr, extension);
        RObject<CMpeg4Ec3SpecificBox> kept(extension->GetEc3SpecificBox());
        EXPECT_EQ(box.ObjectPointer(), kept.ObjectPointer());
        CByteArray* fromExtension = nullptr;
        CByteArray* fromBox = nullptr;
        ASSERT_EQ(RESULT_OK, extension->GetDecoderSpecificInfo(fromExtension));
        ASSERT_EQ(RESULT_OK, box->GetDecoderSpecificInfo(fromBox));
        RObject<CByteArray> a(fromExtension), b(fromBox);
        EXPECT_EQ(Bytes(b->GetData(), b->GetData() + b->GetLength()),
                  Bytes(a->GetData(), a->GetData() + a->GetLength()));
    }
    RObject<CAudioProperties> untouched(new CAudioProperties());
    EXPECT_EQ(RESULT_OK,
              CMpegContainerReader::SetProperties(untouched, static_cast<CMpeg4Ec3SpecificBox*>(nullptr)));
    EXPECT_EQ(0u, untouched->GetFormat());
}

TEST(MpegAudioProperties, AlacSpecificBoxDescribesTheTrack) {
    // frameLength 4096, version 0, 24 bits, pb 40, mb 10, kb 14, 6 channels,
    // maxRun 255, max frame 0, average rate 2304000, 48 kHz; then the
    // layout: size 24, 'chan', version 0, MPEG 5.1 D.
    const Bytes cookie = {0x00, 0x00, 0x10, 0x00, 0x00, 0x18, 0x28, 0x0A, 0x0E, 0x06, 0x00, 0xFF,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x23, 0x28, 0x00, 0x00, 0x00, 0xBB, 0x80,
                          0x00, 0x00, 0x00, 0x18, 'c',  'h',  'a',  'n',  0x00, 0x00, 0x00, 0x00,
                          0x00, 0x7C, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    RObject<CMpeg4AlacSpecificBox> box(new CMpeg4AlacSpecificBox());
    RObject<CByteArray> bytes(new CByteArray(cookie.data(), static_cast<int>(cookie.size())));
    ASSERT_EQ(RESULT_OK, box->SetDecoderSpecificInfo(bytes));
    ASSERT_EQ(0x7C0006u, box->GetChannelLayout());
    RObject<CAudioProperties> audio(new CAudioProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(audio, box.ObjectPointer()));
    EXPECT_EQ(FourCharCode("alac"), audio->GetFormat());
    EXPECT_EQ(48000, audio->GetSampleRate());
    EXPECT_EQ(6, audio->GetChannels());
    EXPECT_EQ(16, audio->GetBitsPerSample());
    EXPECT_EQ(4096, audio->GetFramesPerPacket());
    EXPECT_EQ(2304000, audio->GetBitRate());
    EXPECT_EQ((std::vector<int>{3, 1, 2, 5, 6, 4}), LabelsOf(audio, 6));
    RObject<CMpeg4AlacProperties> extension(audio->GetExtension<CMpeg4AlacProperties>());
    ASSERT_NE(nullptr, extension);
    CByteArray* info = nullptr;
    ASSERT_EQ(RESULT_OK, extension->GetDecoderSpecificInfo(info));
    RObject<CByteArray> held(info);
    EXPECT_EQ(cookie, Bytes(info->GetData(), info->GetData() + info->GetLength()));
}

TEST(MpegAudioProperties, EsdsObjectTypes) {
    // AAC LC, 48 kHz, stereo.
    const Bytes asc = {0x11, 0x90};
    RObject<CByteArray> info(new CByteArray(asc.data(), 2));
    RObject<CMpeg4ElementaryStreamDescriptor> aac(CMpeg4ElementaryStreamDescriptor::Make(0x40, 5, info));
    RObject<CAudioProperties> audio(new CAudioProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(audio, aac.ObjectPointer()));
    EXPECT_EQ(FourCharCode("mp4a"), audio->GetFormat());
    EXPECT_EQ(48000, audio->GetSampleRate());
    EXPECT_EQ(2, audio->GetChannels());
    EXPECT_EQ((std::vector<int>{1, 2}), LabelsOf(audio, 2));

    for (uint8_t type : {0x69, 0x6B}) {
        RObject<CMpeg4ElementaryStreamDescriptor> mpeg(
            CMpeg4ElementaryStreamDescriptor::Make(type, 5, nullptr));
        RObject<CAudioProperties> mpga(new CAudioProperties());
        EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(mpga, mpeg.ObjectPointer()));
        EXPECT_EQ(FourCharCode("mpga"), mpga->GetFormat());
    }
    RObject<CMpeg4ElementaryStreamDescriptor> other(CMpeg4ElementaryStreamDescriptor::Make(0xA5, 5, nullptr));
    RObject<CAudioProperties> refused(new CAudioProperties());
    EXPECT_EQ(RESULT_NOT_SUPPORTED, CMpegContainerReader::SetProperties(refused, other.ObjectPointer()));
    EXPECT_EQ(RESULT_NULL_POINTER, CMpegContainerReader::SetProperties(
                                       refused, static_cast<CMpeg4ElementaryStreamDescriptor*>(nullptr)));
}

TEST(MpegAudioProperties, ChannelLayoutBoxesLabelChannels) {
    struct Case {
        const char* name;
        uint32_t tag, bitmap;
        std::vector<uint32_t> descriptions;
        std::vector<int> labels;
    };
    const Case cases[] = {
        {"descriptions: left, right, LFE 2, rear surround left, left total, unknown",
         0,
         0,
         {1, 2, 37, 33, 38, 100},
         {1, 2, 4, 10, 33, 0}},
        {"bitmap 0x29", 0x10000, 0x29, {}, {1, 4, 6, 0, 0, 0}},
        {"MPEG 5.1 D", 0x7C0006, 0, {}, {3, 1, 2, 5, 6, 4}},
        {"MPEG 7.1 C", 0x800008, 0, {}, {1, 2, 3, 4, 10, 11}},
        {"unknown tag", 0x123456, 0, {}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t count = c.descriptions.size();
        std::vector<unsigned char> storage(sizeof(AudioChannelLayout) +
                                           sizeof(AudioChannelDescription) * (count + 1));
        auto* layout = reinterpret_cast<AudioChannelLayout*>(storage.data());
        layout->mChannelLayoutTag = c.tag;
        layout->mChannelBitmap = c.bitmap;
        layout->mNumberChannelDescriptions = static_cast<uint32_t>(count);
        for (size_t i = 0; i < count; ++i)
            layout->mChannelDescriptions[i].mChannelLabel = c.descriptions[i];
        RObject<CMpeg4AppleAudioChannelLayout> box(new CMpeg4AppleAudioChannelLayout());
        ASSERT_EQ(RESULT_OK, box->SetAudioChannelLayout(layout));
        RObject<CAudioProperties> audio(new CAudioProperties());
        ASSERT_EQ(RESULT_OK, audio->SetChannels(8));
        EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(audio, box.ObjectPointer()));
        EXPECT_EQ(c.labels, LabelsOf(audio, 6));
    }
    RObject<CAudioProperties> audio(new CAudioProperties());
    EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(
                             audio, static_cast<CMpeg4AppleAudioChannelLayout*>(nullptr)));
    RObject<CMpeg4AppleAudioChannelLayout> empty(new CMpeg4AppleAudioChannelLayout());
    EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(audio, empty.ObjectPointer()));
}

TEST(MpegAudioProperties, Ac3CodingModes) {
    struct Case {
        int acmod, lfeon, channels, result;
        std::vector<int> labels;
    };
    const Case cases[] = {
        {2, 0, 2, RESULT_OK, {1, 2}},
        {7, 1, 6, RESULT_OK, {1, 3, 2, 5, 6, 4}},
        {1, 0, 1, RESULT_OK, {3}},
        {6, 0, 4, RESULT_NOT_SUPPORTED, {}},
    };
    for (const Case& c : cases) {
        CMpeg4Ac3SpecificBox box;
        box.fscod = 0;
        box.acmod = c.acmod;
        box.lfeon = c.lfeon;
        box.bitRateCode = 18;
        RObject<CAudioProperties> audio(new CAudioProperties());
        EXPECT_EQ(c.result, CMpegContainerReader::SetProperties(audio, &box)) << c.acmod;
        EXPECT_EQ(FourCharCode("ac-3"), audio->GetFormat());
        EXPECT_EQ(c.channels, audio->GetChannels()) << c.acmod;
        EXPECT_EQ(640000, audio->GetBitRate());
        RObject<CMpeg4Ac3Properties> extension(audio->GetExtension<CMpeg4Ac3Properties>());
        EXPECT_NE(nullptr, extension) << c.acmod;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            int label = 0;
            audio->GetChannelLabel(static_cast<int>(i), label);
            EXPECT_EQ(c.labels[i], label) << c.acmod << " " << i;
        }
    }
    // The box from a frame: 5.1 with LFE (acmod 7 carries mix levels before lfeon).
    const unsigned char frame[8] = {0x0B, 0x77, 0, 0, 0x1E, 0x40, 0xE0 | 0x04 | 0x01, 0x00};
    CMpeg4Ac3SpecificBox box;
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::GetAc3SpecificBox(frame, 8, box));
    EXPECT_EQ(7, box.acmod);
    EXPECT_EQ(1, box.lfeon);
    EXPECT_EQ(15, box.bitRateCode);
    EXPECT_EQ(RESULT_FORMAT_ERROR, CMpegContainerReader::GetAc3SpecificBox(frame, 5, box));
}

TEST(MpegProgramMapProperties, DescriptorsOfTheEntry) {
    // Audio: PID, language with its audio type, registration.
    RObject<CMpeg2ProgramMapElement> audioEntry(new CMpeg2ProgramMapElement());
    audioEntry->SetStreamType(0x81);
    audioEntry->SetPacketIdentifier(0x1100);
    RObject<CMpeg2LanguageDescriptor> language(new CMpeg2LanguageDescriptor());
    ASSERT_EQ(RESULT_OK, language->AddLanguage(CMediaProperties::PackIsoLanguageCode('e', 'n', 'g'), 3));
    audioEntry->AddDescriptor(language);
    RObject<CMpeg2RegistrationDescriptor> registration(new CMpeg2RegistrationDescriptor());
    registration->SetFormatIdentifier(FourCharCode("AC-3"));
    audioEntry->AddDescriptor(registration);
    RObject<CAudioProperties> audio(new CAudioProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(audio, audioEntry));
    uint16_t pid = 0;
    audio->GetProperty(MediaProperty::Mpeg2TransportStreamPid, pid);
    EXPECT_EQ(0x1100, pid);
    char a = 0, b = 0, c = 0;
    audio->GetLanguage(a, b, c);
    EXPECT_EQ("eng", std::string({a, b, c}));
    uint8_t audioType = 0;
    audio->GetProperty(AudioProperty::Mpeg2AudioType, audioType);
    EXPECT_EQ(3, audioType);
    unsigned int format = 0;
    audio->GetFourProperty(MediaProperty::Mpeg2FormatIdentifier, format);
    EXPECT_EQ(FourCharCode("AC-3"), format);

    // Video: the IBP descriptor as read from the wire; no registration, none written.
    const Bytes wire = {18, 2, 0x80 | 0x01, 0x0F};
    RObject<CByteArray> array(new CByteArray(wire.data(), static_cast<int>(wire.size())));
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    RObject<CBinaryReader> reader(new CBinaryReader(stream));
    CMpeg2ProgramDescriptor* read = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2ProgramDescriptor::Read(reader, read));
    RObject<CMpeg2ProgramDescriptor> ibp(read);
    RObject<CMpeg2ProgramMapElement> videoEntry(new CMpeg2ProgramMapElement());
    videoEntry->SetPacketIdentifier(0x100);
    videoEntry->AddDescriptor(ibp);
    RObject<CVideoProperties> video(new CVideoProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(video, videoEntry));
    bool closed = false, identical = true;
    uint16_t longest = 0;
    video->GetProperty(VideoProperty::MpegClosedGop, closed);
    video->GetProperty(VideoProperty::MpegIdenticalGop, identical);
    video->GetProperty(VideoProperty::MpegMaxGopLength, longest);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(identical);
    EXPECT_EQ(0x10F, longest);
    EXPECT_EQ(0, video->GetProperty(MediaProperty::Mpeg2FormatIdentifier, 0, nullptr));
}

TEST(MpegVideoProperties, DecoderSpecificBytesMakeTheSameExtension) {
    Sequence sequence;
    sequence.display = true;
    sequence.primaries = 1;
    RObject<CVideoProperties> properties = Described(FirstPicture(sequence));
    RObject<CMpeg2VideoProperties> extension(properties->GetExtension<CMpeg2VideoProperties>());
    ASSERT_NE(nullptr, extension);
    CByteArray* info = nullptr;
    ASSERT_EQ(RESULT_OK, extension->GetDecoderSpecificInfo(info));
    RObject<CByteArray> bytes(info);
    CMpeg2VideoProperties* made = nullptr;
    ASSERT_EQ(RESULT_OK, CMpeg2VideoProperties::Create(bytes, made));
    RObject<CMpeg2VideoProperties> held(made);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(5, made->GetCodingUnitCount());
    RObject<CMpeg2VideoCodingUnit> display(made->GetExtension(2));
    EXPECT_NE(nullptr, display);
    CByteArray* again = nullptr;
    ASSERT_EQ(RESULT_OK, made->GetDecoderSpecificInfo(again));
    RObject<CByteArray> againHeld(again);
    ASSERT_EQ(bytes->GetLength(), again->GetLength());
    EXPECT_EQ(0, memcmp(bytes->GetData(), again->GetData(), bytes->GetLength()));
    // Bytes without a unit make nothing; bytes without a start code are refused.
    RObject<CByteArray> empty(new CByteArray(0));
    CMpeg2VideoProperties* none = nullptr;
    EXPECT_EQ(RESULT_OK, CMpeg2VideoProperties::Create(empty, none));
    EXPECT_EQ(nullptr, none);
    const unsigned char junk[3] = {1, 2, 3};
    RObject<CByteArray> noise(new CByteArray(junk, 3));
    EXPECT_EQ(RESULT_FORMAT_ERROR, CMpeg2VideoProperties::Create(noise, none));
    EXPECT_EQ(nullptr, none);
    // The extension answers its family and the MPEG video kind.
    EXPECT_TRUE(made->IsType(FourCharCode("mspe")));
    EXPECT_TRUE(made->IsType(FourCharCode("mpgv")));
    EXPECT_TRUE(made->IsType(FourCharCode("mp2v")));
    EXPECT_FALSE(made->IsType(FourCharCode("mp1v")));
}

namespace {

// A sequence header (rate and VBV as given, matrices as asked) followed by
// its sequence extension with the start code, as a caption inserter hands
// it to AdjustBitrate.
RObject<CMpeg2VideoCodingUnit> HeaderWithExtension(uint32_t rate, uint32_t vbv, bool intra,
                                                   bool cut = false) {
    RObject<CByteArray> buffer(new CByteArray(cut ? 8 : 8 + (intra ? 64 : 0) + 10));
    RObject<CBitStream> bits(new CBitStream(buffer));
    bits->Write(12, 720);
    bits->Write(12, 480);
    bits->Write(4, 2);
    bits->Write(4, 4);
    bits->Write(18, rate & 0x3FFFF);
    bits->Write(1, 1);
    bits->Write(10, vbv & 0x3FF);
    bits->Write(1, 0);
    bits->Write(1, intra ? 1 : 0);
    for (int i = 0; intra && i < 64; ++i)
        bits->Write(8, 16 + i);
    bits->Write(1, 0);
    if (!cut) {
        for (uint32_t byte : {0u, 0u, 1u, 0xB5u})
            bits->Write(8, byte);
        bits->Write(4, 1);
        bits->Write(8, 0x48);
        bits->Write(1, 0);
        bits->Write(2, 1);
        bits->Write(2, 0);
        bits->Write(2, 0);
        bits->Write(12, rate >> 18);
        bits->Write(1, 1);
        bits->Write(8, vbv >> 10);
        bits->Write(8, 0x80); // low_delay 1, frame rate extension 0
    }
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    unit->SetUnitType(CMpeg2VideoCodingUnit::SequenceHeaderCode);
    unit->SetBuffer(buffer);
    return unit;
}

Bytes BufferOf(CMpeg2VideoCodingUnit* unit) {
    RObject<CByteArray> buffer(unit->GetBuffer());
    return Bytes(buffer->GetData(), buffer->GetData() + buffer->GetLength());
}

int IntOf(CVideoProperties* properties, const char* key) {
    int32_t value = 0;
    properties->GetProperty(key, 4, reinterpret_cast<unsigned char*>(&value));
    return value;
}

RObject<CVideoProperties> CaptionedVideo(long long scale, long long duration, const char* flag) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetTimeScale(scale);
    properties->SetFrameDuration(duration);
    const unsigned char on = 1;
    properties->SetProperty(flag, 1, &on);
    return properties;
}

} // namespace

TEST(MpegVideoProperties, AdjustBitrateMakesRoomForCaptions) {
    // 29.97 frame/s with 708 captions: 72 bytes a picture, 17,263 bit/s.
    for (bool intra : {false, true}) {
        SCOPED_TRACE(intra);
        RObject<CVideoProperties> properties = CaptionedVideo(30000, 1001, "FormatA53ToC708");
        RObject<CMpeg2VideoCodingUnit> first = HeaderWithExtension(20000, 112, intra);
        ASSERT_EQ(RESULT_OK, first->AdjustBitrate(properties));
        EXPECT_EQ(BufferOf(HeaderWithExtension(20044, 114, intra)), BufferOf(first));
        EXPECT_EQ(8017600, IntOf(properties, "VideoBitrateAdjustOrig"));
        EXPECT_EQ(114 * 16384, IntOf(properties, "VbvBufferSizeAdjustOrig"));
        EXPECT_EQ(8000000, IntOf(properties, "VideoBitrateAdjustNew"));
        EXPECT_EQ(112 * 16384, IntOf(properties, "VbvBufferSizeAdjustNew"));
        // A later header with the stream's own values is raised the same
        // way; one with other values is left alone.
        RObject<CMpeg2VideoCodingUnit> again = HeaderWithExtension(20000, 112, intra);
        ASSERT_EQ(RESULT_OK, again->AdjustBitrate(properties));
        EXPECT_EQ(BufferOf(first), BufferOf(again));
        RObject<CMpeg2VideoCodingUnit> other = HeaderWithExtension(15000, 100, intra);
        ASSERT_EQ(RESULT_OK, other->AdjustBitrate(properties));
        EXPECT_EQ(BufferOf(HeaderWithExtension(15000, 100, intra)), BufferOf(other));
    }
    // A rate above 18 bits goes into the extension's bits.
    RObject<CVideoProperties> high = CaptionedVideo(60000, 1001, "FormatA53ToC708");
    RObject<CMpeg2VideoCodingUnit> big = HeaderWithExtension(300000, 2000, false);
    ASSERT_EQ(RESULT_OK, big->AdjustBitrate(high));
    // 59.94 x 42 x 8 = 20,140 bit/s: 120,020,140 up to 120,020,400.
    EXPECT_EQ(BufferOf(HeaderWithExtension(300051, 2002, false)), BufferOf(big));

    // SCTE 608 captions at 25 frame/s add nothing: no change, no amounts.
    RObject<CVideoProperties> pal = CaptionedVideo(25, 1, "FormatScteToC608Field1");
    RObject<CMpeg2VideoCodingUnit> unchanged = HeaderWithExtension(20000, 112, false);
    EXPECT_EQ(RESULT_OK, unchanged->AdjustBitrate(pal));
    EXPECT_EQ(BufferOf(HeaderWithExtension(20000, 112, false)), BufferOf(unchanged));
    EXPECT_EQ(0, IntOf(pal, "VideoBitrateAdjustOrig"));

    // A header the scanner cut before its extension is refused untouched.
    RObject<CVideoProperties> fresh = CaptionedVideo(30000, 1001, "FormatA53ToC708");
    RObject<CMpeg2VideoCodingUnit> cut = HeaderWithExtension(20000, 112, false, true);
    const Bytes before = BufferOf(cut);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, cut->AdjustBitrate(fresh));
    EXPECT_EQ(before, BufferOf(cut));
    EXPECT_EQ(0, IntOf(fresh, "VideoBitrateAdjustOrig"));
}

TEST(MpegVideoProperties, Mpeg1SequenceHeaderMarkerBitIsNotChecked) {
    // A sequence header whose marker bit is 0, then a GOP header.
    Bytes bytes;
    Unit(0xB3)
        .Put(12, 352)
        .Put(12, 288)
        .Put(4, 8)
        .Put(4, 3)
        .Put(18, 3750)
        .Put(1, 0)
        .Put(10, 20)
        .Put(1, 0)
        .Put(2, 0)
        .AppendTo(bytes);
    AppendGop(bytes);
    AppendPicture(bytes, 0, 1);
    RObject<CMpeg2VideoAccessUnit> parsed = Parse(bytes);
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMpeg1VideoAccessUnit> unit(new CMpeg1VideoAccessUnit());
    ASSERT_EQ(RESULT_OK, unit->Read(array, array->GetLength(), true));
    RObject<CVideoProperties> properties(new CVideoProperties());
    ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, unit, FourCharCode("mp1v")));
    EXPECT_EQ(352, properties->GetWidth());
    EXPECT_EQ(288, properties->GetHeight());
    EXPECT_EQ(25, properties->GetTimeScale() / properties->GetFrameDuration());
    // MPEG-2 keeps the check.
    CMpeg2VideoSequenceHeader header;
    RObject<CMpeg2VideoCodingUnit> sequence(parsed->GetCodingUnit(0));
    EXPECT_EQ(RESULT_FORMAT_ERROR, header.Read(sequence));
    EXPECT_EQ(RESULT_OK, header.Read(sequence, false));
    EXPECT_EQ(20, header.vbvBufferSizeValue);
}

TEST(MpegAudioProperties, BluRayLpcmHeadersDescribeTheTrack) {
    // channel_assignment, sampling_frequency and bits_per_sample of the header.
    const struct {
        unsigned char assignment, frequency, bits;
        uint32_t format;
        int rate, channels, sampleBits, frameBytes;
    } cases[] = {
        {3, 1, 1, FourCharCode("twos"), 48000, 2, 16, 4},
        {1, 4, 3, FourCharCode("in24"), 96000, 1, 24, 3},
        {9, 5, 2, FourCharCode("in20"), 192000, 6, 20, 18},
        {11, 1, 3, FourCharCode("in24"), 48000, 8, 24, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const unsigned char header[4] = {0x07, 0x80,
                                         static_cast<unsigned char>(c.assignment << 4 | c.frequency),
                                         static_cast<unsigned char>(c.bits << 6)};
        int rate = 0, channels = 0, bits = 0;
        ASSERT_TRUE(CMpeg2BluRayPcmSample::GetFormat(header, rate, channels, bits));
        const std::vector<unsigned char> pcm(
            static_cast<size_t>(((channels + 1) & ~1) * (bits == 16 ? 2 : 3) * 10));
        RObject<CMpeg2BluRayPcmSample> sample(
            new CMpeg2BluRayPcmSample(pcm.data(), static_cast<int>(pcm.size()), rate, channels, bits));
        EXPECT_EQ(10, sample->GetFrameSamples());
        RObject<CAudioProperties> properties(new CAudioProperties());
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, sample.ObjectPointer()));
        EXPECT_EQ(c.format, properties->GetFormat());
        EXPECT_EQ(c.rate, properties->GetSampleRate());
        EXPECT_EQ(c.channels, properties->GetChannels());
        EXPECT_EQ(c.sampleBits, properties->GetBitsPerSample());
        EXPECT_EQ(c.frameBytes, properties->GetBytesPerFrame());
    }
    // Reserved codes name no format.
    for (const unsigned char third : {0x21, 0x33, 0xC1}) {
        const unsigned char header[4] = {0, 0, third, 0x40};
        int rate = 0, channels = 0, bits = 0;
        EXPECT_FALSE(CMpeg2BluRayPcmSample::GetFormat(header, rate, channels, bits)) << int(third);
    }
    const unsigned char noBits[4] = {0, 0, 0x31, 0x00};
    int rate = 0, channels = 0, bits = 0;
    EXPECT_FALSE(CMpeg2BluRayPcmSample::GetFormat(noBits, rate, channels, bits));
}

namespace {

// The decoder-specific bytes of the track's extension of that type.
Bytes ExtensionBytes(CMediaProperties* properties, uint32_t type) {
    if (properties == nullptr) return {};
    RObject<CMediaPropertiesExtension> found(properties->GetExtension(type));
    return InfoOf(dynamic_cast<CDecoderSpecificProperties*>(found.ObjectPointer()));
}

// The configuration bytes the MP4 reader keeps for the first audio or video
// track of the file ffmpeg writes.
Bytes TrackBytes(const std::string& command, bool audio) {
    const std::string path = MediaTest::SharedMadeFile(command, ".mp4");
    if (path.empty()) return {};
    RObject<CContainerReader> reader(MediaTest::OpenFile(path));
    EXPECT_EQ(0, reader->BeginIndex());
    RObject<CMediaProperties> track;
    if (audio)
        track = reader->GetAudioProperties(0);
    else
        track = reader->GetVideoProperties(0);
    EXPECT_NE(nullptr, track);
    return ExtensionBytes(track, CDecoderBufferProperties::TypeId);
}

// The sequence-level units of an elementary stream's first picture, as the
// MPEG-1 and MPEG-2 mapping keeps them.
Bytes ElementaryStreamBytes(const char* codec, uint32_t format) {
    const Bytes stream = MediaTest::ReadFile(MediaTest::SharedMadeFile(
        std::string("ffmpeg -v error -y -f lavfi -i testsrc=size=352x288:rate=25 -frames:v 2 -c:v ") + codec +
            " -f " + codec + " \"$OUT\"",
        ".m2v"));
    if (stream.empty()) return {};
    RObject<CByteArray> bytes(new CByteArray(stream.data(), static_cast<int>(stream.size())));
    RObject<CVideoProperties> properties(new CVideoProperties());
    if (format == FourCharCode("mp1v")) {
        RObject<CMpeg1VideoAccessUnit> unit(new CMpeg1VideoAccessUnit());
        EXPECT_EQ(RESULT_OK, unit->Read(bytes, bytes->GetLength(), true));
        EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, unit, format));
    } else {
        RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
        EXPECT_EQ(RESULT_OK, unit->Read(bytes, bytes->GetLength(), true));
        EXPECT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, unit, nullptr, format));
    }
    return ExtensionBytes(properties, format);
}

// The SIZ marker body of the codestream ffmpeg encodes: after SOC, the SIZ
// marker and its length.
Bytes SizeMarkerBytes() {
    const Bytes stream = MediaTest::ReadFile(
        MediaTest::SharedMadeFile("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 1 "
                                  "-c:v jpeg2000 -format j2k -f rawvideo "
                                  "\"$OUT\"",
                                  ".j2k"));
    if (stream.size() < 6 || stream[0] != 0xFF || stream[1] != 0x4F || stream[2] != 0xFF || stream[3] != 0x51)
        return {};
    const size_t length = static_cast<size_t>(stream[4] << 8 | stream[5]);
    if (length < 2 || stream.size() < 4 + length) return {};
    return Bytes(stream.begin() + 6, stream.begin() + 4 + static_cast<std::ptrdiff_t>(length));
}

std::string Encoded(const char* options, bool audio) {
    return std::string("ffmpeg -v error -y -f lavfi -i ") +
           (audio ? "sine=frequency=440:sample_rate=48000:duration=0.5 -ac 2 "
                  : "testsrc=size=320x240:rate=25 -frames:v 2 ") +
           options + " -f mp4 \"$OUT\"";
}

RObject<CMediaProperties> PropertiesOf(uint32_t format, bool audio) {
    RObject<CMediaProperties> properties;
    if (audio)
        properties = new CAudioProperties();
    else
        properties = new CVideoProperties();
    properties->SetFormat(format);
    return properties;
}

RObject<CByteArray> ArrayOf(const Bytes& bytes) {
    return RObject<CByteArray>(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
}

} // namespace

// The bytes a reader's extension gives back, handed to the rebuild with the
// track's format, make the extension of that codec again, with the same bytes.
TEST(MpegDecoderSpecificBytes, RebuildTheExtensionOfTheFormat) {
    const struct {
        const char* name;
        uint32_t format;
        bool audio;
        std::function<Bytes()> source;
        uint32_t rebuilt; // the type of the extension the bytes become
        // The leading bytes the extension gives back unchanged; 0 for all of
        // them. AAC is written back without the sync extension ffmpeg adds,
        // avcC without its high-profile trailer, hvcC without the arrays'
        // completeness flag.
        size_t kept = 0;
    } cases[] = {
        {"aac", FourCharCode("mp4a"), true, [] { return TrackBytes(Encoded("-c:a aac", true), true); },
         FourCharCode("mp4a"), 2},
        {"ac3", FourCharCode("ac-3"), true, [] { return TrackBytes(Encoded("-c:a ac3", true), true); },
         FourCharCode("ac-3")},
        {"eac3", FourCharCode("ec-3"), true, [] { return TrackBytes(Encoded("-c:a eac3", true), true); },
         FourCharCode("ec-3")},
        {"alac", FourCharCode("alac"), true, [] { return TrackBytes(Encoded("-c:a alac", true), true); },
         FourCharCode("alac")},
        {"h264 as avc1", FourCharCode("avc1"), false,
         [] { return TrackBytes(Encoded("-c:v libx264 -preset ultrafast", false), false); },
         FourCharCode("h264"), 40},
        {"h264 as h264", FourCharCode("h264"), false,
         [] { return TrackBytes(Encoded("-c:v libx264 -preset ultrafast", false), false); },
         FourCharCode("h264"), 40},
        {"hevc as hvc1", FourCharCode("hvc1"), false,
         [] {
             return TrackBytes(Encoded("-c:v libx265 -x265-params log-level=error -tag:v hvc1", false),
                               false);
         },
         FourCharCode("h265"), 23},
        {"hevc as h265", FourCharCode("h265"), false,
         [] {
             return TrackBytes(Encoded("-c:v libx265 -x265-params log-level=error -tag:v hvc1", false),
                               false);
         },
         FourCharCode("h265"), 23},
        {"jpeg2000", FourCharCode("mjp2"), false, [] { return SizeMarkerBytes(); },
         CJpeg2000Properties::TypeId},
        {"mpeg2video", FourCharCode("mp2v"), false,
         [] { return ElementaryStreamBytes("mpeg2video", FourCharCode("mp2v")); }, FourCharCode("mp2v")},
        // Configurations the rebuild does not parse stay bytes.
        {"mpeg4", FourCharCode("mp4v"), false, [] { return TrackBytes(Encoded("-c:v mpeg4", false), false); },
         CDecoderBufferProperties::TypeId},
        {"mpeg1video", FourCharCode("mp1v"), false,
         [] { return ElementaryStreamBytes("mpeg1video", FourCharCode("mp1v")); },
         CDecoderBufferProperties::TypeId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.source();
        ASSERT_FALSE(bytes.empty());
        RObject<CMediaProperties> properties = PropertiesOf(c.format, c.audio);
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(properties, ArrayOf(bytes)));
        ASSERT_EQ(1, properties->GetExtensionCount());
        RObject<CMediaPropertiesExtension> made(properties->GetExtension(c.rebuilt));
        ASSERT_NE(nullptr, made);
        EXPECT_EQ(c.rebuilt, made->GetType());
        const Bytes info = ExtensionBytes(properties, c.rebuilt);
        if (c.kept == 0) {
            EXPECT_EQ(bytes, info);
        } else {
            ASSERT_GE(info.size(), c.kept);
            ASSERT_GE(bytes.size(), c.kept);
            EXPECT_TRUE(
                std::equal(info.begin(), info.begin() + static_cast<std::ptrdiff_t>(c.kept), bytes.begin()));
        }
        // What the extension gives back makes the same extension again.
        RObject<CMediaProperties> again = PropertiesOf(c.format, c.audio);
        ASSERT_EQ(RESULT_OK, CMpegContainerReader::SetProperties(again, ArrayOf(info)));
        EXPECT_EQ(info, ExtensionBytes(again, c.rebuilt));
        // The parsed forms hold what the bytes said, not only the bytes.
        if (RObject<CMpeg4AvcProperties> avc(properties->GetExtension<CMpeg4AvcProperties>());
            avc != nullptr) {
            RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
            RObject<CMpeg4AvcPpsNalUnit> pps(avc->GetPictureParameterSet());
            EXPECT_NE(nullptr, sps);
            EXPECT_NE(nullptr, pps);
        }
        if (RObject<CMpegHevcProperties> hevc(properties->GetExtension<CMpegHevcProperties>());
            hevc != nullptr) {
            RObject<CMpegHevcVpsNalUnit> vps(hevc->GetVideoParameterSet());
            RObject<CMpegHevcSpsNalUnit> sps(hevc->GetSequenceParameterSet());
            RObject<CMpegHevcPpsNalUnit> pps(hevc->GetPictureParameterSet());
            EXPECT_NE(nullptr, vps);
            EXPECT_NE(nullptr, sps);
            EXPECT_NE(nullptr, pps);
        }
        if (RObject<CMpeg4AudioProperties> aac(properties->GetExtension<CMpeg4AudioProperties>());
            aac != nullptr) {
            EXPECT_EQ(2, aac->GetChannelCount());
            EXPECT_EQ(48000, aac->GetSamplingFrequency());
        }
        if (RObject<CJpeg2000Properties> jp2k(properties->GetExtension<CJpeg2000Properties>());
            jp2k != nullptr) {
            RObject<CJpeg2000SizeMarker> marker(jp2k->GetMarker());
            ASSERT_NE(nullptr, marker);
            EXPECT_EQ(320u, marker->GetXsiz());
            EXPECT_EQ(240u, marker->GetYsiz());
        }
        // One extension per type: the second rebuild is refused and changes nothing.
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE,
                  CMpegContainerReader::SetProperties(properties, ArrayOf(bytes)));
        EXPECT_EQ(1, properties->GetExtensionCount());
    }
}

// Bytes a codec's configuration cannot come from are refused and leave the
// properties without an extension.
TEST(MpegDecoderSpecificBytes, BytesThatDescribeNothingAttachNothing) {
    const Bytes junk = {1, 2, 3};
    const struct {
        const char* name;
        uint32_t format;
        bool audio;
        Bytes bytes;
        int result;
    } cases[] = {
        // No coding unit: nothing is made, so nothing can be added.
        {"mp2v empty", FourCharCode("mp2v"), false, {}, RESULT_ARGUMENT_NULL},
        {"mp2v without a start code", FourCharCode("mp2v"), false, junk, RESULT_FORMAT_ERROR},
        {"ac-3 cut", FourCharCode("ac-3"), true, {0x10}, RESULT_END_OF_STREAM},
        {"ec-3 empty", FourCharCode("ec-3"), true, {}, 0},
        {"alac empty", FourCharCode("alac"), true, {}, 0},
        {"mp4a empty", FourCharCode("mp4a"), true, {}, 0},
        {"avc1 not a record", FourCharCode("avc1"), false, junk, 0},
        {"hvc1 not a record", FourCharCode("hvc1"), false, junk, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMediaProperties> properties = PropertiesOf(c.format, c.audio);
        const int result = CMpegContainerReader::SetProperties(properties, ArrayOf(c.bytes));
        if (c.result != 0)
            EXPECT_EQ(c.result, result);
        else
            EXPECT_LT(result, 0);
        EXPECT_EQ(0, properties->GetExtensionCount());
    }
    RObject<CMediaProperties> properties = PropertiesOf(FourCharCode("mp4a"), true);
    EXPECT_EQ(RESULT_ARGUMENT_NULL,
              CMpegContainerReader::SetProperties(properties, static_cast<CByteArray*>(nullptr)));
    RObject<CByteArray> bytes(ArrayOf(junk));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, CMpegContainerReader::SetProperties(nullptr, bytes));
    EXPECT_EQ(0, properties->GetExtensionCount());
}
