#pragma once

#include "SourceSDKGPUSourceHelper.h"
#include "roBuffer2.h"
#include "roXIOGLSharedVideoBuffer.h"

#include "corevideo/pxSurface.h"

class oglContext;
class zCritical;

// A render-engine buffer without processor storage whose picture is a surface shared with a
// plug-in. The OpenGL output device asks it ("roXIOGLSharedVideoBuffer") to draw the surface into
// one of the device's textures; everything there happens on the GPU, in a private context made on
// the first copy. The surface is rebound on the plug-in's thread while the device copies on its
// render thread: a lock keeps the surface from going during a copy.
class SourceSDKOGLVideoBuffer : public roBuffer2, public roXIOGLSharedVideoBuffer {
public:
    // 'vido', the size, 'rgb ', no surface yet.
    SourceSDKOGLVideoBuffer(int width, int height);

    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return roBuffer2::AddRef(); }
    int Release() override { return roBuffer2::Release(); }
    unsigned char* GetStorage() override { return nullptr; }
    const unsigned char* GetStorage() const override { return nullptr; }
    int AllocateStorage(int) override { return -1; }
    int StorageSize() const override { return -1; }
    int Concrete_QueryInterface(const char* name, void** out) override;
    // Only the device side copies.
    int SharedVideoBufferCopy(roBuffer2&) { return -1; }
    // Draws the surface into the destination's texture (0 when the destination has none): 0, or
    // -1 with no surface, an incomplete framebuffer or after disposal.
    int CopySurfaceToTexture(roBuffer& destination, oglContext* context) override;

    // Holds the surface (a use count, a retain and a read-only lock of its own) in place of the
    // current one.
    void updateSurface(pxSurfaceRef surface);
    pxSurfaceRef Surface();

private:
    ~SourceSDKOGLVideoBuffer() override;
    void give_up_surface();

    pxSurfaceRef m_surface = nullptr;
    zCritical* m_lock;
    oglContext* m_context = nullptr;
    unsigned m_framebuffer = 0;
    unsigned m_sourceTexture = 0;
    unsigned m_renderTexture = 0;
    bool m_disposed = false;
    // The surface picture last uploaded into the source texture.
    pxSurfaceRef m_uploadedSurface = nullptr;
    uint32_t m_uploadedSeed = 0;
    int m_renderWidth = 0, m_renderHeight = 0;
};

// The helper over the process's surface registry.
class SourceSDKGPUSourceHelper_Mac : public SourceSDKGPUSourceHelper {
public:
    SourceSDKGPUSourceHelper_Mac() = default;
    ~SourceSDKGPUSourceHelper_Mac() override;
    int Initialize(const HVP_VideoBuffer& frame) override;
    int GetWorkingBuffer(roBuffer2** out) override;
    int UpdateWorkingBufferFromSource(const HVP_VideoBuffer& frame) override;
    void ResetOutputDevice() override {}

private:
    pxSurfaceRef m_surface = nullptr;
    SourceSDKOGLVideoBuffer* m_working = nullptr;
};
