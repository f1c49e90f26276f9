// The AS-11, AS-03, AS-12 and RDD 25 writers: the essence, grid, active
// format and partitioning each sets up on the OP1a container writer, the
// files they write as ffprobe, mediainfo and our readers see them, and the
// media they refuse. Some tests replace the descriptive metadata by a small
// handler of their own that names one scheme; the others write the real
// AS-03, AS-12 and UK DPP metadata from container properties and read it back.
#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "Media/AS11/CAs11UkDppProgramme.h"
#include "Media/CTimeCode.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/CMxfAs03ContainerWriter.h"
#include "Media/Mxf/CMxfAs11ContainerWriter.h"
#include "Media/Mxf/CMxfAs12ContainerWriter.h"
#include "Media/Mxf/CMxfOp1aContainerReader.h"
#include "Media/Mxf/CMxfRd25ContainerWriter.h"
#include "Media/Mxf/CMxfAs03DescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs11UkDppDescriptiveMetadata.h"
#include "Media/Mxf/CMxfAs12DescriptiveMetadata.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfOp1aMultitrackWriter.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/PropertyKeys.h"
#include "MxfEssenceTestSupport.h"
#include "MxfReadTestSupport.h"
#include "MxfWriterTestSupport.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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

// The file at path through the OP1a container reader, begun.
RObject<CMxfOp1aContainerReader> OpenOp1a(const std::string& path) {
    RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    EXPECT_EQ(reader->SetContext(context), 0);
    EXPECT_EQ(reader->BeginIndex(), 0) << path;
    return reader;
}

// The first line of ffprobe's answer without the separators csv ends it with.
std::string Line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && line.back() == ',')
        line.pop_back();
    return line;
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

TEST(MxfAs11ContainerWriter, RefusedVideo) {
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

// AAC elements differ in size from one content package to the next: with two
// tracks each starts a slice of its own, so the index finds the second
// where it is and not where the first track's last element would put it.
TEST(MxfRd25ContainerWriter, EveryAacTrackIsIndexedWhereItsElementsAre) {
    TempFolder folder("mxfrd25two");
    const std::string h264 = folder.Path("v.h264"), aac = folder.Path("a.aac");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 10 -c:v libx264 -g 5 -bf 0 "
        "-x264-params aud=1 -f h264 '" +
        h264 + "'");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 0.6 -ac 2 -c:a aac -f adts '" + aac + "'");
    const std::vector<Mpeg2Picture> units = CutAnnexB(MediaTest::ReadFile(h264));
    const std::vector<std::vector<unsigned char>> frames = CutAdts(MediaTest::ReadFile(aac));
    ASSERT_EQ(units.size(), 10u);
    ASSERT_GE(frames.size(), 22u);

    RObject<CMxfRd25ContainerWriter> writer = Named<CMxfRd25ContainerWriter>(folder, "rd25");
    ASSERT_EQ(writer->AddVideoMedia(Video("h264", 320, 240, 25, 1, 1)), 0);
    for (int a = 0; a < 2; ++a) {
        RObject<CAudioProperties> audio(new CAudioProperties());
        ASSERT_EQ(audio->SetFormat(FourCharCode("ADTS")), 0);
        ASSERT_EQ(audio->SetSampleRate(48000), 0);
        ASSERT_EQ(audio->SetChannels(2), 0);
        ASSERT_EQ(writer->AddAudioMedia(audio), 0);
    }
    ASSERT_EQ(writer->BeginIndex(), 0);
    size_t next = 0;
    for (size_t v = 0; v < units.size(); ++v) {
        while (next < frames.size() && next * 1024 < (v + 2) * 1920) {
            for (int a = 0; a < 2; ++a) {
                RObject<CAudioSample> sample(new CAudioSample(1, 1024));
                RObject<CByteArray> bytes(
                    new CByteArray(frames[next].data(), static_cast<int>(frames[next].size())));
                RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
                ASSERT_EQ(sample->SetDataReference(reference), 0);
                ASSERT_EQ(writer->WriteAudioSample(a, sample), 0);
            }
            ++next;
        }
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(units[v].bytes, units[v].type)), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("rd25.mxf");
    EXPECT_EQ(Probe("stream=codec_name -select_streams a", path), "aac\naac\n");

    // Where each track's elements begin: key ...16.02.05.<element number>.
    const std::vector<unsigned char> file = MediaTest::ReadFile(path);
    std::vector<int64_t> at[2];
    for (size_t i = 0; i + 16 <= file.size(); ++i) {
        int same = 0;
        while (same < 15 && (same == 13 || file[i + static_cast<size_t>(same)] ==
                                               MXF_GC_MPEG_FRAME_SOUND_ELEMENT.GetByte(same + 1)))
            ++same;
        if (same == 15 && file[i + 13] == 0x02 && file[i + 15] < 2)
            at[file[i + 15]].push_back(static_cast<int64_t>(i));
    }
    ASSERT_EQ(at[0].size(), units.size());
    ASSERT_EQ(at[1].size(), units.size());
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    CStream* opened = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    RObject<CStream> in(opened);
    for (size_t f = 0; f < units.size(); ++f) {
        MxfIndexEntry entry;
        int64_t position = 0;
        ASSERT_EQ(reader->ReadIndexEntry(in, reader->GetIndexStream(), reader->GetBodyStream(),
                                         static_cast<int64_t>(f), entry, position),
                  0);
        EXPECT_EQ(position + entry.SliceOffset[0], at[0][f]) << f;
        EXPECT_EQ(position + entry.SliceOffset[1], at[1][f]) << f;
    }
}

namespace {

// Each access unit's place in display order, from the positions ffprobe
// gives the decoded frames of an elementary stream that starts with one.
std::vector<int> DisplayOrder(const std::string& es, const std::vector<Mpeg2Picture>& units) {
    std::istringstream lines(
        RunCommand("ffprobe -v error -show_entries frame=pkt_pos -of csv=p=0 '" + es + "'"));
    std::vector<long long> shown;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) shown.push_back(std::atoll(line.c_str()));
    std::vector<int> order;
    long long at = 0;
    for (const Mpeg2Picture& unit : units) {
        const auto found = std::find(shown.begin(), shown.end(), at);
        order.push_back(found == shown.end() ? -1 : static_cast<int>(found - shown.begin()));
        at += static_cast<long long>(unit.bytes.size());
    }
    return order;
}

} // namespace

