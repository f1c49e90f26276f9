// Track properties from sample entries, their extension boxes and the first
// samples, on movies built box by box.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoSample.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg4/CMpeg4AppleAtoms.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Mpeg4ReaderTestFiles.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

CMpeg4ContainerReader* OpenBuilt(const Bytes& bytes) {
    RObject<CStream> stream(StreamOf(bytes));
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream));
    RObject<CString> listed(new CString("clip.mp4"));
    context->AddFileName(listed);
    auto* reader = new CMpeg4ContainerReader();
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

// Adds the boxes to the first track's sample entry.
std::function<void(CMpeg4Movie*)> WithExtensions(std::vector<CMpeg4Box*> boxes) {
    return [boxes](CMpeg4Movie* movie) {
        RObject<CMpeg4Track> track(movie->GetTrack(0));
        RObject<CMpeg4Media> media(track->GetMedia());
        RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
        for (CMpeg4Box* box : boxes) {
            description->AddExtension(box);
            box->Release();
        }
    };
}

// One video track of the format whose first samples are the given bytes.
BuiltTrack VideoOf(uint32_t format, const std::vector<Bytes>& samples) {
    BuiltTrack track{Code("vide"), format, 25000, {}, {}};
    for (const Bytes& bytes : samples)
        track.samples.push_back({static_cast<uint32_t>(bytes.size()), 1000, 0, true, 1, bytes});
    return track;
}

Bytes ProResFrame(unsigned char flags) {
    Bytes frame(64, 0);
    const char* header = "\0\0\0\x40icpf\0\x94\0\0abcd";
    std::copy(header, header + 16, frame.begin());
    frame[20] = flags;
    return frame;
}

Bytes DifFrame(unsigned char aspect, unsigned char interlace) {
    Bytes frame(480, 0);
    frame[448] = 0x60;
    frame[453] = 0x61;
    frame[455] = aspect;
    frame[456] = interlace;
    return frame;
}

TEST(Mpeg4TrackProperties, VideoFromFirstSamples) {
    struct Case {
        const char* what;
        uint32_t format;
        Bytes sample;
        int result;
        int fieldOrder;
        Rational<int> aspect;
    };
    // Interlaced DV keeps the bottom-field-first order of its format's row.
    const Case cases[] = {
        {"ProRes progressive", Code("apcn"), ProResFrame(0), 0, 1, {1, 1}},
        {"ProRes top field first", Code("apcn"), ProResFrame(1 << 2), 0, 2, {1, 1}},
        {"ProRes bottom field first", Code("apch"), ProResFrame(2 << 2), 0, 3, {1, 1}},
        {"ProRes mode 3 leaves the order unset", Code("apcn"), ProResFrame(3 << 2), 0, 0, {1, 1}},
        {"ProRes header too short", Code("apcn"), Bytes(20, 0), RESULT_ERROR, 0, {1, 1}},
        {"DV NTSC 16:9 progressive", Code("dvc "), DifFrame(2, 0), 0, 1, CVideoProperties::Bt601_525_16x9},
        {"DV PAL 16:9 interlaced", Code("dvcp"), DifFrame(2, 0x10), 0, 3, CVideoProperties::Bt601_625_16x9},
        {"DVCPRO 50 NTSC 4:3", Code("dv5n"), DifFrame(0, 0x10), 0, 3, {1, 1}},
        {"DV without its packs", Code("dvc "), Bytes(480, 0), RESULT_ERROR, 0, {1, 1}},
        {"DV frame cut short", Code("dvc "), Bytes(300, 0), RESULT_ERROR, 0, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuiltTrack track = VideoOf(c.format, {c.sample});
        // The configuration row of a format may fix the aspect; ask the one the file gives.
        track.width = 720;
        track.height = 486;
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(BuildFile(600, {track})));
        ASSERT_EQ(reader->BeginIndex(), c.result);
        if (c.result != 0) continue;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetFieldOrder(), c.fieldOrder);
        EXPECT_EQ(video->GetPixelAspectRatio().numerator * c.aspect.denominator,
                  video->GetPixelAspectRatio().denominator * c.aspect.numerator);
        if (c.format == Code("apcn") || c.format == Code("apch")) {
            unsigned char encoder[4] = {};
            ASSERT_EQ(video->GetProperty("icpf.encoder", 4, encoder), 4);
            EXPECT_EQ(Bytes(encoder, encoder + 4), (Bytes{'a', 'b', 'c', 'd'}));
        }
    }
}

