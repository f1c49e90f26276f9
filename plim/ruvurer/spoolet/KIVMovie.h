#pragma once

#include "moMediaRecord.h"
#include "moMovie.h"
#include "moReplayManifest.h"
#include "zList.h"
#include "zString.h"

#include <cstdint>

class KIVMediaPlayerAudioStream;
class KIVMediaPlayerSegment;
class KIVMediaPlayerVideoStream;
class moAppFunctions;
class zCritical;

// A media file, or a replay recording read through its manifest, as a movie
// with at most one video and one audio track. A recording plays as one
// continuous movie: a segment's file is opened when a time inside it is
// asked for, at most six opened segments are kept, and the neighbours of the
// segment in use are opened ahead on background threads.
class KIVMovie : public moMovie, public moReplayManifestPlayer_XI {
public:
    KIVMovie(const zRecord& settings, moAppFunctions& app);

    // 0 when the movie can be played; -1 otherwise.
    int Initialize(const char* path);

    unsigned CountTracks() const override;
    int TrackInformation(unsigned index, moMediaRecord& out) override;
    int CreateReadStream(unsigned index, moStream** out) override;
    int GetDescription(zRecord& out) override;
    int GetFileExtension(unsigned which, zString& out) override;
    unsigned FormatID() const override { return 30; }
    const char* FormatName() const override { return "kiv"; }
    int QueryInterface(const char* name, void** out) override;
    int AddRef() override { return moMovie::AddRef(); }
    int Release() override { return moMovie::Release(); }
    int Concrete_QueryInterface(const char* name, void** out) override;

    // Called by the manifest when it deletes segments.
    void ReleaseUnusedSegments() override;

    // Player streams for the read streams. Status 0, -1 (no segment),
    // -1303 (none at that time or its file failed) or -1304 (being opened).
    int CreateVideoStream(int64_t time, int64_t* start, int64_t* stop, unsigned flags,
                          KIVMediaPlayerVideoStream** out);
    // Times in samples at the audio timescale.
    int CreateAudioStream(int64_t time, int64_t* start, int64_t* stop, unsigned flags,
                          KIVMediaPlayerAudioStream** out);
    // Clear the pointer; the final release happens on a thread of its own.
    void ReleaseVideoStream(KIVMediaPlayerVideoStream** stream);
    void ReleaseAudioStream(KIVMediaPlayerAudioStream** stream);
    int64_t GetVideoTimeScale() const;
    int64_t GetAudioTimeScale() const;
    int64_t GetVideoDuration();
    int64_t GetAudioDuration();

    const zString& Path() const { return fPath; }
    moAppFunctions& App() const { return fApp; }

    // Segment cache, also used by the background openers. Each out segment
    // carries one reference for the caller.
    int media_player_segment_by_time(int64_t time, unsigned flags, KIVMediaPlayerSegment** out);
    int media_player_segment_from_cache(int64_t time, KIVMediaPlayerSegment** out);
    int add_media_player_to_cache_by_time(int64_t time, KIVMediaPlayerSegment** out);
    void cache_prev_next_segment(KIVMediaPlayerSegment* segment);
    void unload_segment_cache();

private:
    ~KIVMovie() override;
    // The manifest's segment at time (-1: the first), with a reference; null when none.
    moReplaySegment* ManifestSegment(int64_t time);
    // Starts a detached thread that opens the segment at time.
    void StartOpener(const char* name, int64_t time, int prefetch);
    // Looks time up in the cache and lets the found reference go; true when cached.
    bool IsCached(int64_t time);

    zString fPath;
    moReplayManifest* fManifest = nullptr;
    zCritical* fCacheLock;
    zList<KIVMediaPlayerSegment*> fCache;
    zCritical* fLoadingLock;
    zList<unsigned> fLoading;
    moMediaRecord fVideoFormat;
    moMediaRecord fAudioFormat;
    int64_t fVideoDuration = 0;
    int64_t fAudioDuration = 0;
    unsigned char fHasVideo = 0;
    unsigned char fHasAudio = 0;
    zRecord fSettings;
    moAppFunctions& fApp;
};
