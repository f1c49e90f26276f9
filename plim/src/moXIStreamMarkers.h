#pragma once

#include "xIUnknown.h"

// "moXIStreamMarkers": the marked spans of a source's time, [start, end) in
// a timescale of their own (the pages of a document, the chapters of a movie).
class moXIStreamMarkers : public xIUnknown {
public:
    virtual ~moXIStreamMarkers() = default;
    virtual int CountMarkers() = 0;
    virtual int MarkerAt(int index, long long* start, long long* end, long long* timescale) = 0;
};
