// The GXF reader: files ffmpeg writes against ffprobe, and files built packet
// by packet for time code, track roles, discarded fields and broken packets.
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Gxf/CGxfContainerReader.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "Media/Gxf/CGxfMapPacket.h"
#include "Media/Gxf/CGxfMetadata.h"
#include "Media/Gxf/CGxfPacket.h"
#include "Media/Gxf/CGxfValue.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CMetadataDeformatter.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "CaptionTestSupport.h"
#include "GxfAncillaryRecords.h"
#include "MediaTestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvelle::Kiv;
using Bytes = std::vector<unsigned char>;

namespace {

// --- reading ---

CGxfContainerReader* OpenFile(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    auto* reader = new CGxfContainerReader();
    EXPECT_EQ(reader->SetContext(context), 0);
    return reader;
}

struct Read {
    std::vector<RObject<CVideoSample>> video;
    std::vector<std::vector<RObject<CAudioSample>>> audio;
};

// Every sample of every medium, media read in turn (the files are small
// enough for the queues).
Read ReadAll(CGxfContainerReader* reader) {
    Read read;
    for (;;) {
        if (reader->GetVideoMediaCount() == 0) break;
        CVideoSample* sample = nullptr;
        EXPECT_EQ(reader->ReadVideoSample(0, sample), 0);
        if (sample == nullptr) break;
        read.video.emplace_back(sample);
    }
    read.audio.resize(static_cast<size_t>(reader->GetAudioMediaCount()));
    for (int i = 0; i < reader->GetAudioMediaCount(); i++) {
        for (;;) {
            CAudioSample* sample = nullptr;
            EXPECT_EQ(reader->ReadAudioSample(i, sample), 0);
            if (sample == nullptr) break;
            read.audio[static_cast<size_t>(i)].emplace_back(sample);
        }
    }
    return read;
}

CContainerDataReference* ReferenceOf(CMediaSample* sample) {
    RObject<CMediaSampleDataReference> data(sample->GetDataReference());
    return dynamic_cast<CContainerDataReference*>(data.ObjectPointer());
}

Bytes Loaded(CMemoryDataReference* memory) {
    RObject<CLockedDataReference> view(new CLockedDataReference(memory));
    if (view->GetData() == nullptr) return {};
    return Bytes(view->GetData(), view->GetData() + view->GetLength());
}

// The time code on a sample as "hh:mm:ss:ff"; empty without one.
std::string TimeCodeOf(CVideoSample* sample) {
    RObject<CMetadata> metadata(sample->GetMetadata());
    if (metadata == nullptr) return "";
    RObject<CMetadataElement> element(metadata->GetElement(CGxfTimeCodeMetadata::TypeId));
    auto* gxf = dynamic_cast<CGxfTimeCodeMetadata*>(element.ObjectPointer());
    if (gxf == nullptr) return "";
    RObject<CTimeCodeMetadata> ltc(static_cast<CTimeCodeMetadata*>(gxf->GetElement()));
    uint8_t h = 0, m = 0, s = 0, f = 0;
    ltc->GetTimeCode(h, m, s, f);
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x", h, m, s & 0x7F, f & 0x3F);
    return text;
}

// --- building files ---

void AddInt(CGxfMapTrackDescription* track, uint8_t tag, int32_t value) {
    RObject<CGxfValue> held(new CGxfInt32Value(tag, value));
    track->AddValue(held);
}

void AddAux(CGxfMapTrackDescription* track, const Bytes& eight) {
    RObject<CGxfValue> held(new CGxfBinaryValue(0x4D, eight.data()));
    track->AddValue(held);
}

// A DV25 625 track (DV, 4:3).
CGxfMapTrackDescription* DvTrack(uint8_t number) {
    auto* track = new CGxfMapTrackDescription(14, number);
    AddAux(track, {1, 0, 0, 0, 0, 0, 0, 0});
    AddInt(track, 0x50, 6);
    AddInt(track, 0x51, 2);
    AddInt(track, 0x52, 2);
    return track;
}

CGxfMapTrackDescription* TimeCodeTrack(uint8_t number, const Bytes& aux) {
    auto* track = new CGxfMapTrackDescription(8, number);
    AddAux(track, aux);
    AddInt(track, 0x50, 6);
    AddInt(track, 0x52, 2);
    return track;
}

class FileBuilder {
public:
    void Map(const std::vector<CGxfMapTrackDescription*>& tracks, uint32_t lastField) {
        RObject<CGxfMapPacket> map(new CGxfMapPacket());
        RObject<CGxfValue> first(new CGxfUInt32Value(0x41, 0));
        RObject<CGxfValue> last(new CGxfUInt32Value(0x42, lastField));
        map->AddValue(first);
        map->AddValue(last);
        for (CGxfMapTrackDescription* track : tracks) {
            map->AddTrack(track);
            track->Release();
        }
        Add(map);
    }
    // Returns the position of the packet's data.
    int64_t Media(uint8_t type, uint8_t track, uint32_t field, const Bytes& info, const Bytes& data,
                  uint32_t timeline = 0, uint8_t flags = 0) {
        RObject<CGxfMediaPacket> packet(new CGxfMediaPacket());
        const uint8_t fieldInformation[4] = {info[0], info[1], info[2], info[3]};
        packet->SetHeader(type, track, field, fieldInformation, timeline, flags);
        RObject<CByteArray> bytes(new CByteArray(data.data(), static_cast<int>(data.size())));
        packet->SetBuffer(bytes);
        const int64_t position = static_cast<int64_t>(bytes_.size()) + 32;
        Add(packet);
        return position;
    }
    void Eos() {
        RObject<CGxfEosPacket> eos(new CGxfEosPacket());
        Add(eos);
    }
    void Add(CGxfPacket* packet) {
        RObject<CMemoryStream> stream(new CMemoryStream());
        EXPECT_EQ(packet->Write(stream), 0);
        const auto* data = stream->GetData();
        bytes_.insert(bytes_.end(), data, data + stream->GetLength());
    }
    Bytes& bytes() { return bytes_; }

private:
    Bytes bytes_;
};

// Frames of DV: a packet per frame of 100 distinct bytes.
Bytes Frame(int n) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<unsigned char>(n * 7 + i);
    return data;
}

