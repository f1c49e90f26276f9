// The platform audio output on ALSA: set-up, the positions blocks are queued at, the
// device clock running backwards, and programme audio played through a file PCM.
#include "coreaudio/caHardware.h"
#include "moMediaIDs.h"
#include "moRTBuffer.h"
#include "roAudioMixer.h"
#include "roAudioOutputDevice.h"
#include "roBuffer.h"
#include "roEventKeys.h"
#include "roMacAudioBufferGroup.h"
#include "roRenderPlug.h"
#include "roRenderSession.h"
#include "roTestRenderers.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kTick = 1470;

// A temporary folder with an ALSA configuration whose default PCM writes into a file.
struct FilePCM {
    fs::path dir, out;
    FilePCM() {
        char name[] = "/tmp/roAudioGroupXXXXXX";
        dir = mkdtemp(name);
        out = dir / "played.raw";
        const fs::path conf = dir / "asound.conf";
        std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                            << out.string() << "\"\n  format \"raw\"\n}\n";
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        caSetOutputPCMName("default");
    }
    ~FilePCM() { fs::remove_all(dir); }
    uintmax_t Size() const {
        std::error_code error;
        const uintmax_t size = fs::file_size(out, error);
        return error ? 0 : size;
    }
    std::vector<float> Played() const {
        std::ifstream in(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
};

// A group set up as on a 44,100 Hz device that was never found, so that nothing but the
// test moves its clock.
class DevicelessGroup : public roMacAudioBufferGroup {
public:
    DevicelessGroup() {
        m_ring = new moRTBuffer;
        m_ring->Initalize(1024 * 8 * 80);
        m_sampleRate = 44100.0;
        m_samplesPerTick = 1470.0;
        m_framesPerTick = kTick;
        m_latency = 3 * kTick;
    }
    void ForgetRate() { m_sampleRate = 0.0; }
};

// Nanoseconds at which the device clock reads a number of samples at 44,100 Hz.
uint64_t HostAt(double samples) {
    return static_cast<uint64_t>(std::llround(samples / 4.41e-5));
}

// One I/O buffer of the device, pre-filled with a marker.
struct IOBuffer {
    std::vector<float> samples;
    caBufferList list;
    explicit IOBuffer(int frames, float marker = 0.5f) : samples(2 * frames, marker) {
        list.count = 1;
        list.buffers[0] = {2, static_cast<uint32_t>(samples.size() * 4), samples.data()};
    }
};

void Output(roMacAudioBufferGroup& group, double samples, IOBuffer& buffer) {
    caTimeStamp t{0.0, HostAt(samples)};
    group.HALOutput(&t, &buffer.list);
}

// The programme's audio output on the default device: the group, its device
// (shown) and the device's mixer. Close stops the device.
struct ProgrammeOutput {
    roMacAudioBufferGroup* group = new roMacAudioBufferGroup;
    roAudioOutputDevice* device = nullptr;
    roAudioMixer* mixer = nullptr;

    ProgrammeOutput() {
        EXPECT_EQ(group->Initalize(), 0);
        roOutputDevice* made = nullptr;
        EXPECT_EQ(group->CreateOutputDevice(nullptr, moMediaRecord(), 0, &made), 0);
        device = static_cast<roAudioOutputDevice*>(made);
        if (!device) return;
        mixer = static_cast<roAudioMixer*>(device->DefaultMixerRenderer());
        device->Show();
    }
    ~ProgrammeOutput() { Close(); }
    ProgrammeOutput(const ProgrammeOutput&) = delete;
    ProgrammeOutput& operator=(const ProgrammeOutput&) = delete;
    void Close() {
        if (device) device->Release();
        device = nullptr;
        if (group) group->Release();
        group = nullptr;
    }
};

std::vector<float> Block(float value) {
    return std::vector<float>(2 * kTick, value);
}

TEST(TiskMacAudioBufferGroup, SetUpOnTheDefaultDevice) {
    FilePCM pcm;
    auto* group = new roMacAudioBufferGroup;
    ASSERT_EQ(group->Initalize(), 0);
    EXPECT_TRUE(group->DeviceFound());
    EXPECT_EQ(group->SampleRate(), 44100.0) << "the device's 48,000 Hz is switched";
    EXPECT_EQ(group->FramesPerTick(), kTick);
    EXPECT_EQ(group->LatencyInSamples(), 3 * kTick);
    EXPECT_EQ(group->Ring()->Capacity(), 1024u * 8 * 80);
    caDeviceID id = 0;
    uint32_t size = sizeof id;
    ASSERT_EQ(caHardwareGetProperty(caPropertyDefaultOutputDevice, &size, &id), 0);
    double rate = 0;
    size = sizeof rate;
    caDeviceGetProperty(id, caPropertyNominalSampleRate, &size, &rate);
    EXPECT_EQ(rate, 44100.0);

    moMediaRecord format;
    format.SetFloat(kMoFPS, 29.97f);
    roOutputDevice* device = nullptr;
    ASSERT_EQ(group->CreateOutputDevice(nullptr, format, 0, &device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->MediaType(), static_cast<int>(kMoAudio));
    EXPECT_EQ(device->SampleRate(), 44100);
    EXPECT_EQ(device->Channels(), 2);
    EXPECT_EQ(device->BitsPerSample(), 32);
    EXPECT_EQ(device->SampleCount(), kTick);
    EXPECT_FLOAT_EQ(device->AsFloat(kMoFPS, 0), 29.97f);
    EXPECT_EQ(device->AllocatedSize(), 44100u * 8 * 10);
    EXPECT_NE(device->DefaultMixerRenderer(), nullptr);
    device->Release();
    group->Release();

    // Without a sound card the group still mixes programme audio for the
    // outputs: its audio device is made at the group's own rate and takes blocks.
    caSetOutputPCMName("halvane_no_such_pcm");
    auto* missing = new roMacAudioBufferGroup;
    EXPECT_EQ(missing->Initalize(), roMacAudioBufferGroup::kErrNoDevice);
    EXPECT_FALSE(missing->DeviceFound());
    EXPECT_EQ(missing->SampleRate(), 44100.0);
    device = nullptr;
    ASSERT_EQ(missing->CreateOutputDevice(nullptr, format, 0, &device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->SampleCount(), kTick);
    missing->StartPlayback();
    missing->BringToFront(7);
    const std::vector<float> silent = Block(0.25f);
    int64_t next = 0;
    EXPECT_EQ(missing->PresentPlayback(7, 0, silent.data(), &next, false), 0u);
    EXPECT_EQ(next, 4 * kTick);
    device->Release();
    missing->Release();
    caSetOutputPCMName("default");

    auto* rateless = new DevicelessGroup;
    rateless->ForgetRate();
    device = reinterpret_cast<roOutputDevice*>(1);
    EXPECT_EQ(rateless->CreateOutputDevice(nullptr, format, 0, &device),
              roMacAudioBufferGroup::kErrSampleRate);
    EXPECT_EQ(device, nullptr);
    rateless->Release();
}

TEST(TiskMacAudioBufferGroup, BlocksAreQueuedAheadOfTheDevice) {
    auto* group = new DevicelessGroup;
    const uint32_t front = 11, other = 12;
    group->BringToFront(front);
    IOBuffer io(kTick);
    Output(*group, 44100.0, io); // the device's first callback: its position 0
    Output(*group, 44100.0 + 4410.0, io);

    int64_t next = 777;
    const std::vector<float> one = Block(0.1f), two = Block(0.2f), three = Block(0.3f), four = Block(0.4f);
    EXPECT_EQ(group->PresentPlayback(other, 0, one.data(), &next, true), 0u);
    EXPECT_EQ(next, 777) << "a device not in front queues nothing";

    group->StartPlayback();
    group->StopPlayback();
    EXPECT_EQ(group->PlaybackCount(), 1) << "stopping leaves the output running";
    const struct {
        const char* what;
        int64_t position;
        bool resync;
        const std::vector<float>* block;
        int64_t expectedNext;
    } steps[] = {
        {"first block: device position plus three ticks", -1, true, &one, 4410 + 4410 + kTick},
        {"then at the previous end", 4410 + 4410 + kTick, false, &two, 4410 + 4410 + 2 * kTick},
        {"before the last written end: dropped", 5000, false, &three, 0},
        {"restart still behind the written end: dropped", 0, false, &three, 0},
    };
    for (const auto& step : steps) {
        next = -5;
        EXPECT_EQ(group->PresentPlayback(front, step.position, step.block->data(), &next, step.resync), 0u);
        EXPECT_EQ(next, step.expectedNext) << step.what;
    }
    // The device moves on: the next block restarts from its position plus the latency.
    Output(*group, 44100.0 + 8000.0, io);
    EXPECT_EQ(group->PresentPlayback(front, 0, four.data(), &next, false), 0u);
    EXPECT_EQ(next, 8000 + 4410 + kTick);

    // What the device reads where the blocks were queued.
    const struct {
        double position;
        float expected;
    } reads[] = {{8820.0, 0.1f}, {8820.0 + kTick, 0.2f}, {12410.0, 0.4f}};
    for (const auto& r : reads) {
        IOBuffer at(kTick, -1.0f);
        Output(*group, 44100.0 + r.position, at);
        EXPECT_EQ(at.samples.front(), r.expected) << r.position;
        EXPECT_EQ(at.samples.back(), r.expected) << r.position;
    }

    // Time runs backwards: that buffer plays silence, the ring empties, and the next block
    // is queued at the new device position plus the latency.
    IOBuffer back(kTick, 0.5f);
    Output(*group, 1000.0, back);
    EXPECT_EQ(back.samples, std::vector<float>(2 * kTick, 0.0f));
    double start, end;
    unsigned fill;
    ASSERT_TRUE(group->Ring()->HalfState(0, start, end, fill));
    EXPECT_EQ(fill, 0u);
    EXPECT_EQ(group->PresentPlayback(front, next, one.data(), &next, false), 0u);
    EXPECT_EQ(next, 4410 + kTick);
    group->Release();
}

TEST(TiskMacAudioBufferGroup, ProgrammeAudioPlaysThreeTicksAhead) {
    FilePCM pcm;
    ProgrammeOutput out;
    ASSERT_NE(out.device, nullptr);
    roAudioOutputDevice* device = out.device;
    roAudioMixer* mixer = out.mixer;

    // A 16-bit 1 kHz tone at half scale in a layer: volume 0.5, then 1.0, then muted.
    roBuffer source;
    source.SetInt32(kMoType, static_cast<int>(kMoAudio));
    source.SetInt32(kMoBitsPerSample, 16);
    source.SetInt32(kMoChannels, 2);
    source.SetSampleCount(kTick);
    ASSERT_TRUE(source.allocate_system_memory(kTick * 4));
    zRecord layer;
    ro_render_plug input, output;
    input.buffer = &source;
    input.sourceID = 5;
    input.record = &layer;
    output.buffer = device;
    ro_render_settings settings;

    std::vector<float> stream; // what was presented, from the second block on
    const int blocks = 21;
    for (int b = 1; b <= blocks; ++b) {
        layer.SetFloat(kRoVolume, b <= 10 ? 0.5f : 1.0f);
        layer.SetBool(kRoMute, b > 15);
        short* s = reinterpret_cast<short*>(source.Lock());
        for (int i = 0; i < kTick; ++i)
            s[2 * i] = s[2 * i + 1] = static_cast<short>(
                std::lround(16384.0 * std::sin(2 * M_PI * 1000.0 * ((b - 1) * kTick + i) / 44100.0)));
        mo_time_rec tick{};
        tick.tick = b;
        tick.media_time = b;
        device->BeginUse(tick);
        device->Clear();
        ASSERT_EQ(mixer->Render(&input, 1, &output, 1, settings), 0);
        if (b == blocks) device->Start(); // everything is queued before the output starts
        device->Present();
        if (b > 1) {
            std::vector<float> block(2 * kTick);
            int bytes = 0;
            ASSERT_EQ(device->ReadOutput(block.data(), kTick * 8, &bytes), 0);
            stream.insert(stream.end(), block.begin(), block.end());
        }
    }
    EXPECT_TRUE(device->PlaybackStarted());
    const int dataEnd = 3 * kTick + (blocks - 1) * kTick;
    const uintmax_t wanted = static_cast<uintmax_t>(dataEnd + 2048) * 8;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pcm.Size() < wanted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    out.Close(); // stops the device
    const std::vector<float> played = pcm.Played();
    ASSERT_GE(played.size(), wanted / 4);

    // The device reads in buffers of 1,024 frames: the ones before the first block's
    // position, and the one it starts in, are silent; then the blocks in order.
    const int first = (3 * kTick + 1023) / 1024 * 1024, last = dataEnd / 1024 * 1024;
    for (int f = 0; f < first; ++f)
        ASSERT_EQ(played[2 * f], 0.0f) << "frame " << f;
    for (int f = first; f < last; ++f) {
        ASSERT_EQ(played[2 * f], stream[2 * (f - 3 * kTick)]) << "frame " << f;
        ASSERT_EQ(played[2 * f + 1], stream[2 * (f - 3 * kTick) + 1]) << "frame " << f;
    }
    // Levels: the tone at half scale times the volume; ramps leave no step.
    auto peak = [&](int block) { // block numbers as presented
        float p = 0;
        for (int i = 0; i < kTick; ++i)
            p = std::max(p, std::fabs(stream[2 * ((block - 2) * kTick + i)]));
        return p;
    };
    EXPECT_NEAR(peak(5), 0.25f, 0.002f);
    EXPECT_NEAR(peak(13), 0.5f, 0.002f);
    EXPECT_EQ(peak(17), 0.0f) << "muted";
    float step = 0;
    for (size_t i = 2; i < stream.size(); i += 2)
        step = std::max(step, std::fabs(stream[i] - stream[i - 2]));
    EXPECT_LT(step, 0.5f * 2 * M_PI * 1000.0 / 44100.0 + 0.005f) << "no click";
}

// A source playing a continuous 1 kHz tone in 16 bits whose peak is the level.
class ToneRenderer : public PaintRenderer {
public:
    ToneRenderer(CallLog* log, int channels, double level)
        : PaintRenderer(log, "tone", 0, AudioFormat(channels, 16, 44100)), m_level(level) {}

protected:
    void draw(ro_render_plug*, int, ro_render_plug* outputs, int outCount, ro_render_settings&) override {
        const int channels = m_format.Channels();
        for (int o = 0; o < outCount; ++o) {
            roBuffer* b = outputs[o].buffer;
            auto* s = reinterpret_cast<short*>(b->Lock());
            const int frames = b->SampleCount();
            for (int i = 0; s && i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    s[channels * i + c] = static_cast<short>(std::lround(
                        m_level * 32767.0 * std::sin(2 * M_PI * 1000.0 * (m_played + i) / 44100.0)));
            b->Unlock();
            m_played += frames;
        }
    }
    double m_level;
    long long m_played = 0;
};

double Decibels(double linear) {
    return 20.0 * std::log10(linear);
}

// A tone of -12 dBFS on a layer, rendered by the programme's session tick by tick and
// played through the ALSA file PCM: the programme keeps the tone's level on both
// sides whether the source is stereo or mono, the output's and the source's meters
// read its peak while it plays, and both fall to silence once it has stopped.
TEST(TiskMacAudioBufferGroup, AToneKeepsItsLevelOnTheProgrammeAndItsMeters) {
    const double level = std::pow(10.0, -12.0 / 20.0);
    for (int channels : {2, 1}) {
        SCOPED_TRACE(channels == 2 ? "stereo" : "mono");
        FilePCM pcm;
        ProgrammeOutput out;
        ASSERT_NE(out.device, nullptr);
        roAudioOutputDevice* device = out.device;
        roAudioMixer* mixer = out.mixer;

        const int toneTicks = 30, ticks = 45;
        const long long tickMicros = 33333;
        CallLog log;
        roTheater theater{1000000};
        LendingRendererList renderers;
        renderers.InstallRenderer(new ToneRenderer(&log, channels, level), 7, 0, false);
        theater.LockWrite();
        int layer = 0, channel = 0, media = 0;
        theater.AddEvent(kRoEventLayer, theater.LiveContainer(), &layer, 0, 0, 0);
        theater.AddEvent(kRoEventGroup, layer, &channel, 0, 0, 0);
        // The tone stops at the end of its event.
        theater.AddEvent(kRoEventMedia, channel, &media, 7, 0, toneTicks * tickMicros);
        theater.UnlockWrite();
        {
            roRenderSession session(*out.group, *device, theater, renderers, nullptr, 0);
            std::vector<float> programme, source;
            for (int b = 0; b < ticks; ++b) {
                mo_time_rec tick{};
                tick.tick = b + 1;
                tick.media_time = b * tickMicros + tickMicros / 2;
                tick.real_time = tick.media_time;
                tick.flags = kmoTickRender | kmoTickPresent;
                if (b == 0) device->Start();
                device->BeginUse(tick);
                session.SetTime(tick);
                ASSERT_EQ(session.PrepareAndRender(0, 0), 0) << "tick " << b;
                device->Present();
                float left = -1, right = -1;
                device->GetPeakAudio(&left, &right, 2);
                programme.push_back(std::min(left, right));
                float sl = -1, sr = -1;
                mixer->GetPeakValueFor(7, &sl, &sr);
                source.push_back(std::min(sl, sr));
                // Paced by the device, as the audio ticker is: never far ahead of what is heard.
                const uintmax_t heard = static_cast<uintmax_t>(std::max(0, b - 2)) * kTick * 8;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (pcm.Size() < heard && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ASSERT_GE(pcm.Size(), heard) << "the device plays";
            }
            // Meters: the tone's peak while it plays, none once it stopped.
            for (int b = 0; b < toneTicks - 1; ++b) {
                EXPECT_NEAR(programme[b], level, 0.003 * level) << "programme meter, tick " << b;
                EXPECT_NEAR(source[b], level, 0.003 * level) << "source meter, tick " << b;
            }
            for (int b = toneTicks + 1; b < ticks; ++b)
                EXPECT_EQ(programme[b], 0.0f) << "programme meter after the tone, tick " << b;
            // The source's own peaks are held 100 ms, then read as no level.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            float sl = 0, sr = 0;
            EXPECT_EQ(mixer->GetPeakValueFor(7, &sl, &sr), 0);
            EXPECT_EQ(sl, -FLT_MAX);
            EXPECT_EQ(sr, -FLT_MAX);
        }
        out.Close(); // stops the device
        renderers.RemoveAndDeleteAll();

        // The level heard: the median RMS of 10 ms windows (whole periods) of the tone on
        // each side, against the source's, within 0.1 dB. A busy machine may not feed the
        // device in time, which then plays silence: silent windows are left out, and the
        // median passes over those a gap cut short.
        const std::vector<float> played = pcm.Played();
        const size_t frames = played.size() / 2;
        size_t first = 0;
        while (first < frames && played[2 * first] == 0.0f)
            ++first;
        ASSERT_LT(first, frames) << "the tone was heard";
        for (int side = 0; side < 2; ++side) {
            constexpr size_t kWindow = 441;
            std::vector<double> windows;
            for (size_t w = first + 2 * kTick; w + kWindow <= frames; w += kWindow) {
                double sum = 0;
                for (size_t f = w; f < w + kWindow; ++f)
                    sum += static_cast<double>(played[2 * f + side]) * played[2 * f + side];
                if (sum > 0) windows.push_back(std::sqrt(sum / kWindow));
            }
            ASSERT_GE(windows.size(), 20u) << "side " << side << ": too little of the tone was heard";
            std::nth_element(windows.begin(), windows.begin() + windows.size() / 2, windows.end());
            EXPECT_NEAR(Decibels(windows[windows.size() / 2]), Decibels(level / std::sqrt(2.0)), 0.1)
                << "side " << side;
        }
        // The tone ends with its event: no more of it is heard than it lasted, whatever gaps
        // of silence came between (a sine sample of 0 every 10 ms is not counted). A device
        // fed too late drops what it could not play in time, so less may be heard.
        const size_t heard = static_cast<size_t>(
            std::count_if(played.begin(), played.end(), [](float v) { return v != 0.0f; }) / 2);
        EXPECT_GE(heard, static_cast<size_t>(toneTicks / 2) * kTick) << "frames of the tone heard";
        EXPECT_LE(heard, static_cast<size_t>(toneTicks + 1) * kTick) << "frames of the tone heard";
    }
}

} // namespace
