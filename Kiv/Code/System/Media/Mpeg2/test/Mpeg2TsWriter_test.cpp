// The simple transport stream writer: streams that ffmpeg wrote are read
// with the transport stream reader and written again; ffprobe, ffmpeg,
// GStreamer and mediainfo read what it writes, and the reader gets every
// sample back unchanged.
#include "CByteArray.h"
#include "CString.h"
#include "Media/CAtom.h"
#include "Media/CAtomParser.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/CSimpleTsContainerWriter.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/PropertyKeys.h"
#include "MediaTestFiles.h"
#include "Mpeg2TsProbe.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using Mpeg2TsProbe::Bytes;
using Mpeg2TsProbe::Crc32;
using Mpeg2TsProbe::Loaded;
using Mpeg2TsProbe::ReferenceOf;

namespace {

RObject<CMpeg2TransportContainerReader> OpenTs(const std::string& path) {
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
    RObject<CMpeg2TransportContainerReader> reader(new CMpeg2TransportContainerReader());
    EXPECT_EQ(RESULT_OK, reader->SetContext(context));
    return reader;
}

struct Track {
    std::vector<RObject<CMediaSample>> samples; // with their data in memory
    std::vector<uint32_t> crcs;
};

// Every sample of a file with its data read, for writing again.
struct Read {
    RObject<CVideoProperties> video;
    RObject<CAudioProperties> audio;
    Track pictures, frames;
};

Read ReadFile(const std::string& path) {
    Read read;
    RObject<CMpeg2TransportContainerReader> reader = OpenTs(path);
    EXPECT_EQ(RESULT_OK, reader->BeginIndex());
    read.video = reader->GetVideoProperties(0);
    read.audio = reader->GetAudioProperties(0);
    const Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(reader);
    for (const auto& sample : Mpeg2TsProbe::Real(all.video)) {
        RObject<CMediaSampleDataReference> where(sample->GetDataReference());
        CMemoryDataReference* data = nullptr;
        EXPECT_EQ(RESULT_OK, reader->ReadVideoData(
                                 0, static_cast<CContainerDataReference*>(where.ObjectPointer()), data));
        RObject<CMemoryDataReference> held(data);
        read.pictures.crcs.push_back(Crc32(Loaded(data)));
        sample->SetDataReference(data);
        read.pictures.samples.emplace_back(AddReference(sample.ObjectPointer()));
    }
    for (const auto& sample : Mpeg2TsProbe::Real(all.audio[0])) {
        RObject<CMediaSampleDataReference> where(sample->GetDataReference());
        CMemoryDataReference* data = nullptr;
        EXPECT_EQ(RESULT_OK, reader->ReadAudioData(
                                 0, static_cast<CContainerDataReference*>(where.ObjectPointer()), data));
        RObject<CMemoryDataReference> held(data);
        read.frames.crcs.push_back(Crc32(Loaded(data)));
        sample->SetDataReference(data);
        read.frames.samples.emplace_back(AddReference(sample.ObjectPointer()));
    }
    EXPECT_EQ(RESULT_OK, reader->EndIndex());
    return read;
}

// A writer of name.ts in the folder with the tracks of read, not yet begun.
RObject<CSimpleTsContainerWriter> MakeWriter(const MediaTest::TempFolder& folder, const std::string& name,
                                             const Read& read) {
    RObject<CSimpleTsContainerWriter> writer(new CSimpleTsContainerWriter());
    const std::string directory = folder.Path("");
    RObject<CContainerDirectoryContext> context(
        new CContainerDirectoryContext(directory.substr(0, directory.size() - 1).c_str()));
    EXPECT_EQ(RESULT_OK, writer->SetContext(context));
    RObject<CString> base(new CString(name.c_str()));
    EXPECT_EQ(RESULT_OK, writer->SetName(base));
    EXPECT_EQ(RESULT_OK, writer->AddVideoMedia(read.video));
    EXPECT_EQ(RESULT_OK, writer->AddAudioMedia(read.audio));
    return writer;
}

// Writes name.ts into the folder.
int Write(const MediaTest::TempFolder& folder, const std::string& name, const Read& read) {
    RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, name, read));
    int result = writer->BeginIndex();
    if (result < 0) return result;
    // Interleaved as a producer would hand them over: by time.
    size_t v = 0, a = 0;
    const double videoScale = static_cast<double>(read.video->GetTimeScale());
    const double audioScale = read.audio->GetSampleRate();
    double videoTime = 0, audioTime = 0;
    while (v < read.pictures.samples.size() || a < read.frames.samples.size()) {
        if (a >= read.frames.samples.size() || (v < read.pictures.samples.size() && videoTime <= audioTime)) {
            auto* sample = static_cast<CVideoSample*>(read.pictures.samples[v++].ObjectPointer());
            if ((result = writer->WriteVideoSample(0, sample)) < 0) return result;
            videoTime += sample->GetDuration() / videoScale;
        } else {
            auto* sample = static_cast<CAudioSample*>(read.frames.samples[a++].ObjectPointer());
            if ((result = writer->WriteAudioSample(0, sample)) < 0) return result;
            audioTime += sample->GetDuration() / audioScale;
        }
    }
    if ((result = writer->WriteVideoSample(0, nullptr)) < 0) return result;
    if ((result = writer->WriteAudioSample(0, nullptr)) < 0) return result;
    return writer->EndIndex();
}

} // namespace

