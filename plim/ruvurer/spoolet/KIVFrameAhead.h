#pragma once

// The pictures a video stream decoded ahead of the time it was last asked
// for, in presentation order, and what the decoder should do next to keep a
// few frames ahead. Only bookkeeping: the decoder and the locks stay with the
// caller, so it is tested on its own.
//
// A stream that loops also keeps the first frames of its loop: once the
// pictures held reach the loop's end, the decoder seeks to the loop's start
// and reads a few frames there, so that the time going back to the start
// finds its pictures decoded instead of waiting for a seek.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

template <typename Picture> class KIVFrameAhead {
public:
    enum class Step {
        kIdle,         // the asked frame and enough after it are here (or nothing more can come)
        kSeek,         // the asked time is not near what is held: seek and read there
        kReadNext,     // read the frame after the last one held
        kSeekLoop,     // seek to the loop's start and read its first frame (then AddToLoop)
        kReadNextLoop, // read the frame after the last one held of the loop's start (AddToLoop)
    };

    explicit KIVFrameAhead(size_t depth) : fDepth(depth == 0 ? 1 : depth) {}

    // The next decoder step for the asked time. A time well past what is held
    // is sought rather than decoded to, frame by frame.
    Step Next(int64_t time) const {
        if (time == fFailedAt) return Step::kIdle;
        const Step step = next_for_time(time);
        if (step != Step::kIdle || !reaches_loop_end() || time < fLoopStart || time >= fLoopEnd || fHeadDone)
            return step;
        if (fHead.empty()) return Step::kSeekLoop;
        if (fHead.size() >= fDepth || fHead.back().end >= fLoopEnd) return Step::kIdle;
        return fReading == Reading::kHead ? Step::kReadNextLoop : Step::kSeekLoop;
    }

    // The picture shown at the time, or null when none held covers it.
    const Picture* Find(int64_t time) const {
        if (const Picture* found = find_in(fFrames, time)) return found;
        return find_in(fHead, time);
    }
    // The latest picture that starts at or before the time; null for none.
    const Picture* LatestBefore(int64_t time) const {
        const Picture* found = nullptr;
        for (const Entry& e : fFrames)
            if (e.start <= time) found = &e.picture;
        return found;
    }

    // Pictures that ended before the time are no longer wanted; the last one
    // stays, so a time past the end still has its picture. A time that went
    // back to the loop's start plays on from the frames read there.
    void DropBefore(int64_t time) {
        if (!fHead.empty() && !find_in(fFrames, time) && fHead.front().start <= time &&
            time < fHead.back().end) {
            fFrames = std::move(fHead);
            fHead.clear();
            fAtEnd = fHeadEnded;
            fReading = fReading == Reading::kHead ? Reading::kFrames : Reading::kNone;
            fFailedAt = -1;
            fHeadEnded = false;
            fHeadDone = false;
        }
        while (fFrames.size() > 1 && fFrames.front().end <= time)
            fFrames.pop_front();
    }
    // A seek starts over.
    void Clear() {
        fFrames.clear();
        fAtEnd = false;
        fReading = Reading::kFrames;
        fFailedAt = -1;
        clear_head();
    }
    // A picture read after the last one held (after a seek: the first).
    void Add(int64_t start, int64_t duration, Picture picture) {
        // A decoder that answers the same or an earlier frame again has nothing further.
        if (!fFrames.empty() && start < fFrames.back().end) {
            fAtEnd = true;
            return;
        }
        fFrames.push_back({start, start + (duration > 0 ? duration : 1), std::move(picture)});
        fFailedAt = -1;
    }
    // The decoder has nothing after the last picture held.
    void MarkEnd() { fAtEnd = true; }
    // The decoder went away: what is held still shows, anything else is sought.
    void StopReadingAhead() { fReading = Reading::kNone; }
    // Reading for the time failed: it is not tried again until another time is asked.
    void MarkFailed(int64_t time) { fFailedAt = time; }
    size_t Count() const { return fFrames.size(); }
    bool AtEnd() const { return fAtEnd; }

    // The stream's loop, [start, end); an end not after the start: no loop.
    // False when it was the loop already.
    bool SetLoop(int64_t start, int64_t end) {
        if (end <= start) start = end = -1;
        if (start == fLoopStart && end == fLoopEnd) return false;
        fLoopStart = start;
        fLoopEnd = end;
        clear_head();
        return true;
    }
    int64_t LoopStart() const { return fLoopStart; }
    // A picture of a loop step; first after kSeekLoop. Taken only while the
    // loop that step was for (its start) is still the stream's.
    void AddToLoop(bool first, int64_t loopStart, int64_t start, int64_t duration, Picture picture) {
        if (loopStart != fLoopStart || fLoopEnd < 0 ||
            (!first && (fReading != Reading::kHead || fHead.empty())))
            return;
        if (first) {
            clear_head();
            fReading = Reading::kHead;
        }
        if (start >= fLoopEnd || (!fHead.empty() && start < fHead.back().end)) {
            // Past the loop, or nothing further: the decoder no longer follows what is held.
            fHeadDone = true;
            fHeadEnded = start < fLoopEnd;
            if (start >= fLoopEnd) fReading = Reading::kNone;
            return;
        }
        fHead.push_back({start, start + (duration > 0 ? duration : 1), std::move(picture)});
    }
    // A loop step that read nothing: the file ends there, or it failed.
    void MarkLoopEnd(int64_t loopStart) {
        if (loopStart != fLoopStart) return;
        fHeadDone = true;
        fHeadEnded = true;
    }
    size_t LoopCount() const { return fHead.size(); }

private:
    struct Entry {
        int64_t start;
        int64_t end;
        Picture picture;
    };
    // What the decoder's next read gives: the frame after the pictures held,
    // the frame after the loop's first ones, or nothing known.
    enum class Reading { kFrames, kHead, kNone };

    static bool contains(const Entry& e, int64_t time) { return e.start <= time && time < e.end; }
    static const Picture* find_in(const std::deque<Entry>& frames, int64_t time) {
        for (const Entry& e : frames)
            if (contains(e, time)) return &e.picture;
        return nullptr;
    }
    bool looping() const { return fLoopEnd > fLoopStart; }
    // The pictures held go as far as the loop plays: nothing after them is wanted.
    bool reaches_loop_end() const {
        return looping() && !fFrames.empty() && (fAtEnd || fFrames.back().end >= fLoopEnd);
    }
    void clear_head() {
        fHead.clear();
        fHeadEnded = false;
        fHeadDone = false;
    }

    Step next_for_time(int64_t time) const {
        const bool follows = fReading == Reading::kFrames;
        if (fFrames.empty() || time < fFrames.front().start) return Step::kSeek;
        const Entry& last = fFrames.back();
        // Within a loop that the pictures held reach the end of.
        const bool complete = reaches_loop_end() && time < fLoopEnd;
        if (time >= last.end) {
            if (fAtEnd || complete) return Step::kIdle;
            if (!follows) return Step::kSeek;
            const int64_t span = last.end - last.start;
            const int64_t reach = span > 0 ? static_cast<int64_t>(fDepth) * span : 0;
            return time - last.end < reach ? Step::kReadNext : Step::kSeek;
        }
        if (fAtEnd || !follows) return find_in(fFrames, time) ? Step::kIdle : Step::kSeek;
        if (complete) return Step::kIdle;
        size_t after = 0;
        for (auto it = fFrames.rbegin(); it != fFrames.rend() && !contains(*it, time); ++it)
            ++after;
        return after < fDepth ? Step::kReadNext : Step::kIdle;
    }

    size_t fDepth;
    std::deque<Entry> fFrames;
    bool fAtEnd = false;
    Reading fReading = Reading::kFrames;
    int64_t fFailedAt = -1;
    // The loop, and the first frames read at its start.
    int64_t fLoopStart = -1;
    int64_t fLoopEnd = -1;
    std::deque<Entry> fHead;
    bool fHeadEnded = false; // the decoder had nothing after the last of them
    bool fHeadDone = false;  // nothing more is read for them
};
