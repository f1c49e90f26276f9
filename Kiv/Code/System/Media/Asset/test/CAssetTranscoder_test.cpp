// The transcoder's rules driven through scripted readers into real track
// writers over a recording container (segments, trims, progress, formats,
// stopping), and files ffmpeg writes transcoded to a ProRes/PCM movie
// (decoded and compressed) and to an H.264/AAC MP4 (stored samples copied),
// checked by ffprobe and ffmpeg against the source.
#include "AssetTestFiles.h"
#include "CList.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/Asset/CAssetAudioReader.h"
#include "Media/Asset/CAssetReader2.h"
#include "Media/Asset/CAssetSubtitleReader.h"
#include "Media/Asset/CAssetTranscoder.h"
#include "Media/Asset/CAssetVideoDecompressor.h"
#include "Media/Asset/CAssetVideoReader.h"
#include "Media/Asset/CAssetWriter.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;
using namespace AssetTest;

namespace {

constexpr uint32_t Code(const char (&text)[5]) {
    return FourCharCode(text);
}

// --- a container that keeps what the track writers hand it ---

struct Written {
    bool end = false; // the null sample
    int64_t time = 0;
    int hint = 0;
    int trimHead = 0;
    int trimTail = 0;
    int duration = 0;
};

class RecordingContainer : public CContainerWriter {
public:
    RecordingContainer() : CContainerWriter(Code("rec ")) {}
    const char* GetDefaultExtension() override { return "rec"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
    int WriteVideoSample(int, CVideoSample* sample) override { return Keep(video, sample); }
    int WriteAudioSample(int, CAudioSample* sample) override { return Keep(audio, sample); }

    std::vector<Written> Video() {
        std::lock_guard<std::mutex> hold(lock);
        return video;
    }
    std::vector<Written> Audio() {
        std::lock_guard<std::mutex> hold(lock);
        return audio;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(lock);
        return video.size() + audio.size();
    }

private:
    int Keep(std::vector<Written>& track, CMediaSample* sample) {
        std::lock_guard<std::mutex> hold(lock);
        Written w;
        w.end = sample == nullptr;
        if (sample != nullptr) {
            w.time = sample->GetCompositionTime();
            w.hint = sample->GetHint();
            sample->GetCompositionTrim(w.trimHead, w.trimTail);
            w.duration = sample->GetDuration();
        }
        track.push_back(w);
        return 0;
    }

    std::mutex lock;
    std::vector<Written> video;
    std::vector<Written> audio;
};

RObject<CVideoProperties> VideoDescription(uint32_t format, int64_t scale) {
    RObject<CVideoProperties> video(new CVideoProperties());
    video->SetFormat(format);
    video->SetWidth(64);
    video->SetHeight(48);
    video->SetTimeScale(scale);
    video->SetFrameDuration(1);
    return video;
}

RObject<CAudioProperties> PcmDescription(int rate) {
    RObject<CAudioProperties> audio(new CAudioProperties());
    audio->SetFormat(Code("sowt"));
    audio->SetSampleRate(rate);
    audio->SetChannels(2);
    audio->SetBitsPerSample(16);
    audio->SetFramesPerPacket(1);
    audio->SetBytesPerFrame(4);
    audio->SetBytesPerPacket(4);
    return audio;
}

CValueList<unsigned int>* ListOf(const std::vector<uint32_t>& codes) {
    auto* list = new CValueList<unsigned int>();
    for (uint32_t code : codes)
        list->AddValue(code);
    return list;
}

// A track writer that, like a compressor holding pictures, answers the end
// marker with 2 a number of times before passing it on.
class DelayingVideoWriter : public CAssetVideoWriter {
public:
    DelayingVideoWriter(const CVideoProperties* properties, int delayed, std::vector<uint32_t> formats)
        : CAssetVideoWriter(properties), delayed(delayed), formats(std::move(formats)) {}
    CValueList<uint32_t>* GetFormats() override { return formats.empty() ? nullptr : ListOf(formats); }
    int SetFormat(uint32_t format) override {
        chosen = format;
        return 0;
    }
    int WriteSample(CVideoSample* sample) override {
        if (sample == nullptr && delayed > 0) {
            delayed--;
            drains++;
            return 2;
        }
        return CAssetVideoWriter::WriteSample(sample);
    }
    int delayed;
    int drains = 0;
    uint32_t chosen = 0;
    std::vector<uint32_t> formats;
};

// --- scripted readers ---

// A reader that counts how often it was begun and ended.
template <class Reader> class Counted : public Reader {
public:
    using Reader::Reader;
    int Begin() override {
        begun++;
        return 0;
    }
    int End() override {
        ended++;
        return 0;
    }
    int begun = 0;
    int ended = 0;
};

struct Picture {
    int64_t time;
    int type; // 0 intra, 1 predicted, 2 bidirectional
};

class ScriptedVideoReader : public Counted<CAssetVideoReader> {
public:
    // endless: pictures at every tick for ever.
    ScriptedVideoReader(std::vector<Picture> pictures, std::vector<uint32_t> formats, bool endless = false)
        : pictures(std::move(pictures)), formats(std::move(formats)), endless(endless) {}

