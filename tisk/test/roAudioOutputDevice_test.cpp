// The audio output device: resync, pre-roll, levels, feedback, read-back; the feedback
// detector on tones below and beyond full scale.
#include "moMediaIDs.h"
#include "roAudioFeedbackDetector.h"
#include "roAudioMixer.h"
#include "roAudioOutputDevice.h"
#include "roAudioOutputInterface.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kBlock = 1470;

// An output that records what devices present and answers the next position.
class RecordingOutput : public roAudioOutputInterface {
public:
    struct presented {
        uint32_t cookie;
        int64_t position;
        bool resync;
        float first;
    };
    int64_t latency = 4410;
    uint32_t front = 0;
    uint32_t status = 0;
    int starts = 0, stops = 0;
    std::vector<presented> blocks;

    void QueryStartingSamplePosition(int64_t* p) override { *p = latency; }
    int64_t LatencyInSamples() override { return latency; }
    uint32_t PresentPlayback(uint32_t cookie, int64_t position, const void* samples, int64_t* next,
                             bool resync) override {
        blocks.push_back({cookie, position, resync, *static_cast<const float*>(samples)});
        *next = (position < 0 ? 0 : position) + kBlock;
        return status;
    }
    uint32_t CookieAtFront() override { return front; }
    void BringToFront(uint32_t cookie) override { front = cookie; }
    void HideOutput(uint32_t cookie) override {
        if (front == cookie) front = 0;
    }
    void StartPlayback() override { ++starts; }
    void StopPlayback() override { ++stops; }
};

roAudioOutputDevice* MakeDevice(RecordingOutput& output) {
    auto* device = new roAudioOutputDevice(&output, 10, 44100, 8, nullptr);
    device->SetInt32(kMoType, static_cast<int>(kMoAudio));
    device->SetInt32(kMoSampleRate, 44100);
    device->SetInt32(kMoChannels, 2);
    device->SetInt32(kMoBitsPerSample, 32);
    device->SetSampleCount(kBlock);
    return device;
}

// Fills the device's block: a tone of frequency hz and amplitude, offset by block index.
void FillTone(roAudioOutputDevice& device, double hz, double amplitude, int block = 0) {
    float* s = reinterpret_cast<float*>(device.Lock());
    for (int i = 0; i < kBlock; ++i) {
        const double t = (block * kBlock + i) / 44100.0;
        s[2 * i] = s[2 * i + 1] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * t));
    }
    device.Unlock();
}

mo_time_rec Tick(long long index) {
    mo_time_rec t{};
    t.tick = index;
    t.media_time = index * 33333;
    return t;
}

TEST(TiskAudioOutputDevice, ResyncOnFirstBlockShowAndMissedTicks) {
    RecordingOutput output;
    roAudioOutputDevice* device = MakeDevice(output);
    device->Show(); // not in front yet: brought there, resync stays raised
    EXPECT_EQ(output.front, device->Cookie());
    const struct {
        const char* what;
        void (*before)(roAudioOutputDevice&);
        bool resync;
    } steps[] = {
        {"first block", [](roAudioOutputDevice& d) { d.BeginUse(Tick(1)); }, true},
        {"next tick", [](roAudioOutputDevice& d) { d.BeginUse(Tick(2)); }, false},
        {"a tick was missed", [](roAudioOutputDevice& d) { d.BeginUse(Tick(4)); }, true},
        {"shown while in front", [](roAudioOutputDevice& d) { d.Show(); }, false},
        {"hidden then shown",
         [](roAudioOutputDevice& d) {
             d.Hide();
             d.Show();
         },
         true},
    };
    for (const auto& step : steps) {
        step.before(*device);
        const size_t before = output.blocks.size();
        device->Present();
        ASSERT_EQ(output.blocks.size(), before + 1) << step.what;
        EXPECT_EQ(output.blocks.back().resync, step.resync) << step.what;
        EXPECT_EQ(output.blocks.back().cookie, device->Cookie());
    }
    EXPECT_EQ(output.blocks[0].position, -1);
    EXPECT_EQ(output.blocks[1].position, kBlock) << "the position the output answered";

    // A hidden device keeps measuring but queues nothing.
    device->Hide();
    EXPECT_EQ(output.front, 0u);
    EXPECT_FALSE(device->IsHidden()) << "answers whether the device is heard";
    FillTone(*device, 1000, 0.5);
    const size_t queued = output.blocks.size();
    device->Present();
    EXPECT_EQ(output.blocks.size(), queued);
    float l = 0, r = 0;
    device->GetPeakAudio(&l, &r, 0);
    EXPECT_NEAR(l, 0.5f, 0.01f);
    device->Release();
}