TEST(Mpeg4TrackProperties, ParameterSetScans) {
    const Bytes slice = {0, 0, 0, 3, 0x65, 0x88, 0x80};
    const Bytes sps = {0, 0, 0, 4, 0x67, 0x42, 0xC0, 0x1E, 0, 0, 0, 2, 0x68, 0xCE, 0, 0, 0, 2, 0x65, 0x88};
    const Bytes hevc = {0, 0, 0, 3, 0x42, 0x01, 0x01, 0, 0, 0, 2, 0x26, 0x01};
    struct Case {
        const char* what;
        uint32_t format;
        std::vector<Bytes> samples;
        int result;
        Bytes configuration;
    };
    const std::vector<Case> cases = {
        {"SPS in the third sample", Code("h264"), {slice, slice, sps, slice}, 0, sps},
        // Fewer than 32 samples, none with an SPS: the scan reads past the end.
        {"no SPS in a short track", Code("h264"), {slice, slice, slice}, RESULT_NULL_POINTER, {}},
        {"HEVC SPS first", Code("h265"), {hevc, slice}, 0, hevc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(BuildFile(600, {VideoOf(c.format, c.samples)})));
        ASSERT_EQ(reader->BeginIndex(), c.result);
        if (c.result != 0) continue;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CDecoderBufferProperties> configuration(video->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(configuration, nullptr);
        RObject<CByteArray> bytes(configuration->GetDecoderBuffer());
        EXPECT_EQ(Bytes(bytes->GetData(), bytes->GetData() + bytes->length), c.configuration);
    }
}

TEST(Mpeg4TrackProperties, ImageDescriptionAndExtensions) {
    BuiltTrack track = VideoOf(Code("avc1"), {Bytes(10, 1)});
    track.depth = 32;
    auto* field = new CMpeg4AppleFieldInformation();
    ASSERT_EQ(field->SetFields(2), 0);
    ASSERT_EQ(field->SetDetail(14), 0);
    auto* aspect = new CMpeg4ApplePixelAspectRatio();
    aspect->SetHorizontalSpacing(10);
    aspect->SetVerticalSpacing(11);
    const unsigned char avcC[] = {1, 0x42, 0xC0, 0x1E, 0xFF, 0xE0, 0};
    auto* configuration = new CMpeg4OpaqueBox(Code("avcC"), avcC, sizeof avcC);
    Bytes file = BuildFile(600, {track}, Code("isom"), WithExtensions({field, aspect, configuration}));
    RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), Code("avc1"));
    EXPECT_EQ(video->GetTimeScale(), 25000);
    EXPECT_EQ(video->GetFrameDuration(), 1000);
    EXPECT_EQ(video->GetFieldOrder(), 3);
    EXPECT_EQ(video->GetPixelAspectRatio().numerator, 10);
    EXPECT_EQ(video->GetPixelAspectRatio().denominator, 11);
    EXPECT_EQ(video->GetWidth(), 64);
    EXPECT_EQ(video->GetHeight(), 48);
    EXPECT_EQ(video->GetDuration(), 1000);
    bool alpha = false;
    EXPECT_GE(video->GetProperty("alpha_channel", alpha), 0);
    EXPECT_TRUE(alpha);
    RObject<CDecoderBufferProperties> buffer(video->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(buffer, nullptr);
    RObject<CByteArray> bytes(buffer->GetDecoderBuffer());
    EXPECT_TRUE(bytes->Equals(avcC, sizeof avcC));

    // Depth 24 sets no alpha.
    RObject<CMpeg4ContainerReader> plain(OpenBuilt(BuildFile(600, {VideoOf(Code("avc1"), {Bytes(10, 1)})})));
    ASSERT_EQ(plain->BeginIndex(), 0);
    RObject<CVideoProperties> opaque(plain->GetVideoProperties(0));
    bool none = false;
    opaque->GetProperty("alpha_channel", none);
    EXPECT_FALSE(none);
}

