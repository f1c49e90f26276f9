// The transport stream reader: probing, program choice and the clock
// duration on small files built packet by packet, then indexing and data
// reads on files that ffmpeg writes, against what ffprobe finds in them.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2AuInformation.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg2/Mpeg2TransportMediaReader.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using Mpeg2TsProbe::AllSamples;
using Mpeg2TsProbe::Loaded;
using Mpeg2TsProbe::ReadAll;
using Mpeg2TsProbe::Real;
using Mpeg2TsProbe::ReferenceOf;

namespace {

using Bytes = std::vector<unsigned char>;

RObject<CMemoryStream> StreamOf(const Bytes& bytes) {
    RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return RObject<CMemoryStream>(new CMemoryStream(array));
}

void Append(Bytes& file, const Bytes& more) {
    file.insert(file.end(), more.begin(), more.end());
}

Bytes Written(CMpeg2TransportPacket* packet) {
    RObject<CMemoryStream> stream(new CMemoryStream());
    EXPECT_EQ(RESULT_OK, packet->Write(stream));
    return Bytes(stream->GetData(), stream->GetData() + stream->GetLength());
}

template <typename Table> Bytes TablePackets(Table& table) {
    EXPECT_EQ(RESULT_OK, table.Fragment());
    Bytes bytes;
    table.ResetPackets();
    while (table.NextPacket()) {
        RObject<CMpeg2TransportPacket> packet(table.GetPacket());
        Append(bytes, Written(packet));
    }
    return bytes;
}

// An association table listing (program_number, PMT PID) pairs.
Bytes Pat(unsigned short tsId, const std::vector<std::pair<unsigned short, unsigned short>>& programs) {
    CMpeg2ProgramAssociationTable table;
    RObject<CMpeg2ProgramAssociationSection> section(new CMpeg2ProgramAssociationSection());
    section->SetStreamIdentifier(tsId);
    for (const auto& p : programs)
        section->AddElement(
            RObject<CMpeg2ProgramAssociationElement>(new CMpeg2ProgramAssociationElement(p.first, p.second)));
    table.AddSection(section);
    return TablePackets(table);
}

// A program map listing (stream_type, PID) pairs.
Bytes Pmt(unsigned short pid, unsigned short program, unsigned short pcrPid,
          const std::vector<std::pair<unsigned char, unsigned short>>& elements) {
    CMpeg2ProgramMapTable table(pid);
    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection(program));
    section->SetProgramClockReferencePacketIdentifier(pcrPid);
    for (const auto& e : elements) {
        RObject<CMpeg2ProgramMapElement> element;
        section->AddElement(element);
        element->SetStreamType(e.first);
        element->SetPacketIdentifier(e.second);
    }
    table.AddSection(section);
    return TablePackets(table);
}

Bytes PcrPacket(unsigned short pid, long long base, int extension = 0) {
    CMpeg2TransportPacket packet;
    packet.SetPacketIdentifier(pid);
    packet.SetProgramClockReference(base, extension);
    packet.SetAdaptationFieldControl(2);
    return Written(&packet);
}

Bytes NullPackets(int count) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        CMpeg2TransportPacket packet;
        Append(bytes, Written(&packet));
    }
    return bytes;
}

unsigned short Short(CMpeg2TransportContainerReader& reader, const char* key) {
    unsigned short value = 0xFFFF;
    reader.GetProperty(key, value);
    return value;
}

// The clock duration of a file whose program 1 (PMT on 0x100) keeps its
// PCR on 0x101, with the PCR values (90 kHz base, extension) given for the
// start and the end, null packets between.
long long ClockDuration(const std::vector<std::pair<long long, int>>& head,
                        const std::vector<std::pair<long long, int>>& tail) {
    Bytes file = Pat(1, {{1, 0x100}});
    Append(file, Pmt(0x100, 1, 0x101, {{0x02, 0x101}}));
    for (const auto& pcr : head)
        Append(file, PcrPacket(0x101, pcr.first, pcr.second));
    Append(file, NullPackets(8));
    for (const auto& pcr : tail)
        Append(file, PcrPacket(0x101, pcr.first, pcr.second));
    CMpeg2TransportContainerReader reader;
    RObject<CMemoryStream> stream = StreamOf(file);
    EXPECT_EQ(RESULT_OK, reader.SetStream(stream));
    EXPECT_EQ(RESULT_OK, reader.SelectProgram());
    EXPECT_EQ(RESULT_OK, reader.SelectElementaryStreams());
    EXPECT_EQ(0x101, reader.GetClockPacketIdentifier());
    EXPECT_EQ(RESULT_OK, reader.MeasureDuration());
    return reader.GetClockDuration();
}

} // namespace

TEST(Mpeg2TsReader, ProbeScoresByPacketSpacing) {
    const Bytes two = NullPackets(2);
    Bytes prefixed; // 192-byte packets: a 4-byte prefix before each
    Bytes padded;   // 204-byte packets: 16 bytes after each
    for (int i = 0; i < 2; ++i) {
        Append(prefixed, {0x00, 0x00, 0x00, 0x00});
        Append(prefixed, NullPackets(1));
        Append(padded, NullPackets(1));
        Append(padded, Bytes(16, 0x00));
    }
    const struct {
        const char* name;
        Bytes bytes;
        int score;
    } cases[] = {
        {"188", two, 128},  {"192", prefixed, 128},
        {"204", padded, 0}, {"one packet", NullPackets(1), 0},
        {"nothing", {}, 0}, {"no sync", Bytes(400, 0x00), 0},
    };
    for (const auto& c : cases) {
        CMpeg2TransportContainerReader reader;
        RObject<CMemoryStream> stream = StreamOf(c.bytes);
        EXPECT_EQ(c.score, reader.Validate(stream)) << c.name;
    }
    CMpeg2TransportContainerReader reader;
    EXPECT_STREQ("Mpeg2 Transport Container Reader", reader.GetFormatName());
    EXPECT_EQ(FourCharCode("m2ts"), reader.GetType());
    EXPECT_NE(nullptr, ComponentCatalogue::Find(ComponentKind::ContainerReader,
                                                CMpeg2TransportContainerReader::ComponentID));
}

TEST(Mpeg2TsReader, VideoReferenceTakesOneByte) {
    CMpeg2TransportContainerReader reader;
    EXPECT_FALSE(reader.GetVideoReference());
    const unsigned char on = 1;
    EXPECT_EQ(RESULT_OK, reader.SetProperty("video_reference", 1, &on));
    EXPECT_TRUE(reader.GetVideoReference());
    const unsigned char two[2] = {0, 0};
    EXPECT_EQ(RESULT_ERROR, reader.SetProperty("video_reference", 2, two));
    EXPECT_TRUE(reader.GetVideoReference());
}

TEST(Mpeg2TsReader, TheProgramWhoseMapComesFirstIsChosen) {
    // Program 0 (the network PID) comes first but is never a program; of
    // programs 1 and 2 the map of 2 is met first.
    Bytes file = Pat(0x1234, {{0, 0x010}, {1, 0x100}, {2, 0x200}});
    Append(file, Pmt(0x010, 0, 0x1FFF, {}));
    Append(file, Pmt(0x200, 2, 0x201, {{0x02, 0x201}, {0x04, 0x202}, {0x81, 0x203}, {0x0F, 0x204}}));
    Append(file, Pmt(0x100, 1, 0x101, {{0x02, 0x101}}));
    CMpeg2TransportContainerReader reader;
    RObject<CMemoryStream> stream = StreamOf(file);
    ASSERT_EQ(RESULT_OK, reader.SetStream(stream));
    ASSERT_EQ(RESULT_OK, reader.SelectProgram());
    EXPECT_EQ(2, reader.GetProgramNumber());
    EXPECT_EQ(0x1234, Short(reader, "mpeg2.ts.id"));
    EXPECT_EQ(2, Short(reader, "mpeg2.ts.program_number"));
    EXPECT_EQ(0x200, Short(reader, "mpeg2.ts.pmt_pid"));
    EXPECT_EQ(0x201, Short(reader, "mpeg2.ts.pcr_pid"));
    ASSERT_EQ(RESULT_OK, reader.SelectElementaryStreams());
    // MPEG audio, AC-3 and AAC each give an audio medium, in map order.
    EXPECT_EQ(1, reader.GetVideoMediaCount());
    EXPECT_EQ(3, reader.GetAudioMediaCount());
    RObject<CMpeg2TransportAudioReader> aac(reader.GetAudioReader(2));
    EXPECT_EQ(0x204, aac->GetPacketIdentifier());
    RObject<CMpeg2TransportVideoReader> video(reader.GetVideoReader());
    EXPECT_EQ(0x201, video->GetPacketIdentifier());
    RObject<CMpeg2TransportAudioReader> ac3(reader.GetAudioReader(1));
    EXPECT_EQ(0x203, ac3->GetPacketIdentifier());

    // No association table, or none of its programs' maps: the end of the file.
    const Bytes noPat = NullPackets(4);
    Bytes noPmt = Pat(1, {{1, 0x100}});
    Append(noPmt, NullPackets(3));
    for (const Bytes* bytes : std::vector<const Bytes*>{&noPat, &noPmt}) {
        CMpeg2TransportContainerReader empty;
        RObject<CMemoryStream> s = StreamOf(*bytes);
        ASSERT_EQ(RESULT_OK, empty.SetStream(s));
        EXPECT_EQ(RESULT_END_OF_STREAM, empty.SelectProgram());
    }
    CMpeg2TransportContainerReader unselected;
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, unselected.SelectElementaryStreams());
}

