#pragma once

// A stream and an output device of the tests' own: the stream records what it
// is given (and can hold a write until released), the device stamps every
// read-back block with a running number (and tells the picture stamp it is given).

#include "moMediaIDs.h"
#include "moStream.h"
#include "moStreamBuffer.h"
#include "roAudioOutputInterface.h"
#include "roOutputDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The platform audio output under a device: takes every block of one
// 30th of a second at 44,100 Hz and hears no device in particular.
class SilentAudioOutput : public roAudioOutputInterface {
public:
    void QueryStartingSamplePosition(int64_t* p) override { *p = 0; }
    int64_t LatencyInSamples() override { return 0; }
    uint32_t PresentPlayback(uint32_t, int64_t position, const void*, int64_t* next, bool) override {
        *next = (position < 0 ? 0 : position) + 1470;
        return 0;
    }
    uint32_t CookieAtFront() override { return 0; }
    void BringToFront(uint32_t) override {}
    void HideOutput(uint32_t) override {}
    void StartPlayback() override {}
    void StopPlayback() override {}
};

struct RecordedWrite {
    std::vector<uint8_t> bytes;
    long long time;
    unsigned sampleCount;
    long long duration;
    std::thread::id thread;
    int flags;
};

class RecordingStream : public moStream {
public:
    explicit RecordingStream(unsigned int kind, int width = 0, int height = 0)
        : m_encoded(static_cast<int>(kind)) {
        m_encoded.SetInt32(kMoWidth, width);
        m_encoded.SetInt32(kMoHeight, height);
        m_display = m_encoded;
    }

    int WriteSample(void* data, unsigned size, long long time, unsigned sampleCount, long long duration,
                    zRecord&) override {
        EnterAndWait();
        return Record(data, size, time, sampleCount, duration);
    }
    // A writer takes the format it is given as its display format.
    int SetFormat(const moMediaRecord& format) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_given = format;
        if (format.MediaType() == static_cast<int>(kMoVideo)) m_display = format;
        ++m_formatsGiven;
        return 0;
    }
    // Buffers are recorded with their flags, and kept (their writing reference
    // not given back) while m_keepBuffers is set.
    int WriteSample(moStreamBuffer& buffer, long long time, zRecord&, int flags) override {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_lastFlags = flags;
        }
        EnterAndWait();
        const auto* data = static_cast<const uint8_t*>(buffer.GetPointer());
        const unsigned samples = buffer.GetNumberOfSamples();
        const long long duration = buffer.GetDurationForData();
        if (m_keepBuffers) return Record(data, buffer.GetDataSize(), time, samples, duration);
        // The buffer goes back before the write is recorded, so a test that waits
        // for the write finds the buffer free.
        std::vector<uint8_t> copy(data, data + buffer.GetDataSize());
        buffer.ReleaseWriting();
        return Record(copy.data(), static_cast<unsigned>(copy.size()), time, samples, duration);
    }
    int GetInFlightWriteBufferCount(int* count, bool* keepsBuffers) override {
        *count = 1;
        *keepsBuffers = m_reportsKeeping;
        return 0;
    }
    int CanOutputFormat(moMediaRecord& format, bool) const override {
        return format.ColourSpace() == static_cast<int>(m_takes) ? 0 : -28;
    }
    const moMediaRecord& DisplayFormat() const override { return m_display; }
    const moMediaRecord& EncodedFormat() const override { return m_encoded; }

    // Writes wait from now until Unhold.
    void Hold() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_holding = true;
    }
    void Unhold() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_holding = false;
        m_changed.notify_all();
    }
    bool WaitForEntered(int count) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_entered >= count; });
    }
    bool WaitForWrites(size_t count) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_writes.size() >= count; });
    }
    std::vector<RecordedWrite> Writes() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_writes;
    }
    moMediaRecord Given() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_given;
    }
    int FormatsGiven() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_formatsGiven;
    }

    moMediaRecord m_encoded, m_display;
    unsigned int m_takes = 0; // the colour space CanOutputFormat accepts
    int m_error = 0;          // what every write answers
    bool m_keepBuffers = false, m_reportsKeeping = false;
    std::function<void()> m_onWrite; // run once inside the next write, after any hold

