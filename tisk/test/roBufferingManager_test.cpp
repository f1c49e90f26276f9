#include "roBufferingManager.h"

#include "moClock.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moSystemClock.h"
#include "roBuffer2.h"
#include "roBufferGroup2.h"
#include "roBufferedFrameInfo.h"
#include "roBufferingAudioRenderer.h"
#include "roBufferingVideoRenderer.h"
#include "roProcessingBufferingManager.h"
#include "roTestRenderers.h"
#include "zTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr long long kM = 5000000000LL; // master-clock real time at the start of each test
constexpr long long kVideoDelta = 33333;
constexpr long long kAudioDelta = 23220;
constexpr int kBlockFrames = 1024;
constexpr int kWidth = 16, kHeight = 4;

// A master clock whose ticks the test produces by hand.
class HandClock : public moClock {
public:
    void Tick(long long realTime) {
        mo_time_rec tick{};
        tick.real_time = realTime;
        ProduceTime(tick, true);
    }
};

moMediaRecord VideoFormat() {
    moMediaRecord f(static_cast<int>(kMoVideo));
    f.SetInt32(kMoWidth, kWidth);
    f.SetInt32(kMoHeight, kHeight);
    f.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
    return f;
}

moMediaRecord AudioFormat() {
    moMediaRecord f(static_cast<int>(kMoAudio));
    f.SetInt32(kMoSampleRate, 44100);
    f.SetInt32(kMoChannels, 2);
    f.SetInt32(kMoBitsPerSample, 16);
    return f;
}

class TestVideoRenderer : public roBufferingVideoRenderer {
public:
    explicit TestVideoRenderer(roBufferGroup2* group) : m_group(group) {}
    bool BufferingRenderHasInterface(const char*) override { return false; }
    void UpdateFrameDimensions(int, int) override {}
    void RequestThumbnailUpdate() override { ++thumbnails; }
    bool GetInterlace() override { return false; }
    void GetDimensions(int& w, int& h) override { w = kWidth, h = kHeight; }
    int CreateVideoBufferForFrame(roBuffer2** out) override {
        return m_group->CreateBuffer(VideoFormat(), 1, 0, out);
    }
    int CreateVideoBuffer(const moMediaRecord& f, int count, int flags, roBuffer2** out) override {
        return m_group->CreateBuffer(f, count, flags, out);
    }
    std::atomic<int> thumbnails{0};

private:
    roBufferGroup2* m_group;
};

class TestAudioRenderer : public roBufferingAudioRenderer {
public:
    explicit TestAudioRenderer(roBufferGroup2* group) : m_group(group) {}
    bool BufferingRenderHasInterface(const char*) override { return false; }
    int CreateAudioBufferForFrame(roBuffer2** out) override {
        return m_group->CreateBuffer(AudioFormat(), 1470, 0, out);
    }
    int CreateAudioBuffer(const moMediaRecord& f, int frames, int flags, roBuffer2** out) override {
        return m_group->CreateBuffer(f, frames, flags, out);
    }
    bool DoConvertAudioFrame(const void*, int, unsigned int, double, int, roBuffer2**) override {
        return false;
    }

private:
    roBufferGroup2* m_group;
};

// Every 32-bit word of a video frame is its number; every sample frame of
// audio block b is (b << 16) | its index, so a copy shows where it came from.
roBufferedFrameInfo* VideoFrame(TestVideoRenderer& renderer, long long ts, uint32_t number) {
    roBuffer2* buffer = nullptr;
    EXPECT_EQ(0, renderer.CreateVideoBufferForFrame(&buffer));
    auto* words = reinterpret_cast<uint32_t*>(buffer->GetStorage());
    std::fill(words, words + buffer->StorageSize() / 4, number);
    auto* frame = new roBufferedFrameInfo(buffer, true);
    frame->m_sourceTimeStamp = ts;
    return frame;
}

roBufferedFrameInfo* AudioBlock(TestAudioRenderer& renderer, long long ts, uint32_t block) {
    roBuffer2* buffer = nullptr;
    EXPECT_EQ(0, renderer.CreateAudioBuffer(AudioFormat(), kBlockFrames, 0, &buffer));
    EXPECT_EQ(kBlockFrames * 4, buffer->StorageSize());
    auto* words = reinterpret_cast<uint32_t*>(buffer->GetStorage());
    for (uint32_t i = 0; i < kBlockFrames; ++i)
        words[i] = (block << 16) | i;
    auto* frame = new roBufferedFrameInfo(buffer, true);
    frame->m_sourceTimeStamp = ts;
    return frame;
}

uint32_t FirstWord(roBuffer2* buffer, int index = 0) {
    return reinterpret_cast<const uint32_t*>(buffer->GetStorage())[index];
}

