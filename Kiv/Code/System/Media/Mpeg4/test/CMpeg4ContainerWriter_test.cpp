// Recordings made by the MP4 writer are read back by ffprobe, ffmpeg,
// mediainfo and GStreamer, packet by packet against what was written.
#include "CByteArray.h"
#include "CFileDescriptorStream.h"
#include "CMemoryStream.h"
#include "CString.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/Jpeg2000/CJpeg2000Properties.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Container/ContainerProperties.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4Box.h"
#include "Media/Mpeg4/CMpeg4ContainerReader.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"
#include "Media/Mpeg4/CMpeg4ElementaryStreamDescriptor.h"
#include "Media/Mpeg4/CMpeg4Movie.h"
#include "Media/Mpeg4/CMpeg4Reader.h"
#include "Media/Mpeg4/CMpeg4SampleDescriptions.h"
#include "Mpeg4TestFiles.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Orvelle::Kiv;
using namespace Mpeg4Test;

namespace {

struct SourceSample {
    int64_t offset;
    uint32_t size;
    uint32_t duration;
    int32_t compositionOffset;
    bool sync;
};

struct SourceTrack {
    uint32_t handler = 0;
    uint32_t timeScale = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t channels = 0;
    Bytes config;
    std::vector<SourceSample> samples;
};

struct Source {
    Bytes file;
    std::vector<SourceTrack> tracks;
    const SourceTrack* Find(uint32_t handler) const {
        for (const SourceTrack& track : tracks)
            if (track.handler == handler) return &track;
        return nullptr;
    }
};

// The samples of an MP4 through the box model. A file still being written
// may not be readable yet; only a finished one must be.
Source LoadSource(const std::string& path, bool finished = true) {
    Source source;
    source.file = ReadFile(path);
    RObject<CStream> stream(StreamOf(source.file));
    CMpeg4Reader reader;
    CMpeg4FileType* fileType = nullptr;
    CMpeg4Movie* movie = nullptr;
    const int typeRead = reader.ReadFileType(stream.ObjectPointer(), &fileType);
    ReleaseReference(fileType);
    const int movieRead = typeRead < 0 ? typeRead : reader.ReadMovie(stream.ObjectPointer(), &movie);
    if (finished) {
        EXPECT_GE(typeRead, 0);
        EXPECT_GE(movieRead, 0);
    }
    if (movie == nullptr) return source;
    for (int i = 0; i < movie->GetTrackCount(); i++) {
        RObject<CMpeg4Track> track(movie->GetTrack(i));
        RObject<CMpeg4Media> media(track->GetMedia());
        SourceTrack out;
        out.handler = media->GetMediaType();
        out.timeScale = media->GetTimeScale();
        RObject<CMpeg4SampleDescription> description(media->GetSampleDescription(0));
        if (out.handler == Code("vide")) {
            auto* image = static_cast<CMpeg4ImageDescription*>(description.ObjectPointer());
            out.width = image->GetWidth();
            out.height = image->GetHeight();
            RObject<CMpeg4Box> avcC(description->GetExtensionOfType(Code("avcC")));
            auto* opaque = static_cast<CMpeg4OpaqueBox*>(avcC.ObjectPointer());
            if (opaque != nullptr)
                out.config.assign(opaque->GetPayload(), opaque->GetPayload() + opaque->GetPayloadLength());
        } else if (out.handler == Code("soun")) {
            out.channels = static_cast<CMpeg4SoundDescription*>(description.ObjectPointer())->GetChannels();
            RObject<CMpeg4Box> box(description->GetExtensionOfType(Code("esds")));
            if (box.ObjectPointer() != nullptr) {
                auto* esds = static_cast<CMpeg4ElementaryStreamDescriptor*>(box.ObjectPointer());
                RObject<CMpeg4EsDescriptor> es(esds->GetEsDescriptor());
                RObject<CMpeg4DecoderConfigDescriptor> config(es->GetDecoderConfigDescriptor());
                RObject<CByteArray> asc(config->GetDecoderSpecificInfo());
                if (asc.ObjectPointer() != nullptr)
                    out.config.assign(asc->GetData(), asc->GetData() + asc->length);
            }
        }
        for (int64_t n = 0; n < media->GetSampleCount(); n++)
            out.samples.push_back({media->GetSampleOffset(n), media->GetSampleSize(n),
                                   media->GetSampleDuration(n), media->GetSampleDisplayOffset(n),
                                   media->GetSyncSample(n)});
        source.tracks.push_back(std::move(out));
    }
    movie->Release();
    return source;
}

void AttachBytes(CMediaSample* sample, const unsigned char* bytes, int length) {
    RObject<CByteArray> array(new CByteArray(bytes, length));
    RObject<CMediaSampleDataReference> reference;
    CreateAudioDataReference(array.ObjectPointer(), reference);
    sample->SetDataReference(reference.ObjectPointer());
}

CVideoProperties* VideoPropertiesOf(const SourceTrack& track, uint32_t format, uint32_t frameDuration) {
    auto* properties = new CVideoProperties();
    properties->SetFormat(format);
    properties->SetTimeScale(track.timeScale);
    properties->SetFrameDuration(frameDuration);
    properties->SetWidth(track.width);
    properties->SetHeight(track.height);
    if (!track.config.empty()) {
        RObject<CByteArray> bytes(new CByteArray(track.config.data(), static_cast<int>(track.config.size())));
        RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
        properties->AddExtension(extension.ObjectPointer());
    }
    return properties;
}

CAudioProperties* AacPropertiesOf(const SourceTrack& track) {
    auto* properties = new CAudioProperties();
    properties->SetFormat(Code("mp4a"));
    properties->SetSampleRate(static_cast<int>(track.timeScale));
    properties->SetChannels(track.channels);
    properties->SetFramesPerPacket(1024);
    RObject<CByteArray> bytes(new CByteArray(track.config.data(), static_cast<int>(track.config.size())));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    properties->AddExtension(extension.ObjectPointer());
    return properties;
}

CAudioProperties* PcmProperties(int rate, int channels) {
    auto* properties = new CAudioProperties();
    properties->SetFormat(Code("sowt"));
    properties->SetSampleRate(rate);
    properties->SetChannels(channels);
    properties->SetBitsPerSample(16);
    properties->SetFramesPerPacket(1);
    properties->SetBytesPerFrame(2 * channels);
    properties->SetBytesPerPacket(2 * channels);
    return properties;
}

// A writer of the file at path (extension included), through the registration.
CMpeg4ContainerWriter* NewWriter(const std::string& path) {
    // Registered as the application does, through the component catalogue.
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer");
    EXPECT_TRUE(registered);
    RObject<CString> name(new CString(path.c_str()));
    CContainerWriter* writer = CContainerWriter::Create(name.ObjectPointer(), Code("mp4 "));
    EXPECT_NE(writer, nullptr);
    return static_cast<CMpeg4ContainerWriter*>(writer);
}

int SetInt32(CMpeg4ContainerWriter* writer, const char* key, int32_t value) {
    return writer->SetProperty(key, 4, reinterpret_cast<const unsigned char*>(&value));
}
int SetInt64(CMpeg4ContainerWriter* writer, const char* key, int64_t value) {
    return writer->SetProperty(key, 8, reinterpret_cast<const unsigned char*>(&value));
}
int SetFlag(CMpeg4ContainerWriter* writer, const char* key, bool value) {
    unsigned char byte = value ? 1 : 0;
    return writer->SetProperty(key, 1, &byte);
}

// Feeds the source's samples from one thread per track, each ended by a null sample.
void Feed(CMpeg4ContainerWriter* writer, const Source& source, size_t videoLimit = SIZE_MAX,
          bool endTracks = true) {
    std::vector<std::thread> producers;
    const SourceTrack* video = source.Find(Code("vide"));
    const SourceTrack* audio = source.Find(Code("soun"));
    if (video != nullptr) {
        producers.emplace_back([&, video] {
            for (size_t i = 0; i < video->samples.size() && i < videoLimit; i++) {
                const SourceSample& s = video->samples[i];
                RObject<CVideoSample> sample(
                    new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
                AttachBytes(sample.ObjectPointer(), source.file.data() + s.offset, static_cast<int>(s.size));
                ASSERT_EQ(writer->WriteVideoSample(0, sample.ObjectPointer()), 0);
            }
            if (endTracks) {
                ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
            }
        });
    }
    if (audio != nullptr) {
        producers.emplace_back([&, audio] {
            const size_t limit = videoLimit == SIZE_MAX ? SIZE_MAX : videoLimit * 2;
            for (size_t i = 0; i < audio->samples.size() && i < limit; i++) {
                const SourceSample& s = audio->samples[i];
                RObject<CAudioSample> sample(new CAudioSample(1, static_cast<int>(s.duration)));
                AttachBytes(sample.ObjectPointer(), source.file.data() + s.offset, static_cast<int>(s.size));
                ASSERT_EQ(writer->WriteAudioSample(0, sample.ObjectPointer()), 0);
            }
            if (endTracks) {
                ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();
}

// The tool's standard output only; its complaints about test payloads are not data.
std::string Output(const std::string& command) {
    return RunCommand("(" + command + " 2>/dev/null)");
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Size and payload hash of every packet of every stream, in decode order per
// stream; edit lists are ignored so that none is left out.
std::vector<std::string> PacketHashes(const std::string& path) {
    std::vector<std::string> rows;
    for (const std::string& line : Lines(Output("ffmpeg -nostdin -v error -ignore_editlist 1 -i " + path +
                                                " -map 0 -c copy -f framemd5 -"))) {
        if (line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() == 6) rows.push_back(fields[0] + " " + fields[4] + " " + fields[5]);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::string& a, const std::string& b) { return a[0] < b[0]; });
    return rows;
}

std::vector<uint32_t> TopLevel(const Bytes& file) {
    std::vector<uint32_t> types;
    for (const FoundBox& box : WalkBoxes(file))
        if (box.path.empty()) types.push_back(box.type);
    return types;
}

class Mpeg4ContainerWriterFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        MediaTest::MadeFile(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=6 "
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=6 -c:v libx264 -bf 2 -g 12 "
            "-c:a aac -b:a 48k -ac 1 \"$OUT\"",
            folder->Path("source.mp4"));
        source = new Source(LoadSource(folder->Path("source.mp4")));
    }
    static void TearDownTestSuite() {
        delete source;
        delete folder;
    }

    // Writes the whole source into name with the settings given.
    std::string Record(const std::string& name, bool fastStart, int32_t movieRate, int64_t alignment = 512) {
        std::string path = folder->Path(name);
        RObject<CMpeg4ContainerWriter> writer(NewWriter(path));
        EXPECT_EQ(SetFlag(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4FastStart, fastStart), 0);
        EXPECT_EQ(SetInt32(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4MoovRate, movieRate), 0);
        EXPECT_EQ(SetInt64(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4MdatAlignment, alignment),
                  0);
        const SourceTrack* video = source->Find(Code("vide"));
        const SourceTrack* audio = source->Find(Code("soun"));
        RObject<CVideoProperties> videoProperties(
            VideoPropertiesOf(*video, Code("avc1"), video->samples[0].duration));
        RObject<CAudioProperties> audioProperties(AacPropertiesOf(*audio));
        EXPECT_EQ(writer->AddVideoMedia(videoProperties.ObjectPointer()), 0);
        EXPECT_EQ(writer->AddAudioMedia(audioProperties.ObjectPointer()), 0);
        EXPECT_EQ(writer->BeginIndex(), 0);
        Feed(writer.ObjectPointer(), *source);
        EXPECT_EQ(writer->EndIndex(), 0);
        return path;
    }

    static TempFolder* folder;
    static Source* source;
};

TempFolder* Mpeg4ContainerWriterFiles::folder = nullptr;
Source* Mpeg4ContainerWriterFiles::source = nullptr;

TEST_F(Mpeg4ContainerWriterFiles, PeersReadEveryPacketAsWritten) {
    ASSERT_EQ(source->tracks.size(), 2u);
    const std::string path = Record("fast.mp4", true, 1);
    const Bytes file = ReadFile(path);

    // Fast start: the movie box ahead of the media data, framed up to the reserve.
    std::vector<uint32_t> top = TopLevel(file);
    ASSERT_GE(top.size(), 5u);
    EXPECT_EQ(top[0], Code("ftyp"));
    EXPECT_EQ(top[1], Code("moov"));
    EXPECT_EQ(top[2], Code("skip"));
    EXPECT_EQ(top[3], Code("wide"));
    EXPECT_EQ(top[4], Code("mdat"));
    EXPECT_EQ(top.size(), 5u);

    // Every packet's bytes, in order, for both streams.
    std::vector<std::string> ours = PacketHashes(path);
    std::vector<std::string> theirs = PacketHashes(folder->Path("source.mp4"));
    EXPECT_EQ(ours.size(), source->tracks[0].samples.size() + source->tracks[1].samples.size());
    EXPECT_EQ(ours, theirs);

    // Decode times and durations as written; presentation order kept.
    const SourceTrack* video = source->Find(Code("vide"));
    std::vector<std::string> packets = Lines(Output(
        "ffprobe -v error -select_streams v -show_entries packet=dts,pts,duration,size,flags -of csv=p=0 " +
        path));
    ASSERT_EQ(packets.size(), video->samples.size());
    int64_t dts0 = 0;
    int64_t decodeTime = 0;
    int64_t shift = 0;
    for (size_t i = 0; i < packets.size(); i++) {
        long long pts = 0, dts = 0, duration = 0, size = 0;
        char flags[8] = {};
        ASSERT_EQ(sscanf(packets[i].c_str(), "%lld,%lld,%lld,%lld,%7s", &pts, &dts, &duration, &size, flags),
                  5)
            << packets[i];
        if (i == 0) dts0 = dts;
        const SourceSample& s = video->samples[i];
        EXPECT_EQ(dts - dts0, decodeTime) << i;
        // Composition offsets may all move by one amount (edit list), never apart.
        if (i == 0) shift = s.compositionOffset - (pts - dts);
        EXPECT_EQ(pts - dts, s.compositionOffset - shift) << i;
        EXPECT_EQ(duration, s.duration) << i;
        EXPECT_EQ(size, s.size) << i;
        EXPECT_EQ(flags[0] == 'K', s.sync) << i;
        decodeTime += s.duration;
    }

    // Stream durations: six seconds each.
    std::string streams =
        Output("ffprobe -v error -show_entries stream=codec_name,duration,nb_frames -of csv=p=0 " + path);
    EXPECT_NE(streams.find("h264,6.000000,150"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac,"), std::string::npos) << streams;

    std::string info =
        RunCommand("mediainfo --Inform='Video;%Format% %Width%x%Height% %FrameCount%' " + path);
    EXPECT_NE(info.find("AVC 160x120 150"), std::string::npos) << info;
    std::string discovered = RunCommand("gst-discoverer-1.0 " + path);
    EXPECT_NE(discovered.find("H.264"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("MPEG-4 AAC"), std::string::npos) << discovered;
    EXPECT_NE(discovered.find("Duration: 0:00:06"), std::string::npos) << discovered;
    std::string decoded = RunCommand("gst-launch-1.0 filesrc location=" + path +
                                     " ! qtdemux ! h264parse ! avdec_h264 ! fakesink silent=false -v 2>&1 "
                                     "| grep -c 'last-message = chain' || true");
    EXPECT_EQ(std::stoi(decoded), 150) << decoded;
}

TEST_F(Mpeg4ContainerWriterFiles, LayoutsWithoutFastStartAndEveryRewrite) {
    // Movie rate 2 without fast start: media data and movie boxes alternate,
    // each earlier movie a 'skip' of its size, the last one at the end.
    const std::string path = Record("plain.mp4", false, 2);
    const Bytes file = ReadFile(path);
    std::vector<uint32_t> top = TopLevel(file);
    ASSERT_GE(top.size(), 4u);
    EXPECT_EQ(top[0], Code("ftyp"));
    EXPECT_EQ(top[1], Code("wide"));
    EXPECT_EQ(top[2], Code("mdat"));
    EXPECT_EQ(top.back(), Code("moov"));
    size_t skips = 0, mdats = 0;
    for (uint32_t type : top) {
        EXPECT_NE(type, Code("free"));
        skips += type == Code("skip");
        mdats += type == Code("mdat");
    }
    // Six seconds: passes 1..7, movie updates before passes 3 and 5 and 7.
    EXPECT_EQ(skips, 3u);
    EXPECT_EQ(mdats, 4u);
    EXPECT_EQ(PacketHashes(path), PacketHashes(folder->Path("source.mp4")));
}

TEST_F(Mpeg4ContainerWriterFiles, ChunksAreAlignedOrContiguous) {
    for (int64_t alignment : {int64_t{0}, int64_t{512}, int64_t{4096}}) {
        SCOPED_TRACE(alignment);
        const std::string path = Record("aligned" + std::to_string(alignment) + ".mp4", true, 0, alignment);
        Source written = LoadSource(path);
        ASSERT_EQ(written.tracks.size(), 2u);
        for (const SourceTrack& track : written.tracks) {
            int chunks = 0;
            for (size_t i = 0; i < track.samples.size(); i++) {
                const bool starts = i == 0 || track.samples[i].offset !=
                                                  track.samples[i - 1].offset + track.samples[i - 1].size;
                if (!starts) continue;
                chunks++;
                if (alignment > 0) {
                    EXPECT_EQ(track.samples[i].offset % alignment, 0) << i;
                }
            }
            // One chunk per pass and track: six seconds, six or seven passes.
            EXPECT_GE(chunks, 6);
            EXPECT_LE(chunks, 7);
        }
        EXPECT_EQ(PacketHashes(path), PacketHashes(folder->Path("source.mp4")));
    }
}

// Sound that stops in a live recording (a device unplugged) must not keep the
// pictures from the file: the pictures go on being written while the sound
// track waits, so a recording cut short still holds them.
TEST_F(Mpeg4ContainerWriterFiles, PicturesGoOnWhileTheSoundFallsSilent) {
    const std::string path = folder->Path("silent_sound.mp4");
    RObject<CMpeg4ContainerWriter> writer(NewWriter(path));
    ASSERT_EQ(SetInt32(writer.ObjectPointer(), "queue_size", 32), 0);
    ASSERT_EQ(SetInt32(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4MoovRate, 2), 0);
    const SourceTrack* video = source->Find(Code("vide"));
    const SourceTrack* audio = source->Find(Code("soun"));
    RObject<CVideoProperties> videoProperties(
        VideoPropertiesOf(*video, Code("avc1"), video->samples[0].duration));
    RObject<CAudioProperties> audioProperties(AacPropertiesOf(*audio));
    ASSERT_EQ(writer->AddVideoMedia(videoProperties.ObjectPointer()), 0);
    ASSERT_EQ(writer->AddAudioMedia(audioProperties.ObjectPointer()), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);

    // One second of sound, then none; every picture of the six seconds.
    const size_t soundPackets = audio->timeScale / 1024;
    std::thread sound([&] {
        for (size_t i = 0; i < soundPackets; i++) {
            const SourceSample& s = audio->samples[i];
            RObject<CAudioSample> sample(new CAudioSample(1, static_cast<int>(s.duration)));
            AttachBytes(sample.ObjectPointer(), source->file.data() + s.offset, static_cast<int>(s.size));
            if (writer->WriteAudioSample(0, sample.ObjectPointer()) != 0) return;
        }
    });
    std::atomic<size_t> fed{0};
    std::thread pictures([&] {
        for (const SourceSample& s : video->samples) {
            RObject<CVideoSample> sample(
                new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
            AttachBytes(sample.ObjectPointer(), source->file.data() + s.offset, static_cast<int>(s.size));
            if (writer->WriteVideoSample(0, sample.ObjectPointer()) != 0) return;
            fed++;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (fed < video->samples.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fed.load(), video->samples.size()) << "the pictures were held while the sound was silent";
    // The file as a reader finds it now, the recording still running: all but
    // the last passes of pictures are in its movie.
    Source midway;
    const auto readable = [&] {
        midway = LoadSource(path, false);
        const SourceTrack* track = midway.Find(Code("vide"));
        return track != nullptr && track->samples.size() >= 75;
    };
    bool enough = false;
    while (!(enough = readable()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(enough) << "the movie holds "
                        << (midway.Find(Code("vide")) ? midway.Find(Code("vide"))->samples.size() : 0)
                        << " of " << video->samples.size() << " pictures while the sound is silent";

    // The pictures left blocked (before the mend) are let go by the stop.
    if (fed < video->samples.size()) writer->SetReady(false);
    pictures.join();
    sound.join();
    if (fed == video->samples.size()) {
        ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        ASSERT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    }
    ASSERT_EQ(writer->EndIndex(), 0);
    const std::string streams =
        Output("ffprobe -v error -show_entries stream=codec_name,nb_frames -of csv=p=0 " + path);
    EXPECT_NE(streams.find("h264,150"), std::string::npos) << streams;
    EXPECT_NE(streams.find("aac," + std::to_string(soundPackets)), std::string::npos) << streams;
}

TEST_F(Mpeg4ContainerWriterFiles, KilledRecordingIsReadableUpToTheLastRewrite) {
    const std::string path = folder->Path("killed.mp4");
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Three seconds of media and no end: the index thread waits in its
        // fourth pass, after the movie box covered the first three.
        CMpeg4ContainerWriter* writer = NewWriter(path);
        SetInt32(writer, ContainerWriterProperty::Mpeg4MoovRate, 1);
        const SourceTrack* video = source->Find(Code("vide"));
        const SourceTrack* audio = source->Find(Code("soun"));
        CVideoProperties* videoProperties =
            VideoPropertiesOf(*video, Code("avc1"), video->samples[0].duration);
        CAudioProperties* audioProperties = AacPropertiesOf(*audio);
        writer->AddVideoMedia(videoProperties);
        writer->AddAudioMedia(audioProperties);
        if (writer->BeginIndex() != 0) _exit(3);
        Feed(writer, *source, 75, false);
        for (int attempt = 0; attempt < 6000; attempt++) {
            Source seen = LoadSource(path, false);
            const SourceTrack* track = seen.Find(Code("vide"));
            if (track != nullptr && track->samples.size() >= 50) raise(SIGKILL);
            usleep(10000);
        }
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> packets =
        Lines(Output("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path));
    const SourceTrack* video = source->Find(Code("vide"));
    ASSERT_GE(packets.size(), 50u);
    ASSERT_LE(packets.size(), 75u);
    for (size_t i = 0; i < packets.size(); i++)
        EXPECT_EQ(std::stoul(packets[i]), video->samples[i].size) << i;
    std::vector<std::string> ours = PacketHashes(path);
    std::vector<std::string> theirs = PacketHashes(folder->Path("source.mp4"));
    std::vector<std::string> oursVideo, theirsVideo;
    for (const std::string& row : ours)
        if (row[0] == '0') oursVideo.push_back(row);
    for (const std::string& row : theirs)
        if (row[0] == '0' && theirsVideo.size() < oursVideo.size()) theirsVideo.push_back(row);
    EXPECT_EQ(oursVideo, theirsVideo);
}

// A live recording (samples handed in at the pace of their times) with the
// writer's default settings, in a child that reports how far it has fed.
[[noreturn]] void RecordLive(const Source& live, const std::string& path, uint32_t code, int report) {
    RObject<CString> name(new CString(path.c_str()));
    CContainerWriter* writer = CContainerWriter::Create(name.ObjectPointer(), code);
    if (writer == nullptr) _exit(3);
    const SourceTrack* video = live.Find(Code("vide"));
    const SourceTrack* audio = live.Find(Code("soun"));
    RObject<CVideoProperties> videoProperties(
        VideoPropertiesOf(*video, Code("avc1"), video->samples[0].duration));
    RObject<CAudioProperties> audioProperties(AacPropertiesOf(*audio));
    if (writer->AddVideoMedia(videoProperties.ObjectPointer()) != 0) _exit(4);
    if (writer->AddAudioMedia(audioProperties.ObjectPointer()) != 0) _exit(4);
    if (writer->BeginIndex() != 0) _exit(5);
    const auto start = std::chrono::steady_clock::now();
    size_t a = 0;
    int64_t videoEnd = 0;
    int64_t audioEnd = 0;
    for (size_t v = 0; v < video->samples.size(); v++) {
        const SourceSample& s = video->samples[v];
        // Sound up to the frame's time goes first, as a capture would deliver it.
        while (a < audio->samples.size() &&
               audioEnd * int64_t{video->timeScale} <= videoEnd * int64_t{audio->timeScale}) {
            const SourceSample& t = audio->samples[a++];
            RObject<CAudioSample> sample(new CAudioSample(1, static_cast<int>(t.duration)));
            AttachBytes(sample.ObjectPointer(), live.file.data() + t.offset, static_cast<int>(t.size));
            if (writer->WriteAudioSample(0, sample.ObjectPointer()) != 0) _exit(6);
            audioEnd += t.duration;
        }
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(videoEnd * 1000000 / video->timeScale));
        RObject<CVideoSample> sample(
            new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
        AttachBytes(sample.ObjectPointer(), live.file.data() + s.offset, static_cast<int>(s.size));
        if (writer->WriteVideoSample(0, sample.ObjectPointer()) != 0) _exit(6);
        videoEnd += s.duration;
        const std::string line = std::to_string(videoEnd * 1000 / video->timeScale) + "\n";
        if (write(report, line.data(), line.size()) < 0) _exit(7);
    }
    // Never killed: the test fails on the exit.
    writer->WriteVideoSample(0, nullptr);
    writer->WriteAudioSample(0, nullptr);
    writer->EndIndex();
    _exit(0);
}

// Seconds of media our reader finds in each track of the file; empty when it
// cannot open it.
std::vector<double> SecondsReadByUs(const std::string& path, uint32_t code) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mp4 "),
                                     "Mpeg4 Container Reader") &&
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mov "), "Mov Container Reader");
    EXPECT_TRUE(registered);
    RObject<CString> name(new CString(path.c_str()));
    RObject<CContainerReader> reader(CContainerReader::Create(name.ObjectPointer(), code));
    if (reader == nullptr || reader->BeginIndex() != 0) return {};
    std::vector<double> seconds;
    RObject<CVideoProperties> video(reader->GetVideoProperties(0));
    if (video == nullptr || video->GetTimeScale() <= 0) return {};
    int64_t total = 0;
    for (;;) {
        CVideoSample* raw = nullptr;
        if (reader->ReadVideoSample(0, raw) < 0 || raw == nullptr) break;
        total += raw->GetDuration();
        raw->Release();
    }
    seconds.push_back(static_cast<double>(total) / static_cast<double>(video->GetTimeScale()));
    for (int i = 0; i < reader->GetAudioMediaCount(); i++) {
        RObject<CAudioProperties> audio(reader->GetAudioProperties(i));
        if (audio == nullptr || audio->GetSampleRate() <= 0) return {};
        total = 0;
        for (;;) {
            CAudioSample* raw = nullptr;
            if (reader->ReadAudioSample(i, raw) < 0 || raw == nullptr) break;
            total += raw->GetDuration();
            raw->Release();
        }
        seconds.push_back(static_cast<double>(total) / audio->GetSampleRate());
    }
    return seconds;
}

TEST_F(Mpeg4ContainerWriterFiles, LiveRecordingKilledAnyTimeKeepsAllButItsLastSeconds) {
    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer"));
    NewWriter(folder->Path("unused.mp4"))->Release();
    RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=10 "
               "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 -c:v libx264 -bf 2 -g 12 "
               "-c:a aac -b:a 48k -ac 1 " +
               folder->Path("live-source.mp4"));
    const Source live = LoadSource(folder->Path("live-source.mp4"));
    ASSERT_NE(live.Find(Code("vide")), nullptr);
    ASSERT_NE(live.Find(Code("soun")), nullptr);

    // Early, mid-way and late in a 10-second recording, for the MP4 writer and
    // the QuickTime one the replay segments are made with.
    struct Child {
        uint32_t code = 0;
        int64_t killAtMs = 0;
        std::string path;
        pid_t pid = -1;
        int report = -1;
        std::string pending;
        int64_t fedMs = 0;
        bool killed = false;
    };
    std::vector<Child> children;
    for (uint32_t code : {Code("mp4 "), Code("mov ")})
        for (int64_t at : {3000, 5500, 8500}) {
            Child child;
            child.code = code;
            child.killAtMs = at;
            child.path =
                folder->Path("killed-" + std::to_string(at) + (code == Code("mov ") ? ".mov" : ".mp4"));
            children.push_back(child);
        }
    for (Child& child : children) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(nullptr);
        child.pid = fork();
        ASSERT_GE(child.pid, 0);
        if (child.pid == 0) {
            close(fds[0]);
            RecordLive(live, child.path, child.code, fds[1]);
        }
        close(fds[1]);
        child.report = fds[0];
    }
    // Each is killed once it has handed in its share of media; generous for a
    // loaded machine, since the feed runs at real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    for (;;) {
        std::vector<pollfd> watched;
        std::vector<Child*> owners;
        for (Child& child : children) {
            if (child.killed || child.report < 0) continue;
            watched.push_back({child.report, POLLIN, 0});
            owners.push_back(&child);
        }
        if (watched.empty()) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "children never fed their media";
        if (poll(watched.data(), watched.size(), 1000) <= 0) continue;
        for (size_t i = 0; i < watched.size(); i++) {
            if (watched[i].revents == 0) continue;
            Child& child = *owners[i];
            char buffer[256];
            const ssize_t got = read(child.report, buffer, sizeof buffer);
            if (got <= 0) {
                // Ended before its moment; the exit status tells.
                close(child.report);
                child.report = -1;
                continue;
            }
            child.pending.append(buffer, static_cast<size_t>(got));
            size_t newline = 0;
            while ((newline = child.pending.find('\n')) != std::string::npos) {
                child.fedMs = std::stoll(child.pending.substr(0, newline));
                child.pending.erase(0, newline + 1);
            }
            if (child.fedMs >= child.killAtMs) {
                ASSERT_EQ(kill(child.pid, SIGKILL), 0);
                child.killed = true;
            }
        }
    }
    for (Child& child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child.pid, &status, 0), child.pid);
        if (child.report >= 0) close(child.report);
        ASSERT_TRUE(WIFSIGNALED(status)) << child.path << " ended by itself: " << status;
    }

    for (const Child& child : children) {
        SCOPED_TRACE(child.path);
        // Everything but the last few seconds handed in must have survived.
        const double kept = static_cast<double>(child.fedMs) / 1000.0 - 3.0;
        std::vector<std::string> durations = Lines(
            Output("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 " + child.path));
        ASSERT_EQ(durations.size(), 2u);
        for (const std::string& row : durations) {
            const size_t comma = row.find(',');
            ASSERT_NE(comma, std::string::npos) << row;
            EXPECT_GE(std::stod(row.substr(comma + 1)), kept) << row;
        }
        EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -i " + child.path + " -f null - 2>&1"), "");
        const std::vector<double> ours = SecondsReadByUs(child.path, child.code);
        ASSERT_EQ(ours.size(), 2u);
        for (double seconds : ours)
            EXPECT_GE(seconds, kept);
        std::printf("killed %s after %.2f s fed: ffprobe %s, our reader %.2f s video\n", child.path.c_str(),
                    static_cast<double>(child.fedMs) / 1000.0, durations[0].c_str(), ours[0]);
    }
}

// A stream that refuses writes past a byte limit, as a full disk does, and
// can refuse its close, as a file system that writes back late does.
class CFullStream : public CMemoryStream {
public:
    void SetLimit(int64_t value) { limit = value; }
    int Write(const unsigned char* data, int count) override {
        if (GetPosition() + count > limit) return RESULT_IO_ERROR;
        return CMemoryStream::Write(data, count);
    }
    int Close() override {
        ++closes;
        return closeResult;
    }
    int closeResult = 0;
    int closes = 0;

private:
    int64_t limit = INT64_MAX;
};

TEST_F(Mpeg4ContainerWriterFiles, FullDiskEndsWithTheErrorAndAReadableFile) {
    RObject<CFullStream> stream(new CFullStream());
    RObject<CContainerStreamContext> context(new CContainerStreamContext(stream.ObjectPointer()));
    RObject<CMpeg4ContainerWriter> writer(new CMpeg4ContainerWriter());
    writer->SetContext(context.ObjectPointer());
    RObject<CString> name(new CString("full"));
    writer->SetName(name.ObjectPointer());
    SetInt32(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4MoovRate, 1);
    // A short queue, so that writes after the failure find it full.
    SetInt32(writer.ObjectPointer(), "queue_size", 16);
    const SourceTrack* video = source->Find(Code("vide"));
    RObject<CVideoProperties> properties(VideoPropertiesOf(*video, Code("avc1"), video->samples[0].duration));
    // Six seconds keep the fast-start reserve small.
    properties->SetDuration(int64_t{6} * video->timeScale);
    ASSERT_EQ(writer->AddVideoMedia(properties.ObjectPointer()), 0);
    ASSERT_EQ(writer->BeginIndex(), 0);
    // The disk fills half way through the video.
    int64_t total = 0;
    for (const SourceSample& s : video->samples)
        total += s.size;
    stream->SetLimit(writer->GetReserveEnd() + 8 + total / 2);
    // The producer gets errors once the index thread gave up; it must not hang.
    int refused = 0;
    for (const SourceSample& s : video->samples) {
        RObject<CVideoSample> sample(
            new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
        AttachBytes(sample.ObjectPointer(), source->file.data() + s.offset, static_cast<int>(s.size));
        if (writer->WriteVideoSample(0, sample.ObjectPointer()) == RESULT_ERROR) refused++;
    }
    writer->WriteVideoSample(0, nullptr);
    EXPECT_EQ(writer->EndIndex(), RESULT_IO_ERROR);
    const std::string path = folder->Path("full.mp4");
    {
        std::string bytes(reinterpret_cast<const char*>(stream->GetData()),
                          static_cast<size_t>(stream->GetLength()));
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    std::vector<std::string> packets =
        Lines(Output("ffprobe -v error -show_entries packet=size -of csv=p=0 " + path));
    ASSERT_GE(packets.size(), 1u);
    for (size_t i = 0; i < packets.size(); i++)
        EXPECT_EQ(std::stoul(packets[i]), video->samples[i].size) << i;
    EXPECT_LT(packets.size(), video->samples.size());
    EXPECT_GT(refused, 0);
}

TEST_F(Mpeg4ContainerWriterFiles, AFailedCloseAfterTheLastMovieIsTheResult) {
    for (const int closeResult : {0, RESULT_IO_ERROR}) {
        SCOPED_TRACE(closeResult);
        RObject<CFullStream> stream(new CFullStream());
        stream->closeResult = closeResult;
        RObject<CContainerStreamContext> context(new CContainerStreamContext(stream.ObjectPointer()));
        RObject<CMpeg4ContainerWriter> writer(new CMpeg4ContainerWriter());
        writer->SetContext(context.ObjectPointer());
        RObject<CString> name(new CString("closed"));
        writer->SetName(name.ObjectPointer());
        const SourceTrack* video = source->Find(Code("vide"));
        RObject<CVideoProperties> properties(
            VideoPropertiesOf(*video, Code("avc1"), video->samples[0].duration));
        ASSERT_EQ(writer->AddVideoMedia(properties.ObjectPointer()), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (size_t i = 0; i < 5 && i < video->samples.size(); ++i) {
            const SourceSample& s = video->samples[i];
            RObject<CVideoSample> sample(
                new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
            AttachBytes(sample.ObjectPointer(), source->file.data() + s.offset, static_cast<int>(s.size));
            ASSERT_EQ(writer->WriteVideoSample(0, sample.ObjectPointer()), 0);
        }
        ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        EXPECT_EQ(writer->EndIndex(), closeResult);
        EXPECT_EQ(stream->closes, 1);
    }
}

class Mpeg4ContainerWriterRules : public ::testing::Test {};

// Length-prefixed (4-byte) NAL units as an Annex B byte stream.
Bytes AnnexBOf(const unsigned char* data, size_t length) {
    Bytes out;
    for (size_t at = 0; at + 4 <= length;) {
        const size_t size =
            size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
        at += 4;
        if (size > length - at) break;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), data + at, data + at + size);
        at += size;
    }
    return out;
}

// Length-prefixed (4-byte) NAL units with an access unit delimiter moved to
// the front, where H.264 wants it (the source's first sample has it behind its SEI).
Bytes DelimiterFirst(const unsigned char* data, size_t length) {
    Bytes delimiter;
    Bytes rest;
    for (size_t at = 0; at + 4 <= length;) {
        const size_t size =
            size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
        if (size > length - at - 4) break;
        Bytes& to = size > 0 && (data[at + 4] & 0x1F) == 9 && delimiter.empty() ? delimiter : rest;
        to.insert(to.end(), data + at, data + at + 4 + size);
        at += 4 + size;
    }
    delimiter.insert(delimiter.end(), rest.begin(), rest.end());
    return delimiter;
}

// The decoded pictures' hashes, in order.
std::vector<std::string> PictureHashes(const std::string& path) {
    std::vector<std::string> hashes;
    for (const std::string& line :
         Lines(Output("ffmpeg -nostdin -v error -i " + path + " -map 0:v -f framemd5 -")))
        if (line[0] != '#') hashes.push_back(line.substr(line.rfind(',') + 1));
    return hashes;
}

// Samples held as parsed H.264 access units (start codes when locked), as the
// H.264 encoder hands them out with its AVC properties, make a valid 'avc1'
// track in both containers, also when the properties carry the record only
// as bytes: every picture decodes as the source's does.
TEST_F(Mpeg4ContainerWriterRules, AccessUnitSamplesMakeAnAvc1Track) {
    TempFolder folder;
    const std::string sourcePath = folder.Path("source.mp4");
    RunCommand(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -frames:v 24 -c:v libx264 "
        "-bf 2 -g 12 -x264-params aud=1 " +
        sourcePath);
    const Source source = LoadSource(sourcePath);
    const SourceTrack* video = source.Find(Code("vide"));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->samples.size(), 24u);
    ASSERT_FALSE(video->config.empty());
    ASSERT_EQ(video->config[4] & 3, 3) << "4-byte lengths expected";
    const std::vector<std::string> expected = PictureHashes(sourcePath);
    ASSERT_EQ(expected.size(), 24u);

    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "),
                                     "Mpeg4 Container Writer") &&
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer");
    ASSERT_TRUE(registered);
    struct Case {
        const char* type;
        const char* name;
        bool recordBytes; // the avcC as plain decoder bytes, not the AVC extension
    };
    for (const Case& c : {Case{"mp4 ", "units.mp4", false}, Case{"mov ", "units.mov", false},
                          Case{"mp4 ", "bytes.mp4", true}}) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Path(c.name);
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code(c.type)));
        ASSERT_NE(writer, nullptr);
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(Code("h264"));
        properties->SetTimeScale(video->timeScale);
        properties->SetFrameDuration(video->samples[0].duration);
        properties->SetWidth(video->width);
        properties->SetHeight(video->height);
        RObject<CByteArray> record(
            new CByteArray(video->config.data(), static_cast<int>(video->config.size())));
        if (c.recordBytes) {
            RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(record.ObjectPointer()));
            properties->AddExtension(extension.ObjectPointer());
        } else {
            RObject<CMpeg4AvcProperties> extension;
            ASSERT_EQ(CMpeg4AvcProperties::Create(record.ObjectPointer(), *&extension), 0);
            properties->AddExtension(extension.ObjectPointer());
        }
        ASSERT_EQ(writer->AddVideoMedia(properties.ObjectPointer()), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (const SourceSample& s : video->samples) {
            RObject<CVideoSample> sample(
                new CVideoSample(s.sync ? 0 : 1, static_cast<int>(s.duration), s.compositionOffset));
            const Bytes stream = AnnexBOf(source.file.data() + s.offset, s.size);
            RObject<CByteArray> bytes(new CByteArray(stream.data(), static_cast<int>(stream.size())));
            RObject<CMpeg4AvcDataReference> unit;
            ASSERT_EQ(CMpeg4AvcDataReference::Create(bytes.ObjectPointer(), *&unit), 0);
            sample->SetDataReference(unit.ObjectPointer());
            ASSERT_EQ(writer->WriteVideoSample(0, sample.ObjectPointer()), 0);
        }
        ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        ASSERT_EQ(writer->EndIndex(), 0);
        writer = nullptr;

        EXPECT_EQ(Output("ffprobe -v error -select_streams v -show_entries "
                         "stream=codec_name,codec_tag_string,width,height,nb_frames -of csv=p=0 " +
                         path),
                  "h264,avc1,160,120,24\n");
        // The samples are the source's length-prefixed ones, byte for byte.
        const Source written = LoadSource(path);
        const SourceTrack* track = written.Find(Code("vide"));
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->samples.size(), video->samples.size());
        for (size_t i = 0; i < track->samples.size(); i++) {
            const SourceSample& ours = track->samples[i];
            const SourceSample& theirs = video->samples[i];
            EXPECT_EQ(
                Bytes(written.file.begin() + ours.offset, written.file.begin() + ours.offset + ours.size),
                DelimiterFirst(source.file.data() + theirs.offset, theirs.size))
                << i;
        }
        EXPECT_EQ(PictureHashes(path), expected);
    }
}

// JPEG 2000 codestreams make an 'mjp2' track whose JP2 header the SIZ
// marker of the configuration fills: ffmpeg decodes every picture as it
// decodes the codestreams, and our reader gives the marker back.
TEST_F(Mpeg4ContainerWriterRules, Jpeg2000TrackGetsItsJp2Header) {
    static const bool registered =
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer");
    ASSERT_TRUE(registered);
    TempFolder folder;
    struct Case {
        const char* pixels;
        int subsampling;
        uint32_t colorSpace;
        bool parsed; // the marker as a JPEG 2000 extension, else as bytes
    };
    for (const Case& c :
         {Case{"rgb24", 0, 16, false}, Case{"yuv420p", 0x22, 18, false}, Case{"rgb24", 0, 16, true}}) {
        SCOPED_TRACE(std::string(c.pixels) + (c.parsed ? " parsed" : " bytes"));
        const std::string frames = folder.Path(std::string(c.pixels) + "-%d.j2k");
        RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=176x144:rate=25 -frames:v 3 "
                   "-c:v libopenjpeg -format j2k -pix_fmt " +
                   std::string(c.pixels) + " -f image2 " + frames);
        std::vector<Bytes> pictures;
        for (int i = 1; i <= 3; i++)
            pictures.push_back(
                ReadFile(folder.Path(std::string(c.pixels) + "-" + std::to_string(i) + ".j2k")));
        // The SIZ marker segment's body follows its code FF 51 and length.
        const Bytes& first = pictures[0];
        ASSERT_GT(first.size(), 8u);
        ASSERT_EQ(first[2], 0xFF);
        ASSERT_EQ(first[3], 0x51);
        const size_t length = static_cast<size_t>(first[4] << 8 | first[5]);
        const Bytes siz(first.begin() + 6, first.begin() + 4 + static_cast<long>(length));

        const std::string path = folder.Path(std::string(c.pixels) + ".mp4");
        RObject<CString> name(new CString(path.c_str()));
        RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code("mp4 ")));
        ASSERT_NE(writer, nullptr);
        RObject<CVideoProperties> properties(new CVideoProperties());
        properties->SetFormat(Code("mjp2"));
        properties->SetTimeScale(25);
        properties->SetFrameDuration(1);
        properties->SetWidth(176);
        properties->SetHeight(144);
        properties->SetSubsampling(c.subsampling);
        RObject<CByteArray> marker(new CByteArray(siz.data(), static_cast<int>(siz.size())));
        if (c.parsed) {
            RObject<CJpeg2000SizeMarker> parsed(new CJpeg2000SizeMarker());
            ASSERT_EQ(parsed->SetDecoderSpecificInfo(marker), 0);
            RObject<CJpeg2000Properties> extension(new CJpeg2000Properties(parsed));
            // The extension shares the marker and gives back its body.
            RObject<CJpeg2000SizeMarker> held(extension->GetMarker());
            EXPECT_EQ(held.ObjectPointer(), parsed.ObjectPointer());
            EXPECT_TRUE(extension->IsType(Code("jp2k")));
            RObject<CByteArray> body;
            ASSERT_EQ(extension->GetDecoderSpecificInfo(*&body), 0);
            EXPECT_TRUE(body->Equals(marker));
            properties->AddExtension(extension.ObjectPointer());
        } else {
            RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(marker.ObjectPointer()));
            properties->AddExtension(extension.ObjectPointer());
        }
        ASSERT_EQ(writer->AddVideoMedia(properties.ObjectPointer()), 0);
        ASSERT_EQ(writer->BeginIndex(), 0);
        for (const Bytes& picture : pictures) {
            RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
            RObject<CByteArray> bytes(new CByteArray(picture.data(), static_cast<int>(picture.size())));
            RObject<CMediaSampleDataReference> reference;
            CreateAudioDataReference(bytes.ObjectPointer(), reference);
            sample->SetDataReference(reference.ObjectPointer());
            ASSERT_EQ(writer->WriteVideoSample(0, sample.ObjectPointer()), 0);
        }
        ASSERT_EQ(writer->WriteVideoSample(0, nullptr), 0);
        ASSERT_EQ(writer->EndIndex(), 0);
        writer = nullptr;

        EXPECT_EQ(Output("ffprobe -v error -select_streams v -show_entries "
                         "stream=codec_name,codec_tag_string,width,height,nb_frames -of csv=p=0 " +
                         path),
                  "jpeg2000,mjp2,176,144,3\n");
        EXPECT_EQ(PictureHashes(path), PictureHashes(frames));

        // The header box: image size, three components of 8 bits, the colour space.
        const Bytes file = ReadFile(path);
        const Bytes tag = {'j', 'p', '2', 'h'};
        const auto at = std::search(file.begin(), file.end(), tag.begin(), tag.end());
        ASSERT_NE(at, file.end());
        const size_t box = static_cast<size_t>(at - file.begin()) - 4;
        // ihdr: HEIGHT, WIDTH, NC 3, BPC 7 (8 bits), C 7, UnkC 1, IPR 0; colr: METH 1, PREC, APPROX, EnumCS.
        const Bytes ihdr = {0, 0, 0, 22, 'i', 'h', 'd', 'r', 0, 0, 0, 144, 0, 0, 0, 176, 0, 3, 7, 7, 1, 0};
        const Bytes colr = {
            0, 0, 0, 15, 'c', 'o', 'l', 'r', 1, 0, 0, 0, 0, 0, static_cast<unsigned char>(c.colorSpace)};
        Bytes expected = {0, 0, 0, 45, 'j', 'p', '2', 'h'};
        expected.insert(expected.end(), ihdr.begin(), ihdr.end());
        expected.insert(expected.end(), colr.begin(), colr.end());
        ASSERT_GE(file.size(), box + expected.size());
        EXPECT_EQ(Bytes(file.begin() + static_cast<long>(box), file.begin() + static_cast<long>(box + 45)),
                  expected);

        RObject<CMpeg4ContainerReader> reader(new CMpeg4ContainerReader());
        RObject<CContainerDirectoryContext> context(CContainerDirectoryContext::Create(name));
        ASSERT_EQ(reader->SetContext(context), 0);
        ASSERT_EQ(reader->BeginIndex(), 0);
        RObject<CVideoProperties> back(reader->GetVideoProperties(0));
        RObject<CDecoderBufferProperties> configuration(back->GetExtension<CDecoderBufferProperties>());
        ASSERT_NE(configuration, nullptr);
        RObject<CByteArray> read(configuration->GetDecoderBuffer());
        // The header keeps no subsampling: only the unsampled marker comes back whole.
        if (c.subsampling == 0) {
            EXPECT_TRUE(read->Equals(marker));
        } else {
            EXPECT_EQ(read->length, marker->length);
        }
    }

