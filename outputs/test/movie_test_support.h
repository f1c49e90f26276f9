#pragma once

// A movie-file plug-in of the tests' own, installed in process under the
// format name "Flash": its movies keep their outputs through the writing-movie
// base and record what they are told and what their streams are given.

#include "jigManager.h"
#include "jigPlugin.h"
#include "moBaseWriteMovie.h"
#include "moFiles.h"
#include "moKIVBuffers.h"
#include "moWriteKIV.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "moStreamBuffer.h"
#include "moXIMovieFile.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zString.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// What every test movie did, in order, and the answers they give.
struct WriterLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    int beginOutputResult = 0;
    int beginWritingResult = 0;
    long long statisticsRate = 0; // a stream's current rate in bits a second; 0: no rate

    static WriterLog& Get() {
        static WriterLog log;
        return log;
    }
    void add(const std::string& e) {
        std::lock_guard<std::mutex> hold(mutex);
        events.push_back(e);
        changed.notify_all();
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> hold(mutex);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    void reset() {
        std::lock_guard<std::mutex> hold(mutex);
        events.clear();
        beginOutputResult = beginWritingResult = 0;
        statisticsRate = 0;
    }
};

class TestMovie;

class TestWriteStream : public moStream {
public:
    TestWriteStream(TestMovie* movie, const moMediaRecord& format)
        : m_movie(movie), m_encoded(format), m_display(format) {}

    const moMediaRecord& DisplayFormat() const override { return m_display; }
    const moMediaRecord& EncodedFormat() const override { return m_encoded; }
    int SetFormat(const moMediaRecord& format) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_display = format;
        return 0;
    }
    // A frame is counted once its buffer went back to the consumer, so that a
    // test waiting for it knows the next frame finds a free buffer.
    int WriteSample(moStreamBuffer& buffer, long long time, zRecord& metadata, int) override {
        m_inBufferWrite = true;
        const int result = WriteSample(buffer.GetPointer(), buffer.GetDataSize(), time,
                                       buffer.GetNumberOfSamples(), buffer.GetDurationForData(), metadata);
        m_inBufferWrite = false;
        buffer.ReleaseWriting();
        counted(buffer.GetDataSize());
        return result;
    }
    int WriteSample(void* data, unsigned size, long long time, unsigned, long long duration,
                    zRecord&) override;
    void counted(unsigned size) {
        std::lock_guard<std::mutex> hold(m_mutex);
        ++m_writes;
        m_bytes += size;
        m_changed.notify_all();
    }
    int GetInFlightWriteBufferCount(int* count, bool* keeps) override {
        if (count) *count = m_inFlight;
        if (keeps) *keeps = false;
        return 0;
    }
    int InsertMetaData(const zRecord& metadata) override {
        m_inserted = metadata.AsCString("text", "");
        return 0;
    }
    int GetOutputStatistics(mo_output_statistics& out) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        out.counter = m_bytes;
        const long long rate = WriterLog::Get().statisticsRate;
        out.flags = rate ? 2u : 0u;
        out.second_counter = rate;
        return 0;
    }
    bool OutputDoesAutoReconnectOnError(int error) const override { return error == -5; }

    bool waitForWrites(int count) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_writes >= count; });
    }

    int m_inFlight = 1;
    bool m_inBufferWrite = false; // only the consumer's one writer thread writes a stream
    std::string m_inserted;

private:
    TestMovie* m_movie;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    moMediaRecord m_encoded, m_display;
    int m_writes = 0;
    long long m_bytes = 0;
};

