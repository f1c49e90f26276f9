// The AS-11, AS-03, AS-12 and RDD 25 writers: the essence, grid, active
// format and partitioning each sets up on the OP1a container writer, the
// files they write as ffprobe, mediainfo and our readers see them, and the
// media they refuse. The descriptive metadata is a small handler of this
// test's own that names one scheme.
#include "CString.h"
#include "CValueList.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/CMxfAs03ContainerWriter.h"
#include "Media/Container/CMxfAs11ContainerWriter.h"
#include "Media/Container/CMxfAs12ContainerWriter.h"
#include "Media/Container/CMxfRd25ContainerWriter.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/PropertyKeys.h"
#include "MxfEssenceTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Orvelle::Kiv;
using namespace MxfWriterTest;
using MediaTest::RunCommand;
using MediaTest::TempFolder;
using MxfEssenceTest::Log;

namespace {

const MxfUL kTestScheme(0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0D, 0x0E, 0x09, 0x7F, 0x01, 0x02,
                        0x03, 0x04);

class SchemeOnly : public CMxfDescriptiveMetadata {
public:
    SchemeOnly() : CMxfDescriptiveMetadata(FourCharCode("tdm ")) {}
    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) override {
        return schemes->AddValue(kTestScheme);
    }
    int AddFrameworks(CMxfObjectList*, CMxfPrimer*, CMxfMaterialPackage*, unsigned int track, MxfRational,
                      long long, CTimeCode) override {
        firstTrack = track;
        return 0;
    }
    int GetFrameworks(CMxfObjectList*, CMxfSequence*, CTimeCode) override { return 0; }
    unsigned int firstTrack = 0;
};

class As11WithProgramme : public CMxfAs11ContainerWriter {
protected:
    int NewUkDppMetadata(CByteArray*, CMxfDescriptiveMetadata*& metadata, CString*& title,
                         uint8_t& afd) override {
        metadata = new SchemeOnly();
        title = new CString("Programme");
        afd = 10;
        return 0;
    }
};

template <typename Base> class WithMetadata : public Base {
protected:
    int NewDescriptiveMetadata(CMxfDescriptiveMetadata*& metadata) override {
        metadata = new SchemeOnly();
        return 0;
    }
};

template <typename Writer> RObject<Writer> Named(const TempFolder& folder, const char* name) {
    RObject<Writer> writer(new Writer());
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(folder.Path("").c_str()));
    EXPECT_EQ(writer->SetContext(context), 0);
    RObject<CString> base(new CString(name));
    writer->SetName(base);
    return writer;
}

int SetText(CContainerWriter* writer, const char* key, const char* text) {
    return writer->SetProperty(key, static_cast<int>(strlen(text)),
                               reinterpret_cast<const unsigned char*>(text));
}

// The active format descriptor the file's picture descriptor carries.
uint8_t WrittenAfd(CMxfOp1aMultitrackReader* reader) {
    const MxfEssenceTrack& track = reader->GetPictureTrack();
    if (track.descriptor == nullptr) return 0xFF;
    CMxfPictureUnit* unit = nullptr;
    EXPECT_EQ(CMxfPictureUnit::Create(
                  static_cast<CMxfGenericPictureEssenceDescriptor*>(track.descriptor.ObjectPointer()), unit),
              0);
    RObject<CMxfPictureUnit> picture(unit);
    return picture != nullptr ? picture->GetActiveFormatDescriptor() : 0xFF;
}

bool ListsScheme(CMxfReader* reader) {
    RObject<CValueList<MxfUL>> schemes(reader->GetDescriptiveMetadataSchemes());
    return schemes != nullptr && schemes->ContainsValue(kTestScheme);
}

} // namespace