class GxfReaderTest : public ::testing::Test {
protected:
    GxfReaderTest() : folder("gxfreader") {}
    CGxfContainerReader* Open(const Bytes& bytes, const char* name = "built.gxf") {
        MediaTest::WriteFile(folder.Path(name), bytes);
        return OpenFile(folder.Path(name));
    }
    MediaTest::TempFolder folder;
};

struct Packet {
    std::string type;
    // Decode time in fields of 1/50 s.
    int64_t dts;
    int64_t size;
    int64_t pos;
};

std::vector<Packet> Packets(const std::string& path) {
    std::vector<Packet> packets;
    std::istringstream in(
        MediaTest::RunCommand("ffprobe -v error -show_entries packet=codec_type,dts,size,pos -of csv=p=0 " +
                              path + " 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        if (f.size() < 4) continue;
        packets.push_back({f[0], std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[3])});
    }
    return packets;
}

} // namespace

// --- files ffmpeg writes ---

TEST_F(GxfReaderTest, SamplesOfFfmpegFilesMatchFfprobe) {
    const std::string ff = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=1 "
                           "-f lavfi -i sine=sample_rate=48000:duration=1 -ar 48000 -ac 1 -c:a pcm_s16le ";
    MediaTest::RunCommand(ff + "-c:v mpeg2video -b:v 5M -g 12 " + folder.Path("mpeg2.gxf"));
    MediaTest::RunCommand(ff + "-c:v mpeg2video -b:v 5M -g 12 -bf 2 " + folder.Path("bframes.gxf"));
    MediaTest::RunCommand(ff + "-c:v dvvideo -pix_fmt yuv420p -timecode 10:11:12:13 " +
                          folder.Path("dv.gxf"));
    struct Case {
        const char* name;
        uint32_t format;
        int subsampling;
        int fieldOrder;
        long long bitRate;
        const char* firstTimeCode;
        const char* secondTimeCode;
    } cases[] = {{"mpeg2.gxf", FourCharCode("mp2v"), 34, 2, 5000000, "00:00:00:00", "00:00:00:01"},
                 {"bframes.gxf", FourCharCode("mp2v"), 34, 2, 5000000, "00:00:00:00", "00:00:00:01"},
                 {"dv.gxf", FourCharCode("dvcp"), 34, 3, 28800000, "10:11:12:13", "10:11:12:14"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        const Bytes file = MediaTest::ReadFile(path);
        const std::vector<Packet> packets = Packets(path);
        RObject<CGxfContainerReader> reader(OpenFile(path));
        RObject<CMemoryStream> probe(new CMemoryStream(static_cast<int>(file.size())));
        probe->Write(file.data(), static_cast<int>(file.size()));
        probe->Seek(0, CStream::Begin);
        EXPECT_EQ(reader->Validate(probe), 128);
        ASSERT_EQ(reader->BeginIndex(), 0);
        ASSERT_EQ(reader->GetVideoMediaCount(), 1);
        ASSERT_EQ(reader->GetAudioMediaCount(), 1);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        EXPECT_EQ(video->GetFormat(), c.format);
        EXPECT_EQ(video->GetWidth(), 720);
        EXPECT_EQ(video->GetHeight(), 576);
        EXPECT_EQ(video->GetTimeScale(), 25);
        EXPECT_EQ(video->GetFrameDuration(), 1);
        EXPECT_EQ(video->GetDuration(), 25);
        EXPECT_EQ(video->GetFieldOrder(), c.fieldOrder);
        EXPECT_EQ(video->GetSubsampling(), c.subsampling);
        EXPECT_EQ(video->GetColorSpace(), FourCharCode("p601"));
        EXPECT_EQ(video->GetBitRate(), c.bitRate);
        RObject<CAudioProperties> audio(reader->GetAudioProperties(0));
        EXPECT_EQ(audio->GetFormat(), FourCharCode("sowt"));
        EXPECT_EQ(audio->GetSampleRate(), 48000);
        EXPECT_EQ(audio->GetChannels(), 1);
        EXPECT_EQ(audio->GetBitsPerSample(), 16);
        EXPECT_EQ(audio->GetDuration(), 48000);
        EXPECT_EQ(reader->GetAudioProperties(1), nullptr);
        EXPECT_EQ(reader->GetVideoProperties(1), nullptr);

        const Read read = ReadAll(reader);
        EXPECT_EQ(reader->GetIndexResult(), 0);
        std::vector<Packet> videoPackets, audioPackets;
        for (const Packet& p : packets)
            (p.type == "video" ? videoPackets : audioPackets).push_back(p);
        ASSERT_EQ(read.video.size(), videoPackets.size());
        ASSERT_EQ(read.audio[0].size(), audioPackets.size());
        int keyFrames = 0;
        int bFrames = 0;
        int64_t time = 0;
        for (size_t i = 0; i < read.video.size(); i++) {
            CVideoSample* sample = read.video[i];
            CContainerDataReference* reference = ReferenceOf(sample);
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(reference->GetPosition(), videoPackets[i].pos);
            EXPECT_EQ(reference->GetLength(), videoPackets[i].size);
            // ffprobe counts in fields of 1/50 s, we in frames of 1/25 s.
            EXPECT_EQ(time * 2, videoPackets[i].dts);
            time += sample->GetDuration();
            if (sample->GetPictureType() == 0) ++keyFrames;
            if (sample->GetPictureType() == 2) ++bFrames;
            // The writer tags each picture packet with its coding type (0x0D I, 0x0E P, 0x0F B).
            if (c.format == FourCharCode("mp2v")) {
                EXPECT_EQ(sample->GetPictureType(),
                          file[static_cast<size_t>(reference->GetPosition() - 10)] - 0x0D);
            }
        }
        EXPECT_EQ(bFrames > 0, std::string(c.name) == "bframes.gxf");
        if (c.format == FourCharCode("mp2v")) {
            // Shown in ffprobe's display order: sorted by composition time, the
            // pictures come from the packets ffprobe's frames come from.
            std::vector<std::pair<int64_t, int64_t>> shown;
            int64_t decodeTime = 0;
            for (const auto& sample : read.video) {
                shown.emplace_back(decodeTime + sample->GetCompositionOffset(),
                                   ReferenceOf(sample)->GetPosition());
                decodeTime += sample->GetDuration();
            }
            std::stable_sort(shown.begin(), shown.end());
            std::vector<int64_t> ours, theirs;
            for (const auto& entry : shown)
                ours.push_back(entry.second);
            std::istringstream frames(MediaTest::RunCommand(
                "ffprobe -v error -select_streams v -show_entries frame=pkt_pos -of csv=p=0 " + path +
                " 2>/dev/null"));
            for (std::string line; std::getline(frames, line);) {
                if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                    theirs.push_back(std::stoll(line));
            }
            EXPECT_EQ(ours, theirs);
            // Composition times are those of the frames, none shared.
            for (size_t i = 1; i < shown.size(); i++)
                EXPECT_LT(shown[i - 1].first, shown[i].first);
            EXPECT_EQ(keyFrames, 3);
        } else {
            EXPECT_EQ(keyFrames, 25);
        }
        EXPECT_EQ(TimeCodeOf(read.video[0]), c.firstTimeCode);
        EXPECT_EQ(TimeCodeOf(read.video[1]), c.secondTimeCode);
        int64_t audioFrames = 0;
        for (size_t i = 0; i < read.audio[0].size(); i++) {
            CAudioSample* sample = read.audio[0][i];
            CContainerDataReference* reference = ReferenceOf(sample);
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(reference->GetPosition(), audioPackets[i].pos);
            EXPECT_EQ(reference->GetLength(), audioPackets[i].size);
            EXPECT_EQ(sample->GetPackets() * 2, audioPackets[i].size);
            // Fields of 1/50 s are coarser than samples: within one field.
            EXPECT_NEAR(audioFrames / 960.0, static_cast<double>(audioPackets[i].dts), 1.0);
            audioFrames += sample->GetDuration();
        }
        EXPECT_GE(audioFrames, 48000);

        // The bytes loaded for a sample are the file's.
        for (size_t i : {size_t{0}, read.video.size() - 1}) {
            CContainerDataReference* reference = ReferenceOf(read.video[i]);
            CMemoryDataReference* raw = nullptr;
            ASSERT_EQ(reader->ReadVideoData(0, reference, raw), 0);
            RObject<CMemoryDataReference> memory(raw);
            const auto at = file.begin() + reference->GetPosition();
            EXPECT_EQ(Loaded(memory), Bytes(at, at + reference->GetLength()));
        }
        CContainerDataReference* reference = ReferenceOf(read.audio[0][0]);
        CMemoryDataReference* raw = nullptr;
        ASSERT_EQ(reader->ReadAudioData(0, reference, raw), 0);
        RObject<CMemoryDataReference> memory(raw);
        const auto at = file.begin() + reference->GetPosition();
        EXPECT_EQ(Loaded(memory), Bytes(at, at + reference->GetLength()));
        EXPECT_EQ(reader->ReadAudioData(1, reference, raw), RESULT_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(reader->ReadVideoData(1, reference, raw), RESULT_INDEX_OUT_OF_RANGE);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(GxfReaderTest, ProbingFindsTheRegisteredReader) {
    ASSERT_GE(ContainerReaderInventory::AddGxfContainerReader("Gxf Container Reader"), 0);
    FileBuilder file;
    file.Map({DvTrack(0)}, 2);
    file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(0));
    file.Eos();
    MediaTest::WriteFile(folder.Path("probe.gxf"), file.bytes());
    RObject<CString> path(new CString(folder.Path("probe.gxf").c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(path));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetType(), FourCharCode("gxf "));
    EXPECT_STREQ(reader->GetFormatName(), "General Exchange Format");
    // Not a GXF file: no score, and a broken leader is refused.
    RObject<CGxfContainerReader> gxf(new CGxfContainerReader());
    Bytes text = {'n', 'o', 't', ' ', 'g', 'x', 'f'};
    RObject<CMemoryStream> stream(new CMemoryStream(static_cast<int>(text.size())));
    stream->Write(text.data(), static_cast<int>(text.size()));
    stream->Seek(0, CStream::Begin);
    EXPECT_EQ(gxf->Validate(stream), RESULT_ERROR);
    RObject<CMemoryStream> empty(new CMemoryStream());
    EXPECT_EQ(gxf->Validate(empty), 0);
}

// --- files built packet by packet ---

TEST_F(GxfReaderTest, MediaPacketBeforeTheMapIsPassedOver) {
    FileBuilder file;
    file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(9));
    file.Map({DvTrack(0)}, 4);
    const int64_t first = file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(0));
    file.Media(14, 0, 2, {0, 0, 0, 0}, Frame(1));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    RObject<CMemoryStream> probe(new CMemoryStream(static_cast<int>(file.bytes().size())));
    probe->Write(file.bytes().data(), static_cast<int>(file.bytes().size()));
    probe->Seek(0, CStream::Begin);
    EXPECT_EQ(reader->Validate(probe), 128);
    ASSERT_EQ(reader->BeginIndex(), 0);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.video.size(), 2u);
    EXPECT_EQ(ReferenceOf(read.video[0])->GetPosition(), first);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("dvcp"));
    EXPECT_EQ(video->GetDuration(), 2);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, StripedTimeCodeNeedsTheVideoTrackListedFirst) {
    const Bytes start = {2 * 24, 59, 59, 23, 0, 0, 0, 0};
    for (bool timeCodeFirst : {true, false}) {
        SCOPED_TRACE(timeCodeFirst);
        FileBuilder file;
        if (timeCodeFirst)
            file.Map({TimeCodeTrack(1, start), DvTrack(0)}, 6);
        else
            file.Map({DvTrack(0), TimeCodeTrack(1, start)}, 6);
        for (int i = 0; i < 3; i++)
            file.Media(14, 0, static_cast<uint32_t>(2 * i), {0, 0, 0, 0}, Frame(i));
        file.Eos();
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const Read read = ReadAll(reader);
        ASSERT_EQ(read.video.size(), 3u);
        if (timeCodeFirst) {
            for (const auto& sample : read.video)
                EXPECT_EQ(TimeCodeOf(sample), "");
        } else {
            EXPECT_EQ(TimeCodeOf(read.video[0]), "23:59:59:24");
            EXPECT_EQ(TimeCodeOf(read.video[1]), "00:00:00:00");
            EXPECT_EQ(TimeCodeOf(read.video[2]), "00:00:00:01");
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(GxfReaderTest, RecordedTimeCodeFeedsAFrameEverySecondField) {
    FileBuilder file;
    // Bit 31 set: the time code comes in the track's own packets.
    file.Map({DvTrack(0), TimeCodeTrack(1, {0, 0, 0, 0x80, 0, 0, 0, 0})}, 600);
    Bytes codes(4096, 0);
    for (int k = 0; k < 504; k++) {
        const int frame = k / 2;
        const int digits[8] = {frame % 25 % 10, frame % 25 / 10, frame / 25 % 10, frame / 250, 0, 0, 0, 1};
        for (int i = 0; i < 8; i++)
            codes[static_cast<size_t>(k * 8 + i)] = static_cast<unsigned char>(digits[i]);
    }
    std::memset(&codes[4032], 0xFF, 63);
    file.Media(8, 1, 0, {0, 0, 0x01, 0xF8}, codes);
    for (int i = 0; i < 253; i++)
        file.Media(14, 0, static_cast<uint32_t>(2 * i), {0, 0, 0, 0}, Frame(i));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.video.size(), 253u);
    EXPECT_EQ(TimeCodeOf(read.video[0]), "10:00:00:00");
    EXPECT_EQ(TimeCodeOf(read.video[1]), "10:00:00:01");
    EXPECT_EQ(TimeCodeOf(read.video[26]), "10:00:01:01");
    EXPECT_EQ(TimeCodeOf(read.video[251]), "10:00:10:01");
    // The 504 fields are spent: the 253rd frame has none.
    EXPECT_EQ(TimeCodeOf(read.video[252]), "");
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, TrackRolesByMediaType) {
    FileBuilder file;
    auto* unsupported = new CGxfMapTrackDescription(30, 5);
    file.Map({DvTrack(0), new CGxfMapTrackDescription(10, 1), DvTrack(2), unsupported}, 4);
    file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(0));
    const int64_t second = file.Media(14, 2, 0, {0, 0, 0, 0}, Frame(1));
    file.Media(10, 1, 0, {0, 0, 0, 4}, Bytes(8, 1));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetVideoMediaCount(), 1);
    EXPECT_EQ(reader->GetAudioMediaCount(), 1);
    const Read read = ReadAll(reader);
    // Only the later video track is read.
    ASSERT_EQ(read.video.size(), 1u);
    EXPECT_EQ(ReferenceOf(read.video[0])->GetPosition(), second);
    ASSERT_EQ(read.audio[0].size(), 1u);
    CVideoSample* none = nullptr;
    EXPECT_EQ(reader->ReadVideoSample(1, none), RESULT_INDEX_OUT_OF_RANGE);
    CAudioSample* noAudio = nullptr;
    EXPECT_EQ(reader->ReadAudioSample(1, noAudio), RESULT_INDEX_OUT_OF_RANGE);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, AudioOnlyFileIndexesEveryAudioPacket) {
    FileBuilder file;
    file.Map({new CGxfMapTrackDescription(9, 0), new CGxfMapTrackDescription(10, 1)}, 4);
    const int64_t first = file.Media(9, 0, 0, {0x00, 0x00, 0x06, 0x41}, Bytes(4803, 3));
    const int64_t offset = file.Media(10, 1, 0, {0x00, 0x02, 0x00, 0x06}, Bytes(12, 4));
    file.Media(9, 0, 2, {0x00, 0x00, 0x00, 0x10}, Bytes(48, 5));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(reader->GetVideoMediaCount(), 0);
    ASSERT_EQ(reader->GetAudioMediaCount(), 2);
    RObject<CAudioProperties> wide(reader->GetAudioProperties(0));
    EXPECT_EQ(wide->GetFormat(), FourCharCode("42ni"));
    EXPECT_EQ(wide->GetBitsPerSample(), 24);
    // Two frames at the default 30000/1001.
    EXPECT_EQ(wide->GetDuration(), 2 * 1001 * 48000 / 30000);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.audio[0].size(), 2u);
    ASSERT_EQ(read.audio[1].size(), 1u);
    EXPECT_EQ(read.audio[0][0]->GetPackets(), 1601);
    EXPECT_EQ(ReferenceOf(read.audio[0][0])->GetPosition(), first);
    EXPECT_EQ(ReferenceOf(read.audio[0][0])->GetLength(), 4803);
    EXPECT_EQ(read.audio[1][0]->GetPackets(), 4);
    EXPECT_EQ(ReferenceOf(read.audio[1][0])->GetPosition(), offset + 4);
    EXPECT_EQ(ReferenceOf(read.audio[1][0])->GetLength(), 8);
    EXPECT_EQ(read.audio[0][1]->GetPackets(), 16);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, FieldsBeforeTheTimelineAreDiscarded) {
    FileBuilder file;
    file.Map({DvTrack(0)}, 6);
    file.Media(14, 0, 12, {0, 0, 0, 0}, Frame(0), 12, 1);
    file.Media(14, 0, 10, {0, 0, 0, 0}, Frame(1), 12, 1);
    // Without flag bit 0 the time-line number does not apply.
    file.Media(14, 0, 10, {0, 0, 0, 0}, Frame(2), 12, 0);
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadAll(reader).video.size(), 2u);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, BrokenFilesGiveTheirErrors) {
    {
        SCOPED_TRACE("no MAP");
        FileBuilder file;
        file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(0));
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        EXPECT_EQ(reader->BeginIndex(), RESULT_END_OF_STREAM);
    }
    {
        SCOPED_TRACE("truncated MAP");
        FileBuilder file;
        file.Map({DvTrack(0)}, 4);
        file.bytes().resize(file.bytes().size() - 20);
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        EXPECT_EQ(reader->BeginIndex(), RESULT_END_OF_STREAM);
    }
    {
        SCOPED_TRACE("MAP with a bad trailer");
        FileBuilder file;
        file.Map({DvTrack(0)}, 4);
        file.bytes()[15] = 0;
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        EXPECT_EQ(reader->BeginIndex(), RESULT_ERROR);
    }
    {
        SCOPED_TRACE("no video packet");
        FileBuilder file;
        file.Map({DvTrack(0)}, 4);
        file.Eos();
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        EXPECT_EQ(reader->BeginIndex(), RESULT_ERROR);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
    {
        SCOPED_TRACE("unsupported video track");
        FileBuilder file;
        auto* track = new CGxfMapTrackDescription(26, 0);
        AddAux(track, {3, 0, 0, 0, 0, 0, 0, 0});
        file.Map({track}, 4);
        file.Media(26, 0, 0, {0, 0, 0, 0}, Frame(0));
        file.Eos();
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        EXPECT_EQ(reader->BeginIndex(), RESULT_NOT_SUPPORTED);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
    {
        SCOPED_TRACE("bad leader in the middle");
        FileBuilder file;
        file.Map({DvTrack(0), new CGxfMapTrackDescription(10, 1)}, 8);
        file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(0));
        file.Media(10, 1, 0, {0, 0, 0, 2}, Bytes(4, 1));
        const size_t broken = file.bytes().size();
        file.Media(14, 0, 2, {0, 0, 0, 0}, Frame(1));
        file.Media(14, 0, 4, {0, 0, 0, 0}, Frame(2));
        file.Eos();
        file.bytes()[broken + 4] = 2;
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        ASSERT_EQ(reader->BeginIndex(), 0);
        const Read read = ReadAll(reader);
        // What came before the broken packet is kept; the media then end.
        EXPECT_EQ(read.video.size(), 1u);
        EXPECT_EQ(read.audio[0].size(), 1u);
        EXPECT_EQ(reader->GetIndexResult(), RESULT_ERROR);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
    {
        SCOPED_TRACE("audio range beyond its packet");
        FileBuilder file;
        file.Map({new CGxfMapTrackDescription(10, 1)}, 8);
        file.Media(10, 1, 0, {0, 0, 0, 2}, Bytes(4, 1));
        file.Media(10, 1, 0, {0, 0, 0x10, 0}, Bytes(4, 1));
        file.Eos();
        RObject<CGxfContainerReader> reader(Open(file.bytes()));
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(ReadAll(reader).audio[0].size(), 1u);
        EXPECT_EQ(reader->GetIndexResult(), RESULT_FORMAT_ERROR);
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(GxfReaderTest, IndexThreadLogsItsLifeAndLeavesTheReaderNotReady) {
    CaptionTest::CapturedLog log(5);
    FileBuilder file;
    file.Map({new CGxfMapTrackDescription(10, 1)}, 4);
    file.Media(10, 1, 0, {0x00, 0x00, 0x00, 0x04}, Bytes(8, 1));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(ReadAll(reader).audio[0].size(), 1u);
    // Once the end markers are queued the thread clears the ready flag (and
    // wakes the waiters): nothing more comes, before anyone calls EndIndex.
    {
        CObject::CAutoLock lock(reader);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (reader->IsReady() && std::chrono::steady_clock::now() < deadline)
            reader->Wait(1000);
        EXPECT_FALSE(reader->IsReady());
    }
    EXPECT_TRUE(reader->WaitForMedia(0)); // a waiter learns at once that the media are over
    EXPECT_EQ(reader->EndIndex(), 0);
    const std::string text = log.Text();
    EXPECT_EQ(log.Count("CGxfContainerReader::IndexThread: thread started\n"), 1) << text;
    EXPECT_EQ(log.Count("CGxfContainerReader::IndexThread: thread exiting with result: 0\n"), 1) << text;
    EXPECT_EQ(log.Count("::ReadIndex: thread"), 0) << text;
}

TEST_F(GxfReaderTest, EndIndexStopsAThreadBlockedOnAFullQueue) {
    FileBuilder file;
    file.Map({DvTrack(0)}, 2000);
    for (int i = 0; i < 1000; i++)
        file.Media(14, 0, static_cast<uint32_t>(2 * i), {0, 0, 0, 0}, Frame(i));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    CVideoSample* sample = nullptr;
    ASSERT_EQ(reader->ReadVideoSample(0, sample), 0);
    RObject<CVideoSample> held(sample);
    EXPECT_NE(held, nullptr);
    EXPECT_EQ(reader->EndIndex(), 0);
    EXPECT_FALSE(reader->IsReady());
}

TEST_F(GxfReaderTest, AncillaryElementsPointIntoTheirPacket) {
    // Format 9: five frames of two 6340-byte fields a packet.
    Bytes anc(52 + 5 * 2 * 6340);
    auto put32 = [&anc](size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++)
            anc[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    std::memcpy(&anc[0], "RIFF", 4);
    put32(4, 0xFFF8);
    std::memcpy(&anc[8], "rcrddesc", 8);
    put32(16, 20);
    put32(20, 2);
    put32(24, 14);
    put32(28, 6340);
    put32(32, 0x10000);
    put32(36, 9);
    std::memcpy(&anc[40], "LIST", 4);
    put32(44, 0xFFD8);
    std::memcpy(&anc[48], "fld ", 4);
    for (size_t i = 52; i < anc.size(); i++)
        anc[i] = static_cast<unsigned char>((i - 52) / 12680 + 1);

    FileBuilder file;
    file.Map({DvTrack(0), new CGxfMapTrackDescription(21, 3)}, 12);
    const int64_t position = file.Media(21, 3, 0, {0, 0, 0, 0}, anc);
    for (int i = 0; i < 6; i++)
        file.Media(14, 0, static_cast<uint32_t>(2 * i), {0, 0, 0, 0}, Frame(i));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.video.size(), 6u);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        RObject<CMetadata> metadata(read.video[i]->GetMetadata());
        ASSERT_NE(metadata, nullptr);
        RObject<CMetadataElement> element(metadata->GetElement(CGxfAncillaryMetadata::TypeId));
        auto* ancillary = dynamic_cast<CGxfAncillaryMetadata*>(element.ObjectPointer());
        ASSERT_NE(ancillary, nullptr);
        // Only where the bytes are is kept; they are loaded and decoded on demand.
        RObject<CMetadataElement> held(ancillary->GetElement());
        auto* packets = dynamic_cast<CAncillaryMetadata*>(held.ObjectPointer());
        ASSERT_NE(packets, nullptr);
        EXPECT_EQ(packets->GetPacketCount(), 0);
        RObject<CContainerDataReference> reference(ancillary->GetDataReference());
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(reference->GetPosition(), position + 52 + static_cast<int64_t>(i) * 12680);
        EXPECT_EQ(reference->GetLength(), 12680);
        CMemoryDataReference* raw = nullptr;
        ASSERT_EQ(reader->ReadVideoMetadata(0, CGxfAncillaryMetadata::TypeId, reference, raw), 0);
        RObject<CMemoryDataReference> memory(raw);
        EXPECT_EQ(Loaded(memory), Bytes(12680, static_cast<unsigned char>(i + 1)));
    }
    // The packet held five frames: the sixth has none.
    EXPECT_EQ(RObject<CMetadata>(read.video[5]->GetMetadata()), nullptr);
    EXPECT_EQ(reader->EndIndex(), 0);
}

// Captions in the ancillary track's field records come out of each frame
// once its metadata is read: its 'gxfa' element is loaded and decoded and
// the deformatter takes the pairs out as display-order elements.
TEST_F(GxfReaderTest, CaptionsOfTheAncillaryTrackReachTheDeformatter) {
    // Format 9: five frames of two 6340-byte fields a packet.
    const std::vector<Bytes> pairs = {{0x94, 0x20}, {0x94, 0x20}, {0xC8, 0x49}, {0x94, 0x2F}, {0x94, 0x2F}};
    Bytes anc(52);
    auto put32 = [&anc](size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++)
            anc[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    std::memcpy(&anc[0], "RIFF", 4);
    put32(4, 0xFFF8);
    std::memcpy(&anc[8], "rcrddesc", 8);
    put32(16, 20);
    put32(20, 2);
    put32(24, 14);
    put32(28, 6340);
    put32(32, 0x10000);
    put32(36, 9);
    std::memcpy(&anc[40], "LIST", 4);
    put32(44, 0xFFD8);
    std::memcpy(&anc[48], "fld ", 4);
    for (const Bytes& pair : pairs) {
        anc = GxfTest::Join(
            anc, GxfTest::FieldRecord(1, {{21, 0, 1, GxfTest::CaptionWords(pair[0], pair[1])}}, 6320));
        anc = GxfTest::Join(anc, GxfTest::FieldRecord(2, {}, 6320));
    }

    FileBuilder file;
    file.Map({DvTrack(0), new CGxfMapTrackDescription(21, 3)}, 10);
    file.Media(21, 3, 0, {0, 0, 0, 0}, anc);
    for (int i = 0; i < 5; i++)
        file.Media(14, 0, static_cast<uint32_t>(2 * i), {0, 0, 0, 0}, Frame(i));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.video.size(), 5u);
    RObject<CMetadataDeformatter> actions(new CMetadataDeformatter());
    ASSERT_EQ(CC608Metadata::AddDeformatterActions(actions), 0);
    for (size_t i = 0; i < read.video.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reader->ReadVideoMetadata(0, read.video[i]), 0);
        ASSERT_EQ(actions->ExecuteActions(read.video[i]), 0);
        RObject<CMetadata> metadata(read.video[i]->GetMetadata());
        RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("c618")));
        auto* pair = dynamic_cast<CC608Metadata*>(element.ObjectPointer());
        ASSERT_NE(pair, nullptr);
        uint8_t a = 0, b = 0;
        pair->GetData(a, b);
        EXPECT_EQ((Bytes{a, b}), pairs[i]);
        EXPECT_TRUE(pair->IsDisplayOrder());
        EXPECT_EQ(pair->GetSourceType(), CGxfAncillaryMetadata::TypeId);
    }
    EXPECT_EQ(reader->EndIndex(), 0);
}