class TestMovie : public moBaseWriteMovie {
public:
    unsigned CountTracks() const override { return 0; }
    int TrackInformation(unsigned, moMediaRecord&) override { return -28; }
    unsigned FormatID() const override { return 77; }
    const char* FormatName() const override { return "Flash"; }
    int GetDescription(zRecord&) override { return 0; }
    int GetFileExtension(unsigned, zString&) override { return -28; }
    ~TestMovie() override {
        if (m_file) m_file->Release();
    }
    int CreateWriteStream(moMediaRecord& format, moStream** out) override {
        *out = new TestWriteStream(this, format);
        return 0;
    }
    int BeginWriting(const zRecord*) override {
        WriterLog::Get().add("begin-writing");
        return WriterLog::Get().beginWritingResult;
    }
    int FinishWriting() override {
        WriterLog::Get().add("finish");
        return 0;
    }
    int BeginOutput(const moOutputAccessor& output, const zRecord*, zRecord&) override {
        const int result = WriterLog::Get().beginOutputResult;
        WriterLog::Get().add("begin " + std::to_string(output.OutputType()) + " " +
                             (output.URL() ? output.URL() : "") +
                             (output.Record()->ExistsName("flash_start_time") ? " +time" : "") +
                             (output.Record()->ExistsName("output_password") ? " +password" : "") +
                             (output.LocationOnServer() && *output.LocationOnServer()
                                  ? std::string(" @") + output.LocationOnServer()
                                  : std::string()));
        if (result == 0 && output.OutputType() == 2)
            for (unsigned i = 0; i < WriteStreamCount(); ++i)
                WriteStreamAt(i)->SetOutputUniqueID(2, static_cast<int>(output.OutputUniqueID()));
        if (result == 0 && output.OutputType() == 1 && output.URL()) open_file(output.URL());
        return result;
    }
    int EndOutput(const moOutputAccessor& output, moOutputAccessor&, zRecord&) override {
        WriterLog::Get().add("end " + std::to_string(output.OutputType()));
        if (output.OutputType() == 1 && m_file) {
            m_file->Release(); // finishes the file
            m_file = nullptr;
        }
        return 0;
    }
    // One sample of a stream into the recording, when one is open.
    int write(TestWriteStream& stream, const void* data, unsigned size, long long time, long long duration) {
        BeginStreamWrite();
        int result = 0;
        if (m_file) {
            const moMediaRecord& format = stream.DisplayFormat();
            if (format.MediaType() == static_cast<int>(kMoVideo)) {
                // The consumer's buffers are page-sized: one frame of them.
                const unsigned frame = static_cast<unsigned>(format.BytesPerRow() * format.Height());
                auto* buffer = new moKIVUncompressedVideoBuffer(
                    static_cast<const unsigned char*>(data), static_cast<int>(std::min(size, frame)), true,
                    static_cast<uint32_t>(duration), time, stream.EncodedFormat().AsInt64(kMoTimescale, 0));
                result = m_file->WriteVideo(*buffer);
                buffer->Release();
            } else {
                result = m_file->WriteAudioPacket(nullptr, 1, 1, static_cast<const unsigned char*>(data),
                                                  static_cast<int>(size));
            }
        }
        EndStreamWrite();
        return result;
    }
    int ExecuteRPC(zRecord& request, zRecord& reply) override {
        reply.SetInt32("answer", request.AsInt32("question", 0) + 1);
        return 0;
    }
    TestWriteStream* stream(int kind) {
        for (unsigned i = 0; i < WriteStreamCount(); ++i)
            if (WriteStreamAt(i)->EncodedFormat().MediaType() == kind)
                return static_cast<TestWriteStream*>(WriteStreamAt(i));
        return nullptr;
    }
    void open_file(const char* path) {
        m_file = new moWriteKIV;
        if (!m_file->Open(path, 0, -1)) return;
        if (TestWriteStream* video = stream(static_cast<int>(kMoVideo))) {
            m_file->SetSourceVideoFormat(video->DisplayFormat());
            moMediaRecord encoded(video->DisplayFormat());
            encoded.SetInt64(kMoTimescale, video->EncodedFormat().AsInt64(kMoTimescale, 0));
            encoded.SetFloat(kMoFPS, 30.0f);
            encoded.SetBool(kMoEnabled, true);
            encoded.SetCString(kMoCodecName, "None");
            m_file->SetEncodedVideoFormat(encoded);
        }
        if (TestWriteStream* audio = stream(static_cast<int>(kMoAudio))) {
            moMediaRecord format(audio->DisplayFormat());
            format.SetInt64(kMoTimescale, format.SampleRate());
            format.SetBool(kMoEnabled, true);
            m_file->SetSourceAudioFormat(format);
            m_file->SetEncodedAudioFormat(format);
        }
    }
    static TestMovie*& Last() {
        static TestMovie* last = nullptr;
        return last;
    }

private:
    moWriteKIV* m_file = nullptr;
};

inline int TestWriteStream::WriteSample(void* data, unsigned size, long long time, unsigned,
                                        long long duration, zRecord&) {
    const int result = m_movie->write(*this, data, size, time, duration);
    if (!m_inBufferWrite) counted(size);
    return result;
}

class TestMovieFile : public moXIMovieFile, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    int LoadMovie(const char*, moMovie**, const zRecord&, moAppFunctions&) override { return -1254; }
    int CreateMovie(moMovie** out) override {
        auto* movie = new TestMovie;
        TestMovie::Last() = movie;
        *out = movie;
        return 0;
    }
    bool SupportsCreateMovie() const override { return true; }
    bool SupportsOutput(const zRecord&) const override { return true; }
    int GenerateDestinationSummaryString(zString&, const moOutputAccessor&, mo_lookup_proc, const zRecord*,
                                         bool) override {
        return -1;
    }
    int GenerateSummaryString(const zRecord&, zString&, mo_lookup_proc) override { return -1; }
    int GetEstimatedBitRate(const zRecord&, int*) override { return -1; }
    unsigned FormatID() const override { return 77; }
    const char* FormatName() const override { return "Flash"; }
};

// A plug-in of the manager that lives in the test program itself.
class InProcessMoviePlugin : public jigPlugin {
public:
    int QueryInterface(const char* name, void** out) override {
        if (!name || std::strcmp(name, "moXIMovieFile") != 0) {
            if (out) *out = nullptr;
            return -1;
        }
        if (out) {
            m_file->AddRef();
            *out = static_cast<moXIMovieFile*>(m_file);
        }
        return 0;
    }

private:
    TestMovieFile* m_file = new TestMovieFile; // lives with the process
};

inline void InstallTestMovieFile() {
    static const bool installed = [] {
        auto* manager = new jigManager;
        manager->Add(new InProcessMoviePlugin);
        return moFiles::LoadAddons(*manager) == 0;
    }();
    (void)installed;
}

// An encoder preset's media record with the given tracks enabled.
inline zRecord FlashPreset(bool video, bool audio, long long videoTimescale = 3000,
                           bool absoluteTimes = false) {
    zRecord preset("movie");
    preset.SetCString("format", "Flash");
    auto* v = new zRecord("track");
    v->SetInt32(kMoType, static_cast<int>(kMoVideo));
    v->SetInt64(kMoTimescale, videoTimescale);
    v->SetBool(kMoEnabled, video);
    if (absoluteTimes) v->SetBool("absolute_time_stamps", true);
    preset.AddChild(v);
    auto* a = new zRecord("track");
    a->SetInt32(kMoType, static_cast<int>(kMoAudio));
    a->SetBool(kMoEnabled, audio);
    preset.AddChild(a);
    return preset;
}
