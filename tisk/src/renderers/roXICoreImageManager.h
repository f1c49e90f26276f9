#pragma once

#include "xIUnknown.h"

struct _cig;
class oglContext;
class zRecord;

// One slot of an output device's filter-engine instances.
struct ro_coreimage_map {
    int rendererID = 0;
    _cig* instance = nullptr;
    long long lastUse = 0;      // microseconds, of the last borrow
    long long filterStamp = -1; // timestamp of the filter event last applied
    float projection[16] = {};
    int projectionWidth = 0, projectionHeight = 0;
    bool inUse = false;
    oglContext* context = nullptr;        // of the last borrow
    const zRecord* layerRecord = nullptr; // whose filters were last applied
};

// Answered (as "roXICoreImageManager") by the OpenGL output device: lends the
// filter-engine instances to the renderers that draw on it, one per frame.
class roXICoreImageManager : public xIUnknown {
public:
    static constexpr const char* kName = "roXICoreImageManager";
    // 0, or -1 when every slot is lent out.
    virtual int BorrowMap(int rendererID, const char* transitionName, oglContext* context,
                          ro_coreimage_map** out) = 0;
    // 0, or -22 without a map.
    virtual int ReturnMap(ro_coreimage_map* map) = 0;
};