    CValueList<unsigned int>* GetFormats() override { return formats.empty() ? nullptr : ListOf(formats); }
    int SetGraphicsContext(CGraphicsContext*) override { return 0; }
    int SetMetadataEnabled(bool) override { return 0; }
    int SetFormat(uint32_t code) override {
        chosen = code;
        return refuseFormat;
    }
    CVideoProperties* GetProperties() override { return VideoDescription(Code("2vuy"), 25).SafeAcquire(); }
    bool GetIndexerCompleted() override { return true; }
    int64_t GetDuration() override { return static_cast<int64_t>(pictures.size()); }
    int SetPlayHeadDirection(int) override { return 0; }
    int GetPlayHeadDirection() override { return 0; }
    int64_t GetTimeScale() override { return 25; }
    int64_t GetTime() override { return 0; }
    // Decode order is the script's: a seek goes to the first entry at or after the time.
    int Seek(int64_t time, int) override {
        seeks.push_back(time);
        if (behindIndex > 0) {
            behindIndex--;
            return RESULT_BEYOND_INDEXER_PROGRESS;
        }
        next = 0;
        if (endless) {
            next = static_cast<size_t>(time);
            return 0;
        }
        while (next < pictures.size() && pictures[next].time < time)
            next++;
        return 0;
    }
    int ReadSample(CVideoSample*& picture) override {
        picture = nullptr;
        Picture p{static_cast<int64_t>(next), 0};
        if (!endless) {
            if (next >= pictures.size()) return RESULT_BEYOND_END_OF_SAMPLES;
            p = pictures[next];
        }
        next++;
        picture = new CVideoSample(p.type, 1, 0);
        picture->SetTime(p.time);
        picture->SetFrameNumber(static_cast<int>(p.time));
        return 0;
    }

    std::vector<Picture> pictures;
    std::vector<uint32_t> formats;
    bool endless;
    size_t next = 0;
    uint32_t chosen = 0;
    int refuseFormat = 0;
    int behindIndex = 0;
    std::vector<int64_t> seeks;
};

// Blocks of frames frames at rate; endless: no end.
class ScriptedAudioReader : public Counted<CAssetAudioReader> {
public:
    ScriptedAudioReader(int blocks, int frames, int rate, bool endless = false)
        : Counted(Code("scau")), blocks(blocks), frames(frames), rate(rate), endless(endless) {}

    CValueList<unsigned int>* GetFormats() override { return ListOf({Code("sowt")}); }
    int SetFormat(uint32_t) override { return 0; }
    CAudioProperties* GetProperties() override { return PcmDescription(rate).SafeAcquire(); }
    bool GetIndexerCompleted() override { return true; }
    int64_t GetDuration() override { return static_cast<int64_t>(blocks) * frames; }
    int64_t GetTimeScale() override { return rate; }
    int64_t GetTime() override { return static_cast<int64_t>(next) * frames; }
    int Seek(int64_t time, int) override {
        next = static_cast<int>(time / frames);
        return 0;
    }
    int ReadSample(CAudioSample*& block) override {
        block = nullptr;
        if (!endless && next >= blocks) return RESULT_BEYOND_END_OF_SAMPLES;
        block = new CAudioSample(frames, 1);
        block->SetTime(static_cast<int64_t>(next) * frames);
        next++;
        return 0;
    }
    int ReadSamples(unsigned char*, int, int, int*) override { return RESULT_NOT_SUPPORTED; }
    int ReadSamples(CAudioSample*&, int) override { return RESULT_NOT_SUPPORTED; }

    int blocks, frames, rate;
    bool endless;
    int next = 0;
};

class ScriptedSubtitleReader : public Counted<CAssetSubtitleReader> {
public:
    CSubtitleProperties* GetProperties() override { return nullptr; }
    int64_t GetTimeScale() override { return 1000; }
    bool GetIndexerCompleted() override { return true; }
    int64_t GetDuration() override { return 0; }
    int64_t GetTime() override { return 0; }
    int Seek(int64_t) override { return 0; }
    int ReadSample(CSubtitleSample*& sample) override {
        sample = nullptr;
        return RESULT_BEYOND_END_OF_SAMPLES;
    }
};

// --- progress reports, with the name of the thread that made them ---

struct Report {
    uint32_t state;
    int64_t time;
    std::string thread;
};

class ProgressLog {
public:
    static int Callback(void* user, uint32_t state, int64_t time) {
        auto* log = static_cast<ProgressLog*>(user);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        std::lock_guard<std::mutex> hold(log->lock);
        log->reports.push_back(Report{state, time, name});
        log->changed.notify_all();
        return 0;
    }
    // Until a report with the state comes (generous: the machine is shared).
    bool WaitFor(uint32_t state, int seconds = 120) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(seconds), [&] {
            return std::any_of(reports.begin(), reports.end(),
                               [&](const Report& r) { return r.state == state; });
        });
    }
    std::vector<Report> All() {
        std::lock_guard<std::mutex> hold(lock);
        return reports;
    }
    int CountFrom(const std::string& prefix) {
        std::lock_guard<std::mutex> hold(lock);
        return static_cast<int>(std::count_if(
            reports.begin(), reports.end(), [&](const Report& r) { return r.thread.rfind(prefix, 0) == 0; }));
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Report> reports;
};

// The system's log caught in a file of its own, every level.
class LogCapture {
public:
    LogCapture() {
        Console::GetSystemConsole();
        path = folder.Path("log.txt");
        file = fopen(path.c_str(), "w");
        saved = Console::system;
        console = new Console("net.orvelle.system", 5, file);
        Console::system = console;
    }
    ~LogCapture() {
        Console::system = saved;
        delete console;
        fclose(file);
    }
    std::string Text() {
        fflush(file);
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    TempFolder folder;
    std::string path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

// Threads of this process whose name begins with one of the workers' names
// (the system keeps 15 characters of a name).
int WorkerThreads() {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind("CAssetVideoMedi", 0) == 0 || name.rfind("CAssetAudioMedi", 0) == 0 ||
            name.rfind("CAssetSubtitleM", 0) == 0)
            count++;
    }
    return count;
}

// Until the number of worker threads is the one asked for (a thread that
// was joined still takes a moment to leave).
bool WaitForWorkerThreads(int wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (WorkerThreads() == wanted) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Track writers over one recording container.
struct Recording {
    RObject<RecordingContainer> container{new RecordingContainer()};
    RObject<CAssetAudioWriter> Audio(int rate = 48000) {
        RObject<CAssetAudioWriter> writer(new CAssetAudioWriter(PcmDescription(rate)));
        writer->Attach(container, 0);
        return writer;
    }
    RObject<DelayingVideoWriter> Video(int delayed = 0, std::vector<uint32_t> formats = {Code("2vuy")}) {
        RObject<DelayingVideoWriter> writer(
            new DelayingVideoWriter(VideoDescription(Code("2vuy"), 25), delayed, std::move(formats)));
        writer->Attach(container, 0);
        return writer;
    }
};

std::vector<Picture> IntraPictures(int count) {
    std::vector<Picture> all;
    for (int i = 0; i < count; i++)
        all.push_back(Picture{i, 0});
    return all;
}

} // namespace

TEST(AssetTranscoderSetUp, SegmentsAddUpAndAnEmptyTranscodeIsDoneAtOnce) {
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateIdle);
    EXPECT_EQ(transcoder->GetDuration(), 0);
    EXPECT_EQ(transcoder->AddSegment(0, 100), 0);
    EXPECT_EQ(transcoder->AddSegment(200, 50), 0);
    // Negative starts or durations add nothing.
    EXPECT_EQ(transcoder->AddSegment(-1, 10), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(transcoder->AddSegment(10, -1), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(transcoder->GetDuration(), 150);
    RObject<CList<CAssetTranscoderSegment>> segments(transcoder->GetSegments());
    ASSERT_EQ(segments->GetCount(), 2);
    RObject<CAssetTranscoderSegment> second;
    ASSERT_EQ(segments->Get(1, second), 0);
    EXPECT_EQ(second->GetStart(), 200);
    EXPECT_EQ(second->GetDuration(), 50);

    EXPECT_EQ(transcoder->Begin(), 0);
    EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateDone);
    EXPECT_EQ(transcoder->End(), 0);
    EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateDone);

