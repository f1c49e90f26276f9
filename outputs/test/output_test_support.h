#pragma once

// An output target and a factory of the tests' own: the target records what
// it is told and the buffers it is given; the factory serves one output system
// either with one target shared by every record or with a new one each time.

#include "OutputTarget.h"
#include "moMediaIDs.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

struct ReceivedBuffer {
    std::vector<unsigned char> bytes;
    unsigned long long time, duration;
    long long argTime;
    unsigned frames;
    int width, sampleRate;
};

class RecordingTarget : public OutputTarget {
public:
    explicit RecordingTarget(OutputTargetFactory* factory, std::vector<std::string>* events = nullptr)
        : OutputTarget(factory), m_events(events) {}

    bool OutputsAudio() const override { return m_outputsAudio; }
    // Frames of that size in and out, as a target that knows its size says
    // before its session starts.
    void setVideoSize(int width, int height) {
        for (moMediaRecord* f : {&fEncodedVideo, &fInputVideo}) {
            f->SetInt32(kMoType, static_cast<int>(kMoVideo));
            f->SetInt32(kMoWidth, width);
            f->SetInt32(kMoHeight, height);
            f->SetInt32(kMoColourSpace, static_cast<int>(z4CC("2vuy")));
            f->SetBytesPerRowBasedOnFormat();
        }
    }
    int SetFormat(const moMediaRecord& format) override {
        WriteLock();
        if (format.MediaType() == static_cast<int>(kMoAudio))
            fInputAudio = format;
        else
            fInputVideo = format;
        WriteUnlock();
        note("format " + std::string(format.MediaType() == static_cast<int>(kMoAudio) ? "audo" : "vido"));
        return 0;
    }
    int Create(const std::vector<const create_record*>& records, zRecord& error) override {
        std::string line = "create";
        for (const create_record* r : records)
            line += " " + std::string(r->guid.Str());
        note(line);
        OutputTarget::Create(records, error);
        return m_createResult;
    }
    int Connect(const char* guid, const zRecord& destination, zRecord& error) override {
        OutputTarget::Connect(guid, destination, error);
        note("connect " + std::string(guid ? guid : ""));
        return m_connectResult;
    }
    int Disconnect(const char* guid, zRecord& error) override {
        OutputTarget::Disconnect(guid, error);
        note("disconnect " + std::string(guid ? guid : ""));
        return m_disconnectResult;
    }
    int Destroy(const char* guid) override {
        OutputTarget::Destroy(guid);
        note("destroy " + std::string(guid ? guid : ""));
        return 0;
    }
    int VideoBufferProduced(Buffer* buffer) override { return take(m_video, buffer, -1, 0); }
    int AudioBufferProduced(Buffer* buffer, long long time, unsigned frames) override {
        return take(m_audio, buffer, time, frames);
    }

    bool waitFor(size_t video, size_t audio) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20),
                                  [&] { return m_video.size() >= video && m_audio.size() >= audio; });
    }
    std::vector<ReceivedBuffer> video() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_video;
    }
    std::vector<ReceivedBuffer> audio() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_audio;
    }
    // Gives back the buffers kept while m_keep was set.
    void releaseKept() {
        std::vector<Buffer*> kept;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            kept.swap(m_kept);
        }
        for (Buffer* b : kept)
            b->Release();
    }
    // Holds the next buffer handler inside the read lock until unblock.
    void blockNext() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_blockPending = m_holding = true;
    }
    void unblock() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_holding = m_blocked = false;
        m_changed.notify_all();
    }
    bool waitForBlocked() {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_blocked; });
    }

    bool m_outputsAudio = true, m_keep = false;
    int m_createResult = 0, m_connectResult = 0, m_disconnectResult = 0, m_writeResult = 0;

private:
    void note(const std::string& line) {
        if (!m_events) return;
        std::lock_guard<std::mutex> hold(m_mutex);
        m_events->push_back(line);
    }
    int take(std::vector<ReceivedBuffer>& into, Buffer* buffer, long long time, unsigned frames) {
        BeginOutputWrite();
        {
            std::unique_lock<std::mutex> hold(m_mutex);
            if (m_blockPending) {
                m_blockPending = false;
                m_blocked = true;
                m_changed.notify_all();
                m_changed.wait(hold, [&] { return !m_holding; });
            }
            const auto* data = static_cast<const unsigned char*>(buffer->Data());
            into.push_back({std::vector<unsigned char>(data, data + buffer->Size()), buffer->Time(),
                            buffer->Duration(), time, frames, buffer->Width(), buffer->SampleRate()});
            if (m_keep) {
                buffer->Retain();
                m_kept.push_back(buffer);
            }
            m_changed.notify_all();
        }
        EndOutputWrite();
        return m_writeResult;
    }

    std::vector<std::string>* m_events;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ReceivedBuffer> m_video, m_audio;
    std::vector<Buffer*> m_kept;
    bool m_blockPending = false, m_holding = false, m_blocked = false;
};

class RecordingFactory : public OutputTargetFactory {
public:
    RecordingFactory(const char* system, bool shared, std::vector<std::string>* events = nullptr)
        : m_system(system), m_shared(shared), m_events(events) {}

    int CreateCompatibleOutputTarget(const char*, const zRecord& media, OutputTarget** out) override {
        const char* system = media.AsCString("output_system", "");
        if (!out || std::strcmp(system, m_system) != 0) return -1;
        if (m_shared && m_target) {
            m_target->AddRef();
        } else {
            m_target = new RecordingTarget(this, m_events);
            ++m_made;
        }
        *out = m_target;
        return 0;
    }
    void GetDescription(outputtarget_factory_description& out) override {
        std::memset(&out, 0, sizeof out);
        std::strncpy(out.name, m_system, sizeof out.name - 1);
    }
    void remove_output_target(OutputTarget* target) override {
        ++m_removed;
        if (target == m_target) m_target = nullptr;
    }

    RecordingTarget* m_target = nullptr; // the last one made while it lives
    int m_made = 0, m_removed = 0;

private:
    const char* m_system;
    bool m_shared;
    std::vector<std::string>* m_events;
};