// The reader takes the aperture as insets and the orientation from the track header.
TEST(Mpeg4TrackProperties, CleanApertureAndOrientationOfTheTrack) {
    auto* aperture = new CMpeg4AppleCleanAperture();
    ASSERT_EQ(aperture->SetWidth({60, 1}), 0);
    ASSERT_EQ(aperture->SetHeight({40, 1}), 0);
    auto addBoxes = WithExtensions({aperture});
    Bytes file =
        BuildFile(600, {VideoOf(Code("avc1"), {Bytes(10, 1)})}, Code("isom"), [&](CMpeg4Movie* movie) {
            addBoxes(movie);
            RObject<CMpeg4Track> track(movie->GetTrack(0));
            int32_t* matrix = track->GetMatrix();
            matrix[0] = 0;
            matrix[1] = 0x10000;
            matrix[3] = -0x10000;
            matrix[4] = 0;
        });
    RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetWidth(), 64);
    EXPECT_EQ(video->GetHeight(), 48);
    EXPECT_EQ(video->GetCleanAperture(), Rectangle<int>(4, 4, 2, 2));
    EXPECT_EQ(video->GetOrientation(), 5);
}

TEST(Mpeg4TrackProperties, FieldAndColourBoxes) {
    struct Field {
        uint8_t fields;
        uint8_t detail;
        int order;
    };
    for (const Field& c : {Field{1, 0, 1}, Field{2, 14, 3}, Field{2, 9, 2}, Field{2, 6, 2}, Field{2, 1, 2}}) {
        SCOPED_TRACE(std::to_string(c.fields) + "/" + std::to_string(c.detail));
        auto* field = new CMpeg4AppleFieldInformation();
        ASSERT_EQ(field->SetFields(c.fields), 0);
        ASSERT_EQ(field->SetDetail(c.detail), 0);
        Bytes file =
            BuildFile(600, {VideoOf(Code("avc1"), {Bytes(10, 1)})}, Code("isom"), WithExtensions({field}));
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetFieldOrder(), c.order);
    }
    struct Colour {
        uint16_t primaries;
        uint16_t transfer;
        uint16_t matrix;
        uint32_t space;
    };
    for (const Colour& c :
         {Colour{2, 1, 6, Code("r601")}, Colour{6, 1, 6, Code("n601")}, Colour{5, 1, 6, Code("p601")},
          Colour{1, 1, 1, Code("r709")}, Colour{6, 13, 0, Code("sRGB")}, Colour{9, 15, 10, Code("r202")},
          Colour{1, 7, 1, 0}}) {
        SCOPED_TRACE(c.space);
        auto* colour = new CMpeg4AppleColorInformation();
        ASSERT_EQ(colour->SetPrimaries(c.primaries), 0);
        ASSERT_EQ(colour->SetTransferFunction(c.transfer), 0);
        ASSERT_EQ(colour->SetMatrix(c.matrix), 0);
        Bytes file =
            BuildFile(600, {VideoOf(Code("avc1"), {Bytes(10, 1)})}, Code("isom"), WithExtensions({colour}));
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetColorSpace(), c.space);
    }
}

TEST(Mpeg4TrackProperties, SoundEntries) {
    BuiltTrack aac{Code("soun"), Code("mp4a"), 48000, {{20, 1024, 0, true}}, {}};
    // No 'esds' anywhere: plain AAC of the entry's rate and channels.
    RObject<CMpeg4ContainerReader> reader(OpenBuilt(BuildFile(600, {aac})));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(audio->GetFormat(), Code("mp4a"));
    EXPECT_EQ(audio->GetSampleRate(), 48000);
    EXPECT_EQ(audio->GetChannels(), 1);
    EXPECT_EQ(audio->GetFramesPerPacket(), 1024);
    RObject<CDecoderBufferProperties> buffer(audio->GetExtension<CDecoderBufferProperties>());
    ASSERT_NE(buffer, nullptr);
    RObject<CByteArray> config(buffer->GetDecoderBuffer());
    EXPECT_EQ(Bytes(config->GetData(), config->GetData() + config->length), (Bytes{0x11, 0x88}));

    // 16-bit big-endian samples said to be little-endian by 'enda'.
    BuiltTrack pcm{Code("soun"), Code("twos"), 48000, {{2, 1, 0, true, 480}}, {}};
    Bytes file = BuildFile(600, {pcm}, Code("isom"),
                           WithExtensions({new CMpeg4AppleAudioDecompressionParams(Code("twos"), true)}));
    RObject<CMpeg4ContainerReader> little(OpenBuilt(file));
    ASSERT_EQ(little->BeginIndex(), 0);
    RObject<CAudioProperties> sowt(little->GetAudioProperties(0));
    EXPECT_EQ(sowt->GetFormat(), Code("sowt"));
    EXPECT_EQ(sowt->GetBitsPerSample(), 16);
}