bool AllWords(roBuffer2* buffer, uint32_t value) {
    auto* words = reinterpret_cast<const uint32_t*>(buffer->GetStorage());
    for (int i = 0; i < buffer->StorageSize() / 4; ++i)
        if (words[i] != value) return false;
    return true;
}

class BufferingManager : public ::testing::Test {
protected:
    void SetUp() override {
        roBufferingManager::Startup(clock.get());
        clock->Tick(kM);
        manager->SetVideoRenderer(&video);
        manager->SetAudioRenderer(&audio);
    }
    void TearDown() override { roBufferingManager::Shutdown(); }

    // Video frames n0..n1-1 at kVideoDelta; the clock follows the timestamps when asked.
    void FeedVideo(int n0, int n1, bool clockFollows = false, long long origin = 0) {
        for (int k = n0; k < n1; ++k) {
            long long ts = origin + k * kVideoDelta;
            if (clockFollows) clock->Tick(kM + ts - origin);
            manager->AppendDecompressedVideoFrame(VideoFrame(video, ts, k), 0);
        }
    }
    void FeedAudio(int n0, int n1, long long origin = 0) {
        for (int b = n0; b < n1; ++b)
            manager->AppendDecompressedAudioFrame(AudioBlock(audio, origin + b * kAudioDelta, b), 0);
    }
    long long VideoTime(int k) { return k * kVideoDelta + manager->GetDelay() + manager->GetVideoBase(); }
    long long AudioTime(int b) { return b * kAudioDelta + manager->GetDelay() + manager->GetAudioBase(); }

    Ref<HandClock> clock;
    Ref<roBufferGroup2> group;
    TestVideoRenderer video{group.get()};
    TestAudioRenderer audio{group.get()};
    Ref<roProcessingBufferingManager> manager;
};

