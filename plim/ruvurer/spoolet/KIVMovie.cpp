#include "KIVMovie.h"

#include "KIVAudioStream.h"
#include "KIVMediaPlayer.h"
#include "KIVMediaPlayerSegment.h"
#include "KIVVideoStream.h"
#include "moMediaIDs.h"
#include "moPlim.h"
#include "zBoot.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zFSPath.h"
#include "zThread.h"

#include <atomic>

#include <cstring>

namespace {

constexpr unsigned kMaxCachedSegments = 6;

// The background openers and releasers still alive. They run movie and reader
// code until their last release, so they must be gone before the libraries'
// modules stop (zBoot::Shutdown, at a program's quit) and before this code's
// statics go at exit.
std::atomic<int> gWorkers{0};

struct Worker {
    Worker() { ++gWorkers; }
    ~Worker() { --gWorkers; }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
};

void WaitForWorkers(int seconds) {
    for (int i = 0; i < seconds * 100 && gWorkers.load() > 0; ++i)
        zThread::MicroSleep(10000);
}

// This module starts when the plug-in loads after the boot (or at the boot,
// after the output library's), so it is stopped before the libraries whose
// code the workers run. The plug-in loader never unloads code, so the stop
// function stays valid until Shutdown calls it.
void StartModule() {
    zBoot::Depends(moPlim::kCode, moPlim::boot_Module);
}

void StopModule() {
    // An opener indexes a whole file: on a busy machine that takes a while.
    WaitForWorkers(60);
}

zBoot gSpooletBoot(StartModule, StopModule, 0x73706F6C); // 'spol'

// For a program that exits without Shutdown.
struct WorkersDrain {
    ~WorkersDrain() { WaitForWorkers(10); }
} gDrain;

// Drops one reference on a thread of its own, so that a final release (which
// stops a decoding thread and frees readers) never holds up the caller.
class zRefReleaserThread : public zThreadMain {
public:
    explicit zRefReleaserThread(zRefCount* object) : fObject(object) { fObject->AddRef(); }
    int Main(int, char const**) override {
        fObject->Release();
        return 0;
    }

private:
    zRefCount* fObject;
    Worker fWorker;
};

// Hands the caller's reference to a releaser thread (released here when no
// thread can be made).
void ReleaseOnThread(const char* name, zRefCount* object) {
    if (!object) return;
    zRefReleaserThread* main = new zRefReleaserThread(object);
    object->Release();
    if (!zThread::Factory(name, main, zThread::kDeleteMain | zThread::kSelfDelete, 4)) {
        // No thread: Main never ran and the main is gone; release the reference it held here.
        object->Release();
    }
}

// Opens the segment at a time (and, with prefetch, its neighbours) in the background.
class AddMediaPlayerToCacheThread : public zThreadMain {
public:
    AddMediaPlayerToCacheThread(KIVMovie* movie, int64_t time, int prefetch)
        : fMovie(movie), fTime(time), fPrefetch(prefetch) {
        fMovie->AddRef();
    }
    int Main(int, char const**) override {
        KIVMediaPlayerSegment* segment = nullptr;
        fMovie->add_media_player_to_cache_by_time(fTime, &segment);
        if (segment) {
            if (fPrefetch == 1) fMovie->cache_prev_next_segment(segment);
            segment->Release();
        }
        fMovie->Release();
        return 0;
    }

private:
    KIVMovie* fMovie;
    int64_t fTime;
    int fPrefetch;
    Worker fWorker;
};

int64_t Convert(int64_t value, int64_t from, int64_t to) {
    if (value == -1 || from == 0) return value;
    return static_cast<int64_t>(static_cast<double>(value) / static_cast<double>(from) *
                                static_cast<double>(to));
}

} // namespace

KIVMovie::KIVMovie(const zRecord& settings, moAppFunctions& app)
    : fCacheLock(zCritical::Factory(0)), fLoadingLock(zCritical::Factory(0)), fApp(app) {
    fSettings.Copy(settings, true, false);
}

KIVMovie::~KIVMovie() {
    unload_segment_cache();
    {
        zAutoCritical lock(fLoadingLock);
        fLoading.RemoveAll();
    }
    if (fManifest) {
        fManifest->UnRegisterPlayer(this);
        moReplayManifest::ReleaseManifest(fManifest);
        fManifest = nullptr;
    }
    delete fLoadingLock;
    delete fCacheLock;
}

