// The indexer over a scripted container reader whose tracks the test fills
// while the index thread drains them, and the traverser over filled indexes.
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainer.h"
#include "Media/Indexer/CIndexer.h"
#include "Media/Indexer/CIndexerTraverser.h"
#include "Media/Indexer/CMediaIndexer.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

constexpr int Tick = 512;
constexpr int Hidden = static_cast<int>(0x80000000u);

template <typename T> struct ScriptedTrack {
    std::deque<T*> queue;
    bool endPending = false;
    int delivered = 0;
    // Fails the read after this many samples; -1 never.
    int failAfter = -1;
};

// A container reader whose samples the test hands in, track by track.
class ScriptedReader : public CContainerReader {
public:
    ScriptedReader(int videoTracks, int audioTracks, int frameDuration = Tick)
        : CContainerReader(FourCharCode("test")), video(static_cast<size_t>(videoTracks)),
          audio(static_cast<size_t>(audioTracks)) {
        for (int i = 0; i < videoTracks; i++) {
            auto* properties = new CVideoProperties();
            properties->SetTimeScale(12800);
            properties->SetFrameDuration(frameDuration);
            videoProperties.push_back(properties);
        }
        for (int i = 0; i < audioTracks; i++) {
            auto* properties = new CAudioProperties();
            properties->SetSampleRate(48000);
            audioProperties.push_back(properties);
        }
    }
    ~ScriptedReader() override {
        for (auto& track : video)
            for (auto* s : track.queue)
                s->Release();
        for (auto& track : audio)
            for (auto* s : track.queue)
                s->Release();
        for (auto* p : videoProperties)
            p->Release();
        for (auto* p : audioProperties)
            p->Release();
    }

    int BeginIndex() override {
        beginCalls++;
        return beginResult;
    }
    int EndIndex() override {
        endCalls++;
        return 0;
    }
    int GetVideoMediaCount() override { return static_cast<int>(video.size()); }
    int GetAudioMediaCount() override { return static_cast<int>(audio.size()); }
    CVideoProperties* GetVideoProperties(int i) override { return AddReference(videoProperties[i]); }
    CAudioProperties* GetAudioProperties(int i) override { return AddReference(audioProperties[i]); }
    bool IsVideoReady(int i) override {
        CAutoLock lock(this);
        return Ready(video[static_cast<size_t>(i)]);
    }
    bool IsAudioReady(int i) override {
        CAutoLock lock(this);
        return Ready(audio[static_cast<size_t>(i)]);
    }
    bool WaitForMedia(int milliseconds) override {
        CAutoLock lock(this);
        if (!AnyReady()) Wait(milliseconds);
        return AnyReady();
    }
    int ReadVideoSample(int i, CVideoSample*& sample) override {
        CAutoLock lock(this);
        return Take(video[static_cast<size_t>(i)], sample);
    }
    int ReadAudioSample(int i, CAudioSample*& sample) override {
        CAutoLock lock(this);
        return Take(audio[static_cast<size_t>(i)], sample);
    }
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    int ReadVideoData(int, CContainerDataReference*, CMemoryDataReference*&) override {
        videoLoads++;
        return RESULT_NOT_IMPLEMENTED;
    }
    int ReadAudioData(int, CContainerDataReference*, CMemoryDataReference*&) override {
        audioLoads++;
        return RESULT_NOT_IMPLEMENTED;
    }

    void FeedVideo(int track, CVideoSample* sample) { Feed(video[static_cast<size_t>(track)], sample); }
    void FeedAudio(int track, CAudioSample* sample) { Feed(audio[static_cast<size_t>(track)], sample); }
    void FinishVideo(int track) { Finish(video[static_cast<size_t>(track)]); }
    void FinishAudio(int track) { Finish(audio[static_cast<size_t>(track)]); }
    void FailVideoAfter(int track, int count) {
        CAutoLock lock(this);
        video[static_cast<size_t>(track)].failAfter = count;
    }

