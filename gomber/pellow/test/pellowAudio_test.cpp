// The sound path: capture from an ALSA PCM that the test defines (a file
// of known samples behind a null device), conversion to 16-bit stereo at
// 44100 Hz through the media library's converters, and audio parts in
// SnapshotByDiffsWithAudio replies with their clock.
#include "pellow_env.h"
#include "pellow_rpc_support.h"

#include "gnAudio.h"
#include "gnEngine.h"
#include "gnConfigurableSnapshot.h"
#include "gnRPC_SnapshotByDiffs.h"
#include "gnRPC_SnapshotMouse.h"
#include "gnSpeakerCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

using namespace pellowtest;

namespace {

class PellowAudio : public testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/pellow_audio_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fDir = dir;
        // One second of a constant stereo signal, left 0.25 and right -0.5.
        std::ofstream raw(fDir + "/in.raw", std::ios::binary);
        for (int i = 0; i < 48000; ++i) {
            const float frame[2] = {0.25f, -0.5f};
            raw.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
        raw.close();
        std::ofstream(fDir + "/asound.conf")
            << "pcm.pellow_capture {\n  type file\n  slave.pcm { type null }\n"
               "  file \"/dev/null\"\n  infile \""
            << fDir << "/in.raw\"\n  format \"raw\"\n}\n";
        setenv("ALSA_CONFIG_PATH", (fDir + "/asound.conf").c_str(), 1);
        gnSpeakerCapture::SetPCMName("pellow_capture");
    }
    void TearDown() override {
        gnSpeakerCapture::SetPCMName(nullptr);
        unsetenv("ALSA_CONFIG_PATH");
        if (fDir.size() > 5) std::system(("rm -rf '" + fDir + "'").c_str());
    }
    std::string fDir;
};

TEST_F(PellowAudio, CapturesTheOutputAndConvertsItTo44100HzStereo) {
    gnAudio* audio = gnAudio::Factory();
    ASSERT_EQ(audio->Start(), 0);
    EXPECT_EQ(audio->Start(), 0); // counted
    std::vector<float> samples;
    int channels = 0, rate = 0;
    uint32_t type = 0;
    ASSERT_TRUE(WaitFor([&] {
        const void* data = nullptr;
        uint32_t bytes = 0;
        uint64_t stamp = 0;
        if (audio->Grab(&data, &bytes, &channels, &rate, &type, &stamp) != 0) return false;
        const auto* f = static_cast<const float*>(data);
        samples.insert(samples.end(), f, f + bytes / 4);
        return samples.size() >= 2 * 9600;
    }));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(type, gnAudio::kTypeFloat32);
    for (size_t i = 0; i < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], 0.25f) << i;
        ASSERT_EQ(samples[i + 1], -0.5f) << i;
    }

    // 9600 frames at 48000 Hz: 8820 at 44100 Hz (the resampler may keep a short tail back).
    void* out = nullptr;
    uint32_t outBytes = 0;
    ASSERT_TRUE(
        audio->ConvertAudioFrame(samples.data(), 9600 * 8, gnAudio::kTypeFloat32, 48000, 2, &out, &outBytes));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outBytes % 4, 0u);
    EXPECT_NEAR(double(outBytes / 4), 8820.0, 200.0);
    const auto* pcm = static_cast<const int16_t*>(out);
    const size_t frames = outBytes / 4;
    // Away from the start, where the resampler settles: the levels within the
    // resampler's passband ripple of 3 %, the channels apart and in proportion.
    for (size_t i = frames / 2; i < frames; ++i) {
        ASSERT_NEAR(pcm[2 * i], 8192, 8192 * 0.03) << i;
        ASSERT_NEAR(pcm[2 * i + 1], -2 * pcm[2 * i], 3) << i;
    }
    std::free(out);
    EXPECT_FALSE(
        audio->ConvertAudioFrame(samples.data(), 0, gnAudio::kTypeFloat32, 48000, 2, &out, &outBytes));
    EXPECT_FALSE(
        audio->ConvertAudioFrame(samples.data(), 64, gnAudio::kTypeInt16LE, 48000, 2, &out, &outBytes));
    audio->Stop();
    audio->Stop();
    const void* data = nullptr;
    uint32_t bytes = 0;
    uint64_t stamp = 0;
    EXPECT_EQ(audio->Grab(&data, &bytes, &channels, &rate, &type, &stamp), -1);
    delete audio;

    // A device at 44100 Hz needs no resampling: every frame comes out.
    gnAudio* direct = gnAudio::Factory();
    std::vector<float> block(2 * 4410, 0.5f);
    ASSERT_TRUE(direct->ConvertAudioFrame(block.data(), uint32_t(block.size() * 4), gnAudio::kTypeFloat32,
                                          44100, 2, &out, &outBytes));
    EXPECT_EQ(outBytes, 4410u * 4);
    EXPECT_NEAR(static_cast<const int16_t*>(out)[100], 16384, 2);
    std::free(out);
    delete direct;
}

