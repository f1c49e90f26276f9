#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace Orvelle::Kiv;

namespace {

// A writer with one track that counts how often a thread went to sleep on
// its monitor.
class SleepCountingWriter : public CContainerWriter {
public:
    explicit SleepCountingWriter(int queueSize) : CContainerWriter(FourCharCode("mp4 ")) {
        SetQueueSize(queueSize);
        track = new CContainerMediaWriter(this);
        track->BeginIndex();
    }
    ~SleepCountingWriter() override { track->Release(); }
    const char* GetDefaultExtension() override { return "mp4"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
    bool Wait() override {
        sleeps++;
        return CContainerWriter::Wait();
    }

    CContainerMediaWriter* track;
    std::atomic<int> sleeps{0};
};

void Add(CContainerMedia* track, int duration, std::vector<CMediaSample*>* added = nullptr) {
    CVideoSample* sample = new CVideoSample(0, duration, 0);
    EXPECT_EQ(track->AddSample(sample), 0);
    if (added != nullptr) added->push_back(sample);
    sample->Release();
}

// Polls for a state another thread brings about, with room for a loaded machine.
template <typename Condition> bool WaitUntil(Condition done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

bool WaitFor(const std::atomic<int>& value, int atLeast) {
    return WaitUntil([&] { return value.load() >= atLeast; });
}

// A writer with a sound and a pictures track whose sound producer can be
// kept from running once woken, as a starved thread is: it still counts as
// waiting on its full queue, and letting it go wakes no one else.
class HeldProducerWriter : public CContainerWriter {
public:
    explicit HeldProducerWriter(int queueSize) : CContainerWriter(FourCharCode("mp4 ")) {
        SetQueueSize(queueSize);
        sound = new CContainerMediaWriter(this);
        pictures = new CContainerMediaWriter(this);
        sound->BeginIndex();
        pictures->BeginIndex();
    }
    ~HeldProducerWriter() override {
        sound->Release();
        pictures->Release();
    }
    const char* GetDefaultExtension() override { return "mp4"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
    bool Wait() override {
        if (std::this_thread::get_id() != held.load()) {
            sleeps++;
            return CContainerWriter::Wait();
        }
        while (!released)
            CContainerWriter::Wait(5);
        return true;
    }
    bool Wait(int milliseconds) override {
        if (std::this_thread::get_id() != held.load()) sleeps++;
        return CContainerWriter::Wait(milliseconds);
    }
    int BlockedProducers() {
        CAutoLock lock(this);
        return GetBlockedProducers();
    }

    CContainerMediaWriter* sound;
    CContainerMediaWriter* pictures;
    std::atomic<std::thread::id> held{};
    std::atomic<bool> released{false};
    // Waits begun by every thread but the held one.
    std::atomic<int> sleeps{0};
};

// Adds count samples of duration 1; the first failure ends it.
int Produce(CContainerMedia* track, int count, std::vector<CMediaSample*>* added) {
    for (int i = 0; i < count; i++) {
        RObject<CVideoSample> sample(new CVideoSample(0, 1, 0));
        const int result = track->AddSample(sample.ObjectPointer());
        if (result != 0) return result;
        if (added != nullptr) added->push_back(sample.ObjectPointer());
    }
    return 0;
}

void ReleaseAll(std::vector<CMediaSample*>& list) {
    for (CMediaSample* sample : list)
        sample->Release();
    list.clear();
}

} // namespace

TEST(ContainerTrackBatches, TakerSleepsOnceForAWholeBatch) {
    RObject<SleepCountingWriter> writer(new SleepCountingWriter(256));
    std::vector<CMediaSample*> taken;
    std::thread taker([&] { EXPECT_EQ(writer->track->TakeSamples(25, taken), 0); });
    ASSERT_TRUE(WaitFor(writer->sleeps, 1));
    // Samples short of the budget do not wake the taker; the one that
    // completes it does.
    std::vector<CMediaSample*> added;
    for (int i = 0; i < 25; i++)
        Add(writer->track, 1, &added);
    taker.join();
    EXPECT_EQ(writer->sleeps.load(), 1);
    EXPECT_EQ(taken, added);
    ReleaseAll(taken);
}

TEST(ContainerTrackBatches, TakesWhatTheSampleLoopWouldTake) {
    RObject<SleepCountingWriter> writer(new SleepCountingWriter(256));
    for (int i = 0; i < 5; i++)
        Add(writer->track, 3);
    // 3 + 3 + 3 stays under 10; the fourth sample reaches it.
    std::vector<CMediaSample*> taken;
    EXPECT_EQ(writer->track->TakeSamples(10, taken), 0);
    EXPECT_EQ(taken.size(), 4u);
    ReleaseAll(taken);
    EXPECT_EQ(writer->track->TakeSamples(0, taken), 0);
    EXPECT_TRUE(taken.empty());
    // A stopped writer hands over what is queued without waiting for more.
    writer->SetReady(false);
    EXPECT_EQ(writer->track->TakeSamples(100, taken), 0);
    EXPECT_EQ(taken.size(), 1u);
    ReleaseAll(taken);
    EXPECT_EQ(writer->track->TakeSamples(100, taken), 0);
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(writer->sleeps.load(), 0);
}

TEST(ContainerTrackBatches, FullQueueIsHandedOverAndTheEndClosesTheTrack) {
    // A budget larger than the queue: the producer fills it, the taker takes
    // it and must let the producer go on before it sleeps again.
    RObject<SleepCountingWriter> writer(new SleepCountingWriter(4));
    std::vector<CMediaSample*> added;
    std::vector<CMediaSample*> taken;
    std::future<void> producer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 10; i++)
            Add(writer->track, 1, &added);
        EXPECT_EQ(writer->track->AddSample(nullptr), 0);
    });
    std::future<int> taker =
        std::async(std::launch::async, [&] { return writer->track->TakeSamples(10, taken); });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    if (producer.wait_until(limit) != std::future_status::ready ||
        taker.wait_until(limit) != std::future_status::ready) {
        writer->SetReady(false);
        producer.wait();
        taker.wait();
        ReleaseAll(taken);
        FAIL() << "the producer and the taker wait on each other";
    }
    EXPECT_EQ(taker.get(), 0);
    EXPECT_EQ(taken, added);
    ReleaseAll(taken);
    // Only the end marker is left: it ends the track and drops the queue.
    EXPECT_EQ(writer->track->TakeSamples(10, taken), 0);
    EXPECT_TRUE(taken.empty());
    CVideoSample* late = new CVideoSample(0, 1, 0);
    EXPECT_EQ(writer->track->AddSample(late), RESULT_ERROR);
    late->Release();
    EXPECT_EQ(writer->track->TakeSamples(10, taken), 0);
    EXPECT_TRUE(taken.empty());
}

