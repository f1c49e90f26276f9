// The output consumer: its ring, start-up sizing, which blocks reach which
// stream and when, error reports, and a blocked stream never holding the ticker.
#include "moClock.h"
#include "moStream.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "roOutputConsumer.h"
#include "roPCRingBuffer.h"
#include "roTestOutputs.h"
#include "zObserver.h"
#include "zObserverHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const mo_time_rec kTick{};

TEST(TiskConsumerRing, HoldsOneBlockLessThanItsSize) {
    roPCRingBuffer<uint8_t> ring;
    ASSERT_TRUE(ring.Allocate(20 * 64));
    uint8_t *a, *b;
    int la, lb;
    for (int i = 0; i < 19; ++i) {
        ASSERT_EQ(ring.LockWrite(64, &a, &b, &la, &lb, true), 0) << i;
        EXPECT_EQ(a, ring.Memory() + 64 * i);
        EXPECT_EQ(la, 64);
        EXPECT_EQ(lb, 0);
        ring.UnlockWrite(la, lb, 1);
    }
    EXPECT_EQ(ring.LockWrite(64, &a, &b, &la, &lb, true), -1);
    // Reading one gives its room back.
    ring.LockRead(64, 1, &a, &b, &la, &lb);
    EXPECT_EQ(a, ring.Memory());
    ring.UnlockRead(la, lb);
    EXPECT_EQ(ring.LockWrite(64, &a, &b, &la, &lb, true), 0);
    EXPECT_EQ(a, ring.Memory() + 19 * 64);
    // A block running past the end is split in two.
    roPCRingBuffer<uint8_t> odd;
    ASSERT_TRUE(odd.Allocate(100));
    odd.LockWrite(60, &a, &b, &la, &lb, false);
    odd.UnlockWrite(la, lb, 1);
    odd.LockWrite(60, &a, &b, &la, &lb, false);
    EXPECT_EQ(la, 40);
    EXPECT_EQ(lb, 20);
    EXPECT_EQ(b, odd.Memory());
}

TEST(TiskOutputConsumerStart, SizesAudioBlocks) {
    struct Case {
        int bits;
        bool takes16;
        int bufferSize, dataSize, blockSize, bitsOut;
    };
    const Case cases[] = {
        {32, true, 11760, 5880, 5888, 16},
        {32, false, 5884, 5884, 5896, 32},
        {16, true, 5880, 5880, 5888, 16},
    };
    for (const Case& c : cases) {
        StampingDevice device(kMoAudio, c.bits);
        device.m_takes16 = c.takes16;
        device.SetInt32(kMoSampleRate, 44100);
        RecordingStream audio(kMoAudio), video(kMoVideo, 64, 64);
        roOutputConsumer consumer;
        consumer.RegisterOutput(&audio, 1470, 1000000, 44100);
        consumer.RegisterOutput(&video, 100, 1000000, 3000);
        ASSERT_EQ(consumer.Start(&device, c.bufferSize, 1470, 20, nullptr), 0);
        EXPECT_TRUE(consumer.HasBeenStarted());
        EXPECT_EQ(consumer.DataSize(), c.dataSize);
        EXPECT_EQ(consumer.BlockSize(), c.blockSize);
        EXPECT_EQ(consumer.ConsumerFormat().BitsPerSample(), c.bitsOut);
        EXPECT_EQ(audio.Given().AsInt64(kMoTimescale, 0), 44100);
        EXPECT_EQ(audio.Given().BitsPerSample(), c.bitsOut);
        EXPECT_EQ(video.FormatsGiven(), 0) << "only audio streams get the audio format";
        EXPECT_EQ(consumer.StopAndShutdown(false), 0);
        EXPECT_FALSE(consumer.HasBeenStarted());
    }
}

