// The video output consumer: writer threads per stream, frame timing, pooled
// frame buffers, asynchronous read-back, key-frame alignment and scaling.
#include "HalvaneProcess.h"
#include "moClock.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moStreamBuffer.h"
#include "roImageOperations.h"
#include "roTestOutputs.h"
#include "roVideoOutputConsumer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <set>
#include <thread>

namespace {

using halvane_test::WaitUntil;

mo_time_rec TickAt(long long index) {
    mo_time_rec t{};
    t.tick = index;
    return t;
}

std::unique_ptr<StampingDevice> YUVDevice() {
    auto device = std::make_unique<StampingDevice>(kMoVideo);
    device->m_takesYUV = moColourSpace::k2vuy;
    return device;
}

std::unique_ptr<RecordingStream> Stream(int width = 32, int height = 8) {
    auto s = std::make_unique<RecordingStream>(kMoVideo, width, height);
    s->m_takes = moColourSpace::k2vuy;
    return s;
}

TEST(TiskVideoConsumer, SpreadsStreamsOverWriterThreads) {
    auto device = YUVDevice();
    std::vector<std::unique_ptr<RecordingStream>> streams;
    roVideoOutputConsumer consumer;
    consumer.SetProcessorCount(2);
    for (int i = 0; i < 4; ++i) {
        streams.push_back(Stream());
        consumer.RegisterOutput(streams.back().get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(streams.back().get());
    }
    zRecord start;
    for (int i = 0; i < 4; ++i)
        start.AddChild(new zRecord);
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, &start), 0);
    EXPECT_EQ(consumer.ThreadCount(), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(consumer.ThreadIndexOf(streams[i].get()), i % 2);
    ASSERT_EQ(consumer.ReadOutputAndQueue(0, TickAt(1)), 0);
    for (auto& s : streams)
        ASSERT_TRUE(s->WaitForWrites(1));
    consumer.StopAndShutdown(false);
    const auto thread = [&](int i) { return streams[i]->Writes()[0].thread; };
    EXPECT_EQ(thread(0), thread(2));
    EXPECT_EQ(thread(1), thread(3));
    EXPECT_NE(thread(0), thread(1));
    EXPECT_NE(thread(0), std::this_thread::get_id());
    EXPECT_EQ(roVideoOutputConsumer().Start(nullptr, 0, 1, 3, nullptr), -2090);
    EXPECT_EQ(roVideoOutputConsumer().ReadOutputAndQueue(0, TickAt(1)), -2091);
}

// Streams on different writer threads share each frame; each must write it with its own
// duration, however the threads interleave.
TEST(TiskVideoConsumer, StreamsSharingAFrameEachWriteTheirOwnDuration) {
    auto device = YUVDevice();
    auto thirty = Stream(), sixty = Stream();
    roVideoOutputConsumer consumer;
    consumer.SetProcessorCount(2);
    consumer.RegisterOutput(thirty.get(), 100, 1000000, 3000);
    consumer.RegisterOutput(sixty.get(), 200, 1000000, 6000);
    consumer.IncrementStreamUsage(thirty.get());
    consumer.IncrementStreamUsage(sixty.get());
    zRecord start;
    for (int i = 0; i < 2; ++i)
        start.AddChild(new zRecord);
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, &start), 0);
    ASSERT_NE(consumer.ThreadIndexOf(thirty.get()), consumer.ThreadIndexOf(sixty.get()));
    // A frame a tick, each written by both streams before the next (the device has few buffers).
    const size_t frames = 24;
    for (size_t n = 0; n < frames; ++n) {
        ASSERT_EQ(consumer.ReadOutputAndQueue((static_cast<long long>(n) * 1000000 + 15) / 30,
                                              TickAt(static_cast<long long>(n))),
                  0);
        ASSERT_TRUE(thirty->WaitForWrites(n + 1)) << "the first stream's frame " << n;
        ASSERT_TRUE(sixty->WaitForWrites(n + 1)) << "the other stream's frame " << n;
    }
    consumer.StopAndShutdown(false);
    for (const auto& w : thirty->Writes())
        EXPECT_EQ(w.duration, 100) << "at " << w.time;
    for (const auto& w : sixty->Writes())
        EXPECT_EQ(w.duration, 200) << "at " << w.time;
}

