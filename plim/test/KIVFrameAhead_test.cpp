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
    int loopSeeks = 0;
    int reads = 0;
    // Runs steps until the queue is idle (or a bound a correct queue never reaches).
    void Serve(Ahead& ahead, int64_t time) {
        for (int guard = 0; guard < 1000; ++guard) {
            ahead.DropBefore(time);
            const Ahead::Step step = ahead.Next(time);
            if (step == Ahead::Step::kIdle) return;
            const bool loop = step == Ahead::Step::kSeekLoop || step == Ahead::Step::kReadNextLoop;
            if (step == Ahead::Step::kSeek) {
                ++seeks;
                ahead.Clear();
                next = static_cast<int>(time / kFrame);
                if (next >= count) next = count - 1;
            }
            if (step == Ahead::Step::kSeekLoop) {
                ++loopSeeks;
                next = static_cast<int>(ahead.LoopStart() / kFrame);
                if (next >= count) next = count - 1;
            }
            ++reads;
            if (next >= count) {
                if (loop)
                    ahead.MarkLoopEnd(ahead.LoopStart());
                else
                    ahead.MarkEnd();
            } else {
                if (loop)
                    ahead.AddToLoop(step == Ahead::Step::kSeekLoop, ahead.LoopStart(), next * kFrame, kFrame,
                                    next);
                else
                    ahead.Add(next * kFrame, kFrame, next);
                ++next;
            }
        }
        ADD_FAILURE() << "the queue never settled at " << time;
    }
};

// The frame a stream of count frames shows at a time: the last one past its end.
int64_t TargetOf(int64_t time, int count) {
    const int64_t last = (count - 1) * kFrame;
    return time > last ? last : time;
}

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

