#include "bReplayShots.h"

#include "bChannelIterator.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "moMediaIDs.h"
#include "moReplayManifest.h"
#include "roTheater.h"
#include "zList.h"
#include "zString.h"
#include "zTable.h"

#include <cstring>

namespace {

// A microsecond value in the manifest's own units, truncated toward zero.
long long to_manifest_time(long long timescale, long long microseconds) {
    return static_cast<long long>(static_cast<double>(timescale) *
                                  (static_cast<double>(microseconds) / 1000000.0));
}

bool listed(const zList<zString>* paths, const char* url) {
    for (auto* e = paths->Head(); e; e = e->Next())
        if (std::strcmp(e->Value().Str(), url) == 0) return true;
    return false;
}

// The manifest of the path, read, with a reference for the caller; null
// when it cannot be read.
moReplayManifest* read_manifest(const char* path) {
    moReplayManifest* manifest = moReplayManifest::GetManifest(path);
    if (manifest->Read() == 0) return manifest;
    moReplayManifest::ReleaseManifest(manifest);
    return nullptr;
}

} // namespace

int bReplayShots::GetUnusedReplaySegments(moClock* clock, bTheaterShow& show, const zList<zString>* paths,
                                          bReplaySegmentMap& map) {
    if (paths) {
        for (auto* e = paths->Head(); e; e = e->Next()) {
            moReplayManifest* manifest = read_manifest(e->Value().Str());
            if (!manifest) continue;
            auto [at, added] = map.emplace(manifest, nullptr);
            if (added)
                at->second = new moReplaySegmentSet;
            else
                moReplayManifest::ReleaseManifest(manifest); // a path listed twice
        }
    }

    zTableAutoLockRead lock(show.Theater().Table());
    bShot shot;
    for (int n = 0; show.ShotAt(n, shot) == 0; ++n) {
        bChannelIterator it(shot);
        while (it._find_next()) {
            bShot::Channel& channel = it.Channel();
            zString url;
            if (!bShotUtils::ReplayAsset(show.AssetManager(), channel.AssetID(), &url)) continue;
            if (paths && !listed(paths, url.Str())) continue;
            long long position = -1, mediaIn = -1, mediaOut = -1;
            bShotUtils::GetShotFileMediaAttributesByChannel(clock, show, shot, channel, &position, &mediaIn,
                                                            &mediaOut, nullptr, nullptr, nullptr);
            moReplayManifest* manifest = read_manifest(url.Str());
            if (!manifest) continue;
            auto [at, added] = map.emplace(manifest, nullptr);
            if (added)
                at->second = new moReplaySegmentSet;
            else
                moReplayManifest::ReleaseManifest(manifest);

            // The marks in the manifest's units; media-out becomes an
            // absolute mark-out.
            const long long timescale = manifest->VideoFormat().AsInt64(kMoTimescale, 0);
            int64_t mark = to_manifest_time(timescale, position);
            int64_t markIn = to_manifest_time(timescale, mediaIn);
            int64_t markOut = mediaOut < 0
                                  ? to_manifest_time(timescale, -mediaOut)
                                  : manifest->VideoDuration() - to_manifest_time(timescale, mediaOut);
            manifest->AppendSegmentIDsByMarks(*at->second, position != -1 ? &mark : nullptr,
                                              mediaIn != -1 ? &markIn : nullptr, &markOut);
        }
    }
    return 0;
}

int bReplayShots::RemoveReplaySegments(bReplaySegmentMap& map, long long time) {
    for (auto& [manifest, keep] : map) {
        if (!manifest) continue;
        if (keep) {
            manifest->DeleteNonActiveSegments(*keep, time);
            delete keep; // releases the segments it still holds
        }
        moReplayManifest::ReleaseManifest(manifest);
    }
    return 0;
}