TEST(TiskVideoConsumer, ReadsAFrameOnlyWhenAStreamIndexChanges) {
    auto device = YUVDevice();
    auto stream = Stream();
    roVideoOutputConsumer consumer;
    consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
    consumer.IncrementStreamUsage(stream.get());
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
    // Frame indexes 0, 1, 1 (rounded): the third tick reads nothing.
    for (long long t : {0LL, 16667LL, 33334LL})
        ASSERT_EQ(consumer.ReadOutputAndQueue(t, TickAt(t)), 0);
    ASSERT_TRUE(stream->WaitForWrites(2));
    consumer.StopAndShutdown(false);
    EXPECT_EQ(device->m_reads, 2);
    EXPECT_EQ(consumer.SkippedCount(), 1);
    const auto writes = stream->Writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].time, 0);
    EXPECT_EQ(writes[1].time, 100) << "stamped at its frame slot, not half a frame early";
    EXPECT_EQ(writes[1].duration, 100);
    EXPECT_EQ(Stamp(writes[1]), 2);
}

// A ticker that falls behind gets only the newest tick, so the consumer sees
// clock times with whole frames missing between them; the recording must
// still have a frame in every slot, each stamped by its frame count.
TEST(TiskVideoConsumer, FillsTheSlotsOfSkippedTicksWithTheNextFrame) {
    struct Case {
        const char* name;
        long long timescale;
        std::vector<long long> ticks; // the clock ticks the ticker rendered (30 a second)
        std::vector<int> stamps;      // the read-back each written slot holds
    };
    const std::vector<Case> cases = {
        {"every tick", 3000, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}},
        {"two ticks skipped", 3000, {0, 1, 2, 5, 6}, {1, 2, 3, 4, 4, 4, 5}},
        {"first ticks skipped", 3000, {3, 4, 8}, {1, 2, 3, 3, 3, 3}},
        // A 60 frame stream on a 30 tick clock: every frame twice.
        {"slots shorter than ticks", 6000, {0, 1, 2}, {1, 2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = YUVDevice();
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, static_cast<int>(c.timescale));
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        const long long base = c.ticks.front();
        for (long long n : c.ticks) {
            const long long t = ((n - base) * 1000000 + 15) / 30; // the clock's rounded media time
            ASSERT_EQ(consumer.ReadOutputAndQueue(t, TickAt(n)), 0);
        }
        ASSERT_TRUE(stream->WaitForWrites(c.stamps.size()));
        consumer.StopAndShutdown(false);
        const auto writes = stream->Writes();
        ASSERT_EQ(writes.size(), c.stamps.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].time, static_cast<long long>(i) * 100) << "slot " << i;
            EXPECT_EQ(writes[i].duration, 100);
            EXPECT_EQ(Stamp(writes[i]), c.stamps[i]) << "slot " << i;
        }
    }
}