TEST(TiskAudioOutputDevice, PlaybackStartsAfterThePreRoll) {
    const struct {
        const char* what;
        int64_t latency;
        bool started;
        int expectedStartBlock; // 1-based; 0: never
    } cases[] = {
        {"three ticks of latency", 4410, true, 3},
        {"never started", 4410, false, 0},
        {"latency not a whole number of blocks", 1000, true, 1},
    };
    for (const auto& c : cases) {
        RecordingOutput output;
        output.latency = c.latency;
        roAudioOutputDevice* device = MakeDevice(output);
        if (c.started) device->Start();
        int startedAt = 0;
        for (int block = 1; block <= 5; ++block) {
            device->Present();
            if (output.starts && !startedAt) startedAt = block;
        }
        EXPECT_EQ(startedAt, c.expectedStartBlock) << c.what;
        EXPECT_LE(output.starts, 1) << c.what;
        EXPECT_EQ(device->PlaybackStarted(), c.started) << c.what;
        if (c.started) {
            device->Start();
            device->Stop();
            EXPECT_EQ(output.stops, 0) << "one user is left";
            device->Stop();
            EXPECT_EQ(output.stops, 1) << c.what;
            EXPECT_FALSE(device->PlaybackStarted());
        }
        device->Release();
    }
}

TEST(TiskAudioOutputDevice, LevelFlagsChooseWhichBlocksAreMeasured) {
    const struct {
        uint32_t flags;
        uint32_t status;
        std::vector<bool> measured;
    } cases[] = {
        {0, 0, {true, true, true, true}},
        {roAudioOutputDevice::kLevelsEverySecondBlock, 0, {true, false, true, false}},
        {roAudioOutputDevice::kNoLevels, 0, {false, false, false, false}},
        {0, 5, {false, false, false, false}}, // the output refused the blocks
    };
    for (const auto& c : cases) {
        RecordingOutput output;
        output.status = c.status;
        roAudioOutputDevice* device = MakeDevice(output);
        device->SetAudioLevelFlags(c.flags);
        void* found = nullptr;
        ASSERT_EQ(device->QueryInterface("roXIAudioLevels", &found), 0);
        auto* levels = static_cast<roXIAudioLevels*>(static_cast<xIUnknown*>(found));
        for (size_t block = 0; block < c.measured.size(); ++block) {
            const float amplitude = 0.1f * static_cast<float>(block + 1);
            FillTone(*device, 1000, amplitude);
            device->Present();
            float l = -1, r = -1;
            levels->GetPeakAudio(&l, &r, 0);
            const bool measured = std::fabs(l - amplitude) < 0.01f;
            EXPECT_EQ(measured, c.measured[block]) << "flags " << c.flags << " block " << block;
        }
        levels->Release();
        device->Release();
    }
}

class FeedbackObserver : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord*, zRecord*, zRecord*) override { whats.push_back(what); }
    std::vector<unsigned int> whats;
};

TEST(TiskAudioOutputDevice, FeedbackIsReportedWhileFiveOfEightBlocksHowl) {
    zObserverHandler handler("feedback");
    FeedbackObserver observer;
    handler.AddObserver(&observer);
    RecordingOutput output;
    roAudioOutputDevice* device = MakeDevice(output);
    void* found = nullptr;
    ASSERT_EQ(device->QueryInterface("roXIFeedbackDetection", &found), 0);
    auto* feedback = static_cast<roXIFeedbackDetection*>(static_cast<xIUnknown*>(found));
    feedback->SetFeedbackDetection(true);
    feedback->AddFeedbackDetectionObserver(observer.ObserverID());
    auto drain = [&] {
        int n = 0;
        while (handler.ObserveOneMessage() == 0)
            ++n;
        return n;
    };
    // Howling (beyond full scale) for 7 blocks, then quiet: from the fifth howling block on,
    // until the quiet blocks leave fewer than five of the last eight howling.
    std::vector<int> reported;
    for (int block = 0; block < 12; ++block) {
        FillTone(*device, 2500, block < 7 ? 2.0 : 0.01, block);
        device->Present();
        reported.push_back(drain());
    }
    EXPECT_EQ(reported, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0}));
    ASSERT_FALSE(observer.whats.empty());
    EXPECT_EQ(observer.whats[0], z4CC("fdBk"));

    // A loud tone within full scale is never feedback; a resync starts a new history.
    for (int block = 0; block < 10; ++block) {
        FillTone(*device, 2500, 1.05, block);
        device->Present();
    }
    EXPECT_EQ(drain(), 0);
    feedback->SetFeedbackDetection(false);
    for (int block = 0; block < 8; ++block) {
        FillTone(*device, 2500, 2.0, block);
        device->Present();
    }
    EXPECT_EQ(drain(), 0) << "detection off";
    feedback->Release();
    handler.RemoveObserver(observer.ObserverID());
    device->Release();
}

