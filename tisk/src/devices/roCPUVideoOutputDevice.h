#pragma once

#include "roBufferGroup.h"
#include "roOutputDevice.h"
#include "roRenderer.h"

class roImageOperations;
class roXIDisplay;

// The buffer group of the render engine without the GPU: plain-memory buffers
// of the base group, and CPU output devices.
class roCPUVideoBufferGroup : public roBufferGroup {
public:
    // -22 for a zero width or height or no out place; -1 when the device's
    // memory cannot be had.
    int CreateOutputDevice(xIUnknown* host, const moMediaRecord& format, int flags,
                           roOutputDevice** out) override;
};

// A display's output device in plain memory. It is its own default mixer (a
// renderer part that shares the device's reference count): it copies, or
// scales and converts, its first input onto its output. A '2vuy' device shows
// its picture on the host's headless display five times a second.
class roCPUVideoOutputDevice : public roOutputDevice {
public:
    static constexpr long long kPresentInterval = 200000; // microseconds

    explicit roCPUVideoOutputDevice(xIUnknown* host);
    ~roCPUVideoOutputDevice() override;

    // Takes the format and allocates the picture: false when memory runs out.
    bool Initialize(const moMediaRecord& format);

    void Clear() override {}
    void Present() override;
    int ReadOutput(void* destination, int size, int* outSize) override;
    int TransformReadableOutput(const moMediaRecord& format) override;
    roRenderer* DefaultMixerRenderer() override;
    roRenderer* GetSceneRenderer() override { return nullptr; }

    // The mixer's work.
    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings);
    static int ClassID();

protected:
    // Microseconds of the clock that paces the headless display.
    virtual long long now_us();

private:
    class Mixer;

    roXIDisplay* m_display = nullptr;
    moMediaRecord m_transform;
    bool m_hasTransform = false;
    roImageOperations* m_ops;
    long long m_lastPresent = 0;
    Mixer* m_mixer;
};