    RObject<CAssetTranscodeManager> manager(new CAssetTranscodeManager());
    RObject<CString> xml(new CString("<transcode/>"));
    EXPECT_EQ(manager->CreateFromXML(static_cast<const char*>(nullptr)), RESULT_NULL_POINTER);
    EXPECT_EQ(manager->CreateFromXML(static_cast<const CString*>(nullptr)), RESULT_NULL_POINTER);
    EXPECT_EQ(manager->CreateFromXML("<transcode/>"), 0);
    EXPECT_EQ(manager->CreateFromXML(xml.ObjectPointer()), 0);
}

TEST(AssetTranscoderSetUp, VideoFormatIsNegotiatedDeepFirstThenInTheWritersOrder) {
    struct Case {
        const char* name;
        std::vector<uint32_t> reader, writer;
        uint32_t chosen;
    };
    const Case cases[] = {
        {"preference before the writer's order",
         {Code("v210"), Code("2vuy")},
         {Code("2vuy"), Code("v210")},
         Code("v210")},
        {"deepest shared one",
         {Code("v210"), Code("y416"), Code("v410")},
         {Code("v410"), Code("v210"), Code("y416")},
         Code("y416")},
        {"the writer's order decides",
         {Code("yuvs"), Code("2vuy")},
         {Code("2vuy"), Code("yuvs")},
         Code("2vuy")},
        {"nothing shared: the writer's first", {Code("BGRA")}, {Code("apcn"), Code("2vuy")}, Code("apcn")},
        {"empty reader", {}, {Code("2vuy")}, 0},
        {"empty writer", {Code("2vuy")}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            CAssetVideoMediaTranscoder::NegotiateFormat(c.reader.data(), static_cast<int>(c.reader.size()),
                                                        c.writer.data(), static_cast<int>(c.writer.size())),
            c.chosen);
    }

    // Through Begin: both sides are told the same format.
    LogCapture log;
    Recording recording;
    RObject<ScriptedVideoReader> reader(
        new ScriptedVideoReader(IntraPictures(1), {Code("yuvs"), Code("2vuy")}));
    RObject<DelayingVideoWriter> writer(recording.Video(0, {Code("2vuy"), Code("yuvs")}));
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    ASSERT_EQ(transcoder->AddVideo(reader, writer), 0);
    ASSERT_EQ(transcoder->Begin(), 0);
    ASSERT_EQ(transcoder->End(), 0);
    EXPECT_EQ(reader->chosen, Code("2vuy"));
    EXPECT_EQ(writer->chosen, Code("2vuy"));
    EXPECT_NE(log.Text().find("Video Transcode Negotiated format : 2vuy\n"), std::string::npos);
}

