// Movies ffmpeg makes with video that is not H.264 (ProRes, Motion JPEG) and
// PCM sound, transcoded by the asset transcoder into an MP4 of H.264 (the
// fan-out encoder) and AAC, checked by ffprobe and against ffmpeg's own
// decoding of the source: every picture close to its source picture, the
// sound on the source's samples.
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "MediaTestFiles.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetTranscoder.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CVideoProperties.h"
#include "Media/Filter/FanOut/CH264FanOutCompressor.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int Frames = 50; // two seconds at 25
constexpr int Rate = 48000;

// The fan-out encoder under the id the compressor registry looks it up by.
class TranscodeFanOut : public CH264FanOutCompressor {
public:
    static constexpr uint32_t ComponentID = CH264FanOutCompressor::ComponentID;
};

// The transcoder's reports: waits for 'done' or 'fail'.
class Reports {
public:
    static int Callback(void* user, uint32_t state, int64_t) {
        auto* self = static_cast<Reports*>(user);
        std::lock_guard<std::mutex> hold(self->lock);
        if (state == CAssetTranscoder::StateFail) self->failed = true;
        if (state == CAssetTranscoder::StateDone) self->done = true;
        self->changed.notify_all();
        return 0;
    }
    // False when neither came within a minute.
    bool WaitForEnd() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [this] { return done || failed; });
    }
    bool Failed() {
        std::lock_guard<std::mutex> hold(lock);
        return failed;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool failed = false;
};

std::vector<int16_t> ReadPcm16(const std::string& path) {
    const std::vector<unsigned char> bytes = MediaTest::ReadFile(path);
    std::vector<int16_t> values(bytes.size() / 2);
    if (!values.empty()) std::memcpy(values.data(), bytes.data(), values.size() * 2);
    return values;
}

using MediaTest::OpenIndexed;

std::vector<uint32_t> Codes(CValueList<unsigned int>* list) {
    std::vector<uint32_t> codes;
    for (int i = 0; list != nullptr && i < list->GetCount(); i++) {
        unsigned int code = 0;
        if (list->GetValue(i, code) >= 0) codes.push_back(code);
    }
    return codes;
}

// The source decoded and transcoded: video through the fan-out encoder,
// sound through the AAC compressor, into an MP4.
// segment: start and duration in milliseconds; none when the duration is 0.
int TranscodeToMp4(const std::string& from, const std::string& to, std::pair<int64_t, int64_t> segment = {}) {
    RObject<CAssetReader2> source(OpenIndexed(from));
    if (source == nullptr) return RESULT_NULL_POINTER;
    RObject<CAssetWriter> asset;
    CreateAssetWriter(asset);
    int result = asset->Create(FourCharCode("mp4 "), to.c_str());
    if (result < 0) return result;
    RObject<CVideoIndexer> index(source->GetVideoIndexer(0));
    if (index == nullptr) return RESULT_NULL_POINTER;
    RObject<CVideoProperties> track(index->GetProperties());
    RObject<CAssetVideoReader> video(source->CreateDecompressedVideoReader(0));
    RObject<CVideoProperties> coded(new CVideoProperties(track));
    coded->SetFormat(FourCharCode("avc1"));
    RObject<CAssetVideoCompressor> videoWriter;
    CreateAssetVideoCompressor(videoWriter, coded, FourCharCode("h64f"));
    RObject<CAssetAudioReader> audio(source->CreateDecompressedAudioReader(0, FourCharCode("sowt"), Rate));
    if (video == nullptr || videoWriter == nullptr || audio == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> sound(audio->GetProperties());
    if (sound == nullptr) return RESULT_NULL_POINTER;
    RObject<CAudioProperties> aac(new CAudioProperties());
    aac->SetFormat(FourCharCode("mp4a"));
    aac->SetSampleRate(Rate);
    aac->SetChannels(sound->GetChannels());
    aac->SetFramesPerPacket(1024);
    RObject<CAssetAudioCompressor> audioWriter(new CAssetAudioCompressor(aac, FourCharCode("mp4a")));
    if ((result = asset->AddVideoWriter(videoWriter)) < 0) return result;
    if ((result = asset->AddAudioWriter(audioWriter)) < 0) return result;
    // The encoder begins before the movie does, on the format the transcoder
    // will settle on, so that the track holds the encoder's avcC.
    RObject<CValueList<unsigned int>> offered(video->GetFormats());
    RObject<CValueList<uint32_t>> accepted(videoWriter->GetFormats());
    const std::vector<uint32_t> readerFormats = Codes(offered);
    const std::vector<uint32_t> writerFormats = Codes(accepted);
    const uint32_t format = CAssetVideoMediaTranscoder::NegotiateFormat(
        readerFormats.data(), static_cast<int>(readerFormats.size()), writerFormats.data(),
        static_cast<int>(writerFormats.size()));
    if ((result = videoWriter->SetFormat(format)) < 0) return result;
    if ((result = videoWriter->Begin()) < 0) return result;
    if ((result = asset->Begin()) < 0) return result;

    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    Reports reports;
    transcoder->SetProgressCallback(&Reports::Callback, &reports);
    if (segment.second > 0) {
        transcoder->SetTimeScale(1000);
        transcoder->AddSegment(segment.first, segment.second);
    }
    transcoder->AddVideo(video, videoWriter);
    transcoder->AddAudio(audio, audioWriter);
    result = transcoder->Begin();
    // Every media begun: the transcoder runs rather than failed.
    if (result == 0 && transcoder->GetState() != CAssetTranscoder::StateRun) result = RESULT_ERROR;
    const bool ended = result == 0 && reports.WaitForEnd();
    const int stopped = transcoder->End();
    const int closed = asset->End();
    if (result != 0) return result;
    if (!ended || reports.Failed()) return RESULT_ERROR;
    return stopped != 0 ? stopped : closed;
}

using MediaTest::Probe;
using MediaTest::ProbeFile;

// ffmpeg's PSNR (Y, U and V together) of each written picture against its
// source picture, both as 8-bit 4:2:2.
std::vector<double> PsnrPerFrame(const std::string& written, const std::string& source,
                                 const std::string& stats) {
    MediaTest::RunCommand("ffmpeg -nostdin -v error -i " + written + " -i " + source +
                          " -lavfi \"[0:v]format=yuv422p[a];[1:v]format=yuv422p[b];[a][b]psnr=stats_file=" +
                          stats + "\" -f null -");
    std::vector<double> values;
    const std::vector<unsigned char> text = MediaTest::ReadFile(stats);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("psnr_avg:");
        if (at == std::string::npos) continue;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        values.push_back(value == "inf" ? 1000.0 : std::atof(value.c_str()));
    }
    return values;
}