TEST(MxfAs11ContainerWriter, D10WithTwoSoundTracksAndTheProgrammesMetadata) {
    TempFolder folder("mxfas11");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 5);
    ASSERT_EQ(pictures.size(), 5u);
    RObject<As11WithProgramme> writer = Named<As11WithProgramme>(folder, "as11");
    EXPECT_EQ(writer->GetType(), FourCharCode("as11"));
    EXPECT_EQ(writer->GetPartitionStrategy(), 313);
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(SetText(writer, ContainerProperty::MxfAs11UkDppProgramme, "<programme/>"), 0);
    ASSERT_EQ(SetText(writer, ContainerProperty::TimeCode, "10:00:00:00"), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, 2, 1920, nullptr);
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("as11.mxf");
    // Header; an index partition filled at the end; the essence; the footer.
    const Layout layout = Partitions(path);
    ASSERT_EQ(layout.offsets.size(), 4u);
    EXPECT_EQ(layout.indexes[1], 1u);
    EXPECT_EQ(layout.bodies[1], 0u);
    EXPECT_EQ(layout.bodies[2], 2u);
    EXPECT_EQ(layout.offsets[2] % 512, 0);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    EXPECT_EQ(Probe("stream=codec_type -select_streams a", path), "audio\naudio\n");
    EXPECT_EQ(Probe("format_tags=timecode", path), "10:00:00:00\n");
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("Programme"), std::string::npos) << info; // the material package's name

    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 5);
    ASSERT_EQ(reader->GetSoundTrackCount(), 2);
    EXPECT_TRUE(ListsScheme(reader));
    // The programme's AFD code 10 on a 4:3 picture.
    EXPECT_EQ(WrittenAfd(reader), 10 << 3);
}

TEST(MxfAs11ContainerWriter, RefusedVideoAndAMissingProgrammeHandler) {
    TempFolder folder("mxfas11");
    for (const char* format : {"ai12", "avc1", "mx3p"}) {
        SCOPED_TRACE(format);
        RObject<CMxfAs11ContainerWriter> writer = Named<CMxfAs11ContainerWriter>(folder, "refused");
        ASSERT_EQ(writer->AddVideoMedia(Video(format, 1920, 1080, 25, 1, 1)), 0);
        Log log;
        EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED);
        EXPECT_TRUE(log.Has("CMxfAs11ContainerWriter::BeginIndex: unsupported video format '" +
                            std::string(format) + "'"));
    }
    RObject<CMxfAs11ContainerWriter> writer = Named<CMxfAs11ContainerWriter>(folder, "noprogramme");
    ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
    ASSERT_EQ(SetText(writer, ContainerProperty::MxfAs11UkDppProgramme, "<programme/>"), 0);
    Log log;
    EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_IMPLEMENTED);
    EXPECT_TRUE(log.Has("CMxfAs11ContainerWriter::BeginIndex: no UK DPP metadata handler"));
}

TEST(MxfAs03ContainerWriter, Mpeg2WithSquarePixelsGetsTheWideAfdAndTheHandlersScheme) {
    TempFolder folder("mxfas03");
    const std::vector<Mpeg2Picture> pictures =
        Encode(folder, "size=1920x1080:rate=25 -c:v mpeg2video -g 6 -bf 0 -b:v 20M", 8);
    RObject<WithMetadata<CMxfAs03ContainerWriter>> writer =
        Named<WithMetadata<CMxfAs03ContainerWriter>>(folder, "as03");
    EXPECT_EQ(writer->GetPartitionStrategy(), 312);
    EXPECT_EQ(writer->GetPartitionDuration(), 1800);
    ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 1920, 1080, 25, 1, 1)), 0);
    ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, 1, 1920, nullptr);
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("as03.mxf");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
    // Header, essence, its index partition, footer.
    EXPECT_EQ(Partitions(path).offsets.size(), 4u);
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 8);
    EXPECT_EQ(WrittenAfd(reader), 0x44);
    EXPECT_TRUE(ListsScheme(reader));
}