// Sound properties count in frames of their rate: a track's duration is told in those frames
// also where the media counts in other units (AAC at 44.1 kHz in a media of 48,000 a second).
TEST(Mpeg4TrackProperties, SoundDurationInFramesOfTheRate) {
    struct Case {
        const char* what;
        uint32_t mediaScale, rate;
    };
    const Case cases[] = {
        {"rate equals the media's scale", 48000, 48000},
        {"44.1 kHz in a 48,000 media", 48000, 44100},
        {"48 kHz in a 90,000 media", 90000, 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Ten packets of 1024 frames in the media's units.
        const uint32_t packet = static_cast<uint32_t>(1024ull * c.mediaScale / c.rate);
        BuiltTrack aac{Code("soun"), Code("mp4a"), c.mediaScale, {{20, packet, 0, true, 10}}, {}};
        const uint32_t rate = c.rate;
        const Bytes file = BuildFile(c.mediaScale, {aac}, Code("isom"), [rate](CMpeg4Movie* movie) {
            RObject<CMpeg4Track> track(movie->GetTrack(0));
            RObject<CMpeg4Media> media(track->GetMedia());
            RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
            static_cast<CMpeg4SoundDescription*>(description.ObjectPointer())->SetSampleRate(rate);
        });
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_EQ(audio->GetSampleRate(), static_cast<int>(c.rate));
        const double seconds = 10.0 * packet / c.mediaScale;
        EXPECT_NEAR(static_cast<double>(audio->GetDuration()) / static_cast<double>(audio->GetTimeScale()),
                    seconds, 1.0 / c.rate);
    }
}

// Start codes to NAL units.
std::vector<Bytes> NalUnits(const Bytes& stream) {
    std::vector<Bytes> units;
    size_t start = std::string::npos;
    for (size_t i = 0; i + 3 <= stream.size(); i++) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            if (start != std::string::npos) {
                size_t end = i;
                while (end > start && stream[end - 1] == 0)
                    end--;
                units.emplace_back(stream.begin() + static_cast<long>(start),
                                   stream.begin() + static_cast<long>(end));
            }
            start = i + 3;
            i += 2;
        }
    }
    if (start != std::string::npos)
        units.emplace_back(stream.begin() + static_cast<long>(start), stream.end());
    return units;
}

Bytes AvcConfiguration(const Bytes& sps, const Bytes& pps) {
    Bytes avcC = {1,
                  sps[1],
                  sps[2],
                  sps[3],
                  0xFF,
                  0xE1,
                  static_cast<unsigned char>(sps.size() >> 8),
                  static_cast<unsigned char>(sps.size())};
    avcC.insert(avcC.end(), sps.begin(), sps.end());
    avcC.insert(avcC.end(),
                {1, static_cast<unsigned char>(pps.size() >> 8), static_cast<unsigned char>(pps.size())});
    avcC.insert(avcC.end(), pps.begin(), pps.end());
    return avcC;
}