TEST(Mpeg2TsReader, ClockDurationAcrossWrapAndDiscontinuity) {
    const long long top = (1LL << 33) - 1;
    // Confirmed pairs less than a second apart at either end.
    EXPECT_EQ(90000LL * 300 * 10,
              ClockDuration({{90000, 0}, {90300, 0}}, {{90000 * 11 - 900, 0}, {90000 * 11, 0}}));
    // The counter wraps between start and end.
    EXPECT_EQ(5001LL * 300, ClockDuration({{top, 0}, {top, 1}}, {{4999, 0}, {5000, 0}}));
    // Far less than half the range backwards: a discontinuity, no duration.
    EXPECT_EQ(0, ClockDuration({{1000000, 0}, {1000001, 0}}, {{4, 0}, {5, 0}}));
    // No PCR at the end: no duration either.
    EXPECT_EQ(0, ClockDuration({{1000, 0}, {1001, 0}}, {}));
}

TEST(Mpeg2TsReader, ClockSearchPassesOverADamagedTailOnce) {
    // Ten seconds between the clock pairs, then a packet flagged with
    // transport errors and a long run without a sync byte: the backward
    // search passes over the run and the broken packet and still finds the
    // last clock.
    Bytes file = Pat(1, {{1, 0x100}});
    Append(file, Pmt(0x100, 1, 0x101, {{0x02, 0x101}}));
    Append(file, PcrPacket(0x101, 90000));
    Append(file, PcrPacket(0x101, 90300));
    Append(file, NullPackets(4000));
    Append(file, PcrPacket(0x101, 90000 * 11 - 900));
    Append(file, PcrPacket(0x101, 90000 * 11));
    Bytes broken = NullPackets(1);
    broken[1] |= 0x80;
    Append(file, broken);
    Append(file, Bytes(250000, 0x00));
    CMpeg2TransportContainerReader reader;
    RObject<CMemoryStream> stream = StreamOf(file);
    ASSERT_EQ(RESULT_OK, reader.SetStream(stream));
    ASSERT_EQ(RESULT_OK, reader.SelectProgram());
    ASSERT_EQ(RESULT_OK, reader.SelectElementaryStreams());
    ASSERT_EQ(RESULT_OK, reader.MeasureDuration());
    EXPECT_EQ(90000LL * 300 * 10, reader.GetClockDuration());
}

TEST(Mpeg2TsReader, ClockSearchesGoOnPastTheBytesReadAtOnce) {
    // The clock pairs lie just past the first and just before the last 256 KiB, one of their
    // packets across the edge or beside it: each search takes up on the stream where the bytes
    // it read at once end, and finds the same clocks.
    const int edge = 256 * 1024 / 188;
    for (int nulls = edge - 8; nulls <= edge + 4; ++nulls) {
        SCOPED_TRACE(nulls);
        Bytes file = Pat(1, {{1, 0x100}});
        Append(file, Pmt(0x100, 1, 0x101, {{0x02, 0x101}}));
        Append(file, NullPackets(nulls));
        Append(file, PcrPacket(0x101, 90000));
        Append(file, PcrPacket(0x101, 90300));
        Append(file, NullPackets(4000));
        Append(file, PcrPacket(0x101, 90000 * 11 - 900));
        Append(file, PcrPacket(0x101, 90000 * 11));
        Append(file, NullPackets(nulls));
        CMpeg2TransportContainerReader reader;
        RObject<CMemoryStream> stream = StreamOf(file);
        ASSERT_EQ(RESULT_OK, reader.SetStream(stream));
        ASSERT_EQ(RESULT_OK, reader.SelectProgram());
        ASSERT_EQ(RESULT_OK, reader.SelectElementaryStreams());
        ASSERT_EQ(RESULT_OK, reader.MeasureDuration());
        EXPECT_EQ(90000LL * 300 * 10, reader.GetClockDuration());
    }
}

// ---- files written by ffmpeg

namespace {

using Packet = Mpeg2TsProbe::ProbedPacket;

std::vector<Packet> ProbePackets(const std::string& path, const char* kind) {
    return Mpeg2TsProbe::Packets(path, kind, false);
}

class Mpeg2TsIndexTest : public ::testing::Test {
protected:
    std::string Make(const std::string& name, const std::string& options, const char* seconds = "2") {
        const std::string path = folder.Path(name);
        MediaTest::MadeFile("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
                            "-i sine=frequency=440:sample_rate=48000 -t " +
                                std::string(seconds) + " -ac 2 -c:v mpeg2video -bf 2 -g 12 " + options +
                                " -f mpegts \"$OUT\"",
                            path);
        return path;
    }

    RObject<CMpeg2TransportContainerReader> Open(const std::string& path) {
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
        EXPECT_EQ(RESULT_OK, reader->SetContext(context));
        return reader;
    }

    MediaTest::TempFolder folder{"mpeg2tsindex"};
};

int DataLength(CMediaSample* sample) {
    CMpegPacketizedContainerDataReference* reference = ReferenceOf(sample);
    return reference != nullptr ? reference->GetLength() : -1;
}

} // namespace