    // Without the marker there is no header to write.
    RObject<CString> name(new CString(folder.Path("bare.mp4").c_str()));
    RObject<CContainerWriter> writer(CContainerWriter::Create(name.ObjectPointer(), Code("mp4 ")));
    RObject<CVideoProperties> bare(new CVideoProperties());
    bare->SetFormat(Code("mjp2"));
    bare->SetTimeScale(25);
    bare->SetFrameDuration(1);
    bare->SetWidth(176);
    bare->SetHeight(144);
    ASSERT_EQ(writer->AddVideoMedia(bare.ObjectPointer()), 0);
    EXPECT_EQ(writer->BeginIndex(), RESULT_ERROR);
}

TEST_F(Mpeg4ContainerWriterRules, PropertiesSizesAndRanges) {
    RObject<CMpeg4ContainerWriter> writer(new CMpeg4ContainerWriter());
    struct Case {
        const char* key;
        int size;
        int64_t value;
        int expected;
    } cases[] = {
        {ContainerWriterProperty::Mpeg4FastStart, 1, 0, 0},
        {ContainerWriterProperty::Mpeg4FastStart, 4, 1, RESULT_ERROR},
        {ContainerWriterProperty::Mpeg4MoovRate, 4, 3, 0},
        {ContainerWriterProperty::Mpeg4MoovRate, 4, -1, RESULT_ARGUMENT_OUT_OF_RANGE},
        {ContainerWriterProperty::Mpeg4MoovRate, 8, 3, RESULT_ERROR},
        {ContainerWriterProperty::Mpeg4FreeSize, 8, 4096, 0},
        {ContainerWriterProperty::Mpeg4FreeSize, 8, -5, RESULT_ARGUMENT_OUT_OF_RANGE},
        {ContainerWriterProperty::Mpeg4MdatAlignment, 8, 0, 0},
        {ContainerWriterProperty::Mpeg4MdatAlignment, 4, 0, RESULT_ERROR},
        {ContainerWriterProperty::Mpeg4MdatAlignment, 8, -512, RESULT_ARGUMENT_OUT_OF_RANGE},
        {ContainerWriterProperty::Mpeg4TrimAudio, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.size) + " " + std::to_string(c.value));
        unsigned char bytes[8] = {};
        std::memcpy(bytes, &c.value, static_cast<size_t>(c.size < 8 ? c.size : 8));
        EXPECT_EQ(writer->SetProperty(c.key, c.size, bytes), c.expected);
    }
    EXPECT_FALSE(writer->GetFastStart());
    EXPECT_EQ(writer->GetMovieRate(), 3);
    EXPECT_EQ(writer->GetFreeSize(), 4096);
    EXPECT_EQ(writer->GetAlignment(), 0);
    EXPECT_TRUE(writer->GetTrimAudio());
    int64_t read = 0;
    EXPECT_EQ(writer->GetProperty(ContainerWriterProperty::Mpeg4FreeSize, 8,
                                  reinterpret_cast<unsigned char*>(&read)),
              0);
    EXPECT_EQ(read, 4096);
    EXPECT_EQ(writer->GetProperty(ContainerWriterProperty::Mpeg4FreeSize, 4,
                                  reinterpret_cast<unsigned char*>(&read)),
              RESULT_ERROR);
    EXPECT_STREQ(writer->GetDefaultExtension(), "mp4");
}