TEST(Mpeg2TsWriter, PeersReadWhatIsWritten) {
    MediaTest::TempFolder folder("mpeg2tswriter");
    struct Case {
        const char* name;
        const char* options;
        const char* videoCodec;
        const char* audioCodec;
        const char* gstVideo; // what gst-discoverer names the streams
        const char* gstAudio;
    };
    const Case cases[] = {
        {"h264-aac", "-c:v libx264 -preset ultrafast -bf 2 -g 12 -c:a aac", "h264", "aac", "H.264",
         "MPEG-4 AAC"},
        {"hevc-ac3", "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=2 -c:a ac3", "hevc",
         "ac3", "H.265", "AC-3"},
        {"h264-mp2", "-c:v libx264 -preset ultrafast -c:a mp2", "h264", "mp2", "H.264", "MPEG-1 Layer 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder.Path(std::string(c.name) + "-source.ts");
        MediaTest::RunCommand(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 ") +
            c.options + " -f mpegts '" + source + "'");
        const Read read = ReadFile(source);
        ASSERT_GT(read.pictures.samples.size(), 40u);
        ASSERT_GT(read.frames.samples.size(), 40u);
        const std::string path = folder.Path(std::string(c.name) + ".ts");
        ASSERT_EQ(RESULT_OK, Write(folder, c.name, read));
        const Bytes file = MediaTest::ReadFile(path);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(0u, file.size() % 188);

        // ffprobe: both streams with their codecs and every packet.
        const std::string streams =
            MediaTest::RunCommand("ffprobe -v error -show_entries "
                                  "stream=codec_name,width,height,sample_rate,channels -of compact=p=0 '" +
                                  path + "'");
        EXPECT_NE(std::string::npos,
                  streams.find(std::string("codec_name=") + c.videoCodec + "|width=320|height=240"))
            << streams;
        EXPECT_NE(std::string::npos,
                  streams.find(std::string("codec_name=") + c.audioCodec + "|sample_rate=48000|channels=2"))
            << streams;
        const auto vprobe = Mpeg2TsProbe::Packets(path, "v:0");
        const auto aprobe = Mpeg2TsProbe::Packets(path, "a:0");
        EXPECT_EQ(read.pictures.samples.size(), vprobe.size());
        EXPECT_EQ(read.frames.samples.size(), aprobe.size());
        // Decoding finds nothing to complain about.
        EXPECT_EQ("", MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f null -"));
        const std::string gst = MediaTest::RunCommand("gst-discoverer-1.0 '" + path + "'");
        EXPECT_NE(std::string::npos, gst.find(c.gstVideo)) << gst;
        EXPECT_NE(std::string::npos, gst.find(c.gstAudio)) << gst;
        const std::string info = MediaTest::RunCommand(
            "mediainfo --Inform='General;%Format%|%VideoCount%|%AudioCount%' '" + path + "'");
        EXPECT_EQ("MPEG-TS|1|1\n", info);

        // Our own reader: every sample back, byte for byte.
        const Read again = ReadFile(path);
        ASSERT_EQ(read.pictures.crcs.size(), again.pictures.crcs.size());
        EXPECT_EQ(read.pictures.crcs, again.pictures.crcs);
        ASSERT_EQ(read.frames.crcs.size(), again.frames.crcs.size());
        EXPECT_EQ(read.frames.crcs, again.frames.crcs);
    }
}

TEST(Mpeg2TsWriter, PcmGoesOutAsSmpte302mOneSampleAVideoFrame) {
    MediaTest::TempFolder folder("mpeg2tswriterpcm");
    const struct {
        const char* name;
        const char* sampleFormat;
        uint32_t format;
        const char* decoded;     // ffmpeg's raw format of the same PCM
        const char* rate;        // the video's
        std::vector<int> frames; // the first samples' frame counts
    } cases[] = {
        {"pcm16", "s16", FourCharCode("sowt"), "s16le", "25", {1920, 1920, 1920}},
        {"pcm24", "s32", FourCharCode("in24"), "s24be", "25", {1920, 1920, 1920}},
        // The fraction of 48 kHz at 29.97 fps is spread by rounding.
        {"pcm16-2997", "s16", FourCharCode("sowt"), "s16le", "30000/1001", {1602, 1601, 1602, 1601, 1602}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder.Path(std::string(c.name) + "-source.ts");
        MediaTest::RunCommand(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=") +
                              c.rate +
                              " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v libx264 "
                              "-preset ultrafast -c:a s302m -strict -2 -sample_fmt " +
                              c.sampleFormat + " -f mpegts '" + source + "'");
        const Read read = ReadFile(source);
        ASSERT_EQ(c.format, read.audio->GetFormat());
        ASSERT_GT(read.frames.samples.size(), 20u);
        Bytes fed;
        for (const auto& sample : read.frames.samples) {
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            const Bytes bytes = Loaded(static_cast<CMemoryDataReference*>(data.ObjectPointer()));
            fed.insert(fed.end(), bytes.begin(), bytes.end());
        }
        ASSERT_EQ(RESULT_OK, Write(folder, c.name, read));
        const std::string path = folder.Path(std::string(c.name) + ".ts");

        const std::string streams = MediaTest::RunCommand(
            "ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels "
            "-of compact=p=0 '" +
            path + "'");
        EXPECT_NE(std::string::npos, streams.find("codec_name=s302m|sample_rate=48000|channels=2"))
            << streams;
        EXPECT_EQ("", MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f null -"));
        const std::string raw = folder.Path(std::string(c.name) + ".raw");
        MediaTest::RunCommand("ffmpeg -v error -y -i '" + path + "' -map 0:a -f " + c.decoded + " '" + raw +
                              "'");
        const Bytes decoded = MediaTest::ReadFile(raw);
        EXPECT_EQ(fed.size(), decoded.size());
        EXPECT_EQ(Crc32(fed), Crc32(decoded));
        const std::string info = MediaTest::RunCommand(
            "mediainfo --Inform='General;%Format%|%VideoCount%|%AudioCount%' '" + path + "'");
        EXPECT_EQ("MPEG-TS|1|1\n", info);

        // Our reader: one sample a video frame, the same PCM.
        const Read again = ReadFile(path);
        EXPECT_EQ(c.format, again.audio->GetFormat());
        Bytes back;
        for (size_t i = 0; i < again.frames.samples.size(); ++i) {
            const auto& sample = again.frames.samples[i];
            if (i < c.frames.size()) EXPECT_EQ(c.frames[i], sample->GetDuration()) << i;
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            const Bytes bytes = Loaded(static_cast<CMemoryDataReference*>(data.ObjectPointer()));
            back.insert(back.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(fed.size(), back.size());
        EXPECT_EQ(Crc32(fed), Crc32(back));
    }
}

namespace {

struct PesStart {
    int pid = 0;
    long long pcr = -1; // the PCR base of the packet, -1 without one
    long long pts = -1;
};

// The transport packets that begin a PES packet, with their PCR and PTS.
std::vector<PesStart> PesStarts(const Bytes& file) {
    std::vector<PesStart> out;
    for (size_t at = 0; at + 188 <= file.size(); at += 188) {
        const unsigned char* p = file.data() + at;
        if (p[0] != 0x47 || (p[1] & 0x40) == 0) continue;
        PesStart start;
        start.pid = (p[1] & 0x1F) << 8 | p[2];
        size_t payload = 4;
        if ((p[3] & 0x20) != 0) {
            if (p[4] > 0 && (p[5] & 0x10) != 0)
                start.pcr =
                    static_cast<long long>(p[6]) << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7;
            payload += 1 + p[4];
        }
        const unsigned char* pes = p + payload;
        if (payload + 14 > 188 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || (pes[7] & 0x80) == 0) continue;
        const unsigned char* t = pes + 9;
        start.pts = static_cast<long long>(t[0] >> 1 & 7) << 30 | t[1] << 22 | (t[2] >> 1) << 15 | t[3] << 7 |
                    t[4] >> 1;
        out.push_back(start);
    }
    return out;
}

} // namespace

// Dolby E goes out as the whole SMPTE 302M samples it comes in, PCM is cut
// into them; both under the registration 'BSSD'. PCM that carries the
// clock has it at its own times. Every sound element names its language.
TEST(Mpeg2TsWriter, Aes3TracksTheirClockAndLanguages) {
    MediaTest::TempFolder folder("mpeg2tsaes3");
    const std::string source = folder.Path("source.ts");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 2 "
                          "-c:a s302m -strict -2 -sample_fmt s16 -f mpegts '" +
                          source + "'");
    RObject<CMpeg2TransportContainerReader> reader = OpenTs(source);
    ASSERT_EQ(RESULT_OK, reader->BeginIndex());
    RObject<CAudioProperties> pcm(reader->GetAudioProperties(0));
    ASSERT_NE(nullptr, pcm);
    ASSERT_EQ(FourCharCode("sowt"), pcm->GetFormat());
    std::vector<RObject<CAudioSample>> blocks;
    for (const auto& sample : Mpeg2TsProbe::Real(Mpeg2TsProbe::ReadAll(reader).audio[0])) {
        RObject<CMediaSampleDataReference> where(sample->GetDataReference());
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(RESULT_OK, reader->ReadAudioData(
                                 0, static_cast<CContainerDataReference*>(where.ObjectPointer()), data));
        RObject<CMemoryDataReference> held(data);
        sample->SetDataReference(data);
        blocks.push_back(sample);
    }
    ASSERT_EQ(RESULT_OK, reader->EndIndex());
    ASSERT_GT(blocks.size(), 10u);

    // The same sound as Dolby E would come: whole 302M samples.
    RObject<CAudioProperties> dolby(new CAudioProperties());
    dolby->SetFormat(FourCharCode("dlbe"));
    dolby->SetSampleRate(48000);
    dolby->SetChannels(2);
    dolby->SetBitsPerSample(16);
    dolby->SetLanguage('e', 'n', 'g');
    Bytes fed;
    std::vector<RObject<CAudioSample>> wrapped;
    for (const auto& block : blocks) {
        const Bytes bytes = Loaded(static_cast<CMemoryDataReference*>(
            RObject<CMediaSampleDataReference>(block->GetDataReference()).ObjectPointer()));
        fed.insert(fed.end(), bytes.begin(), bytes.end());
        RObject<CMpeg2Aes3Sample> made(new CMpeg2Aes3Sample());
        ASSERT_EQ(RESULT_OK, made->SetChannels(2));
        ASSERT_EQ(RESULT_OK, made->SetBitsPerSample(16));
        RObject<CByteArray> samples(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
        ASSERT_EQ(RESULT_OK, made->SetPayload(nullptr, FourCharCode("sowt"), samples));
        RObject<CByteArray> whole(new CByteArray(made->GetLength()));
        ASSERT_GE(made->Write(whole), 0);
        RObject<CAudioSample> sample(new CAudioSample(1, block->GetDuration()));
        RObject<CBufferDataReference> reference(new CBufferDataReference(whole));
        sample->SetDataReference(reference);
        wrapped.push_back(sample);
    }

    RObject<CSimpleTsContainerWriter> writer(new CSimpleTsContainerWriter());
    const std::string directory = folder.Path("");
    RObject<CContainerDirectoryContext> context(
        new CContainerDirectoryContext(directory.substr(0, directory.size() - 1).c_str()));
    ASSERT_EQ(RESULT_OK, writer->SetContext(context));
    RObject<CString> base(new CString("aes3"));
    ASSERT_EQ(RESULT_OK, writer->SetName(base));
    ASSERT_EQ(RESULT_OK, writer->AddAudioMedia(pcm));
    ASSERT_EQ(RESULT_OK, writer->AddAudioMedia(dolby));
    ASSERT_EQ(RESULT_OK, writer->BeginIndex());
    for (size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(0, blocks[i]));
        ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(1, wrapped[i]));
    }
    ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(0, nullptr));
    ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(1, nullptr));
    ASSERT_EQ(RESULT_OK, writer->EndIndex());

    const std::string path = folder.Path("aes3.ts");
    const std::string streams = MediaTest::RunCommand(
        "ffprobe -v error -show_entries stream=codec_name:stream_tags=language -of compact=p=0 '" + path +
        "'");
    EXPECT_NE(std::string::npos,
              streams.find("codec_name=s302m|tag:language=und\ncodec_name=s302m|tag:language=eng\n"))
        << streams;
    // The PCM track carries the clock: its PCR is its PES packets' time.
    int clocked = 0;
    for (const PesStart& start : PesStarts(MediaTest::ReadFile(path))) {
        if (start.pid != 482) continue;
        ASSERT_NE(-1, start.pcr);
        EXPECT_EQ(start.pts, start.pcr);
        ++clocked;
    }
    EXPECT_GT(clocked, 10);
    // The Dolby E samples come back as the sound they carry.
    RObject<CMpeg2TransportContainerReader> again = OpenTs(path);
    ASSERT_EQ(RESULT_OK, again->BeginIndex());
    ASSERT_EQ(2, again->GetAudioMediaCount());
    const Mpeg2TsProbe::AllSamples all = Mpeg2TsProbe::ReadAll(again);
    Bytes back;
    for (const auto& sample : Mpeg2TsProbe::Real(all.audio[1])) {
        RObject<CMediaSampleDataReference> where(sample->GetDataReference());
        CMemoryDataReference* data = nullptr;
        ASSERT_EQ(RESULT_OK, again->ReadAudioData(
                                 1, static_cast<CContainerDataReference*>(where.ObjectPointer()), data));
        RObject<CMemoryDataReference> held(data);
        const Bytes bytes = Loaded(data);
        back.insert(back.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(RESULT_OK, again->EndIndex());
    EXPECT_EQ(fed.size(), back.size());
    EXPECT_EQ(Crc32(fed), Crc32(back));
}

namespace {

// Annex B bytes without the NAL units that parameterSet says are one.
Bytes WithoutParameterSets(const Bytes& bytes, bool hevc) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) starts.push_back(i + 3);
    Bytes out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : bytes.size();
        while (end > starts[k] && bytes[end - 1] == 0)
            --end;
        const int type = hevc ? bytes[starts[k]] >> 1 & 0x3F : bytes[starts[k]] & 0x1F;
        if (hevc ? type >= 32 && type <= 34 : type == 7 || type == 8) continue;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), bytes.begin() + static_cast<long>(starts[k]),
                   bytes.begin() + static_cast<long>(end));
    }
    return out;
}

} // namespace