TEST_F(Mpeg2TsIndexTest, VideoAndAudioMatchTheProbe) {
    struct Case {
        const char* name;
        const char* codec;
        uint32_t format;
        int frames;
        unsigned short videoPid;
    };
    const Case cases[] = {
        {"mp2.ts", "-c:a mp2 -b:a 192k", FourCharCode("mpga"), 1152, 0x100},
        {"ac3.ts", "-c:a ac3 -b:a 192k", FourCharCode("ac-3"), 1536, 0x100},
        // AC-3 as DVB signals it: private data with an AC-3 descriptor.
        {"dvbac3.ts", "-c:a ac3 -b:a 192k -mpegts_flags system_b", FourCharCode("ac-3"), 1536, 0x100},
        // 192-byte packets: a time code before each.
        {"ac3.m2ts", "-c:a ac3 -b:a 192k -mpegts_m2ts_mode 1", FourCharCode("ac-3"), 1536, 0x1011},
    };
    for (const Case& c : cases) {
        const std::string path = Make(c.name, c.codec);
        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex()) << c.name;
        ASSERT_EQ(1, reader->GetVideoMediaCount()) << c.name;
        ASSERT_EQ(1, reader->GetAudioMediaCount()) << c.name;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        ASSERT_NE(nullptr, video);
        ASSERT_NE(nullptr, audio);
        EXPECT_EQ(FourCharCode("mp2v"), video->GetFormat()) << c.name;
        EXPECT_EQ(320, video->GetWidth());
        EXPECT_EQ(240, video->GetHeight());
        ASSERT_GT(video->GetFrameDuration(), 0);
        EXPECT_EQ(25, video->GetTimeScale() / video->GetFrameDuration());
        EXPECT_EQ(c.format, audio->GetFormat()) << c.name;
        EXPECT_EQ(48000, audio->GetSampleRate());
        EXPECT_EQ(2, audio->GetChannels());
        // About the two seconds the streams last; each medium's own is checked against its samples below.
        const double seconds = static_cast<double>(video->GetDuration()) / video->GetTimeScale();
        EXPECT_GT(seconds, 1.8) << c.name;
        EXPECT_LT(seconds, 2.3) << c.name;
        unsigned short pid = 0;
        EXPECT_EQ(2, video->GetProperty(MediaProperty::Mpeg2TransportStreamPid, pid));
        EXPECT_EQ(c.videoPid, pid) << c.name;

        const AllSamples all = ReadAll(reader);
        const std::vector<Packet> vprobe = ProbePackets(path, "v:0");
        const std::vector<Packet> aprobe = ProbePackets(path, "a:0");
        const long long reference = reader->GetReferencePresentationTimestamp();
        long long firstVideoPts = LLONG_MAX;
        for (const Packet& p : vprobe)
            firstVideoPts = std::min(firstVideoPts, p.pts);
        // The earliest start of all media.
        EXPECT_EQ(std::min(firstVideoPts, aprobe[0].pts), reference) << c.name;

        // Video: a gap up to the first picture, then one sample per packet.
        const auto pictures = Real(all.video);
        ASSERT_EQ(vprobe.size(), pictures.size()) << c.name;
        const int64_t scale = video->GetTimeScale();
        const long long gap = (firstVideoPts - reference) * scale / 90000;
        EXPECT_EQ(gap > 0 ? pictures.size() + 1 : pictures.size(), all.video.size()) << c.name;
        if (gap > 0) {
            ASSERT_FALSE(all.video[0]->HasDataReference()) << c.name;
            EXPECT_EQ(gap, all.video[0]->GetDuration()) << c.name;
        }
        int64_t decode = 0;
        std::vector<long long> shown;
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(vprobe[i].size, DataLength(pictures[i])) << c.name << " " << i;
            EXPECT_EQ(vprobe[i].key, pictures[i]->GetPictureType() == 0) << c.name << " " << i;
            shown.push_back((decode + pictures[i]->GetCompositionOffset()) * 90000 / scale);
            decode += pictures[i]->GetDuration();
        }
        // Display times from the composition offsets, relative to the first
        // picture's, are the probe's PTS relative to its first.
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(vprobe[i].pts - vprobe[0].pts, shown[i] - shown[0]) << c.name << " " << i;

        // Audio: every frame, the same sizes, a frame count each.
        const auto frames = Real(all.audio[0]);
        long long offset = (aprobe[0].pts - reference) * 48000 / 90000;
        size_t dropped = 0;
        while (offset < 0) {
            offset += c.frames;
            ++dropped;
        }
        ASSERT_EQ(aprobe.size() - dropped, frames.size()) << c.name;
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(aprobe[i + dropped].size, DataLength(frames[i])) << c.name << " " << i;
            EXPECT_EQ(c.frames, frames[i]->GetDuration()) << c.name;
        }
        // Each medium declares what its samples span from the reference: its gap and every sample.
        int64_t videoSpan = 0, audioSpan = 0;
        for (const auto& sample : all.video)
            videoSpan += sample->GetDuration();
        for (const auto& sample : all.audio[0])
            audioSpan += sample->GetDuration();
        EXPECT_EQ(videoSpan, video->GetDuration()) << c.name;
        EXPECT_EQ(audioSpan, audio->GetDuration()) << c.name;

        // Bytes read back: the picture starts with a start code, the frame
        // with its sync word, each as long as the probe says.
        for (size_t i : {size_t(0), size_t(1), pictures.size() - 1}) {
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadVideoData(0, ReferenceOf(pictures[i]), data)) << c.name << i;
            RObject<CMemoryDataReference> held(data);
            const Bytes bytes = Loaded(data);
            ASSERT_EQ(static_cast<size_t>(vprobe[i].size), bytes.size()) << c.name << " " << i;
            EXPECT_TRUE(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) << c.name << " " << i;
        }
        for (size_t i : {size_t(0), size_t(1), frames.size() - 1}) {
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadAudioData(0, ReferenceOf(frames[i]), data)) << c.name << i;
            RObject<CMemoryDataReference> held(data);
            const Bytes bytes = Loaded(data);
            ASSERT_EQ(static_cast<size_t>(aprobe[i + dropped].size), bytes.size()) << c.name << " " << i;
            if (c.format == FourCharCode("ac-3"))
                EXPECT_TRUE(bytes[0] == 0x0B && bytes[1] == 0x77) << c.name;
            else
                EXPECT_TRUE(bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) << c.name;
        }
        // A second frame of the same PES packet: the first is parsed and skipped.
        for (size_t i = 1; i < frames.size(); ++i) {
            CMpegPacketizedContainerDataReference* a = ReferenceOf(frames[i - 1]);
            CMpegPacketizedContainerDataReference* b = ReferenceOf(frames[i]);
            if (a->GetPosition() != b->GetPosition()) continue;
            ASSERT_GT(b->GetOffset(), a->GetOffset());
            CMemoryDataReference* data = nullptr;
            ASSERT_EQ(RESULT_OK, reader->ReadAudioData(0, b, data)) << c.name;
            RObject<CMemoryDataReference> held(data);
            EXPECT_EQ(static_cast<size_t>(b->GetLength()), Loaded(data).size()) << c.name;
            break;
        }
        EXPECT_EQ(RESULT_OK, reader->EndIndex()) << c.name;
    }
}

