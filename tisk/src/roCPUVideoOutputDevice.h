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

// A display's output device in plain memory. It is its own default mixer: it
// copies (or scales and converts) its first input onto its output. A '2vuy'
// device shows its picture on the host's headless display five times a second.
class roCPUVideoOutputDevice : public roOutputDevice, public roRenderer {
public:
    static constexpr long long kPresentInterval = 200000; // microseconds

    explicit roCPUVideoOutputDevice(xIUnknown* host);
    ~roCPUVideoOutputDevice() override;

    // One reference count for the device and its mixer part.
    int QueryInterface(const char* name, void** out) override {
        return roOutputDevice::QueryInterface(name, out);
    }
    int AddRef() override { return roOutputDevice::AddRef(); }
    int Release() override { return roOutputDevice::Release(); }

    // Takes the format and allocates the picture: false when memory runs out.
    bool Initialize(const moMediaRecord& format);

    void Clear() override {}
    void Present() override;
    int ReadOutput(void* destination, int size, int* outSize) override;
    int TransformReadableOutput(const moMediaRecord& format) override;
    roRenderer* DefaultMixerRenderer() override;
    roRenderer* GetSceneRenderer() override { return nullptr; }

    int Render(ro_render_plug* inputs, int inCount, ro_render_plug* outputs, int outCount,
               ro_render_settings& settings) override;
    int ClassID() override;

protected:
    // Microseconds of the clock that paces the headless display.
    virtual long long now_us();

private:
    roXIDisplay* m_display = nullptr;
    moMediaRecord m_transform;
    bool m_hasTransform = false;
    roImageOperations* m_ops;
    long long m_lastPresent = 0;
};