TEST(TiskOutputConsumerStart, PicksTheVideoColourSpaceTheDeviceAndStreamsShare) {
    struct Case {
        unsigned int streamTakes, deviceYUV;
        bool deviceRGB;
        int result;
        unsigned int colour;
        int rowBytes;
    };
    const Case cases[] = {
        {moColourSpace::k2vuy, moColourSpace::k2vuy, true, 0, moColourSpace::k2vuy, 640},
        {moColourSpace::k2vuy, 0, true, 0, moColourSpace::krgb_, 1280},
        {0, moColourSpace::k2vuy, true, 0, moColourSpace::krgb_, 1280},
        {moColourSpace::k2vuy, 0, false, -28, 0, 0},
    };
    for (const Case& c : cases) {
        StampingDevice device(kMoVideo);
        device.m_takesYUV = c.deviceYUV;
        device.m_takesRGB = c.deviceRGB;
        RecordingStream big(kMoVideo, 320, 200), small(kMoVideo, 160, 240);
        big.m_takes = small.m_takes = c.streamTakes;
        roOutputConsumer consumer;
        consumer.RegisterOutput(&big, 100, 1000000, 3000);
        consumer.RegisterOutput(&small, 100, 1000000, 3000);
        ASSERT_EQ(consumer.Start(&device, 0, 1, 3, nullptr), c.result);
        if (c.result != 0) continue;
        // Width and height are the largest of each, taken apart.
        EXPECT_EQ(consumer.ConsumerFormat().Width(), 320);
        EXPECT_EQ(consumer.ConsumerFormat().Height(), 240);
        EXPECT_EQ(consumer.ConsumerFormat().ColourSpace(), static_cast<int>(c.colour));
        EXPECT_EQ(consumer.ConsumerFormat().BytesPerRow(), c.rowBytes);
        EXPECT_EQ(consumer.DataSize(), c.rowBytes * 240);
        EXPECT_EQ(consumer.BlockSize() % 4096, 0);
        EXPECT_GE(consumer.BlockSize(), consumer.DataSize());
        // Streams of another size get their own row size, 128-byte aligned.
        EXPECT_EQ(big.Given().ColourSpace(), static_cast<int>(c.colour));
        EXPECT_EQ(big.Given().BytesPerRow(), moColourSpace::BytesPerRow(320, c.colour, true));
        consumer.StopAndShutdown(false);
    }
    // With no stream, planar read-back is tried first.
    StampingDevice device(kMoVideo);
    roOutputConsumer consumer;
    zRecord start;
    auto* child = new zRecord;
    auto* format = new moMediaRecord(static_cast<int>(kMoVideo));
    format->SetInt32(kMoWidth, 64);
    format->SetInt32(kMoHeight, 48);
    child->AddChild(format);
    start.AddChild(child);
    ASSERT_EQ(consumer.Start(&device, 0, 1, 3, &start), 0);
    ASSERT_FALSE(device.m_asked.empty());
    EXPECT_EQ(device.m_asked.front().ColourSpace(), static_cast<int>(moColourSpace::kYV12));
    EXPECT_EQ(consumer.ConsumerFormat().Width(), 64);
    EXPECT_EQ(consumer.ConsumerFormat().Height(), 48);
    consumer.StopAndShutdown(false);
    EXPECT_EQ(roOutputConsumer().Start(nullptr, 0, 1, 3, nullptr), -2050);
}

TEST(TiskOutputConsumerWrite, WritesOneBlockPerStreamFrameToStreamsInUse) {
    StampingDevice device(kMoVideo);
    device.m_takesYUV = moColourSpace::k2vuy;
    // Registered first, so its turn for a block comes before the other's.
    RecordingStream late(kMoVideo, 32, 8), early(kMoVideo, 32, 8);
    late.m_takes = early.m_takes = moColourSpace::k2vuy;
    roOutputConsumer consumer;
    consumer.RegisterOutput(&late, 100, 1000000, 3000);
    consumer.RegisterOutput(&early, 100, 1000000, 3000);
    consumer.IncrementStreamUsage(&early);
    EXPECT_EQ(consumer.ReadOutputAndQueue(0, kTick), -2053) << "not started";
    ASSERT_EQ(consumer.Start(&device, 0, 1, 8, nullptr), 0);

    ASSERT_EQ(consumer.ReadOutputAndQueue(0, kTick), 0);
    ASSERT_TRUE(early.WaitForWrites(1));
    consumer.IncrementStreamUsage(&late);
    // 40,000 and 60,000 us are both frame 1 at 3,000 / 100: one write.
    for (long long t : {40000LL, 60000LL, 100000LL})
        ASSERT_EQ(consumer.ReadOutputAndQueue(t, kTick), 0);
    ASSERT_TRUE(early.WaitForWrites(3));
    ASSERT_TRUE(late.WaitForWrites(2));
    consumer.StopAndShutdown(true);

    const auto e = early.Writes(), l = late.Writes();
    ASSERT_EQ(e.size(), 3u);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(e[0].time, 0);
    EXPECT_EQ(e[1].time, 120); // floor(40,000 x 0.003 + 0.5)
    EXPECT_EQ(e[2].time, 300);
    EXPECT_EQ(Stamp(e[0]), 1);
    EXPECT_EQ(Stamp(e[1]), 2);
    EXPECT_EQ(l[0].time, 120);
    EXPECT_EQ(Stamp(l[0]), 2);
    EXPECT_EQ(Stamp(l[1]), Stamp(e[2]));
    for (const auto& w : e) {
        EXPECT_EQ(w.sampleCount, 1u);
        EXPECT_EQ(w.duration, 100);
        EXPECT_EQ(w.bytes.size(), 64u * 8);
        EXPECT_NE(w.thread, std::this_thread::get_id());
    }
    // Lowering the usage to 0 drops the stream.
    consumer.DecrementStreamUsage(&late);
    consumer.DecrementStreamUsage(&early);
    consumer.DecrementStreamUsage(&early);
    mo_output_statistics stats;
    EXPECT_EQ(consumer.GetTotalStreamStatistics(stats), -2054);
}