TEST(MxfApplicationWriters, RefusedMediaDefaultsAndRegistration) {
    TempFolder folder("mxfapps");
    {
        // Without its handler an AS-03 file is not begun.
        RObject<CMxfAs03ContainerWriter> writer = Named<CMxfAs03ContainerWriter>(folder, "bare");
        ASSERT_EQ(writer->AddVideoMedia(Video("mp2v", 720, 576, 25, 1, 2)), 0);
        Log log;
        EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_IMPLEMENTED);
        EXPECT_TRUE(log.Has("CMxfAs03ContainerWriter::BeginIndex: no descriptive metadata handler"));
    }
    struct Case {
        const char* id;
        const char* video;
        int fieldOrder;
        const char* audio;
        const char* logged;
    } cases[] = {
        {"as03", "mp2v", 1, "aac ", "CMxfAs03ContainerWriter::BeginIndex: unsupported audio format"},
        {"as12", "dv5n", 1, "sowt", "CMxfAs12ContainerWriter::BeginIndex: unsupported video format 'dv5n'"},
        {"as12", "mjp2", 1, "sowt", "CMxfAs12ContainerWriter::BeginIndex: unsupported video format 'mjp2'"},
        {"as12", "mp2v", 0, "sowt", nullptr}, // no field order
        {"as12", "mp2v", 1, "aac ", "CMxfAs12ContainerWriter::BeginIndex: unsupported audio format"},
        {"rd25", "avc1", 1, "lpcm", "CMxfRd25ContainerWriter::BeginIndex: unsupported audio format"},
        {"rd25", "ai15", 1, "ADTS", "CMxfRd25ContainerWriter::BeginIndex: unsupported video format"},
        {"rd25", nullptr, 1, "ADTS", "CMxfRd25ContainerWriter::BeginIndex: video media is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + (c.video != nullptr ? c.video : "-"));
        RObject<CMxfOp1aContainerWriter> writer;
        if (strcmp(c.id, "as03") == 0)
            writer = Named<WithMetadata<CMxfAs03ContainerWriter>>(folder, "x").SafeAcquire();
        if (strcmp(c.id, "as12") == 0)
            writer = Named<WithMetadata<CMxfAs12ContainerWriter>>(folder, "x").SafeAcquire();
        if (strcmp(c.id, "rd25") == 0) writer = Named<CMxfRd25ContainerWriter>(folder, "x").SafeAcquire();
        if (c.video != nullptr) {
            ASSERT_EQ(writer->AddVideoMedia(Video(c.video, 720, 576, 25, 1, c.fieldOrder)), 0);
        }
        ASSERT_EQ(writer->AddAudioMedia(Audio(c.audio, 2)), 0);
        Log log;
        EXPECT_EQ(writer->BeginIndex(), RESULT_NOT_SUPPORTED);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.Has(c.logged)) << log.Text();
        }
    }

    {
        // Raw AAC without its configuration cannot be framed: the file fails
        // at the end instead of claiming success.
        RObject<CMxfRd25ContainerWriter> writer = Named<CMxfRd25ContainerWriter>(folder, "rawaac");
        ASSERT_EQ(writer->AddVideoMedia(Video("h264", 320, 240, 25, 1, 1)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("mp4a", 2)), 0);
        Log log;
        ASSERT_EQ(writer->BeginIndex(), 0);
        ASSERT_EQ(writer->WriteAudioSample(0, Pcm(std::vector<unsigned char>(200, 1), 1024)), 0);
        ASSERT_EQ(writer->WriteVideoSample(0, Picture({0, 0, 0, 1, 9, 0x10, 0, 0, 0, 1, 0x65, 0x88}, 0)), 0);
        EXPECT_EQ(writer->EndIndex(), RESULT_NULL_POINTER);
        EXPECT_TRUE(log.Has("CMxfOp1aAudioWriter::SetAacAudioSample: no MPEG-4 audio configuration"));
    }

    // Defaults, and a caller's duration over them.
    RObject<CMxfAs12ContainerWriter> as12(new CMxfAs12ContainerWriter());
    EXPECT_EQ(as12->GetPartitionStrategy(), 312);
    EXPECT_EQ(as12->GetPartitionDuration(), 60);
    ASSERT_EQ(SetInt(as12, ContainerWriterProperty::MxfOp1aPartitionDuration, 10), 0);
    EXPECT_EQ(as12->GetPartitionDuration(), 10);
    RObject<CMxfRd25ContainerWriter> rd25(new CMxfRd25ContainerWriter());
    EXPECT_EQ(rd25->GetPartitionStrategy(), 504);
    EXPECT_EQ(rd25->GetPartitionDuration(), 10);

    ASSERT_GE(ContainerWriterInventory::AddMxfAs03ContainerWriter("Mxf As03 Container Writer"), 0);
    ASSERT_GE(ContainerWriterInventory::AddMxfAs11ContainerWriter("Mxf As11 Container Writer"), 0);
    ASSERT_GE(ContainerWriterInventory::AddMxfAs12ContainerWriter("Mxf As12 Container Writer"), 0);
    ASSERT_GE(ContainerWriterInventory::AddMxfRd25ContainerWriter("Mxf Rd25 Container Writer"), 0);
    for (const char* id : {"as03", "as11", "as12", "rd25"}) {
        RObject<CContainerWriter> made(CContainerWriterInventory::Create(FourString::ToFour(id)));
        ASSERT_NE(made, nullptr) << id;
        EXPECT_EQ(made->GetType(), FourString::ToFour(id));
        EXPECT_STREQ(made->GetDefaultExtension(), "mxf");
    }
}