// H.264 with B pictures: the index tells peers each picture's display place
// (temporal offsets) and its key frame, so they see rising time stamps and
// decode every picture once.
TEST(MxfRd25ContainerWriter, ReorderedH264IsShownInDisplayOrder) {
    TempFolder folder("mxfrd25b");
    const std::string h264 = folder.Path("v.h264");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v libx264 -g 25 -bf 2 "
        "-x264-params aud=1 -f h264 '" +
        h264 + "'");
    const std::vector<Mpeg2Picture> units = CutAnnexB(MediaTest::ReadFile(h264));
    ASSERT_EQ(units.size(), 50u);
    const std::vector<int> display = DisplayOrder(h264, units);
    // Composition offsets in frames, the smallest 0, as an encoder hands them over.
    int delay = 0;
    bool reordered = false;
    for (size_t v = 0; v < display.size(); ++v) {
        ASSERT_GE(display[v], 0) << v;
        delay = std::max(delay, static_cast<int>(v) - display[v]);
        reordered = reordered || display[v] != static_cast<int>(v);
    }
    ASSERT_TRUE(reordered) << "the fixture has no B pictures";

    RObject<CMxfRd25ContainerWriter> writer = Named<CMxfRd25ContainerWriter>(folder, "rd25b");
    ASSERT_EQ(writer->AddVideoMedia(Video("h264", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    for (size_t v = 0; v < units.size(); ++v) {
        RObject<CVideoSample> sample = Picture(units[v].bytes, units[v].type);
        ASSERT_EQ(sample->SetCompositionOffset(display[v] - static_cast<int>(v) + delay), 0);
        ASSERT_EQ(writer->WriteVideoSample(0, sample), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("rd25b.mxf");
    EXPECT_EQ(RunCommand("ffmpeg -v warning -i '" + path + "' -map 0:v -f null - 2>&1"), "");
    // Presentation times rise by one frame in display order.
    std::istringstream times(RunCommand("ffprobe -v error -select_streams v -show_entries frame=pts "
                                        "-of csv=p=0 '" +
                                        path + "'"));
    std::vector<long long> pts;
    for (std::string line; std::getline(times, line);)
        if (!line.empty()) pts.push_back(std::atoll(line.c_str()));
    ASSERT_EQ(pts.size(), 50u);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_EQ(pts[i] - pts[i - 1], 1) << i;
    // A constant-rate transcode gives the source's pictures, each once.
    const std::string ours =
        RunCommand("ffmpeg -v error -i '" + path +
                   "' -map 0:v -fps_mode cfr -r 25 -f framemd5 - | grep -v '^#' | cut -d, -f6");
    const std::string source =
        RunCommand("ffmpeg -v error -i '" + h264 + "' -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6");
    EXPECT_EQ(std::count(ours.begin(), ours.end(), '\n'), 50);
    EXPECT_EQ(ours, source);
    const std::string info = RunCommand("mediainfo --Inform='Video;%FrameCount%' '" + path + "'");
    EXPECT_EQ(info, "50\n");
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(reader->GetDuration(), 50);
}

// At 30000/1001 the edit units carry 1602 and 1601 samples in turn; every
// content package still has the size the constant index gives it, so a
// reader finds each picture and sound element where the index says.
TEST(MxfAs11ContainerWriter, AvcIntraAtNtscRateKeepsEveryEditUnitTheIndexedSize) {
    TempFolder folder("mxfas11ntsc");
    const std::string es = folder.Path("ai.h264");
    RunCommand("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=30000/1001 -frames:v 4 -pix_fmt "
               "yuv422p10le -c:v libx264 -avcintra-class 100 -flags +ildct -x264-params interlaced=1:tff=1 "
               "-f h264 '" +
               es + "'");
    const std::vector<unsigned char> stream = MediaTest::ReadFile(es);
    ASSERT_EQ(stream.size() % 4, 0u);
    const size_t frame = stream.size() / 4;
    RObject<CMxfAs11ContainerWriter> writer = Named<CMxfAs11ContainerWriter>(folder, "avci");
    ASSERT_EQ(writer->AddVideoMedia(Video("ai16", 1920, 1080, 30000, 1001, 2)), 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 1)), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // Four frames take 6406 samples: 1602, 1601, 1602, 1601.
    const std::vector<unsigned char> pcm = Tone(6406, 1, 0);
    for (int a = 0; a < 2; ++a)
        ASSERT_EQ(writer->WriteAudioSample(a, Pcm(pcm, 6406)), 0);
    for (int f = 0; f < 4; ++f) {
        const std::vector<unsigned char> bytes(stream.begin() + static_cast<long>(f * frame),
                                               stream.begin() + static_cast<long>((f + 1) * frame));
        ASSERT_EQ(writer->WriteVideoSample(0, Picture(bytes, 0)), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);

    const std::string path = folder.Path("avci.mxf");
    EXPECT_EQ(Probe("stream=codec_name -select_streams a", path), "pcm_s16le\npcm_s16le\n");
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -map 0:a:1 -f md5 -"),
              "MD5=" + Md5Of(pcm) + "\n");
    // Where ffprobe finds each element, against where the index puts its edit unit.
    auto positions = [&](const char* stream) {
        std::vector<int64_t> at;
        std::istringstream lines(RunCommand("ffprobe -v error -select_streams " + std::string(stream) +
                                            " -show_entries packet=pos -of csv=p=0 '" + path + "'"));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) at.push_back(std::atoll(line.c_str()));
        return at;
    };
    const std::vector<int64_t> pictures = positions("v"), first = positions("a:0"), second = positions("a:1");
    ASSERT_EQ(pictures.size(), 4u);
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    CStream* opened = nullptr;
    ASSERT_GE(CFileDescriptorStream::Open(path.c_str(), CFileStream::OpenRead, opened), 0);
    RObject<CStream> in(opened);
    for (int f = 0; f < 4; ++f) {
        MxfIndexEntry entry;
        int64_t position = 0;
        ASSERT_EQ(
            reader->ReadIndexEntry(in, reader->GetIndexStream(), reader->GetBodyStream(), f, entry, position),
            0);
        EXPECT_EQ(position, pictures[static_cast<size_t>(f)]) << f;
        EXPECT_EQ(first[static_cast<size_t>(f)] - pictures[static_cast<size_t>(f)], first[0] - pictures[0])
            << f;
        EXPECT_EQ(second[static_cast<size_t>(f)] - pictures[static_cast<size_t>(f)], second[0] - pictures[0])
            << f;
    }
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

    // Through the OP1a reader the pictures are described by the format's
    // built-in parameter sets, and come back as written.
    RObject<CMxfOp1aContainerReader> op1a = OpenOp1a(path);
    ASSERT_EQ(op1a->GetVideoMediaCount(), 1);
    EXPECT_EQ(op1a->GetAudioMediaCount(), 4);
    RObject<CVideoProperties> properties(op1a->GetVideoProperties(0));
    EXPECT_EQ(properties->GetWidth(), 1920);
    EXPECT_EQ(properties->GetHeight(), 1080);
    EXPECT_EQ(properties->GetFieldOrder(), 2);
    EXPECT_NE(RObject<CMediaPropertiesExtension>(properties->GetExtension(FourCharCode("h264"))), nullptr);
    unsigned char profile = 0;
    EXPECT_EQ(properties->GetProperty(VideoProperty::H264Profile, 1, &profile), 1);
    EXPECT_EQ(profile, 122); // High 4:2:2 Intra, as class 100 codes it
    EXPECT_EQ(properties->GetFormat(), FourCharCode("ai15"));
    const MxfReadTest::Tracks read = MxfReadTest::ReadAll(op1a);
    EXPECT_EQ(op1a->EndIndex(), 0);
    ASSERT_EQ(read.video.size(), 3u);
    for (size_t f = 0; f < 3; ++f)
        EXPECT_EQ(read.video[f].md5,
                  Md5Of(std::vector<unsigned char>(stream.begin() + static_cast<long>(f * frame),
                                                   stream.begin() + static_cast<long>((f + 1) * frame))))
            << "picture " << f;
    EXPECT_EQ(read.audioFrames[3], 3 * 1920);
}

namespace {

std::string Str(CString* owned) {
    RObject<CString> held(owned);
    return held != nullptr ? held->GetChars() : "<null>";
}

// What a reader makes of a file's descriptive metadata: the handler the model
// creates for the file's schemes, filled from every DM track of the material
// package, and those tracks' names in package order.
struct Descriptive {
    RObject<CMxfDescriptiveMetadata> handler;
    std::vector<std::string> tracks;
};

Descriptive ReadDescriptive(CMxfReader* reader) {
    Descriptive seen;
    RObject<CValueList<MxfUL>> schemes(reader->GetDescriptiveMetadataSchemes());
    if (schemes == nullptr) return seen;
    seen.handler = CMxfDescriptiveMetadata::Create(schemes);
    RObject<CMxfObjectList> metadata(reader->GetHeaderMetadata());
    RObject<CMxfObjectList> packages(metadata->GetObjects(CMxfMaterialPackage::kType));
    if (packages == nullptr || packages->GetCount() != 1) {
        ADD_FAILURE() << "one material package expected";
        return seen;
    }
    RObject<CMxfMaterialPackage> material(static_cast<CMxfMaterialPackage*>(packages->Get(0)));
    int count = 0;
    EXPECT_EQ(material->GetTrackCount(count), 0);
    for (int i = 0; i < count; ++i) {
        MxfUUID uid, sequenceUid;
        EXPECT_EQ(material->GetTrack(i, uid), 0);
        RObject<CMxfMetadataSet> found(metadata->GetMetadataSet(CMxfGenericTrack::kFamilyType, uid));
        if (found == nullptr) continue;
        auto* track = static_cast<CMxfGenericTrack*>(found.ObjectPointer());
        if (track->GetSequence(sequenceUid) != 0) continue;
        RObject<CMxfSequence> sequence(
            static_cast<CMxfSequence*>(metadata->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        MxfUL kind;
        if (sequence == nullptr || sequence->GetDataDefinition(kind) != 0 ||
            kind != DESCRIPTIVE_METADATA_TRACK)
            continue;
        RObject<CString> name;
        track->GetStringItemValue(CMxfGenericTrack::kTrackNameTag, name);
        seen.tracks.push_back(name != nullptr ? name->GetChars() : "");
        if (seen.handler != nullptr) {
            EXPECT_GE(seen.handler->GetFrameworks(metadata, sequence, reader->GetStartingTimeCode()), 0);
        }
    }
    return seen;
}

// Five D-10 pictures with one sound track through a writer whose properties
// are set; the file's path.
std::string WriteD10(const TempFolder& folder, CMxfOp1aContainerWriter* writer, const std::string& name,
                     const std::vector<Mpeg2Picture>& pictures, CVideoProperties* video) {
    EXPECT_EQ(writer->AddVideoMedia(video), 0);
    EXPECT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
    EXPECT_EQ(writer->BeginIndex(), 0);
    Feed(writer, pictures, 1, 1920, nullptr);
    EXPECT_EQ(writer->EndIndex(), 0);
    return folder.Path(name + ".mxf");
}

// The container reader on the file, begun (null when it could not begin).
RObject<CMxfOp1aContainerReader> OpenContainer(const std::string& path) {
    RObject<CMxfOp1aContainerReader> reader(new CMxfOp1aContainerReader());
    RObject<CString> named(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(named));
    EXPECT_EQ(reader->SetContext(context), 0);
    const int result = reader->BeginIndex();
    EXPECT_EQ(result, 0) << path;
    return result < 0 ? RObject<CMxfOp1aContainerReader>() : reader;
}

// A container property's bytes as text; "<null>" when the container has none.
std::string PropertyText(CContainerReader* reader, const char* key) {
    RObject<CByteArray> bytes(reader->GetProperty(key));
    if (bytes == nullptr) return "<null>";
    return std::string(reinterpret_cast<const char*>(bytes->GetData()),
                       static_cast<size_t>(bytes->GetLength()));
}

const char* const kAs03Keys[] = {
    ContainerProperty::MxfAs03Identifier,
    ContainerProperty::MxfAs03IdentifierKind,
    ContainerProperty::MxfAs03ShimName,
    ContainerProperty::MxfAs03SignalStandard,
    ContainerProperty::MxfAs03IntendedAfd,
    ContainerProperty::MxfAs03SlateTitle,
    ContainerProperty::MxfAs03NolaCode,
    ContainerProperty::MxfAs03Rating,
    ContainerProperty::MxfAs03NielsenStreamIdentifier,
};

const char* const kAs12Keys[] = {
    ContainerProperty::MxfAs12AdIdPrefix,
    ContainerProperty::MxfAs12AdIdCode,
    ContainerProperty::MxfAs12AdIdTitle,
    ContainerProperty::MxfAs12AdIdBrand,
    ContainerProperty::MxfAs12AdIdProduct,
    ContainerProperty::MxfAs12AdIdAdvertiser,
    ContainerProperty::MxfAs12AdIdAgencyOfficeLocation,
    ContainerProperty::MxfAs12AdIdLength,
    ContainerProperty::MxfAs12AdIdMedium,
    ContainerProperty::MxfAs12AdIdSdFlag,
    ContainerProperty::MxfAs12AdIdParent,
};

} // namespace

TEST(MxfApplicationWriters, ContainerTextsComeBackFromTheFilesDescriptiveMetadata) {
    TempFolder folder("mxfdmtexts");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 5);
    ASSERT_EQ(pictures.size(), 5u);
    // Texts in the handler's item order: what the container is given (null:
    // not set) and what the reader finds ("" an empty item, "<null>" none).
    struct Case {
        const char* name;
        uint32_t id;
        std::vector<const char*> given;
        std::vector<std::string> read;
    };
    const Case cases[] = {
        {"as03 every text",
         FourCharCode("as03"),
         {"ISAN 0000-0001-8CFA-0000-I", "ISAN", "Programme Delivery", "SMPTE 274M", "1001",
          "Slate Título 日本", "NOLA-42", "TV-PG", "NSI-7"},
         {"ISAN 0000-0001-8CFA-0000-I", "ISAN", "Programme Delivery", "SMPTE 274M", "1001",
          "Slate Título 日本", "NOLA-42", "TV-PG", "NSI-7"}},
        // The five texts a new framework holds are written empty; the others not at all.
        {"as03 no texts",
         FourCharCode("as03"),
         std::vector<const char*>(9, nullptr),
         {"", "", "", "", "", "<null>", "<null>", "<null>", "<null>"}},
        {"as03 only a slate title",
         FourCharCode("as03"),
         {nullptr, nullptr, nullptr, nullptr, nullptr, "Late Edition", nullptr, nullptr, nullptr},
         {"", "", "", "", "", "Late Edition", "<null>", "<null>", "<null>"}},
        // Bytes that are not UTF-8 are written as replacement characters.
        {"as03 bytes that are not UTF-8",
         FourCharCode("as03"),
         {"Bad \xff\xfe end", nullptr, nullptr, nullptr, nullptr, "\xc3", nullptr, nullptr, nullptr},
         {"Bad \uFFFD\uFFFD end", "", "", "", "", "\uFFFD", "<null>", "<null>", "<null>"}},
        {"as12 every slate text",
         FourCharCode("as12"),
         {"ABCD", "ABCD0001000H", "Summer Sale", "Halvane Foods", "Crisps", "Halvane Group", "Leeds", ":30",
          "TV", "HD", "ABCD0001000"},
         {"ABCD", "ABCD0001000H", "Summer Sale", "Halvane Foods", "Crisps", "Halvane Group", "Leeds", ":30",
          "TV", "HD", "ABCD0001000"}},
        // Unset slate texts still give all eleven items, empty.
        {"as12 only a code",
         FourCharCode("as12"),
         {nullptr, "WXYZ0002000", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
          nullptr},
         {"", "WXYZ0002000", "", "", "", "", "", "", "", "", ""}},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool as03 = c.id == FourCharCode("as03");
        const char* const* keys = as03 ? kAs03Keys : kAs12Keys;
        ASSERT_EQ(c.given.size(), c.read.size());
        ASSERT_EQ(c.given.size(), as03 ? std::size(kAs03Keys) : std::size(kAs12Keys));
        const std::string name = "dm" + std::to_string(made++);
        RObject<CMxfOp1aContainerWriter> writer;
        if (as03)
            writer = Named<CMxfAs03ContainerWriter>(folder, name.c_str()).SafeAcquire();
        else
            writer = Named<CMxfAs12ContainerWriter>(folder, name.c_str()).SafeAcquire();
        for (size_t i = 0; i < c.given.size(); ++i)
            if (c.given[i] != nullptr) ASSERT_EQ(SetText(writer, keys[i], c.given[i]), 0);
        const std::string path = WriteD10(folder, writer, name, pictures, Video("mx5p", 720, 608, 25, 1, 2));
        EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");

        RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
        EXPECT_EQ(reader->GetDuration(), 5);
        const Descriptive seen = ReadDescriptive(reader);
        ASSERT_NE(seen.handler, nullptr);
        ASSERT_EQ(seen.tracks, std::vector<std::string>{as03 ? "AS_03" : "AS_12"});
        for (size_t i = 0; i < c.read.size(); ++i) {
            SCOPED_TRACE(keys[i]);
            if (as03) {
                ASSERT_TRUE(seen.handler->IsType(CMxfAs03DescriptiveMetadata::kType));
                auto* dm = static_cast<CMxfAs03DescriptiveMetadata*>(seen.handler.ObjectPointer());
                EXPECT_EQ(Str(dm->GetText(static_cast<CMxfAs03Framework::Item>(i))), c.read[i]);
            } else {
                ASSERT_TRUE(seen.handler->IsType(CMxfAs12DescriptiveMetadata::kType));
                auto* dm = static_cast<CMxfAs12DescriptiveMetadata*>(seen.handler.ObjectPointer());
                EXPECT_EQ(Str(dm->GetText(static_cast<CMxfAs12AdidSlate::Item>(i))), c.read[i]);
            }
        }
        if (!as03) {
            auto* dm = static_cast<CMxfAs12DescriptiveMetadata*>(seen.handler.ObjectPointer());
            EXPECT_EQ(Str(dm->GetShimName()), CMxfAs12DescriptiveMetadata::kShimName);
        }

        // The container reader gives the same texts as its properties, which
        // a writer of the same kind takes again.
        RObject<CMxfOp1aContainerReader> container = OpenContainer(path);
        ASSERT_NE(container, nullptr);
        for (size_t i = 0; i < c.read.size(); ++i)
            EXPECT_EQ(PropertyText(container, keys[i]), c.read[i]) << keys[i];
        if (!as03)
            EXPECT_EQ(PropertyText(container, ContainerProperty::MxfAs12ShimName),
                      CMxfAs12DescriptiveMetadata::kShimName);
        EXPECT_EQ(container->EndIndex(), 0);
    }
}

// The file's start time code is the "timecode" property, or 00:00:00:00
// without it: never where the frame count ended.
TEST(MxfApplicationWriters, TheStartTimeCodeIsThePropertyOrZero) {
    TempFolder folder("mxftcstart");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 30);
    ASSERT_EQ(pictures.size(), 30u);
    struct Case {
        const char* writer;
        const char* property; // null: not set
        const char* shown;
        int64_t frames;
    } cases[] = {
        {"op1a", nullptr, "00:00:00:00", 0},
        {"as03", nullptr, "00:00:00:00", 0},
        {"as12", nullptr, "00:00:00:00", 0},
        {"as11", nullptr, "00:00:00:00", 0},
        {"op1a", "01:02:03:04", "01:02:03:04", 93079},
        {"as12", "10:00:00:00", "10:00:00:00", 900000},
        // A text that is no time code leaves the start at zero.
        {"as03", "soon", "00:00:00:00", 0},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " " + (c.property != nullptr ? c.property : "unset"));
        const std::string name = "tc" + std::to_string(made++);
        RObject<CMxfOp1aContainerWriter> writer;
        const std::string kind = c.writer;
        if (kind == "op1a") writer = Named<CMxfOp1aContainerWriter>(folder, name.c_str()).SafeAcquire();
        if (kind == "as03")
            writer = Named<WithMetadata<CMxfAs03ContainerWriter>>(folder, name.c_str()).SafeAcquire();
        if (kind == "as12")
            writer = Named<WithMetadata<CMxfAs12ContainerWriter>>(folder, name.c_str()).SafeAcquire();
        if (kind == "as11") {
            writer = Named<As11WithProgramme>(folder, name.c_str()).SafeAcquire();
            ASSERT_EQ(SetText(writer, ContainerProperty::MxfAs11UkDppProgramme, "<programme/>"), 0);
        }
        ASSERT_NE(writer, nullptr);
        if (c.property != nullptr) ASSERT_EQ(SetText(writer, ContainerProperty::TimeCode, c.property), 0);
        const std::string path = WriteD10(folder, writer, name, pictures, Video("mx5p", 720, 608, 25, 1, 2));
        EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");
        EXPECT_EQ(Probe("format_tags=timecode", path), std::string(c.shown) + "\n");
        const std::string info =
            RunCommand("mediainfo --Inform='Other;%TimeCode_FirstFrame%|' '" + path + "'");
        EXPECT_EQ(info.rfind(std::string(c.shown) + "|", 0), 0u) << info;
        RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
        EXPECT_EQ(reader->GetDuration(), 30);
        EXPECT_EQ(reader->GetStartingTimeCode().GetTotalFrames(), c.frames);
    }
}

namespace {

// The starting time code the writer gave the MXF writer when the file was begun.
template <typename Base> class Begun : public Base {
public:
    bool BegunDropFrame() { return this->GetMxfWriter()->GetStartingTimeCode().IsDropFrame(); }
};

} // namespace

// A ';' before the frames makes the AS-11, AS-12 and RDD 25 files begin with
// a drop-frame start at any rate, 25 frames included; the AS-03 and plain
// OP1a writers keep 25 and 50 frames non-drop. The finished file keeps 25
// and 50 frames non-drop for every writer.
TEST(MxfApplicationWriters, ASemicolonBeginsADropFrameStartAtTheRatesEachWriterAllows) {
    TempFolder folder("mxftcdrop");
    const std::vector<Mpeg2Picture> pal = Encode(folder, kD10, 3);
    const std::vector<Mpeg2Picture> ntsc =
        Encode(folder,
               // Below 50 Mbit/s: the pictures fit the 525-line frame.
               "size=720x512:rate=30000/1001 -c:v mpeg2video -pix_fmt yuv422p -b:v 45M -minrate 45M -maxrate "
               "45M -bufsize 1501500 -rc_init_occupancy 1501500 -g 1 -flags +ildct+ilme -top 0",
               3);
    ASSERT_EQ(pal.size(), 3u);
    ASSERT_EQ(ntsc.size(), 3u);
    struct Case {
        const char* writer;
        bool ntsc;
        bool begun;        // drop frame when the file was begun
        const char* shown; // ffprobe's time code of the finished file
    } cases[] = {
        {"as11", false, true, "10:00:00:00"},  {"as12", false, true, "10:00:00:00"},
        {"as03", false, false, "10:00:00:00"}, {"op1a", false, false, "10:00:00:00"},
        {"as11", true, true, "10:00:00;00"},   {"as03", true, true, "10:00:00;00"},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + (c.ntsc ? " 30000/1001" : " 25"));
        const std::string name = "drop" + std::to_string(made++);
        const std::string kind = c.writer;
        RObject<CMxfOp1aContainerWriter> writer;
        bool (*begun)(CMxfOp1aContainerWriter*) = nullptr;
        if (kind == "op1a") {
            writer = Named<Begun<CMxfOp1aContainerWriter>>(folder, name.c_str()).SafeAcquire();
            begun = [](CMxfOp1aContainerWriter* w) {
                return static_cast<Begun<CMxfOp1aContainerWriter>*>(w)->BegunDropFrame();
            };
        }
        if (kind == "as03") {
            writer = Named<Begun<WithMetadata<CMxfAs03ContainerWriter>>>(folder, name.c_str()).SafeAcquire();
            begun = [](CMxfOp1aContainerWriter* w) {
                return static_cast<Begun<WithMetadata<CMxfAs03ContainerWriter>>*>(w)->BegunDropFrame();
            };
        }
        if (kind == "as12") {
            writer = Named<Begun<WithMetadata<CMxfAs12ContainerWriter>>>(folder, name.c_str()).SafeAcquire();
            begun = [](CMxfOp1aContainerWriter* w) {
                return static_cast<Begun<WithMetadata<CMxfAs12ContainerWriter>>*>(w)->BegunDropFrame();
            };
        }
        if (kind == "as11") {
            writer = Named<Begun<CMxfAs11ContainerWriter>>(folder, name.c_str()).SafeAcquire();
            begun = [](CMxfOp1aContainerWriter* w) {
                return static_cast<Begun<CMxfAs11ContainerWriter>*>(w)->BegunDropFrame();
            };
        }
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(SetText(writer, ContainerProperty::TimeCode, "10:00:00;00"), 0);
        ASSERT_EQ(writer->AddVideoMedia(c.ntsc ? Video("mx5n", 720, 512, 30000, 1001, 1)
                                               : Video("mx5p", 720, 608, 25, 1, 2)),
                  0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        EXPECT_EQ(begun(writer), c.begun);
        Feed(writer, c.ntsc ? ntsc : pal, 1, c.ntsc ? 1602 : 1920, nullptr);
        ASSERT_EQ(writer->EndIndex(), 0);
        const std::string path = folder.Path(name + ".mxf");
        EXPECT_EQ(Probe("format_tags=timecode", path), std::string(c.shown) + "\n");
    }

    // RDD 25 begins drop frame at 25 frames too.
    RObject<Begun<CMxfRd25ContainerWriter>> rd25 = Named<Begun<CMxfRd25ContainerWriter>>(folder, "rd25");
    ASSERT_EQ(SetText(rd25, ContainerProperty::TimeCode, "10:00:00;00"), 0);
    ASSERT_EQ(rd25->AddVideoMedia(Video("h264", 320, 240, 25, 1, 1)), 0);
    ASSERT_EQ(rd25->BeginIndex(), 0);
    EXPECT_TRUE(rd25->BegunDropFrame());
    ASSERT_EQ(rd25->EndIndex(), 0);
}

namespace {

// A programme document with titles, shim, AFD and one part.
RObject<CByteArray> ProgrammeDocument(uint8_t afd) {
    RObject<CAs11UkDppProgramme> programme(new CAs11UkDppProgramme());
    RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
    editorial->SetSeriesTitle(RObject<CString>(new CString("Halvane Kitchen")));
    editorial->SetProgrammeTitle(RObject<CString>(new CString("Tea Time Special")));
    editorial->SetEpisodeTitleNumber(RObject<CString>(new CString("Ep 7")));
    editorial->SetProductionNumber(RObject<CString>(new CString("PN-1234")));
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    technical->SetShimName(RObject<CString>(new CString("UK DPP SD")));
    RObject<CAs11UkDppVideo> video(technical->GetVideo());
    video->SetAFD(afd);
    RObject<CAs11UkDppAudio> audio(technical->GetAudio());
    audio->SetPrimaryAudioLanguage(RObject<CString>(new CString("eng")));
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    const int64_t start = 90000 * 10;
    timecodes->SetLineUpStart(-750, start);
    timecodes->SetIdentClockStart(-250, start);
    timecodes->SetTotalProgramDuration(4);
    timecodes->SetTotalNumberOfParts(1);
    RObject<CAs11UkDppPart> part(new CAs11UkDppPart());
    part->SetPartNumber(1);
    part->SetPartTotal(1);
    part->SetPartSOM(1, start);
    part->SetPartDuration(4);
    timecodes->AddPart(part);
    RObject<CByteArray> bytes;
    EXPECT_EQ(programme->Serialize(bytes), 0);
    return bytes;
}

} // namespace

TEST(MxfAs11ContainerWriter, TheProgrammeDocumentBecomesTheFilesUkDppMetadata) {
    TempFolder folder("mxfas11dpp");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 5);
    ASSERT_EQ(pictures.size(), 5u);
    RObject<CMxfAs11ContainerWriter> writer = Named<CMxfAs11ContainerWriter>(folder, "dpp");
    RObject<CByteArray> document = ProgrammeDocument(10);
    ASSERT_EQ(writer->SetProperty(ContainerProperty::MxfAs11UkDppProgramme, document), 0);
    ASSERT_EQ(SetText(writer, ContainerProperty::TimeCode, "10:00:00:00"), 0);
    // The programme's AFD wins over the picture's own.
    RObject<CVideoProperties> video = Video("mx5p", 720, 608, 25, 1, 2);
    const unsigned char own = 9 << 3;
    ASSERT_EQ(video->SetProperty(VideoProperty::ActiveFormatDescriptor, 1, &own), 0);
    const std::string path = WriteD10(folder, writer, "dpp", pictures, video);
    EXPECT_EQ(RunCommand("ffmpeg -v error -i '" + path + "' -f null -"), "");

    RObject<CMxfOp1aMultitrackReader> reader = ReadBack(path);
    EXPECT_EQ(WrittenAfd(reader), 10 << 3); // square pixels: no 16:9 bit
    const Descriptive seen = ReadDescriptive(reader);
    ASSERT_NE(seen.handler, nullptr);
    ASSERT_TRUE(seen.handler->IsType(CMxfAs11UkDppDescriptiveMetadata::kType));
    EXPECT_EQ(seen.tracks, (std::vector<std::string>{"AS_11_Core", "AS_11_Segmentation", "UK_DPP"}));
    RObject<CAs11UkDppProgramme> programme(
        static_cast<CMxfAs11UkDppDescriptiveMetadata*>(seen.handler.ObjectPointer())->GetProgramme());
    ASSERT_NE(programme, nullptr);
    RObject<CAs11UkDppEditorial> editorial(programme->GetEditorial());
    EXPECT_EQ(Str(editorial->GetProgrammeTitle()), "Tea Time Special");
    EXPECT_EQ(Str(editorial->GetSeriesTitle()), "Halvane Kitchen");
    EXPECT_EQ(Str(editorial->GetEpisodeTitleNumber()), "Ep 7");
    EXPECT_EQ(Str(editorial->GetProductionNumber()), "PN-1234");
    RObject<CAs11UkDppTechnical> technical(programme->GetTechnical());
    EXPECT_EQ(Str(technical->GetShimName()), "UK DPP SD");
    EXPECT_EQ(RObject<CAs11UkDppVideo>(technical->GetVideo())->GetAFD(), 10);
    EXPECT_EQ(Str(RObject<CAs11UkDppAudio>(technical->GetAudio())->GetPrimaryAudioLanguage()), "eng");
    RObject<CAs11UkDppTimecodes> timecodes(technical->GetTimecodes());
    ASSERT_EQ(timecodes->GetPartCount(), 1);
    timecodes->ResetParts();
    ASSERT_TRUE(timecodes->MoveNextPart());
    RObject<CAs11UkDppPart> part;
    ASSERT_EQ(timecodes->GetCurrentPart(part), 0);
    EXPECT_EQ(part->GetPartSOM(90000 * 10), 1);
    EXPECT_EQ(part->GetPartDuration(), 4);

    // mediainfo sees the AS-11 sets and the material package's name.
    const std::string info = RunCommand("mediainfo --Output=XML '" + path + "'");
    for (const char* text : {"Tea Time Special", "Halvane Kitchen", "PN-1234", "UK DPP SD"})
        EXPECT_NE(info.find(text), std::string::npos) << text << "\n" << info;

    // Read through the container reader and written again, the file keeps its programme.
    RObject<CMxfOp1aContainerReader> container = OpenContainer(path);
    ASSERT_NE(container, nullptr);
    RObject<CByteArray> carried(container->GetProperty(ContainerProperty::MxfAs11UkDppProgramme));
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(container->EndIndex(), 0);
    const std::string read = PropertyText(container, ContainerProperty::MxfAs11UkDppProgramme);
    for (const char* text : {"Tea Time Special", "Halvane Kitchen", "PN-1234", "UK DPP SD"})
        EXPECT_NE(read.find(text), std::string::npos) << text << "\n" << read;
    RObject<CMxfAs11ContainerWriter> again = Named<CMxfAs11ContainerWriter>(folder, "again");
    ASSERT_EQ(again->SetProperty(ContainerProperty::MxfAs11UkDppProgramme, carried), 0);
    RObject<CMxfOp1aContainerReader> copy =
        OpenContainer(WriteD10(folder, again, "again", pictures, Video("mx5p", 720, 608, 25, 1, 2)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(PropertyText(copy, ContainerProperty::MxfAs11UkDppProgramme), read);
    EXPECT_EQ(copy->EndIndex(), 0);

    // On a 16:9 picture the programme's code gets the 16:9 bit.
    RObject<CMxfAs11ContainerWriter> wide = Named<CMxfAs11ContainerWriter>(folder, "wide");
    ASSERT_EQ(wide->SetProperty(ContainerProperty::MxfAs11UkDppProgramme, document), 0);
    RObject<CVideoProperties> anamorphic = Video("mx5p", 720, 608, 25, 1, 2);
    ASSERT_EQ(anamorphic->SetPixelAspectRatio(Rational<int>(64, 45)), 0);
    ASSERT_EQ(anamorphic->SetProperty(VideoProperty::ActiveFormatDescriptor, 1, &own), 0);
    RObject<CMxfOp1aMultitrackReader> wideReader =
        ReadBack(WriteD10(folder, wide, "wide", pictures, anamorphic));
    EXPECT_EQ(WrittenAfd(wideReader), 0x54);
}

TEST(MxfAs11ContainerWriter, AMissingOrBrokenProgrammeDocument) {
    TempFolder folder("mxfas11bad");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 2);
    ASSERT_EQ(pictures.size(), 2u);
    struct Case {
        const char* name;
        const char* document; // null: no property
        bool begins;
    };
    const Case cases[] = {
        {"no property", nullptr, true},
        {"empty", "", true},
        {"not XML", "\x01\x02 not a document \xff", false},
        {"cut short",
         "<Programme xmlns=\"http://www.digitalproductionpartnership.co.uk/ns/as11/2012\">"
         "<Editorial><ProgrammeTitle>Half",
         false},
        {"another root element", "<Schedule><Programme/></Schedule>", false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "bad" + std::to_string(made++);
        RObject<CMxfAs11ContainerWriter> writer = Named<CMxfAs11ContainerWriter>(folder, name.c_str());
        ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        if (c.document != nullptr)
            ASSERT_EQ(SetText(writer, ContainerProperty::MxfAs11UkDppProgramme, c.document), 0);
        Log log;
        const int result = writer->BeginIndex();
        if (!c.begins) {
            // The parser's own failure, and a line that says what went wrong.
            RObject<CMxfAs11UkDppDescriptiveMetadata> parser(new CMxfAs11UkDppDescriptiveMetadata());
            RObject<CByteArray> bytes(new CByteArray(reinterpret_cast<const unsigned char*>(c.document),
                                                     static_cast<int>(strlen(c.document))));
            EXPECT_LT(result, 0);
            EXPECT_EQ(result, parser->Deserialize(bytes));
            EXPECT_TRUE(log.Has("CMxfAs11ContainerWriter::BeginIndex: UK DPP programme not understood"))
                << log.Text();
            continue;
        }
        ASSERT_EQ(result, 0);
        Feed(writer, pictures, 1, 1920, nullptr);
        ASSERT_EQ(writer->EndIndex(), 0);
        // A file without descriptive metadata.
        RObject<CMxfOp1aMultitrackReader> reader = ReadBack(folder.Path(name + ".mxf"));
        EXPECT_EQ(reader->GetDuration(), 2);
        const Descriptive seen = ReadDescriptive(reader);
        EXPECT_EQ(seen.handler, nullptr);
        EXPECT_TRUE(seen.tracks.empty());
        EXPECT_EQ(WrittenAfd(reader), 9 << 3);
    }
}

// What each of our OP1a writers puts in comes back through the OP1a reader:
// every track ffprobe sees, with its rate, duration and time code, and every
// picture and sound byte as handed to the writer.
TEST(MxfApplicationWriters, OurWritersFilesComeBackThroughTheOp1aReader) {
    TempFolder folder("mxfwrittenread");
    const std::vector<Mpeg2Picture> pictures = Encode(folder, kD10, 30);
    ASSERT_EQ(pictures.size(), 30u);
    for (const char* kind : {"op1a", "as03", "as11", "as12"}) {
        SCOPED_TRACE(kind);
        const std::string name = std::string("back_") + kind;
        RObject<CMxfOp1aContainerWriter> writer;
        if (strcmp(kind, "op1a") == 0)
            writer = Named<CMxfOp1aContainerWriter>(folder, name.c_str()).SafeAcquire();
        if (strcmp(kind, "as03") == 0)
            writer = Named<WithMetadata<CMxfAs03ContainerWriter>>(folder, name.c_str()).SafeAcquire();
        if (strcmp(kind, "as12") == 0)
            writer = Named<WithMetadata<CMxfAs12ContainerWriter>>(folder, name.c_str()).SafeAcquire();
        if (strcmp(kind, "as11") == 0) {
            writer = Named<As11WithProgramme>(folder, name.c_str()).SafeAcquire();
            ASSERT_EQ(SetText(writer, ContainerProperty::MxfAs11UkDppProgramme, "<programme/>"), 0);
        }
        ASSERT_EQ(SetText(writer, ContainerProperty::TimeCode, "10:00:00:00"), 0);
        ASSERT_EQ(writer->AddVideoMedia(Video("mx5p", 720, 608, 25, 1, 2)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        ASSERT_EQ(writer->AddAudioMedia(Audio("sowt", 2)), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        std::vector<unsigned char> pcm;
        Feed(writer, pictures, 2, 1920, &pcm);
        ASSERT_EQ(writer->EndIndex(), 0);
        const std::string path = folder.Path(name + ".mxf");

        RObject<CMxfOp1aContainerReader> reader = OpenOp1a(path);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        EXPECT_EQ(Probe("stream=codec_type -select_streams a", path), "audio\naudio\n");
        ASSERT_EQ(reader->GetAudioMediaCount(), 2);
        EXPECT_EQ(MxfReadTest::Property(reader, ContainerProperty::TimeCode),
                  Line(Probe("format_tags=timecode", path)));
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(std::to_string(video->GetTimeScale()) + "/" + std::to_string(video->GetFrameDuration()),
                  Line(Probe("stream=r_frame_rate -select_streams v", path)));
        EXPECT_EQ(std::to_string(video->GetDuration() / video->GetFrameDuration()),
                  Line(Probe("stream=duration_ts -select_streams v", path)));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(1));
        EXPECT_EQ(std::to_string(audio->GetSampleRate()),
                  Line(Probe("stream=sample_rate -select_streams a:1", path)));
        EXPECT_EQ(audio->GetDuration(), 30 * 1920);

        const MxfReadTest::Tracks tracks = MxfReadTest::ReadAll(reader);
        EXPECT_EQ(reader->EndIndex(), 0);
        ASSERT_EQ(tracks.video.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i)
            ASSERT_EQ(tracks.video[i].md5, Md5Of(pictures[i].bytes)) << "picture " << i;
        EXPECT_EQ(tracks.video.front().timeCode, "10:00:00:00");
        EXPECT_EQ(tracks.video.back().timeCode, "10:00:01:04");
        EXPECT_EQ(tracks.audioFrames[0], 30 * 1920);
        EXPECT_EQ(tracks.audioFrames[1], 30 * 1920);
        if (audio->GetFormat() == FourCharCode("331m")) {
            // D-10 sound: each edit unit one element of eight 4-byte channels a sample after its header.
            EXPECT_EQ(tracks.audio[0].size(), 30u * (4 + 1920 * 32));
        } else
            EXPECT_TRUE(tracks.audio[0] == pcm) << "the first sound track's bytes differ";
    }
}

// H.264 and AAC from the RDD 25 writer: the picture's size and profile come
// from its parameter sets, the sound's layout from its first ADTS header, and
// each ADTS frame comes back as one sample of its payload.
TEST(MxfRd25ContainerWriter, H264AndAacComeBackThroughTheOp1aReader) {
    TempFolder folder("mxfrd25read");
    const std::string h264 = folder.Path("v.h264"), aac = folder.Path("a.aac");
    RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -frames:v 50 -c:v libx264 -g 25 -bf 2 "
        "-profile:v main -pix_fmt yuv420p -x264-params aud=1 -f h264 '" +
        h264 + "'");
    RunCommand("ffmpeg -v error -y -f lavfi -i sine=r=48000 -t 2.2 -ac 2 -c:a aac -f adts '" + aac + "'");
    const std::vector<Mpeg2Picture> units = CutAnnexB(MediaTest::ReadFile(h264));
    const std::vector<std::vector<unsigned char>> frames = CutAdts(MediaTest::ReadFile(aac));
    ASSERT_EQ(units.size(), 50u);
    ASSERT_GE(frames.size(), 94u);
    const std::vector<int> display = DisplayOrder(h264, units);
    int delay = 0;
    for (size_t v = 0; v < display.size(); ++v)
        delay = std::max(delay, static_cast<int>(v) - display[v]);

    RObject<CMxfRd25ContainerWriter> writer = Named<CMxfRd25ContainerWriter>(folder, "rd25");
    ASSERT_EQ(SetText(writer, ContainerProperty::TimeCode, "01:00:00:00"), 0);
    ASSERT_EQ(writer->AddVideoMedia(Video("h264", 320, 240, 25, 1, 1)), 0);
    RObject<CAudioProperties> sound(new CAudioProperties());
    ASSERT_EQ(sound->SetFormat(FourCharCode("ADTS")), 0);
    ASSERT_EQ(sound->SetSampleRate(48000), 0);
    ASSERT_EQ(sound->SetChannels(2), 0);
    ASSERT_EQ(writer->AddAudioMedia(sound), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    size_t next = 0;
    for (size_t v = 0; v < units.size(); ++v) {
        while (next < frames.size() && next * 1024 < (v + 2) * 1920) {
            RObject<CAudioSample> sample(new CAudioSample(1, 1024));
            RObject<CByteArray> bytes(
                new CByteArray(frames[next].data(), static_cast<int>(frames[next].size())));
            RObject<CBufferDataReference> reference(new CBufferDataReference(bytes));
            ASSERT_EQ(sample->SetDataReference(reference), 0);
            ASSERT_EQ(writer->WriteAudioSample(0, sample), 0);
            ++next;
        }
        RObject<CVideoSample> picture = Picture(units[v].bytes, units[v].type);
        ASSERT_EQ(picture->SetCompositionOffset(display[v] - static_cast<int>(v) + delay), 0);
        ASSERT_EQ(writer->WriteVideoSample(0, picture), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string path = folder.Path("rd25.mxf");

    RObject<CMxfOp1aContainerReader> reader = OpenOp1a(path);
    ASSERT_EQ(reader->GetVideoMediaCount(), 1);
    ASSERT_EQ(reader->GetAudioMediaCount(), 1);
    EXPECT_EQ(MxfReadTest::Property(reader, ContainerProperty::TimeCode), "01:00:00:00");
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("h264"));
    EXPECT_EQ(video->GetWidth(), 320);
    EXPECT_EQ(video->GetHeight(), 240);
    EXPECT_EQ(video->GetTimeScale(), 25);
    EXPECT_EQ(video->GetFrameDuration(), 1);
    EXPECT_EQ(video->GetDuration(), 50);
    // Main profile as the encoder was told, from the first picture's SPS.
    unsigned char profile = 0;
    EXPECT_EQ(video->GetProperty(VideoProperty::H264Profile, 1, &profile), 1);
    EXPECT_EQ(profile, 77);
    EXPECT_NE(RObject<CMediaPropertiesExtension>(video->GetExtension(FourCharCode("h264"))), nullptr);
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(audio->GetFormat(), FourCharCode("mp4a"));
    EXPECT_EQ(audio->GetSampleRate(), 48000);
    EXPECT_EQ(audio->GetChannels(), 2);
    EXPECT_EQ(audio->GetDuration(), 50 * 1920);

    const MxfReadTest::Tracks tracks = MxfReadTest::ReadAll(reader);
    EXPECT_EQ(reader->EndIndex(), 0);
    ASSERT_EQ(tracks.video.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i)
        ASSERT_EQ(tracks.video[i].md5, Md5Of(units[i].bytes)) << "picture " << i;
    EXPECT_EQ(tracks.video.back().timeCode, "01:00:01:24");
    // Every frame the writer took, each as its payload after the seven-byte header.
    const std::vector<std::string>& samples = tracks.audioSamples[0];
    ASSERT_GE(samples.size(), 50u * 1920 / 1024);
    ASSERT_LE(samples.size(), next);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], Md5Of(std::vector<unsigned char>(frames[i].begin() + 7, frames[i].end())))
            << "sound frame " << i;
    EXPECT_EQ(tracks.audioFrames[0], static_cast<int64_t>(samples.size()) * 1024);
}
