// The audio server of the Linux build: an ALSA PCM plug-in ("hvaudioserver")
// that loads an audio-server driver by path and serves the driver's device as
// a capture PCM. The driver's IO cycle runs when a client reads; the PCM is
// paced by the monotonic clock at the device's nominal rate.
//
//   pcm_type.hvaudioserver { lib "/path/libasound_module_pcm_hvaudioserver.so" }
//   pcm.mic { type hvaudioserver driver "/path/Driver.bundle/Contents/Linux/Driver.so" }

#include "coreaudio/caAudioServerPlugIn.h"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <string>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr caObjectID kDevice = 2;

struct Server;

// What the driver calls back on, with the way back to its server.
struct HostBox {
    caAudioServerPlugInHostInterface host{};
    Server* server = nullptr;
};

struct Server {
    snd_pcm_ioplug_t io{};
    HostBox host;
    caDriverRef driver = nullptr;
    caObjectID stream = 0;
    double rate = 44100.0;
    int timer = -1;
    bool running = false;
    uint64_t startNs = 0;
    uint64_t cycles = 0;
};

Server* Of(snd_pcm_ioplug_t* io) {
    return static_cast<Server*>(io->private_data);
}

int32_t PropertiesChanged(caHostRef, caObjectID, uint32_t, const caPropertyAddress*) {
    return 0;
}

int32_t RequestConfigurationChange(caHostRef host, caObjectID device, uint64_t action, void* info) {
    const Server* server = reinterpret_cast<const HostBox*>(host)->server;
    return (*server->driver)->PerformDeviceConfigurationChange(server->driver, device, action, info);
}

uint64_t Elapsed(const Server* s) {
    const uint64_t ns = caHostTimeNow() - s->startNs;
    return static_cast<uint64_t>(static_cast<double>(ns) * s->rate / 1e9);
}

int Start(snd_pcm_ioplug_t* io) {
    Server* s = Of(io);
    const int32_t result = (*s->driver)->StartIO(s->driver, kDevice, 0);
    if (result != 0) return -EIO;
    s->running = true;
    s->startNs = caHostTimeNow();
    const double period = static_cast<double>(io->period_size) / s->rate;
    itimerspec every{};
    every.it_interval.tv_sec = static_cast<time_t>(period);
    every.it_interval.tv_nsec = static_cast<long>((period - static_cast<double>(every.it_interval.tv_sec)) * 1e9);
    every.it_value = every.it_interval;
    timerfd_settime(s->timer, 0, &every, nullptr);
    return 0;
}