TEST(Mpeg2TsWriter, ParameterSetsOnlyInThePropertiesGoBeforeTheFirstPicture) {
    MediaTest::TempFolder folder("mpeg2tswriterps");
    const struct {
        const char* name;
        const char* options;
        bool hevc;
    } cases[] = {
        {"h264", "-c:v libx264 -preset ultrafast -bf 2 -g 12", false},
        {"hevc", "-c:v libx265 -preset ultrafast -x265-params log-level=error:bframes=2:keyint=12", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder.Path(std::string(c.name) + "-source.ts");
        MediaTest::RunCommand(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                        "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:a mp2 ") +
            c.options + " -f mpegts '" + source + "'");
        Read read = ReadFile(source);
        // The parameter sets the properties carry, as an MP4 track has them.
        if (c.hevc)
            ASSERT_NE(nullptr, RObject<CMpegHevcProperties>(read.video->GetExtension<CMpegHevcProperties>()));
        else
            ASSERT_NE(nullptr, RObject<CMpeg4AvcProperties>(read.video->GetExtension<CMpeg4AvcProperties>()));
        size_t removed = 0;
        for (auto& sample : read.pictures.samples) {
            RObject<CMediaSampleDataReference> data(sample->GetDataReference());
            const Bytes bytes = Loaded(static_cast<CMemoryDataReference*>(data.ObjectPointer()));
            const Bytes stripped = WithoutParameterSets(bytes, c.hevc);
            if (stripped.size() + 8 < bytes.size()) ++removed;
            RObject<CByteArray> array(new CByteArray(stripped.data(), static_cast<int>(stripped.size())));
            sample->SetDataReference(RObject<CBufferDataReference>(new CBufferDataReference(array)));
        }
        ASSERT_GT(removed, 0u);
        ASSERT_EQ(RESULT_OK, Write(folder, c.name, read));
        const std::string path = folder.Path(std::string(c.name) + ".ts");
        EXPECT_EQ("", MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f null -"));
        const std::string frames = MediaTest::RunCommand("ffprobe -v error -select_streams v:0 -count_frames "
                                                         "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                                         path + "'");
        // Every picture decodes (the program's listing repeats the stream's line).
        EXPECT_EQ(std::to_string(read.pictures.samples.size()), frames.substr(0, frames.find('\n')));
    }
}

TEST(Mpeg2TsWriter, TracksAndPropertiesAreBounded) {
    // Reached through the catalogue like the other writers.
    EXPECT_NE(nullptr, ComponentCatalogue::Find(ComponentKind::ContainerWriter,
                                                CSimpleTsContainerWriter::ComponentID));
    RObject<CSimpleTsContainerWriter> writer(new CSimpleTsContainerWriter());
    RObject<CVideoProperties> video(new CVideoProperties());
    EXPECT_EQ(RESULT_OK, writer->AddVideoMedia(video));
    EXPECT_EQ(RESULT_ARRAY_FULL, writer->AddVideoMedia(video));
    for (int i = 0; i < CSimpleTsContainerWriter::MaximumAudioTracks; ++i)
        EXPECT_EQ(RESULT_OK, writer->AddAudioMedia(RObject<CAudioProperties>(new CAudioProperties())));
    EXPECT_EQ(RESULT_ARRAY_FULL, writer->AddAudioMedia(RObject<CAudioProperties>(new CAudioProperties())));
    EXPECT_EQ(RESULT_ERROR, writer->WriteVideoSample(1, nullptr));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, writer->WriteAudioSample(32, nullptr));
    unsigned int pid = 0x300;
    EXPECT_EQ(RESULT_OK, writer->SetProperty("mpeg2.ts.pmt_pid", 4, reinterpret_cast<unsigned char*>(&pid)));
    unsigned int read = 0;
    EXPECT_EQ(4, writer->GetProperty("mpeg2.ts.pmt_pid", 4, reinterpret_cast<unsigned char*>(&read)));
    EXPECT_EQ(0x300u, read);
    long long start = 0;
    EXPECT_EQ(8, writer->GetProperty("mpeg2.transport_stream.start_dts", 8,
                                     reinterpret_cast<unsigned char*>(&start)));
    EXPECT_EQ(135000, start);
    // A video format the stream cannot carry.
    video->SetFormat(FourCharCode("mp2v"));
    video->SetTimeScale(25);
    EXPECT_EQ(RESULT_NOT_SUPPORTED, writer->BeginIndex());
}

namespace {

// Two seconds of H.264 and AAC that ffmpeg writes, read back with their data.
Read SourceFile(const MediaTest::TempFolder& folder) {
    const std::string source = folder.Path("source.ts");
    MediaTest::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -t 2 -ac 2 -c:v libx264 -preset ultrafast "
                          "-bf 2 -g 12 -c:a aac -f mpegts '" +
                          source + "'");
    return ReadFile(source);
}

} // namespace

