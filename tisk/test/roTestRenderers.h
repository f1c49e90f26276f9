#pragma once

// Renderers and an output device of the tests' own for render passes: every
// call is logged by name, sources paint the session's tick number and their
// own byte, mixers copy what they are given onto their output, and the device
// keeps its picture in memory so that read-back shows what was drawn.

#include "moClock.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roBuffer.h"
#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "roRenderPlug.h"
#include "roRenderer.h"
#include "roRendererList.h"
#include "roTheater.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Owns one reference of a reference-counted engine object made for a test.
template <class T> class Ref {
public:
    template <class... A> explicit Ref(A&&... args) : m_p(new T(std::forward<A>(args)...)) {}
    ~Ref() { m_p->Release(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    T* get() const { return m_p; }

private:
    T* m_p;
};

struct CallLog {
    void add(const std::string& call) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.push_back(call);
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_calls;
    }
    // The calls joined by spaces, those starting with a prefix only when given.
    std::string joined(const std::string& prefix = "") {
        std::string out;
        for (const auto& c : calls())
            if (c.compare(0, prefix.size(), prefix) == 0) out += (out.empty() ? "" : " ") + c;
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

inline moMediaRecord VideoFormat(int width, int height, unsigned colourSpace = moColourSpace::kRGBA) {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, width);
    f.SetInt32(kMoHeight, height);
    f.SetInt32(kMoColourSpace, static_cast<int>(colourSpace));
    f.SetBytesPerRowBasedOnFormat();
    return f;
}

inline moMediaRecord AudioFormat(int channels = 2, int bits = 16, int rate = 48000) {
    moMediaRecord f(static_cast<int>(kMoAudio));
    f.SetInt32(kMoChannels, channels);
    f.SetInt32(kMoBitsPerSample, bits);
    f.SetInt32(kMoSampleRate, rate);
    return f;
}

// Opens once; every wait until then blocks.
class Gate {
public:
    void close() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = false;
    }
    void open() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Counts the arrival, then waits for the gate. An arrival at an open gate
    // is through it by the time it is counted.
    void pass() {
        std::unique_lock<std::mutex> hold(m_mutex);
        ++m_arrived;
        ++m_held;
        m_changed.notify_all();
        m_changed.wait(hold, [&] { return m_open; });
        --m_held;
    }
    int arrivals() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_arrived;
    }
    bool waitForArrivals(int count) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_arrived >= count; });
    }
    // Waits until a pass is held at the closed gate.
    bool waitForHeld() {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return !m_open && m_held > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    int m_arrived = 0;
    int m_held = 0;
};

// Opens a gate when it goes out of scope, so that a failed check never leaves
// a thread waiting at it while its owner is torn down.
struct GateOpener {
    Gate& gate;
    ~GateOpener() { gate.open(); }
};

// The tick a pass renders, as sources write it at the start of their output.
inline long long PaintedTick(const unsigned char* bytes) {
    long long tick = 0;
    std::memcpy(&tick, bytes, sizeof tick);
    return tick;
}

// A source: writes the session's tick number into its output's first 8 bytes
// and fills the rest with its own byte.
class PaintRenderer : public roRenderer {
public:
    PaintRenderer(CallLog* log, std::string name, unsigned char fill, moMediaRecord format)
        : m_log(log), m_name(std::move(name)), m_fill(fill), m_format(std::move(format)) {}

    int ClassID() override { return m_classID; }
    int BufferFlags() override { return m_bufferFlags; }
    bool HasCueImplemenation() override { return m_hasCue; }
    int OutputFormat(moMediaRecord& out, int) override {
        out = m_format;
        return 0;
    }
    bool CanOutputFormat(const moMediaRecord& format) override { return m_canOutput && m_canOutput(format); }
    int AllocateBuffer(roBufferGroup& group, const moMediaRecord& format, int sampleCount, int flags,
                       int bufferID, roBuffer** out) override {
        if (m_allocResult != 0) {
            *out = nullptr;
            return m_allocResult;
        }
        return roRenderer::AllocateBuffer(group, format, sampleCount, flags, bufferID, out);
    }
    void OutputDeviceGoingAway(roOutputDevice&) override { m_log->add("gone:" + m_name); }
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override {
        m_log->add("render:" + m_name);
        m_sawDevice = settings.device;
        m_renderFlags = settings.renderFlags;
        if (m_gate) m_gate->pass();
        if (m_onRender) m_onRender(settings);
        draw(inputs, inCount, outputs, outCount, settings);
        return m_renderResult;
    }