TEST(AssetTranscoderSetUp, MissingOrRefusingPartsFailBeginAndMarkTheTranscoder) {
    struct Case {
        const char* name;
        bool reader, writer;
        std::vector<uint32_t> readerFormats, writerFormats;
        int refuseFormat;
        int result;
        const char* logged;
    };
    const std::vector<uint32_t> uyvy = {Code("2vuy")};
    const Case cases[] = {
        {"no reader", false, true, uyvy, uyvy, 0, RESULT_NULL_POINTER, nullptr},
        {"no writer", true, false, uyvy, uyvy, 0, RESULT_NULL_POINTER, nullptr},
        {"writer takes no format", true, true, uyvy, {}, 0, RESULT_ERROR, "No input formats for writer\n"},
        {"reader gives no format", true, true, {}, uyvy, 0, RESULT_ERROR, "No input formats for reader\n"},
        {"reader refuses the format", true, true, uyvy, uyvy, RESULT_NOT_SUPPORTED, RESULT_NOT_SUPPORTED,
         "SetFormat(2vuy) failed on the video reader with result -19006\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Recording recording;
        RObject<ScriptedVideoReader> reader(new ScriptedVideoReader(IntraPictures(3), c.readerFormats));
        reader->refuseFormat = c.refuseFormat;
        RObject<DelayingVideoWriter> writer(recording.Video(0, c.writerFormats));
        // A good audio media beside it still runs.
        RObject<ScriptedAudioReader> audio(new ScriptedAudioReader(2, 1000, 48000));
        RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
        ASSERT_EQ(transcoder->AddVideo(c.reader ? reader.ObjectPointer() : nullptr,
                                       c.writer ? writer.ObjectPointer() : nullptr),
                  0);
        ASSERT_EQ(transcoder->AddAudio(audio, recording.Audio()), 0);
        EXPECT_EQ(transcoder->Begin(), 0) << "the last media's result";
        EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateFail);
        EXPECT_EQ(reader->begun, 0);
        EXPECT_EQ(audio->begun, 1);
        const std::string text = log.Text();
        EXPECT_NE(
            text.find("CAssetTranscoder::Begin: Error with transcoder 0 " + std::to_string(c.result) + "\n"),
            std::string::npos)
            << text;
        if (c.logged != nullptr) {
            EXPECT_NE(text.find(c.logged), std::string::npos) << text;
        }
        EXPECT_EQ(transcoder->End(), 0);
        EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateFail);
        EXPECT_EQ(audio->ended, 1);
    }

    // Audio and subtitles without their reader or writer.
    Recording recording;
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    transcoder->AddAudio(nullptr, recording.Audio());
    transcoder->AddSubtitle(nullptr);
    EXPECT_EQ(transcoder->Begin(), RESULT_NULL_POINTER);
    EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateFail);
}

TEST(AssetTranscoderSetUp, ASecondBeginOfAMediaIsRefusedWhileItsThreadExists) {
    Recording recording;
    RObject<ScriptedAudioReader> reader(new ScriptedAudioReader(1, 1000, 48000));
    RObject<CAssetAudioMediaTranscoder> media(
        new CAssetAudioMediaTranscoder(nullptr, reader, recording.Audio()));
    EXPECT_EQ(media->GetState(), CAssetMediaTranscoder::StateIdle);
    EXPECT_EQ(media->End(), 0) << "nothing begun, nothing to end";
    EXPECT_EQ(reader->ended, 0);
    ASSERT_EQ(media->Begin(), 0);
    EXPECT_EQ(media->Begin(), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(reader->begun, 1);
    EXPECT_EQ(media->End(), 0);
    EXPECT_TRUE(media->IsFinished());
    EXPECT_EQ(reader->ended, 1);
    // The reader and writer were let go: a new Begin has nothing to begin.
    EXPECT_EQ(media->Begin(), RESULT_NULL_POINTER);
}

TEST(AssetTranscoderFlow, PerSampleProgressComesFromTheVideoOrElseFromTheFirstAudio) {
    struct Case {
        const char* name;
        bool video;
        int audios;
        int videoReports, audioReports;
    };
    // Every worker reports after its (one, whole) pass and once more when it is done.
    const Case cases[] = {
        {"video and audio", true, 1, 6 + 2, 2},
        {"audio alone", false, 1, 0, 3 + 2},
        {"two audios: only the first", false, 2, 0, 3 + 2 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording;
        ProgressLog progress;
        RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
        transcoder->SetProgressCallback(&ProgressLog::Callback, &progress);
        if (c.video)
            transcoder->AddVideo(
                RObject<ScriptedVideoReader>(new ScriptedVideoReader(IntraPictures(6), {Code("2vuy")})),
                recording.Video());
        for (int i = 0; i < c.audios; i++)
            transcoder->AddAudio(RObject<ScriptedAudioReader>(new ScriptedAudioReader(3, 1000, 48000)),
                                 recording.Audio());
        ASSERT_EQ(transcoder->Begin(), 0);
        EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateRun);
        ASSERT_TRUE(progress.WaitFor(CAssetTranscoder::StateDone));
        const size_t pictures = recording.container->Video().size();
        ASSERT_EQ(transcoder->End(), 0);
        EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateDone);
        EXPECT_EQ(pictures, c.video ? 7u : 0u) << "six pictures and the end";
        EXPECT_EQ(progress.CountFrom("CAssetVideoMedi"), c.videoReports);
        EXPECT_EQ(progress.CountFrom("CAssetAudioMedi"), c.audioReports);
        // Done is said by a worker's last report, with time -1 (no segments);
        // workers ending together may both say it. None failed.
        const std::vector<Report> all = progress.All();
        for (const Report& r : all) {
            if (r.state == CAssetTranscoder::StateDone) {
                EXPECT_EQ(r.time, -1);
            }
        }
        EXPECT_TRUE(std::none_of(all.begin(), all.end(),
                                 [](const Report& r) { return r.state == CAssetTranscoder::StateFail; }));
    }
}