    int beginResult = 0;
    int beginCalls = 0;
    int endCalls = 0;
    int videoLoads = 0;
    int audioLoads = 0;

private:
    template <typename T> static bool Ready(const ScriptedTrack<T>& t) {
        return !t.queue.empty() || t.endPending || (t.failAfter >= 0 && t.delivered >= t.failAfter);
    }
    bool AnyReady() {
        for (auto& t : video)
            if (Ready(t)) return true;
        for (auto& t : audio)
            if (Ready(t)) return true;
        return false;
    }
    template <typename T> int Take(ScriptedTrack<T>& t, T*& sample) {
        sample = nullptr;
        if (t.failAfter >= 0 && t.delivered >= t.failAfter) return RESULT_ERROR;
        if (t.queue.empty()) {
            if (!t.endPending) return RESULT_BEYOND_INDEXER_PROGRESS;
            t.endPending = false;
            return 0;
        }
        sample = t.queue.front();
        t.queue.pop_front();
        t.delivered++;
        return 0;
    }
    template <typename T> void Feed(ScriptedTrack<T>& t, T* sample) {
        CAutoLock lock(this);
        t.queue.push_back(sample);
        NotifyAll();
    }
    template <typename T> void Finish(ScriptedTrack<T>& t) {
        CAutoLock lock(this);
        t.endPending = true;
        NotifyAll();
    }

    std::vector<ScriptedTrack<CVideoSample>> video;
    std::vector<ScriptedTrack<CAudioSample>> audio;
    std::vector<CVideoProperties*> videoProperties;
    std::vector<CAudioProperties*> audioProperties;
};

CVideoSample* Picture(int type, int hint = 0) {
    auto* sample = new CVideoSample(type, Tick, 0);
    sample->SetHint(hint);
    RObject<CContainerDataReference> bytes(new CContainerDataReference(0, 10));
    sample->SetDataReference(bytes);
    return sample;
}

CAudioSample* Packet(int hint = 0) {
    auto* sample = new CAudioSample(1, 1024);
    sample->SetHint(hint);
    RObject<CContainerDataReference> bytes(new CContainerDataReference(0, 10));
    sample->SetDataReference(bytes);
    return sample;
}

// What the progress function saw, and on which thread.
struct Progress {
    std::mutex mutex;
    std::vector<std::pair<unsigned, double>> calls;
    std::string threadName;
    bool onCaller = false;
    pthread_t caller = pthread_self();

    static int Callback(void* user, unsigned state, double seconds) {
        auto* self = static_cast<Progress*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->calls.emplace_back(state, seconds);
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        self->threadName = name;
        if (pthread_equal(pthread_self(), self->caller)) self->onCaller = true;
        return 0;
    }
    std::vector<std::pair<unsigned, double>> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// Waits on the indexer's changes until the condition holds; false after 20 s.
bool WaitUntil(CIndexer* indexer, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        indexer->WaitForIndex(50);
    }
    return true;
}

// The state is set before its report goes out: waits (up to 20 s) until the
// report of the state the indexer ended in has arrived too.
bool Reported(Progress& progress, unsigned state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        const auto calls = progress.Calls();
        if (!calls.empty() && calls.back().first == state) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Finished(CIndexer* indexer) {
    return WaitUntil(indexer, [&] {
        const uint32_t state = indexer->GetState();
        return state == CIndexer::StateDone || state == CIndexer::StateFail;
    });
}

} // namespace

TEST(IndexerThread, DrainsEveryTrackAndReportsTheShortestVideo) {
    RObject<ScriptedReader> reader(new ScriptedReader(2, 1));
    for (int i = 0; i < 25; i++)
        reader->FeedVideo(0, Picture(i % 5 == 0 ? 0 : 1));
    for (int i = 0; i < 30; i++)
        reader->FeedVideo(1, Picture(0));
    for (int i = 0; i < 100; i++)
        reader->FeedAudio(0, Packet());
    reader->FinishVideo(0);
    reader->FinishVideo(1);
    reader->FinishAudio(0);
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    Progress progress;
    indexer->SetProgressCallback(&Progress::Callback, &progress);
    ASSERT_EQ(indexer->Begin(true), 0);
    ASSERT_TRUE(Finished(indexer));
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone);
    EXPECT_DOUBLE_EQ(indexer->GetDuration(), 1.0);
    RObject<CVideoIndexer> first(indexer->GetVideoIndexer(0));
    RObject<CVideoIndexer> second(indexer->GetVideoIndexer(1));
    RObject<CAudioIndexer> sound(indexer->GetAudioIndexer(0));
    EXPECT_EQ(first->GetSampleCount(), 25);
    EXPECT_EQ(second->GetSampleCount(), 30);
    EXPECT_EQ(sound->GetSampleCount(), 100);
    EXPECT_TRUE(first->IsComplete() && second->IsComplete() && sound->IsComplete());
    EXPECT_EQ(indexer->GetVideoIndexer(2), nullptr);
    EXPECT_EQ(indexer->GetAudioIndexer(-1), nullptr);
    EXPECT_EQ(indexer->End(), 0);
    EXPECT_EQ(reader->endCalls, 1);

    const auto calls = progress.Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls.front().first, CIndexer::StateRun);
    EXPECT_EQ(calls.back().first, CIndexer::StateDone);
    EXPECT_DOUBLE_EQ(calls.back().second, 1.0);
    for (size_t i = 1; i < calls.size(); i++)
        EXPECT_LE(calls[i - 1].second, calls[i].second);
    EXPECT_EQ(progress.threadName, std::string("CIndexer::IndexThread").substr(0, 15));
    EXPECT_FALSE(progress.onCaller);
}

