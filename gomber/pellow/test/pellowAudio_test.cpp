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

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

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

// Everything the capture holds, waited for until there are at least FRAMES stereo frames.
std::vector<float> GrabFrames(gnAudio* audio, size_t frames) {
    std::vector<float> samples;
    WaitFor([&] {
        const void* data = nullptr;
        uint32_t bytes = 0;
        int channels = 0, rate = 0;
        uint32_t type = 0;
        uint64_t stamp = 0;
        if (audio->Grab(&data, &bytes, &channels, &rate, &type, &stamp) != 0) return false;
        const auto* f = static_cast<const float*>(data);
        samples.insert(samples.end(), f, f + bytes / 4);
        return samples.size() >= 2 * frames;
    });
    return samples;
}

// A file behind a null device has no clock: all of it could be read at once, and the sound after it
// would be the null device's silence. It is read at the pace it plays, so a host that plays it as
// it comes hears all of it.
TEST_F(PellowAudio, AFileBehindANullDeviceIsReadNoFasterThanItPlays) {
    gnAudio* audio = gnAudio::Factory();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(audio->Start(), 0);
    // Three quarters of the file's second.
    const std::vector<float> samples = GrabFrames(audio, 36000);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double heard = double(samples.size() / 2) / 48000;
    ASSERT_GE(heard, 0.75);
    // A burst at the start (less than a quarter of a second) is allowed; a busy machine only reads
    // later.
    EXPECT_GE(elapsed, heard - 0.25) << heard << " s of sound came in " << elapsed << " s";
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        ASSERT_EQ(samples[i], 0.25f) << i;
        ASSERT_EQ(samples[i + 1], -0.5f) << i;
    }
    audio->Stop();
    delete audio;
}

