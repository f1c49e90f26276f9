// What the MXF readers make of a track's descriptor: ffmpeg's files read as
// ffprobe reads them, and the mapping itself over descriptors and elements
// built here, one value at a time.
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainer.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfOpAtomContainerReader.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "MxfReadTestSupport.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <string>

using namespace Orvelle::Kiv;
using MxfReadTest::Probe;

namespace {

RObject<CContainerReader> OpenProbed(const std::string& path) {
    EXPECT_TRUE(ComponentCatalogue::Register(
        ComponentKind::ContainerReader, CMxfOp1aContainerReader::ComponentID, "Mxf Op1a Container Reader"));
    EXPECT_TRUE(ComponentCatalogue::Register(ComponentKind::ContainerReader,
                                             CMxfOpAtomContainerReader::ComponentID,
                                             "Mxf Op Atom Container Reader"));
    RObject<CString> name(new CString(path.c_str()));
    return RObject<CContainerReader>(CContainerReader::Create(name));
}

// ffprobe's field order as ours: 1 progressive, 2 top field shown first, 3 bottom first.
int FieldOrderOf(const std::string& probed) {
    if (probed == "progressive") return 1;
    if (probed == "tt" || probed == "bt") return 2;
    if (probed == "bb" || probed == "tb") return 3;
    return 0;
}

int SubsamplingOf(const std::string& pixelFormat) {
    if (pixelFormat.rfind("yuv420p", 0) == 0) return 0x22;
    if (pixelFormat.rfind("yuv422p", 0) == 0) return 0x21;
    if (pixelFormat.rfind("yuv411p", 0) == 0) return 0x41;
    if (pixelFormat.rfind("rgb", 0) == 0 || pixelFormat.rfind("yuv444p", 0) == 0) return 0x11;
    return -1;
}

// A frame-wrapped MPEG-2 picture element read from a descriptor with these values.
struct Descriptor {
    uint8_t layout = 0, dominance = 1;
    unsigned width = 1920, height = 1080, shownWidth = 1920, shownHeight = 1080;
    int x = 0, y = 0;
    MxfRational aspect{16, 9};
    MxfUL equations, primaries;
    uint8_t afd = 0;
};

RObject<CMxfPictureElement> ElementOf(const Descriptor& v) {
    RObject<CMxfCdciPictureEssenceDescriptor> d(new CMxfCdciPictureEssenceDescriptor());
    EXPECT_EQ(d->Initialize(), 0);
    d->SetEssenceContainer(MXF_GC_MPEG_ES_VIDEO_STREAM_0_FRAME_ESSENCE_CONTAINER);
    d->SetSampleRate(MxfRational(25, 1));
    d->SetFrameLayout(v.layout);
    d->SetFieldDominance(v.dominance);
    d->SetStoredWidth(v.width);
    d->SetStoredHeight(v.height);
    d->SetDisplayWidth(v.shownWidth);
    d->SetDisplayHeight(v.shownHeight);
    d->SetDisplayXOffset(v.x);
    d->SetDisplayYOffset(v.y);
    d->SetDisplayAspectRatio(v.aspect);
    d->SetHorizontalSubsampling(2);
    d->SetVerticalSubsampling(1);
    if (v.equations != MxfUL())
        d->SetULItemValue(CMxfGenericPictureEssenceDescriptor::kCodingEquationsTag, v.equations);
    if (v.primaries != MxfUL())
        d->SetULItemValue(CMxfGenericPictureEssenceDescriptor::kColorPrimariesTag, v.primaries);
    if (v.afd != 0) d->SetActiveFormatDescriptor(v.afd);
    CMxfPictureElement* made = nullptr;
    EXPECT_EQ(CMxfPictureElement::Create(d, nullptr, made), 0);
    return RObject<CMxfPictureElement>(made);
}

} // namespace