Bytes Prefixed(std::initializer_list<Bytes> units) {
    Bytes out;
    for (const Bytes& unit : units) {
        const uint32_t size = static_cast<uint32_t>(unit.size());
        out.insert(out.end(), {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                               static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// The frame rate an x264 stream states in its SPS gives the frame duration in
// the media's units, whatever the samples' own durations say.
TEST(Mpeg4TrackProperties, AvcFrameRateFromTheSequenceParameterSet) {
    TempFolder folder;
    struct Case {
        const char* rate;
        uint32_t mediaScale;
        int64_t frameDuration;
    };
    for (const Case& c : {Case{"30000/1001", 90000, 3003}, Case{"25", 90000, 3600}, Case{"50", 1000, 20}}) {
        SCOPED_TRACE(c.rate);
        const std::string path = folder.Path("stream.h264");
        RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=") + c.rate +
                   " -frames:v 1 -c:v libx264 -f h264 " + path);
        Bytes sps;
        Bytes pps;
        for (const Bytes& unit : NalUnits(ReadFile(path))) {
            if ((unit[0] & 0x1F) == 7) sps = unit;
            if ((unit[0] & 0x1F) == 8) pps = unit;
        }
        ASSERT_FALSE(sps.empty());
        ASSERT_FALSE(pps.empty());
        const Bytes avcC = AvcConfiguration(sps, pps);
        BuiltTrack track = VideoOf(Code("avc1"), {Bytes(10, 1), Bytes(10, 2)});
        track.timeScale = c.mediaScale;
        Bytes file = BuildFile(
            600, {track}, Code("isom"),
            WithExtensions({new CMpeg4OpaqueBox(Code("avcC"), avcC.data(), static_cast<int>(avcC.size()))}));
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetTimeScale(), c.mediaScale);
        EXPECT_EQ(video->GetFrameDuration(), c.frameDuration);
    }
}

// Frame size (after cropping) and pixel aspect ratio come from the SPS as
// ffprobe reads them from the same stream, whether 'avcC' or the first
// samples ('h264', length-prefixed or start codes) carry it; a size the image
// description states wins over the SPS.
TEST(Mpeg4TrackProperties, AvcFrameSizeAndAspectFromTheSequenceParameterSet) {
    TempFolder folder;
    struct Case {
        const char* size;
        const char* sar;
        uint16_t entryWidth;
        uint16_t entryHeight;
        int framing = 0; // 0: avc1 with avcC; 1: h264 length-prefixed; 2: h264 start codes
    };
    for (const Case& c : {Case{"202x130", "4/3", 0, 0}, Case{"720x576", "64/45", 0, 0},
                          Case{"96x72", "12/11", 0, 0}, Case{"202x130", "3/2", 64, 48},
                          Case{"202x130", "4/3", 0, 0, 1}, Case{"720x576", "64/45", 0, 0, 2}}) {
        SCOPED_TRACE(std::string(c.size) + " " + c.sar + " framing " + std::to_string(c.framing));
        const std::string path = folder.Path("stream.h264");
        RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=") + c.size +
                   ":rate=25 -vf setsar=" + c.sar + " -frames:v 1 -c:v libx264 -f h264 " + path);
        std::istringstream probe(RunCommand(
            "ffprobe -v error -select_streams v -show_entries stream=width,height,sample_aspect_ratio -of "
            "csv=p=0 " +
            path));
        int width = 0;
        int height = 0;
        int sarNumerator = 0;
        int sarDenominator = 0;
        char comma = 0;
        char colon = 0;
        probe >> width >> comma >> height >> comma >> sarNumerator >> colon >> sarDenominator;
        ASSERT_GT(width, 0);
        ASSERT_GT(sarDenominator, 0);
        Bytes sps;
        Bytes pps;
        for (const Bytes& unit : NalUnits(ReadFile(path))) {
            if ((unit[0] & 0x1F) == 7) sps = unit;
            if ((unit[0] & 0x1F) == 8) pps = unit;
        }
        ASSERT_FALSE(sps.empty());
        ASSERT_FALSE(pps.empty());
        const Bytes avcC = AvcConfiguration(sps, pps);
        const Bytes stream = ReadFile(path);
        Bytes prefixed;
        for (const Bytes& unit : NalUnits(stream)) {
            const Bytes one = Prefixed({unit});
            prefixed.insert(prefixed.end(), one.begin(), one.end());
        }
        const Bytes first = c.framing == 0 ? Bytes(10, 1) : c.framing == 1 ? prefixed : stream;
        BuiltTrack track = VideoOf(Code(c.framing == 0 ? "avc1" : "h264"), {first});
        track.width = c.entryWidth;
        track.height = c.entryHeight;
        std::function<void(CMpeg4Movie*)> edit;
        if (c.framing == 0)
            edit = WithExtensions(
                {new CMpeg4OpaqueBox(Code("avcC"), avcC.data(), static_cast<int>(avcC.size()))});
        Bytes file = BuildFile(600, {track}, Code("isom"), edit);
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(file));
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetWidth(), c.entryWidth != 0 ? c.entryWidth : width);
        EXPECT_EQ(video->GetHeight(), c.entryHeight != 0 ? c.entryHeight : height);
        const Rational<int> aspect = video->GetPixelAspectRatio();
        EXPECT_EQ(aspect.numerator, sarNumerator);
        EXPECT_EQ(aspect.denominator, sarDenominator);
    }
}