    CallLog* m_log;
    std::string m_name;
    unsigned char m_fill;
    moMediaRecord m_format;
    int m_classID = static_cast<int>(z4CC("Tpnt"));
    int m_bufferFlags = 0;
    bool m_hasCue = false;
    int m_cueResult = 0;
    int m_allocResult = 0;
    int m_renderResult = 0;
    std::function<bool(const moMediaRecord&)> m_canOutput;
    std::function<void(ro_render_settings&)> m_onRender;
    Gate* m_gate = nullptr;
    roOutputDevice* m_sawDevice = nullptr;
    int m_renderFlags = 0;
    std::mutex m_threadsMutex;
    std::vector<std::thread::id> m_cueThreads;

protected:
    int DoCue(ro_render_plug*, int, ro_render_settings&) override {
        m_log->add("cue:" + m_name);
        std::lock_guard<std::mutex> hold(m_threadsMutex);
        m_cueThreads.push_back(std::this_thread::get_id());
        return m_cueResult;
    }
    virtual void draw(ro_render_plug*, int, ro_render_plug* outputs, int outCount,
                      ro_render_settings& settings) {
        const long long tick = settings.currentTick ? settings.currentTick->tick : 0;
        for (int o = 0; o < outCount; ++o) {
            roBuffer* b = outputs[o].buffer;
            unsigned char* bytes = b->Lock();
            const size_t size = b->AllocatedSize();
            if (bytes && size >= 8) {
                std::memset(bytes, m_fill, size);
                std::memcpy(bytes, &tick, sizeof tick);
            }
            b->Unlock();
        }
    }
};

// A mixer: copies its first input's tick onto each output and puts input i's
// own byte at offset 8 + i.
class MixRenderer : public PaintRenderer {
public:
    MixRenderer(CallLog* log, std::string name) : PaintRenderer(log, std::move(name), 0, moMediaRecord()) {}

    std::vector<std::vector<int>> m_sourceIDs; // of the inputs, per Render

protected:
    void draw(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
              ro_render_settings&) override {
        std::vector<int> ids;
        for (int i = 0; i < inCount; ++i)
            ids.push_back(inputs[i].sourceID);
        m_sourceIDs.push_back(ids);
        for (int o = 0; o < outCount; ++o) {
            roBuffer* out = outputs[o].buffer;
            unsigned char* to = out->Lock();
            const size_t size = out->AllocatedSize();
            for (int i = 0; i < inCount && to; ++i) {
                const unsigned char* from = inputs[i].buffer->LockForReading();
                if (from && inputs[i].buffer->AllocatedSize() > 8 && size > static_cast<size_t>(8 + i)) {
                    if (i == 0) std::memcpy(to, from, 8);
                    to[8 + i] = from[8];
                }
                inputs[i].buffer->UnlockForReading();
            }
            out->Unlock();
        }
    }
};

// A device that keeps its picture (or audio block) in memory and logs the
// calls of a pass.
class CanvasDevice : public roOutputDevice {
public:
    CanvasDevice(CallLog* log, const moMediaRecord& format, int sampleCount = 1) : m_log(log) {
        Copy(format, true, true);
        SetSampleCount(sampleCount);
        int size = 0;
        if (format.MediaType() == static_cast<int>(kMoVideo))
            size = format.BytesPerRow() * format.Height();
        else
            size = sampleCount * format.Channels() * format.BitsPerSample() / 8;
        allocate_system_memory(size);
        roBuffer::Clear();
    }
    ~CanvasDevice() override {
        if (m_scene) m_scene->Release();
    }

    void BeginUse(const mo_time_rec& tick) override {
        roOutputDevice::BeginUse(tick);
        m_log->add("use:" + std::to_string(tick.tick));
        std::lock_guard<std::mutex> hold(m_mutex);
        m_used.push_back(tick.tick);
        m_changed.notify_all();
    }
    void EndUse(bool readBack) override { m_log->add(readBack ? "end-use:read" : "end-use"); }
    void BeginCue() override { m_log->add("begin-cue"); }
    void EndCue() override { m_log->add("end-cue"); }
    void Present() override { m_log->add("present"); }
    void Start() override { m_log->add("start"); }
    void Stop() override { m_log->add("stop"); }
    void Show() override { m_log->add("show"); }
    void Hide() override { m_log->add("hide"); }
    void FinishDrawingOnDevice(roBuffer*) override { m_log->add("finish"); }
    int Resize(const moMediaRecord& format) override {
        m_log->add("resize:" + std::to_string(format.Width()) + "x" + std::to_string(format.Height()));
        SetInt32(kMoWidth, format.Width());
        SetInt32(kMoHeight, format.Height());
        return 0;
    }
    int TransformReadableOutput(const moMediaRecord&) override { return 0; }
    int ReadOutput(void* destination, int size, int* outSize) override {
        const unsigned char* bytes = LockForReading();
        const int have = static_cast<int>(AllocatedSize());
        std::memset(destination, 0, static_cast<size_t>(size));
        if (bytes) std::memcpy(destination, bytes, static_cast<size_t>(std::min(size, have)));
        UnlockForReading();
        if (outSize) *outSize = size;
        return 0;
    }
    roRenderer* DefaultMixerRenderer() override { return m_mixer; }
    roRenderer* GetSceneRenderer() override {
        if (m_scene) m_scene->AddRef();
        return m_scene;
    }

