// The movie-file path of a file output: encoded pictures and sound handed to
// the media library's MP4 writer faster than its thread writes them, then
// finished; the file is read back with ffprobe.
#include "MwHarness.h"
#include "mwAudioEncoder.h"
#include "mwMovieMuxer.h"
#include "mwMuxer.h"
#include "mwPacket.h"
#include "mwSink.h"
#include "mwVideoEncoder.h"

#include <cstdio>
#include <future>

namespace {

constexpr int kFrames = 600; // more than a track's queue holds
constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kTimescale = 3000; // 30 fps
constexpr int kRate = 48000;

struct Material {
    mwSetup setup;
    std::vector<mwPacketRef> packets; // video and sound merged by time, as the consumers deliver them
};

const Material& Encoded() {
    static const Material material = [] {
        Material m;
        mwVideoEncoder video;
        mwVideoEncoder::Settings s;
        s.width = kWidth;
        s.height = kHeight;
        s.fps = 30.0f;
        s.timescale = kTimescale;
        s.bitRateKbps = 300;
        s.keyFrameInterval = 60;
        mwAudioEncoder audio;
        if (video.Open(s) != 0 || audio.Open(kRate, 2, 128) != 0) return m;
        video.SetSource(z4CC("2vuy"), kWidth, kHeight, kWidth * 2);
        audio.SetSource(kRate, 2, 16);
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 2);
        std::vector<int16_t> pcm(kRate / 30 * 2);
        std::vector<mwPacketRef> v, a;
        for (int n = 0; n < kFrames; ++n) {
            for (size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(n) * 13) >> 3);
            video.Encode(picture.data(), picture.size(), static_cast<int64_t>(n) * 100, v);
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] =
                    static_cast<int16_t>(6000 * std::sin((n * 1600.0 + static_cast<double>(i / 2)) * 0.06));
            audio.Encode(pcm.data(), pcm.size() * 2, static_cast<int64_t>(n) * 1600, 1600, a);
        }
        video.Flush(v);
        audio.Flush(a);
        m.setup.video = video.Setup();
        m.setup.audio = audio.Setup();
        size_t i = 0, j = 0;
        while (i < v.size() || j < a.size()) {
            const bool takeVideo =
                j >= a.size() || (i < v.size() && v[i]->dts * kRate <= a[j]->pts * kTimescale);
            m.packets.push_back(takeVideo ? v[i++] : a[j++]);
        }
        return m;
    }();
    return material;
}

struct Probed {
    int videoPackets = 0;
    int audioPackets = 0;
    long long bytes = 0;
};

// The packets ffprobe reads from the file, by track.
Probed Probe(const std::string& path) {
    Probed p;
    std::istringstream lines(
        mwtest::Shell("ffprobe -v error -show_entries packet=codec_type,size -of csv=p=0 '" + path + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        const std::string type = line.substr(0, comma);
        if (type == "video")
            ++p.videoPackets;
        else if (type == "audio")
            ++p.audioPackets;
        else
            continue;
        p.bytes += std::stoll(line.substr(comma + 1));
    }
    return p;
}

// Adler-32 of the bytes as eight hexadecimal digits, as ffprobe prints it.
std::string Adler32Of(const uint8_t* data, size_t size) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < size; ++i) {
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    char text[9];
    std::snprintf(text, sizeof text, "%08x", b << 16 | a);
    return text;
}

// The payload hash of every packet ffprobe reads from the file, by track, in
// decode order; edit lists are ignored so that none is left out.
std::vector<std::string> PayloadHashes(const std::string& path, const char* track) {
    std::vector<std::string> hashes;
    std::istringstream lines(
        mwtest::Shell("ffprobe -v error -ignore_editlist 1 -select_streams " + std::string(track) +
                      " -show_data_hash adler32 -show_entries packet=data_hash -of csv=p=0 '" + path + "'"));
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 8, "adler32:") == 0) hashes.push_back(line.substr(8));
    return hashes;
}

} // namespace