// The rate the statistics show is that of the pictures the streams receive, a second of the
// clock's real time, however fast the clock ticks. The slots of ticks the ticker missed are
// filled with the next picture, so a file keeps its frame rate, but those repeats are no
// pictures achieved.
TEST(TiskVideoConsumer, TheFrameRateCountsPicturesReadNotTheSlotsTheyFill) {
    struct Case {
        const char* name;
        int clockRate;  // ticks a second
        int tickStride; // every this many ticks rendered
        float rate;     // what the meter shows for a 30 frame stream
    };
    const Case cases[] = {
        {"every tick of a 30 tick clock", 30, 1, 30.0f},
        {"every third tick", 30, 3, 10.0f},
        {"every tick of a 60 tick clock", 60, 1, 30.0f}, // half the ticks want no frame
        {"every third tick of a 120 tick clock", 120, 3, 30.0f},
        {"every fourth tick of a 120 tick clock", 120, 4, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = YUVDevice();
        auto stream = Stream();
        stream->m_encoded.SetFloat(kMoFPS, 30.0f);
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        constexpr int kSeconds = 4;
        for (long long n = 0; n <= static_cast<long long>(kSeconds) * c.clockRate; n += c.tickStride) {
            const long long t = (n * 1000000 + c.clockRate / 2) / c.clockRate;
            mo_time_rec tick = TickAt(n + 1);
            tick.real_time = 5000000 + t;
            ASSERT_EQ(consumer.ReadOutputAndQueue(t, tick), 0);
            // The writer keeps up: no picture is dropped for want of a buffer.
            ASSERT_TRUE(stream->WaitForWrites(size_t((t * 30 + 500000) / 1000000) + 1));
        }
        // One slot per frame period, repeats included.
        ASSERT_TRUE(stream->WaitForWrites(size_t(kSeconds) * 30 + 1));
        float rate = -1;
        EXPECT_EQ(consumer.GetCurrentFrameRate(stream.get(), &rate), 0);
        EXPECT_NEAR(rate, c.rate, 0.01f);
        consumer.StopAndShutdown(false);
        EXPECT_EQ(stream->Writes().size(), size_t(kSeconds) * 30 + 1);
    }
}

// A recording started while another output already runs joins a consumer that
// has read for a while, perhaps on a clock base that was set again since (the
// outputs were detached and attached). Its file must hold one slot per tick
// since it joined: no slots for the time before, none counted from an older
// read.
TEST(TiskVideoConsumer, AStreamJoiningARunningConsumerGetsOneSlotPerTickSinceItJoined) {
    struct Case {
        const char* name;
        std::vector<long long> before; // ticks read before the stream joins
        std::vector<long long> after;  // ticks read once it has joined
    };
    const std::vector<Case> cases = {
        {"joins after ninety ticks", {0, 30, 60, 90}, {91, 92, 93, 94}},
        {"joins after skipped ticks", {0, 1, 2, 40}, {45, 46, 47}},
        {"joins after the clock base was set again", {0, 300, 600}, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = YUVDevice();
        auto earlier = Stream(), joining = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(earlier.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(earlier.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        const auto time = [](long long n) { return (n * 1000000 + 15) / 30; };
        for (long long n : c.before)
            ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n)), 0);
        consumer.RegisterOutput(joining.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(joining.get());
        for (long long n : c.after)
            ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n)), 0);
        const size_t slots = static_cast<size_t>(c.after.back() - c.after.front() + 1);
        ASSERT_TRUE(joining->WaitForWrites(slots)) << "waited for " << slots << " writes";
        consumer.StopAndShutdown(true);
        const auto writes = joining->Writes();
        ASSERT_EQ(writes.size(), slots);
        for (size_t i = 0; i < writes.size(); ++i)
            EXPECT_EQ(writes[i].time, (c.after.front() + static_cast<long long>(i)) * 100) << "slot " << i;
    }
}

TEST(TiskVideoConsumer, FrameBuffersGrowToEightThenRefuse) {
    auto device = YUVDevice();
    auto stream = Stream();
    stream->m_keepBuffers = true; // keeps every buffer, without asking for copies
    roVideoOutputConsumer consumer;
    consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
    consumer.IncrementStreamUsage(stream.get());
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 2, nullptr), 0);
    // One frame per slot: a tick that spans two slots would queue a second
    // write of its frame, still pending when the first one is seen.
    const auto time = [](int n) { return (n * 1000000LL + 15) / 30; };
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(consumer.ReadOutputAndQueue(time(i), TickAt(i)), 0) << i;
        ASSERT_TRUE(stream->WaitForWrites(static_cast<size_t>(i + 1)));
    }
    EXPECT_EQ(stream->Writes().size(), 8u);
    EXPECT_EQ(consumer.FrameBuffers()->BufferCount(), 8u);
    EXPECT_EQ(consumer.ReadOutputAndQueue(time(8), TickAt(8)), -2092);
    consumer.StopAndShutdown(false);
}

