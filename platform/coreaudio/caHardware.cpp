#include "caHardware.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr caDeviceID kDefaultDevice = 1;

struct device {
    std::string pcmName;
    uint32_t bufferFrames = 512;
    double nominalRate = 48000.0; // the rate desktop audio servers run at until asked otherwise
    caIOProc proc = nullptr;
    void* client = nullptr;
    snd_pcm_t* pcm = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    bool running = false;
};

std::mutex g_lock;
std::string g_pcmName = "default";
device* g_device = nullptr;

uint64_t monotonic_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void sleep_until_ns(uint64_t when) {
    timespec ts;
    ts.tv_sec = static_cast<time_t>(when / 1000000000ull);
    ts.tv_nsec = static_cast<long>(when % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

device* find(caDeviceID id) {
    return id == kDefaultDevice ? g_device : nullptr;
}

// The I/O thread: one procedure call and one write per I/O buffer. Host
// times follow the frames written, so they are the device's own clock.
void run(device* d, caDeviceID id, caIOProc proc, void* client, uint32_t frames, double rate) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param); // without the right, normal priority
    std::vector<float> samples(static_cast<size_t>(frames) * 2);
    const uint64_t start = monotonic_ns();
    const double nanosPerFrame = 1e9 / rate;
    const uint64_t lead = static_cast<uint64_t>(2.0 * frames * nanosPerFrame);
    uint64_t done = 0;
    while (!d->stopping.load()) {
        const uint64_t host = start + static_cast<uint64_t>(static_cast<double>(done) * nanosPerFrame);
        if (host > lead) {
            const uint64_t now = monotonic_ns();
            if (host - lead > now) sleep_until_ns(host - lead);
        }
        std::fill(samples.begin(), samples.end(), 0.0f);
        caTimeStamp now{static_cast<double>(done), monotonic_ns()};
        caTimeStamp outputTime{static_cast<double>(done), host};
        caBufferList list{1, {{2, frames * 8, samples.data()}}};
        proc(id, &now, nullptr, nullptr, &list, &outputTime, client);
        uint32_t written = 0;
        while (written < frames) { // a buffer the procedure filled is played whole
            snd_pcm_sframes_t n = snd_pcm_writei(d->pcm, samples.data() + 2 * written, frames - written);
            if (n < 0) {
                if (snd_pcm_recover(d->pcm, static_cast<int>(n), 1) < 0) return;
                continue;
            }
            written += static_cast<uint32_t>(n);
        }
        done += frames;
    }
}

} // namespace

void caSetOutputPCMName(const char* name) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_pcmName = name ? name : "default";
}

int caHardwareGetProperty(uint32_t property, uint32_t* size, void* data) {
    if (property != caPropertyDefaultOutputDevice) return caErrUnknownProperty;
    if (!size || *size < sizeof(caDeviceID) || !data) return caErrBadSize;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_device || !g_device->running) {
        snd_pcm_t* probe = nullptr;
        if (snd_pcm_open(&probe, g_pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
            return caErrBadDevice;
        snd_pcm_close(probe);
        if (!g_device) g_device = new device;
        g_device->pcmName = g_pcmName;
    }
    *static_cast<caDeviceID*>(data) = kDefaultDevice;
    *size = sizeof(caDeviceID);
    return 0;
}

int caDeviceGetProperty(caDeviceID id, uint32_t property, uint32_t* size, void* data) {
    std::lock_guard<std::mutex> hold(g_lock);
    device* d = find(id);
    if (!d) return caErrBadDevice;
    if (!size || !data) return caErrBadSize;
    switch (property) {
    case caPropertyBufferFrameSize:
    case caPropertyBufferSize: {
        if (*size < sizeof(uint32_t)) return caErrBadSize;
        const uint32_t v = property == caPropertyBufferFrameSize ? d->bufferFrames : d->bufferFrames * 8;
        std::memcpy(data, &v, sizeof v);
        *size = sizeof v;
        return 0;
    }
    case caPropertyNominalSampleRate:
        if (*size < sizeof(double)) return caErrBadSize;
        std::memcpy(data, &d->nominalRate, sizeof(double));
        *size = sizeof(double);
        return 0;
    default:
        return caErrUnknownProperty;
    }
}

int caDeviceSetProperty(caDeviceID id, uint32_t property, uint32_t size, const void* data) {
    std::lock_guard<std::mutex> hold(g_lock);
    device* d = find(id);
    if (!d) return caErrBadDevice;
    if (!data) return caErrBadSize;
    switch (property) {
    case caPropertyBufferFrameSize: {
        uint32_t frames;
        if (size != sizeof frames) return caErrBadSize;
        std::memcpy(&frames, data, sizeof frames);
        if (frames < 16 || frames > 16384) return caErrBadSize;
        d->bufferFrames = frames;
        return 0;
    }
    case caPropertyNominalSampleRate: {
        double rate;
        if (size != sizeof rate) return caErrBadSize;
        std::memcpy(&rate, data, sizeof rate);
        if (!(rate >= 8000.0 && rate <= 192000.0)) return caErrBadSize;
        d->nominalRate = rate;
        return 0;
    }
    default:
        return caErrUnknownProperty;
    }
}

int caDeviceAddIOProc(caDeviceID id, caIOProc proc, void* client) {
    std::lock_guard<std::mutex> hold(g_lock);
    device* d = find(id);
    if (!d) return caErrBadDevice;
    if (!proc || d->running) return caErrNoProc;
    d->proc = proc;
    d->client = client;
    return 0;
}

int caDeviceRemoveIOProc(caDeviceID id, caIOProc proc) {
    std::lock_guard<std::mutex> hold(g_lock);
    device* d = find(id);
    if (!d) return caErrBadDevice;
    if (!proc || d->proc != proc || d->running) return caErrNoProc;
    d->proc = nullptr;
    d->client = nullptr;
    return 0;
}

int caDeviceStart(caDeviceID id, caIOProc proc) {
    std::lock_guard<std::mutex> hold(g_lock);
    device* d = find(id);
    if (!d) return caErrBadDevice;
    if (!proc || d->proc != proc) return caErrNoProc;
    if (d->running) return 0;
    if (snd_pcm_open(&d->pcm, d->pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        d->pcm = nullptr;
        return caErrDeviceFailed;
    }
    const unsigned rate = static_cast<unsigned>(d->nominalRate);
    const unsigned latency = static_cast<unsigned>(4.0 * d->bufferFrames * 1e6 / rate);
    if (snd_pcm_set_params(d->pcm, SND_PCM_FORMAT_FLOAT_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, rate, 1,
                           latency < 50000 ? 50000 : latency) < 0) {
        snd_pcm_close(d->pcm);
        d->pcm = nullptr;
        return caErrDeviceFailed;
    }
    d->stopping = false;
    d->running = true;
    d->thread = std::thread(run, d, id, d->proc, d->client, d->bufferFrames, d->nominalRate);
    return 0;
}

int caDeviceStop(caDeviceID id, caIOProc proc) {
    std::thread thread;
    snd_pcm_t* pcm = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        device* d = find(id);
        if (!d) return caErrBadDevice;
        if (!proc || d->proc != proc) return caErrNoProc;
        if (!d->running) return 0;
        d->stopping = true;
        thread = std::move(d->thread);
        pcm = d->pcm;
    }
    thread.join();
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    std::lock_guard<std::mutex> hold(g_lock);
    g_device->pcm = nullptr;
    g_device->running = false;
    return 0;
}
