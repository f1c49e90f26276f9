// The meter updater against the render engine's own level sources: blocks
// presented on an audio output device and sources mixed by the audio mixer,
// shown on stereo and mono meters (fold, over mark, compression above full
// scale, held and expired peaks, no peaks), and the meter list's
// add/remove/reset with the references it holds, also while a ticker updates.
#include "bAudioMeterUpdater.h"

#include "ewAudioMeter_XI.h"
#include "moMediaIDs.h"
#include "roAudioMixer.h"
#include "roAudioOutputDevice.h"
#include "roAudioOutputInterface.h"
#include "roTestOutputs.h"
#include "roBuffer.h"
#include "roEventKeys.h"
#include "roRenderPlug.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr float kScale = 0.85714287f; // where full scale shows: 6/7 of the meter
constexpr int kBlock = 1470;

struct shown {
    bool over;
    float level;
};

// A meter view that keeps what it was told.
class MeterView : public ewAudioMeter_XI {
public:
    std::atomic<int> refs{1};
    std::atomic<int> resets{0};
    std::atomic<int> sets{0};
    std::vector<shown> levels; // written only by the thread that updates

    int QueryInterface(const char*, void** out) override {
        if (out) *out = nullptr;
        return -1;
    }
    int AddRef() override { return ++refs; }
    int Release() override { return --refs; }
    void Reset() override { ++resets; }
    void SetLevel(bool over, float level) override {
        ++sets;
        levels.push_back({over, level});
    }
    shown last() const { return levels.empty() ? shown{false, NAN} : levels.back(); }
};

// An output device of float stereo blocks and its levels interface.
struct Device {
    SilentAudioOutput output;
    roAudioOutputDevice* device = nullptr;
    roXIAudioLevels* levels = nullptr;

    Device() {
        device = new roAudioOutputDevice(&output, 10, 44100, 8, nullptr);
        device->SetInt32(kMoType, static_cast<int>(kMoAudio));
        device->SetInt32(kMoSampleRate, 44100);
        device->SetInt32(kMoChannels, 2);
        device->SetInt32(kMoBitsPerSample, 32);
        device->SetSampleCount(kBlock);
        void* found = nullptr;
        EXPECT_EQ(device->QueryInterface("roXIAudioLevels", &found), 0);
        levels = static_cast<roXIAudioLevels*>(static_cast<xIUnknown*>(found));
    }
    ~Device() {
        levels->Release();
        device->Release();
    }
    // A block of tones whose largest samples are exactly left and right, then presented.
    void Present(float left, float right) {
        float* s = reinterpret_cast<float*>(device->Lock());
        for (int i = 0; i < kBlock; ++i) {
            const double wave = std::sin(2 * M_PI * 997 * i / 44100.0) * 0.99;
            s[2 * i] = static_cast<float>(left * wave);
            s[2 * i + 1] = static_cast<float>(-right * wave);
        }
        s[2 * 700] = left;
        s[2 * 900 + 1] = right;
        device->Unlock();
        device->Present();
    }
};

// How many references an interface has.
int References(xIUnknown* object) {
    object->AddRef();
    return object->Release();
}

void ExpectShown(const MeterView& view, bool over, float level, const char* what) {
    ASSERT_FALSE(view.levels.empty()) << what;
    EXPECT_EQ(view.last().over, over) << what;
    EXPECT_FLOAT_EQ(view.last().level, level) << what;
}

TEST(AudioMeterUpdaterLevels, OutputDeviceBlocksOnStereoAndMonoMeters) {
    const struct {
        const char* what;
        float left, right;
        shown stereoLeft, stereoRight, mono;
    } cases[] = {
        {"quiet", 0.3f, 0.5f, {false, 0.3f * kScale}, {false, 0.5f * kScale}, {false, 0.4f * kScale}},
        {"only the right sounds",
         0.05f,
         0.4f,
         {false, 0.05f * kScale},
         {false, 0.4f * kScale},
         {false, 0.4f * kScale}},
        {"only the left sounds",
         0.5f,
         0.05f,
         {false, 0.5f * kScale},
         {false, 0.05f * kScale},
         {false, 0.5f * kScale}},
        {"the right at the fold threshold",
         0.3f,
         0.1f,
         {false, 0.3f * kScale},
         {false, 0.1f * kScale},
         {false, 0.3f * kScale}},
        {"full scale", 1.0f, 1.0f, {false, kScale}, {false, kScale}, {false, kScale}},
        {"clipping", 1.27f, 1.9f, {true, 0.9f}, {true, 1.0f}, {true, 0.95f}}, // both averaged: 1.585
        {"the left clips alone", 1.27f, 0.05f, {true, 0.9f}, {false, 0.05f * kScale}, {true, 0.9f}},
        {"silence", 0.0f, 0.0f, {false, 0.0f}, {false, 0.0f}, {false, 0.0f}},
    };
    Device device;
    MeterView left, right, mono;
    bAudioMeterUpdater updater;
    updater.AddMeter(device.levels, &left, &right);
    updater.AddMeter(device.levels, &mono, nullptr);
    for (const auto& c : cases) {
        device.Present(c.left, c.right);
        updater.UpdateMeters();
        ExpectShown(left, c.stereoLeft.over, c.stereoLeft.level, c.what);
        ExpectShown(right, c.stereoRight.over, c.stereoRight.level, c.what);
        ExpectShown(mono, c.mono.over, c.mono.level, c.what);
    }
    EXPECT_EQ(left.levels.size(), std::size(cases)) << "one level per update";
    EXPECT_EQ(mono.levels.size(), std::size(cases));
}