private:
    // Counts the write as entered, waits out a hold, then runs m_onWrite.
    void EnterAndWait() {
        std::unique_lock<std::mutex> hold(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(hold, [&] { return !m_holding; });
        if (m_onWrite) {
            auto once = std::move(m_onWrite);
            m_onWrite = nullptr;
            hold.unlock();
            once();
        }
    }
    int Record(const void* data, unsigned size, long long time, unsigned sampleCount, long long duration) {
        std::lock_guard<std::mutex> hold(m_mutex);
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_writes.push_back({std::vector<uint8_t>(bytes, bytes + size), time, sampleCount, duration,
                            std::this_thread::get_id(), m_lastFlags});
        m_changed.notify_all();
        return m_error;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedWrite> m_writes;
    moMediaRecord m_given;
    int m_formatsGiven = 0;
    int m_entered = 0;
    int m_lastFlags = 0;
    bool m_holding = false;
};

// Reads back blocks whose first four bytes count the read-backs (1, 2, ...),
// the rest filled with the count's low byte.
class StampingDevice : public roOutputDevice {
public:
    StampingDevice(unsigned int kind, int bits = 16) {
        SetInt32(kMoType, static_cast<int>(kind));
        SetInt32(kMoBitsPerSample, bits);
    }
    int ReadOutput(void* destination, int size, int* outSize) override {
        ++m_reads;
        if (!m_pattern.empty()) {
            for (int i = 0; i < size; ++i)
                static_cast<uint8_t*>(destination)[i] = m_pattern[static_cast<size_t>(i) % m_pattern.size()];
            std::memcpy(destination, &m_reads, 4);
            if (outSize) *outSize = size;
            return 0;
        }
        std::memset(destination, m_reads & 0xFF, static_cast<size_t>(size));
        std::memcpy(destination, &m_reads, std::min<size_t>(4, static_cast<size_t>(size)));
        if (outSize) *outSize = size;
        return 0;
    }
    int TransformReadableOutput(const moMediaRecord& format) override {
        m_asked.push_back(format);
        const bool yes = format.ColourSpace() == static_cast<int>(moColourSpace::krgb_) ? m_takesRGB
                         : format.BitsPerSample() == 16 && format.MediaType() == static_cast<int>(kMoAudio)
                             ? m_takes16
                             : format.ColourSpace() == static_cast<int>(m_takesYUV);
        return yes ? 0 : -28;
    }

    long long ReadableOutputStamp() override { return m_pictureStamp; }
    bool IsAsyncReadOutputSupported() override { return m_async; }
    int BeginReadOutput(void*, int, int*, int* token) override {
        ++m_begins;
        if (!m_async || m_beginRefuses) return -28;
        *token = m_begins;
        return 0;
    }
    int CompleteOutput(void* destination, int token) override {
        m_completed.push_back(token);
        int size = 0;
        return ReadOutput(destination, m_asyncSize, &size);
    }

    std::vector<uint8_t> m_pattern; // read-back bytes (after the count), when set
    long long m_pictureStamp = -1;  // what the device tells of its picture (-1: nothing)
    bool m_async = false, m_beginRefuses = false;
    int m_begins = 0, m_asyncSize = 0;
    std::vector<int> m_completed;
    int m_reads = 0;
    bool m_takesRGB = true, m_takes16 = true;
    unsigned int m_takesYUV = 0;
    std::vector<moMediaRecord> m_asked;
};

inline int Stamp(const RecordedWrite& w) {
    int n = 0;
    std::memcpy(&n, w.bytes.data(), 4);
    return n;
}
