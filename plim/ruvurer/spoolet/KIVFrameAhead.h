#pragma once

// The pictures a video stream decoded ahead of the time it was last asked
// for, in presentation order, and what the decoder should do next to keep a
// few frames ahead. Only bookkeeping: the decoder and the locks stay with the
// caller, so it is tested on its own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

template <typename Picture> class KIVFrameAhead {
public:
    enum class Step {
        kIdle,     // the asked frame and enough after it are here (or nothing more can come)
        kSeek,     // the asked time is not near what is held: seek and read there
        kReadNext, // read the frame after the last one held
    };

    explicit KIVFrameAhead(size_t depth) : fDepth(depth == 0 ? 1 : depth) {}

    // The next decoder step for the asked time. A time well past what is held
    // is sought rather than decoded to, frame by frame.
    Step Next(int64_t time) const {
        if (time == fFailedAt) return Step::kIdle;
        if (fFrames.empty() || time < fFrames.front().start) return Step::kSeek;
        const Entry& last = fFrames.back();
        if (time >= last.end) {
            if (fAtEnd) return Step::kIdle;
            if (fStopped) return Step::kSeek;
            const int64_t span = last.end - last.start;
            const int64_t reach = span > 0 ? static_cast<int64_t>(fDepth) * span : 0;
            return time - last.end < reach ? Step::kReadNext : Step::kSeek;
        }
        if (fAtEnd || fStopped) return Find(time) ? Step::kIdle : Step::kSeek;
        size_t after = 0;
        for (auto it = fFrames.rbegin(); it != fFrames.rend() && !contains(*it, time); ++it)
            ++after;
        return after < fDepth ? Step::kReadNext : Step::kIdle;
    }

    // The picture shown at the time, or null when none held covers it.
    const Picture* Find(int64_t time) const {
        for (const Entry& e : fFrames)
            if (contains(e, time)) return &e.picture;
        return nullptr;
    }
    // The latest picture that starts at or before the time; null for none.
    const Picture* LatestBefore(int64_t time) const {
        const Picture* found = nullptr;
        for (const Entry& e : fFrames)
            if (e.start <= time) found = &e.picture;
        return found;
    }

    // Pictures that ended before the time are no longer wanted; the last one
    // stays, so a time past the end still has its picture.
    void DropBefore(int64_t time) {
        while (fFrames.size() > 1 && fFrames.front().end <= time)
            fFrames.pop_front();
    }
    // A seek starts over.
    void Clear() {
        fFrames.clear();
        fAtEnd = false;
        fStopped = false;
        fFailedAt = -1;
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
    void StopReadingAhead() { fStopped = true; }
    // Reading for the time failed: it is not tried again until another time is asked.
    void MarkFailed(int64_t time) { fFailedAt = time; }
    size_t Count() const { return fFrames.size(); }
    bool AtEnd() const { return fAtEnd; }

private:
    struct Entry {
        int64_t start;
        int64_t end;
        Picture picture;
    };
    static bool contains(const Entry& e, int64_t time) { return e.start <= time && time < e.end; }

    size_t fDepth;
    std::deque<Entry> fFrames;
    bool fAtEnd = false;
    bool fStopped = false;
    int64_t fFailedAt = -1;
};