TEST(TiskAudioOutputDevice, DetectorJudgesBlocksByBandAndLevel) {
    roAudioFeedbackDetector detector;
    detector.Reset();
    const struct {
        double hz, amplitude;
        int verdict;
    } cases[] = {
        {2500, 2.0, 1}, {2900, 1.5, 1}, {2500, 1.09, 0}, {440, 2.0, 0}, {5000, 2.0, 0},
    };
    std::vector<float> block(2 * kBlock);
    for (const auto& c : cases) {
        for (int i = 0; i < kBlock; ++i)
            block[2 * i] = block[2 * i + 1] =
                static_cast<float>(c.amplitude * std::sin(2 * M_PI * c.hz * i / 44100.0));
        EXPECT_EQ(detector.detectInSample(block.data(), kBlock), c.verdict)
            << c.hz << " Hz at " << c.amplitude;
    }
}

TEST(TiskAudioOutputDevice, ReadBackAsFloatOrSixteenBit) {
    RecordingOutput output;
    roAudioOutputDevice* device = MakeDevice(output);
    float* s = reinterpret_cast<float*>(device->Lock());
    for (int i = 0; i < 2 * kBlock; ++i)
        s[i] = (i % 7 - 3) / 3.0f;
    device->Unlock();

    std::vector<unsigned char> out(kBlock * 8 + 16, 0xAB);
    int bytes = 0;
    EXPECT_EQ(device->ReadOutput(nullptr, 100, &bytes), roAudioOutputDevice::kErrNoDestination);
    EXPECT_EQ(device->ReadOutput(out.data(), kBlock * 8 - 1, &bytes), -22);
    EXPECT_EQ(out[0], 0xAB) << "nothing written into a destination too small";
    ASSERT_EQ(device->ReadOutput(out.data(), kBlock * 8, &bytes), 0);
    EXPECT_EQ(bytes, kBlock * 8);
    EXPECT_EQ(std::memcmp(out.data(), s, kBlock * 8), 0);
    EXPECT_EQ(out[kBlock * 8], 0xAB);

    moMediaRecord request;
    request.SetInt32(kMoBitsPerSample, 16);
    request.SetInt32(kMoChannels, 2);
    request.SetInt32(kMoSampleRate, 48000);
    EXPECT_EQ(device->TransformReadableOutput(request), 0);
    EXPECT_FALSE(device->ReadableAs16Bit()) << "another rate";
    request.SetInt32(kMoSampleRate, 44100);
    EXPECT_EQ(device->TransformReadableOutput(request), 0);
    ASSERT_TRUE(device->ReadableAs16Bit());
    std::fill(out.begin(), out.end(), 0xAB);
    ASSERT_EQ(device->ReadOutput(out.data(), kBlock * 4, &bytes), 0);
    EXPECT_EQ(bytes, kBlock * 4);
    const short* w = reinterpret_cast<const short*>(out.data());
    for (int i = 0; i < 2 * kBlock; ++i)
        ASSERT_NEAR(w[i], s[i] * 32767.0f, 1.0f) << i;
    EXPECT_EQ(out[kBlock * 4], 0xAB);

    // Clear zero-fills only what was written since the last clear.
    device->Clear();
    EXPECT_EQ(s[5], 0.0f);
    s[5] = 0.25f; // written without Lock: the device is not dirty
    device->Clear();
    EXPECT_EQ(s[5], 0.25f);
    EXPECT_EQ(device->AllocatedSize(), 44100u * 8 * 10);

    void* found = nullptr;
    ASSERT_EQ(device->QueryInterface("roXIVolume", &found), 0);
    static_cast<roXIVolume*>(static_cast<xIUnknown*>(found))->ToggleMute(true);
    EXPECT_TRUE(static_cast<roAudioMixer*>(device->DefaultMixerRenderer())->IsMuted());
    static_cast<xIUnknown*>(found)->Release();
    device->Release();
}

} // namespace