TEST_F(BufferingManager, FramesToBufferFollowTheWindowAndTheLearntDeltas) {
    struct Case {
        double ms;
        long long videoDelta, audioDelta; // audio delta 0: audio disabled
        unsigned videoFrames, audioFrames;
    } cases[] = {
        {120, 33333, 23220, 4, 5}, {1000, 33367, 21333, 30, 47}, {100, 40000, 0, 3, 60},
        {0, 33333, 23220, 0, 0},   {20, 33333, 0, 1, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        Ref<roProcessingBufferingManager> m;
        m->SetAudioIsEnabled(c.audioDelta != 0);
        m->SetMillisecondsToBuffer(c.ms);
        EXPECT_EQ(30u, m->GetVideoFramesToBuffer()); // nothing learnt yet
        // With audio enabled the video delta waits for the audio delta.
        for (int k = 0; k < 3; ++k)
            m->AppendDecompressedVideoFrame(VideoFrame(video, k * c.videoDelta, k), 0);
        if (c.audioDelta != 0) {
            EXPECT_EQ(0, m->GetVideoSampleDelta());
            for (int b = 0; b < 2; ++b)
                m->AppendDecompressedAudioFrame(AudioBlock(audio, b * c.audioDelta, b), 0);
            EXPECT_EQ(c.audioDelta, m->GetAudioSampleDelta());
            m->AppendDecompressedVideoFrame(VideoFrame(video, 3 * c.videoDelta, 3), 0);
        }
        EXPECT_EQ(c.videoDelta, m->GetVideoSampleDelta());
        EXPECT_EQ(c.videoFrames, m->GetVideoFramesToBuffer());
        EXPECT_EQ(c.audioFrames, m->GetAudioFramesToBuffer());
    }
}

TEST_F(BufferingManager, VideoSynchronisesOnceEnoughFramesAreQueued) {
    struct Case {
        double ms;
        long long delta;
        int framesToSync;
    } cases[] = {{120, 33333, 4}, {60, 33333, 3}, {20, 33333, 3}, {1000, 40000, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        Ref<roProcessingBufferingManager> m;
        m->SetAudioIsEnabled(false);
        m->SetMillisecondsToBuffer(c.ms);
        for (int k = 0; k < c.framesToSync; ++k) {
            EXPECT_FALSE(m->IsSynchronised()) << k;
            m->AppendDecompressedVideoFrame(VideoFrame(video, 1000 + k * c.delta, k), 0);
        }
        EXPECT_TRUE(m->IsSynchronised());
        EXPECT_GE(m->GetDelay(), static_cast<long long>(c.ms * 1000));
        EXPECT_EQ(kM, m->GetVideoBase());
    }
}

TEST_F(BufferingManager, VideoIsChosenByRenderTimeAndBlankOtherwise) {
    roBuffer2* buffer = nullptr;
    roBufferedFrameInfo* record = reinterpret_cast<roBufferedFrameInfo*>(1);
    EXPECT_FALSE(manager->GetVideoForRender(kM, &buffer, nullptr, nullptr, &record));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(nullptr, record);
    EXPECT_TRUE(AllWords(buffer, roBufferingManager::kBlankColor));
    buffer->Release();

    manager->SetAudioIsEnabled(false);
    manager->SetMillisecondsToBuffer(120);
    FeedVideo(0, 4);
    ASSERT_TRUE(manager->IsSynchronised());
    struct Case {
        long long t;
        int frame; // -1: blank
    } cases[] = {{VideoTime(0) - 1, -1}, {VideoTime(0), 0}, {VideoTime(1) - 1, 0},       {VideoTime(1), 1},
                 {VideoTime(2) + 10, 2}, {VideoTime(3), 3}, {VideoTime(3) + 10000000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t - VideoTime(0));
        roBuffer2* out = nullptr;
        long long presented = -1, system = -1;
        EXPECT_TRUE(manager->GetVideoForRender(c.t, &out, &presented, &system, &record));
        ASSERT_NE(nullptr, out);
        if (c.frame < 0) {
            EXPECT_EQ(nullptr, record);
            EXPECT_TRUE(AllWords(out, roBufferingManager::kBlankColor));
        } else {
            ASSERT_NE(nullptr, record);
            EXPECT_EQ(record->GetSampleBuffer(), out); // by reference, not copied
            EXPECT_TRUE(AllWords(out, c.frame));
            EXPECT_EQ(VideoTime(c.frame), presented);
        }
        out->Release();
    }
    // A caller's own buffer receives a copy.
    roBuffer2* own = nullptr;
    ASSERT_EQ(0, video.CreateVideoBufferForFrame(&own));
    roBuffer2* given = own;
    EXPECT_TRUE(manager->GetVideoForRender(VideoTime(2), &given, nullptr, nullptr, &record));
    EXPECT_EQ(own, given);
    EXPECT_TRUE(AllWords(own, 2));
    own->Release();
    // A caller's buffer smaller than the frame gets what fits, nothing more.
    roBuffer2* small = new roBuffer2;
    ASSERT_EQ(0, small->AllocateStorage(64));
    given = small;
    EXPECT_TRUE(manager->GetVideoForRender(VideoTime(1), &given, nullptr, nullptr, &record));
    EXPECT_TRUE(AllWords(small, 1));
    small->Release();
    EXPECT_EQ(1, video.thumbnails.load()); // only for the first frame since the clear
}

// The manager keeps one reference on the buffer it gave out last, however
// often that one goes out again, and gives it back when another goes out.
TEST_F(BufferingManager, TheLastBufferGivenOutHoldsOneReferenceOfTheManager) {
    manager->SetAudioIsEnabled(false);
    manager->SetMillisecondsToBuffer(120);
    FeedVideo(0, 4);
    ASSERT_TRUE(manager->IsSynchronised());
    auto references = [](roBuffer2* buffer) {
        const int count = buffer->AddRef() - 1;
        buffer->Release();
        return count;
    };
    auto give = [&](long long t) {
        roBuffer2* out = nullptr;
        roBufferedFrameInfo* record = nullptr;
        EXPECT_TRUE(manager->GetVideoForRender(t, &out, nullptr, nullptr, &record));
        roBuffer2* given = record ? record->GetSampleBuffer() : nullptr;
        if (record) {
            EXPECT_EQ(given, out);
        }
        if (out) out->Release();
        return given;
    };
    roBuffer2* first = give(VideoTime(1));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(2, references(first)); // its record's and the manager's
    for (int again = 0; again < 3; ++again) {
        EXPECT_EQ(first, give(VideoTime(1) + again));
        EXPECT_EQ(2, references(first)) << again;
    }
    roBuffer2* second = give(VideoTime(2));
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(1, references(first));
    EXPECT_EQ(2, references(second));
    // A blank frame in between: the shown one is given back before a new
    // buffer is made, and the blank one is kept instead.
    EXPECT_EQ(nullptr, give(VideoTime(0) - 1));
    EXPECT_EQ(1, references(second));
    EXPECT_EQ(second, give(VideoTime(2)));
    EXPECT_EQ(2, references(second));
    // A caller's own buffer takes a copy and the manager's reference.
    roBuffer2* own = nullptr;
    ASSERT_EQ(0, video.CreateVideoBufferForFrame(&own));
    roBuffer2* given = own;
    roBufferedFrameInfo* record = nullptr;
    EXPECT_TRUE(manager->GetVideoForRender(VideoTime(2), &given, nullptr, nullptr, &record));
    EXPECT_EQ(own, given);
    EXPECT_EQ(1, references(second));
    EXPECT_EQ(2, references(own));
    EXPECT_TRUE(manager->GetVideoForRender(VideoTime(2), &given, nullptr, nullptr, &record));
    EXPECT_EQ(2, references(own));
    own->Release();
}

// The thumbnail is asked for by the first frame handed out after each clear,
// and by no other.
TEST_F(BufferingManager, EachFillAsksForOneThumbnail) {
    manager->SetAudioIsEnabled(false);
    manager->SetMillisecondsToBuffer(120);
    for (int fill = 1; fill <= 2; ++fill) {
        SCOPED_TRACE(fill);
        FeedVideo(0, 4);
        ASSERT_TRUE(manager->IsSynchronised());
        for (int k = 0; k < 4; ++k) {
            roBuffer2* out = nullptr;
            roBufferedFrameInfo* record = nullptr;
            EXPECT_TRUE(manager->GetVideoForRender(VideoTime(k), &out, nullptr, nullptr, &record));
            ASSERT_NE(nullptr, record);
            out->Release();
        }
        EXPECT_EQ(fill, video.thumbnails.load());
        manager->Clear();
    }
}

TEST_F(BufferingManager, AudioAndVideoStartingApartAreAlignedWhenClose) {
    struct Case {
        long long audioLead; // audio's first timestamp minus video's
        bool aligned;
    } cases[] = {{-2000000, true}, {-40000000, false}, {2000000, true}, {40000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audioLead);
        manager->Clear();
        manager->CloseSourceDevice();
        manager->SetMillisecondsToBuffer(120);
        const long long videoOrigin = 100000000;
        clock->Tick(kM);
        FeedAudio(0, 6, videoOrigin + c.audioLead);
        clock->Tick(kM + 5000);
        FeedVideo(0, 4, false, videoOrigin);
        ASSERT_TRUE(manager->IsSynchronised());
        const long long commonBase = c.audioLead < 0 ? kM : kM + 5000;
        EXPECT_EQ(commonBase, manager->GetVideoBase());
        EXPECT_EQ(commonBase, manager->GetAudioBase());
        if (c.aligned) {
            EXPECT_EQ(manager->GetFirstVideoTimeStamp(), manager->GetFirstAudioTimeStamp());
            // Equal source times play at equal master-clock times.
            long long presented = -1;
            roBuffer2* out = nullptr;
            long long sourceOffset = videoOrigin - manager->GetFirstVideoTimeStamp();
            long long t = sourceOffset + manager->GetDelay() + commonBase;
            manager->GetVideoForRender(t, &out, &presented, nullptr, nullptr);
            EXPECT_EQ(t, presented);
            EXPECT_TRUE(AllWords(out, 0));
            out->Release();
        } else {
            EXPECT_EQ(videoOrigin, manager->GetFirstVideoTimeStamp());
            EXPECT_EQ(videoOrigin + c.audioLead, manager->GetFirstAudioTimeStamp());
        }
    }
}

TEST_F(BufferingManager, AudioIsCopiedFromTheRenderTimeAndNeverTwice) {
    manager->SetMillisecondsToBuffer(120);
    FeedAudio(0, 6);
    FeedVideo(0, 4);
    ASSERT_TRUE(manager->IsSynchronised());
    roBuffer2* out = nullptr;
    ASSERT_EQ(0, audio.CreateAudioBuffer(AudioFormat(), 250, 0, &out));
    ASSERT_EQ(1000, out->StorageSize());
    const long long block1000 = 22675; // 1000 sample frames at 44,100 Hz, truncated
    struct Step {
        long long t;
        bool filled;
        uint32_t first, last; // the first and last word given out
    } steps[] = {
        {AudioTime(0) - 1, false, 0, 0},
        {AudioTime(0), true, 0, 249},
        {AudioTime(0), true, 250, 499},                              // resumes after what was used
        {AudioTime(1) + 10, true, 1u << 16 | 1, 1u << 16 | 250},     // 1.76 bytes rounds up to a sample frame
        {AudioTime(1) + 1000, true, 1u << 16 | 251, 1u << 16 | 500}, // 176 bytes in, but 251 used
        {AudioTime(2) + 1000, true, 2u << 16 | 44, 2u << 16 | 293},
        {AudioTime(2) + block1000, true, 2u << 16 | 1000, 3u << 16 | 225}, // runs into the next block
        {AudioTime(2) + block1000, true, 3u << 16 | 226, 3u << 16 | 475},  // the next block resumes too
        {AudioTime(5), false, 0, 0},                                       // the newest block is never chosen
        {AudioTime(5) + 10000000, false, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t - AudioTime(0));
        std::memset(out->GetStorage(), 0xEE, out->StorageSize());
        EXPECT_EQ(s.filled, manager->GetAudioForRender(s.t, out));
        EXPECT_EQ(s.first, FirstWord(out, 0));
        EXPECT_EQ(s.last, FirstWord(out, 249));
        if (!s.filled) {
            EXPECT_TRUE(AllWords(out, 0));
        }
    }
    out->Release();
}

TEST_F(BufferingManager, AFrameFarFromTheMasterClockResynchronises) {
    struct Case {
        long long ts;
        bool accepted;
    } cases[] = {{100000, true}, {120000, true}, {120001, false}, {10000000, false}, {-200000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ts);
        Ref<roProcessingBufferingManager> m;
        m->SetAudioIsEnabled(false);
        m->SetMillisecondsToBuffer(120);
        clock->Tick(kM);
        for (int k = 0; k < 4; ++k)
            m->AppendDecompressedVideoFrame(VideoFrame(video, k * kVideoDelta, k), 0);
        ASSERT_TRUE(m->IsSynchronised());
        m->AppendDecompressedVideoFrame(VideoFrame(video, c.ts, 9), 0);
        EXPECT_EQ(c.accepted, m->IsSynchronised());
        EXPECT_EQ(c.accepted ? 5u : 0u, m->GetVideoDecompressedQSize());
        EXPECT_EQ(c.accepted ? 0 : -1, m->GetFirstVideoTimeStamp());
    }
}

TEST_F(BufferingManager, OverrunEmptiesTheQueues) {
    // Video filled but waiting for audio, and a source that never fills
    // because its audio never comes: both stop at 101 frames.
    for (int audioBlocks : {2, 0}) {
        SCOPED_TRACE(audioBlocks);
        Ref<roProcessingBufferingManager> m;
        m->SetMillisecondsToBuffer(120);
        for (int b = 0; b < audioBlocks; ++b)
            m->AppendDecompressedAudioFrame(AudioBlock(audio, b * kAudioDelta, b), 0);
        for (int k = 0; k < 100; ++k)
            m->AppendDecompressedVideoFrame(VideoFrame(video, k * kVideoDelta, k), 0);
        EXPECT_EQ(100u, m->GetVideoDecompressedQSize());
        EXPECT_EQ(audioBlocks != 0, m->IsVideoBufferFilled());
        m->AppendDecompressedVideoFrame(VideoFrame(video, 100 * kVideoDelta, 100), 0);
        EXPECT_EQ(0u, m->GetVideoDecompressedQSize());
        EXPECT_EQ(0u, m->GetAudioDecompressedQSize());
        EXPECT_FALSE(m->IsVideoBufferFilled());
    }
}

TEST_F(BufferingManager, UsedFramesAreRemovedAndTheQueueIsCapped) {
    manager->SetAudioIsEnabled(false);
    manager->SetMillisecondsToBuffer(2000); // 60 frames, all due later than the clock
    FeedVideo(0, 60, true);
    ASSERT_TRUE(manager->IsSynchronised());
    for (int k = 60; k < 100; ++k) {
        FeedVideo(k, k + 1, true);
        EXPECT_LE(manager->GetVideoDecompressedQSize(), 22u);
    }
    EXPECT_EQ(22u, manager->GetVideoDecompressedQSize());

    Ref<roProcessingBufferingManager> m;
    m->SetAudioIsEnabled(false);
    m->SetMillisecondsToBuffer(300); // 9 frames
    clock->Tick(kM);
    for (int k = 0; k < 9; ++k) {
        clock->Tick(kM + k * kVideoDelta);
        m->AppendDecompressedVideoFrame(VideoFrame(video, k * kVideoDelta, k), 0);
    }
    ASSERT_TRUE(m->IsSynchronised());
    ASSERT_EQ(300000, m->GetDelay());
    const long long due3 = 3 * kVideoDelta + 300000 + kM;
    roBuffer2* out = nullptr;
    m->GetVideoForRender(due3, &out, nullptr, nullptr, nullptr);
    EXPECT_TRUE(AllWords(out, 3));
    out->Release();
    // Frames more than a frame older than the one shown go.
    clock->Tick(due3 + 1);
    m->AppendDecompressedVideoFrame(VideoFrame(video, 9 * kVideoDelta, 9), 0);
    EXPECT_EQ(8u, m->GetVideoDecompressedQSize());
    out = nullptr;
    roBufferedFrameInfo* record = nullptr;
    m->GetVideoForRender(due3 - kVideoDelta, &out, nullptr, nullptr, &record);
    EXPECT_NE(nullptr, record);
    EXPECT_TRUE(AllWords(out, 2));
    out->Release();
}

// Audio blocks go as the appends come, after the block last given out
// (keeping the audio minimum's worth of blocks before it) or, with none
// given out, once more than the maximum are queued: the queue's length after
// each append of a source whose render engine takes audio now and then.
TEST_F(BufferingManager, UsedAudioBlocksGoAsBlocksArrive) {
    manager->SetMillisecondsToBuffer(120);
    FeedAudio(0, 6);
    FeedVideo(0, 4);
    ASSERT_TRUE(manager->IsSynchronised());
    roBuffer2* out = nullptr;
    ASSERT_EQ(0, audio.CreateAudioBuffer(AudioFormat(), 250, 0, &out));
    std::string sizes;
    for (int b = 6; b < 120; ++b) {
        clock->Tick(kM + b * kAudioDelta);
        // Taken for a while, then not at all, then again.
        if ((b < 40 || b >= 90) && b % 3 == 0) manager->GetAudioForRender(AudioTime(b - 6) + 1000, out);
        FeedAudio(b, b + 1);
        sizes += std::to_string(manager->GetAudioDecompressedQSize()) + " ";
    }
    out->Release();
    EXPECT_TRUE(manager->IsSynchronised());
    const std::string expected =
        "7 8 9 10 11 12 11 12 13 11 12 13 11 12 13 11 12 13 11 12 13 11 12 13 11 12 13 11 12 13 11 12 13 "
        "11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 "
        "43 44 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 11 12 13 11 12 13 11 12 13 11 12 13 11 "
        "12 13 11 12 13 11 12 13 11 12 13 11 12 13 11 12 13 ";
    EXPECT_EQ(expected, sizes);
}

// Removal as the render engine's appends drive it, callable on its own.
class RemovingManager : public roProcessingBufferingManager {
public:
    using roBufferingManager::RemoveUsedAudioDecompressedFrames;
    using roBufferingManager::RemoveUsedVideoDecompressedFrames;
};

TEST_F(BufferingManager, UnderrunRebuffers) {
    Ref<RemovingManager> m;
    m->SetAudioIsEnabled(false);
    m->SetMillisecondsToBuffer(120);
    for (int k = 0; k < 4; ++k)
        m->AppendDecompressedVideoFrame(VideoFrame(video, k * kVideoDelta, k), 0);
    ASSERT_TRUE(m->IsSynchronised());
    // The newest frame shown long after it was due: all but the minimum go,
    // and the source is still playing.
    roBuffer2* out = nullptr;
    m->GetVideoForRender(kM + 10000000, &out, nullptr, nullptr, nullptr);
    EXPECT_TRUE(AllWords(out, 3));
    out->Release();
    m->RemoveUsedVideoDecompressedFrames(kM + 10000000);
    EXPECT_EQ(2u, m->GetVideoDecompressedQSize());
    EXPECT_TRUE(m->IsSynchronised());
    // Down to the minimum while filled: start over.
    m->RemoveUsedVideoDecompressedFrames(kM + 10000000);
    EXPECT_EQ(0u, m->GetVideoDecompressedQSize());
    EXPECT_FALSE(m->IsSynchronised());
    EXPECT_FALSE(m->IsVideoBufferFilled());
}

TEST_F(BufferingManager, DriftTraceKeepsTheFirstPositiveDrift) {
    manager->SetAudioIsEnabled(false);
    manager->SetMillisecondsToBuffer(120);
    FeedVideo(0, 4);
    manager->TraceDrift(VideoTime(3) - 5000, true);
    EXPECT_EQ(0, manager->GetFirstDrift()); // only with the debugging state on
    roBufferingManager::SetDebuggingState(true);
    manager->TraceDrift(VideoTime(3) - 5000, true);
    manager->TraceDrift(VideoTime(3) - 9000, true);
    EXPECT_EQ(5000, manager->GetFirstDrift());
    roBufferingManager::SetDebuggingState(false);
}

TEST_F(BufferingManager, TheFirstMasterClockIsKept) {
    Ref<HandClock> other;
    other->Tick(7);
    roBufferingManager::Startup(other.get());
    EXPECT_EQ(kM, roBufferingManager::GetMasterClockRealTime());
    roBufferingManager::Shutdown();
    long long before = zTime::MicroNow();
    long long now = roBufferingManager::GetMasterClockRealTime();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 10000000);
    // Shutdown gave its reference back: only ours is left.
    EXPECT_EQ(2, clock->AddRef());
    clock->Release();
}

TEST_F(BufferingManager, RecordsReleaseOnlyBuffersTheyOwnAndDroppedOnesGo) {
    roBuffer2* buffer = nullptr;
    ASSERT_EQ(0, video.CreateVideoBufferForFrame(&buffer));
    buffer->AddRef(); // ours
    delete new roBufferedFrameInfo(buffer, false);
    EXPECT_EQ(3, buffer->AddRef());
    buffer->Release();
    // Audio appended while audio is off is deleted with its buffer reference.
    manager->SetAudioIsEnabled(false);
    auto* frame = new roBufferedFrameInfo(buffer, true);
    frame->m_sourceTimeStamp = 0;
    manager->AppendDecompressedAudioFrame(frame, 0);
    EXPECT_EQ(0u, manager->GetAudioDecompressedQSize());
    EXPECT_EQ(2, buffer->AddRef()); // one reference was given away and released
    buffer->Release();
    buffer->Release();
    // Without decompressors compressed frames are not kept.
    manager->AppendCompressedVideoFrame(VideoFrame(video, 0, 0), 0);
    EXPECT_EQ(0u, manager->GetVideoCompressedQSize());
}

TEST(BufferingManagerColour, BlankColourCoversThePictureAndStaysInsideTheStorage) {
    struct Case {
        int height, rowBytes, storage, wordsWritten;
    } cases[] = {{2, 64, 256, 32}, {100, 64, 64, 16}, {0, 64, 64, 0}};
    for (const Case& c : cases) {
        roBuffer2* b = new roBuffer2;
        ASSERT_EQ(0, b->AllocateStorage(c.storage));
        std::memset(b->GetStorage(), 0, c.storage);
        b->SetInt32(kMoHeight, c.height);
        b->SetInt32(kMoBytesPerRow, c.rowBytes);
        roBufferingManager::InitBufferColor(0x80008000u, b);
        auto* words = reinterpret_cast<const uint32_t*>(b->GetStorage());
        for (int i = 0; i < c.storage / 4; ++i)
            EXPECT_EQ(i < c.wordsWritten ? 0x80008000u : 0u, words[i]) << i;
        b->Release();
    }
}

// A source delivering on its own threads like a plug-in, the render engine
// asking on another against a ticking system clock, and the factory clearing
// now and then: frames keep coming out in order and nothing waits forever.
TEST(BufferingManagerThreads, DeliveryAndRenderingRunInStepWithTheSystemClock) {
    Ref<moSystemClock> clock{100.0};
    ASSERT_EQ(0, clock->StartTicking(0, "buffering test clock", 0));
    roBufferingManager::Startup(clock.get());
    Ref<roBufferGroup2> group;
    TestVideoRenderer video{group.get()};
    TestAudioRenderer audio{group.get()};
    Ref<roProcessingBufferingManager> manager;
    manager->SetVideoRenderer(&video);
    manager->SetAudioRenderer(&audio);
    // Room for a stalled delivery thread on a busy machine.
    manager->SetMillisecondsToBuffer(500);

    std::atomic<bool> stop{false};
    const long long origin = zTime::MicroNow();
    auto sleepUntil = [](long long micro) {
        long long wait = micro - zTime::MicroNow();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
    };
    std::thread videoSource([&] {
        // Bursts of two frames.
        for (uint32_t k = 0; !stop; k += 2) {
            sleepUntil(origin + (k + 1) * kVideoDelta);
            for (uint32_t j = k; j < k + 2; ++j)
                manager->AppendDecompressedVideoFrame(VideoFrame(video, j * kVideoDelta, j), 0);
        }
    });
    std::thread audioSource([&] {
        for (uint32_t b = 0; !stop; ++b) {
            sleepUntil(origin + b * kAudioDelta);
            manager->AppendDecompressedAudioFrame(AudioBlock(audio, b * kAudioDelta, b), 0);
        }
    });
    std::atomic<int> clears{0};
    std::thread factory([&] {
        // Once early, while filling; the stream must recover.
        sleepUntil(origin + 150000);
        manager->Clear();
        ++clears;
    });

    int synchronisedCues = 0, framesShown = 0, audioFilled = 0, outOfOrder = 0;
    uint32_t lastFrame = 0;
    roBuffer2* sound = nullptr;
    ASSERT_EQ(0, audio.CreateAudioBufferForFrame(&sound));
    long long end = origin + 3000000;
    long long nextAudio = 0;
    while (zTime::MicroNow() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        long long t = roBufferingManager::GetMasterClockRealTime();
        roBuffer2* picture = nullptr;
        roBufferedFrameInfo* record = nullptr;
        long long presented = -1;
        bool synchronised = manager->GetVideoForRender(t, &picture, &presented, nullptr, &record);
        // A clear between the check and the lookup leaves nothing to give:
        // the renderer then repeats its last frame.
        if (!picture) {
            ASSERT_TRUE(synchronised);
        }
        if (synchronised) ++synchronisedCues;
        if (record) {
            ++framesShown;
            EXPECT_LE(presented, t);
            uint32_t number = FirstWord(picture);
            if (number < lastFrame) ++outOfOrder;
            lastFrame = number;
        }
        if (picture) picture->Release();
        // Audio is asked for one block of 1470 sample frames per 33,333 us.
        if (t >= nextAudio) {
            if (manager->GetAudioForRender(t, sound)) ++audioFilled;
            nextAudio = std::max(nextAudio + 33333, t - 33333);
        }
        EXPECT_LE(manager->GetVideoDecompressedQSize(), 100u);
    }
    stop = true;
    videoSource.join();
    audioSource.join();
    factory.join();
    sound->Release();
    clock->StopTicking();
    roBufferingManager::Shutdown();

    EXPECT_EQ(1, clears.load());
    // Playing from about 0.7 s on: some 230 video and 70 audio cues.
    const std::string counts = "cues " + std::to_string(synchronisedCues) + ", frames " +
                               std::to_string(framesShown) + ", audio " + std::to_string(audioFilled);
    EXPECT_GT(synchronisedCues, 40) << counts;
    EXPECT_GT(framesShown, 40) << counts;
    EXPECT_GT(audioFilled, 15) << counts;
    EXPECT_EQ(0, outOfOrder);
}

} // namespace

