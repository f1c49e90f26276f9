// The essence container labels of the picture kinds: what each kind names
// for a video format and takes from a file, the frame factory's choice by
// container and coding, and the labels our writers put in their files as
// mediainfo and ffprobe read them.
#include "CString.h"
#include "FourString.h"
#include "Media/CVideoProperties.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mxf/CMxfOp1aContainerWriter.h"
#include "Media/Mxf/CMxfConstantPictureEssence.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "MediaTestFiles.h"
#include "MxfEssenceTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::RunCommand;
using MediaTest::TempFolder;

namespace {

// A generic-container label of SMPTE: 06.0e.2b.34.04.01.01.vv.0d.01.03.01.02.kk.mm.ww.
MxfUL Container(uint8_t version, uint8_t kind, uint8_t mapping, uint8_t wrapping) {
    return MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, version, 0x0d, 0x01, 0x03, 0x01, 0x02, kind,
                 mapping, wrapping);
}

std::string Hex(const MxfUL& label) {
    char text[48];
    return label.ToString(text, sizeof text);
}

using Kind = std::function<CMxfPictureElement*()>;

} // namespace

// Each format names the label of its row of the DV and D-10 tables, frame or
// clip wrapped; a format the kind does not list is refused and changes nothing.
TEST(MxfPictureLabels, TheVideoFormatNamesTheContainer) {
    const Kind dvFrame = [] { return new CMxfDvPictureFrame(); };
    const Kind dvClip = [] { return new CMxfDvPictureClip(); };
    const Kind d10Frame = [] { return new CMxfD10PictureFrame(); };
    const Kind d10Clip = [] { return new CMxfD10PictureClip(); };
    const Kind mpegClip = [] { return new CMxfMpeg2PictureClip(); };
    const struct {
        const char* name;
        Kind kind;
        const char* format;
        MxfUL label; // zero: refused
    } cases[] = {
        {"DV frame", dvFrame, "dvc ", Container(1, 0x02, 0x01, 0x01)},
        {"DV frame", dvFrame, "dvcp", Container(1, 0x02, 0x02, 0x01)},
        {"DV frame", dvFrame, "dvpn", Container(1, 0x02, 0x40, 0x01)},
        {"DV frame", dvFrame, "dvpp", Container(1, 0x02, 0x41, 0x01)},
        {"DV frame", dvFrame, "dv5n", Container(1, 0x02, 0x50, 0x01)},
        {"DV frame", dvFrame, "dv5p", Container(1, 0x02, 0x51, 0x01)},
        {"DV frame", dvFrame, "dvh6", Container(1, 0x02, 0x60, 0x01)},
        {"DV frame", dvFrame, "dvh5", Container(1, 0x02, 0x61, 0x01)},
        {"DV frame", dvFrame, "dvhp", Container(1, 0x02, 0x62, 0x01)},
        {"DV frame", dvFrame, "dvhq", Container(1, 0x02, 0x63, 0x01)},
        {"DV frame", dvFrame, "mx5p", MxfUL()},
        {"DV clip", dvClip, "dvc ", Container(1, 0x02, 0x01, 0x02)},
        {"DV clip", dvClip, "dv5n", Container(1, 0x02, 0x50, 0x02)},
        {"DV clip", dvClip, "dvhq", Container(1, 0x02, 0x63, 0x02)},
        {"D-10 frame", d10Frame, "mx5p", Container(1, 0x01, 0x01, 0x01)},
        {"D-10 frame", d10Frame, "mx5n", Container(1, 0x01, 0x02, 0x01)},
        {"D-10 frame", d10Frame, "mx4p", Container(1, 0x01, 0x03, 0x01)},
        {"D-10 frame", d10Frame, "mx4n", Container(1, 0x01, 0x04, 0x01)},
        {"D-10 frame", d10Frame, "mx3p", Container(1, 0x01, 0x05, 0x01)},
        {"D-10 frame", d10Frame, "mx3n", Container(1, 0x01, 0x06, 0x01)},
        {"D-10 frame", d10Frame, "dvcp", MxfUL()},
        {"D-10 clip", d10Clip, "mx3n", Container(1, 0x01, 0x06, 0x7F)},
        {"D-10 clip", d10Clip, "mx5p", Container(1, 0x01, 0x01, 0x7F)},
        {"MPEG-2 clip", mpegClip, "mp2v", Container(2, 0x04, 0x60, 0x02)},
        {"MPEG-2 clip", mpegClip, "xd5c", MxfUL()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.format);
        RObject<CMxfPictureElement> element(c.kind());
        const MxfUL before = element->GetEssenceContainer();
        const int result = element->SetVideoFormat(FourString::ToFour(c.format));
        if (c.label == MxfUL()) {
            EXPECT_EQ(result, RESULT_NOT_SUPPORTED);
            EXPECT_EQ(Hex(element->GetEssenceContainer()), Hex(before));
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(Hex(element->GetEssenceContainer()), Hex(c.label));
        EXPECT_EQ(element->GetVideoFormat(), FourString::ToFour(c.format));
    }

    // Kinds of one label keep it whatever the format.
    RObject<CMxfPictureElement> mpeg(new CMxfMpeg2PictureFrame());
    EXPECT_EQ(Hex(mpeg->GetEssenceContainer()), Hex(Container(2, 0x04, 0x60, 0x01)));
    RObject<CMxfPictureElement> jpeg2000(new CMxfJpeg2000PictureFrame());
    EXPECT_EQ(Hex(jpeg2000->GetEssenceContainer()), Hex(Container(7, 0x0c, 0x01, 0x00)));
    RObject<CMxfPictureElement> vc3(new CMxfVc3PictureFrame());
    EXPECT_EQ(Hex(vc3->GetEssenceContainer()), Hex(Container(0x0a, 0x11, 0x01, 0x00)));
    EXPECT_EQ(vc3->SetEssenceContainer(Container(1, 0x02, 0x01, 0x01)), 0);
    EXPECT_EQ(Hex(vc3->GetEssenceContainer()), Hex(Container(0x0a, 0x11, 0x01, 0x00)));
}

// What a kind takes from a file's descriptor: its own labels, with the
// coding or compression they imply; other labels are refused and nothing changes.
TEST(MxfPictureLabels, EachKindTakesOnlyItsOwnLabels) {
    const struct {
        const char* name;
        Kind kind;
        MxfUL label;
        int result;
        uint32_t format; // what the label makes of the essence; 0: unchanged
    } cases[] = {
        {"NTSC DV", [] { return new CMxfDvPictureFrame(); }, Container(1, 0x02, 0x01, 0x01), 0,
         FourCharCode("dvc ")},
        {"DVCPRO 50 NTSC", [] { return new CMxfDvPictureFrame(); }, Container(1, 0x02, 0x50, 0x01), 0,
         FourCharCode("dv5n")},
        {"a DV clip label on a DV frame", [] { return new CMxfDvPictureFrame(); },
         Container(1, 0x02, 0x01, 0x02), RESULT_NOT_SUPPORTED, 0},
        {"D-10 30 Mbit/s 525", [] { return new CMxfD10PictureFrame(); }, Container(1, 0x01, 0x06, 0x01), 0,
         FourCharCode("mx3n")},
        {"D-10 40 Mbit/s 625 clip", [] { return new CMxfD10PictureClip(); }, Container(1, 0x01, 0x03, 0x7F),
         0, FourCharCode("mx4p")},
        {"a D-10 frame label on a D-10 clip", [] { return new CMxfD10PictureClip(); },
         Container(1, 0x01, 0x03, 0x01), RESULT_NOT_SUPPORTED, 0},
        {"AVC byte stream", [] { return new CMxfAvcPictureFrame(); }, Container(0x0a, 0x10, 0x61, 0x01), 0,
         0},
        {"AVC NAL unit stream", [] { return new CMxfAvcPictureFrame(); }, Container(0x0a, 0x0f, 0x60, 0x01),
         0, 0},
        {"an MPEG label on an AVC frame", [] { return new CMxfAvcPictureFrame(); },
         Container(2, 0x04, 0x60, 0x01), RESULT_NOT_SUPPORTED, 0},
        {"AVC-Intra NAL unit stream", [] { return new CMxfAvcIntraPictureFrame(); },
         Container(0x0a, 0x0f, 0x60, 0x01), RESULT_ARGUMENT_OUT_OF_RANGE, 0},
        {"AVC-Intra clip", [] { return new CMxfAvcIntraPictureClip(); }, Container(0x0a, 0x10, 0x60, 0x02), 0,
         0},
        {"AVC-Intra frame label on a clip", [] { return new CMxfAvcIntraPictureClip(); },
         Container(0x0a, 0x10, 0x60, 0x01), RESULT_ARGUMENT_OUT_OF_RANGE, 0},
        {"uncompressed clip", [] { return new CMxfYuvPictureFrame(); }, Container(1, 0x05, 0x02, 0x02),
         RESULT_NOT_SUPPORTED, 0},
        {"MPEG-2 clip", [] { return new CMxfMpeg2PictureClip(); }, Container(2, 0x04, 0x60, 0x02), 0, 0},
        {"AAF MPEG-2 on an MPEG-2 clip", [] { return new CMxfMpeg2PictureClip(); },
         MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0e, 0x04, 0x03, 0x01, 0x02, 0x03, 0x04,
               0x01),
         0, 0},
        {"MPEG-2 frames on an MPEG-2 clip", [] { return new CMxfMpeg2PictureClip(); },
         Container(2, 0x04, 0x60, 0x01), RESULT_NOT_SUPPORTED, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfPictureElement> element(c.kind());
        const MxfUL before = element->GetEssenceContainer();
        ASSERT_EQ(element->SetEssenceContainer(c.label), c.result);
        if (c.result < 0) {
            EXPECT_EQ(Hex(element->GetEssenceContainer()), Hex(before));
            continue;
        }
        if (c.format != 0) EXPECT_EQ(element->GetVideoFormat(), c.format);
        EXPECT_EQ(Hex(element->GetEssenceContainer()), Hex(c.label));
    }
    // The uncompressed kind takes frame-wrapped labels and names the one of its raster and rate.
    RObject<CMxfPictureElement> yuv(new CMxfYuvPictureFrame());
    EXPECT_EQ(yuv->SetEssenceContainer(MXF_GC_UNCOMPRESSSED_1080I50_FRAME_ESSENCE_CONTAINER), 0);
    ASSERT_EQ(yuv->SetWidth(1920), 0);
    ASSERT_EQ(yuv->SetHeight(1080), 0);
    ASSERT_EQ(yuv->SetSampleRate(MxfRational(25, 1)), 0);
    const MxfUL hd = yuv->GetEssenceContainer();
    EXPECT_TRUE(MXF_GC_ANYUNCOMPRESSSED_1080HD_ESSENCE_CONTAINER.Matches(hd)) << Hex(hd);
    EXPECT_EQ(hd.GetByte(16) & 0x03, 0x01) << Hex(hd);
    ASSERT_EQ(yuv->SetWidth(720), 0);
    ASSERT_EQ(yuv->SetHeight(486), 0);
    ASSERT_EQ(yuv->SetSampleRate(MxfRational(30000, 1001)), 0);
    EXPECT_EQ(Hex(yuv->GetEssenceContainer()), Hex(MXF_GC_UNCOMPRESSSED_525_FRAME_ESSENCE_CONTAINER));
    RObject<CMxfPictureElement> clip(new CMxfMpeg2PictureClip());
    ASSERT_EQ(clip->SetEssenceContainer(Container(2, 0x04, 0x60, 0x02)), 0);
    EXPECT_EQ(Hex(clip->GetEssenceCoding()), Hex(MPEG2_MP_ML_LONG_GOP_PICTURE_CODING));
}

// The DNxHD clip's label follows the compression id through the table, both ways.
TEST(MxfPictureLabels, TheDnxHdTableTiesCompressionIdsToLabels) {
    const struct {
        uint32_t id;
        uint8_t rr, ss;
    } rows[] = {{1235, 1, 1}, {1237, 1, 2}, {1238, 1, 3}, {1241, 2, 1}, {1243, 2, 3}, {1242, 2, 2},
                {1244, 2, 4}, {1250, 3, 1}, {1251, 3, 2}, {1252, 3, 3}, {1253, 1, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const MxfUL label(0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0e, 0x04, 0x03, 0x01, 0x02, 0x06,
                          row.rr, row.ss);
        RObject<CMxfDnxHdPictureClip> named(new CMxfDnxHdPictureClip());
        RObject<CMxfPictureEssence> essence(named->GetPictureEssence());
        ASSERT_EQ(essence->SetEssenceCompression(row.id), 0);
        EXPECT_EQ(Hex(named->GetEssenceContainer()), Hex(label));
        RObject<CMxfDnxHdPictureClip> read(new CMxfDnxHdPictureClip());
        ASSERT_EQ(read->SetEssenceContainer(label), 0);
        EXPECT_EQ(read->GetEssenceCompression(), row.id);
    }
    RObject<CMxfDnxHdPictureClip> unknown(new CMxfDnxHdPictureClip());
    EXPECT_EQ(Hex(unknown->GetEssenceContainer()), Hex(MxfUL()));
    EXPECT_EQ(unknown->SetEssenceContainer(Container(0x0a, 0x11, 0x01, 0x00)), RESULT_NOT_SUPPORTED);
}

// The frame factory's choice for a file's descriptor, and its refusals with their line.
TEST(MxfPictureLabels, TheFrameFactoryChoosesByContainerAndCoding) {
    const MxfUL j2k = Container(7, 0x0c, 0x00, 0x00);
    const struct {
        const char* name;
        MxfUL container, coding;
        int result;
        const char* line; // expected in the log, null: none
        MxfUL label;      // the kind's label
    } cases[] = {
        {"MPEG clips are read frame by frame", Container(2, 0x04, 0x60, 0x02),
         MPEG2_MP_ML_LONG_GOP_PICTURE_CODING, 0, nullptr, Container(2, 0x04, 0x60, 0x01)},
        {"an AVC byte stream of an AVC coding", Container(0x0a, 0x10, 0x60, 0x01),
         AVC_HIGH_422_PICTURE_CODING, 0, nullptr, Container(0x0a, 0x10, 0x60, 0x01)},
        {"an AVC byte stream of no AVC coding", Container(0x0a, 0x10, 0x60, 0x01),
         MPEG2_MP_ML_LONG_GOP_PICTURE_CODING, RESULT_NOT_SUPPORTED,
         "CMxfPictureUnit::Create: unsupported picture coding", MxfUL()},
        {"JPEG 2000 of undefined wrapping", j2k, ISO_JPEG2000_PICTURE_CODING, 0,
         "CMxfPictureUnit::Create: ambiguous JPEG 2000 essence container", Container(7, 0x0c, 0x01, 0x00)},
        {"JPEG 2000 of another version", Container(5, 0x0c, 0x01, 0x00), ISO_JPEG2000_PICTURE_CODING,
         RESULT_NOT_SUPPORTED, "CMxfPictureUnit::Create: unsupported essence container", MxfUL()},
        {"uncompressed clips are refused by their kind", Container(1, 0x05, 0x02, 0x02), MxfUL(),
         RESULT_NOT_SUPPORTED, nullptr, MxfUL()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RObject<CMxfCdciPictureEssenceDescriptor> d(new CMxfCdciPictureEssenceDescriptor());
        ASSERT_EQ(d->Initialize(), 0);
        d->SetEssenceContainer(c.container);
        if (c.coding != MxfUL()) d->SetPictureEssenceCoding(c.coding);
        d->SetStoredWidth(1920);
        d->SetStoredHeight(1080);
        MxfEssenceTest::Log log;
        CMxfPictureUnit* made = nullptr;
        const int result = CMxfPictureUnit::Create(d, made);
        RObject<CMxfPictureUnit> unit(made);
        EXPECT_EQ(result, c.result);
        if (c.line != nullptr) EXPECT_TRUE(log.Has(c.line));
        if (c.result < 0) continue;
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(Hex(unit->GetEssenceContainer()), Hex(c.label));
    }
}

namespace {

RObject<CMxfOp1aContainerWriter> Op1aWriter(const TempFolder& folder, const char* name) {
    RObject<CMxfOp1aContainerWriter> writer(new CMxfOp1aContainerWriter());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    writer->SetName(base);
    return writer;
}

// The essence container of the file's picture descriptor.
MxfUL DescriptorLabel(const std::string& path) {
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    MxfUL label;
    const MxfEssenceTrack& picture = reader->GetPictureTrack();
    EXPECT_NE(picture.descriptor, nullptr);
    if (picture.descriptor != nullptr) EXPECT_EQ(picture.descriptor->GetEssenceContainer(label), 0);
    return label;
}

} // namespace

// Pictures of other rates and raster sizes than 625-line 50 Mbit/s name
// their own container, as mediainfo reads it.
TEST(MxfPictureLabels, TheOp1aWriterNamesTheContainerOfItsPictures) {
    TempFolder folder("mxflabels");
    const struct {
        const char* format;
        int width, height, scale, frame;
        std::string encoding;
        MxfUL label;
        const char* named; // mediainfo's name of the format and its standard
    } cases[] = {
        {"mx3p", 720, 608, 25, 1,
         "size=720x608:rate=25 -c:v mpeg2video -pix_fmt yuv422p -b:v 30M -minrate 30M -maxrate 30M "
         "-bufsize 1200000 -rc_init_occupancy 1200000 -g 1 -flags +ildct+ilme -top 1",
         Container(1, 0x01, 0x05, 0x01), "IMX 30|PAL"},
        // Coded a little below the format's rate: the writer pads each frame to its size.
        {"mx4n", 720, 512, 30000, 1001,
         "size=720x512:rate=30000/1001 -c:v mpeg2video -pix_fmt yuv422p -b:v 38M -minrate 38M -maxrate 38M "
         "-bufsize 1500000 -rc_init_occupancy 1500000 -g 1 -flags +ildct+ilme -top 0",
         Container(1, 0x01, 0x04, 0x01), "|NTSC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const std::vector<Mpeg2Picture> pictures = Encode(folder, c.encoding, 5);
        ASSERT_EQ(pictures.size(), 5u);
        RObject<CMxfOp1aContainerWriter> writer = Op1aWriter(folder, c.format);
        ASSERT_EQ(writer->AddVideoMedia(Video(c.format, c.width, c.height, c.scale, c.frame, 2)), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (const Mpeg2Picture& p : pictures)
            ASSERT_EQ(writer->WriteVideoSample(0, Picture(p.bytes, p.type)), 0);
        ASSERT_EQ(writer->EndIndex(), 0);
        const std::string path = folder.Path(std::string(c.format) + ".mxf");
        EXPECT_EQ(Hex(DescriptorLabel(path)), Hex(c.label));
        EXPECT_EQ(
            RunCommand("mediainfo --Inform='Video;%Format_Commercial_IfAny%|%Standard%' '" + path + "'"),
            std::string(c.named) + "\n");
        EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    }
}