// Signal to noise of written against source at each lag in ±reach over
// frames [from, to); the best lag and its ratio in dB.
std::pair<int, double> BestAlignment(const std::vector<int16_t>& written, const std::vector<int16_t>& source,
                                     int channels, int from, int to, int reach) {
    int bestLag = 0;
    double best = -1000;
    for (int lag = -reach; lag <= reach; lag++) {
        double signal = 0;
        double noise = 0;
        for (int i = from; i < to; i++) {
            const int j = i + lag;
            if (j < 0 || static_cast<size_t>(channels) * (j + 1) > source.size() ||
                static_cast<size_t>(channels) * (i + 1) > written.size())
                continue;
            for (int c = 0; c < channels; c++) {
                const double want = source[static_cast<size_t>(channels) * j + c];
                const double got = written[static_cast<size_t>(channels) * i + c];
                signal += want * want;
                noise += (got - want) * (got - want);
            }
        }
        const double ratio = 10 * std::log10(signal / std::max(noise, 1.0));
        if (ratio > best) {
            best = ratio;
            bestLag = lag;
        }
    }
    return {bestLag, best};
}

constexpr const char* ProRes = "-c:v prores_ks -profile:v 2 -pix_fmt yuv422p10le";

// Two seconds of a moving picture and two tones, left and right, in 16-bit PCM.
void MakeSource(const std::string& path, const char* videoOptions) {
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi "
                          "-i sine=frequency=440:sample_rate=48000 -f lavfi -i "
                          "sine=frequency=660:sample_rate=48000 -filter_complex [1][2]amerge=inputs=2[a] "
                          "-map 0:v -map [a] -t 2 " +
                          std::string(videoOptions) + " -c:a pcm_s16le " + path);
}

// The written sound, as ffmpeg decodes it (its edit list applied), against
// frames of the source's from its frame first on: as long (ffmpeg ends an
// edit only at a packet's end, so it decodes the padding of the last packet
// too, never a whole packet more), on the source's samples (priming left in
// shifts by 1,024 frames, by 2,112 with the configuration's default delay;
// one frame off, the tones come back at about 21 dB, at the right lag at
// about 33 dB), within what AAC loses of two tones.
void ExpectSoundOnTheSource(const MediaTest::TempFolder& folder, const std::string& out,
                            const std::string& source, int first, int frames) {
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + source + " -map 0:a -f s16le " +
                          folder.Path("source.raw"));
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + out + " -map 0:a -f s16le " +
                          folder.Path("written.raw"));
    const std::vector<int16_t> all = ReadPcm16(folder.Path("source.raw"));
    const std::vector<int16_t> written = ReadPcm16(folder.Path("written.raw"));
    ASSERT_GE(all.size(), 2u * (first + frames));
    const std::vector<int16_t> original(all.begin() + 2 * first, all.begin() + 2 * (first + frames));
    EXPECT_GE(written.size(), original.size());
    EXPECT_LT(written.size(), original.size() + 2 * 1024);
    const auto [lag, ratio] = BestAlignment(written, original, 2, 4096, 4096 + 16384, 1100);
    EXPECT_EQ(lag, 0) << "sound shifted against the source";
    EXPECT_GT(ratio, 28.0);
}