namespace {

// Video and audio delivery threads that both keep rebuffering (drift, overrun),
// the factory clearing and the render engine asking, all at once for a while:
// no two of them may end up waiting on each other.
enum Role { kOther, kFactory, kVideoSource, kAudioSource };
thread_local Role tlRole = kOther;

// Counts the rebuffers the delivery threads start themselves.
class CountingManager : public roProcessingBufferingManager {
public:
    void CloseSourceDevice() override {
        if (tlRole == kVideoSource) ++closes;
        roProcessingBufferingManager::CloseSourceDevice();
    }
    void Rebuffer() override {
        if (tlRole == kAudioSource) ++rebuffers;
        roProcessingBufferingManager::Rebuffer();
    }
    std::atomic<int> closes{0}, rebuffers{0};
};

TEST(BufferingManagerThreads, RebufferingFromEveryThreadAtOnceNeverDeadlocks) {
    Ref<moSystemClock> clock{100.0};
    ASSERT_EQ(0, clock->StartTicking(0, "buffering test clock", 0));
    roBufferingManager::Startup(clock.get());
    Ref<roBufferGroup2> group;
    TestVideoRenderer video{group.get()};
    TestAudioRenderer audio{group.get()};
    Ref<CountingManager> manager;
    manager->SetVideoRenderer(&video);
    manager->SetAudioRenderer(&audio);
    manager->SetMillisecondsToBuffer(20);

    std::atomic<bool> stop{false};
    std::atomic<int> running{4};
    std::mutex doneLock;
    std::condition_variable done;
    auto finished = [&] {
        std::lock_guard<std::mutex> hold(doneLock);
        if (--running == 0) done.notify_all();
    };
    // Each delivery thread rebuffers by itself, as a source does, when a round of its
    // deliveries brought none: the rounds, not the machine's speed, bound how long the
    // counts take, and every path into rebuffering still meets the others.
    std::thread videoSource([&] {
        // Frames 10 ms apart, delivered every millisecond: three fill the
        // buffer, and a few more drift ahead of the clock by the window.
        tlRole = kVideoSource;
        for (uint32_t k = 0; !stop;) {
            const int before = manager->closes.load();
            for (int i = 0; i < 20 && !stop && manager->closes.load() == before; ++i, ++k) {
                manager->AppendDecompressedVideoFrame(VideoFrame(video, k * 10000LL, k), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!stop && manager->closes.load() == before) manager->CloseSourceDevice();
        }
        finished();
    });
    std::thread audioSource([&] {
        // Blocks far faster than real time: the audio queue keeps overrunning.
        tlRole = kAudioSource;
        for (uint32_t b = 0; !stop;) {
            const int before = manager->rebuffers.load();
            for (int i = 0; i < 700 && !stop && manager->rebuffers.load() == before; ++i, ++b)
                manager->AppendDecompressedAudioFrame(AudioBlock(audio, b * kAudioDelta, b), 0);
            if (!stop && manager->rebuffers.load() == before) manager->Rebuffer();
        }
        finished();
    });
    std::thread factory([&] {
        tlRole = kFactory;
        while (!stop) {
            manager->Clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            manager->CloseSourceDevice();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        finished();
    });
    std::thread render([&] {
        roBuffer2* sound = nullptr;
        audio.CreateAudioBufferForFrame(&sound);
        while (!stop) {
            long long t = roBufferingManager::GetMasterClockRealTime();
            roBuffer2* picture = nullptr;
            manager->GetVideoForRender(t, &picture, nullptr, nullptr, nullptr);
            if (picture) picture->Release();
            manager->GetAudioForRender(t, sound);
            manager->TraceDrift(t, false);
        }
        sound->Release();
        finished();
    });
    // Run until the threads have driven the manager through several rounds of
    // rebuffering, then stop them all at once. Threads that wait on each other
    // never get there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline &&
           (manager->closes.load() <= 5 || manager->rebuffers.load() <= 5))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    {
        std::unique_lock<std::mutex> hold(doneLock);
        if (!done.wait_for(hold, std::chrono::seconds(30), [&] { return running == 0; })) {
            ADD_FAILURE() << running.load() << " threads still waiting";
            std::abort(); // they can never be joined
        }
    }
    videoSource.join();
    audioSource.join();
    factory.join();
    render.join();
    // Fewer means the delivery threads stopped getting through to the manager.
    EXPECT_GT(manager->closes.load(), 5) << "closes from the video thread";
    EXPECT_GT(manager->rebuffers.load(), 5) << "rebuffers from the audio thread";
    EXPECT_LE(manager->GetVideoDecompressedQSize(), 101u);
    EXPECT_LE(manager->GetAudioDecompressedQSize(), 601u);
    clock->StopTicking();
    roBufferingManager::Shutdown();
}

} // namespace