// An encoder that is slow for a moment must not cost frames: the buffers grow
// while it catches up (also from the single buffer an output session starts
// with), and only with all eight queued is a frame dropped, its slot then
// written with the next frame.
TEST(TiskVideoConsumer, KeepsEveryFrameSlotWhileTheWritersAreBehind) {
    for (int blocks : {1, 2}) {
        SCOPED_TRACE(blocks);
        auto device = YUVDevice();
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, blocks, nullptr), 0);
        stream->Hold();
        const auto time = [](int n) { return (n * 1000000LL + 15) / 30; };
        ASSERT_EQ(consumer.ReadOutputAndQueue(time(0), TickAt(1)), 0);
        ASSERT_TRUE(stream->WaitForEntered(1));
        for (int n = 1; n < 8; ++n) // queued behind the blocked write, each in a buffer of its own
            ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n + 1)), 0) << n;
        EXPECT_EQ(device->m_reads, 8);
        EXPECT_EQ(consumer.FrameBuffers()->BufferCount(), 8u);
        ASSERT_EQ(consumer.ReadOutputAndQueue(time(8), TickAt(9)), 0); // all eight queued: dropped
        EXPECT_EQ(device->m_reads, 8);
        stream->Unhold();
        ASSERT_TRUE(stream->WaitForWrites(8));
        ASSERT_EQ(consumer.ReadOutputAndQueue(time(9), TickAt(10)), 0);
        ASSERT_TRUE(stream->WaitForWrites(10));
        consumer.StopAndShutdown(false);
        const auto writes = stream->Writes();
        ASSERT_EQ(writes.size(), 10u);
        for (size_t i = 0; i < writes.size(); ++i)
            EXPECT_EQ(writes[i].time, static_cast<long long>(i) * 100) << "slot " << i;
        EXPECT_EQ(Stamp(writes[8]), 9) << "the dropped frame's slot holds the next frame";
        EXPECT_EQ(Stamp(writes[9]), 9);
    }
}

TEST(TiskVideoConsumer, AsynchronousReadBackKeepsFramesInOrder) {
    for (bool refuses : {false, true}) {
        auto device = YUVDevice();
        device->m_async = true;
        device->m_beginRefuses = refuses;
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        device->m_asyncSize = consumer.DataSize();
        // Each tick waits for the writer, so no frame is dropped for want of a buffer.
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(consumer.ReadOutputAndQueue((i * 1000000LL + 15) / 30, TickAt(i)), 0);
            const size_t delivered = refuses ? static_cast<size_t>(i + 1) : device->m_completed.size();
            ASSERT_TRUE(stream->WaitForWrites(delivered));
        }
        consumer.StopAndShutdown(false);
        // Asynchronously the last two reads (buffers - 1) are still in flight.
        const auto writes = stream->Writes();
        ASSERT_EQ(writes.size(), refuses ? 6u : 4u);
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(Stamp(writes[i]), static_cast<int>(i + 1));
            EXPECT_EQ(writes[i].time, static_cast<long long>(i) * 100);
        }
        EXPECT_EQ(consumer.IsReadingAsynchronously(), !refuses);
        EXPECT_EQ(device->m_begins, refuses ? 1 : 6) << "refused once, synchronous from then on";
    }
}

