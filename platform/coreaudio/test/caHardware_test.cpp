// The default output device on an ALSA configuration of the test's own, whose default PCM
// writes what it plays into a file.
#include "coreaudio/caHardware.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A temporary folder with an ALSA configuration whose default PCM is a file PCM over the
// null PCM; ALSA reads it instead of the system's.
struct FilePCM {
    fs::path dir, out;
    FilePCM() {
        char name[] = "/tmp/caHardwareXXXXXX";
        dir = mkdtemp(name);
        out = dir / "played.raw";
        const fs::path conf = dir / "asound.conf";
        std::ofstream(conf) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                            << out.string() << "\"\n  format \"raw\"\n}\n";
        if (const char* old = getenv("ALSA_CONFIG_PATH")) previousConfig = old;
        hadConfig = getenv("ALSA_CONFIG_PATH") != nullptr;
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        caSetOutputPCMName("default");
        // The device keeps its settings for the process: what a test sets is put back after it.
        uint32_t size = sizeof rate;
        caDeviceGetProperty(Device(), caPropertyNominalSampleRate, &size, &rate);
        size = sizeof frames;
        caDeviceGetProperty(Device(), caPropertyBufferFrameSize, &size, &frames);
    }
    ~FilePCM() {
        caSetOutputPCMName("default");
        caDeviceSetProperty(Device(), caPropertyNominalSampleRate, sizeof rate, &rate);
        caDeviceSetProperty(Device(), caPropertyBufferFrameSize, sizeof frames, &frames);
        if (hadConfig)
            setenv("ALSA_CONFIG_PATH", previousConfig.c_str(), 1);
        else
            unsetenv("ALSA_CONFIG_PATH");
        fs::remove_all(dir);
    }
    static caDeviceID Device() {
        caDeviceID id = 0;
        uint32_t size = sizeof id;
        caHardwareGetProperty(caPropertyDefaultOutputDevice, &size, &id);
        return id;
    }
    std::string previousConfig;
    bool hadConfig = false;
    double rate = 0;
    uint32_t frames = 0;
    std::vector<float> Played() const {
        std::ifstream in(out, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
};

caDeviceID DefaultDevice() {
    caDeviceID id = 0;
    uint32_t size = sizeof id;
    EXPECT_EQ(caHardwareGetProperty(caPropertyDefaultOutputDevice, &size, &id), 0);
    return id;
}

TEST(CaHardware, DevicePropertiesAndRefusals) {
    FilePCM pcm;
    const caDeviceID id = DefaultDevice();
    ASSERT_NE(id, 0u);
    uint32_t tiny = 2;
    caDeviceID ignored;
    EXPECT_EQ(caHardwareGetProperty(caPropertyDefaultOutputDevice, &tiny, &ignored), caErrBadSize);
    uint32_t size = sizeof ignored;
    EXPECT_EQ(caHardwareGetProperty(caPropertyBufferSize, &size, &ignored), caErrUnknownProperty);

    double rate = 0;
    size = sizeof rate;
    ASSERT_EQ(caDeviceGetProperty(id, caPropertyNominalSampleRate, &size, &rate), 0);
    EXPECT_EQ(rate, 48000.0);
    const struct {
        const char* what;
        uint32_t property;
        double rate;     // for the rate
        uint32_t frames; // for the frame size
        int expected;
    } sets[] = {
        {"rate", caPropertyNominalSampleRate, 44100.0, 0, 0},
        {"absurd rate", caPropertyNominalSampleRate, 5.0, 0, caErrBadSize},
        {"frames", caPropertyBufferFrameSize, 0, 1024, 0},
        {"too few frames", caPropertyBufferFrameSize, 0, 3, caErrBadSize},
        {"read-only size", caPropertyBufferSize, 0, 64, caErrUnknownProperty},
    };
    for (const auto& s : sets) {
        const int result = s.property == caPropertyNominalSampleRate
                               ? caDeviceSetProperty(id, s.property, sizeof s.rate, &s.rate)
                               : caDeviceSetProperty(id, s.property, sizeof s.frames, &s.frames);
        EXPECT_EQ(result, s.expected) << s.what;
    }
    size = sizeof rate;
    caDeviceGetProperty(id, caPropertyNominalSampleRate, &size, &rate);
    EXPECT_EQ(rate, 44100.0);
    uint32_t bytes = 0;
    size = sizeof bytes;
    ASSERT_EQ(caDeviceGetProperty(id, caPropertyBufferSize, &size, &bytes), 0);
    EXPECT_EQ(bytes, 1024u * 8) << "float stereo";
    EXPECT_EQ(caDeviceGetProperty(id + 6, caPropertyBufferSize, &size, &bytes), caErrBadDevice);
    EXPECT_EQ(caDeviceStart(id, nullptr), caErrNoProc);

    caSetOutputPCMName("halvane_no_such_pcm");
    size = sizeof ignored;
    EXPECT_EQ(caHardwareGetProperty(caPropertyDefaultOutputDevice, &size, &ignored), caErrBadDevice);
    caSetOutputPCMName("default");
}

// Writes a counting signal and notes the time stamps it is called with.
struct Producer {
    std::mutex mutex;
    std::condition_variable called;
    std::vector<float> written;
    std::vector<caTimeStamp> times;
    float next = 1.0f;

    static int Proc(caDeviceID, const caTimeStamp*, const caBufferList*, const caTimeStamp*,
                    caBufferList* output, const caTimeStamp* outputTime, void* client) {
        auto* self = static_cast<Producer*>(client);
        std::lock_guard<std::mutex> hold(self->mutex);
        float* s = static_cast<float*>(output->buffers[0].data);
        for (uint32_t i = 0; i < output->buffers[0].byteSize / 4; ++i) {
            s[i] = self->next++;
            self->written.push_back(s[i]);
        }
        self->times.push_back(*outputTime);
        self->called.notify_all();
        return 0;
    }
    bool WaitForCalls(size_t n) {
        std::unique_lock<std::mutex> hold(mutex);
        return called.wait_for(hold, std::chrono::seconds(30), [&] { return times.size() >= n; });
    }
};

TEST(CaHardware, PlaysWhatTheProcedureWritesOnTheDevicesClock) {
    FilePCM pcm;
    const caDeviceID id = DefaultDevice();
    const uint32_t frames = 256;
    const double rate = 44100.0;
    ASSERT_EQ(caDeviceSetProperty(id, caPropertyBufferFrameSize, sizeof frames, &frames), 0);
    ASSERT_EQ(caDeviceSetProperty(id, caPropertyNominalSampleRate, sizeof rate, &rate), 0);
    Producer producer;
    ASSERT_EQ(caDeviceAddIOProc(id, Producer::Proc, &producer), 0);
    ASSERT_EQ(caDeviceStart(id, Producer::Proc), 0);
    EXPECT_EQ(caDeviceAddIOProc(id, Producer::Proc, &producer), caErrNoProc) << "not while running";
    ASSERT_TRUE(producer.WaitForCalls(12));
    ASSERT_EQ(caDeviceStop(id, Producer::Proc), 0);
    ASSERT_EQ(caDeviceRemoveIOProc(id, Producer::Proc), 0);

    std::lock_guard<std::mutex> hold(producer.mutex);
    const std::vector<float> played = pcm.Played();
    EXPECT_EQ(played.size(), producer.written.size());
    EXPECT_EQ(played, producer.written) << "every buffer reaches the PCM, in order";
    for (size_t i = 1; i < producer.times.size(); ++i) {
        EXPECT_EQ(producer.times[i].sampleTime - producer.times[i - 1].sampleTime, frames);
        const double nanos = static_cast<double>(producer.times[i].hostTime - producer.times[i - 1].hostTime);
        EXPECT_NEAR(nanos, frames * 1e9 / rate, 1.0) << "host times follow the frames played";
    }
}

} // namespace
