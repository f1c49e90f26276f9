#include "KIVMediaPlayerSegment.h"

#include "KIVMediaPlayer.h"
#include "moReplayManifest.h"

KIVMediaPlayerSegment::KIVMediaPlayerSegment(const char* path, moReplaySegment* replaySegment,
                                             const zRecord& settings)
    : fReplaySegment(replaySegment), fPlayer(KIVMediaPlayer::Create(path, settings)), fPath(path) {
    if (fReplaySegment) fReplaySegment->AddRef();
}

KIVMediaPlayerSegment::~KIVMediaPlayerSegment() {
    delete fPlayer;
    if (fReplaySegment) fReplaySegment->Release();
}