// A mixer whose clock the test sets.
class ClockedMixer : public roAudioMixer {
public:
    long long now = 1'000'000'000;

protected:
    long long mixer_now() override { return now; }
};

// A float stereo block of 64 frames whose largest magnitudes are left and right.
void MakeSource(roBuffer& b, float left, float right) {
    b.SetInt32(kMoType, static_cast<int>(kMoAudio));
    b.SetInt32(kMoBitsPerSample, 32);
    b.SetInt32(kMoChannels, 2);
    b.SetInt32(kMoSampleRate, 44100);
    b.SetSampleCount(64);
    ASSERT_TRUE(b.allocate_system_memory(64 * 8));
    float* s = reinterpret_cast<float*>(b.Lock());
    for (int i = 0; i < 64; ++i) {
        s[2 * i] = left * (i % 2 ? 0.5f : -0.25f);
        s[2 * i + 1] = right * (i % 3 ? -0.75f : 0.125f);
    }
    s[2 * 20] = -left; // float peaks are magnitudes
    s[2 * 41 + 1] = right;
}

TEST(AudioMeterUpdaterLevels, MixerSourcePeaksAreHeldThenExpire) {
    ClockedMixer* mixer = new ClockedMixer;
    void* found = nullptr;
    ASSERT_EQ(mixer->QueryInterface("roXIVolume", &found), 0);
    auto* volume = static_cast<roXIVolume*>(static_cast<xIUnknown*>(found));

    zRecord layer;
    layer.SetFloat(kRoVolume, 1.0f);
    roBuffer quiet, loud, output;
    MakeSource(quiet, 0.3f, 0.5f);
    MakeSource(loud, 1.27f, 1.9f);
    MakeSource(output, 0, 0);
    std::vector<ro_render_plug> inputs(2);
    inputs[0].buffer = &quiet;
    inputs[0].sourceID = 3;
    inputs[0].record = &layer;
    inputs[1].buffer = &loud;
    inputs[1].sourceID = 7;
    inputs[1].record = &layer;
    ro_render_plug out;
    out.buffer = &output;
    ro_render_settings settings;
    ASSERT_EQ(mixer->Render(inputs.data(), 2, &out, 1, settings), 0);
    const long long mixedAt = mixer->now;

    MeterView quietMono, loudLeft, loudRight, neverMixed;
    bAudioMeterUpdater updater;
    updater.AddMeter(volume, 3, &quietMono, nullptr);
    updater.AddMeter(volume, 7, &loudLeft, &loudRight);
    updater.AddMeter(volume, 12, &neverMixed, nullptr);
    EXPECT_EQ(References(volume), 5) << "the mixer's own, the query's and one per meter";

    const float gone = -FLT_MAX * kScale;
    const struct {
        long long later;
        shown quiet, left, right;
    } cases[] = {
        {0, {false, 0.4f * kScale}, {true, 0.9f}, {true, 1.0f}},
        {99'999, {false, 0.4f * kScale}, {true, 0.9f}, {true, 1.0f}},
        {150'000, {false, gone}, {false, gone}, {false, gone}},
    };
    for (const auto& c : cases) {
        mixer->now = mixedAt + c.later;
        updater.UpdateMeters();
        const std::string what = "+" + std::to_string(c.later) + " us";
        ExpectShown(quietMono, c.quiet.over, c.quiet.level, what.c_str());
        ExpectShown(loudLeft, c.left.over, c.left.level, what.c_str());
        ExpectShown(loudRight, c.right.over, c.right.level, what.c_str());
        ExpectShown(neverMixed, false, gone, what.c_str());
    }

    updater.RemoveAllMeters();
    EXPECT_EQ(References(volume), 2);
    volume->Release();
    EXPECT_EQ(mixer->Release(), 0);
}

TEST(AudioMeterUpdaterLevels, MetersWithoutASourceShowNoPeak) {
    Device device;
    device.Present(0.5f, 0.5f);
    MeterView noInterface, indexZero, levels;
    ClockedMixer mixer;
    bAudioMeterUpdater updater;
    updater.AddMeter(static_cast<roXIAudioLevels*>(nullptr), &noInterface, nullptr);
    updater.AddMeter(&mixer, 0, &indexZero, nullptr); // the mixer is asked for sources, never for index 0
    updater.AddMeter(device.levels, &levels, nullptr);
    updater.UpdateMeters();
    ExpectShown(noInterface, false, -100000.0f * kScale, "no interface");
    ExpectShown(indexZero, false, -100000.0f * kScale, "a mixer meter of index 0");
    ExpectShown(levels, false, 0.5f * kScale, "the device beside them");
    updater.RemoveAllMeters();
}

TEST(AudioMeterUpdaterList, RemoveResetAndReferences) {
    Device device;
    const int deviceRefs = References(device.levels);
    MeterView a, b, c, d;
    {
        bAudioMeterUpdater updater;
        updater.AddMeter(device.levels, &a, &b);
        updater.AddMeter(device.levels, &c, nullptr); // a second meter of index 0
        updater.AddMeter(static_cast<roXIAudioLevels*>(nullptr), &d, nullptr);
        EXPECT_EQ(References(device.levels), deviceRefs + 2);
        EXPECT_EQ(a.refs, 2);
        EXPECT_EQ(c.refs, 2);

        updater.ResetMeters();
        EXPECT_EQ(std::vector<int>({a.resets, b.resets, c.resets, d.resets}), std::vector<int>({1, 1, 1, 1}));

        EXPECT_EQ(updater.RemoveMeter(5), -1);
        EXPECT_EQ(std::vector<int>({a.resets, b.resets, c.resets}), std::vector<int>({1, 1, 1}))
            << "nothing reset for a missing index";

        // The first meter of index 0 goes, reset and released; the others stay and update.
        EXPECT_EQ(updater.RemoveMeter(0), 0);
        EXPECT_EQ(std::vector<int>({a.resets, b.resets, c.resets}), std::vector<int>({2, 2, 1}));
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 1);
        EXPECT_EQ(References(device.levels), deviceRefs + 1);
        device.Present(0.25f, 0.25f);
        updater.UpdateMeters();
        EXPECT_TRUE(a.levels.empty());
        ExpectShown(c, false, 0.25f * kScale, "the meter left");

        EXPECT_EQ(updater.RemoveMeter(0), 0);
        EXPECT_EQ(updater.RemoveMeter(0), 0) << "the meter without an interface has index 0 too";
        EXPECT_EQ(updater.RemoveMeter(0), -1);
        EXPECT_EQ(c.refs, 1);
        EXPECT_EQ(d.refs, 1);

        // Removing all and the destructor release without resetting.
        updater.AddMeter(device.levels, &a, &b);
        updater.RemoveAllMeters();
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(a.resets, 2);
        updater.AddMeter(device.levels, &a, &b);
        updater.AddMeter(device.levels, &c, nullptr);
    }
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(c.refs, 1);
    EXPECT_EQ(a.resets, 2);
    EXPECT_EQ(References(device.levels), deviceRefs);
}

TEST(AudioMeterUpdaterList, PanelsChangeMetersWhileTheTickerUpdates) {
    Device device;
    device.Present(0.5f, 0.05f);
    ClockedMixer* mixer = new ClockedMixer;
    bAudioMeterUpdater updater;
    MeterView keep;
    updater.AddMeter(device.levels, &keep, nullptr);

    std::mutex lock;
    std::condition_variable changed;
    int ticks = 0;
    bool stop = false;
    std::thread ticker([&] {
        for (;;) {
            updater.UpdateMeters();
            std::lock_guard<std::mutex> hold(lock);
            ++ticks;
            changed.notify_all();
            if (stop) return;
        }
    });
    auto ticks_reach = [&](int count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [&] { return ticks >= count; });
    };
    ASSERT_TRUE(ticks_reach(1));

    std::vector<MeterView> views(8);
    int removed = 0;
    for (int round = 0; round < 300; ++round) {
        for (int i = 0; i < 8; ++i)
            updater.AddMeter(mixer, 100 + i, &views[i], i % 2 ? &views[(i + 1) % 8] : nullptr);
        for (int i = 7; i >= 0; --i)
            removed += updater.RemoveMeter(100 + i) == 0;
        if (round % 50 == 0) {
            int now = 0;
            {
                std::lock_guard<std::mutex> hold(lock);
                now = ticks;
            }
            ASSERT_TRUE(ticks_reach(now + 1)) << "the ticker keeps running";
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        stop = true;
    }
    ticker.join();

    EXPECT_EQ(removed, 300 * 8);
    for (const MeterView& view : views)
        EXPECT_EQ(view.refs, 1);
    EXPECT_GT(keep.sets.load(), 0);
    EXPECT_EQ(keep.last().level, 0.5f * kScale) << "the ticker only ever showed the device's level";
    updater.RemoveAllMeters();
    EXPECT_EQ(mixer->Release(), 0);
}

} // namespace