TEST(AssetTranscoderFlow, AudioEndsWithOneNullSampleOrIsTrimmedAtTheSegmentEnd) {
    struct Case {
        const char* name;
        int64_t scale;                                     // the transcoder's; 0: the media's
        std::vector<std::pair<int64_t, int64_t>> segments; // start, duration
        std::vector<int64_t> times;                        // of the written blocks
        int lastTail;                                      // trimmed off the last block
        bool ended;                                        // the track got its null sample
    };
    const Case cases[] = {
        {"whole media", 0, {}, {0, 1000, 2000, 3000, 4000}, 0, true},
        {"straddling block cut at the end", 1000, {{0, 52}}, {0, 1000, 2000}, 504, false},
        {"from the middle, in media units", 0, {{2000, 1500}}, {2000, 3000}, 500, false},
        {"a block starting at the end is not written", 0, {{0, 2000}}, {0, 1000}, 0, false},
        {"two segments", 0, {{0, 1000}, {3000, 5000}}, {0, 3000, 4000}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording recording;
        ProgressLog progress;
        RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
        transcoder->SetTimeScale(c.scale);
        for (const auto& [start, duration] : c.segments)
            ASSERT_EQ(transcoder->AddSegment(start, duration), 0);
        transcoder->SetProgressCallback(&ProgressLog::Callback, &progress);
        RObject<ScriptedAudioReader> reader(new ScriptedAudioReader(5, 1000, 48000));
        transcoder->AddAudio(reader, recording.Audio());
        ASSERT_EQ(transcoder->Begin(), 0);
        ASSERT_TRUE(progress.WaitFor(CAssetTranscoder::StateDone));
        const std::vector<Written> written = recording.container->Audio();
        ASSERT_EQ(transcoder->End(), 0);

        std::vector<int64_t> times;
        int nulls = 0;
        for (const Written& w : written) {
            if (w.end)
                nulls++;
            else
                times.push_back(w.time);
        }
        EXPECT_EQ(times, c.times);
        EXPECT_EQ(nulls, c.ended ? 1 : 0);
        ASSERT_GE(written.size(), c.ended ? 2u : 1u);
        if (c.ended) {
            EXPECT_TRUE(written.back().end);
        }
        const Written& last = c.ended ? written[written.size() - 2] : written.back();
        EXPECT_EQ(last.trimTail, c.lastTail);
        EXPECT_EQ(last.trimHead, 0);
        for (size_t i = 0; i + 1 < times.size(); i++)
            EXPECT_EQ(written[i].trimTail, 0) << "only the last block is cut";
        EXPECT_EQ(reader->ended, 1);
    }
}

TEST(AssetTranscoderFlow, VideoPastTheSegmentEndIsDecodeOnlyUntilTheNextKeyPicture) {
    // Decode order of a stream with B pictures: I0 P3 B1 B2 | P6 B4 B5 | I9 P12 ...
    const std::vector<Picture> stream = {{0, 0}, {3, 1}, {1, 2},  {2, 2}, {6, 1}, {4, 2},
                                         {5, 2}, {9, 0}, {12, 1}, {7, 2}, {8, 2}};
    LogCapture log;
    Recording recording;
    ProgressLog progress;
    RObject<ScriptedVideoReader> reader(new ScriptedVideoReader(stream, {Code("2vuy")}));
    reader->behindIndex = 2; // the index is still behind on the first seeks
    // Two delayed pictures come out of the "compressor" at the end.
    RObject<DelayingVideoWriter> writer(recording.Video(2));
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    transcoder->SetTimeScale(25);
    transcoder->AddSegment(0, 4);
    transcoder->SetProgressCallback(&ProgressLog::Callback, &progress);
    transcoder->AddVideo(reader, writer);
    ASSERT_EQ(transcoder->Begin(), 0);
    ASSERT_TRUE(progress.WaitFor(CAssetTranscoder::StateDone));
    const std::vector<Written> written = recording.container->Video();
    ASSERT_EQ(transcoder->End(), 0);

    EXPECT_EQ(reader->seeks.size(), 3u);
    ASSERT_EQ(written.size(), 8u);
    const int64_t times[] = {0, 3, 1, 2, 6, 4, 5};
    for (size_t i = 0; i < 7; i++) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(written[i].end);
        EXPECT_EQ(written[i].time, times[i]);
        EXPECT_EQ(written[i].hint, times[i] >= 4 ? CAssetVideoMediaTranscoder::DecodeOnlyHint : 0);
    }
    EXPECT_TRUE(written[7].end);
    EXPECT_EQ(writer->drains, 2);
    const std::string text = log.Text();
    EXPECT_NE(text.find("Excluded frame number 6 as it is outside of trim.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Excluded frame number 9"), std::string::npos) << text;
    // Per picture (eight read, the key picture past the end too), at the segment's end, and done.
    const std::vector<Report> all = progress.All();
    ASSERT_EQ(all.size(), 10u);
    EXPECT_EQ(all[7].time, 9);
    EXPECT_EQ(all[8].time, 4);
    EXPECT_EQ(all.back().state, CAssetTranscoder::StateDone);
    EXPECT_EQ(all.back().time, 4);
}

TEST(AssetTranscoderFlow, EverySegmentOfAVideoReachesTheTrackWhichEndsOnce) {
    Recording recording;
    ProgressLog progress;
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    transcoder->AddSegment(0, 3);
    transcoder->AddSegment(5, 3);
    transcoder->SetProgressCallback(&ProgressLog::Callback, &progress);
    RObject<ScriptedVideoReader> reader(new ScriptedVideoReader(IntraPictures(10), {Code("2vuy")}));
    RObject<ScriptedSubtitleReader> subtitles(new ScriptedSubtitleReader());
    transcoder->AddVideo(reader, recording.Video());
    transcoder->AddSubtitle(subtitles);
    ASSERT_EQ(transcoder->Begin(), 0);
    EXPECT_EQ(subtitles->begun, 1);
    ASSERT_TRUE(progress.WaitFor(CAssetTranscoder::StateDone));
    // Both workers have finished once the last one says done.
    const std::vector<Written> written = recording.container->Video();
    ASSERT_EQ(transcoder->End(), 0);
    EXPECT_EQ(subtitles->ended, 1);

    std::vector<int64_t> times;
    for (const Written& w : written)
        times.push_back(w.end ? -1 : w.time);
    EXPECT_EQ(times, (std::vector<int64_t>{0, 1, 2, 5, 6, 7, -1}));
    // The subtitle worker reports each segment's end (in the transcoder's units) and its own end.
    EXPECT_EQ(progress.CountFrom("CAssetSubtitleM"), 3);
    std::vector<int64_t> ends;
    for (const Report& r : progress.All())
        if (r.thread.rfind("CAssetSubtitleM", 0) == 0) ends.push_back(r.time);
    EXPECT_EQ(ends, (std::vector<int64_t>{3, 8, 8}));
}

