#pragma once

#include "zRecord.h"
#include "zString.h"

#include <vector>

// What the movie-writer plug-ins offer for QuickTime streams (asked of the
// output library with moFiles::QueryInterface, which adds a reference):
// movies that play an RTSP stream, and reference movies over several.
class moXIQuickTimeUtils {
public:
    static constexpr const char* kName = "moXIQuickTimeUtils";

    // One stream of a reference movie: its RTSP address and media record.
    struct Reference {
        zString url;
        zRecord media;
    };

    virtual void Release() = 0;
    // A movie at the path that plays the RTSP address; the video track
    // record is optional. 0 or the writer's error.
    virtual int CreateRTSPMovie(const char* url, const char* path, zRecord& result, const zRecord* videoTrack) = 0;
    virtual int CreateReferenceMovie(const std::vector<Reference>& references, const char* path) = 0;

protected:
    virtual ~moXIQuickTimeUtils() = default;
};