// ffmpeg's time code comes out of every frame's 'gxft' element as a
// display-order 'ltc ' element.
TEST_F(GxfReaderTest, FfmpegTimeCodeReachesTheDeformatter) {
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=1 "
                          "-c:v dvvideo -pix_fmt yuv420p -timecode 10:11:12:13 " +
                          folder.Path("dv.gxf"));
    RObject<CGxfContainerReader> reader(OpenFile(folder.Path("dv.gxf")));
    ASSERT_EQ(reader->BeginIndex(), 0);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.video.size(), 25u);
    RObject<CMetadataDeformatter> actions(new CMetadataDeformatter());
    ASSERT_EQ(CTimeCodeMetadata::AddDeformatterActions(actions), 0);
    for (size_t i : {size_t{0}, size_t{12}}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(reader->ReadVideoMetadata(0, read.video[i]), 0);
        ASSERT_EQ(actions->ExecuteActions(read.video[i]), 0);
        RObject<CMetadata> metadata(read.video[i]->GetMetadata());
        RObject<CMetadataElement> element(metadata->GetElement(FourCharCode("ltc ")));
        auto* code = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer());
        ASSERT_NE(code, nullptr);
        EXPECT_TRUE(code->IsDisplayOrder());
        uint8_t h = 0, m = 0, s = 0, f = 0;
        code->GetTimeCode(h, m, s, f);
        EXPECT_EQ((Bytes{h, m, static_cast<uint8_t>(s & 0x7F), static_cast<uint8_t>(f & 0x3F)}),
                  (i == 0 ? Bytes{0x10, 0x11, 0x12, 0x13} : Bytes{0x10, 0x11, 0x13, 0x00}));
        // The collection puts it with the elements that run in display order.
        CMetadata* bound = nullptr;
        CMetadata* ordered = nullptr;
        ASSERT_EQ(metadata->Split(bound, ordered), 0);
        RObject<CMetadata> boundHeld(bound), orderedHeld(ordered);
        EXPECT_TRUE(ordered->ContainsElement(FourCharCode("ltc ")));
        EXPECT_FALSE(bound->ContainsElement(FourCharCode("ltc ")));
    }
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, AvcIntraParameterSetsComeFromTheFirstPicture) {
    MediaTest::RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 1 "
        "-c:v libx264 -f h264 " +
        folder.Path("one.h264"));
    const Bytes picture = MediaTest::ReadFile(folder.Path("one.h264"));
    ASSERT_FALSE(picture.empty());
    auto avcTrack = [] {
        // Class 100 (version 2), 1080i50.
        auto* track = new CGxfMapTrackDescription(26, 0);
        AddAux(track, {2, 0, 0, 0, 0, 0, 0, 0});
        AddInt(track, 0x50, 6);
        AddInt(track, 0x51, 4);
        AddInt(track, 0x52, 2);
        return track;
    };
    FileBuilder file;
    file.Map({avcTrack()}, 4);
    file.Media(26, 0, 0, {0, 0, 0, 0}, picture);
    file.Media(26, 0, 2, {0, 0, 0, 0}, picture);
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    EXPECT_EQ(video->GetFormat(), FourCharCode("ai15"));
    EXPECT_EQ(video->GetWidth(), 1920);
    EXPECT_EQ(video->GetHeight(), 1080);
    EXPECT_EQ(video->GetSubsampling(), 33);
    RObject<CMpeg4AvcProperties> avc(video->GetExtension<CMpeg4AvcProperties>());
    ASSERT_NE(avc, nullptr);
    RObject<CMpeg4AvcSpsNalUnit> sps(avc->GetSequenceParameterSet());
    ASSERT_NE(sps, nullptr);
    EXPECT_EQ(sps->GetWidth(), 1920);
    EXPECT_EQ(sps->GetHeight(), 1080);
    const Read read = ReadAll(reader);
    ASSERT_EQ(read.video.size(), 2u);
    EXPECT_EQ(ReferenceOf(read.video[1])->GetLength(), static_cast<int>(picture.size()));
    EXPECT_EQ(reader->EndIndex(), 0);

    // A first picture without parameter sets cannot describe the stream.
    FileBuilder bare;
    bare.Map({avcTrack()}, 4);
    bare.Media(26, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x00});
    bare.Eos();
    RObject<CGxfContainerReader> refused(Open(bare.bytes(), "bare.gxf"));
    EXPECT_LT(refused->BeginIndex(), 0);
    EXPECT_EQ(refused->EndIndex(), 0);
}