TEST_F(Mpeg2TsIndexTest, BadReferencesAndIndexesAreRefused) {
    const std::string path = Make("refs.ts", "-c:a mp2");
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    CVideoSample* none = nullptr;
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadVideoSample(1, none));
    CAudioSample* noAudio = nullptr;
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadAudioSample(1, noAudio));
    const AllSamples all = ReadAll(reader);
    const auto pictures = Real(all.video);
    ASSERT_GT(pictures.size(), 3u);
    CMpegPacketizedContainerDataReference* real = ReferenceOf(pictures[2]);
    CMemoryDataReference* data = nullptr;

    // Inside a picture: no sample begins there.
    RObject<CMpegPacketizedContainerDataReference> shifted(new CMpegPacketizedContainerDataReference(
        real->GetPosition(), real->GetLength(), real->GetOffset() + 1));
    EXPECT_EQ(RESULT_ERROR, reader->ReadVideoData(0, shifted, data));
    EXPECT_EQ(nullptr, data);
    // A packet of the PID that starts no PES packet: the first sample met
    // begins elsewhere.
    RObject<CMpegPacketizedContainerDataReference> moved(new CMpegPacketizedContainerDataReference(
        real->GetPosition() + 188, real->GetLength(), real->GetOffset()));
    EXPECT_EQ(RESULT_ERROR, reader->ReadVideoData(0, moved, data));
    EXPECT_EQ(nullptr, data);
    // Past the end of the file.
    RObject<CMpegPacketizedContainerDataReference> beyond(new CMpegPacketizedContainerDataReference(
        static_cast<int64_t>(MediaTest::ReadFile(path).size()) + 1000, 10, 0));
    EXPECT_EQ(RESULT_ERROR, reader->ReadVideoData(0, beyond, data));
    RObject<CContainerDataReference> plain(new CContainerDataReference(0, 4));
    EXPECT_EQ(RESULT_TYPE_MISMATCH, reader->ReadVideoData(0, plain, data));
    EXPECT_EQ(RESULT_TYPE_MISMATCH, reader->ReadAudioData(0, plain, data));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, reader->ReadVideoData(0, nullptr, data));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadVideoData(1, real, data));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadAudioData(1, real, data));
    // An audio reference handed to the video reader names no picture.
    EXPECT_EQ(RESULT_ERROR, reader->ReadVideoData(0, ReferenceOf(Real(all.audio[0])[1]), data));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, VideoReferenceDropsAudioBeforeTheFirstPicture) {
    const std::string path = Make("vref.ts", "-c:a ac3");
    const std::vector<Packet> vprobe = ProbePackets(path, "v:0");
    const std::vector<Packet> aprobe = ProbePackets(path, "a:0");
    long long firstVideoPts = LLONG_MAX;
    for (const Packet& p : vprobe)
        firstVideoPts = std::min(firstVideoPts, p.pts);
    ASSERT_LT(aprobe[0].pts, firstVideoPts); // what makes this case

    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    const unsigned char on = 1;
    ASSERT_EQ(RESULT_OK, reader->SetProperty("video_reference", 1, &on));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_EQ(firstVideoPts, reader->GetReferencePresentationTimestamp());
    const AllSamples all = ReadAll(reader);
    // No gap before the video; audio frames that start before it are dropped,
    // and what the last dropped frame overshoots becomes an audio gap.
    ASSERT_FALSE(all.video.empty());
    EXPECT_TRUE(all.video[0]->HasDataReference());
    long long offset = (aprobe[0].pts - firstVideoPts) * 48000 / 90000;
    size_t dropped = 0;
    while (offset < 0) {
        offset += 1536;
        ++dropped;
    }
    ASSERT_GT(dropped, 0u);
    const auto& audio = all.audio[0];
    ASSERT_FALSE(audio.empty());
    size_t first = 0;
    if (offset > 0) {
        EXPECT_FALSE(audio[0]->HasDataReference());
        EXPECT_EQ(offset, audio[0]->GetDuration());
        first = 1;
    }
    EXPECT_EQ(aprobe.size() - dropped, audio.size() - first);
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, FirstProgramOfSeveral) {
    const std::string path = folder.Path("programs.ts");
    MediaTest::RunCommand(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi "
        "-i sine=frequency=440:sample_rate=48000 -t 1 -map 0:v -map 1:a -map 0:v -map 1:a -ac 2 "
        "-c:v mpeg2video -c:a:0 mp2 -c:a:1 ac3 -program program_num=7:st=0:st=1 "
        "-program program_num=9:st=2:st=3 -f mpegts '" +
        path + "'");
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    // ffmpeg writes the maps in program order: program 7's comes first.
    const std::string programs = MediaTest::RunCommand(
        "ffprobe -v error -show_entries program=program_num,pmt_pid -of csv=p=0 '" + path + "'");
    unsigned short number = 0, pmtPid = 0;
    reader->GetProperty("mpeg2.ts.program_number", number);
    reader->GetProperty("mpeg2.ts.pmt_pid", pmtPid);
    EXPECT_EQ(7, number);
    EXPECT_NE(std::string::npos, programs.find("7," + std::to_string(pmtPid))) << programs;
    ASSERT_EQ(1, reader->GetVideoMediaCount());
    ASSERT_EQ(1, reader->GetAudioMediaCount());
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(FourCharCode("mpga"), audio->GetFormat());
    const AllSamples all = ReadAll(reader);
    EXPECT_EQ(ProbePackets(path, "v:0").size(), Real(all.video).size());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, TimestampsThatWrapKeepTheDurationAndEverySample) {
    // Timestamps kept as given, starting half a second before the 33-bit
    // counters wrap.
    const std::string path = Make("wrap.ts", "-c:a mp2 -output_ts_offset 95443.2 -mpegts_copyts 1");
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_GT(reader->GetReferencePresentationTimestamp(), (1LL << 33) - 90000);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    const double seconds = static_cast<double>(video->GetDuration()) / video->GetTimeScale();
    EXPECT_GT(seconds, 1.8);
    EXPECT_LT(seconds, 2.3);
    const AllSamples all = ReadAll(reader);
    const auto pictures = Real(all.video);
    EXPECT_EQ(ProbePackets(path, "v:0").size(), pictures.size());
    EXPECT_EQ(ProbePackets(path, "a:0").size(), Real(all.audio[0]).size());
    // No sample takes the wrap for a jump of 2^33 ticks.
    for (const auto& picture : pictures)
        EXPECT_EQ(video->GetFrameDuration(), picture->GetDuration());
    if (!all.video.empty() && !all.video[0]->HasDataReference()) {
        EXPECT_LT(all.video[0]->GetDuration(), video->GetTimeScale());
    }
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, AudioJustBeforeTheWrapAlignsToVideoJustAfterIt) {
    // The video starts 208 ticks after the 33-bit counter wraps and the audio
    // 480 ticks before the video, so before the wrap. Aligned to the video,
    // the audio starts a little early, not 2^33 ticks late.
    const std::string path = Make("straddle.ts", "-c:a ac3 -output_ts_offset 95443.72 -mpegts_copyts 1");
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    const unsigned char on = 1;
    ASSERT_EQ(RESULT_OK, reader->SetProperty("video_reference", 1, &on));
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_LT(reader->GetReferencePresentationTimestamp(), 90000);
    const AllSamples all = ReadAll(reader);
    ASSERT_FALSE(all.video.empty());
    EXPECT_TRUE(all.video[0]->HasDataReference());
    const auto& audio = all.audio[0];
    ASSERT_FALSE(audio.empty());
    // One frame starts before the picture and is dropped; what it overshoots
    // is a gap shorter than a frame.
    EXPECT_FALSE(audio[0]->HasDataReference());
    EXPECT_GT(audio[0]->GetDuration(), 0);
    EXPECT_LT(audio[0]->GetDuration(), 1536);
    EXPECT_EQ(ProbePackets(path, "a:0").size() - 1, Real(audio).size());
    EXPECT_EQ(ProbePackets(path, "v:0").size(), Real(all.video).size());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, DamagedFilesEndWithoutHanging) {
    const std::string path = Make("whole.ts", "-c:a mp2", "3");
    const Bytes whole = MediaTest::ReadFile(path);
    const size_t wholeVideo = ProbePackets(path, "v:0").size();

    struct Case {
        const char* name;
        Bytes bytes;
        bool opens;
    };
    std::vector<Case> cases;
    // Cut in the middle of a packet.
    cases.push_back({"cut.ts",
                     Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 6 / 10 + 37)),
                     true});
    // A run of garbage in the middle: the packet search loses the sync.
    Bytes garbage = whole;
    for (size_t i = whole.size() / 2; i < whole.size() / 2 + 1000; ++i)
        garbage[i] = static_cast<unsigned char>(i * 7 + 1);
    cases.push_back({"garbage.ts", garbage, true});
    // Packets marked with transport errors and broken continuity from the middle on.
    Bytes errors = whole;
    for (size_t at = (whole.size() / 2 / 188) * 188; at + 188 <= whole.size(); at += 188 * 5) {
        errors[at + 1] |= 0x80;
        errors[at + 3 + 188] ^= 0x05;
    }
    cases.push_back({"errors.ts", errors, true});
    // Only the tables and a few packets: fewer than a sample of any medium.
    cases.push_back({"tables.ts", Bytes(whole.begin(), whole.begin() + 188 * 3), false});
    // A sync byte every 188 bytes but nothing else: no association table.
    Bytes blank(188 * 50, 0xFF);
    for (size_t at = 0; at < blank.size(); at += 188) {
        blank[at] = 0x47;
        blank[at + 1] = 0x1F;
        blank[at + 3] = 0x10;
    }
    cases.push_back({"blank.ts", blank, false});

    for (const Case& c : cases) {
        const std::string damaged = folder.Path(c.name);
        MediaTest::WriteFile(damaged, c.bytes);
        RObject<CMpeg2TransportContainerReader> reader = Open(damaged);
        const int result = reader->BeginIndex();
        if (!c.opens) {
            EXPECT_EQ(RESULT_END_OF_STREAM, result) << c.name;
            continue;
        }
        ASSERT_EQ(RESULT_OK, result) << c.name;
        const AllSamples all = ReadAll(reader);
        const auto pictures = Real(all.video);
        EXPECT_GT(pictures.size(), 10u) << c.name;
        EXPECT_LE(pictures.size(), wholeVideo) << c.name;
        // The last sample is read back from what the file still holds.
        CMemoryDataReference* data = nullptr;
        const int read = reader->ReadVideoData(0, ReferenceOf(pictures.back()), data);
        RObject<CMemoryDataReference> held(data);
        if (read == RESULT_OK) {
            EXPECT_EQ(static_cast<size_t>(DataLength(pictures.back())), Loaded(data).size()) << c.name;
        }
        EXPECT_EQ(RESULT_OK, reader->EndIndex()) << c.name;
    }
}

TEST_F(Mpeg2TsIndexTest, ShortFileOpensAndEndingEarlyStopsTheThread) {
    // Fewer pictures than the start search waits for.
    const std::string shortPath = Make("short.ts", "-c:a mp2", "0.2");
    RObject<CMpeg2TransportContainerReader> brief = Open(shortPath);
    ASSERT_EQ(RESULT_OK, brief->BeginIndex());
    const AllSamples few = ReadAll(brief);
    EXPECT_EQ(ProbePackets(shortPath, "v:0").size(), Real(few.video).size());
    EXPECT_EQ(RESULT_OK, brief->EndIndex());

    const std::string path = Make("early.ts", "-c:a ac3", "4");
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    // Nothing is read: the thread blocks on full queues or ends, and
    // EndIndex must not hang.
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
    EXPECT_FALSE(reader->IsReady());
    // Indexing again finds the same media, not a second set.
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_EQ(1, reader->GetVideoMediaCount());
    EXPECT_EQ(1, reader->GetAudioMediaCount());
    const AllSamples all = ReadAll(reader);
    EXPECT_EQ(ProbePackets(path, "v:0").size(), Real(all.video).size());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, ChosenByProbeAmongRegisteredReaders) {
    const std::string path = Make("probe.ts", "-c:a mp2", "0.5");
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    CStream* opened = nullptr;
    ASSERT_EQ(RESULT_OK, reader->SetContext(context));
    ASSERT_EQ(RESULT_OK, reader->OpenStream(opened));
    RObject<CStream> held(opened);
    EXPECT_EQ(128, reader->Validate(opened));
}