// A file still being written: what the reader has delivered is indexed and
// readable, the rest answers "not yet" until the tracks end.
TEST(IndexerThread, AGrowingTrackIsReadableUpToWhatIsIndexed) {
    RObject<ScriptedReader> reader(new ScriptedReader(1, 1));
    for (int i = 0; i < 10; i++)
        reader->FeedVideo(0, Picture(0));
    for (int i = 0; i < 10; i++)
        reader->FeedAudio(0, Packet());
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    ASSERT_EQ(indexer->Begin(true), 0);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(0));
    // The tenth picture waits for the key picture that closes its group.
    ASSERT_TRUE(
        WaitUntil(indexer, [&] { return video->GetSampleCount() == 9 && audio->GetSampleCount() == 10; }));
    EXPECT_EQ(indexer->GetState(), CIndexer::StateRun);
    int n = 0;
    CVideoSample* picture = nullptr;
    ASSERT_EQ(video->GetSampleAtTime(8 * Tick, n, picture), 0);
    ReleaseReference(picture);
    EXPECT_EQ(video->GetSampleAtTime(9 * Tick, n, picture), RESULT_BEYOND_INDEXER_PROGRESS);
    CAudioSample* packet = nullptr;
    EXPECT_EQ(audio->GetSample(10, packet), RESULT_BEYOND_INDEXER_PROGRESS);

    for (int i = 0; i < 5; i++)
        reader->FeedVideo(0, Picture(0));
    reader->FinishVideo(0);
    reader->FinishAudio(0);
    ASSERT_TRUE(Finished(indexer));
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone);
    EXPECT_EQ(video->GetSampleCount(), 15);
    ASSERT_EQ(video->GetSampleAtTime(14 * Tick, n, picture), 0);
    ReleaseReference(picture);
    EXPECT_EQ(video->GetSampleAtTime(15 * Tick, n, picture), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_EQ(audio->GetSample(10, packet), RESULT_BEYOND_END_OF_SAMPLES);
    EXPECT_DOUBLE_EQ(indexer->GetDuration(), 15.0 * Tick / 12800);
    EXPECT_EQ(indexer->End(), 0);
}

TEST(IndexerThread, AReadFailureEndsInFailAndKeepsWhatWasIndexed) {
    RObject<ScriptedReader> reader(new ScriptedReader(1, 0));
    for (int i = 0; i < 8; i++)
        reader->FeedVideo(0, Picture(0));
    reader->FailVideoAfter(0, 5);
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    Progress progress;
    indexer->SetProgressCallback(&Progress::Callback, &progress);
    ASSERT_EQ(indexer->Begin(true), 0);
    ASSERT_TRUE(Finished(indexer));
    EXPECT_EQ(indexer->GetState(), CIndexer::StateFail);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    EXPECT_EQ(video->GetSampleCount(), 4);
    EXPECT_FALSE(video->IsComplete());
    int n = 0;
    CVideoSample* picture = nullptr;
    ASSERT_EQ(video->GetSampleAtTime(3 * Tick, n, picture), 0);
    ReleaseReference(picture);
    EXPECT_TRUE(Reported(progress, CIndexer::StateFail));
    EXPECT_EQ(indexer->End(), 0);
}