// Sound that stops while its producer, woken from a full queue, has not run
// yet: the pictures' producer that comes to wait next must still reach the
// pass asleep on the sound, or both wait for good and the recording stops
// growing.
TEST(ContainerTrackBatches, SilentTrackLetsThePicturesGoWhileItsWokenProducerHasNotRun) {
    RObject<HeldProducerWriter> writer(new HeldProducerWriter(4));
    writer->sound->SetSilenceLimit(50);
    std::vector<CMediaSample*> added;
    std::vector<CMediaSample*> taken;
    std::thread sound;
    std::thread pictures;
    std::future<int> pass;
    struct StopAll {
        HeldProducerWriter* writer;
        std::thread& sound;
        std::thread& pictures;
        std::future<int>& pass;
        std::vector<CMediaSample*>& taken;
        ~StopAll() {
            writer->released = true;
            writer->SetReady(false);
            if (sound.joinable()) sound.join();
            if (pictures.joinable()) pictures.join();
            if (pass.valid()) pass.wait();
            ReleaseAll(taken);
        }
    } stopAll{writer.ObjectPointer(), sound, pictures, pass, taken};

    // The pictures' queue is full already, as it is after a pass took its
    // second and the producer refilled it: nothing wakes the pass below
    // until the producer's next sample has to wait.
    ASSERT_EQ(Produce(writer->pictures, 4, nullptr), 0);
    // Five samples of sound, then none: the fifth waits on the full queue.
    sound = std::thread([&] {
        writer->held = std::this_thread::get_id();
        EXPECT_EQ(Produce(writer->sound, 5, &added), 0);
    });
    ASSERT_TRUE(WaitUntil([&] { return writer->BlockedProducers() == 1; }))
        << "the sound's queue never filled";
    // The pass takes the full queue, wakes the producer that is kept from
    // running, and sleeps for the rest of its budget.
    pass = std::async(std::launch::async, [&] { return writer->sound->TakeSamples(10, taken); });
    ASSERT_TRUE(WaitFor(writer->sleeps, 1)) << "the pass never slept";
    int picturesResult = 0;
    pictures = std::thread([&] { picturesResult = Produce(writer->pictures, 1, nullptr); });
    ASSERT_TRUE(WaitUntil([&] { return writer->BlockedProducers() == 2; }))
        << "the pictures' producer never waited on its full queue";
    // The sound's producer runs at last: one sample short of the budget.
    writer->released = true;
    sound.join();
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the sound's pass sleeps on while the pictures' producer waits on a full queue";
    EXPECT_EQ(pass.get(), 0);
    // The full queue, and the late sample unless the silence was over first.
    ASSERT_GE(taken.size(), 4u);
    ASSERT_LE(taken.size(), added.size());
    EXPECT_TRUE(std::equal(taken.begin(), taken.end(), added.begin()));
    // The next pass gives the pictures their turn.
    std::vector<CMediaSample*> shown;
    EXPECT_EQ(writer->pictures->TakeSamples(5, shown), 0);
    EXPECT_EQ(shown.size(), 5u);
    ReleaseAll(shown);
    pictures.join();
    EXPECT_EQ(picturesResult, 0);
}