// Each track's producer on a thread of its own, neither waiting for the
// other: the mux thread still interleaves them and loses nothing.
TEST(Mpeg2TsWriter, ProducersOnTheirOwnThreads) {
    MediaTest::TempFolder folder("mpeg2tsthreads");
    const Read read = SourceFile(folder);
    ASSERT_GT(read.pictures.samples.size(), 40u);
    ASSERT_GT(read.frames.samples.size(), 40u);
    RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, "threads", read));
    ASSERT_EQ(RESULT_OK, writer->BeginIndex());
    EXPECT_TRUE(writer->IsVideoReady(0));
    EXPECT_TRUE(writer->IsAudioReady(0));
    EXPECT_FALSE(writer->IsAudioReady(1));
    EXPECT_TRUE(writer->WaitForMedia(0));
    int videoResult = 0, audioResult = 0;
    std::thread pictures([&] {
        for (const auto& sample : read.pictures.samples)
            if ((videoResult =
                     writer->WriteVideoSample(0, static_cast<CVideoSample*>(sample.ObjectPointer()))) < 0)
                return;
        videoResult = writer->WriteVideoSample(0, nullptr);
    });
    std::thread frames([&] {
        for (const auto& sample : read.frames.samples)
            if ((audioResult =
                     writer->WriteAudioSample(0, static_cast<CAudioSample*>(sample.ObjectPointer()))) < 0)
                return;
        audioResult = writer->WriteAudioSample(0, nullptr);
    });
    pictures.join();
    frames.join();
    EXPECT_EQ(RESULT_OK, videoResult);
    EXPECT_EQ(RESULT_OK, audioResult);
    // Ended tracks take nothing more.
    EXPECT_FALSE(writer->IsVideoReady(0));
    EXPECT_FALSE(writer->IsAudioReady(0));
    EXPECT_EQ(RESULT_BAD_ORDER_ERROR, writer->WriteVideoSample(0, nullptr));
    ASSERT_EQ(RESULT_OK, writer->EndIndex());

    const std::string path = folder.Path("threads.ts");
    EXPECT_EQ(0u, MediaTest::ReadFile(path).size() % 188);
    EXPECT_EQ("", MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f null -"));
    const Read again = ReadFile(path);
    EXPECT_EQ(read.pictures.crcs, again.pictures.crcs);
    EXPECT_EQ(read.frames.crcs, again.frames.crcs);
}

