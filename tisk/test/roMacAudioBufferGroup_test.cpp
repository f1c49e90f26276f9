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
#include "zRecord.h"

#include <gtest/gtest.h>

#include <chrono>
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

    caSetOutputPCMName("halvane_no_such_pcm");
    auto* missing = new roMacAudioBufferGroup;
    EXPECT_EQ(missing->Initalize(), roMacAudioBufferGroup::kErrNoDevice);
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
    auto* group = new roMacAudioBufferGroup;
    ASSERT_EQ(group->Initalize(), 0);
    roOutputDevice* made = nullptr;
    ASSERT_EQ(group->CreateOutputDevice(nullptr, moMediaRecord(), 0, &made), 0);
    auto* device = static_cast<roAudioOutputDevice*>(made);
    auto* mixer = static_cast<roAudioMixer*>(device->DefaultMixerRenderer());
    device->Show();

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
    device->Release();
    group->Release(); // stops the device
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

} // namespace