namespace {

// A writer whose tracks' consumer wakes a producer on a full queue once a run
// of room is free; it counts the waits begun on its monitor by one thread.
class RunsWriter : public CContainerWriter {
public:
    explicit RunsWriter(int queueSize) : CContainerWriter(FourCharCode("mxf ")) {
        SetQueueSize(queueSize);
        SetWakesProducersInRuns(true);
        sound = new CContainerMediaWriter(this);
        pictures = new CContainerMediaWriter(this);
        sound->BeginIndex();
        pictures->BeginIndex();
    }
    ~RunsWriter() override {
        sound->Release();
        pictures->Release();
    }
    const char* GetDefaultExtension() override { return "mxf"; }
    int BeginIndex() override { return 0; }
    int EndIndex() override { return 0; }
    bool Wait() override {
        if (std::this_thread::get_id() == counted.load()) sleeps++;
        return CContainerWriter::Wait();
    }
    // The sound is the one track a client waiting for media asks about.
    int GetAudioMediaCount() override { return 1; }
    bool IsAudioReady(int index) override { return index == 0 && sound->IsReady(); }
    bool Wait(int milliseconds) override {
        if (std::this_thread::get_id() == counted.load()) timedSleeps++;
        return CContainerWriter::Wait(milliseconds);
    }
    int BlockedProducers() {
        CAutoLock lock(this);
        return GetBlockedProducers();
    }

    CContainerMediaWriter* sound;
    CContainerMediaWriter* pictures;
    std::atomic<std::thread::id> counted{};
    std::atomic<int> sleeps{0};
    std::atomic<int> timedSleeps{0};
};

} // namespace