TEST(IndexerThread, EndStopsATrackThatNeverEnds) {
    RObject<ScriptedReader> reader(new ScriptedReader(1, 1));
    reader->FeedVideo(0, Picture(0));
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    ASSERT_EQ(indexer->Begin(true), 0);
    ASSERT_TRUE(WaitUntil(indexer, [&] { return indexer->GetState() == CIndexer::StateRun; }));
    EXPECT_EQ(indexer->End(), 0);
    EXPECT_EQ(indexer->GetState(), CIndexer::StateDone);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    EXPECT_FALSE(video->IsComplete());
    EXPECT_EQ(reader->endCalls, 1);
}

// An owner that lets the indexer go without End: the index thread keeps it
// alive until the tracks end instead of reading a destroyed index.
TEST(IndexerThread, ReleasedWithoutEndFinishesOnItsOwn) {
    RObject<ScriptedReader> reader(new ScriptedReader(1, 0));
    reader->FeedVideo(0, Picture(0));
    Progress progress;
    {
        RObject<CIndexer> indexer(CIndexer::Create(reader));
        indexer->SetProgressCallback(&Progress::Callback, &progress);
        ASSERT_EQ(indexer->Begin(true), 0);
        ASSERT_TRUE(WaitUntil(indexer, [&] { return indexer->GetState() == CIndexer::StateRun; }));
    }
    for (int i = 0; i < 5; i++)
        reader->FeedVideo(0, Picture(0));
    reader->FinishVideo(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto done = [&] {
        const auto calls = progress.Calls();
        return !calls.empty() && calls.back().first == CIndexer::StateDone;
    };
    while (!done() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done());
    EXPECT_DOUBLE_EQ(progress.Calls().back().second, 6.0 * Tick / 12800);
}

// Without video the duration stays 0 and progress tells only the states.
TEST(IndexerThread, AudioOnlyReportsStatesOnly) {
    RObject<ScriptedReader> reader(new ScriptedReader(0, 2));
    for (int i = 0; i < 50; i++)
        reader->FeedAudio(i % 2, Packet());
    reader->FinishAudio(0);
    reader->FinishAudio(1);
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    Progress progress;
    indexer->SetProgressCallback(&Progress::Callback, &progress);
    ASSERT_EQ(indexer->Begin(true), 0);
    ASSERT_TRUE(Finished(indexer));
    EXPECT_EQ(indexer->GetDuration(), 0.0);
    ASSERT_TRUE(Reported(progress, CIndexer::StateDone));
    const auto calls = progress.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, CIndexer::StateRun);
    EXPECT_EQ(calls[1].first, CIndexer::StateDone);
    EXPECT_EQ(indexer->End(), 0);
}

TEST(IndexerSetUp, BeginWithoutThreadAndItsFailures) {
    RObject<CIndexer> none(CIndexer::Create(nullptr));
    EXPECT_EQ(none->Begin(true), RESULT_NULL_POINTER);

    RObject<ScriptedReader> refusing(new ScriptedReader(1, 1));
    refusing->beginResult = RESULT_BAD_ORDER_ERROR;
    RObject<CIndexer> refused(CIndexer::Create(refusing));
    EXPECT_EQ(refused->Begin(true), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(refused->GetVideoMediaCount(), 0);
    EXPECT_EQ(refused->GetState(), CIndexer::StateIdle);

    RObject<ScriptedReader> reader(new ScriptedReader(2, 3));
    reader->FeedVideo(0, Picture(0));
    RObject<CIndexer> indexer(CIndexer::Create(reader));
    ASSERT_EQ(indexer->Begin(false), 0);
    EXPECT_EQ(indexer->GetState(), CIndexer::StateIdle);
    EXPECT_EQ(indexer->GetVideoMediaCount(), 2);
    EXPECT_EQ(indexer->GetAudioMediaCount(), 3);
    EXPECT_EQ(indexer->GetSubtitleMediaCount(), 0);
    RObject<CVideoProperties> own(indexer->GetVideoProperties(1));
    RObject<CVideoProperties> theirs(reader->GetVideoProperties(1));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own.ObjectPointer(), theirs.ObjectPointer());
    EXPECT_EQ(own->GetTimeScale(), 12800);
    EXPECT_EQ(indexer->GetAudioProperties(3), nullptr);
    RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
    EXPECT_EQ(video->GetSampleCount(), 0);
    // Begun once only: the tracks are not added again.
    EXPECT_EQ(indexer->Begin(false), RESULT_BAD_ORDER_ERROR);
    EXPECT_EQ(indexer->GetVideoMediaCount(), 2);
    EXPECT_EQ(reader->beginCalls, 1);
    EXPECT_EQ(indexer->SetDuration(-1.0), RESULT_ARGUMENT_OUT_OF_RANGE);
    EXPECT_EQ(indexer->GetDuration(), 0.0);
    EXPECT_EQ(indexer->End(), 0);
}