class ErrorObserver : public zObserver {
public:
    void HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) override {
        whats.push_back(what);
        errors.push_back(message->AsInt32("error", 0));
    }
    std::vector<unsigned int> whats;
    std::vector<int> errors;
};

TEST(TiskOutputConsumerWrite, StreamErrorsReachTheObserverCoalesced) {
    zObserverHandler handler("consumer errors");
    ErrorObserver observer;
    handler.AddObserver(&observer);
    StampingDevice device(kMoAudio);
    RecordingStream audio(kMoAudio);
    audio.m_error = -5;
    roOutputConsumer consumer;
    consumer.SetStreamErrorObserver(observer.ObserverID());
    consumer.RegisterOutput(&audio, 1470, 1000000, 44100);
    consumer.IncrementStreamUsage(&audio);
    ASSERT_EQ(consumer.Start(&device, 1024, 256, 8, nullptr), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(consumer.ReadOutputAndQueue(i * 33333, kTick), 0);
    ASSERT_TRUE(audio.WaitForWrites(3));
    consumer.StopAndShutdown(false);
    EXPECT_EQ(handler.ObserveOneMessage(), 0);
    EXPECT_EQ(handler.ObserveOneMessage(), -1) << "three errors, one message";
    ASSERT_EQ(observer.whats.size(), 1u);
    EXPECT_EQ(observer.whats[0], roOutputConsumer::kStreamErrorWhat);
    EXPECT_EQ(observer.errors[0], -5);
    handler.RemoveObserver(observer.ObserverID());
    // Audio takes every block, each for the block's samples.
    for (const auto& w : audio.Writes())
        EXPECT_EQ(w.sampleCount, 256u);
}

TEST(TiskOutputConsumerWrite, BlockedStreamDropsBlocksAndDrainsOnStop) {
    StampingDevice device(kMoVideo);
    RecordingStream stream(kMoVideo, 16, 4);
    roOutputConsumer consumer;
    consumer.RegisterOutput(&stream, 100, 1000000, 3000);
    consumer.IncrementStreamUsage(&stream);
    ASSERT_EQ(consumer.Start(&device, 0, 1, 5, nullptr), 0);
    stream.Hold();
    ASSERT_EQ(consumer.ReadOutputAndQueue(0, kTick), 0);
    ASSERT_TRUE(stream.WaitForEntered(1));
    // The consumer thread is stuck in the stream; the ticker's calls still return.
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(consumer.ReadOutputAndQueue(i * 40000, kTick), 0) << i;
    EXPECT_EQ(consumer.ReadOutputAndQueue(4 * 40000, kTick), -1) << "ring full: dropped";
    EXPECT_EQ(consumer.ReadOutputAndQueue(5 * 40000, kTick), -1);

    std::thread stopper([&] { consumer.StopAndShutdown(true); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (consumer.HasBeenStarted() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    const std::thread::id stopperID = stopper.get_id();
    stream.Unhold();
    stopper.join();
    const auto writes = stream.Writes();
    ASSERT_EQ(writes.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Stamp(writes[i]), i + 1);
    EXPECT_NE(writes[0].thread, stopperID);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(writes[i].thread, stopperID) << "drained on the stopping thread";
}

TEST(TiskOutputConsumerWrite, BaseDeviceQueuesNothing) {
    roOutputDevice device;
    device.SetInt32(kMoType, static_cast<int>(kMoAudio));
    RecordingStream audio(kMoAudio);
    roOutputConsumer consumer;
    consumer.RegisterOutput(&audio, 1470, 1000000, 44100);
    consumer.IncrementStreamUsage(&audio);
    ASSERT_EQ(consumer.Start(&device, 1024, 256, 4, nullptr), 0);
    EXPECT_EQ(consumer.ReadOutputAndQueue(0, kTick), -28);
    EXPECT_EQ(consumer.ReadOutputAndQueue(1, kTick), -28) << "a failed read leaves no block behind";
    consumer.StopAndShutdown(true);
    EXPECT_TRUE(audio.Writes().empty());
    // The video consumer sizing asks the base device for read-back and fails.
    roOutputDevice video;
    video.SetInt32(kMoType, static_cast<int>(kMoVideo));
    RecordingStream stream(kMoVideo, 16, 16);
    roOutputConsumer videoConsumer;
    videoConsumer.RegisterOutput(&stream, 100, 1000000, 3000);
    EXPECT_EQ(videoConsumer.Start(&video, 0, 1, 3, nullptr), -28);
}

class CountingStream : public RecordingStream {
public:
    CountingStream(int inFlight, bool keeps, unsigned flags, long long counter, long long second)
        : RecordingStream(kMoVideo, 64, 48), m_inFlight(inFlight), m_keeps(keeps) {
        m_stats.flags = flags;
        m_stats.counter = counter;
        m_stats.second_counter = second;
    }
    int GetInFlightWriteBufferCount(int* count, bool* keepsBuffers) override {
        *count = m_inFlight;
        if (!m_keeps) *keepsBuffers = false;
        return 0;
    }
    int GetOutputStatistics(mo_output_statistics& out) override {
        out = m_stats;
        return 0;
    }

private:
    int m_inFlight;
    bool m_keeps;
    mo_output_statistics m_stats;
};

TEST(TiskOutputConsumerStreams, SumsStatisticsAndInFlightCountsOfStreamsInUse) {
    CountingStream a(2, true, 1, 10, 100), b(5, false, 2, 20, 200), idle(9, true, 4, 1000, 1000);
    roOutputConsumer consumer;
    int count = -1;
    bool keeps = false;
    consumer.GetInFlightBufferCount(&count, &keeps);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(keeps);
    consumer.RegisterOutput(&a, 100, 1000000, 3000);
    consumer.RegisterOutput(&b, 100, 1000000, 3000);
    consumer.RegisterOutput(&idle, 100, 1000000, 3000);
    consumer.IncrementStreamUsage(&a);
    consumer.IncrementStreamUsage(&b);
    consumer.GetInFlightBufferCount(&count, &keeps);
    EXPECT_EQ(count, 9);
    EXPECT_FALSE(keeps);
    // The second counters count once bit 2 is in the total's flags.
    mo_output_statistics total;
    ASSERT_EQ(consumer.GetTotalStreamStatistics(total), 0);
    EXPECT_EQ(total.flags, 3u);
    EXPECT_EQ(total.counter, 30);
    EXPECT_EQ(total.second_counter, 200);
}

TEST(TiskOutputConsumerStreams, LateStreamsGetTheConsumersFormat) {
    StampingDevice device(kMoVideo);
    device.m_takesYUV = moColourSpace::k2vuy;
    RecordingStream first(kMoVideo, 320, 240);
    first.m_takes = moColourSpace::k2vuy;
    roOutputConsumer consumer;
    consumer.RegisterOutput(&first, 100, 1000000, 3000);
    ASSERT_EQ(consumer.Start(&device, 0, 1, 3, nullptr), 0);
    struct Case {
        int width, height;
        unsigned int takes, colour;
        int rowBytes;
    };
    const Case cases[] = {
        {320, 240, moColourSpace::k2vuy, moColourSpace::k2vuy, 640},
        {200, 100, moColourSpace::k2vuy, moColourSpace::k2vuy,
         moColourSpace::BytesPerRow(200, moColourSpace::k2vuy, true)},
        {320, 240, 0, moColourSpace::krgb_, moColourSpace::BytesPerRow(320, moColourSpace::krgb_, true)},
    };
    for (const Case& c : cases) {
        RecordingStream late(kMoVideo, c.width, c.height);
        late.m_takes = c.takes;
        consumer.SetStreamFormatToTransform(&late, 2997);
        const moMediaRecord given = late.Given();
        EXPECT_EQ(given.ColourSpace(), static_cast<int>(c.colour)) << c.width;
        EXPECT_EQ(given.BytesPerRow(), c.rowBytes) << c.width;
        EXPECT_EQ(given.AsInt64(kMoTimescale, 0), 2997);
    }
    RecordingStream audio(kMoAudio);
    audio.m_encoded.SetFloat(kMoFPS, 25.0f);
    consumer.SetStreamFormatToTransform(&audio, 48000);
    EXPECT_EQ(audio.Given().AsInt64(kMoTimescale, 0), 48000);
    EXPECT_EQ(audio.Given().AsFloat(kMoFPS, 0), 25.0f);
    EXPECT_EQ(audio.Given().Width(), 320) << "a copy of the consumer format";
    consumer.StopAndShutdown(false);
}

} // namespace
