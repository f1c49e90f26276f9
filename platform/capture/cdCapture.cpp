#include "capture/cdCapture.h"

#include "capture/cdBackend.h"
#include "foundation/fdRunLoop.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <thread>

namespace cd {

bool StreamDescription::operator==(const StreamDescription& o) const {
    return sampleRate == o.sampleRate && formatID == o.formatID && formatFlags == o.formatFlags &&
           bytesPerPacket == o.bytesPerPacket && framesPerPacket == o.framesPerPacket &&
           bytesPerFrame == o.bytesPerFrame && channelsPerFrame == o.channelsPerFrame &&
           bitsPerChannel == o.bitsPerChannel && reserved == o.reserved;
}

StreamDescription Stereo16(double rate) {
    StreamDescription d;
    d.sampleRate = rate;
    d.formatID = kAudioLinearPCM;
    d.formatFlags = kAudioFlagIsSignedInteger | kAudioFlagIsPacked;
    d.bytesPerPacket = 4;
    d.framesPerPacket = 1;
    d.bytesPerFrame = 4;
    d.channelsPerFrame = 2;
    d.bitsPerChannel = 16;
    return d;
}

// ---- devices

Device::Device(std::string id, std::string name, std::vector<uint32_t> media, std::vector<Format> formats,
               std::vector<std::string> linked, std::unique_ptr<Backend> backend)
    : fUniqueID(std::move(id)), fName(std::move(name)), fMedia(std::move(media)),
      fFormats(std::move(formats)), fLinked(std::move(linked)), fBackend(std::move(backend)) {
    if (!fFormats.empty() && !fFormats[0].frameRateRanges.empty())
        fMinDuration = fFormats[0].frameRateRanges[0].minFrameDuration;
}

Device::~Device() {
    if (fBackend) fBackend->Stop();
}

bool Device::hasMediaType(uint32_t type) const {
    return std::find(fMedia.begin(), fMedia.end(), type) != fMedia.end();
}

std::vector<DeviceRef> Device::linkedDevices() const {
    std::vector<DeviceRef> out;
    for (const std::string& id : fLinked)
        if (DeviceRef d = DeviceWithUniqueID(id)) out.push_back(d);
    return out;
}

int Device::activeFormatIndex() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fActive;
}

Time Device::activeVideoMinFrameDuration() const {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    return fMinDuration;
}

bool Device::lockForConfiguration(std::string* error) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (!isConnected()) {
        if (error) *error = "The device is no longer connected.";
        return false;
    }
    if (fBackend && !fBackend->Lock(error)) return false;
    fLocked = true;
    return true;
}

void Device::unlockForConfiguration() {
    std::function<void()> observer;
    {
        std::lock_guard<std::recursive_mutex> hold(fLock);
        fLocked = false;
        if (fChanged) observer = fChangeObserver;
        fChanged = false;
    }
    if (observer) observer();
}

void Device::setChangeObserver(std::function<void()> observer) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    fChangeObserver = std::move(observer);
}

bool Device::setActiveFormat(int index) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (!fLocked || index < 0 || index >= int(fFormats.size())) return false;
    if (fActive == index) return true;
    fChanged = true;
    fActive = index;
    // A new format brings its own rates: the fastest of its first range, as cameras do.
    if (!fFormats[size_t(index)].frameRateRanges.empty()) {
        const Time fastest = fFormats[size_t(index)].frameRateRanges[0].minFrameDuration;
        fChanged = fChanged || !(fMinDuration == fastest);
        fMinDuration = fastest;
    }
    return true;
}

bool Device::setActiveVideoMinFrameDuration(const Time& duration) {
    std::lock_guard<std::recursive_mutex> hold(fLock);
    if (!fLocked || duration.timescale <= 0 || duration.value <= 0) return false;
    fChanged = fChanged || !(fMinDuration == duration);
    fMinDuration = duration;
    return true;
}

// ---- the device list

