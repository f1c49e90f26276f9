#include "moWriteAlign.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct AlignDeleter {
    void operator()(moWriteAlign* align) const { align->Release(); }
};
using AlignPtr = std::unique_ptr<moWriteAlign, AlignDeleter>;

AlignPtr with_streams(unsigned count) {
    AlignPtr align(new moWriteAlign);
    for (unsigned i = 0; i < count; ++i)
        align->IncrementStreamCount();
    return align;
}

TEST(moWriteAlign, OneStreamWritesEverythingAtOnce) {
    AlignPtr align = with_streams(1);
    EXPECT_EQ(1u, align->StreamCount());
    EXPECT_TRUE(align->CanOutputVideoFrame(0.0));
    EXPECT_TRUE(align->CanOutputAudioFrame(-50.0));
    EXPECT_FALSE(align->ShouldRequestVideoKeyframe(10.0)) << "no alignment with one stream";
    EXPECT_LT(align->FirstVideoFrameTime(), 0.0);
}

TEST(moWriteAlign, WithTwoStreamsVideoBeforeFirstAudioIsNeverWritten) {
    AlignPtr align = with_streams(2);
    // Video arrives before any audio: neither written nor a key frame.
    for (double t : {0.0, 33.3, 66.6}) {
        EXPECT_FALSE(align->ShouldRequestVideoKeyframe(t)) << t;
        EXPECT_FALSE(align->CanOutputVideoFrame(t)) << t;
    }
    EXPECT_FALSE(align->CanOutputAudioFrame(80.0)) << "first audio fixes the start and is held";
    EXPECT_EQ(80.0, align->FirstAudioTime());
    EXPECT_FALSE(align->ShouldRequestVideoKeyframe(66.6)) << "still before the first audio";
    EXPECT_FALSE(align->CanOutputVideoFrame(66.6));
    EXPECT_TRUE(align->ShouldRequestVideoKeyframe(99.9));
    EXPECT_EQ(99.9, align->FirstVideoFrameTime());
    EXPECT_FALSE(align->ShouldRequestVideoKeyframe(133.2)) << "requested exactly once";
    EXPECT_TRUE(align->CanOutputVideoFrame(99.9));
    EXPECT_TRUE(align->CanOutputVideoFrame(133.2));
    EXPECT_FALSE(align->CanOutputVideoFrame(90.0)) << "earlier than the chosen first frame";
}

// The recorder's start alignment: audio held back until the first video
// frame is chosen, then trimmed to the packet nearest to it.
TEST(moWriteAlign, HeldBackAudioStartsWithPacketNearestTheVideoStart) {
    AlignPtr align = with_streams(2);
    std::vector<double> held;
    for (double t : {960.0, 980.0, 1001.0}) {
        if (!align->CanOutputAudioFrame(t)) held.push_back(t);
    }
    ASSERT_EQ(3u, held.size()) << "no audio before the first video frame is chosen";
    EXPECT_EQ(960.0, align->FirstAudioTime());

    EXPECT_TRUE(align->ShouldRequestVideoKeyframe(1000.0));
    ASSERT_EQ(1000.0, align->FirstVideoFrameTime());

    for (double t : held)
        align->FindClosestAudioFrame(t);
    EXPECT_EQ(1.0, align->ClosestAudioDistance());

    std::vector<double> written;
    for (double t : held)
        if (align->CanOutputAudioFrame(t)) written.push_back(t);
    EXPECT_EQ(std::vector<double>{1001.0}, written);
    EXPECT_EQ(960.0, align->FirstAudioTime()) << "only the first audio frame offered sets it";
}

TEST(moWriteAlign, AudioWithinClosestDistancePlusOneBeforeVideoIsKept) {
    AlignPtr align = with_streams(2);
    EXPECT_FALSE(align->CanOutputAudioFrame(0.0));
    ASSERT_TRUE(align->ShouldRequestVideoKeyframe(40.0));
    // Closest distance starts at 34 ms.
    EXPECT_TRUE(align->CanOutputAudioFrame(5.0));  // 35 <= 34 + 1
    EXPECT_FALSE(align->CanOutputAudioFrame(4.5)); // 35.5 > 35
    EXPECT_TRUE(align->CanOutputAudioFrame(40.0));
    align->FindClosestAudioFrame(90.0); // farther than 34: no change
    EXPECT_EQ(34.0, align->ClosestAudioDistance());
}

} // namespace
