#pragma once

#include "xCUnknown.h"

class moMediaRecord;
class roBuffer2;

// The buffer factory handed to plug-in renderers. It keeps no pool: every
// buffer it makes belongs to the caller (one reference).
class roBufferGroup2 : public xCUnknown {
public:
    roBufferGroup2();
    ~roBufferGroup2() override;

    // Calls allocate_buffer; the third argument is passed along, unused.
    virtual int CreateBuffer(const moMediaRecord& format, int sampleCount, int unused, roBuffer2** out);
    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    // -1 for a format of size 0 (nothing made), or the storage's own error.
    virtual int allocate_buffer(const moMediaRecord& format, int sampleCount, int unused, roBuffer2** out);

    // Identical to roUtils::CalculateBufferSize.
    static int calculate_buffer_size(const moMediaRecord& format, int sampleCount);
};
