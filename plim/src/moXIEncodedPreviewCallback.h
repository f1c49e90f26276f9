#pragma once

#include "xIUnknown.h"

class moMediaRecord;

// Answered (as "moXIEncodedPreviewCallback") by the program display's device:
// an encoder hands it decoded pictures of what it sends, to be shown over the
// program picture while a preview runs.
class moXIEncodedPreviewCallback : public xIUnknown {
public:
    enum : int {
        kFormat = 1, // data: the preview's moMediaRecord
        kStart = 2,
        kStop = 3,
    };
    // 0 when the display can show pictures of that format.
    virtual int NegotiateFormat(const moMediaRecord& format) = 0;
    virtual int DeliverBuffer(const void* pixels, unsigned size, const moMediaRecord& format, long long time) = 0;
    virtual int StatusMessage(int message, const void* data, unsigned size) = 0;
};