// While the device tells that its picture is the one read last, the streams get the buffer of
// that read again, at each frame's own slot, without a read-back; a new stamp reads again at
// once. A device that cannot tell is read at every frame.
TEST(TiskVideoConsumer, AnUnchangedPictureGoesToTheStreamsAgainWithoutARead) {
    struct Case {
        const char* name;
        bool async;
        std::vector<long long> stamps; // what the device tells at each tick (30 a second)
        int reads;                     // read-backs begun
        std::vector<int> written;      // the read-back each slot holds
    };
    const Case cases[] = {
        {"a still picture", false, {5, 5, 5, 5, 5, 5}, 1, {1, 1, 1, 1, 1, 1}},
        {"a change at the fourth frame", false, {5, 5, 5, 6, 6, 6}, 2, {1, 1, 1, 2, 2, 2}},
        {"a change every frame", false, {1, 2, 3, 4}, 4, {1, 2, 3, 4}},
        // Only the last read is kept: a stamp seen before that is no longer held reads again.
        {"back to an earlier stamp", false, {5, 5, 6, 5, 5}, 3, {1, 1, 2, 3, 3}},
        {"a device that cannot tell", false, {-1, -1, -1}, 3, {1, 2, 3}},
        {"a still picture read asynchronously", true, {5, 5, 5, 5, 5}, 1, {1, 1, 1, 1, 1}},
        {"a change read asynchronously", true, {5, 5, 7, 7, 7}, 2, {1, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = YUVDevice();
        device->m_async = c.async;
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        device->m_asyncSize = consumer.DataSize();
        for (size_t n = 0; n < c.stamps.size(); ++n) {
            device->m_pictureStamp = c.stamps[n];
            ASSERT_EQ(consumer.ReadOutputAndQueue((static_cast<long long>(n) * 1000000 + 15) / 30,
                                                  TickAt(static_cast<long long>(n))),
                      0)
                << n;
        }
        ASSERT_TRUE(stream->WaitForWrites(c.written.size()));
        consumer.StopAndShutdown(false);
        EXPECT_EQ(c.async ? device->m_begins : device->m_reads, c.reads);
        EXPECT_EQ(consumer.RepeatedCount(), static_cast<long long>(c.stamps.size()) - c.reads);
        const auto writes = stream->Writes();
        ASSERT_EQ(writes.size(), c.written.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(Stamp(writes[i]), c.written[i]) << "slot " << i;
            EXPECT_EQ(writes[i].bytes,
                      writes[static_cast<size_t>(std::find(c.written.begin(), c.written.end(), c.written[i]) -
                                                 c.written.begin())]
                          .bytes)
                << "slot " << i << ": the bytes of its read";
            EXPECT_EQ(writes[i].time, static_cast<long long>(i) * 100) << "slot " << i;
            EXPECT_EQ(writes[i].duration, 100) << "slot " << i;
        }
    }
}

// A frame handed on again keeps the duration it was first written with (a writer may still
// hold it): a stream that takes the still picture over and wants another writes a copy with its own.
TEST(TiskVideoConsumer, AStreamTakingOverAStillPictureWritesItsOwnDuration) {
    auto device = YUVDevice();
    device->m_pictureStamp = 9;
    auto thirty = Stream(), sixty = Stream();
    roVideoOutputConsumer consumer;
    consumer.RegisterOutput(thirty.get(), 100, 1000000, 3000);
    consumer.IncrementStreamUsage(thirty.get());
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 2, nullptr), 0);
    const auto time = [](int n) { return (n * 1000000LL + 15) / 30; };
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n)), 0);
        ASSERT_TRUE(thirty->WaitForWrites(static_cast<size_t>(n + 1)));
    }
    consumer.DecrementStreamUsage(thirty.get());
    consumer.RegisterOutput(sixty.get(), 200, 1000000, 6000);
    consumer.IncrementStreamUsage(sixty.get());
    for (int n = 3; n < 6; ++n)
        ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n)), 0);
    ASSERT_TRUE(sixty->WaitForWrites(3));
    consumer.StopAndShutdown(false);
    EXPECT_EQ(device->m_reads, 1);
    for (const auto& w : thirty->Writes())
        EXPECT_EQ(w.duration, 100) << "at " << w.time;
    for (const auto& w : sixty->Writes()) {
        EXPECT_EQ(w.duration, 200) << "at " << w.time;
        EXPECT_EQ(Stamp(w), 1) << "at " << w.time;
    }
}