// Every codec's raster, field order, pixel aspect ratio and subsampling come
// from its descriptor, the DV and DNxHD ones included, as ffprobe reads them.
TEST(MxfTrackProperties, FfmpegPicturesAreDescribedAsFfprobeSeesThem) {
    const std::string pal = "-f lavfi -i testsrc=size=720x576:rate=25 -t 1 ";
    const struct {
        const char* name;
        std::string command;
        uint32_t reader;
        bool fieldOrder; // whether ffprobe's field order is the descriptor's
    } cases[] = {
        {"DV 625", "ffmpeg -v error -y " + pal + "-c:v dvvideo -pix_fmt yuv420p -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, true},
        {"DV50 625", "ffmpeg -v error -y " + pal + "-c:v dvvideo -pix_fmt yuv422p -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, true},
        // DV 525 is bottom field first whatever a descriptor says; ffprobe
        // takes the descriptor's word.
        {"DV 525",
         "ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t 1 -c:v dvvideo "
         "-pix_fmt yuv411p -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, false},
        {"DNxHD",
         "ffmpeg -v error -y " + pal +
             "-c:v dnxhd -b:v 36M -vf scale=1920x1080,format=yuv422p -r 25 -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, true},
        {"DNxHD atom",
         "ffmpeg -v error -y " + pal +
             "-c:v dnxhd -b:v 36M -vf scale=1920x1080,format=yuv422p -r 25 -f mxf_opatom \"$OUT\"",
         CMxfOpAtomContainerReader::ComponentID, true},
        {"JPEG 2000", "ffmpeg -v error -y " + pal + "-c:v jpeg2000 -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, true},
        {"MPEG-2 top field first",
         "ffmpeg -v error -y " + pal + "-c:v mpeg2video -flags +ilme+ildct -top 1 -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, true},
        {"MPEG-2 bottom field first, 16:9",
         "ffmpeg -v error -y " + pal +
             "-c:v mpeg2video -flags +ilme+ildct -top 0 -aspect 16:9 -f mxf \"$OUT\"",
         CMxfOp1aContainerReader::ComponentID, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = MediaTest::SharedMadeFile(c.command, ".mxf");
        ASSERT_FALSE(path.empty());
        RObject<CContainerReader> reader = OpenProbed(path);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->GetType(), c.reader);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        ASSERT_NE(video, nullptr);
        const std::string stream = "-select_streams v:0 -show_entries stream=";
        EXPECT_EQ(std::to_string(video->GetWidth()) + "x" + std::to_string(video->GetHeight()),
                  Probe(path, stream + "width") + "x" + Probe(path, stream + "height"));
        const Rational<int> pixel = video->GetPixelAspectRatio();
        EXPECT_EQ(std::to_string(pixel.numerator) + ":" + std::to_string(pixel.denominator),
                  Probe(path, stream + "sample_aspect_ratio"));
        EXPECT_EQ(video->GetSubsampling(), SubsamplingOf(Probe(path, stream + "pix_fmt")));
        if (c.fieldOrder)
            EXPECT_EQ(video->GetFieldOrder(), FieldOrderOf(Probe(path, stream + "field_order")));
        else
            EXPECT_EQ(video->GetFieldOrder(), 3);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST(MxfTrackProperties, TheFrameLayoutGivesTheFieldOrder) {
    const struct {
        uint8_t layout, dominance;
        int fieldOrder;
    } cases[] = {
        {0, 1, 1}, // full frame
        {4, 1, 1}, // segmented frame
        {1, 1, 2}, // separate fields, field 1 first
        {1, 2, 3}, // separate fields, field 2 first
        {3, 2, 3}, // mixed fields, field 2 first
        {3, 0, 2}, // mixed fields, no dominance given
        {2, 1, 0}, // one field: no order to tell
        {9, 1, 0}, // no layout of ST 377-1
    };
    for (const auto& c : cases) {
        Descriptor d;
        d.layout = c.layout;
        d.dominance = c.dominance;
        // Separate fields are stored at half height.
        if (c.layout == 1) d.height = d.shownHeight = 540;
        RObject<CMxfPictureElement> element = ElementOf(d);
        ASSERT_NE(element, nullptr);
        RObject<CVideoProperties> properties(new CVideoProperties());
        ASSERT_EQ(MxfContainerProperties::SetProperties(properties, element, FourCharCode("mp2v")), 0);
        EXPECT_EQ(properties->GetFieldOrder(), c.fieldOrder) << int{c.layout} << "/" << int{c.dominance};
        EXPECT_EQ(properties->GetTimeScale(), 25);
        EXPECT_EQ(properties->GetFrameDuration(), 1);
    }
}

TEST(MxfTrackProperties, RasterApertureColourAndActiveFormatComeFromTheDescriptor) {
    const MxfUL bt601 = ITU_BT601_CODING_EQUATIONS, bt709 = ITU_BT709_CODING_EQUATIONS;
    const struct {
        const char* name;
        Descriptor d;
        Rectangle<int> aperture; // top, bottom, left, right
        Rational<int> pixel;
        uint32_t colorSpace;
        int afd; // -1: no property
    } cases[] = {
        {"a pillar-boxed 4:3 picture in a 1920 raster",
         [] {
             Descriptor d;
             d.shownWidth = 1440;
             d.x = 240;
             d.equations = ITU_BT709_CODING_EQUATIONS;
             return d;
         }(),
         {0, 0, 240, 240},
         {1, 1},
         FourCharCode("r709"),
         -1},
        {"lines shown past the raster are cut to it",
         [] {
             Descriptor d;
             d.height = 1088;
             d.shownHeight = 1088;
             return d;
         }(),
         {0, 0, 0, 0},
         {1, 1},
         0,
         -1},
        {"BT.601 with SMPTE 170M primaries",
         [&] {
             Descriptor d;
             d.width = d.shownWidth = 1440;
             d.equations = bt601;
             d.primaries = SMPTE_170M_COLOR_PRIMARIES;
             d.afd = 8;
             return d;
         }(),
         {0, 0, 0, 0},
         {4, 3},
         FourCharCode("n601"),
         8},
        {"BT.601 with BT.470 primaries",
         [&] {
             Descriptor d;
             d.equations = bt601;
             d.primaries = ITU_BT470_COLOR_PRIMARIES;
             d.afd = 7; // below 8: no code
             d.aspect = MxfRational(4, 3);
             return d;
         }(),
         {0, 0, 0, 0},
         {3, 4},
         FourCharCode("p601"),
         -1},
        {"BT.601 with other primaries",
         [&] {
             Descriptor d;
             d.equations = bt601;
             d.primaries = bt709;
             d.afd = 0x4C;
             return d;
         }(),
         {0, 0, 0, 0},
         {1, 1},
         FourCharCode("r601"),
         0x4C},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfPictureElement> element = ElementOf(c.d);
        ASSERT_NE(element, nullptr);
        RObject<CVideoProperties> properties(new CVideoProperties());
        ASSERT_EQ(MxfContainerProperties::SetProperties(properties, element, FourCharCode("mp2v")), 0);
        EXPECT_EQ(properties->GetFormat(), FourCharCode("mp2v"));
        EXPECT_EQ(properties->GetWidth(), element->GetWidth());
        EXPECT_EQ(properties->GetHeight(), element->GetHeight());
        const Rectangle<int> aperture = properties->GetCleanAperture();
        EXPECT_EQ(aperture.top, c.aperture.top);
        EXPECT_EQ(aperture.bottom, c.aperture.bottom);
        EXPECT_EQ(aperture.left, c.aperture.left);
        EXPECT_EQ(aperture.right, c.aperture.right);
        EXPECT_EQ(properties->GetPixelAspectRatio().numerator, c.pixel.numerator);
        EXPECT_EQ(properties->GetPixelAspectRatio().denominator, c.pixel.denominator);
        EXPECT_EQ(properties->GetSubsampling(), 0x21);
        EXPECT_EQ(properties->GetColorSpace(), c.colorSpace);
        uint8_t afd = 0;
        EXPECT_EQ(properties->GetProperty(VideoProperty::ActiveFormatDescriptor, afd) >= 0 && afd != 0,
                  c.afd >= 0);
        if (c.afd >= 0) EXPECT_EQ(afd, c.afd);
    }

    // What the essence itself said stays: a raster set before keeps its size
    // and gets no aperture; order, aspect and colour already known are kept.
    Descriptor d;
    d.shownWidth = 1440;
    d.x = 240;
    d.equations = bt709;
    RObject<CMxfPictureElement> element = ElementOf(d);
    RObject<CVideoProperties> properties(new CVideoProperties());
    ASSERT_EQ(properties->SetWidth(1280), 0);
    ASSERT_EQ(properties->SetHeight(720), 0);
    ASSERT_EQ(properties->SetFieldOrder(3), 0);
    ASSERT_EQ(properties->SetPixelAspectRatio(Rational<int>(4, 3)), 0);
    ASSERT_EQ(properties->SetColorSpace(FourCharCode("p601")), 0);
    ASSERT_EQ(properties->SetFormat(FourCharCode("m2v1")), 0);
    ASSERT_EQ(MxfContainerProperties::SetProperties(properties, element, FourCharCode("mp2v")), 0);
    EXPECT_EQ(properties->GetWidth(), 1280);
    EXPECT_EQ(properties->GetHeight(), 720);
    EXPECT_EQ(properties->GetCleanAperture().left, 0);
    EXPECT_EQ(properties->GetFieldOrder(), 3);
    EXPECT_EQ(properties->GetPixelAspectRatio().numerator, 4);
    EXPECT_EQ(properties->GetColorSpace(), FourCharCode("p601"));
    EXPECT_EQ(properties->GetFormat(), FourCharCode("m2v1"));
}

TEST(MxfTrackProperties, SoundFormatsTakeTheirPacketLayoutAndTransport) {
    const struct {
        const char* name;
        RObject<CMxfSoundElement> element;
        uint32_t format;
        int result, framesPerPacket, bytesPerFrame, bytesPerPacket;
        uint32_t transport; // 0: none
    } cases[] = {
        {"16-bit BWF frames", RObject<CMxfSoundElement>(new CMxfBwfSoundFrame()), FourCharCode("sowt"), 0, 1,
         4, 4, FourCharCode("BWF ")},
        {"24-bit AES3 clip", RObject<CMxfSoundElement>(new CMxfAes3SoundClip()), FourCharCode("in24"), 0, 1,
         6, 6, FourCharCode("AES3")},
        {"big-endian AIFF", RObject<CMxfSoundElement>(new CMxfAiffSoundFrame()), FourCharCode("twos"), 0, 1,
         4, 4, FourCharCode("AIFF")},
        {"A-law", RObject<CMxfSoundElement>(new CMxfBwfSoundClip()), FourCharCode("alaw"), 0, 1, 2, 2,
         FourCharCode("BWF ")},
        {"SMPTE 331 elements", RObject<CMxfSoundElement>(new CMxfAes3SoundFrame()), FourCharCode("331m"), 0,
         0, 32, 0, FourCharCode("AES3")},
        // AAC frames carry the broadcast wave frame label, which names the transport.
        {"AAC", RObject<CMxfSoundElement>(new CMxfAacSoundFrame()), FourCharCode("mp4a"), 0, 1024, 0, 0,
         FourCharCode("BWF ")},
        {"a format without a layout", RObject<CMxfSoundElement>(new CMxfBwfSoundFrame()),
         FourCharCode("ulaw"), RESULT_NOT_SUPPORTED, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.element->SetChannelCount(2), 0);
        ASSERT_GE(c.element->SetAudioSampleRate(MxfRational(48000, 1)), 0);
        RObject<CAudioProperties> properties(new CAudioProperties());
        ASSERT_EQ(MxfContainerProperties::SetProperties(properties, c.element, c.format), c.result);
        // Rate and channels are set even for a format the mapping refuses.
        EXPECT_EQ(properties->GetSampleRate(), 48000);
        EXPECT_EQ(properties->GetChannels(), 2);
        if (c.result < 0) continue;
        EXPECT_EQ(properties->GetFormat(), c.format);
        EXPECT_EQ(properties->GetFramesPerPacket(), c.framesPerPacket);
        EXPECT_EQ(properties->GetBytesPerFrame(), c.bytesPerFrame);
        EXPECT_EQ(properties->GetBytesPerPacket(), c.bytesPerPacket);
        uint32_t transport = 0;
        properties->GetFourProperty(AudioProperty::LpcmTransport, transport);
        EXPECT_EQ(transport, c.transport);
        uint32_t framing = 0;
        properties->GetFourProperty(AudioProperty::Mpeg4Transport, framing);
        EXPECT_EQ(framing, c.format == FourCharCode("mp4a") ? FourCharCode("ADTS") : 0u);
    }
}