int KIVMovie::Initialize(const char* path) {
    fPath = path ? path : "";
    // The manifest test is exact: "x.HREPLAY" is opened as a media file (and fails).
    const char* extension = zFSPath::GetExtension(fPath.Str(), -1);
    KIVMediaPlayerSegment* segment = nullptr;
    if (extension && std::strcmp(extension, "hreplay") == 0) {
        fManifest = moReplayManifest::GetManifest(fPath.Str());
        if (fManifest->Read() != 0) {
            moReplayManifest::ReleaseManifest(fManifest);
            fManifest = nullptr;
            return kiv_result::kOpenFailed;
        }
        fManifest->RegisterPlayer(this);
        media_player_segment_by_time(-1, kiv_seek::kSynchronous, &segment);
        if (!segment) return kiv_result::kOpenFailed;
    } else {
        media_player_segment_by_time(-1, kiv_seek::kSynchronous, &segment);
        if (!segment) return kiv_result::kOpenFailed;
        fVideoDuration = segment->Player()->VideoDuration();
        fAudioDuration = segment->Player()->AudioDuration();
    }
    KIVMediaPlayer* player = segment->Player();
    if (player->HasVideo()) {
        player->FillVideoDescription(fVideoFormat);
        fHasVideo = 1;
    }
    if (player->HasAudio()) fHasAudio = 1;
    fAudioFormat.SetInt32(kMoType, static_cast<int>(kMoAudio));
    fAudioFormat.SetInt64(kMoTimescale, 44100);
    fAudioFormat.SetInt32(kMoSampleRate, 44100);
    fAudioFormat.SetInt32(kMoChannels, 2);
    fAudioFormat.SetInt32(kMoBitsPerSample, 16);
    segment->Release();
    return 0;
}

unsigned KIVMovie::CountTracks() const {
    return static_cast<unsigned>(fHasVideo + fHasAudio);
}

int KIVMovie::TrackInformation(unsigned index, moMediaRecord& out) {
    const int video = fHasVideo ? 0 : -1;
    const int audio = fHasAudio ? (fHasVideo ? 1 : 0) : -1;
    if (static_cast<int>(index) == video)
        out = fVideoFormat;
    else if (static_cast<int>(index) == audio)
        out = fAudioFormat;
    return 0;
}

int KIVMovie::CreateReadStream(unsigned index, moStream** out) {
    if (!out) return moMovie::kErrBadArgument;
    const int video = fHasVideo ? 0 : -1;
    const int audio = fHasAudio ? (fHasVideo ? 1 : 0) : -1;
    if (static_cast<int>(index) == video) {
        moMediaRecord format(fVideoFormat);
        format.SetBool(kMoSequence, true);
        *out = new KIVVideoStream(fPath.Str(), format, this, fApp);
        return 0;
    }
    if (static_cast<int>(index) == audio) {
        moMediaRecord format(fAudioFormat);
        format.SetBool(kMoSequence, true);
        *out = new KIVAudioStream(fPath.Str(), format, this);
        return 0;
    }
    return kiv_result::kOpenFailed;
}

int KIVMovie::GetDescription(zRecord& out) {
    out.SetCString("url", fPath.Str());
    if (fHasVideo) out.SetInt32(kMoVideoTracks, 1);
    if (fHasAudio) out.SetInt32(kMoAudioTracks, 1);
    return 1;
}

int KIVMovie::GetFileExtension(unsigned which, zString& out) {
    if (which != 0) return 0;
    out = "mp4";
    return 1;
}

int KIVMovie::QueryInterface(const char* name, void** out) {
    return Concrete_QueryInterface(name, out);
}

int KIVMovie::Concrete_QueryInterface(const char* name, void** out) {
    if (CompareInterfaceName(name, "moReplayManifestPlayer_XI"))
        return GetInterface(static_cast<moReplayManifestPlayer_XI*>(this), out);
    return moMovie::Concrete_QueryInterface(name, out);
}

void KIVMovie::ReleaseUnusedSegments() {
    unload_segment_cache();
}

moReplaySegment* KIVMovie::ManifestSegment(int64_t time) {
    if (!fManifest) return nullptr;
    return time == -1 ? fManifest->GetFirstSegment() : fManifest->GetSegmentByTime(time);
}