// A read still in flight when the picture changes keeps its buffer to itself: the next read goes
// into another, so each frame shows the picture read for it. The writer waits meanwhile, so that
// no frame is written before the reads after it are done.
TEST(TiskVideoConsumer, AReadInFlightKeepsItsBufferWhenThePictureChanges) {
    struct Case {
        const char* name;
        std::vector<long long> stamps; // what the device tells at each tick (30 a second)
        std::vector<int> written;      // the read-back each slot holds
    };
    const Case cases[] = {
        {"a change at the second frame", {5, 7, 7}, {1, 2, 2}},
        {"a change at every frame, then a still one", {5, 6, 7, 7, 7}, {1, 2, 3, 3, 3}},
        {"two changes, then back to the first stamp", {5, 6, 5, 5}, {1, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = YUVDevice();
        device->m_async = true;
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        device->m_asyncSize = consumer.DataSize();
        stream->Hold();
        for (size_t n = 0; n < c.stamps.size(); ++n) {
            device->m_pictureStamp = c.stamps[n];
            ASSERT_EQ(consumer.ReadOutputAndQueue((static_cast<long long>(n) * 1000000 + 15) / 30,
                                                  TickAt(static_cast<long long>(n))),
                      0)
                << n;
        }
        stream->Unhold();
        ASSERT_TRUE(stream->WaitForWrites(c.written.size()));
        consumer.StopAndShutdown(false);
        const auto writes = stream->Writes();
        ASSERT_EQ(writes.size(), c.written.size());
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(Stamp(writes[i]), c.written[i]) << "slot " << i;
            EXPECT_EQ(writes[i].bytes[4], static_cast<uint8_t>(c.written[i])) << "slot " << i;
            EXPECT_EQ(writes[i].time, static_cast<long long>(i) * 100) << "slot " << i;
        }
    }
}

// Reads in flight at a stop are not taken up after the next start: their buffers went with the
// consumer's buffers of that run, and the frames after the start are those read after it.
TEST(TiskVideoConsumer, ReadsInFlightAtAStopAreNotCompletedAfterTheNextStart) {
    struct Case {
        const char* name;
        std::vector<long long> before; // the device's stamps at the ticks before the stop
        long long after;               // and after the start
    };
    const Case cases[] = {
        {"a device that cannot tell", {-1, -1}, -1},
        {"a change with the picture before in flight", {5, 6}, 7},
        {"a still picture after the start", {5, 6}, 6},
    };
    const auto time = [](int n) { return (n * 1000000LL + 15) / 30; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = YUVDevice();
        device->m_async = true;
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        device->m_asyncSize = consumer.DataSize();
        for (size_t n = 0; n < c.before.size(); ++n) {
            device->m_pictureStamp = c.before[n];
            ASSERT_EQ(
                consumer.ReadOutputAndQueue(time(static_cast<int>(n)), TickAt(static_cast<long long>(n))), 0);
        }
        ASSERT_TRUE(device->m_completed.empty()) << "both reads are still in flight at the stop";
        consumer.StopAndShutdown(false);
        const int begunBefore = device->m_begins;
        device->m_pictureStamp = c.after;
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, nullptr), 0);
        for (int n = 0; n < 4; ++n)
            ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n)), 0) << n;
        EXPECT_GT(device->m_begins, begunBefore) << "the first frame after the start is read afresh";
        consumer.StopAndShutdown(false);
        for (int token : device->m_completed)
            EXPECT_GT(token, begunBefore) << "a read begun before the stop was completed after the start";
    }
}

