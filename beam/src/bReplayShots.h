#pragma once

#include <map>

class bTheaterShow;
class moClock;
class moReplayManifest;
class moReplaySegmentSet;
class zString;
template <class T> class zList;

// Per replay manifest (one reference each), the segments that replay shots
// still use (one reference each, in a set made on the heap).
typedef std::map<moReplayManifest*, moReplaySegmentSet*> bReplaySegmentMap;

// Housekeeping of instant-replay recordings: which segments the replay shots
// of a show still need, and deleting the others to free disk space. The two
// calls may run on different threads; the map is handed over whole.
class bReplayShots {
public:
    // Fills the map: the manifests of the paths given (when given) and of
    // the replay shots, each with the segments the shots' play positions and
    // media-in to media-out spans need. With paths, only replay shots of
    // those manifests count. Always 0.
    static int GetUnusedReplaySegments(moClock* clock, bTheaterShow& show, const zList<zString>* paths,
                                       bReplaySegmentMap& map);
    // Deletes every segment of the map's manifests that no shot needs, no one
    // else holds and that ended at or before time (manifest units; -1: any),
    // then releases everything the map holds. The caller empties the map. 0.
    static int RemoveReplaySegments(bReplaySegmentMap& map, long long time);
};