// A producer ahead of its consumer: taking one sample at a time from the full
// queue wakes it once a run of samples is free (a quarter of the queue), not
// at every sample, and the samples come out in the order they went in.
TEST(ContainerTrackBatches, AProducerAheadIsWokenForRunsOfRoom) {
    RObject<RunsWriter> writer(new RunsWriter(64));
    constexpr int kSamples = 64 + 160;
    std::vector<CMediaSample*> added;
    std::future<int> producer = std::async(std::launch::async, [&] {
        writer->counted = std::this_thread::get_id();
        return Produce(writer->sound, kSamples, &added);
    });
    ASSERT_TRUE(WaitUntil([&] { return writer->BlockedProducers() == 1; }));
    std::vector<CMediaSample*> taken;
    for (int i = 0; i < kSamples; i++) {
        // Some work a sample, as a writer has, so that the producer is ahead.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
        while (std::chrono::steady_clock::now() < until) {
        }
        CMediaSample* sample = nullptr;
        ASSERT_EQ(writer->sound->GetSample(sample), 0);
        ASSERT_NE(sample, nullptr);
        taken.push_back(sample);
    }
    EXPECT_EQ(producer.get(), 0);
    EXPECT_EQ(taken, added);
    // It waits only on a full queue and is woken once 16 samples are out: at
    // most one wait for each 16 of the 160 samples past the first queueful
    // (about one a sample when every sample wakes it).
    EXPECT_LE(writer->sleeps.load(), 160 / 16 + 1);
    ReleaseAll(taken);
}

// The consumer has taken less than a run from the sound's full queue and
// turns to the pictures, whose queue is empty because their producer is the
// one waiting on the sound: it wakes that producer before it sleeps, or both
// wait for good.
TEST(ContainerTrackBatches, AConsumerAboutToSleepWakesTheProducerItOwesRoom) {
    RObject<RunsWriter> writer(new RunsWriter(8));
    ASSERT_EQ(Produce(writer->sound, 8, nullptr), 0);
    std::future<int> producer = std::async(std::launch::async, [&] {
        const int result = Produce(writer->sound, 1, nullptr);
        return result != 0 ? result : Produce(writer->pictures, 1, nullptr);
    });
    ASSERT_TRUE(WaitUntil([&] { return writer->BlockedProducers() == 1; }));
    CMediaSample* sample = nullptr;
    ASSERT_EQ(writer->sound->GetSample(sample), 0);
    ASSERT_NE(sample, nullptr);
    sample->Release();
    std::future<CMediaSample*> picture = std::async(std::launch::async, [&] {
        CMediaSample* next = nullptr;
        EXPECT_EQ(writer->pictures->GetSample(next), 0);
        return next;
    });
    if (picture.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        writer->SetReady(false);
        producer.wait();
        FAIL() << "the consumer sleeps on the pictures while their producer waits for room it was not told of";
    }
    CMediaSample* shown = picture.get();
    EXPECT_NE(shown, nullptr);
    if (shown != nullptr) shown->Release();
    EXPECT_EQ(producer.get(), 0);
    for (int i = 0; i < 8; i++) {
        ASSERT_EQ(writer->sound->GetSample(sample), 0);
        ASSERT_NE(sample, nullptr);
        sample->Release();
    }
}

// A client that waits for room with WaitForMedia rather than in the write
// itself, as one that must not block does: the consumer draining the full
// queue wakes it once a run is free (or before it sleeps on the empty queue),
// not only when its wait runs out, or both sit idle for the whole wait.
TEST(ContainerTrackBatches, AClientWaitingForMediaIsWokenForRoom) {
    RObject<RunsWriter> writer(new RunsWriter(8));
    ASSERT_EQ(Produce(writer->sound, 8, nullptr), 0);
    std::future<int> client = std::async(std::launch::async, [&] {
        writer->counted = std::this_thread::get_id();
        // Far longer than the test waits for it.
        if (!writer->WaitForMedia(10 * 60 * 1000)) return RESULT_ERROR;
        return writer->sound->AddSample(nullptr);
    });
    ASSERT_TRUE(WaitUntil([&] { return writer->timedSleeps.load() == 1; }));
    std::future<int> consumer = std::async(std::launch::async, [&] {
        // The queueful, then the end marker the client writes once woken.
        int taken = 0;
        for (int i = 0; i < 9; i++) {
            CMediaSample* sample = nullptr;
            if (writer->sound->GetSample(sample) != 0) return -1;
            if (sample == nullptr) break;
            sample->Release();
            taken++;
        }
        return taken;
    });
    if (client.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        writer->SetReady(false);
        client.wait();
        consumer.wait();
        FAIL() << "the client waits out its whole wait while the queue it waits on has room";
    }
    EXPECT_EQ(client.get(), 0);
    EXPECT_EQ(consumer.get(), 8);
}