// A PCM may offer integer samples only (a device does), and have one channel behind it that ALSA
// widens: its sound still comes, as float frames of both channels.
TEST_F(PellowAudio, APCMOfIntegersOrOfOneChannelIsReadAsStereoFloats) {
    // A second of 16-bit samples: 0.25 and -0.5 of full scale in turn.
    std::ofstream raw(fDir + "/in16.raw", std::ios::binary);
    for (int i = 0; i < 48000; ++i) {
        const int16_t frame[2] = {8192, -16384};
        raw.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    raw.close();
    std::ofstream(fDir + "/asound.conf", std::ios::app)
        << "pcm.pellow_file16 { type file slave.pcm { type null } file \"/dev/null\" infile \"" << fDir
        << "/in16.raw\" format raw }\n"
           "pcm.pellow_integers { type linear slave { pcm \"pellow_file16\" format S16_LE } }\n"
           "pcm.pellow_mono { type route slave { pcm \"pellow_integers\" channels 1 } ttable.0.0 1 "
           "ttable.1.0 1 }\n";
    struct Case {
        const char* pcm;
        float left, right;
    };
    // Behind the one channel, the file's samples are read one a frame: 0.25 and -0.5 in turn, on both sides.
    for (const Case& c : {Case{"pellow_integers", 0.25f, -0.5f}, Case{"pellow_mono", 0.25f, 0.25f}}) {
        SCOPED_TRACE(c.pcm);
        gnSpeakerCapture::SetPCMName(c.pcm);
        gnAudio* audio = gnAudio::Factory();
        ASSERT_EQ(audio->Start(), 0);
        const std::vector<float> samples = GrabFrames(audio, 4800);
        ASSERT_GE(samples.size(), 2u * 4800);
        if (std::string(c.pcm) == "pellow_mono") {
            // Frames alternate between the two values, each on both sides.
            for (size_t i = 0; i + 1 < samples.size(); i += 2) {
                ASSERT_EQ(samples[i], samples[i + 1]) << i;
                ASSERT_EQ(samples[i], (i / 2) % 2 ? -0.5f : 0.25f) << i;
            }
        } else {
            for (size_t i = 0; i + 1 < samples.size(); i += 2) {
                ASSERT_EQ(samples[i], c.left) << i;
                ASSERT_EQ(samples[i + 1], c.right) << i;
            }
        }
        audio->Stop();
        delete audio;
    }
}

// Each layout a PCM may deliver, at the edges of its range and in between, as floats; channels
// brought to the output's count.
TEST(PellowSampleLayouts, EveryLayoutBecomesFloatsOfTheOutputsChannels) {
    using Kind = gnSpeakerCapture::SampleKind;
    struct Row {
        Kind kind;
        std::vector<unsigned char> bytes; // one channel's samples, little-endian
        std::vector<float> values;
    };
    const float nan = std::nanf("");
    auto f32 = [](std::initializer_list<float> v) {
        std::vector<unsigned char> b(v.size() * 4);
        std::memcpy(b.data(), std::data(v), b.size());
        return b;
    };
    auto f64 = [](std::initializer_list<double> v) {
        std::vector<unsigned char> b(v.size() * 8);
        std::memcpy(b.data(), std::data(v), b.size());
        return b;
    };
    const Row rows[] = {
        // Beyond full scale is cut to it; not a number is silence.
        {Kind::kFloat32, f32({0.5f, -1.0f, 2.0f, -3.0f, nan}), {0.5f, -1.0f, 1.0f, -1.0f, 0.0f}},
        {Kind::kFloat64, f64({0.25, -0.75, 1.5}), {0.25f, -0.75f, 1.0f}},
        {Kind::kInt32,
         {0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0},
         {-1.0f, 1.0f, 0.5f, -0.5f}},
        // The top byte of a 24-bit sample in 32 bits is padding, whatever it holds.
        {Kind::kInt24In32,
         {0, 0, 0x80, 0x00, 0xFF, 0xFF, 0x7F, 0xAB, 0, 0, 0x40, 0xFF, 0, 0, 0xC0, 0x12},
         {-1.0f, float(8388607.0 / 8388608.0), 0.5f, -0.5f}},
        {Kind::kInt24Packed,
         {0, 0, 0x80, 0xFF, 0xFF, 0x7F, 0, 0, 0x40},
         {-1.0f, float(8388607.0 / 8388608.0), 0.5f}},
        {Kind::kInt16,
         {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0xE0},
         {-1.0f, 32767.0f / 32768.0f, 0.5f, -0.25f}},
        {Kind::kUInt8, {0x00, 0xFF, 0x80, 0xC0, 0x40}, {-1.0f, 127.0f / 128.0f, 0.0f, 0.5f, -0.5f}},
    };
    for (const Row& row : rows) {
        const int size = gnSpeakerCapture::BytesPerSample(row.kind);
        SCOPED_TRACE(size);
        ASSERT_EQ(row.bytes.size(), row.values.size() * size_t(size));
        const size_t n = row.values.size();
        // One channel: each sample to both sides.
        std::vector<float> out(2 * n, 99.0f);
        gnSpeakerCapture::ToFloat(row.bytes.data(), n, row.kind, 1, out.data(), 2);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[2 * i], row.values[i]) << i;
            EXPECT_EQ(out[2 * i + 1], row.values[i]) << i;
        }
        // Six channels (front left and right first) of which the output keeps two: frames made of
        // the samples in turn, then the same samples reversed on the right.
        std::vector<unsigned char> six;
        for (size_t i = 0; i < n; ++i) {
            const auto at = [&](size_t k) { return row.bytes.begin() + std::ptrdiff_t(k * size_t(size)); };
            six.insert(six.end(), at(i), at(i + 1));
            six.insert(six.end(), at(n - 1 - i), at(n - i));
            for (int extra = 0; extra < 4; ++extra)
                six.insert(six.end(), at(0), at(1));
        }
        gnSpeakerCapture::ToFloat(six.data(), n, row.kind, 6, out.data(), 2);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(out[2 * i], row.values[i]) << i;
            EXPECT_EQ(out[2 * i + 1], row.values[n - 1 - i]) << i;
        }
    }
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