void KIVMovie::StartOpener(const char* name, int64_t time, int prefetch) {
    // The opener holds a reference to the movie until it ends; with no thread it never runs.
    if (!zThread::Factory(name, new AddMediaPlayerToCacheThread(this, time, prefetch),
                          zThread::kDeleteMain | zThread::kSelfDelete, 4))
        Release();
}

int KIVMovie::media_player_segment_by_time(int64_t time, unsigned flags, KIVMediaPlayerSegment** out) {
    *out = nullptr;
    media_player_segment_from_cache(time, out);
    if (*out) {
        cache_prev_next_segment(*out);
        return 0;
    }
    if (!fManifest) return kiv_result::kOpenFailed;
    if (flags & kiv_seek::kSynchronous) {
        const int result = add_media_player_to_cache_by_time(time, out);
        if (*out) cache_prev_next_segment(*out);
        return result;
    }
    moReplaySegment* replay = ManifestSegment(time);
    if (!replay) return kiv_result::kNoSegment;
    replay->Release();
    StartOpener("media_player_segment_current", time, 1);
    return kiv_result::kSegmentLoading;
}

int KIVMovie::media_player_segment_from_cache(int64_t time, KIVMediaPlayerSegment** out) {
    *out = nullptr;
    if (fManifest) {
        if (time == -1) {
            if (moReplaySegment* first = fManifest->GetFirstSegment()) {
                time = first->Start();
                first->Release();
            }
        }
        zAutoCritical lock(fCacheLock);
        for (auto* e = fCache.Head(); e; e = e->Next()) {
            KIVMediaPlayerSegment* segment = e->Value();
            moReplaySegment* replay = segment->ReplaySegment();
            if (!replay || (replay->Start() <= time && time <= replay->Stop())) {
                fCache.RemoveEntry(e);
                fCache.Prepend(segment);
                segment->AddRef();
                *out = segment;
                break;
            }
        }
        return 0;
    }
    {
        zAutoCritical lock(fCacheLock);
        if (!fCache.IsEmpty()) {
            *out = fCache.First();
            (*out)->AddRef();
            return 0;
        }
    }
    // Opening indexes the whole file: never under the lock.
    auto* segment = new KIVMediaPlayerSegment(fPath.Str(), nullptr, fSettings);
    if (!segment->Player()) {
        segment->Release();
        return 0;
    }
    zAutoCritical lock(fCacheLock);
    if (!fCache.IsEmpty()) {
        // Another thread opened the file meanwhile: use the cached one.
        segment->Release();
        segment = fCache.First();
    } else {
        fCache.Append(segment);
    }
    segment->AddRef();
    *out = segment;
    return 0;
}

int KIVMovie::add_media_player_to_cache_by_time(int64_t time, KIVMediaPlayerSegment** out) {
    *out = nullptr;
    moReplaySegment* replay = ManifestSegment(time);
    if (!replay) return kiv_result::kNoSegment;
    const unsigned id = replay->Id();
    {
        zAutoCritical lock(fLoadingLock);
        if (fLoading.Contains(id)) {
            replay->Release();
            return kiv_result::kSegmentLoading;
        }
        fLoading.Append(id);
    }
    int result = 0;
    bool cached = false;
    {
        zAutoCritical lock(fCacheLock);
        for (auto* e = fCache.Head(); e; e = e->Next()) {
            if (e->Value()->ReplaySegment() && e->Value()->ReplaySegment()->Id() == id) {
                cached = true;
                break;
            }
        }
    }
    if (!cached) {
        zString path;
        fManifest->GetSegmentPath(replay, path);
        auto* segment = new KIVMediaPlayerSegment(path.Str(), replay, fSettings);
        if (segment->Player()) {
            KIVMediaPlayerSegment* dropped = nullptr;
            {
                zAutoCritical lock(fCacheLock);
                fCache.Prepend(segment);
                segment->AddRef();
                *out = segment;
                if (fCache.Count() > kMaxCachedSegments) dropped = fCache.RemoveLast();
            }
            if (dropped) ReleaseOnThread("media_player_segment_remove", dropped);
        } else {
            segment->Release();
            result = kiv_result::kNoSegment;
        }
    }
    {
        zAutoCritical lock(fLoadingLock);
        fLoading.Remove(id);
    }
    replay->Release();
    return result;
}

