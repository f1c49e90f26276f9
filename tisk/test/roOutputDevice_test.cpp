// The output device's defaults and the session's cue thread.
#include "moMediaIDs.h"
#include "roCueThread.h"
#include "roOutputDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

mo_time_rec Tick(long long index) {
    mo_time_rec t{};
    t.tick = index;
    t.media_time = index * 1000;
    return t;
}

TEST(TiskOutputDevice, CountsTheTicksWithoutAPass) {
    roOutputDevice device;
    EXPECT_EQ(device.buffer_id(), -1);
    EXPECT_EQ(device.CurrentUseTick().media_time, -1);
    EXPECT_EQ(device.ticks_to_skip(Tick(13)), 0) << "never used";
    device.BeginUse(Tick(10));
    EXPECT_EQ(device.ticks_to_skip(Tick(13)), 2);
    EXPECT_EQ(device.ticks_to_skip(Tick(11)), 0);
}

TEST(TiskOutputDevice, DisplayFlagsSetAndClear) {
    roOutputDevice device;
    device.SetDisplayFlags(0x10, 0);
    device.SetDisplayFlags(roOutputDevice::kSyncToRefresh, 0);
    EXPECT_EQ(device.DisplayFlags(), 0x12u);
    device.SetDisplayFlags(0, roOutputDevice::kSyncToRefresh);
    EXPECT_EQ(device.DisplayFlags(), 0x10u);
    device.SetDisplayFlags(0x1, 0x10);
    EXPECT_EQ(device.DisplayFlags(), 0x1u);
}

TEST(TiskOutputDevice, BaseRefusesReadBackTransformAndResize) {
    roOutputDevice device;
    device.SetInt32(kMoType, static_cast<int>(kMoVideo));
    device.SetInt32(kMoWidth, 320);
    moMediaRecord format;
    ASSERT_TRUE(device.GetPreferredOutputFormat(format, 0));
    EXPECT_EQ(format.Width(), 320);
    EXPECT_FALSE(device.GetPreferredOutputFormat(format, 1));
    char bytes[16];
    int size = 7, token = 5;
    EXPECT_EQ(device.ReadOutput(bytes, 16, &size), -28);
    EXPECT_EQ(device.BeginReadOutput(bytes, 16, &size, &token), -28);
    EXPECT_EQ(device.CompleteOutput(bytes, token), -28);
    EXPECT_EQ(device.TransformReadableOutput(format), -28);
    EXPECT_EQ(device.Resize(format), -28);
    EXPECT_EQ(size, 7);
    EXPECT_FALSE(device.IsAsyncReadOutputSupported());
    EXPECT_EQ(device.DefaultMixerRenderer(), nullptr);
    EXPECT_EQ(device.GetSceneRenderer(), nullptr);
}

// A gate an item can wait at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false, reached = false;
    void Pass() {
        std::unique_lock<std::mutex> hold(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(hold, [&] { return open; });
    }
    bool WaitReached() {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return reached; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }
};

struct Log {
    std::mutex mutex;
    std::vector<int> ran;
    std::thread::id thread;
};

struct Item {
    Log* log;
    int value;
    Gate* gate = nullptr;
};

void RunItem(void* data) {
    auto* item = static_cast<Item*>(data);
    if (item->gate) item->gate->Pass();
    std::lock_guard<std::mutex> hold(item->log->mutex);
    item->log->ran.push_back(item->value);
    item->log->thread = std::this_thread::get_id();
}

TEST(TiskCueThread, RunsItemsInOrderAndAwaitsThemAll) {
    roCueThread cue(0);
    EXPECT_EQ(cue.Priority(), 6);
    Log log;
    Gate gate;
    std::vector<Item> items;
    items.reserve(40);
    // The first item holds the thread, so the next two are queued before it wakes for them.
    items.push_back({&log, 0, &gate});
    EXPECT_EQ(cue.QueueWork(RunItem, &items.back()), 1);
    ASSERT_TRUE(gate.WaitReached());
    items.push_back({&log, 1});
    EXPECT_EQ(cue.QueueWork(RunItem, &items.back()), 2);
    items.push_back({&log, 2});
    EXPECT_EQ(cue.QueueWork(RunItem, &items.back()), 3);
    gate.Open();
    cue.AwaitAllCompletion();
    {
        std::lock_guard<std::mutex> hold(log.mutex);
        EXPECT_EQ(log.ran, (std::vector<int>{0, 1, 2}));
        EXPECT_NE(log.thread, std::this_thread::get_id());
    }
    // Later rounds reuse the entries and keep numbering.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 10; ++i) {
            items.push_back({&log, 3 + round * 10 + i});
            EXPECT_EQ(cue.QueueWork(RunItem, &items.back()), 4 + round * 10 + i);
        }
        cue.AwaitAllCompletion();
        std::lock_guard<std::mutex> hold(log.mutex);
        ASSERT_EQ(log.ran.size(), size_t(13 + round * 10));
        EXPECT_EQ(log.ran.back(), 12 + round * 10);
    }
    cue.AwaitAllCompletion(); // nothing pending: returns at once
}

TEST(TiskCueThread, StoppingDropsWhatIsStillQueued) {
    auto* cue = new roCueThread(4);
    Log log;
    Gate gate;
    Item first{&log, 0, &gate}, second{&log, 1}, third{&log, 2};
    cue->QueueWork(RunItem, &first);
    ASSERT_TRUE(gate.WaitReached());
    cue->QueueWork(RunItem, &second);
    cue->QueueWork(RunItem, &third);
    std::thread stopper([cue] { delete cue; });
    // Open the gate only once the destructor has asked the thread to stop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (cue->IsRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    gate.Open();
    stopper.join();
    EXPECT_EQ(log.ran, std::vector<int>{0});
}

} // namespace