TEST_F(PellowAudio, NoDeviceLeavesCaptureClosed) {
    // A named PCM that does not exist; then no sound server to ask for its
    // monitor, while the default capture PCM (a microphone on a desktop) would
    // open: it must not be taken instead.
    std::ofstream(fDir + "/asound.conf", std::ios::app)
        << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"/dev/null\"\n  infile \"" << fDir
        << "/in.raw\"\n  format \"raw\"\n}\n";
    const char* oldServer = getenv("PULSE_SERVER");
    const std::string keep = oldServer ? oldServer : "";
    setenv("PULSE_SERVER", ("unix:" + fDir + "/no_such_socket").c_str(), 1);
    for (const char* name : {"pellow_no_such_pcm", ""}) {
        gnSpeakerCapture::SetPCMName(name);
        gnAudio* audio = gnAudio::Factory();
        EXPECT_EQ(audio->Start(), -1) << name;
        const void* data = nullptr;
        uint32_t bytes = 0, type = 0;
        int channels = 0, rate = 0;
        uint64_t stamp = 0;
        EXPECT_EQ(audio->Grab(&data, &bytes, &channels, &rate, &type, &stamp), -1);
        delete audio;
    }
    if (oldServer)
        setenv("PULSE_SERVER", keep.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

TEST_F(PellowAudio, RepliesCarrySoundSinceTheLastPartWithItsEndTime) {
    ASSERT_FALSE(DisplayName().empty());
    gnEngine engine;
    ASSERT_EQ(engine.SetUpCapture(DisplayName().c_str()), 0);
    auto* mouse = new gnRPC_SnapshotMouse(engine.Grabber(), engine.CaptureLock(), 7);
    auto* exec = new gnRPC_SnapshotByDiffs(engine.Grabber(), engine.CaptureLock(), mouse);
    const std::string call = CallXML("SnapshotByDiffsWithAudio", {{"sequence_id", "0"}});

    // The first call starts capture. Nothing has been heard yet unless the
    // capture thread ran before the reply was put together (a busy machine):
    // then the reply carries that sound with its end time.
    Reply r = Call(exec, call, "SnapshotByDiffsWithAudio");
    ASSERT_EQ(r.result, 0);
    const std::string first = r.Value("audiotimestamp");
    EXPECT_TRUE(first == "<none>" ||
                (!first.empty() && first.find_first_not_of("0123456789") == std::string::npos))
        << first;
    long long previous = -1;
    int audioParts = 0;
    ASSERT_TRUE(WaitFor([&] {
        r = Call(exec, call, "SnapshotByDiffsWithAudio");
        if (r.Value("audiotimestamp") == "<none>") {
            previous = -1; // the clock was set to the wall clock: no relation to check
            return false;
        }
        const int index = r.Sections() - 1;
        EXPECT_EQ(r.Header(index, "Content-Type"), "audio/raw");
        EXPECT_EQ(r.Header(index, "Audio-Content-ID"), "<id_audio>");
        EXPECT_EQ(r.Value(("section_channels_" + std::to_string(index)).c_str()), "2");
        EXPECT_EQ(r.Value(("section_rate_" + std::to_string(index)).c_str()), "44100");
        const std::string& pcm = r.parts.back();
        EXPECT_EQ(pcm.size() % 4, 0u);
        const long long stamp = std::stoll(r.Value("audiotimestamp"));
        if (previous >= 0) {
            EXPECT_EQ(stamp - previous, (long long)(pcm.size() / 4) * 1000000 / 44100);
        }
        previous = stamp;
        return ++audioParts >= 3;
    }));

    // Sound switched off: no part, capture stopped.
    engine.Grabber()->EnableAudio(false);
    r = Call(exec, call, "SnapshotByDiffsWithAudio");
    EXPECT_EQ(r.Value("audiotimestamp"), "<none>");
    // Plain calls never carry sound.
    engine.Grabber()->EnableAudio(true);
    r = Call(exec, CallXML("SnapshotByDiffs", {{"sequence_id", "0"}}), "SnapshotByDiffs");
    EXPECT_EQ(r.Value("audiotimestamp"), "<none>");
    exec->Release();
    mouse->Release();
}

} // namespace