TEST_F(Mpeg2TsIndexTest, EtvDataAndAnAudioPidWithoutPackets) {
    // MPEG audio from ffmpeg carried on PID 0x101 next to two data
    // elements of stream_type 0xC0, only the first registered as ETV, and
    // an audio PID that carries nothing: once the first audio has more
    // than 256 frames the empty one is dropped.
    const std::string raw = folder.Path("tone.mp2");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=8 "
                          "-ac 2 -c:a mp2 -b:a 192k -f mp2 '" +
                          raw + "'");
    const Bytes tone = MediaTest::ReadFile(raw);
    ASSERT_GT(tone.size(), 576u * 300);

    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection(1));
    section->SetProgramClockReferencePacketIdentifier(0x101);
    RObject<CMpeg2ProgramMapElement> audio, etv, other;
    section->AddElement(audio);
    audio->SetStreamType(0x04);
    audio->SetPacketIdentifier(0x101);
    section->AddElement(etv);
    etv->SetStreamType(0xC0);
    etv->SetPacketIdentifier(0x102);
    RObject<CMpeg2RegistrationDescriptor> registration(new CMpeg2RegistrationDescriptor());
    registration->SetFormatIdentifier(FourCharCode("ETV1"));
    etv->AddDescriptor(registration);
    section->AddElement(other);
    other->SetStreamType(0xC0);
    other->SetPacketIdentifier(0x103);
    RObject<CMpeg2ProgramMapElement> silent;
    section->AddElement(silent);
    silent->SetStreamType(0x03);
    silent->SetPacketIdentifier(0x104);
    CMpeg2ProgramMapTable map(0x100);
    map.AddSection(section);

    Bytes file = Pat(1, {{1, 0x100}});
    Append(file, TablePackets(map));
    CMpeg2TransportStream carrier(section, audio);
    // Four frames of 576 bytes a PES packet, 2,160 ticks a frame.
    const size_t chunk = 576 * 4;
    for (size_t at = 0, n = 0; at < tone.size(); at += chunk, ++n) {
        RObject<CMpeg2ElementaryPacket> pes(new CMpeg2ElementaryPacket(0xC0));
        const size_t length = std::min(chunk, tone.size() - at);
        RObject<CByteArray> payload(new CByteArray(tone.data() + at, static_cast<int>(length)));
        pes->SetPayload(payload);
        pes->SetPresentationTimestamp(90000 + static_cast<long long>(n) * 4 * 2160);
        ASSERT_EQ(RESULT_OK, carrier.Fragment(pes));
        carrier.ResetTransportPackets();
        while (carrier.NextTransportPacket()) {
            RObject<CMpeg2TransportPacket> packet(carrier.GetTransportPacket());
            if (packet != nullptr) Append(file, Written(packet));
        }
        carrier.ClearTransportPackets();
    }
    const std::string path = folder.Path("etv.ts");
    MediaTest::WriteFile(path, file);

    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    EXPECT_EQ(0, reader->GetVideoMediaCount());
    ASSERT_EQ(1, reader->GetAudioMediaCount());
    RObject<CMpeg2TransportAudioReader> kept(reader->GetAudioReader(0));
    EXPECT_EQ(0x101, kept->GetPacketIdentifier());
    ASSERT_EQ(1, reader->GetSubtitleMediaCount());
    RObject<CSubtitleProperties> data(reader->GetSubtitleProperties(0));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(FourCharCode("ETV1"), data->GetFormat());
    EXPECT_EQ(90000, data->GetTimeScale());
    CString* filePath = nullptr;
    data->GetProperty("file_path", filePath);
    RObject<CString> heldPath(filePath);
    ASSERT_NE(nullptr, filePath);
    EXPECT_STREQ(path.c_str(), filePath->GetChars());
    RObject<CByteArray> descriptors(data->GetProperty("descriptors"));
    ASSERT_NE(nullptr, descriptors);
    EXPECT_EQ((Bytes{5, 4, 'E', 'T', 'V', '1'}),
              Bytes(descriptors->GetData(), descriptors->GetData() + descriptors->GetLength()));
    unsigned short pid = 0;
    data->GetProperty(MediaProperty::Mpeg2TransportStreamPid, pid);
    EXPECT_EQ(0x102, pid);
    EXPECT_EQ(nullptr, reader->GetSubtitleProperties(1));

    // The data medium ends before any sample; the audio is all there.
    CSubtitleSample* none = nullptr;
    EXPECT_EQ(RESULT_OK, reader->ReadSubtitleSample(0, none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadSubtitleSample(1, none));
    const AllSamples all = ReadAll(reader);
    const std::vector<Packet> probed = ProbePackets(path, "a:0");
    ASSERT_EQ(probed.size(), all.audio[0].size());
    for (size_t i = 0; i < probed.size(); ++i)
        EXPECT_EQ(probed[i].size, DataLength(all.audio[0][i])) << i;
    RObject<CContainerDataReference> plain(new CContainerDataReference(0, 4));
    CMemoryDataReference* out = nullptr;
    EXPECT_EQ(RESULT_TYPE_MISMATCH, reader->ReadSubtitleData(0, plain, out));
    EXPECT_EQ(RESULT_INDEX_OUT_OF_RANGE, reader->ReadSubtitleData(1, plain, out));
    EXPECT_EQ(RESULT_ARGUMENT_NULL, reader->ReadSubtitleData(0, nullptr, out));
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

TEST_F(Mpeg2TsIndexTest, EtvPacketsAreTakenByTheEtvStreamAndGiveNoSamples) {
    // MPEG audio on PID 0x101 and ETV data on 0x102 between its packets:
    // timed ETV packets, then a long run of packets without times.
    const std::string raw = folder.Path("tone.mp2");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 "
                          "-ac 2 -c:a mp2 -b:a 192k -f mp2 '" +
                          raw + "'");
    const Bytes tone = MediaTest::ReadFile(raw);
    ASSERT_GT(tone.size(), 576u * 100);

    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection(1));
    section->SetProgramClockReferencePacketIdentifier(0x101);
    RObject<CMpeg2ProgramMapElement> audio, etv;
    section->AddElement(audio);
    audio->SetStreamType(0x04);
    audio->SetPacketIdentifier(0x101);
    section->AddElement(etv);
    etv->SetStreamType(0xC0);
    etv->SetPacketIdentifier(0x102);
    RObject<CMpeg2RegistrationDescriptor> registration(new CMpeg2RegistrationDescriptor());
    registration->SetFormatIdentifier(FourCharCode("ETV1"));
    etv->AddDescriptor(registration);
    CMpeg2ProgramMapTable map(0x100);
    map.AddSection(section);

    Bytes file = Pat(1, {{1, 0x100}});
    Append(file, TablePackets(map));
    CMpeg2TransportStream audioCarrier(section, audio), etvCarrier(section, etv);
    auto put = [&file](CMpeg2TransportStream& carrier, CMpeg2ElementaryPacket* pes) {
        ASSERT_EQ(RESULT_OK, carrier.Fragment(pes));
        carrier.ResetTransportPackets();
        while (carrier.NextTransportPacket()) {
            RObject<CMpeg2TransportPacket> packet(carrier.GetTransportPacket());
            if (packet != nullptr) Append(file, Written(packet));
        }
        carrier.ClearTransportPackets();
    };
    const size_t chunk = 576 * 4;
    int etvPackets = 0;
    for (size_t at = 0, n = 0; at < tone.size(); at += chunk, ++n) {
        RObject<CMpeg2ElementaryPacket> pes(new CMpeg2ElementaryPacket(0xC0));
        const size_t length = std::min(chunk, tone.size() - at);
        RObject<CByteArray> payload(new CByteArray(tone.data() + at, static_cast<int>(length)));
        pes->SetPayload(payload);
        pes->SetPresentationTimestamp(90000 + static_cast<long long>(n) * 4 * 2160);
        put(audioCarrier, pes);
        // Half the file with times, the rest without.
        for (int k = 0; k < 4; ++k, ++etvPackets) {
            RObject<CMpeg2ElementaryPacket> data(new CMpeg2ElementaryPacket(0xC0));
            RObject<CByteArray> bytes(new CByteArray(std::vector<unsigned char>(300, 0xE7).data(), 300));
            data->SetPayload(bytes);
            if (at < tone.size() / 2)
                data->SetPresentationTimestamp(90000 + static_cast<long long>(etvPackets) * 900);
            put(etvCarrier, data);
        }
    }
    const std::string path = folder.Path("etv-data.ts");
    MediaTest::WriteFile(path, file);

    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(1, reader->GetAudioMediaCount());
    ASSERT_EQ(1, reader->GetSubtitleMediaCount());
    RObject<CSubtitleProperties> data(reader->GetSubtitleProperties(0));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(FourCharCode("ETV1"), data->GetFormat());
    RObject<CMpeg2TransportSubtitleReader> medium(reader->GetSubtitleReader(0));
    ASSERT_NE(nullptr, medium);
    RObject<CMpeg2ElementaryStream> parser(medium->GetParser());
    ASSERT_NE(nullptr, parser);
    EXPECT_TRUE(parser->IsType(CMpeg2EtvStream::TypeId));
    CSubtitleSample* none = nullptr;
    EXPECT_EQ(RESULT_OK, reader->ReadSubtitleSample(0, none));
    EXPECT_EQ(nullptr, none);
    // The data between the audio packets leaves every audio frame as the probe sees it.
    const AllSamples all = ReadAll(reader);
    const std::vector<Packet> probed = ProbePackets(path, "a:0");
    ASSERT_EQ(probed.size(), all.audio[0].size());
    for (size_t i = 0; i < probed.size(); ++i)
        EXPECT_EQ(probed[i].size, DataLength(all.audio[0][i])) << i;
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
    // The ETV stream took every packet up to the end and holds none of them.
    parser->ResetPackets();
    EXPECT_FALSE(parser->NextPacket());
}

