#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAudioSample;
class CIndexer;
class CSubtitleSample;
class CVideoSample;

// A cursor over a whole index: positioned at a time, it hands out each
// track's samples in order, those before the position trimmed or marked not
// to be shown. The indexer must outlive it; one thread at a time.
class CIndexerTraverser : public CObject {
public:
    static constexpr int MaximumTracks = 32;

    explicit CIndexerTraverser(CIndexer* indexer);

    // Flags as CIndexer::Seek*.
    int Seek(double seconds, int flags);
    // A copy of the next sample with its bytes loaded; none past the indexed ones.
    int ReadVideoSample(int track, CVideoSample*& sample);
    int ReadAudioSample(int track, CAudioSample*& sample);
    int ReadSubtitleSample(int track, CSubtitleSample*& sample);
    int GetLongGop(int track, bool& value);

private:
    struct Cursor {
        int64_t position = 0;
        int32_t next = 0;
    };

    CIndexer* indexer;
    // The first video track's only.
    Cursor videoCursor;
    Cursor audioCursors[MaximumTracks];
    Cursor subtitleCursors[MaximumTracks];
};

} // namespace Orvelle::Kiv