bool KIVMovie::IsCached(int64_t time) {
    KIVMediaPlayerSegment* found = nullptr;
    media_player_segment_from_cache(time, &found);
    if (!found) return false;
    found->Release();
    return true;
}

void KIVMovie::cache_prev_next_segment(KIVMediaPlayerSegment* segment) {
    if (!fManifest || !segment || !segment->ReplaySegment()) return;
    const int64_t start = segment->ReplaySegment()->Start();
    const int64_t stop = segment->ReplaySegment()->Stop();
    if (start != 0 && !IsCached(start - 1)) StartOpener("media_player_segment_previous", start - 1, 0);
    if (stop != fManifest->VideoDuration() && !IsCached(stop + 1))
        StartOpener("media_player_segment_next", stop + 1, 0);
}

void KIVMovie::unload_segment_cache() {
    zList<KIVMediaPlayerSegment*> dropped;
    {
        zAutoCritical lock(fCacheLock);
        dropped = std::move(fCache);
    }
    // Released outside the lock: a last release closes a player.
    dropped.RemoveAndReleaseAll();
}

int KIVMovie::CreateVideoStream(int64_t time, int64_t* start, int64_t* stop, unsigned flags,
                                KIVMediaPlayerVideoStream** out) {
    *out = nullptr;
    KIVMediaPlayerSegment* segment = nullptr;
    int status = 0;
    if (fManifest) {
        status = media_player_segment_by_time(time, flags, &segment);
        if (!segment) {
            *start = 0;
            *stop = 0;
            return status;
        }
        *start = segment->ReplaySegment() ? segment->ReplaySegment()->Start() : -1;
        *stop = segment->ReplaySegment() ? segment->ReplaySegment()->Stop() : -1;
    } else {
        media_player_segment_by_time(-1, kiv_seek::kSynchronous, &segment);
        *start = -1;
        *stop = -1;
        if (!segment) return 0;
    }
    *out = segment->Player()->CreateVideoStream(segment);
    segment->Release();
    return status;
}

int KIVMovie::CreateAudioStream(int64_t time, int64_t* start, int64_t* stop, unsigned flags,
                                KIVMediaPlayerAudioStream** out) {
    *out = nullptr;
    KIVMediaPlayerSegment* segment = nullptr;
    int status = 0;
    if (fManifest) {
        const int64_t videoScale = GetVideoTimeScale();
        const int64_t audioScale = GetAudioTimeScale();
        status = media_player_segment_by_time(Convert(time, audioScale, videoScale), flags, &segment);
        if (!segment) {
            *start = 0;
            *stop = 0;
            return status;
        }
        if (!segment->ReplaySegment()) {
            *start = -1;
            *stop = -1;
        } else {
            *start = Convert(segment->ReplaySegment()->Start(), videoScale, audioScale);
            *stop = Convert(segment->ReplaySegment()->Stop(), videoScale, audioScale);
        }
    } else {
        media_player_segment_by_time(-1, kiv_seek::kSynchronous, &segment);
        *start = -1;
        *stop = -1;
        if (!segment) return 0;
    }
    *out = segment->Player()->CreateAudioStream(segment);
    segment->Release();
    return status;
}

void KIVMovie::ReleaseVideoStream(KIVMediaPlayerVideoStream** stream) {
    if (!stream || !*stream) return;
    KIVMediaPlayerVideoStream* released = *stream;
    *stream = nullptr;
    ReleaseOnThread("KIVMovie_ReleaseVideoStream", released);
}

void KIVMovie::ReleaseAudioStream(KIVMediaPlayerAudioStream** stream) {
    if (!stream || !*stream) return;
    KIVMediaPlayerAudioStream* released = *stream;
    *stream = nullptr;
    ReleaseOnThread("KIVMovie_ReleaseAudioStream", released);
}

int64_t KIVMovie::GetVideoTimeScale() const {
    return fVideoFormat.AsInt64(kMoTimescale, 0);
}

int64_t KIVMovie::GetAudioTimeScale() const {
    return fAudioFormat.AsInt64(kMoTimescale, 0);
}

int64_t KIVMovie::GetVideoDuration() {
    return fManifest ? fManifest->VideoDuration() : fVideoDuration;
}

int64_t KIVMovie::GetAudioDuration() {
    if (!fManifest) return fAudioDuration;
    return Convert(fManifest->VideoDuration(), GetVideoTimeScale(), GetAudioTimeScale());
}