TEST_F(Mpeg2TsIndexTest, VelaLpcmIsReadAndTrueHdPassedOver) {
    // Vela LPCM on PID 0x101, its PES packets made by its own fragmenter
    // from 200 frames (6,400 bytes) each; stream_type 0x83 with the AC-3
    // descriptor on PID 0x102 is TrueHD and makes no track.
    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection(1));
    section->SetProgramClockReferencePacketIdentifier(0x101);
    RObject<CMpeg2ProgramMapElement> vela, trueHd;
    section->AddElement(vela);
    vela->SetStreamType(0x83);
    vela->SetPacketIdentifier(0x101);
    section->AddElement(trueHd);
    trueHd->SetStreamType(0x83);
    trueHd->SetPacketIdentifier(0x102);
    trueHd->AddDescriptor(RObject<CMpeg2ProgramDescriptor>(new CMpeg2AtscAc3AudioDescriptor()));
    CMpeg2ProgramMapTable map(0x100);
    map.AddSection(section);

    Bytes file = Pat(1, {{1, 0x100}});
    Append(file, TablePackets(map));
    CMpeg2TransportStream carrier(section, vela);
    RObject<CMpeg2VelaPcmStream> fragmenter(new CMpeg2VelaPcmStream());
    const int packets = 300, frames = 200, bytes = frames * CMpeg2VelaPcmSample::kFrameBytes;
    std::vector<Bytes> sent;
    for (int n = 0; n < packets; ++n) {
        Bytes pcm(static_cast<size_t>(bytes));
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<unsigned char>(i * 7 + static_cast<size_t>(n) * 13);
        sent.push_back(pcm);
        RObject<CMpeg2VelaPcmSample> sample(new CMpeg2VelaPcmSample(pcm.data(), bytes));
        ASSERT_EQ(frames, sample->GetSampleFrames());
        sample->SetPresentationTimestamp(90000 + static_cast<long long>(n) * frames * 90000 / 48000);
        ASSERT_EQ(RESULT_OK, fragmenter->FragmentSample(sample));
        fragmenter->ResetPackets();
        ASSERT_TRUE(fragmenter->NextPacket());
        RObject<CMpeg2ElementaryPacket> pes(fragmenter->GetPacket());
        ASSERT_NE(nullptr, pes);
        EXPECT_FALSE(fragmenter->NextPacket());
        EXPECT_EQ(0xC0, pes->GetStreamIdentifier());
        fragmenter->ClearPackets();
        ASSERT_EQ(RESULT_OK, carrier.Fragment(pes));
        carrier.ResetTransportPackets();
        while (carrier.NextTransportPacket()) {
            RObject<CMpeg2TransportPacket> packet(carrier.GetTransportPacket());
            if (packet != nullptr) Append(file, Written(packet));
        }
        carrier.ClearTransportPackets();
    }
    const std::string path = folder.Path("vela.ts");
    MediaTest::WriteFile(path, file);

    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(1, reader->GetAudioMediaCount());
    RObject<CMpeg2TransportAudioReader> kept(reader->GetAudioReader(0));
    EXPECT_EQ(0x101, kept->GetPacketIdentifier());
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(FourCharCode("in32"), audio->GetFormat());
    EXPECT_EQ(48000, audio->GetSampleRate());
    EXPECT_EQ(8, audio->GetChannels());
    EXPECT_EQ(32, audio->GetBitsPerSample());
    EXPECT_EQ(32, audio->GetBytesPerFrame());
    uint32_t transport = 0;
    audio->GetFourProperty(AudioProperty::LpcmTransport, transport);
    EXPECT_EQ(FourCharCode("VELA"), transport);

    const AllSamples all = ReadAll(reader);
    const auto samples = Real(all.audio[0]);
    ASSERT_EQ(static_cast<size_t>(packets), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(frames, samples[i]->GetDuration()) << i;
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadAudioData(0, ReferenceOf(samples[i]), data)) << i;
        RObject<CMemoryDataReference> held(data);
        EXPECT_EQ(sent[i], Loaded(data)) << i;
    }
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

namespace {

unsigned short PidAt(const Bytes& file, size_t at) {
    return static_cast<unsigned short>((file[at + 1] & 0x1F) << 8 | file[at + 2]);
}

bool StartsPes(const Bytes& file, size_t at) {
    return (file[at + 1] & 0x40) != 0;
}

// Where the packet's payload begins.
size_t PayloadAt(const Bytes& file, size_t at) {
    return at + 4 + ((file[at + 3] & 0x20) != 0 ? 1 + file[at + 4] : 0);
}

// Every program map section of the PID rewritten by change (the section's bytes, CRC excluded,
// from its table id), its CRC made again.
void RewriteProgramMap(Bytes& file, unsigned short pmtPid,
                       const std::function<void(unsigned char*, int)>& change) {
    for (size_t at = 0; at + 188 <= file.size(); at += 188) {
        if (PidAt(file, at) != pmtPid || !StartsPes(file, at)) continue;
        const size_t section = PayloadAt(file, at) + 1 + file[PayloadAt(file, at)];
        const int length = 3 + ((file[section + 1] & 0x0F) << 8 | file[section + 2]) - 4;
        change(&file[section], length);
        const uint32_t crc = CMpeg2ProgramInformationStream::UpdateCrc(0xFFFFFFFF, &file[section], length);
        for (int i = 0; i < 4; ++i)
            file[section + static_cast<size_t>(length + i)] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
}

} // namespace

// What multiplexers put in transport streams that the reader must take: a padding PES packet
// (stream id 0xBE, no header of a stream's own) on a track's PID before its first PES packet,
// and AAC in ADTS frames under the stream type of MPEG audio. Each file reads every frame.
TEST_F(Mpeg2TsIndexTest, PaddingPacketsAndAacUnderTheMpegAudioType) {
    const std::string made = Make("aac.ts", "-c:a aac", "1");
    const Bytes original = MediaTest::ReadFile(made);
    const size_t frames = ProbePackets(made, "a:0").size();
    ASSERT_GT(frames, 40u);
    constexpr unsigned short kAudioPid = 0x101;

    Bytes padded = original;
    for (size_t at = 0; at + 188 <= padded.size(); at += 188) {
        if (PidAt(padded, at) != kAudioPid || !StartsPes(padded, at)) continue;
        Bytes padding = {0x47,
                         0x40 | kAudioPid >> 8,
                         kAudioPid & 0xFF,
                         static_cast<unsigned char>(0x10 | ((padded[at + 3] & 0x0F) + 15) % 16),
                         0,
                         0,
                         1,
                         0xBE,
                         0,
                         178};
        padding.resize(188, 0xFF);
        padded.insert(padded.begin() + static_cast<long>(at), padding.begin(), padding.end());
        break;
    }
    Bytes mislabelled = original;
    int relabelled = 0;
    RewriteProgramMap(mislabelled, 0x1000, [&](unsigned char* s, int length) {
        for (int at = 12 + ((s[10] & 0x0F) << 8 | s[11]); at + 5 <= length;
             at += 5 + ((s[at + 3] & 0x0F) << 8 | s[at + 4]))
            if (s[at] == 0x0F) {
                s[at] = 0x04;
                ++relabelled;
            }
    });
    ASSERT_GT(relabelled, 0);

    for (const auto& [name, bytes] :
         {std::pair{"padded.ts", padded}, std::pair{"mislabelled.ts", mislabelled}}) {
        const std::string path = folder.Path(name);
        MediaTest::WriteFile(path, bytes);
        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex()) << name;
        ASSERT_EQ(1, reader->GetAudioMediaCount()) << name;
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(FourCharCode("mp4a"), audio->GetFormat()) << name;
        const AllSamples all = ReadAll(reader);
        EXPECT_EQ(frames, Real(all.audio[0]).size()) << name;
        for (const auto& frame : Real(all.audio[0]))
            EXPECT_EQ(1024, frame->GetDuration()) << name;
        EXPECT_EQ(RESULT_OK, reader->EndIndex()) << name;
    }
}

