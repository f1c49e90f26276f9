#pragma once

#include "xIUnknown.h"
#include "zPoint.h"

#include <vector>

// A capture session of a renderer mold's capture device, as far as its settings
// view uses it (reference counted). Main thread only.
class wiSession {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual bool HasConfigurationDialog() = 0;
    // Returns when the dialog closes.
    virtual void ShowConfigurationDialog() = 0;
    // False when the session lists no sizes.
    virtual bool SupportedCaptureSizes(std::vector<zPoint>& out) = 0;
    virtual zPoint CaptureSizeForQuality(int quality) = 0;
    virtual int QualityForCaptureSize(const zPoint& size) = 0;

protected:
    virtual ~wiSession() = default;
};

// "roXICaptureSessionLookup": what a renderer mold answers when its capture
// devices have sessions with settings of their own.
class roXICaptureSessionLookup : public xIUnknown {
public:
    static constexpr const char* kName = "roXICaptureSessionLookup";
    // The session of the device with this unique id, with a reference for the
    // caller; null when the mold has none for it.
    virtual wiSession* LookupCaptureSession(const char* uniqueID) = 0;
};
