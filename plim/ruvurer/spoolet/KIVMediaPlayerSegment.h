#pragma once

#include "zRefCount.h"
#include "zString.h"

class KIVMediaPlayer;
class moReplaySegment;
class zRecord;

// One openable piece of a movie: a replay segment's file, or the single
// media file of a movie without manifest. Opening indexes the whole file.
class KIVMediaPlayerSegment : public zRefCount {
public:
    // Opens the file at once; Player() is null when that failed.
    KIVMediaPlayerSegment(const char* path, moReplaySegment* replaySegment, const zRecord& settings);
    ~KIVMediaPlayerSegment() override;
    KIVMediaPlayerSegment(const KIVMediaPlayerSegment&) = delete;
    KIVMediaPlayerSegment& operator=(const KIVMediaPlayerSegment&) = delete;

    KIVMediaPlayer* Player() const { return fPlayer; }
    // Null for a single file.
    moReplaySegment* ReplaySegment() const { return fReplaySegment; }
    const zString& Path() const { return fPath; }

private:
    moReplaySegment* fReplaySegment;
    KIVMediaPlayer* fPlayer;
    zString fPath;
};