// A file of a few sound frames and nothing else ends before the start search has seen the
// start of a second PES packet: it opens, with every frame, and declares what they last.
TEST_F(Mpeg2TsIndexTest, AFewFramesOfSoundOpen) {
    const std::string path = folder.Path("few.ts");
    MediaTest::MadeFile("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.1 -c:a mp2 "
                        "-f mpegts \"$OUT\"",
                        path);
    const size_t frames = ProbePackets(path, "a:0").size();
    ASSERT_GT(frames, 2u);
    RObject<CMpeg2TransportContainerReader> reader = Open(path);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    ASSERT_EQ(1, reader->GetAudioMediaCount());
    const AllSamples all = ReadAll(reader);
    EXPECT_EQ(frames, Real(all.audio[0]).size());
    RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
    EXPECT_EQ(static_cast<int64_t>(frames) * 1152, audio->GetDuration());
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
}

namespace {

// The PTS of the PES packet that begins in the transport packet at, -1 without one.
long long PesTimestampAt(const Bytes& file, size_t at) {
    const size_t pes = PayloadAt(file, at);
    if (pes + 14 > at + 188 || file[pes] != 0 || file[pes + 1] != 0 || file[pes + 2] != 1) return -1;
    if ((file[pes + 7] & 0x80) == 0) return -1;
    const unsigned char* b = &file[pes + 9];
    return static_cast<long long>(b[0] & 0x0E) << 29 | static_cast<long long>(b[1]) << 22 |
           static_cast<long long>(b[2] >> 1) << 15 | static_cast<long long>(b[3]) << 7 | b[4] >> 1;
}

// The file without the PES packets of videoPid from the one timed from up to the one timed to,
// and without those of every other elementary PID that begin meanwhile: whole pictures and sound
// frames missing, as where a capture lost its signal.
Bytes WithoutPictures(const Bytes& file, unsigned short videoPid, long long from, long long to) {
    Bytes out;
    bool cutting = false;
    std::map<unsigned short, bool> dropping;
    for (size_t at = 0; at + 188 <= file.size(); at += 188) {
        const unsigned short pid = PidAt(file, at);
        if (pid >= 0x100 && pid < 0x1000 && StartsPes(file, at)) {
            const long long pts = PesTimestampAt(file, at);
            if (pid == videoPid && pts == (from & 0x1FFFFFFFFLL)) cutting = true;
            if (pid == videoPid && pts == (to & 0x1FFFFFFFFLL)) cutting = false;
            dropping[pid] = cutting;
        }
        if (dropping[pid]) continue;
        out.insert(out.end(), file.begin() + static_cast<long>(at),
                   file.begin() + static_cast<long>(at) + 188);
    }
    return out;
}

// What a track presents from its first sample with data on, gaps within included, in seconds.
template <typename T> double Presented(const std::vector<T>& samples, int64_t timeScale) {
    int64_t total = 0;
    bool started = false;
    for (const T& s : samples) {
        started = started || s->HasDataReference();
        if (started) total += s->GetCompositionDuration();
    }
    return static_cast<double>(total) / static_cast<double>(timeScale);
}

// Samples without data after the first with data, and their time in seconds.
template <typename T> std::pair<int, double> GapsWithin(const std::vector<T>& samples, int64_t timeScale) {
    int count = 0;
    int64_t total = 0;
    bool started = false;
    for (const T& s : samples) {
        if (started && !s->HasDataReference()) {
            ++count;
            total += s->GetDuration();
        }
        started = started || s->HasDataReference();
    }
    return {count, static_cast<double>(total) / static_cast<double>(timeScale)};
}

// From the first packet's presentation to the end of the last, as ffprobe gives a stream's
// duration, in seconds; times past a wrap of the counters count on from before it.
double ProbedSpan(const std::vector<Packet>& packets, long long last) {
    long long origin = -1, first = LLONG_MAX, end = LLONG_MIN;
    for (const Packet& p : packets) {
        if (p.pts == -1) continue;
        if (origin < 0) origin = p.pts & 0x1FFFFFFFFLL;
        const long long t = CMpeg2MediaSample::SubtractTimestamp(p.pts & 0x1FFFFFFFFLL, origin);
        first = std::min(first, t);
        end = std::max(end, t + last);
    }
    return static_cast<double>(end - first) / 90000.0;
}

} // namespace

// Pictures and sound missing in the middle of a file: the samples that remain keep their time
// stamps, gaps without data standing for what is missing, so picture and sound stay together
// and each lasts what ffprobe finds. Whole groups of pictures missing, also where the 33-bit
// counters wrap within the gap; and a cut from within one group into another, the second
// group's header lost, so its pictures' numbering repeats the first's.
TEST_F(Mpeg2TsIndexTest, MissingFramesLeaveAGapAtTheirTime) {
    const struct {
        const char* name;
        const char* options;
        bool wholeGroups;
    } cases[] = {
        {"gap.ts", "-c:a mp2", true},
        {"gapwrap.ts", "-c:a mp2 -output_ts_offset 95443.0 -mpegts_copyts 1", true},
        {"gapmidgroup.ts", "-c:a mp2", false},
    };
    for (const auto& c : cases) {
        const std::string whole = Make(std::string("whole") + c.name, c.options, "3");
        const std::vector<Packet> pictures = ProbePackets(whole, "v:0");
        std::vector<long long> keys;
        for (const Packet& p : pictures)
            if (p.key) keys.push_back(p.pts);
        ASSERT_GE(keys.size(), 4u) << c.name;
        ASSERT_GE(pictures.size(), 40u) << c.name;
        // Two groups of 12 pictures and the sound sent meanwhile; or the pictures 19 to 28 in
        // decoding order.
        const long long from = c.wholeGroups ? keys[1] : pictures[19].pts;
        const long long to = c.wholeGroups ? keys[3] : pictures[29].pts;
        const size_t cut = c.wholeGroups ? 24 : 10;
        const std::string path = folder.Path(c.name);
        MediaTest::WriteFile(path, WithoutPictures(MediaTest::ReadFile(whole), 0x100, from, to));
        const std::vector<Packet> left = ProbePackets(path, "v:0");
        const std::vector<Packet> sound = ProbePackets(path, "a:0");
        ASSERT_EQ(pictures.size() - cut, left.size()) << c.name;

        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex()) << c.name;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        const AllSamples all = ReadAll(reader);
        // Where the continuity breaks, the packet being gathered is lost too.
        EXPECT_LE(Real(all.video).size(), left.size()) << c.name;
        EXPECT_GE(Real(all.video).size() + 1, left.size()) << c.name;
        EXPECT_LE(Real(all.audio[0]).size(), sound.size()) << c.name;
        EXPECT_GE(Real(all.audio[0]).size() + 3, sound.size()) << c.name;
        EXPECT_NEAR(ProbedSpan(left, 3600), Presented(all.video, video->GetTimeScale()), 0.041) << c.name;
        EXPECT_NEAR(ProbedSpan(sound, 2160), Presented(all.audio[0], audio->GetSampleRate()), 0.025)
            << c.name;
        const double missing = static_cast<double>(cut) * 0.04;
        const auto videoGaps = GapsWithin(all.video, video->GetTimeScale());
        const auto audioGaps = GapsWithin(all.audio[0], audio->GetSampleRate());
        EXPECT_GE(videoGaps.first, 1) << c.name;
        EXPECT_LE(videoGaps.first, 2) << c.name;
        EXPECT_NEAR(missing, videoGaps.second, 0.041) << c.name;
        EXPECT_EQ(1, audioGaps.first) << c.name;
        EXPECT_NEAR(missing, audioGaps.second, 0.1) << c.name;
        EXPECT_EQ(RESULT_OK, reader->EndIndex()) << c.name;
    }
}