namespace {

struct Registry {
    std::recursive_mutex lock;
    std::map<std::string, DeviceRef> synthetic;
    std::vector<std::string> syntheticOrder;
    std::map<std::string, DeviceRef> real; // the last scan's, by id
    std::vector<std::string> realOrder;
    std::map<int, std::pair<Notification, std::function<void(const std::string&)>>> observers;
    int nextToken = 1;
    // The watcher of real devices, while someone observes.
    std::thread watcher;
    std::condition_variable_any wake;
    bool watching = false;
};

Registry& registry() {
    static Registry* r = new Registry; // outlives every static that might still ask
    return *r;
}

void notify(Notification what, const std::string& id) {
    std::vector<std::function<void(const std::string&)>> targets;
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> hold(r.lock);
        for (auto& [token, entry] : r.observers)
            if (entry.first == what) targets.push_back(entry.second);
    }
    for (auto& target : targets)
        fdRunLoop::Main()->Post([target, id] { target(id); });
}

// Scans the real devices; the ones still present keep their objects (and their configuration).
// Tells the observers what came and went when asked to.
void refreshReal(bool tell) {
    std::vector<DeviceRef> found = ScanV4L2Devices();
    for (DeviceRef& d : ScanALSADevices())
        found.push_back(d);
    std::vector<std::string> added, removed;
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> hold(r.lock);
        std::map<std::string, DeviceRef> next;
        std::vector<std::string> order;
        for (DeviceRef& d : found) {
            if (next.count(d->uniqueID())) continue;
            auto old = r.real.find(d->uniqueID());
            next[d->uniqueID()] = old != r.real.end() ? old->second : d;
            order.push_back(d->uniqueID());
            if (old == r.real.end()) added.push_back(d->uniqueID());
        }
        for (auto& [id, d] : r.real)
            if (!next.count(id)) {
                removed.push_back(id);
                if (d->backend()) d->backend()->Vanish();
            }
        r.real.swap(next);
        r.realOrder.swap(order);
    }
    if (!tell) return;
    for (const std::string& id : added)
        notify(kDeviceWasConnected, id);
    for (const std::string& id : removed)
        notify(kDeviceWasDisconnected, id);
}

void watch() {
    Registry& r = registry();
    std::unique_lock<std::recursive_mutex> hold(r.lock);
    while (r.watching) {
        r.wake.wait_for(hold, std::chrono::seconds(2));
        if (!r.watching) break;
        hold.unlock();
        refreshReal(true);
        hold.lock();
    }
}

} // namespace

std::vector<DeviceRef> Devices() {
    refreshReal(false);
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    std::vector<DeviceRef> out;
    for (const std::string& id : r.realOrder)
        out.push_back(r.real[id]);
    for (const std::string& id : r.syntheticOrder)
        out.push_back(r.synthetic[id]);
    return out;
}

std::vector<DeviceRef> DevicesWithMediaType(uint32_t type) {
    std::vector<DeviceRef> out;
    for (DeviceRef& d : Devices())
        if (d->hasMediaType(type)) out.push_back(d);
    return out;
}

DeviceRef DeviceWithUniqueID(const std::string& id) {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    auto s = r.synthetic.find(id);
    if (s != r.synthetic.end()) return s->second;
    auto d = r.real.find(id);
    return d != r.real.end() ? d->second : nullptr;
}

bool Device::isConnected() const {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    auto s = r.synthetic.find(fUniqueID);
    if (s != r.synthetic.end()) return s->second.get() == this;
    auto d = r.real.find(fUniqueID);
    return d != r.real.end() && d->second.get() == this;
}

