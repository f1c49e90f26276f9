#pragma once

#include "moClock.h"
#include "roBuffer.h"

#include <cstdint>

class roRenderer;

// The render target of a render session and what shows the result: the buffer
// the last instructions of a chain draw into (buffer id -1), shown by the device
// and read back for recording and streaming. Every operation has a harmless
// default here; -28 answers mean the device does not support the request.
//
// Pass operations (BeginCue .. EndUse, Present, FinishDrawingOnDevice) and the
// read-back requests run on the thread of the ticker that renders into the device,
// under its lock; Show, Hide, Resize and SetDisplayFlags come from other threads
// under that same lock.
class roOutputDevice : public roBuffer {
public:
    // Display flag: present in step with the display refresh.
    static constexpr uint32_t kSyncToRefresh = 2;
    static constexpr int kErrUnsupported = -28;

    roOutputDevice();
    ~roOutputDevice() override;

    virtual void BeginUse(const mo_time_rec& tick);
    // readBack: the output will be read back after this pass.
    virtual void EndUse(bool readBack);
    virtual void BeginCue();
    virtual void EndCue();
    virtual void Show();
    virtual void Hide();
    virtual bool IsHidden();
    virtual void Present();
    virtual void Start();
    virtual void Stop();
    virtual void FinishDrawingOnDevice(roBuffer* buffer);
    // flags = set | (flags without clear)
    virtual void SetDisplayFlags(uint32_t set, uint32_t clear);
    // Index 0 (or less) is the device's own format.
    virtual bool GetPreferredOutputFormat(moMediaRecord& format, int index);
    virtual int ReadOutput(void* destination, int size, int* outSize);
    virtual int BeginReadOutput(void* destination, int size, int* outSize, int* token);
    virtual int CompleteOutput(void* destination, int token);
    virtual bool IsAsyncReadOutputSupported();
    // 0 when read-back data will come in this format from now on.
    virtual int TransformReadableOutput(const moMediaRecord& format);
    // What a read-back would give now, as a stamp: a read made under the same stamp as an
    // earlier one gives the same bytes (a new picture, size or read-back format changes it).
    // -1 when the device cannot tell; every read then reads back.
    virtual long long ReadableOutputStamp();
    virtual void FreeTransformOutputResources();
    virtual int Resize(const moMediaRecord& format);
    virtual roRenderer* DefaultMixerRenderer();
    virtual roRenderer* GetSceneRenderer();

    // Ticks that passed without a pass on this device before tick; 0 when the
    // device was never used.
    long long ticks_to_skip(const mo_time_rec& tick) const;

    const mo_time_rec& CurrentUseTick() const { return m_currentUse; }
    uint32_t DisplayFlags() const { return m_displayFlags; }

protected:
    mo_time_rec m_currentUse;
    uint32_t m_displayFlags = 0;
};
