#pragma once

// A stream and an output device of the tests' own: the stream records what it
// is given (and can hold a write until released), the device stamps every
// read-back block with a running number.

#include "moMediaIDs.h"
#include "moStream.h"
#include "roOutputDevice.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

struct RecordedWrite {
    std::vector<uint8_t> bytes;
    long long time;
    unsigned sampleCount;
    long long duration;
    std::thread::id thread;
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
        std::unique_lock<std::mutex> hold(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(hold, [&] { return !m_holding; });
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_writes.push_back({std::vector<uint8_t>(bytes, bytes + size), time, sampleCount, duration,
                            std::this_thread::get_id()});
        m_changed.notify_all();
        return m_error;
    }
    int SetFormat(const moMediaRecord& format) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_given = format;
        ++m_formatsGiven;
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

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<RecordedWrite> m_writes;
    moMediaRecord m_given;
    int m_formatsGiven = 0;
    int m_entered = 0;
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