namespace {

// Annex B access units cut at their delimiters; type 0 when one holds an IDR slice.
std::vector<Mpeg2Picture> CutAnnexB(const std::vector<unsigned char>& es) {
    std::vector<Mpeg2Picture> units;
    std::vector<size_t> starts;
    for (size_t i = 0; i + 4 < es.size(); ++i)
        if (es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 0 && es[i + 3] == 1 && (es[i + 4] & 0x1F) == 9)
            starts.push_back(i);
    for (size_t k = 0; k < starts.size(); ++k) {
        Mpeg2Picture unit;
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : es.size();
        unit.bytes.assign(es.begin() + static_cast<long>(starts[k]), es.begin() + static_cast<long>(end));
        unit.type = 1;
        for (size_t i = 0; i + 3 < unit.bytes.size(); ++i)
            if (unit.bytes[i] == 0 && unit.bytes[i + 1] == 0 && unit.bytes[i + 2] == 1 &&
                (unit.bytes[i + 3] & 0x1F) == 5)
                unit.type = 0;
        units.push_back(unit);
    }
    return units;
}

// ADTS frames by the length each header gives.
std::vector<std::vector<unsigned char>> CutAdts(const std::vector<unsigned char>& stream) {
    std::vector<std::vector<unsigned char>> frames;
    for (size_t at = 0; at + 7 <= stream.size();) {
        if (stream[at] != 0xFF || (stream[at + 1] & 0xF0) != 0xF0) break;
        const size_t length = ((stream[at + 3] & 3u) << 11) | (stream[at + 4] << 3) | (stream[at + 5] >> 5);
        if (length < 7 || at + length > stream.size()) break;
        frames.emplace_back(stream.begin() + static_cast<long>(at),
                            stream.begin() + static_cast<long>(at + length));
        at += length;
    }
    return frames;
}

} // namespace

TEST(MxfRd25ContainerWriter, H264WithAdtsAacIsReadByEveryPeer) {
    TempFolder folder("mxfrd25");
    const std::string h264 = folder.Path("v.h264"), aac = folder.Path("a.aac");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v libx264 -g 25 -bf 0 "
        "-x264-params aud=1 -f h264 '" +
        h264 + "'");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 2.2 -ac 2 -c:a aac -f adts '" + aac + "'");
    const std::vector<Mpeg2Picture> units = CutAnnexB(MediaTest::ReadFile(h264));
    const std::vector<std::vector<unsigned char>> frames = CutAdts(MediaTest::ReadFile(aac));
    ASSERT_EQ(units.size(), 50u);
    ASSERT_GE(frames.size(), 94u);

    RObject<CMxfRd25ContainerWriter> writer = Named<CMxfRd25ContainerWriter>(folder, "rd25");
    ASSERT_EQ(writer->AddVideoMedia(Video("h264", 320, 240, 25, 1, 1)), 0);
    RObject<CAudioProperties> audio(new CAudioProperties());
    ASSERT_EQ(audio->SetFormat(FourCharCode("ADTS")), 0);
    ASSERT_EQ(audio->SetSampleRate(48000), 0);
    ASSERT_EQ(audio->SetChannels(2), 0);
    ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    size_t next = 0;
    for (size_t v = 0; v < units.size(); ++v) {
        // The audio of this frame and a little ahead, then the picture.
        while (next < frames.size() && next * 1024 < (v + 2) * 1920) {
            RObject<CAudioSample> sample(new CAudioSample(1, 1024));
            RObject<CByteArray> bytes(
                new CByteArray(frames[next].data(), static_cast<int>(frames[next].size())));
            RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
            ASSERT_EQ(sample->SetDataReference(reference), 0);
            ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
            ++next;
        }
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(units[v].bytes, units[v].type)), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("rd25.mxf");
    const std::string video = Probe("stream=codec_name,width,height -select_streams v", path);
    EXPECT_EQ(video.rfind("h264,320,240", 0), 0u) << video;
    const std::string sound = Probe("stream=codec_name,sample_rate,channels -select_streams a", path);
    EXPECT_EQ(sound.rfind("aac,48000,2", 0), 0u) << sound;
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f null -"), "");
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("\"AVC\""), std::string::npos) << info;
    EXPECT_NE(info.find("\"AAC\""), std::string::npos) << info;
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 50);
    EXPECT_EQ(reader->GetSoundTrackCount(), 1);
    // The header metadata again in the footer, and a random index pack.
    EXPECT_EQ(Partitions(path).offsets.size(), 3u);
}