TEST(AssetTranscoderFlow, EndStopsWorkersThatWouldRunForever) {
    ASSERT_TRUE(WaitForWorkerThreads(0));
    Recording recording;
    RObject<ScriptedVideoReader> video(new ScriptedVideoReader({}, {Code("2vuy")}, true));
    RObject<ScriptedAudioReader> audio(new ScriptedAudioReader(0, 1000, 48000, true));
    {
        RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
        transcoder->AddVideo(video, recording.Video());
        transcoder->AddAudio(audio, recording.Audio());
        transcoder->AddSubtitle(RObject<ScriptedSubtitleReader>(new ScriptedSubtitleReader()));
        ASSERT_EQ(transcoder->Begin(), 0);
        ASSERT_TRUE(WaitForWorkerThreads(2)) << "the subtitle worker ends by itself";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (recording.container->Count() < 200 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(recording.container->Count(), 200u);
        EXPECT_EQ(transcoder->End(), 0);
        EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateDone);
        const size_t stopped = recording.container->Count();
        EXPECT_TRUE(WaitForWorkerThreads(0));
        EXPECT_EQ(recording.container->Count(), stopped) << "nothing written after End";
        EXPECT_EQ(video->ended, 1);
        EXPECT_EQ(audio->ended, 1);
    }

    // A transcoder let go while running stops its workers first.
    {
        RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
        transcoder->AddAudio(RObject<ScriptedAudioReader>(new ScriptedAudioReader(0, 1000, 48000, true)),
                             recording.Audio());
        ASSERT_EQ(transcoder->Begin(), 0);
        ASSERT_TRUE(WaitForWorkerThreads(1));
    }
    EXPECT_TRUE(WaitForWorkerThreads(0));
}

// --- real files ---

namespace {

constexpr int Width = 320;
constexpr int Height = 240;
constexpr int Frames = 50; // two seconds at 25
constexpr int Rate = 48000;

class AssetTranscoderFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ComponentCatalogue::Register(ComponentKind::VideoDecompressor, Code("VTBX"), "VideoToolbox");
        ComponentCatalogue::Register(ComponentKind::AudioDecompressor, Code("MP4A"), "MPEG4 AAC");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mp4 "), "Mpeg4 Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerReader, Code("mov "), "Mov Container Reader");
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mov "), "Mov Container Writer");
        ComponentCatalogue::Register(ComponentKind::ContainerWriter, Code("mp4 "), "Mpeg4 Container Writer");
        ComponentCatalogue::Register(ComponentKind::VideoCompressor, Code("vtbx"), "VideoToolbox");
        folder = new TempFolder();
        // Made once for the build tree, ffmpeg's decoding from the movie there.
        const std::string source = MediaTest::SharedMadeFile(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=660:sample_rate=48000 "
            "-filter_complex [1][2]amerge=inputs=2[a] -map 0:v -map [a] -t 2 "
            "-c:v libx264 -preset ultrafast -bf 2 -g 12 -pix_fmt yuv420p -c:a aac -b:a 192k \"$OUT\"",
            ".mp4");
        ASSERT_FALSE(source.empty());
        MediaTest::WriteFile(Path("source.mp4"), MediaTest::ReadFile(source));
        // Long enough that a stop after a few pictures comes well before the end.
        MediaTest::MadeFile(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -ac 2 -t 30 -c:v libx264 -preset ultrafast -g 12 "
            "-pix_fmt yuv420p -c:a aac \"$OUT\"",
            Path("long.mp4"));
        // The source's audio as ffmpeg decodes it, priming removed.
        MediaTest::MadeFile("ffmpeg -nostdin -v error -y -i '" + source + "' -map 0:a -f s16le \"$OUT\"",
                            Path("source.raw"));
    }
    static void TearDownTestSuite() { delete folder; }
    static std::string Path(const std::string& name) { return folder->Path(name); }

    static TempFolder* folder;
};

TempFolder* AssetTranscoderFiles::folder = nullptr;

using MediaTest::OpenIndexed;

// The source's video copied or compressed, its audio copied or decoded, into a new file.
struct Transcode {
    RObject<CAssetReader2> source;
    RObject<CAssetWriter> asset;
    RObject<CAssetTranscoder> transcoder{new CAssetTranscoder()};
    ProgressLog progress;
    int64_t timeScale = 0;
    std::vector<std::pair<int64_t, int64_t>> segments; // start, duration

