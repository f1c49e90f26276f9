// The bookkeeping of the pictures a movie's video stream decodes ahead: driven
// by a decoder model through forward play, jumps, seeks back and the end of
// the file, and checked after every request against where the frames are.
#include "../ruvurer/spoolet/KIVFrameAhead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

constexpr int64_t kFrame = 1000;
constexpr size_t kDepth = 4;
using Ahead = KIVFrameAhead<int>; // the picture is its frame number

// A decoder of frames 0 .. count-1, each kFrame long, as the stream drives it:
// a seek reads the frame at the time, a read the frame after the last read.
struct Decoder {
    int count;
    int next = 0;
    int seeks = 0;
    int reads = 0;
    // Runs steps until the queue is idle (or a bound a correct queue never reaches).
    void Serve(Ahead& ahead, int64_t time) {
        for (int guard = 0; guard < 1000; ++guard) {
            ahead.DropBefore(time);
            const Ahead::Step step = ahead.Next(time);
            if (step == Ahead::Step::kIdle) return;
            if (step == Ahead::Step::kSeek) {
                ++seeks;
                ahead.Clear();
                next = static_cast<int>(time / kFrame);
                if (next >= count) next = count - 1;
            }
            ++reads;
            if (next >= count) {
                ahead.MarkEnd();
            } else {
                ahead.Add(next * kFrame, kFrame, next);
                ++next;
            }
        }
        ADD_FAILURE() << "the queue never settled at " << time;
    }
};

TEST(KIVFrameAheadTest, NextStepForEachPlaceOfTheAskedTime) {
    // Frames 10 to 12 held (10000 .. 13000).
    const struct {
        int64_t time;
        bool atEnd;
        Ahead::Step step;
    } cases[] = {
        {9999, false, Ahead::Step::kSeek},      // before what is held
        {10000, false, Ahead::Step::kReadNext}, // held, too few after it
        {12500, false, Ahead::Step::kReadNext}, // the last one held
        {13000, false, Ahead::Step::kReadNext}, // just after: decoded to, not sought
        {13000 + kDepth * kFrame - 1, false, Ahead::Step::kReadNext},
        {13000 + kDepth * kFrame, false, Ahead::Step::kSeek}, // far ahead: sought
        {12500, true, Ahead::Step::kIdle},                    // the file ends there
        {20000, true, Ahead::Step::kIdle},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        Ahead ahead(kDepth);
        for (int f = 10; f <= 12; ++f)
            ahead.Add(f * kFrame, kFrame, f);
        if (c.atEnd) ahead.MarkEnd();
        EXPECT_EQ(ahead.Next(c.time), c.step);
    }
    Ahead empty(kDepth);
    EXPECT_EQ(empty.Next(0), Ahead::Step::kSeek);
    EXPECT_EQ(empty.Find(0), nullptr);
}

TEST(KIVFrameAheadTest, EnoughFramesAfterTheAskedOneMakeItIdle) {
    Ahead ahead(kDepth);
    for (int f = 0; f <= int(kDepth); ++f)
        ahead.Add(f * kFrame, kFrame, f);
    EXPECT_EQ(ahead.Next(0), Ahead::Step::kIdle);
    EXPECT_EQ(ahead.Next(kFrame), Ahead::Step::kReadNext);
    // The same frame answered again means the decoder has nothing further.
    ahead.Add(kDepth * kFrame, kFrame, int(kDepth));
    EXPECT_TRUE(ahead.AtEnd());
    EXPECT_EQ(ahead.Next(kFrame), Ahead::Step::kIdle);
}

TEST(KIVFrameAheadTest, AFailedTimeIsNotTriedAgainUntilAnotherIsAsked) {
    Ahead ahead(kDepth);
    ahead.MarkFailed(5000);
    EXPECT_EQ(ahead.Next(5000), Ahead::Step::kIdle);
    EXPECT_EQ(ahead.Next(6000), Ahead::Step::kSeek);
}

TEST(KIVFrameAheadTest, AStoppedDecoderKeepsItsPicturesAndSeeksForAnyOther) {
    Ahead ahead(kDepth);
    ahead.Add(3 * kFrame, kFrame, 3);
    ahead.StopReadingAhead();
    EXPECT_EQ(ahead.Next(3 * kFrame), Ahead::Step::kIdle);
    ASSERT_NE(ahead.Find(3 * kFrame), nullptr);
    EXPECT_EQ(*ahead.Find(3 * kFrame), 3);
    EXPECT_EQ(ahead.Next(4 * kFrame), Ahead::Step::kSeek);
    ahead.Clear();
    ahead.Add(4 * kFrame, kFrame, 4);
    EXPECT_EQ(ahead.Next(4 * kFrame), Ahead::Step::kReadNext);
}

// Random play: mostly forward a frame at a time (as a show plays), with
// jumps ahead, seeks back (a clip taken again) and times past the end.
// After each request is served the asked frame is held, it is the right one,
// enough frames follow it, and forward play costs no seek.
TEST(KIVFrameAheadTest, RandomPlayAlwaysHoldsTheAskedFrameAndTheFramesAfterIt) {
    std::mt19937 random(46);
    for (int run = 0; run < 20; ++run) {
        Decoder decoder{static_cast<int>(20 + random() % 200)};
        Ahead ahead(kDepth);
        int64_t time = 0;
        for (int request = 0; request < 400; ++request) {
            const unsigned kind = random() % 20;
            const int64_t before = time;
            bool forward = false;
            if (kind == 0)
                time = 0;
            else if (kind == 1)
                time = int64_t(random() % unsigned(decoder.count + 10)) * kFrame + int64_t(random() % kFrame);
            else if (kind == 2)
                time += int64_t(kDepth + 2 + random() % 30) * kFrame;
            else {
                time += kFrame / 3 + int64_t(random() % kFrame);
                forward = true;
            }
            const int64_t last = (decoder.count - 1) * kFrame;
            const int64_t target = time > last ? last : time;
            const int seeksBefore = decoder.seeks;
            decoder.Serve(ahead, target);
            SCOPED_TRACE(testing::Message() << "run " << run << ", request " << request << " at " << target
                                            << " after " << before << ", " << decoder.count << " frames");
            const int* found = ahead.Find(target);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(*found, int(target / kFrame));
            const int after = decoder.count - 1 - *found;
            ASSERT_GE(int(ahead.Count()) - 1, std::min(after, int(kDepth)));
            ASSERT_LE(ahead.Count(), kDepth + 2);
            if (forward && before <= last && ahead.Count() > 0 && request > 0)
                EXPECT_EQ(decoder.seeks, seeksBefore) << "a seek while playing forward";
        }
    }
}

} // namespace