bool RegisterSyntheticDevice(const SyntheticDeviceDescription& description, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (description.uniqueID.empty()) return fail("A device needs a unique id.");
    if (description.mediaTypes.empty()) return fail("A device needs a media type.");
    const bool pictures =
        std::count(description.mediaTypes.begin(), description.mediaTypes.end(), kMediaVideo) ||
        std::count(description.mediaTypes.begin(), description.mediaTypes.end(), kMediaMuxed);
    const bool sound =
        std::count(description.mediaTypes.begin(), description.mediaTypes.end(), kMediaAudio) ||
        std::count(description.mediaTypes.begin(), description.mediaTypes.end(), kMediaMuxed);
    for (const Format& f : description.formats) {
        if (f.width <= 0 || f.height <= 0 || f.width > 8192 || f.height > 8192)
            return fail("A picture format needs a size from 1 x 1 to 8192 x 8192.");
        if (f.subType != kPixelYUYV && f.subType != kPixelUYVY && f.subType != kPixelBGRA)
            return fail("A synthetic camera makes YUYV, UYVY or BGRA pictures.");
        if (f.subType != kPixelBGRA && f.width % 2) return fail("A 4:2:2 picture has an even width.");
        for (const FrameRateRange& range : f.frameRateRanges)
            if (range.minFrameDuration.timescale <= 0 || range.minFrameDuration.value <= 0)
                return fail("A frame-rate range needs a positive minimum frame duration.");
    }
    for (const Format& f : description.audioFormats) {
        const StreamDescription& a = f.audio;
        if (a.formatID != kAudioLinearPCM || a.channelsPerFrame == 0 || a.channelsPerFrame > 8 ||
            a.sampleRate < 8000 || a.sampleRate > 192000 ||
            (a.bitsPerChannel != 16 && a.bitsPerChannel != 32) ||
            (a.formatFlags & kAudioFlagIsNonInterleaved) ||
            a.bytesPerFrame != a.channelsPerFrame * a.bitsPerChannel / 8)
            return fail(
                "A synthetic sound format is interleaved 16-bit, 32-bit or float PCM of 1 to 8 channels.");
    }
    if (pictures && description.formats.empty()) return fail("A camera needs a picture format.");
    if (sound && description.audioFormats.empty() && description.alsaPCM.empty())
        return fail("A sound device needs a sound format.");
    const bool alsa = !description.alsaPCM.empty();
    if (alsa && (pictures || !sound)) return fail("Only a sound input is read through ALSA.");
    std::vector<Format> formats = description.formats;
    if (!pictures) formats = description.audioFormats;
    if (alsa) {
        // What the ALSA input delivers, whatever the description said.
        Format f;
        f.mediaType = kMediaAudio;
        f.subType = kAudioLinearPCM;
        f.audio = Stereo16(48000);
        f.channelLayoutName = "Stereo";
        formats = {f};
    }
    auto device = std::make_shared<Device>(
        description.uniqueID, description.name, description.mediaTypes, formats, description.linkedIDs,
        alsa ? MakeALSABackend(description.alsaPCM, description.alsaConfiguration)
             : MakeSyntheticBackend(description));
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> hold(r.lock);
        if (r.synthetic.count(description.uniqueID)) return fail("A device of that unique id is registered.");
        r.synthetic[description.uniqueID] = device;
        r.syntheticOrder.push_back(description.uniqueID);
    }
    notify(kDeviceWasConnected, description.uniqueID);
    return true;
}

bool UnregisterSyntheticDevice(const std::string& uniqueID) {
    DeviceRef gone;
    {
        Registry& r = registry();
        std::lock_guard<std::recursive_mutex> hold(r.lock);
        auto it = r.synthetic.find(uniqueID);
        if (it == r.synthetic.end()) return false;
        gone = it->second;
        r.synthetic.erase(it);
        r.syntheticOrder.erase(std::find(r.syntheticOrder.begin(), r.syntheticOrder.end(), uniqueID));
    }
    if (gone->backend()) gone->backend()->Vanish();
    notify(kDeviceWasDisconnected, uniqueID);
    return true;
}

int AddObserver(Notification what, std::function<void(const std::string&)> observer) {
    Registry& r = registry();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    const int token = r.nextToken++;
    r.observers[token] = {what, std::move(observer)};
    if (!r.watching) {
        r.watching = true;
        refreshReal(false);
        r.watcher = std::thread(watch);
    }
    return token;
}