// A producer that stalls holds the others back: while the mux thread waits
// for the late track, the pictures stay in their queue (whose producer then
// waits) instead of piling up as packets inside the writer. Sound of
// another track is still taken meanwhile.
TEST(Mpeg2TsWriter, AStalledTrackHoldsTheOthersBack) {
    MediaTest::TempFolder folder("mpeg2tsstall");
    const Read read = SourceFile(folder);
    ASSERT_GT(read.pictures.samples.size(), 10u);
    RObject<CSimpleTsContainerWriter> writer(new CSimpleTsContainerWriter());
    const std::string directory = folder.Path("");
    RObject<CContainerDirectoryContext> context(
        new CContainerDirectoryContext(directory.substr(0, directory.size() - 1).c_str()));
    ASSERT_EQ(RESULT_OK, writer->SetContext(context));
    RObject<CString> base(new CString("stall"));
    ASSERT_EQ(RESULT_OK, writer->SetName(base));
    ASSERT_EQ(RESULT_OK, writer->AddVideoMedia(read.video));
    // PCM, whose short blocks the writer only gathers, and the AAC track
    // whose producer never comes until the end.
    RObject<CAudioProperties> pcm(new CAudioProperties());
    pcm->SetFormat(FourCharCode("sowt"));
    pcm->SetSampleRate(48000);
    pcm->SetChannels(2);
    pcm->SetBitsPerSample(16);
    ASSERT_EQ(RESULT_OK, writer->AddAudioMedia(pcm));
    ASSERT_EQ(RESULT_OK, writer->AddAudioMedia(read.audio));
    ASSERT_EQ(RESULT_OK, writer->BeginIndex());
    const int total = 3 * CSimpleTsContainerWriter::VideoQueueCapacity;
    // A sample object of its own for every picture, so that one taken by the
    // mux thread shows by its reference count.
    std::vector<RObject<CVideoSample>> copies;
    for (int i = 0; i < total; ++i)
        copies.emplace_back(new CVideoSample(static_cast<CVideoSample*>(
            read.pictures.samples[static_cast<size_t>(i) % read.pictures.samples.size()].ObjectPointer())));
    auto picture = [&](int i) { return copies[static_cast<size_t>(i)].ObjectPointer(); };
    // Pictures while the writer takes them: the queue fills once the mux
    // thread holds its first batch and waits for the sound.
    int written = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (written < total && std::chrono::steady_clock::now() < deadline) {
        if (writer->IsVideoReady(0))
            ASSERT_EQ(RESULT_OK, writer->WriteVideoSample(0, picture(written++)));
        else if (copies[0]->GetReferenceCount() == 1)
            break;
        else
            std::this_thread::yield(); // the queue filled before the mux thread took its first batch
    }
    ASSERT_LT(written, total);
    ASSERT_EQ(1, copies[0]->GetReferenceCount());
    ASSERT_FALSE(writer->IsVideoReady(0));
    // A short block of PCM goes through a mux cycle of its own...
    RObject<CAudioSample> block(new CAudioSample(1, 100));
    RObject<CByteArray> silence(new CByteArray(Bytes(400, 0).data(), 400));
    RObject<CBufferDataReference> reference(new CBufferDataReference(silence));
    block->SetDataReference(reference);
    ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(0, block));
    while (block->GetReferenceCount() > 1 && std::chrono::steady_clock::now() < deadline)
        writer->WaitForMedia(100);
    ASSERT_EQ(1, block->GetReferenceCount());
    // ...which leaves the pictures queued.
    EXPECT_FALSE(writer->IsVideoReady(0));

    // The sound ends (the late track too); the pictures all go out.
    ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(1, nullptr));
    ASSERT_EQ(RESULT_OK, writer->WriteAudioSample(0, nullptr));
    for (; written < total; ++written)
        ASSERT_EQ(RESULT_OK, writer->WriteVideoSample(0, picture(written)));
    ASSERT_EQ(RESULT_OK, writer->WriteVideoSample(0, nullptr));
    ASSERT_EQ(RESULT_OK, writer->EndIndex());
    const std::string path = folder.Path("stall.ts");
    EXPECT_EQ(static_cast<size_t>(total), Mpeg2TsProbe::Packets(path, "v:0", false).size());
    // The gathered PCM goes out as one last sample.
    EXPECT_EQ(1u, Mpeg2TsProbe::Packets(path, "a:0", false).size());
}