// A stream that loops plays from the loop's end on to its start: by the time
// the time goes back, the first frames of the loop are decoded (the asked
// frame is found before the decoder is asked for anything), each loop costs
// one seek to its start and none on the way, and every frame shown is the
// right one.
TEST(KIVFrameAheadTest, ALoopFindsItsStartDecodedWhenTheTimeGoesBack) {
    const struct Case {
        const char* what;
        int count;      // frames of the file
        int start, end; // the loop, in frames
        int64_t step;   // how far the time moves between requests
    } cases[] = {
        {"the whole file", 60, 0, 60, kFrame},
        {"from an in point to an out point", 60, 10, 30, kFrame},
        {"a loop shorter than the frames kept ahead", 60, 5, 7, kFrame},
        {"a loop longer than the file: its last frame holds", 20, 0, 25, kFrame},
        {"played faster than the clip's rate", 60, 0, 60, kFrame * 1001 / 1000},
        {"played slower than the clip's rate", 60, 8, 40, kFrame * 4 / 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder decoder{c.count};
        Ahead ahead(kDepth);
        const int64_t loopStart = c.start * kFrame, loopEnd = c.end * kFrame;
        ahead.SetLoop(loopStart, loopEnd);
        int wraps = 0;
        int64_t previous = -1;
        for (int64_t elapsed = loopStart; wraps < 4; elapsed += c.step) {
            const int64_t time = loopStart + (elapsed - loopStart) % (loopEnd - loopStart);
            const int64_t target = TargetOf(time, c.count);
            SCOPED_TRACE(testing::Message() << "at " << time << " after " << previous);
            if (previous >= 0 && target < previous) {
                ++wraps;
                // The frame is there before the decoder is asked for it.
                const int* ready = ahead.Find(target);
                ASSERT_NE(ready, nullptr) << "the loop's start was not decoded ahead";
                EXPECT_EQ(*ready, int(target / kFrame));
            }
            decoder.Serve(ahead, target);
            const int* found = ahead.Find(target);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(*found, int(target / kFrame));
            ASSERT_LE(ahead.Count(), kDepth + 2);
            ASSERT_LE(ahead.LoopCount(), kDepth);
            previous = target;
        }
        // The first seek opened the stream at the loop's start; the rest are one a loop (a
        // short loop's next start may be read already).
        EXPECT_EQ(decoder.seeks, 1);
        EXPECT_GE(decoder.loopSeeks, wraps);
        EXPECT_LE(decoder.loopSeeks, wraps + 1);
    }
}

// A loop that changes or ends while its start is held shows no frame of the
// old loop: the decoder read there, so playing on past the old end seeks, and
// a frame read for the old loop is not taken for the new one.
TEST(KIVFrameAheadTest, AChangedOrEndedLoopShowsOnlyTheFramesAsked) {
    const struct Case {
        const char* what;
        int start, end; // the new loop, in frames; -1 for none
        int resume;     // where the time goes next, in frames
    } cases[] = {
        {"the loop ends: on past its old end", -1, -1, 20},
        {"another loop: back to its start", 12, 20, 12},
        {"another loop: on past the old end", 12, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoder decoder{40};
        Ahead ahead(kDepth);
        ahead.SetLoop(0, 20 * kFrame);
        for (int f = 0; f < 20; ++f)
            decoder.Serve(ahead, f * kFrame);
        ASSERT_GT(ahead.LoopCount(), 0u);
        // A frame decoded for the old loop arrives after the change: it is dropped.
        EXPECT_TRUE(ahead.SetLoop(c.start * kFrame, c.end * kFrame));
        EXPECT_FALSE(ahead.SetLoop(c.start * kFrame, c.end * kFrame));
        EXPECT_EQ(ahead.LoopCount(), 0u);
        ahead.AddToLoop(true, 0, 0, kFrame, 0);
        EXPECT_EQ(ahead.LoopCount(), 0u);
        for (int f = c.resume; f < c.resume + 12; ++f) {
            SCOPED_TRACE(f);
            decoder.Serve(ahead, f * kFrame);
            const int* found = ahead.Find(f * kFrame);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(*found, f);
        }
    }
}

// Random play over random loops, some changed or ended on the way, with jumps:
// after each request the asked frame is held and right, and whenever forward
// play went back from the loop's last frame to its start, that frame was
// decoded ahead.
TEST(KIVFrameAheadTest, RandomPlayOverLoopsHoldsTheAskedFrameAndPreparesEachStart) {
    std::mt19937 random(71);
    for (int run = 0; run < 20; ++run) {
        Decoder decoder{static_cast<int>(10 + random() % 120)};
        Ahead ahead(kDepth);
        int64_t start = 0, end = 0, time = 0;
        const auto newLoop = [&] {
            start = int64_t(random() % unsigned(decoder.count)) * kFrame;
            end = start + int64_t(1 + random() % unsigned(decoder.count + 5)) * kFrame;
            ahead.SetLoop(start, end);
            time = start;
        };
        newLoop();
        int64_t target = -1;
        for (int request = 0; request < 500; ++request) {
            const unsigned kind = random() % 40;
            const int64_t before = target;
            bool wrapped = false;
            if (kind == 0) {
                newLoop();
            } else if (kind == 1) {
                time = start + int64_t(random() % unsigned(end - start));
            } else {
                const int64_t next = time + kFrame / 2 + int64_t(random() % kFrame);
                wrapped = next >= end;
                time = wrapped ? start + (next - end) % (end - start) : next;
            }
            target = TargetOf(time, decoder.count);
            SCOPED_TRACE(testing::Message() << "run " << run << ", request " << request << " at " << target
                                            << " after " << before << ", loop " << start << " to " << end
                                            << ", " << decoder.count << " frames");
            const int64_t lastOfLoop = TargetOf(end - 1, decoder.count) / kFrame * kFrame;
            if (wrapped && before >= lastOfLoop && target < before) {
                const int* ready = ahead.Find(target);
                ASSERT_NE(ready, nullptr) << "the loop's start was not decoded ahead";
                EXPECT_EQ(*ready, int(target / kFrame));
            }
            decoder.Serve(ahead, target);
            const int* found = ahead.Find(target);
            ASSERT_NE(found, nullptr);
            ASSERT_EQ(*found, int(target / kFrame));
            ASSERT_LE(ahead.Count(), kDepth + 2);
        }
    }
}

} // namespace