TEST_F(Mpeg4ContainerWriterRules, RefusalsBeforeAndWithoutAFile) {
    TempFolder folder;
    RObject<CMpeg4ContainerWriter> writer(NewWriter(folder.Path("refused.mp4")));
    EXPECT_EQ(writer->GetPosition(), -1);
    EXPECT_EQ(writer->AlignPosition(), RESULT_NULL_POINTER);
    EXPECT_EQ(writer->WriteInt32(1), RESULT_UNEXPECTED);
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->WriteAudioSample(0, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_FALSE(writer->IsVideoReady(0));
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(Code("jpeg"));
    video->SetTimeScale(25);
    video->SetFrameDuration(1);
    EXPECT_EQ(writer->AddVideoMedia(video.ObjectPointer()), 0);
    EXPECT_EQ(writer->AddVideoMedia(video.ObjectPointer()), RESULT_ARRAY_FULL);
    EXPECT_EQ(writer->WriteVideoSample(1, nullptr), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(writer->GetVideoMediaCount(), 1);
    RObject<CVideoProperties> got(writer->GetVideoProperties(0));
    EXPECT_EQ(got.ObjectPointer(), video.ObjectPointer());
    EXPECT_EQ(writer->GetVideoProperties(1), nullptr);

    // Sound without a rate.
    RObject<CAudioProperties> still(PcmProperties(0, 2));
    EXPECT_EQ(writer->AddAudioMedia(still.ObjectPointer()), 0);
    EXPECT_EQ(writer->BeginIndex(), RESULT_ARGUMENT_OUT_OF_RANGE);

    // A 'free' box under 8 bytes cannot be written.
    RObject<CMpeg4ContainerWriter> small(NewWriter(folder.Path("small.mp4")));
    SetInt64(small.ObjectPointer(), ContainerWriterProperty::Mpeg4FreeSize, 5);
    EXPECT_EQ(small->AddVideoMedia(video.ObjectPointer()), 0);
    EXPECT_EQ(small->BeginIndex(), RESULT_ARGUMENT_OUT_OF_RANGE);
    // Its video track never got a sample, so it has no edit to adjust.
    EXPECT_EQ(small->EndIndex(), RESULT_ERROR);

    // An H.264 track without its configuration.
    RObject<CMpeg4ContainerWriter> bare(NewWriter(folder.Path("bare.mp4")));
    RObject<CVideoProperties> h264(new CVideoProperties());
    h264->SetFormat(Code("avc1"));
    h264->SetTimeScale(25);
    h264->SetFrameDuration(1);
    EXPECT_EQ(bare->AddVideoMedia(h264.ObjectPointer()), 0);
    EXPECT_EQ(bare->BeginIndex(), RESULT_ERROR);
}

// Raw video and PCM made here: large samples, an empty sample and trimming.
struct RawRecording {
    int videoFrames = 50;
    int frameBytes = 1000;
    double audioSeconds = 2;
    bool trim = false;
    int emptyAt = -1;
    // The duration the video properties announce (frames); 0 for unknown.
    int64_t announcedFrames = 0;
    int32_t movieRate = 0;
    // Frame i is frameBytes - sizeSpread + i % (sizeSpread + 1) long.
    int sizeSpread = 0;
};

std::string WriteRaw(const TempFolder& folder, const std::string& name, const RawRecording& r) {
    std::string path = folder.Path(name);
    RObject<CMpeg4ContainerWriter> writer(NewWriter(path));
    SetFlag(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4TrimAudio, r.trim);
    SetInt32(writer.ObjectPointer(), ContainerWriterProperty::Mpeg4MoovRate, r.movieRate);
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(Code("mjpa"));
    video->SetTimeScale(25);
    video->SetFrameDuration(1);
    video->SetWidth(64);
    video->SetHeight(48);
    video->SetDuration(r.announcedFrames);
    RObject<CAudioProperties> audio(PcmProperties(48000, 1));
    audio->SetDuration(static_cast<int64_t>(r.audioSeconds * 48000));
    EXPECT_EQ(writer->AddVideoMedia(video.ObjectPointer()), 0);
    EXPECT_EQ(writer->AddAudioMedia(audio.ObjectPointer()), 0);
    EXPECT_EQ(writer->BeginIndex(), 0);
    std::thread audioThread([&] {
        const int blocks = static_cast<int>(r.audioSeconds * 10);
        std::vector<unsigned char> pcm(9600, 0x11);
        for (int i = 0; i < blocks; i++) {
            RObject<CAudioSample> sample(new CAudioSample(4800, 1));
            AttachBytes(sample.ObjectPointer(), pcm.data(), static_cast<int>(pcm.size()));
            EXPECT_EQ(writer->WriteAudioSample(0, sample.ObjectPointer()), 0);
        }
        EXPECT_EQ(writer->WriteAudioSample(0, nullptr), 0);
    });
    std::vector<unsigned char> frame(static_cast<size_t>(r.frameBytes));
    for (int i = 0; i < r.videoFrames; i++) {
        for (size_t b = 0; b < frame.size(); b++)
            frame[b] = static_cast<unsigned char>(i + b);
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        const int length = i == r.emptyAt ? 0 : r.frameBytes - r.sizeSpread + i % (r.sizeSpread + 1);
        AttachBytes(sample.ObjectPointer(), frame.data(), length);
        EXPECT_EQ(writer->WriteVideoSample(0, sample.ObjectPointer()), 0);
    }
    EXPECT_EQ(writer->WriteVideoSample(0, nullptr), 0);
    audioThread.join();
    EXPECT_EQ(writer->EndIndex(), 0);
    return path;
}

TEST_F(Mpeg4ContainerWriterRules, LargeVideoPassesSplitIntoAlignedChunks) {
    // 30 samples of 300 KiB make a 9 MiB pass of 25 frames: two chunks... and
    // the second second holds the last five frames.
    TempFolder folder;
    RawRecording r;
    r.videoFrames = 30;
    r.frameBytes = 9 * 1048576 / 25;
    const std::string path = WriteRaw(folder, "large.mp4", r);
    Source written = LoadSource(path);
    const SourceTrack* video = written.Find(Code("vide"));
    ASSERT_NE(video, nullptr);
    ASSERT_EQ(video->samples.size(), 30u);
    std::vector<size_t> chunkStarts;
    for (size_t i = 0; i < video->samples.size(); i++) {
        if (i == 0 || video->samples[i].offset != video->samples[i - 1].offset + video->samples[i - 1].size) {
            chunkStarts.push_back(i);
            EXPECT_EQ(video->samples[i].offset % 512, 0);
        }
    }
    // First pass: 25 frames, 9 MiB, k = 2, chunks of 9, 9 and 7; then one of 5.
    EXPECT_EQ(chunkStarts, (std::vector<size_t>{0, 9, 18, 25}));
    std::vector<std::string> sizes =
        Lines(Output("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path));
    EXPECT_EQ(sizes.size(), 30u);
}

TEST_F(Mpeg4ContainerWriterRules, EmptySampleAndAudioTrim) {
    TempFolder folder;
    RawRecording r;
    r.emptyAt = 10;
    r.audioSeconds = 4;
    r.trim = true;
    const std::string trimmed = WriteRaw(folder, "trimmed.mp4", r);
    r.trim = false;
    const std::string untrimmed = WriteRaw(folder, "untrimmed.mp4", r);

    Source written = LoadSource(trimmed);
    const SourceTrack* video = written.Find(Code("vide"));
    ASSERT_NE(video, nullptr);
    // The empty sample has no table entry.
    EXPECT_EQ(video->samples.size(), 49u);
    auto durations = [](const std::string& path) {
        return Lines(Output("ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 " + path));
    };
    // Video: 50 frames of display (the empty one is an empty edit).
    std::vector<std::string> cut = durations(trimmed);
    std::vector<std::string> full = durations(untrimmed);
    ASSERT_EQ(cut.size(), 2u);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[1], "audio,4.000000");
    EXPECT_EQ(cut[1].substr(0, 6), "audio,");
    EXPECT_LT(std::stod(cut[1].substr(6)), 2.1);
}

TEST_F(Mpeg4ContainerWriterRules, MovieOutgrowingTheReserveMovesToTheEnd) {
    // One announced frame leaves a reserve of 8192 bytes; two minutes of
    // frames make sample tables that no longer fit in front.
    TempFolder folder;
    RawRecording r;
    r.videoFrames = 3000;
    r.frameBytes = 16;
    r.sizeSpread = 6;
    r.announcedFrames = 1;
    r.movieRate = 1;
    const std::string path = WriteRaw(folder, "outgrown.mp4", r);
    const Bytes file = ReadFile(path);
    std::vector<FoundBox> top;
    for (const FoundBox& box : WalkBoxes(file))
        if (box.path.empty()) top.push_back(box);
    std::string layout;
    for (const FoundBox& box : top)
        layout += std::to_string(box.position) + ":" +
                  std::string(reinterpret_cast<const char*>(&file[box.position + 4]), 4) + " ";
    ASSERT_GE(top.size(), 6u) << layout;
    EXPECT_EQ(top[0].type, Code("ftyp"));
    // The movie written in front became a 'skip' of its own size; the filler
    // behind it still frames the rest of the reserve.
    EXPECT_EQ(top[1].type, Code("skip"));
    EXPECT_EQ(top[1].position, 24);
    EXPECT_EQ(top[2].type, Code("skip"));
    EXPECT_EQ(top[3].type, Code("wide"));
    EXPECT_EQ(top[2].position + top[2].size, top[3].position);
    EXPECT_EQ(top[3].position % 512, 0);
    EXPECT_EQ(top.back().type, Code("moov"));
    int movies = 0;
    for (const FoundBox& box : top)
        movies += box.type == Code("moov");
    EXPECT_EQ(movies, 1);
    std::vector<std::string> sizes =
        Lines(Output("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + path));
    EXPECT_EQ(sizes.size(), 3000u);
}

} // namespace