// Two recordings joined whose time base steps back where the second begins (each starting at
// the same time, or the second far earlier): each medium declares what its samples last, both
// recordings' worth, not what the end of the file shows nor nothing.
TEST_F(Mpeg2TsIndexTest, ATimeBaseThatStepsBackDeclaresWhatTheSamplesLast) {
    const std::string early = Make("early.ts", "-c:a aac");
    const std::string again = Make("again.ts", "-c:a aac");
    const std::string late = Make("late.ts", "-c:a aac -output_ts_offset 1000");
    const std::string avc = Make("avc.ts", "-c:v libx264 -c:a aac");
    const struct {
        const char* name;
        const std::string& first;
        const std::string& second;
    } cases[] = {{"same.ts", early, again}, {"back.ts", late, early}, {"avctwice.ts", avc, avc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        MediaTest::RunCommand("cat '" + c.first + "' '" + c.second + "' > '" + path + "'");
        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        const AllSamples all = ReadAll(reader);
        int64_t pictures = 0, sound = 0;
        for (const auto& sample : all.video)
            pictures += sample->GetDuration();
        for (const auto& sample : all.audio[0])
            sound += sample->GetDuration();
        EXPECT_GT(static_cast<double>(pictures) / video->GetTimeScale(), 3.8);
        EXPECT_GT(static_cast<double>(sound) / audio->GetSampleRate(), 3.8);
        // Within a picture, and within a frame of sound.
        EXPECT_NEAR(static_cast<double>(pictures), static_cast<double>(video->GetDuration()),
                    static_cast<double>(video->GetFrameDuration()));
        EXPECT_NEAR(static_cast<double>(sound), static_cast<double>(audio->GetDuration()), 1024.0);
        EXPECT_EQ(RESULT_OK, reader->EndIndex());

        // Through a context that hands out the caller's one stream, the open reads as from the file.
        const Bytes bytes = MediaTest::ReadFile(path);
        RObject<CByteArray> array(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        RObject<CMemoryStream> memory(new CMemoryStream(array));
        RObject<CContainerStreamContext> context(new CContainerStreamContext(memory));
        RObject<CString> listed(new CString("joined.ts"));
        context->AddFileName(listed);
        RObject<CMpeg2TransportContainerReader> given(new CMpeg2TransportContainerReader());
        ASSERT_EQ(RESULT_OK, given->SetContext(context));
        ASSERT_EQ(RESULT_OK, given->BeginIndex());
        RObject<CVideoProperties> givenVideo(given->GetVideoProperties(0));
        RObject<CAudioProperties> givenAudio(given->GetAudioProperties(0));
        EXPECT_EQ(video->GetDuration(), givenVideo->GetDuration());
        EXPECT_EQ(audio->GetDuration(), givenAudio->GetDuration());
        EXPECT_EQ(all.video.size(), ReadAll(given).video.size());
        EXPECT_EQ(RESULT_OK, given->EndIndex());
    }
}

// Two recordings joined, the second with time stamps far later or earlier than the first: a
// new time base, not a gap. The pictures and the sound follow each other as they come, neither
// lasting hours nor less than nothing.
TEST_F(Mpeg2TsIndexTest, TimeStampsThatJumpAreNoGap) {
    const Bytes early = MediaTest::ReadFile(Make("early.ts", "-c:a mp2"));
    const Bytes late = MediaTest::ReadFile(Make("late.ts", "-c:a mp2 -output_ts_offset 1000"));
    const struct {
        const char* name;
        const Bytes& first;
        const Bytes& second;
    } cases[] = {{"forward.ts", early, late}, {"back.ts", late, early}};
    for (const auto& c : cases) {
        Bytes joined = c.first;
        Append(joined, c.second);
        const std::string path = folder.Path(c.name);
        MediaTest::WriteFile(path, joined);
        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex()) << c.name;
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        const AllSamples all = ReadAll(reader);
        EXPECT_GT(Real(all.video).size(), 90u) << c.name;
        const double pictures = Presented(all.video, video->GetTimeScale());
        const double sound = Presented(all.audio[0], audio->GetSampleRate());
        EXPECT_GT(pictures, 3.5) << c.name;
        EXPECT_LT(pictures, 4.2) << c.name;
        EXPECT_GT(sound, 3.5) << c.name;
        EXPECT_LT(sound, 4.2) << c.name;
        EXPECT_EQ(0, GapsWithin(all.video, video->GetTimeScale()).first) << c.name;
        EXPECT_EQ(0, GapsWithin(all.audio[0], audio->GetSampleRate()).first) << c.name;
        EXPECT_EQ(RESULT_OK, reader->EndIndex()) << c.name;
    }
}

// Two recordings joined end to end: the continuity counters break where the second begins, but
// the last sound PES packet of the first is whole by its length, and its frames are read.
TEST_F(Mpeg2TsIndexTest, RecordingsJoinedEndToEndLoseNoFrames) {
    for (const char* audio : {"-c:a aac", "-c:a mp2"}) {
        SCOPED_TRACE(audio);
        const Bytes first = MediaTest::ReadFile(Make("first.ts", audio));
        Bytes joined = MediaTest::ReadFile(Make("second.ts", std::string(audio) + " -output_ts_offset 10"));
        joined.insert(joined.begin(), first.begin(), first.end());
        const std::string path = folder.Path("joined.ts");
        MediaTest::WriteFile(path, joined);
        const size_t pictures = ProbePackets(path, "v:0").size(), frames = ProbePackets(path, "a:0").size();
        ASSERT_GT(frames, 100u);

        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        const AllSamples all = ReadAll(reader);
        ASSERT_EQ(1u, all.audio.size());
        EXPECT_EQ(frames, Real(all.audio[0]).size());
        // The first recording's last video PES states no length; its stuffed last packet and the
        // second's first PES show it whole.
        EXPECT_EQ(pictures, Real(all.video).size());
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}

// A recording cut short inside a picture, then joined to another: the broken picture is not
// handed out as whole, while every whole one is, with the bytes that ffprobe finds in the
// recording before the cut.
TEST_F(Mpeg2TsIndexTest, ACutRecordingJoinedToAnotherKeepsItsWholePictures) {
    const std::string first = Make("first.ts", "-c:a mp2");
    const std::string second = Make("second.ts", "-c:a mp2 -output_ts_offset 10");
    const std::vector<Packet> made = ProbePackets(first, "v:0");
    const size_t after = ProbePackets(second, "v:0").size();
    const long long length = static_cast<long long>(MediaTest::ReadFile(first).size());
    for (const long long packets : {length / 188 / 2, length / 188 * 3 / 4}) {
        SCOPED_TRACE(packets);
        const std::string path = folder.Path("joined.ts");
        MediaTest::RunCommand("head -c " + std::to_string(packets * 188) + " '" + first + "' > '" + path +
                              ".cut' && cat '" + path + ".cut' '" + second + "' > '" + path + "'");
        const size_t before = ProbePackets(path + ".cut", "v:0").size();
        RObject<CMpeg2TransportContainerReader> reader = Open(path);
        ASSERT_EQ(RESULT_OK, reader->BeginIndex());
        const auto pictures = Real(ReadAll(reader).video);
        // The picture that the cut goes through is lost; at most one more, when the cut falls
        // where the next one begins.
        ASSERT_GE(pictures.size() + 1, before + after);
        EXPECT_LE(pictures.size(), before + after);
        const size_t whole = pictures.size() - after;
        ASSERT_LE(whole, made.size());
        for (size_t i = 0; i < whole; ++i)
            EXPECT_EQ(made[i].size, DataLength(pictures[i])) << i;
        EXPECT_EQ(RESULT_OK, reader->EndIndex());
    }
}