// A sample the mux thread cannot convert stops it: its error comes back
// from the writes after it (or, when none came, from EndIndex), never a
// success over a file that lacks the rest.
TEST(Mpeg2TsWriter, TheMuxThreadsErrorReachesTheProducer) {
    MediaTest::TempFolder folder("mpeg2tsfailure");
    const Read read = SourceFile(folder);
    ASSERT_GT(read.pictures.samples.size(), 10u);
    for (const bool more : {true, false}) {
        SCOPED_TRACE(more ? "writes after the bad sample" : "EndIndex straight after");
        RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, "failure", read));
        ASSERT_EQ(RESULT_OK, writer->BeginIndex());
        ASSERT_EQ(RESULT_OK, writer->WriteVideoSample(
                                 0, static_cast<CVideoSample*>(read.pictures.samples[0].ObjectPointer())));
        // A picture without data.
        RObject<CVideoSample> empty(new CVideoSample(0, 3600, 0));
        ASSERT_EQ(RESULT_OK, writer->WriteVideoSample(0, empty));
        std::vector<int> results;
        if (more) {
            for (const auto& sample : read.pictures.samples)
                results.push_back(
                    writer->WriteVideoSample(0, static_cast<CVideoSample*>(sample.ObjectPointer())));
            results.push_back(writer->WriteVideoSample(0, nullptr));
        }
        results.push_back(writer->EndIndex());
        bool reported = false;
        for (size_t i = 0; i < results.size(); ++i) {
            // Once a write has said so, every later write says so too; EndIndex does not repeat it.
            if (reported && i + 1 < results.size()) EXPECT_EQ(RESULT_NULL_POINTER, results[i]) << i;
            if (reported && i + 1 == results.size()) EXPECT_EQ(RESULT_OK, results[i]);
            if (results[i] == RESULT_NULL_POINTER) reported = true;
            if (!reported) EXPECT_EQ(RESULT_OK, results[i]) << i;
        }
        EXPECT_TRUE(reported);
    }
}