TEST(IndexerSetUp, ReadFlagsAsOneByteProperties) {
    RObject<CIndexer> indexer(CIndexer::Create(nullptr));
    struct Case {
        const char* key;
        int length;
        unsigned char value;
        int result;
    };
    const Case cases[] = {
        {"indexer.enable_video_data", 1, 0, 0},
        {"indexer.enable_video_metadata", 1, 1, 0},
        {"indexer.enable_video_data", 4, 1, RESULT_ERROR},
        {"indexer.enable_video_metadata", 0, 0, RESULT_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.length));
        unsigned char bytes[4] = {c.value, 0, 0, 0};
        EXPECT_EQ(indexer->SetProperty(c.key, c.length, bytes), c.result);
        unsigned char back[4] = {9, 9, 9, 9};
        EXPECT_EQ(indexer->GetProperty(c.key, c.length, back), c.result);
        if (c.result == 0) {
            EXPECT_EQ(back[0], c.value);
        }
    }
    EXPECT_FALSE(indexer->GetReadVideoData());
    EXPECT_TRUE(indexer->GetReadVideoMetadata());
    // Other keys live in the bag.
    const unsigned char other[2] = {7, 8};
    EXPECT_EQ(indexer->SetProperty("player.note", 2, other), 0);
    unsigned char back[2] = {};
    EXPECT_EQ(indexer->GetProperty("player.note", 2, back), 2);
    EXPECT_EQ(back[1], 8);
}

// --- traverser ---

namespace {

// An index filled by hand: 60 pictures at 25 per second, a key picture every
// 12, and 33 audio tracks of 100 packets of 1,024 frames at 48 kHz.
struct FilledIndex {
    RObject<ScriptedReader> reader{new ScriptedReader(2, 33)};
    RObject<CIndexer> indexer{CIndexer::Create(reader)};

    FilledIndex() {
        EXPECT_EQ(indexer->Begin(false), 0);
        RObject<CVideoIndexer> video(indexer->GetVideoIndexer(0));
        for (int i = 0; i < 60; i++) {
            RObject<CVideoSample> picture(Picture(i % 12 == 0 ? 0 : 1, i == 24 ? 2 : 0));
            EXPECT_EQ(video->AddSample(picture), 0);
        }
        EXPECT_EQ(video->AddSample(static_cast<CVideoSample*>(nullptr)), 0);
        for (int t = 0; t < 33; t++) {
            RObject<CAudioIndexer> audio(indexer->GetAudioIndexer(t));
            for (int i = 0; i < 100; i++) {
                RObject<CAudioSample> packet(Packet(2));
                EXPECT_EQ(audio->AddSample(packet), 0);
            }
        }
    }
};

} // namespace