void RemoveObserver(int token) {
    Registry& r = registry();
    std::thread ending;
    {
        std::lock_guard<std::recursive_mutex> hold(r.lock);
        r.observers.erase(token);
        if (r.observers.empty() && r.watching) {
            r.watching = false;
            r.wake.notify_all();
            ending.swap(r.watcher);
        }
    }
    if (ending.joinable()) ending.join();
}

// ---- serial queues

struct Queue::Impl {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> work;
    size_t running = 0;
    bool ending = false;
    std::thread thread;
    std::thread::id id;
};

Queue::Queue(const std::string& name) : fImpl(std::make_unique<Impl>()) {
    Impl* q = fImpl.get();
    q->thread = std::thread([q, name] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        std::unique_lock<std::mutex> hold(q->lock);
        for (;;) {
            q->changed.wait(hold, [q] { return q->ending || !q->work.empty(); });
            if (q->work.empty()) break;
            std::function<void()> next = std::move(q->work.front());
            q->work.pop_front();
            q->running = 1;
            hold.unlock();
            next();
            hold.lock();
            q->running = 0;
            q->changed.notify_all();
        }
    });
    fImpl->id = fImpl->thread.get_id();
}

Queue::~Queue() {
    {
        std::lock_guard<std::mutex> hold(fImpl->lock);
        fImpl->ending = true;
    }
    fImpl->changed.notify_all();
    if (fImpl->thread.get_id() == std::this_thread::get_id())
        fImpl->thread.detach();
    else
        fImpl->thread.join();
}

void Queue::Async(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(fImpl->lock);
        fImpl->work.push_back(std::move(work));
    }
    fImpl->changed.notify_all();
}

void Queue::Sync(const std::function<void()>& work) {
    if (std::this_thread::get_id() == fImpl->id) {
        work();
        return;
    }
    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool done = false;
    Async([&] {
        work();
        std::lock_guard<std::mutex> hold(doneLock);
        done = true;
        doneChanged.notify_all();
    });
    std::unique_lock<std::mutex> hold(doneLock);
    doneChanged.wait(hold, [&] { return done; });
}

size_t Queue::Pending() {
    std::lock_guard<std::mutex> hold(fImpl->lock);
    return fImpl->work.size() + fImpl->running;
}

// ---- synthetic devices