TEST_F(GxfReaderTest, LastFieldBeforeTheFirstGivesNoDuration) {
    FileBuilder file;
    RObject<CGxfMapPacket> map(new CGxfMapPacket());
    RObject<CGxfValue> first(new CGxfUInt32Value(0x41, 100));
    RObject<CGxfValue> last(new CGxfUInt32Value(0x42, 10));
    map->AddValue(first);
    map->AddValue(last);
    RObject<CGxfMapTrackDescription> video(DvTrack(0));
    RObject<CGxfMapTrackDescription> audio(new CGxfMapTrackDescription(10, 1));
    map->AddTrack(video);
    map->AddTrack(audio);
    file.Add(map);
    file.Media(14, 0, 0, {0, 0, 0, 0}, Frame(0));
    file.Eos();
    RObject<CGxfContainerReader> reader(Open(file.bytes()));
    ASSERT_EQ(reader->BeginIndex(), 0);
    EXPECT_EQ(RObject<CVideoProperties>(reader->GetVideoProperties(0))->GetDuration(), 0);
    EXPECT_EQ(RObject<CAudioProperties>(reader->GetAudioProperties(0))->GetDuration(), 0);
    EXPECT_EQ(ReadAll(reader).video.size(), 1u);
    EXPECT_EQ(reader->EndIndex(), 0);
}