    // prores: decoded pictures compressed to ProRes and PCM; else the
    // stored H.264 and AAC samples.
    int Start(const std::string& from, const std::string& to, bool prores) {
        source = OpenIndexed(from);
        if (source == nullptr) return RESULT_NULL_POINTER;
        CreateAssetWriter(asset);
        int result = asset->Create(prores ? Code("mov ") : Code("mp4 "), to.c_str());
        if (result < 0) return result;
        RObject<CVideoIndexer> index(source->GetVideoIndexer(0));
        RObject<CVideoProperties> track(index->GetProperties());
        RObject<CAssetVideoReader> video;
        RObject<CAssetVideoWriter> videoWriter;
        RObject<CAssetAudioReader> audio;
        if (prores) {
            video = source->CreateDecompressedVideoReader(0);
            RObject<CVideoProperties> coded(new CVideoProperties(track));
            coded->SetFormat(Code("apcn"));
            RObject<CAssetVideoCompressor> compressor;
            CreateAssetVideoCompressor(compressor, coded, Code("vtbx"));
            videoWriter = compressor;
            audio = source->CreateDecompressedAudioReader(0, Code("sowt"), Rate);
        } else {
            video = source->CreateCompressedVideoReader(0);
            CreateAssetVideoWriter(videoWriter, track);
            audio = source->CreateCompressedAudioReader(0);
        }
        if (video == nullptr || audio == nullptr) return RESULT_NULL_POINTER;
        RObject<CAudioProperties> sound(audio->GetProperties());
        if (sound == nullptr) return RESULT_NULL_POINTER;
        RObject<CAssetAudioWriter> audioWriter;
        CreateAssetAudioWriter(audioWriter, sound);
        if ((result = asset->AddVideoWriter(videoWriter)) < 0) return result;
        if ((result = asset->AddAudioWriter(audioWriter)) < 0) return result;
        if ((result = asset->Begin()) < 0) return result;
        transcoder->SetProgressCallback(&ProgressLog::Callback, &progress);
        transcoder->SetTimeScale(timeScale);
        for (const auto& [start, duration] : segments)
            transcoder->AddSegment(start, duration);
        transcoder->AddVideo(video, videoWriter);
        transcoder->AddAudio(audio, audioWriter);
        return transcoder->Begin();
    }
    int Finish() {
        const int ended = transcoder->End();
        const int closed = asset->End();
        return ended != 0 ? ended : closed;
    }
};

using MediaTest::Probe;
using MediaTest::ProbeFile;

// ffmpeg's PSNR of the written pictures against the source's: that of the worst frame.
double Psnr(const std::string& written, const std::string& source) {
    const std::string out = RunCommand("ffmpeg -nostdin -v info -i " + written + " -i " + source +
                                       " -lavfi \"[0:v][1:v]psnr\" -f null - 2>&1 | grep 'PSNR'");
    const size_t at = out.find("min:");
    if (at == std::string::npos) return 0;
    const std::string value = out.substr(at + 4, out.find(' ', at) - at - 4);
    return value == "inf" ? 1000.0 : std::atof(value.c_str());
}

// The lag (in frames, within ±reach) at which the written audio best matches
// the source's, and the largest difference there over the compared range.
std::pair<int, int> Alignment(const std::vector<int16_t>& written, const std::vector<int16_t>& source,
                              int from, int to, int reach) {
    int bestLag = 0;
    int64_t bestError = INT64_MAX;
    int worst = 0;
    for (int lag = -reach; lag <= reach; lag++) {
        int64_t error = 0;
        int largest = 0;
        for (int i = from; i < to; i++) {
            const int j = i + lag;
            if (j < 0 || static_cast<size_t>(2 * j + 1) >= source.size()) continue;
            for (int ch = 0; ch < 2; ch++) {
                const int d = std::abs(written[2 * i + ch] - source[2 * j + ch]);
                error += d;
                largest = std::max(largest, d);
            }
        }
        if (error < bestError) {
            bestError = error;
            bestLag = lag;
            worst = largest;
        }
    }
    return {bestLag, worst};
}

} // namespace

TEST_F(AssetTranscoderFiles, ToProResAndPcmMovieAndToH264AndAacMp4) {
    struct Case {
        const char* name;
        bool prores;
        const char* videoCodec;
        const char* audioCodec;
        double psnr;         // at least, dB
        int audioDifference; // at most, per 16-bit value
    };
    // ProRes 422 from 8-bit 4:2:2 reaches about 46 dB on its worst frame; the
    // copied H.264 is the source's own. The AAC as our reader decodes it, or
    // as ffmpeg decodes the copied packets, is ffmpeg's decoding of the
    // source within two rounding steps past the first packets.
    const Case cases[] = {
        {"mov", true, "prores", "pcm_s16le", 42.0, 2},
        {"mp4", false, "h264", "aac", 99.0, 2},
    };
    const std::vector<int16_t> source = ReadPcm16(Path("source.raw"));
    ASSERT_GE(source.size(), 2u * 2 * Rate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(std::string("out.") + c.name);
        Transcode transcode;
        ASSERT_EQ(transcode.Start(Path("source.mp4"), out, c.prores), 0);
        EXPECT_EQ(transcode.transcoder->GetState(), CAssetTranscoder::StateRun);
        ASSERT_TRUE(transcode.progress.WaitFor(CAssetTranscoder::StateDone));
        ASSERT_EQ(transcode.Finish(), 0);
        const std::vector<Report> reports = transcode.progress.All();
        EXPECT_TRUE(std::none_of(reports.begin(), reports.end(),
                                 [](const Report& r) { return r.state == CAssetTranscoder::StateFail; }));
        // One report per picture read (the video reports), two at the end.
        EXPECT_EQ(transcode.progress.CountFrom("CAssetVideoMedi"), Frames + 2);

        const Probe probe = ProbeFile(out);
        EXPECT_EQ(probe.videoCodec, c.videoCodec);
        EXPECT_EQ(probe.audioCodec, c.audioCodec);
        EXPECT_EQ(probe.frames, Frames);
        EXPECT_NEAR(probe.videoDuration, 2.0, 0.001);
        EXPECT_NEAR(probe.audioDuration, 2.0, 0.03);
        EXPECT_EQ(probe.sampleRate, Rate);
        EXPECT_EQ(probe.channels, 2);
        EXPECT_GE(Psnr(out, Path("source.mp4")), c.psnr);

        RunCommand("ffmpeg -nostdin -v error -y -i " + out + " -map 0:a -f s16le " + Path("written.raw"));
        const std::vector<int16_t> written = ReadPcm16(Path("written.raw"));
        ASSERT_GE(written.size(), 2u * (2 * Rate - 1024));
        // Past the decoder's first packets, up to the last ones.
        const auto [lag, worst] = Alignment(written, source, 4096, 2 * Rate - 4096, 64);
        EXPECT_EQ(lag, 0) << "audio shifted against the source";
        EXPECT_LE(worst, c.audioDifference);
    }
}

