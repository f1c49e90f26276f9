// The companion render manager: how deep it learns to keep its queue, which
// frame's sound and picture belong to a render time, and what it throws away.
#include "moMediaIDs.h"
#include "roBuffer2.h"
#include "roRenderManager.h"
#include "ruvurer_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using namespace ruvurer_test;

namespace {

testing::Environment* const gBoot = testing::AddGlobalTestEnvironment(new BootEnvironment);

constexpr long long kStart = 5000000, kStep = 33333;
constexpr int kCueBytes = 1470 * 4;

roBuffer2* Buffer(int bytes, unsigned char fill) {
    auto* b = new roBuffer2;
    b->AllocateStorage(bytes);
    std::memset(b->GetStorage(), fill, size_t(bytes));
    return b;
}

roBuffer2* Picture(int w, int h, unsigned char fill) {
    roBuffer2* b = Buffer(w * h * 4, fill);
    b->SetInt32(kMoWidth, w);
    b->SetInt32(kMoHeight, h);
    b->SetInt32(kMoBytesPerRow, w * 4);
    return b;
}

// A frame at the sender's time with a cue of sound whose bytes are its number
// and a 4 × 2 picture of the same bytes.
roFrameInfo* Frame(long long time, unsigned char number, bool sound = true) {
    auto* f = new roFrameInfo(time);
    if (sound) f->SetAudioSampleBuffer(Buffer(kCueBytes, number));
    f->SetVideoSampleBuffer(Picture(4, 2, number));
    return f;
}

void Fill(roRenderManager& m, int count, long long start = kStart) {
    for (int i = 0; i < count; ++i)
        m.AppendDecompressedFrame(Frame(start + i * kStep, (unsigned char)(i + 1)));
}

TEST(ParavelRenderManager, LearnsTheQueueDepthFromTheFirstFrames) {
    roRenderManager m;
    Fill(m, 4);
    EXPECT_FALSE(m.Calibrated());
    EXPECT_EQ(m.MinimumDepth(), 4);
    Fill(m, 1, kStart + 4 * kStep);
    EXPECT_TRUE(m.Calibrated());
    EXPECT_TRUE(m.Ready());
    EXPECT_EQ(m.TargetSpan(), 4 * kStep);
    EXPECT_EQ(m.MaximumSpan(), 16 * kStep);

    // Too long a queue starts over, decoding off until a consumer wants more.
    Fill(m, 12, kStart + 5 * kStep);
    EXPECT_FALSE(m.Calibrated());
    m.SetDecodingEnabled(false);
    m.ManageConsumeDecoderRunning();
    EXPECT_TRUE(m.DecodingEnabled());
}

TEST(ParavelRenderManager, AStaleFirstFrameIsDroppedOnceAndTooManyFramesStartOver) {
    roRenderManager m;
    m.AppendDecompressedFrame(Frame(0, 1));
    m.AppendDecompressedFrame(Frame(1500000, 2));
    EXPECT_EQ(m.FrameCount(), 1);
    m.AppendDecompressedFrame(Frame(2600000, 3));
    EXPECT_EQ(m.FrameCount(), 2) << "only once";

    roRenderManager same;
    same.SetDecodingEnabled(true);
    for (int i = 0; i < 500; ++i)
        same.AppendDecompressedFrame(Frame(kStart, 1, false));
    EXPECT_EQ(same.FrameCount(), 500);
    same.AppendDecompressedFrame(Frame(kStart, 1, false));
    EXPECT_EQ(same.FrameCount(), 0);
    EXPECT_FALSE(same.DecodingEnabled());
}

TEST(ParavelRenderManager, RenderTimesFindTheirFrameAndSound) {
    roRenderManager m;
    Fill(m, 6);
    roBuffer2* cue = Buffer(kCueBytes, 0xEE);
    // Between the second and third frame: the second's sound from 16,667 µs on.
    ASSERT_TRUE(m.GetAudioSamplesChunk3(kStep + 16667, cue));
    EXPECT_TRUE(m.AudioAnchored());
    EXPECT_EQ(m.AudioOffset(), kStart);
    long long at = 0;
    int offset = -1;
    EXPECT_EQ(m.ConvertPresentationTimeToAudioDecodedSample(kStep + 16667, 44100, &at, &offset), 1);
    EXPECT_EQ(at, kStart + kStep);
    EXPECT_EQ(offset, 2940);
    EXPECT_EQ(cue->GetStorage()[0], 2);
    EXPECT_EQ(cue->GetStorage()[kCueBytes - 2940 - 1], 2);
    EXPECT_EQ(cue->GetStorage()[kCueBytes - 2940], 3) << "the next frame's sound follows";
    EXPECT_EQ(cue->GetStorage()[kCueBytes - 1], 3);

    // Before the first frame: its start; just past the newest: it; further: nothing yet.
    EXPECT_EQ(m.ConvertPresentationTimeToAudioDecodedSample(-100, 44100, &at, &offset), 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(m.ConvertPresentationTimeToAudioDecodedSample(5 * kStep + 5000, 44100, &at, &offset), 5);
    EXPECT_EQ(m.ConvertPresentationTimeToAudioDecodedSample(5 * kStep + 15000, 44100, &at, &offset), 6);
    EXPECT_FALSE(m.GetAudioSamplesChunk3(5 * kStep + 15000, cue));
    EXPECT_TRUE(m.GetAudioSamplesChunk3(5 * kStep, cue)) << "the newest frame fills a cue from its start";
    EXPECT_FALSE(m.GetAudioSamplesChunk3(5 * kStep + 5000, cue)) << "but not from its middle";

    // The picture of the same time.
    roBuffer2* picture = Picture(4, 2, 0x55);
    ASSERT_TRUE(m.GetVideoSample3(kStep + 16667, picture));
    EXPECT_EQ(picture->GetStorage()[0], 2);
    EXPECT_EQ(m.LastPicture(), picture);
    EXPECT_EQ(m.ConvertPresentationTimeToVideoDecodedSample(5 * kStep + 15000), 5) << "20 ms tolerance";
    EXPECT_EQ(m.ConvertPresentationTimeToVideoDecodedSample(9 * kStep), 5) << "past the queue: the newest";
    picture->Release();
    cue->Release();
}

TEST(ParavelRenderManager, TheClockPlaysAndDiscardsAndResetsReanchor) {
    roRenderManager m;
    Fill(m, 8);
    ASSERT_TRUE(m.Ready());
    m.SetDecodingEnabled(false);
    m.ClockPresentationCue(100000000);
    EXPECT_EQ(m.BaseTime(), 100000000);
    EXPECT_TRUE(m.DecodingEnabled());
    EXPECT_TRUE(m.TakeThumbnailRequest());
    EXPECT_FALSE(m.TakeThumbnailRequest());

    // 6 frames in: three frames before the playing one stay.
    m.ClockPresentationCue(100000000 + 6 * kStep + 100);
    EXPECT_EQ(m.FrameCount(), 5);
    EXPECT_EQ(m.AudioOffset(), kStart);

    // A reset re-anchors the sound on the oldest frame now queued.
    m.ResetPresentationOffsets();
    EXPECT_FALSE(m.AudioAnchored());
    EXPECT_EQ(m.BaseTime(), 100000000 + 6 * kStep + 100);
    roBuffer2* cue = Buffer(kCueBytes, 0);
    EXPECT_TRUE(m.GetAudioSamplesChunk3(0, cue));
    EXPECT_EQ(m.AudioOffset(), kStart + 3 * kStep);
    EXPECT_EQ(cue->GetStorage()[0], 4);
    cue->Release();

    // Without pictures or before it is ready the picture is black.
    roRenderManager empty;
    roBuffer2* picture = Picture(4, 2, 0x55);
    EXPECT_FALSE(empty.GetVideoSample3(0, picture));
    EXPECT_EQ(picture->GetStorage()[7], 0);
    picture->Release();

    // The clock running past an emptied queue starts over.
    m.RemoveUsedVideoSamples(10);
    m.ClockPresentationCue(200000000);
    EXPECT_FALSE(m.Calibrated());
    EXPECT_EQ(m.BaseTime(), 0);
    EXPECT_TRUE(m.DecodingEnabled());
}

// The decoding thread queues frames and calibrates while the cueing clock
// plays them and starts over: both keep the calibration under the queue's
// lock (the thread sanitizer's build reports any change that does not).
TEST(ParavelRenderManager, TheDecodingThreadAndTheClockShareTheCalibration) {
    roRenderManager m;
    std::atomic<bool> decoded{false};
    std::thread decoder([&] {
        for (int i = 0; i < 2000; ++i)
            m.AppendDecompressedFrame(Frame(kStart + i * kStep, (unsigned char)(i + 1)));
        decoded = true;
    });
    long long now = 100000000;
    int cues = 0;
    while (!decoded || cues < 50) {
        m.ClockPresentationCue(now += kStep);
        ++cues;
    }
    decoder.join();
    EXPECT_LE(m.FrameCount(), roRenderManager::kMaxFrames) << "a queue too long starts over";
}

// The presenter's renderers read the clock's base and the sound's anchor on
// their tickers' threads while the cueing clock moves them.
TEST(ParavelRenderManager, RenderersReadTheClocksTimesWhileItCues) {
    roRenderManager m;
    Fill(m, 8);
    ASSERT_TRUE(m.Ready());
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, reads{0};
    std::thread ticker([&] {
        while (!done) {
            ++reads;
            const long long base = m.BaseTime();
            if (base != 0 && base < 100000000) ++wrong;
            // No offset or one of a queued frame's times: never a torn one.
            const long long offset = m.AudioOffset();
            if (offset != 0 && offset < kStart) ++wrong;
            m.AudioAnchored();
            m.SetVideoStarted(true);
            m.SetLastVideoCueTime(base);
        }
    });
    long long now = 100000000;
    // Both go on together until each has had its turns.
    for (int i = 0; i < 200 || reads < 200; ++i) {
        m.ClockPresentationCue(now += kStep);
        if (i % 50 == 49) {
            m.ResetPresentationOffsets();
            Fill(m, 4, kStart + (i + 8) * kStep);
        }
    }
    done = true;
    ticker.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ParavelRenderManager, PaintsWholeBuffers) {
    roBuffer2* picture = Picture(3, 2, 0);
    roRenderManager::InitBufferColor(0x80000000u, picture);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(reinterpret_cast<uint32_t*>(picture->GetStorage())[i], 0x80000000u);
    roRenderManager::InitBufferColor(1, nullptr);
    picture->Release();
}

} // namespace