    // The ticks of the passes so far.
    std::vector<long long> used() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_used;
    }
    // Waits until the device was used for TICK or a later one: a busy ticker may skip ticks.
    bool waitForUse(long long tick) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(60), [&] {
            return std::any_of(m_used.begin(), m_used.end(), [&](long long used) { return used >= tick; });
        });
    }

    // Waits until the device was used for this many passes in all.
    bool waitForPasses(size_t count) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(60), [&] { return m_used.size() >= count; });
    }

    CallLog* m_log;
    roRenderer* m_mixer = nullptr;
    roRenderer* m_scene = nullptr; // one reference held

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<long long> m_used;
};

// Lends installed renderers the way a show's list creates and lends them.
class LendingRendererList : public roRendererList {
public:
    int CreateAndBorrowRenderer(int key, roRenderer** out, int) override {
        return BorrowRenderer(key, out) ? 0 : -1;
    }
};

// A show of one media kind: sources 1 to 5 paint (r1 .. r5, bytes 0x10 ..
// 0x50), 20 is a transition, 30 a filter on sources, 31 a filter on whole
// buffers; a device of 16 x 4 pixels (or 64 stereo samples) with a default
// mixer and, when asked, a scene renderer.
struct ShowRig {
    CallLog log;
    roTheater theater{1000000};
    LendingRendererList renderers;
    std::map<const roRenderer*, std::string> names;
    Ref<roBufferGroup> group;
    Ref<CanvasDevice> device;
    Ref<MixRenderer> mixer{&log, "mix"};
    std::map<int, PaintRenderer*> byKey;

    explicit ShowRig(bool video = true, bool scene = false)
        : device(&log, video ? VideoFormat(16, 4) : AudioFormat(), video ? 1 : 64) {
        const moMediaRecord format = video ? VideoFormat(16, 4) : AudioFormat();
        for (int k = 1; k <= 5; ++k)
            install(k, new PaintRenderer(&log, "r" + std::to_string(k), static_cast<unsigned char>(0x10 * k),
                                         format));
        install(20, new MixRenderer(&log, "tr"));
        install(30, new MixRenderer(&log, "gen"));
        install(31, new MixRenderer(&log, "bf"))->m_bufferFlags = 0x20;
        for (int k : {20, 30, 31})
            byKey[k]->m_format = format;
        device->m_mixer = mixer.get();
        names[mixer.get()] = "mix";
        if (scene) {
            auto* s = new MixRenderer(&log, "scene");
            names[s] = "scene";
            device->m_scene = s;
        }
    }
    ~ShowRig() { renderers.RemoveAndDeleteAll(); }
    ShowRig(const ShowRig&) = delete;
    ShowRig& operator=(const ShowRig&) = delete;

    PaintRenderer* install(int key, PaintRenderer* r) {
        names[r] = r->m_name;
        byKey[key] = r;
        renderers.InstallRenderer(r, key, 0, false);
        return r;
    }
    int add(ro_event_type type, int parent, int source = 0, long long start = 0, long long end = 0) {
        theater.LockWrite();
        int id = 0;
        theater.AddEvent(type, parent ? parent : theater.LiveContainer(), &id, source, start, end);
        theater.UnlockWrite();
        return id;
    }
    // A layer holding one channel with a media event of each source.
    int layer(std::initializer_list<int> sources, int parent = 0) {
        const int l = add(kRoEventLayer, parent);
        const int c = add(kRoEventGroup, l);
        for (int source : sources)
            add(kRoEventMedia, c, source);
        return l;
    }
    std::string name(const roRenderer* r) const {
        auto it = names.find(r);
        return it == names.end() ? "?" : it->second;
    }
};