namespace {

// A camera and microphone in software: pictures of a fixed pattern at the frame rate in force, and
// a 440 Hz tone, each stamped with the time since the start in its own time scale.
class SyntheticBackend : public Backend {
public:
    explicit SyntheticBackend(const SyntheticDeviceDescription& d) : fDescription(d) {}
    ~SyntheticBackend() override { Stop(); }
    bool Open(std::string* error) override {
        std::string why = fVanished ? "The device is no longer connected." : fDescription.openError;
        if (why.empty()) return true;
        if (error) *error = why;
        return false;
    }
    bool Lock(std::string* error) override {
        if (fDescription.lockError.empty()) return true;
        if (error) *error = fDescription.lockError;
        return false;
    }
    bool Start(const Format* picture, const Time& frameDuration, const Format* sound, Sinks sinks) override {
        std::lock_guard<std::mutex> hold(fControl);
        if (fVanished) return false;
        stop_locked();
        fRun = true;
        if (picture && sinks.picture) {
            const Format f = *picture;
            const Time duration =
                frameDuration.timescale > 0 && frameDuration.value > 0 ? frameDuration : Time{1, 30};
            fThreads.emplace_back([this, f, duration, sink = sinks.picture] { pictures(f, duration, sink); });
        }
        if (!sound && !fDescription.audioFormats.empty()) sound = &fDescription.audioFormats[0];
        if (sound && sinks.sound) {
            const Format f = *sound;
            fThreads.emplace_back([this, f, sink = sinks.sound] { tone(f, sink); });
        }
        return true;
    }
    void Stop() override {
        std::lock_guard<std::mutex> hold(fControl);
        stop_locked();
    }
    void Vanish() override {
        std::lock_guard<std::mutex> hold(fControl);
        fVanished = true;
        stop_locked();
    }

private:
    void stop_locked() {
        {
            std::lock_guard<std::mutex> hold(fWaitLock);
            fRun = false;
        }
        fWait.notify_all();
        for (std::thread& t : fThreads)
            if (t.joinable()) t.join();
        fThreads.clear();
    }
    // False when stopped before the time came.
    bool wait_until(std::chrono::steady_clock::time_point when) {
        std::unique_lock<std::mutex> hold(fWaitLock);
        return !fWait.wait_until(hold, when, [this] { return !fRun; });
    }
    void pictures(const Format& f, const Time& duration, const decltype(Sinks::picture)& sink) {
        const int w = f.width, h = f.height;
        const bool packed422 = f.subType != kPixelBGRA;
        const int stride = packed422 ? ((w + 1) / 2) * 4 : w * 4;
        std::vector<unsigned char> frame(size_t(stride) * size_t(h));
        // Upper half white, lower half black: a picture whose conversion is easy to check.
        for (int y = 0; y < h; ++y) {
            unsigned char* row = frame.data() + size_t(y) * size_t(stride);
            const bool white = y < h / 2;
            if (!packed422) {
                std::memset(row, white ? 255 : 0, size_t(stride));
                for (int x = 0; x < w; ++x)
                    row[x * 4 + 3] = 255;
                continue;
            }
            const unsigned char luma = white ? 235 : 16;
            for (int x = 0; x < stride; x += 4) {
                if (f.subType == kPixelYUYV) {
                    row[x] = luma, row[x + 1] = 128, row[x + 2] = luma, row[x + 3] = 128;
                } else {
                    row[x] = 128, row[x + 1] = luma, row[x + 2] = 128, row[x + 3] = luma;
                }
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (int64_t n = 0;; ++n) {
            const auto due = start + std::chrono::nanoseconds(int64_t(double(n) * duration.Seconds() * 1e9));
            if (!wait_until(due)) return;
            sink(frame.data(), stride, f.subType, w, h, Time{n * duration.value, duration.timescale});
        }
    }
    void tone(const Format& f, const decltype(Sinks::sound)& sink) {
        const StreamDescription& d = f.audio;
        const int block = 1024;
        const int rate = int(d.sampleRate);
        std::vector<unsigned char> data(size_t(block) * d.bytesPerFrame);
        const auto start = std::chrono::steady_clock::now();
        for (int64_t n = 0;; ++n) {
            for (int i = 0; i < block; ++i) {
                const double v = 0.25 * std::sin(2 * M_PI * 440.0 * double(n * block + i) / rate);
                for (uint32_t c = 0; c < d.channelsPerFrame; ++c) {
                    unsigned char* at =
                        data.data() + size_t(i) * d.bytesPerFrame + c * (d.bitsPerChannel / 8);
                    if (d.formatFlags & kAudioFlagIsFloat) {
                        const float s = float(v);
                        std::memcpy(at, &s, 4);
                    } else if (d.bitsPerChannel == 16) {
                        const int16_t s = int16_t(std::lrint(v * 32767));
                        std::memcpy(at, &s, 2);
                    } else {
                        const int32_t s = int32_t(std::lrint(v * 2147483647.0));
                        std::memcpy(at, &s, 4);
                    }
                }
            }
            const auto due = start + std::chrono::nanoseconds(int64_t(double(n) * block * 1e9 / rate));
            if (!wait_until(due)) return;
            sink(d, data.data(), data.size(), Time{n * block, rate});
        }
    }

    SyntheticDeviceDescription fDescription;
    std::mutex fControl;
    std::mutex fWaitLock;
    std::condition_variable fWait;
    bool fRun = false;
    std::atomic<bool> fVanished{false};
    std::vector<std::thread> fThreads;
};

} // namespace

std::unique_ptr<Backend> MakeSyntheticBackend(const SyntheticDeviceDescription& description) {
    return std::make_unique<SyntheticBackend>(description);
}

} // namespace cd