int Stop(snd_pcm_ioplug_t* io) {
    Server* s = Of(io);
    itimerspec off{};
    timerfd_settime(s->timer, 0, &off, nullptr);
    if (s->running) (*s->driver)->StopIO(s->driver, kDevice, 0);
    s->running = false;
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    Server* s = Of(io);
    if (!s->running) return 0;
    return static_cast<snd_pcm_sframes_t>(Elapsed(s) % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas, snd_pcm_uframes_t offset,
                           snd_pcm_uframes_t size) {
    Server* s = Of(io);
    auto* at = static_cast<char*>(areas->addr) + (areas->first + areas->step * offset) / 8;
    caIOCycleInfo cycle{};
    cycle.counter = ++s->cycles;
    cycle.inputHostTime = caHostTimeNow();
    const auto frames = static_cast<uint32_t>(size);
    (*s->driver)->BeginIOOperation(s->driver, kDevice, 0, kcaIOReadInput, frames, &cycle);
    const int32_t result = (*s->driver)->DoIOOperation(s->driver, kDevice, s->stream, 0, kcaIOReadInput, frames,
                                                        &cycle, at, nullptr);
    (*s->driver)->EndIOOperation(s->driver, kDevice, 0, kcaIOReadInput, frames, &cycle);
    if (result != 0) std::memset(at, 0, static_cast<size_t>(size) * 4);
    return static_cast<snd_pcm_sframes_t>(size);
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfds, unsigned int count, unsigned short* revents) {
    if (count != 1) return -EINVAL;
    uint64_t expirations = 0;
    if (pfds[0].revents & POLLIN) {
        if (read(Of(io)->timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN) return -errno;
        *revents = POLLIN;
    } else {
        *revents = 0;
    }
    return 0;
}

int Close(snd_pcm_ioplug_t* io) {
    Server* s = Of(io);
    Stop(io);
    if (s->timer >= 0) close(s->timer);
    // The driver library stays loaded: its threads and statics outlive this PCM.
    (*s->driver)->Release(s->driver);
    delete s;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = Start;
    c.stop = Stop;
    c.pointer = Pointer;
    c.transfer = Transfer;
    c.poll_revents = PollRevents;
    c.close = Close;
    return c;
}();

// The driver behind a path: its reference after the handshake, or null.
caDriverRef LoadDriver(const char* path, std::string& why) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        why = dlerror();
        return nullptr;
    }
    // The factory is named by the bundle; this server knows the one it was built with.
    auto factory = reinterpret_cast<caAudioServerPlugInFactory>(dlsym(library, "HVAudio_Create"));
    if (!factory) {
        why = "no factory in the driver";
        return nullptr;
    }
    void* reference = factory(nullptr, &kcaAudioServerPlugInTypeUUID);
    if (!reference) {
        why = "the driver refused the plug-in type";
        return nullptr;
    }
    auto** table = static_cast<caAudioServerPlugInDriverInterface**>(reference);
    void* driver = nullptr;
    if ((*table)->QueryInterface(reference, kcaAudioServerPlugInDriverInterfaceUUID, &driver) != 0 || !driver) {
        why = "the driver does not answer its interface";
        return nullptr;
    }
    return static_cast<caDriverRef>(driver);
}

} // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(hvaudioserver) {
    (void)root;
    const char* path = nullptr;
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* entry = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(entry, &id) < 0) continue;
        if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint")) continue;
        if (!std::strcmp(id, "driver")) {
            if (snd_config_get_string(entry, &path) < 0) {
                SNDERR("driver must be a path");
                return -EINVAL;
            }
            continue;
        }
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (!path) {
        SNDERR("no driver given");
        return -EINVAL;
    }
    if (stream != SND_PCM_STREAM_CAPTURE) {
        SNDERR("the device only records");
        return -EINVAL;
    }
    std::string why;
    caDriverRef driver = LoadDriver(path, why);
    if (!driver) {
        SNDERR("cannot load %s: %s", path, why.c_str());
        return -ENOENT;
    }
    auto* server = new Server;
    server->driver = driver;
    server->host.host.PropertiesChanged = PropertiesChanged;
    server->host.host.RequestDeviceConfigurationChange = RequestConfigurationChange;
    server->host.server = server;
    (*driver)->Initialize(driver, &server->host.host);

    // The device's input stream and rate.
    uint32_t size = 0;
    caObjectID streams[4] = {};
    const caPropertyAddress streamList{caFourCC("stm#"), kcaScopeInput, kcaElementMaster};
    if ((*driver)->GetPropertyData(driver, kDevice, 0, &streamList, 0, nullptr, sizeof streams, &size, streams) == 0 &&
        size >= sizeof(caObjectID))
        server->stream = streams[0];
    const caPropertyAddress rate{caFourCC("nsrt"), kcaScopeGlobal, kcaElementMaster};
    size = 0;
    (*driver)->GetPropertyData(driver, kDevice, 0, &rate, 0, nullptr, sizeof server->rate, &size, &server->rate);

    server->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    server->io.version = SND_PCM_IOPLUG_VERSION;
    server->io.name = "Halvane audio server";
    server->io.mmap_rw = 0;
    server->io.callback = &kCallbacks;
    server->io.private_data = server;
    server->io.poll_fd = server->timer;
    server->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&server->io, name, stream, mode);
    if (err < 0) {
        close(server->timer);
        (*driver)->Release(driver);
        delete server;
        return err;
    }
    // The device format: interleaved signed 16-bit stereo at the device rate.
    const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
    const auto rateHz = static_cast<unsigned int>(server->rate);
    if ((err = snd_pcm_ioplug_set_param_list(&server->io, SND_PCM_IOPLUG_HW_ACCESS, 1, access)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&server->io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&server->io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&server->io, SND_PCM_IOPLUG_HW_RATE, rateHz, rateHz)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&server->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&server->io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0) {
        snd_pcm_ioplug_delete(&server->io);
        return err;
    }
    *pcmp = server->io.pcm;
    return 0;
}

SND_PCM_PLUGIN_SYMBOL(hvaudioserver);
}