TEST_F(AssetTranscoderFiles, ASegmentOfTheSourceBecomesTheWholeMovie) {
    // From the start of frame 12, one second long, in milliseconds: frames 12 to 36.
    const std::string out = Path("segment.mov");
    Transcode transcode;
    transcode.timeScale = 1000;
    transcode.segments = {{480, 1000}};
    ASSERT_EQ(transcode.Start(Path("source.mp4"), out, true), 0);
    ASSERT_TRUE(transcode.progress.WaitFor(CAssetTranscoder::StateDone));
    ASSERT_EQ(transcode.Finish(), 0);
    // The segment's end, in the transcoder's units, closes the reports.
    const std::vector<Report> reports = transcode.progress.All();
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const Report& r) {
        return r.state == CAssetTranscoder::StateDone && r.time == 1480;
    }));

    const Probe probe = ProbeFile(out);
    EXPECT_EQ(probe.frames, 25);
    EXPECT_NEAR(probe.videoDuration, 1.0, 0.001);
    EXPECT_NEAR(probe.audioDuration, 1.0, 0.001);
    // Frames 12 to 36 of the source, in order.
    RunCommand("ffmpeg -nostdin -v error -y -i " + Path("source.mp4") +
               " -vf trim=start_frame=12:end_frame=37,setpts=PTS-STARTPTS " + Path("middle.y4m"));
    EXPECT_GE(Psnr(out, Path("middle.y4m")), 42.0);
    // The audio from 0.48 s on, to the sample. (ffmpeg ends a PCM edit only
    // at a packet's end, so it decodes a little of the trimmed tail too.)
    RunCommand("ffmpeg -nostdin -v error -y -i " + out + " -map 0:a -f s16le " + Path("segment.raw"));
    const std::vector<int16_t> written = ReadPcm16(Path("segment.raw"));
    ASSERT_GE(written.size(), 2u * Rate);
    const std::vector<int16_t> source = ReadPcm16(Path("source.raw"));
    const size_t first = 2 * (Rate * 48 / 100);
    ASSERT_GE(source.size(), first + 2 * Rate + 256);
    const std::vector<int16_t> from(source.begin() + first, source.begin() + first + 2 * Rate + 256);
    const auto [lag, worst] = Alignment(written, from, 0, Rate, 64);
    EXPECT_EQ(lag, 0);
    EXPECT_LE(worst, 2);
}

TEST_F(AssetTranscoderFiles, CancellingMidwayStopsEveryWorkerAndLeavesAPlayableShorterMovie) {
    ASSERT_TRUE(WaitForWorkerThreads(0));
    const std::string out = Path("cancelled.mov");
    Transcode transcode;
    ASSERT_EQ(transcode.Start(Path("long.mp4"), out, true), 0);
    EXPECT_TRUE(WaitForWorkerThreads(2));
    // Until a few pictures are through, then stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (transcode.progress.CountFrom("CAssetVideoMedi") < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(transcode.Finish(), 0);
    EXPECT_EQ(transcode.transcoder->GetState(), CAssetTranscoder::StateDone);
    EXPECT_TRUE(WaitForWorkerThreads(0));

    // The file holds what was written before the stop, and is whole.
    const Probe probe = ProbeFile(out);
    EXPECT_EQ(probe.videoCodec, "prores");
    EXPECT_EQ(probe.audioCodec, "pcm_s16le");
    EXPECT_GE(probe.frames, 1);
    EXPECT_LT(probe.frames, 30 * 25);
    EXPECT_NEAR(probe.videoDuration, probe.frames / 25.0, 0.001);
    RunCommand("ffmpeg -nostdin -v error -xerror -i " + out + " -f null -");
}

TEST_F(AssetTranscoderFiles, MissingSourceOrUnsupportedTargetGivesTheErrors) {
    LogCapture log;
    // A missing file gives no reader: the media fails at Begin.
    RObject<CString> missing(new CString(Path("missing.mp4").c_str()));
    RObject<CAssetReader2> none(CAssetReader2::Create(missing));
    EXPECT_EQ(none, nullptr);
    RObject<CAssetTranscoder> transcoder(new CAssetTranscoder());
    RObject<CAssetAudioWriter> writer;
    CreateAssetAudioWriter(writer, PcmDescription(Rate));
    transcoder->AddAudio(nullptr, writer);
    EXPECT_EQ(transcoder->Begin(), RESULT_NULL_POINTER);
    EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateFail);
    EXPECT_EQ(transcoder->End(), 0);
    EXPECT_EQ(transcoder->GetState(), CAssetTranscoder::StateFail);

    // A compressor nobody provides takes no format.
    RObject<CAssetReader2> source(OpenIndexed(Path("source.mp4")));
    ASSERT_NE(source, nullptr);
    RObject<CVideoIndexer> index(source->GetVideoIndexer(0));
    RObject<CVideoProperties> track(index->GetProperties());
    RObject<CVideoProperties> coded(new CVideoProperties(track));
    coded->SetFormat(Code("zzzz"));
    RObject<CAssetVideoCompressor> unsupported;
    CreateAssetVideoCompressor(unsupported, coded, Code("zzzz"));
    RObject<CAssetVideoDecompressor> video(source->CreateDecompressedVideoReader(0));
    RObject<CAssetTranscoder> second(new CAssetTranscoder());
    second->AddVideo(video, unsupported);
    EXPECT_EQ(second->Begin(), RESULT_ERROR);
    EXPECT_EQ(second->GetState(), CAssetTranscoder::StateFail);
    EXPECT_NE(log.Text().find("No input formats for writer\n"), std::string::npos);
    EXPECT_EQ(WorkerThreads(), 0);
}