class TranscodeToH264AacFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool registered =
            ComponentCatalogue::Register(ComponentKind::VideoDecompressor, FourCharCode("VTBX"),
                                         "VideoToolbox") &&
            ComponentCatalogue::Register(ComponentKind::AudioDecompressor, FourCharCode("MP4A"),
                                         "MPEG4 AAC") &&
            ComponentCatalogue::Register(ComponentKind::ContainerReader, FourCharCode("mov "),
                                         "Mov Container Reader") &&
            ComponentCatalogue::Register(ComponentKind::ContainerWriter, FourCharCode("mp4 "),
                                         "Mpeg4 Container Writer") &&
            ComponentCatalogue::Register(ComponentKind::AudioCompressor, FourCharCode("mp4a"), "aac") &&
            CComponentInventory<CComponentFactory<CVideoCompressor>>::AddComponent<TranscodeFanOut>(
                "V624 Fanout") >= 0;
        EXPECT_TRUE(registered);
    }
};

} // namespace

TEST_F(TranscodeToH264AacFiles, ProResAndMotionJpegWithPcmBecomeH264AndAacMp4) {
    struct Case {
        const char* name;
        const char* videoOptions; // ffmpeg's encoding of the source's video
        double psnr;              // every picture at least, dB
    };
    // The encoder's default quality reaches about 57 dB on the worst frame
    // of this picture from ProRes and 46 dB from Motion JPEG (where the two
    // JPEG decoders differ too); 40 dB leaves room for rate control and
    // still fails a picture that is shifted, repeated or of the wrong colours.
    const Case cases[] = {
        {"prores", ProRes, 40.0},
        {"mjpeg", "-c:v mjpeg -q:v 2 -pix_fmt yuvj422p", 40.0},
    };
    MediaTest::TempFolder folder("h264aac");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = folder.Path(std::string(c.name) + ".mov");
        MakeSource(source, c.videoOptions);
        const std::string out = folder.Path(std::string(c.name) + ".mp4");
        ASSERT_EQ(TranscodeToMp4(source, out), 0);

        const Probe probe = ProbeFile(out);
        EXPECT_EQ(probe.videoCodec, "h264");
        EXPECT_EQ(probe.audioCodec, "aac");
        EXPECT_EQ(probe.frames, Frames);
        EXPECT_NEAR(probe.videoDuration, 2.0, 0.001);
        EXPECT_NEAR(probe.audioDuration, 2.0, 0.001);
        EXPECT_EQ(probe.sampleRate, Rate);
        EXPECT_EQ(probe.channels, 2);

        const std::vector<double> psnr = PsnrPerFrame(out, source, folder.Path("psnr.log"));
        ASSERT_EQ(psnr.size(), static_cast<size_t>(Frames));
        for (int n = 0; n < Frames; n++)
            EXPECT_GE(psnr[static_cast<size_t>(n)], c.psnr) << "frame " << n;
        ExpectSoundOnTheSource(folder, out, source, 0, 2 * Rate);
    }
}

TEST_F(TranscodeToH264AacFiles, ASegmentIsCutToThePictureAndToTheSample) {
    MediaTest::TempFolder folder("h264aacsegment");
    const std::string source = folder.Path("prores.mov");
    MakeSource(source, ProRes);
    // From the start of frame 12, one second long: frames 12 to 36. The
    // transcode stops at the segment's end with the encoders still holding
    // pictures and packets: they reach the movie all the same.
    const std::string out = folder.Path("segment.mp4");
    ASSERT_EQ(TranscodeToMp4(source, out, {480, 1000}), 0);

    const Probe probe = ProbeFile(out);
    EXPECT_EQ(probe.frames, 25);
    EXPECT_NEAR(probe.videoDuration, 1.0, 0.001);
    EXPECT_NEAR(probe.audioDuration, 1.0, 0.001);
    MediaTest::RunCommand("ffmpeg -nostdin -v error -y -i " + source +
                          " -vf trim=start_frame=12:end_frame=37,setpts=PTS-STARTPTS -pix_fmt yuv422p " +
                          folder.Path("middle.y4m"));
    const std::vector<double> psnr = PsnrPerFrame(out, folder.Path("middle.y4m"), folder.Path("psnr.log"));
    ASSERT_EQ(psnr.size(), 25u);
    for (size_t n = 0; n < psnr.size(); n++)
        EXPECT_GE(psnr[n], 40.0) << "frame " << n;
    ExpectSoundOnTheSource(folder, out, source, Rate * 48 / 100, Rate);
}
