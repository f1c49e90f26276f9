#pragma once

#include "moMediaRecord.h"
#include "roAlignedStorage.h"
#include "xCUnknown.h"

// A media buffer that plug-in renderers fill: the format record itself plus
// aligned storage, the time its content last changed and the row order.
// Reference counted from 1; deletes itself at 0. Answers no interface name.
class roBuffer2 : public moMediaRecord, public xCUnknown {
public:
    roBuffer2();
    ~roBuffer2() override;

    virtual int QueryInterface(const char* name, void** out);
    virtual int AddRef();
    virtual int Release();
    // The aligned bytes, null while there is no storage.
    virtual unsigned char* GetStorage();
    virtual const unsigned char* GetStorage() const;
    // Resizes without keeping the contents; 0 frees. 0, or -1 without memory.
    virtual int AllocateStorage(int size);
    virtual int StorageSize() const;
    // In the renderer's timescale; -1 = never dirtied.
    virtual long long DirtiedTime() const;
    virtual void SetDirtiedTime(long long time);

    void SetBufferIsUpsideDown(bool upsideDown) { m_upsideDown = upsideDown; }
    bool BufferIsUpsideDown() const { return m_upsideDown; }
    // Display size in 'moSQ' / 'moSH', stored without telling observers so a
    // buffer held read-only may still carry it.
    void SetPixelAspectCorrectedDimensions(int width, int height, float pixelAspect);
    void SetDisplayWidth(int width);
    void SetDisplayHeight(int height);
    int GetDisplayWidth() const;
    int GetDisplayHeight() const;

private:
    roAlignedStorage m_storage;
    long long m_dirtiedTime = -1;
    bool m_upsideDown = false;
};