// With two sample descriptions, a unit coded with the second gets that
// description's parameter sets in front where it lacks them.
TEST(Mpeg4TrackProperties, AvcUnitsGetTheParameterSetsOfTheirDescription) {
    const Bytes spsA = {0x67, 0x42, 0xC0, 0x1E, 0xA1};
    const Bytes ppsA = {0x68, 0xCE, 0x01};
    const Bytes spsB = {0x67, 0x4D, 0x40, 0x1F, 0xB2};
    const Bytes ppsB = {0x68, 0xCE, 0x02};
    const Bytes slice = {0x65, 0x88, 0x84};
    const Bytes own = Prefixed({spsB, ppsB, slice});
    BuiltTrack track =
        VideoOf(Code("avc1"), {Prefixed({slice}), Prefixed({slice}), own, Prefixed({ppsB, slice})});
    for (size_t i = 1; i < track.samples.size(); i++)
        track.samples[i].description = 2;
    auto add = [&](CMpeg4Movie* movie) {
        RObject<CMpeg4Track> first(movie->GetTrack(0));
        RObject<CMpeg4Media> media(first->GetMedia());
        RObject<CMpeg4SampleDescription> one(media->GetSampleDescription(0));
        const Bytes a = AvcConfiguration(spsA, ppsA);
        const Bytes b = AvcConfiguration(spsB, ppsB);
        RObject<CMpeg4Box> boxA(new CMpeg4OpaqueBox(Code("avcC"), a.data(), static_cast<int>(a.size())));
        one->AddExtension(boxA);
        RObject<CMpeg4ImageDescription> two(new CMpeg4ImageDescription(Code("avc1")));
        RObject<CMpeg4Box> boxB(new CMpeg4OpaqueBox(Code("avcC"), b.data(), static_cast<int>(b.size())));
        two->AddExtension(boxB);
        media->AddSampleDescription(two);
    };
    RObject<CMpeg4ContainerReader> reader(OpenBuilt(BuildFile(600, {track}, Code("isom"), add)));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const std::vector<Bytes> expected = {Prefixed({ppsA, spsA, slice}), Prefixed({ppsB, spsB, slice}), own,
                                         Prefixed({spsB, ppsB, slice})};
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE(i);
        CVideoSample* raw = nullptr;
        ASSERT_EQ(reader->ReadVideoSample(0, raw), 0);
        ASSERT_NE(raw, nullptr);
        RObject<CVideoSample> sample(raw);
        RObject<CMediaSampleDataReference> data(sample->GetDataReference());
        CMemoryDataReference* out = nullptr;
        ASSERT_EQ(reader->ReadVideoData(0, static_cast<CContainerDataReference*>(data.ObjectPointer()), out),
                  0);
        RObject<CMemoryDataReference> loaded(out);
        RObject<CLockedDataReference> view(new CLockedDataReference(loaded));
        EXPECT_EQ(Bytes(view->GetData(), view->GetData() + view->GetLength()), expected[i]);
    }
}

// A sample naming a description the file does not have, however large its
// index, fails its read cleanly; the samples around it read as usual.
TEST(Mpeg4TrackProperties, ASampleOfAMissingDescriptionFailsAloneWhateverItsIndex) {
    const Bytes slice = {0x00, 0x00, 0x00, 0x02, 0x65, 0x88};
    for (const uint32_t index : {0u, 2u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        BuiltTrack track = VideoOf(Code("avc1"), {slice, slice, slice});
        track.samples[1].description = index;
        RObject<CMpeg4ContainerReader> reader(OpenBuilt(BuildFile(600, {track})));
        ASSERT_EQ(reader->BeginIndex(), 0);
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            CVideoSample* raw = nullptr;
            ASSERT_EQ(reader->ReadVideoSample(0, raw), 0);
            ASSERT_NE(raw, nullptr);
            RObject<CVideoSample> sample(raw);
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            CMemoryDataReference* out = nullptr;
            const int read =
                reader->ReadVideoData(0, static_cast<CContainerDataReference*>(data.ObjectPointer()), out);
            RObject<CMemoryDataReference> loaded(out);
            if (i == 1) {
                EXPECT_LT(read, 0);
                EXPECT_EQ(out, nullptr);
            } else {
                EXPECT_EQ(read, 0);
                EXPECT_NE(out, nullptr);
            }
        }
    }
}

} // namespace