TEST(MxfAs11ContainerWriter, AvcIntraWithFourBroadcastWaveTracks) {
    TempFolder folder("mxfas11");
    const std::string es = folder.Path("ai.h264");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 3 -pix_fmt yuv422p10le "
        "-c:v libx264 -avcintra-class 100 -flags +ildct -x264-params interlaced=1:tff=1 -f h264 '" +
        es + "'");
    const std::vector<unsigned char> stream = MediaTest::ReadFile(es);
    ASSERT_EQ(stream.size() % 3, 0u);
    const size_t frame = stream.size() / 3;
    RObject<CMxfAs11ContainerWriter> writer = Named<CMxfAs11ContainerWriter>(folder, "avci");
    ASSERT_EQ(writer->AddVideoMedia(Video("ai15", 1920, 1080, 25, 1, 2)), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 1)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (int f = 0; f < 3; ++f) {
        for (int a = 0; a < 4; ++a)
            ASSERT_EQ(writer->WriteAudioSample(a, Pcm(Tone(1920, 1, f * 1920 + a), 1920)), 0);
        const std::vector<unsigned char> bytes(stream.begin() + static_cast<long>(f * frame),
                                               stream.begin() + static_cast<long>((f + 1) * frame));
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(bytes, 0)), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("avci.mxf");
    const std::string video = Probe("stream=codec_name,width,height -select_streams v", path);
    EXPECT_EQ(video.rfind("h264,1920,1080", 0), 0u) << video;
    EXPECT_EQ(Probe("stream=codec_name -select_streams a", path),
              "pcm_s16le\npcm_s16le\npcm_s16le\npcm_s16le\n");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:v -f null -"), "");
    const std::string info = RunCommand("mediainfo --Output=JSON '" + path + "'");
    EXPECT_NE(info.find("OP-1a"), std::string::npos) << info;
    EXPECT_NE(info.find("\"AVC\""), std::string::npos) << info;
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 3);
    ASSERT_EQ(reader->GetSoundTrackCount(), 4);
    // Code 10 with the 16:9 bit; no system item: the grid is 1.
    EXPECT_EQ(WrittenAfd(reader), 0x54);
    // The material package numbers the sound tracks 1 to 4.
    RObject<CMxfObjectList> metadata(reader->GetHeaderMetadata());
    RObject<CMxfObjectList> packages(metadata->GetObjects(CMxfMaterialPackage::kType));
    ASSERT_EQ(packages->GetCount(), 1);
    RObject<CMxfMaterialPackage> material(static_cast<CMxfMaterialPackage*>(packages->Get(0)));
    const std::vector<TrackSeen> tracks = Tracks(metadata, material);
    ASSERT_EQ(tracks.size(), 6u);
    for (unsigned int i = 0; i < 4; ++i)
        EXPECT_EQ(tracks[2 + i].number, i + 1) << i;
    const Layout layout = Partitions(path);
    ASSERT_EQ(layout.offsets.size(), 4u);
}