// The movie holds each packet's own bytes, though the muxer's caller lets go
// of every packet as soon as it is handed in.
TEST(MovieFileMuxer, TheFileHoldsEachPacketsBytesAfterTheCallerLetsThemGo) {
    const Material& m = Encoded();
    ASSERT_FALSE(m.packets.empty()) << "the encoders did not open";
    mwtest::Folder folder;
    const std::string path = folder.Path("bytes.mp4");
    auto muxer = std::make_unique<mwMovieMuxer>();
    ASSERT_EQ(muxer->Open(path, false), 0);
    ASSERT_EQ(muxer->Start(m.setup), 0);
    int64_t videoStart = 0;
    for (const mwPacketRef& p : m.packets)
        if (p->video) {
            videoStart = p->dts;
            break;
        }
    const int64_t audioStart = videoStart * kRate / kTimescale;
    std::vector<std::string> video, audio;
    for (const mwPacketRef& p : m.packets) {
        if (!p->video && p->pts + p->duration < audioStart) continue;
        const int64_t start = p->video ? videoStart : audioStart;
        {
            // A copy only this loop holds, its bytes gone from the caller at the end of the block.
            auto copy = std::make_shared<mwPacket>(*p);
            ASSERT_EQ(muxer->Write(copy, p->pts - start, (p->video ? p->dts : p->pts) - start), 0);
        }
        (p->video ? video : audio).push_back(Adler32Of(p->bytes.data(), p->size));
    }
    ASSERT_EQ(muxer->Finish(), 0);
    EXPECT_EQ(PayloadHashes(path, "v"), video);
    EXPECT_EQ(PayloadHashes(path, "a"), audio);
}

// Finishing hands in what waits and ends each track once its last sample is in:
// the writer's thread, in the pass of a track whose sound is all in, is never
// left waiting out a silence while the pictures wait on their full queue. The
// silence is made far longer than the wait below, so only that wake-up ends it.
TEST(MovieFileMuxer, FinishWakesTheWritersPassAndTheFileHoldsEveryPacketOnce) {
    const Material& m = Encoded();
    ASSERT_FALSE(m.packets.empty()) << "the encoders did not open";
    mwtest::Folder folder;
    const std::string path = folder.Path("finish.mp4");
    auto muxer = std::make_unique<mwMovieMuxer>();
    muxer->SetSilenceLimit(120 * 1000);
    ASSERT_EQ(muxer->Open(path, false), 0);
    ASSERT_EQ(muxer->Start(m.setup), 0);
    // Times from the first key frame, as an output counts them; sound that
    // ends before it is left out.
    int64_t videoStart = 0;
    for (const mwPacketRef& p : m.packets)
        if (p->video) {
            videoStart = p->dts;
            break;
        }
    const int64_t audioStart = videoStart * kRate / kTimescale;
    int videoPackets = 0, audioPackets = 0;
    long long bytes = 0;
    for (const mwPacketRef& p : m.packets) {
        if (!p->video && p->pts + p->duration < audioStart) continue;
        const int64_t start = p->video ? videoStart : audioStart;
        ASSERT_EQ(muxer->Write(p, p->pts - start, (p->video ? p->dts : p->pts) - start), 0);
        (p->video ? videoPackets : audioPackets)++;
        bytes += static_cast<long long>(p->size);
    }
    std::future<int> finished = std::async(std::launch::async, [&] { return muxer->Finish(); });
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "finishing waits for the writer's pass to give a silent track up";
    EXPECT_EQ(finished.get(), 0);
    const Probed probed = Probe(path);
    EXPECT_EQ(probed.videoPackets, videoPackets);
    EXPECT_EQ(probed.audioPackets, audioPackets);
    EXPECT_EQ(probed.bytes, bytes);
}

// A file output counts the bytes of the packets its file holds: the sound
// packet the start falls in is kept (trimmed by the edit list), and sound of
// before it left out.
TEST(MovieFileOutput, CountsTheBytesOfThePacketsItsFileHolds) {
    const Material& m = Encoded();
    ASSERT_FALSE(m.packets.empty()) << "the encoders did not open";
    mwtest::Folder folder;
    const std::string path = folder.Path("output.mp4");
    auto muxer = std::make_unique<mwMuxer>();
    mwMuxer::Target target;
    target.url = "file:" + path;
    target.container = "mp4";
    ASSERT_EQ(muxer->Open(target), 0);
    mwSink sink({1, 1, 0}, std::move(muxer), m.setup, false);
    for (const mwPacketRef& p : m.packets)
        sink.Push(p);
    ASSERT_EQ(sink.Finish(), 0);
    const Probed probed = Probe(path);
    int videoPackets = 0;
    for (const mwPacketRef& p : m.packets)
        videoPackets += p->video ? 1 : 0;
    EXPECT_EQ(probed.videoPackets, videoPackets);
    EXPECT_GT(probed.audioPackets, 0);
    EXPECT_EQ(probed.bytes, sink.BytesWritten());
}