// A writer given up on without ending its tracks or the file still lets its
// mux thread go when it is released.
TEST(Mpeg2TsWriter, ReleasedWithTracksOpen) {
    MediaTest::TempFolder folder("mpeg2tsopen");
    const Read read = SourceFile(folder);
    ASSERT_FALSE(read.pictures.samples.empty());
    RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, "open", read));
    ASSERT_EQ(RESULT_OK, writer->BeginIndex());
    ASSERT_EQ(RESULT_OK, writer->WriteVideoSample(
                             0, static_cast<CVideoSample*>(read.pictures.samples[0].ObjectPointer())));
    writer = nullptr;
    EXPECT_EQ(0u, MediaTest::ReadFile(folder.Path("open.ts")).size() % 188);
}

namespace {

// The adaptation-field private data of each packet on the PID that starts
// a PES packet, in file order (empty where it has none).
std::vector<Bytes> PrivateData(const Bytes& file, int pid) {
    std::vector<Bytes> out;
    for (size_t at = 0; at + 188 <= file.size(); at += 188) {
        const unsigned char* p = file.data() + at;
        if (p[0] != 0x47 || ((p[1] & 0x1F) << 8 | p[2]) != pid || (p[1] & 0x40) == 0) continue;
        Bytes data;
        if ((p[3] & 0x20) != 0 && p[4] > 0) {
            const unsigned char flags = p[5];
            size_t offset = 6;
            if (flags & 0x10) offset += 6;
            if (flags & 0x08) offset += 6;
            if (flags & 0x04) offset += 1;
            if ((flags & 0x02) != 0 && offset < 188 && offset + 1 + p[offset] <= 188)
                data.assign(p + offset + 1, p + offset + 1 + p[offset]);
        }
        out.push_back(data);
    }
    return out;
}

int WriteInOrder(CSimpleTsContainerWriter* writer, const Read& read) {
    int result = writer->BeginIndex();
    if (result < 0) return result;
    for (const auto& sample : read.pictures.samples)
        if ((result = writer->WriteVideoSample(0, static_cast<CVideoSample*>(sample.ObjectPointer()))) < 0)
            return result;
    for (const auto& sample : read.frames.samples)
        if ((result = writer->WriteAudioSample(0, static_cast<CAudioSample*>(sample.ObjectPointer()))) < 0)
            return result;
    if ((result = writer->WriteVideoSample(0, nullptr)) < 0) return result;
    if ((result = writer->WriteAudioSample(0, nullptr)) < 0) return result;
    return writer->EndIndex();
}

} // namespace

