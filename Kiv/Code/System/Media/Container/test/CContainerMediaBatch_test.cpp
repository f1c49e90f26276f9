#include "Media/Container/CContainer.h"
#include "Media/Container/CContainerMedia.h"

#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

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

bool WaitFor(const std::atomic<int>& value, int atLeast) {
    for (int i = 0; i < 2000 && value.load() < atLeast; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return value.load() >= atLeast;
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