TEST(IndexerTraverser, VideoBacksOffToTheKeyPictureAndHidesWhatComesBefore) {
    FilledIndex index;
    CIndexerTraverser* made = nullptr;
    ASSERT_EQ(index.indexer->Seek(1.0, CIndexer::SeekVideo | CIndexer::SeekVideoToKey, made), 0);
    RObject<CIndexerTraverser> traverser(made);
    CVideoSample* sample = nullptr;
    ASSERT_EQ(traverser->ReadVideoSample(0, sample), 0);
    ASSERT_NE(sample, nullptr);
    {
        RObject<CVideoSample> held(sample);
        EXPECT_EQ(sample->GetCompositionTime(), 24 * Tick);
        EXPECT_EQ(sample->GetPictureType(), 0);
        // Hidden, its discontinuity mark kept.
        EXPECT_EQ(sample->GetHint(), Hidden | 2);
        EXPECT_NE(RObject<CMediaSample>(sample->GetOriginal()), nullptr);
    }
    for (int i = 25; i < 60; i++) {
        ASSERT_EQ(traverser->ReadVideoSample(0, sample), 0);
        ASSERT_NE(sample, nullptr) << i;
        RObject<CVideoSample> held(sample);
        EXPECT_EQ(sample->GetCompositionTime(), int64_t{i} * Tick);
        EXPECT_EQ(sample->GetHint(), 0);
        EXPECT_EQ(sample->GetCompositionDuration(), Tick);
    }
    EXPECT_EQ(traverser->ReadVideoSample(0, sample), 0);
    EXPECT_EQ(sample, nullptr);
    // Bytes were asked for each picture handed out.
    EXPECT_EQ(index.reader->videoLoads, 36);

    // Without the back-off the cursor stays on the picture at the position.
    ASSERT_EQ(index.indexer->SetReadVideoData(false), 0);
    ASSERT_EQ(traverser->Seek(1.0, CIndexer::SeekVideo), 0);
    ASSERT_EQ(traverser->ReadVideoSample(0, sample), 0);
    RObject<CVideoSample> held(sample);
    EXPECT_EQ(sample->GetCompositionTime(), 25 * Tick);
    EXPECT_EQ(index.reader->videoLoads, 36);
    bool longGop = false;
    EXPECT_EQ(traverser->GetLongGop(0, longGop), 0);
    EXPECT_TRUE(longGop);
    EXPECT_EQ(traverser->GetLongGop(2, longGop), RESULT_INDEX_OUT_OF_RANGE);
    // Only the first video track has a cursor.
    EXPECT_EQ(traverser->ReadVideoSample(1, sample), RESULT_INDEX_OUT_OF_RANGE);
}

TEST(IndexerTraverser, AudioTrimmedAtThePositionAndBackedOffByTwo) {
    FilledIndex index;
    struct Case {
        const char* name;
        int flags;
        int hidden;
    };
    // One second is 48,000 frames: packet 46 starts at 47,104 and straddles it.
    const Case cases[] = {{"at the position", CIndexer::SeekAudio, 0},
                          {"two back", CIndexer::SeekAudio | CIndexer::SeekAudioBackOff, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIndexerTraverser* made = nullptr;
        ASSERT_EQ(index.indexer->Seek(1.0, c.flags, made), 0);
        RObject<CIndexerTraverser> traverser(made);
        for (int track : {0, 31}) {
            for (int i = 0; i < c.hidden; i++) {
                CAudioSample* sample = nullptr;
                ASSERT_EQ(traverser->ReadAudioSample(track, sample), 0);
                RObject<CAudioSample> held(sample);
                EXPECT_EQ(sample->GetHint(), Hidden);
                EXPECT_EQ(sample->GetCompositionDuration(), 0);
            }
            CAudioSample* sample = nullptr;
            ASSERT_EQ(traverser->ReadAudioSample(track, sample), 0);
            RObject<CAudioSample> held(sample);
            EXPECT_EQ(sample->GetCompositionTime(), 48000);
            EXPECT_EQ(sample->GetCompositionDuration(), 47 * 1024 - 48000);
            int start = 0;
            int end = 0;
            sample->GetCompositionTrim(start, end);
            EXPECT_EQ(start, 48000 - 46 * 1024);
            EXPECT_EQ(sample->GetHint(), 2);
            CAudioSample* next = nullptr;
            ASSERT_EQ(traverser->ReadAudioSample(track, next), 0);
            RObject<CAudioSample> nextHeld(next);
            EXPECT_EQ(next->GetCompositionTime(), 47 * 1024);
        }
        // The 33rd track has no cursor.
        CAudioSample* none = nullptr;
        EXPECT_EQ(traverser->ReadAudioSample(32, none), RESULT_INDEX_OUT_OF_RANGE);
    }
}

TEST(IndexerTraverser, SeeksOutsideTheIndex) {
    FilledIndex index;
    struct Case {
        double seconds;
        int flags;
        int result;
    };
    const Case cases[] = {
        {-1.0, CIndexer::SeekVideo, RESULT_ARGUMENT_OUT_OF_RANGE},
        {2.4, CIndexer::SeekVideo, RESULT_BEYOND_END_OF_SAMPLES},
        // The audio tracks have not ended.
        {3.0, CIndexer::SeekAudio, RESULT_BEYOND_INDEXER_PROGRESS},
        {2.0, CIndexer::SeekVideo | CIndexer::SeekAudio, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        CIndexerTraverser* made = nullptr;
        EXPECT_EQ(index.indexer->Seek(c.seconds, c.flags, made), c.result);
        ReleaseReference(made);
    }
}