TEST(TiskVideoConsumer, KeyFrameAlignedStreamsRestartTogether) {
    auto device = YUVDevice();
    std::vector<std::unique_ptr<RecordingStream>> s;
    for (int rate : {240, 240, 120, 240}) {
        s.push_back(Stream());
        s.back()->m_encoded.SetBool("key_frame_aligned", true);
        s.back()->m_encoded.SetInt32("key_frame_rate", rate);
    }
    roVideoOutputConsumer consumer;
    for (auto& stream : s)
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 4, nullptr), 0);
    for (int i = 0; i < 3; ++i)
        consumer.IncrementStreamUsage(s[i].get());
    ASSERT_EQ(consumer.ReadOutputAndQueue(0, TickAt(0)), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s[i]->WaitForWrites(1));
    ASSERT_EQ(consumer.ReadOutputAndQueue(40000, TickAt(1)), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(s[i]->WaitForWrites(2));
    consumer.IncrementStreamUsage(s[3].get());
    ASSERT_EQ(consumer.ReadOutputAndQueue(80000, TickAt(2)), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(s[i]->WaitForWrites(i == 3 ? 1 : 3));
    consumer.StopAndShutdown(false);
    const auto keyFrames = [&](int i) {
        std::vector<bool> keys;
        for (const auto& w : s[i]->Writes())
            keys.push_back((w.flags & 2) != 0);
        return keys;
    };
    EXPECT_EQ(keyFrames(0), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(keyFrames(1), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(keyFrames(2), (std::vector<bool>{true, false, false})) << "another rate";
    EXPECT_EQ(keyFrames(3), (std::vector<bool>{true}));
}

TEST(TiskVideoConsumer, SmallerStreamGetsTheImageOperationsScaledFrame) {
    auto device = YUVDevice();
    std::mt19937 random(3);
    device->m_pattern.resize(2560 * 3 + 12);
    for (auto& b : device->m_pattern)
        b = static_cast<uint8_t>(random());
    auto big = Stream(1280, 720), small = Stream(640, 360);
    roVideoOutputConsumer consumer;
    consumer.SetProcessorCount(2);
    consumer.RegisterOutput(big.get(), 100, 1000000, 3000);
    consumer.RegisterOutput(small.get(), 100, 1000000, 3000);
    consumer.IncrementStreamUsage(big.get());
    consumer.IncrementStreamUsage(small.get());
    zRecord start;
    start.AddChild(new zRecord);
    start.AddChild(new zRecord);
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 3, &start), 0);
    ASSERT_EQ(consumer.ConsumerFormat().Width(), 1280);
    ASSERT_EQ(consumer.ReadOutputAndQueue(0, TickAt(0)), 0);
    ASSERT_TRUE(big->WaitForWrites(1));
    ASSERT_TRUE(small->WaitForWrites(1));
    consumer.StopAndShutdown(false);

    const moMediaRecord target = small->Given();
    ASSERT_EQ(target.ColourSpace(), static_cast<int>(moColourSpace::k2vuy));
    const auto frame = big->Writes()[0].bytes;
    std::vector<uint8_t> want(static_cast<size_t>(target.BytesPerRow()) * 360);
    std::unique_ptr<roImageOperations> ops(roImageOperations::Factory());
    ASSERT_EQ(ops->ScaleFormat(frame.data(), consumer.ConsumerFormat(), want.data(), target), 0);
    const auto got = small->Writes()[0].bytes;
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
    EXPECT_NE(small->Writes()[0].thread, big->Writes()[0].thread);
}

TEST(TiskVideoConsumer, StreamLeavingWithFramesQueuedGivesThemBack) {
    auto device = YUVDevice();
    auto stream = Stream();
    roVideoOutputConsumer consumer;
    consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
    consumer.IncrementStreamUsage(stream.get());
    ASSERT_EQ(consumer.Start(device.get(), 0, 1, 4, nullptr), 0);
    stream->Hold();
    ASSERT_EQ(consumer.ReadOutputAndQueue(0, TickAt(0)), 0);
    ASSERT_TRUE(stream->WaitForEntered(1));
    ASSERT_EQ(consumer.ReadOutputAndQueue(40000, TickAt(1)), 0);
    ASSERT_EQ(consumer.ReadOutputAndQueue(80000, TickAt(2)), 0);
    // The stream's output ends during its first write, with two frames queued.
    stream->m_onWrite = [&] { consumer.DecrementStreamUsage(stream.get()); };
    stream->Unhold();
    ASSERT_TRUE(stream->WaitForWrites(1));
    moStreamBufferGroup* frames = consumer.FrameBuffers();
    EXPECT_TRUE(WaitUntil([&] { return frames->FreeBufferCount() == frames->BufferCount(); }, 20));
    consumer.StopAndShutdown(false);
    EXPECT_EQ(stream->Writes().size(), 1u);
}

// A stream whose output stops (a recording, a broadcast) gets every frame taken
// before the stop: those queued behind a slow write and those whose read-back is
// still in flight, while the ticker goes on.
TEST(TiskVideoConsumer, AStreamThatStopsGetsEveryFrameTakenBeforeItsStop) {
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "read back asynchronously" : "read back at once");
        auto device = YUVDevice();
        device->m_async = async;
        auto stream = Stream();
        roVideoOutputConsumer consumer;
        consumer.RegisterOutput(stream.get(), 100, 1000000, 3000);
        consumer.IncrementStreamUsage(stream.get());
        ASSERT_EQ(consumer.Start(device.get(), 0, 1, 4, nullptr), 0);
        device->m_asyncSize = consumer.DataSize();
        const auto time = [](int n) { return (n * 1000000LL + 15) / 30; };
        stream->Hold();
        constexpr int kTaken = 5;
        for (int n = 0; n < kTaken; ++n)
            ASSERT_EQ(consumer.ReadOutputAndQueue(time(n), TickAt(n)), 0) << n;
        std::atomic<bool> stopped{false};
        std::thread stop([&] {
            consumer.DecrementStreamUsage(stream.get());
            stopped = true;
        });
        // The stop waits for the write in progress; it has begun once the
        // consumer wants no further frame. No tick comes before, so the reads
        // in flight are still in flight then.
        stream->Unhold();
        EXPECT_TRUE(
            WaitUntil([&] { return !consumer.DoesWantToReadOutput(time(kTaken), TickAt(kTaken)); }, 20));
        // The ticker goes on meanwhile.
        int n = kTaken;
        EXPECT_TRUE(WaitUntil(
            [&] {
                if (stopped) return true;
                consumer.ReadOutputAndQueue(time(n), TickAt(n));
                ++n;
                return false;
            },
            20))
            << "the stop did not return";
        stop.join();
        consumer.StopAndShutdown(false);
        const auto writes = stream->Writes();
        ASSERT_EQ(writes.size(), size_t(kTaken)) << "the frames taken before the stop, and no later one";
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].time, static_cast<long long>(i) * 100) << "slot " << i;
            EXPECT_EQ(Stamp(writes[i]), static_cast<int>(i) + 1) << "slot " << i;
        }
    }
}

TEST(TiskVideoConsumer, FrameRateNeedsThirtyTwoSamples) {
    roFPSCalculator meter;
    float rate = -1;
    EXPECT_EQ(meter.CalculateFPSForAll(30.0f, nullptr), -22);
    // One read every other tick: 0.5 frames a tick.
    for (int i = 0; i < 31; ++i)
        meter.AddTimeSample(2 * i, i, 0);
    EXPECT_EQ(meter.CalculateFPSForAll(30.0f, &rate), -2038);
    meter.AddTimeSample(62, 31, 0);
    ASSERT_EQ(meter.CalculateFPSForAll(30.0f, &rate), 0);
    EXPECT_FLOAT_EQ(rate, 15.0f);
    for (int i = 32; i < 100; ++i)
        meter.AddTimeSample(i, i, 0);
    ASSERT_EQ(meter.CalculateFPSForAll(1.0f, &rate), 0);
    EXPECT_FLOAT_EQ(rate, 1.0f) << "covers the last 31 samples only";
}

} // namespace