TEST_F(GxfReaderTest, DamagedFilesEndWithoutCrashOrHang) {
    FileBuilder file;
    file.Map({DvTrack(0), new CGxfMapTrackDescription(10, 1), TimeCodeTrack(2, {0, 0, 0, 0x80, 0, 0, 0, 0})},
             12);
    Bytes codes(4096, 0x11);
    file.Media(8, 2, 0, {0, 0, 0x01, 0xF8}, codes);
    for (int i = 0; i < 6; i++) {
        file.Media(14, 0, static_cast<uint32_t>(2 * i), {0, 0, 0, 0}, Frame(i));
        file.Media(10, 1, static_cast<uint32_t>(2 * i), {0, 0, 0, 8}, Bytes(16, 2));
    }
    file.Eos();
    const Bytes original = file.bytes();
    // A fixed generator: the same damage on every run.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 150; round++) {
        SCOPED_TRACE(round);
        Bytes damaged = original;
        const int hits = 1 + static_cast<int>(next() % 6);
        for (int i = 0; i < hits; i++)
            damaged[next() % damaged.size()] = static_cast<unsigned char>(next());
        if (round % 5 == 0) damaged.resize(next() % damaged.size());
        RObject<CGxfContainerReader> reader(Open(damaged, "damaged.gxf"));
        if (reader->BeginIndex() == 0) {
            const Read read = ReadAll(reader);
            EXPECT_LE(read.video.size(), 6u);
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}

TEST_F(GxfReaderTest, TheIndexerIndexesAnFfmpegFile) {
    MediaTest::RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=720x576:rate=25:duration=1 -f lavfi "
        "-i sine=sample_rate=48000:duration=1 -ar 48000 -ac 1 -c:a pcm_s16le -c:v dvvideo "
        "-pix_fmt yuv420p " +
        folder.Path("indexed.gxf"));
    const MediaTest::Probe probe = MediaTest::ProbeFile(folder.Path("indexed.gxf"));
    RObject<CGxfContainerReader> reader(OpenFile(folder.Path("indexed.gxf")));
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    ASSERT_EQ(indexer->Begin(true), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (indexer->GetState() != CIndexer::StateDone && indexer->GetState() != CIndexer::StateFail &&
           std::chrono::steady_clock::now() < deadline)
        indexer->WaitForIndex(100);
    ASSERT_EQ(indexer->GetState(), CIndexer::StateDone);
    ASSERT_EQ(indexer->GetVideoMediaCount(), 1);
    ASSERT_EQ(indexer->GetAudioMediaCount(), 1);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    EXPECT_EQ(video->GetFrameCount(), probe.frames);
    EXPECT_NEAR(video->GetDurationInSeconds(), probe.videoDuration, 0.001);
    RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
    EXPECT_GE(audio->GetDurationInSeconds(), 1.0);
    EXPECT_EQ(indexer->End(), 0);
}

TEST_F(GxfReaderTest, VideoOnlyDvFilesOfFfmpeg) {
    struct Case {
        const char* name;
        const char* arguments;
        uint32_t format;
        int height;
        int64_t timeScale, frameDuration;
        int subsampling;
        uint32_t colorSpace;
        int bytesPerFrame;
    } cases[] = {
        {"dv50.gxf", "testsrc=size=720x576:rate=25:duration=0.4 -pix_fmt yuv422p", FourCharCode("dv5p"), 576,
         25, 1, 33, FourCharCode("p601"), 288000},
        // The writer marks NTSC DV25 as DVCPRO (auxiliary bits 0 to 3 clear).
        {"ntsc.gxf", "testsrc=size=720x480:rate=30000/1001:duration=0.4 -pix_fmt yuv411p",
         FourCharCode("dvpn"), 480, 30000, 1001, 65, FourCharCode("n601"), 120000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        MediaTest::RunCommand(std::string("ffmpeg -nostdin -v error -y -f lavfi -i ") + c.arguments +
                              " -c:v dvvideo " + path);
        const std::vector<Packet> packets = Packets(path);
        RObject<CGxfContainerReader> reader(OpenFile(path));
        ASSERT_EQ(reader->BeginIndex(), 0);
        EXPECT_EQ(reader->GetAudioMediaCount(), 0);
        RObject<CVideoProperties> video(reader->GetVideoProperties(0));
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetFormat(), c.format);
        EXPECT_EQ(video->GetWidth(), 720);
        EXPECT_EQ(video->GetHeight(), c.height);
        EXPECT_EQ(video->GetTimeScale(), c.timeScale);
        EXPECT_EQ(video->GetFrameDuration(), c.frameDuration);
        EXPECT_EQ(video->GetSubsampling(), c.subsampling);
        EXPECT_EQ(video->GetColorSpace(), c.colorSpace);
        EXPECT_EQ(video->GetFieldOrder(), 3);
        const Read read = ReadAll(reader);
        ASSERT_EQ(read.video.size(), packets.size());
        for (size_t i = 0; i < packets.size(); i++) {
            EXPECT_EQ(ReferenceOf(read.video[i])->GetPosition(), packets[i].pos);
            EXPECT_EQ(ReferenceOf(read.video[i])->GetLength(), c.bytesPerFrame);
        }
        EXPECT_EQ(reader->EndIndex(), 0);
    }
}