// With the DVB AU key every picture's first packet carries its AU
// information; with the private-data key, the 'mppd' atom of its sample.
TEST(Mpeg2TsWriter, PicturesCarryTheirPrivateData) {
    MediaTest::TempFolder folder("mpeg2tsprivate");
    const Read read = SourceFile(folder);
    ASSERT_GT(read.pictures.samples.size(), 40u);
    const unsigned char on = 1;
    {
        SCOPED_TRACE("DVB AU information");
        ASSERT_EQ(RESULT_OK,
                  read.video->SetProperty(ContainerWriterProperty::Mpeg2TransportStreamInsertDvbAu, 1, &on));
        RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, "dvbau", read));
        ASSERT_EQ(RESULT_OK, WriteInOrder(writer, read));
        const std::string path = folder.Path("dvbau.ts");
        const std::vector<Bytes> found = PrivateData(MediaTest::ReadFile(path), 0x1E1);
        ASSERT_EQ(found.size(), read.pictures.samples.size());
        int idr = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            ASSERT_EQ(found[i].size(), 12u) << i;
            EXPECT_EQ(found[i][0], 0x02) << i;
            EXPECT_EQ(found[i][1], 0x0A) << i;
            EXPECT_EQ(found[i][2] >> 4, 2) << i;
            EXPECT_EQ(found[i][8], 3) << i; // 25 frames a second
            idr += (found[i][2] & 0x0F) == 8;
        }
        EXPECT_EQ((found[0][2] & 0x0F), 8);
        EXPECT_GE(idr, 4); // a GOP of 12 over 2 s
        EXPECT_EQ("", MediaTest::RunCommand("ffmpeg -v error -i '" + path + "' -f null -"));
        const unsigned char off = 0;
        ASSERT_EQ(RESULT_OK,
                  read.video->SetProperty(ContainerWriterProperty::Mpeg2TransportStreamInsertDvbAu, 1, &off));
    }
    {
        SCOPED_TRACE("mppd atoms");
        ASSERT_EQ(RESULT_OK, read.video->SetProperty(
                                 ContainerWriterProperty::Mpeg2TransportStreamEnablePrivateData, 1, &on));
        std::vector<Bytes> given;
        for (size_t i = 0; i < read.pictures.samples.size(); ++i) {
            auto* sample = static_cast<CVideoSample*>(read.pictures.samples[i].ObjectPointer());
            // Every third picture goes without one.
            if (i % 3 == 2) {
                given.emplace_back();
                continue;
            }
            const std::string text = "picture " + std::to_string(i);
            RObject<CByteArray> payload(
                new CByteArray(reinterpret_cast<const unsigned char*>(text.data()), int(text.size())));
            RObject<CAtom> mppd(new CBinaryAtom(CBinary::LittleEndian, FourCharCode("mppd")));
            ASSERT_EQ(RESULT_OK, mppd->Parse(payload));
            RObject<CAtom> other(new CBinaryAtom(CBinary::LittleEndian, FourCharCode("othr")));
            ASSERT_EQ(RESULT_OK, other->Parse(payload));
            RObject<CAtomParser> atoms(new CAtomParser());
            ASSERT_GE(atoms->AddAtom(other), 0);
            ASSERT_GE(atoms->AddAtom(mppd), 0);
            CByteArray* container = nullptr;
            ASSERT_GE(atoms->CreateBufferAndWrite(FourCharCode("atom"), container), 0);
            RObject<CByteArray> held(container);
            ASSERT_GE(sample->SetAtom(held), 0);
            given.emplace_back(text.begin(), text.end());
        }
        RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, "mppd", read));
        ASSERT_EQ(RESULT_OK, WriteInOrder(writer, read));
        const std::vector<Bytes> found = PrivateData(MediaTest::ReadFile(folder.Path("mppd.ts")), 0x1E1);
        EXPECT_EQ(found, given);
    }
}

TEST(Mpeg2TsWriter, DvbAuInformationNeedsTheParameterSets) {
    MediaTest::TempFolder folder("mpeg2tsnosps");
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(FourCharCode("avc1"));
    video->SetTimeScale(25);
    const unsigned char on = 1;
    ASSERT_EQ(RESULT_OK,
              video->SetProperty(ContainerWriterProperty::Mpeg2TransportStreamInsertDvbAu, 1, &on));
    Read read;
    read.video = video;
    read.audio = new CAudioProperties();
    read.audio->SetFormat(FourCharCode("ac-3"));
    read.audio->SetSampleRate(48000);
    RObject<CSimpleTsContainerWriter> writer(MakeWriter(folder, "nosps", read));
    EXPECT_EQ(RESULT_ERROR, writer->BeginIndex());
}
