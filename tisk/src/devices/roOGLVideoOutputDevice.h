#pragma once

#include "roOutputDevice.h"
#include "roXIDisplaySnapshot.h"
#include "roXIDebugDisplay.h"
#include "roXIDOGLContext.h"
#include "roXIOGLTexture.h"
#include "roXISharableBufferCopier.h"

#include <atomic>
#include <string>

class oglContext;
class oglPbuffer;
class oglPixelFormat;
class roOGLReadPixelSession;
class roOGLSolSceneRenderer;
class roOGLEncodedViewDisplay;
class roCoreImageManager;
class roXIDisplay;
class roXIDOutputView_oglmac;

class roOGLVideoOutputDevice : public roOutputDevice {};

// The render engine's video output device on the GPU: the buffer a display's
// render session draws each frame into (the context's pbuffer), presented to
// its view and read back for the outputs. Made by the OpenGL buffer group, on
// screen in a view (host) or off screen.
class roOGLVideoOutputDevice_mac : public roOGLVideoOutputDevice,
                                   public roXIDOGLContext,
                                   public roXIDebugDisplay,
                                   public roXIDisplaySnapshot,
                                   public roXIOGLTexture,
                                   public roXISharableBufferCopier {
public:
    explicit roOGLVideoOutputDevice_mac(xIUnknown* host);
    ~roOGLVideoOutputDevice_mac() override;

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    // roBuffer
    unsigned char* Lock() override { return nullptr; }
    void Unlock() override {}
    void Clear() override;
    unsigned AllocatedSize() override;

    // roOutputDevice
    void BeginUse(const mo_time_rec& tick) override;
    void EndUse(bool readBack) override;
    void BeginCue() override;
    void EndCue() override;
    void Show() override;
    void Hide() override;
    void Present() override;
    void FinishDrawingOnDevice(roBuffer* buffer) override;
    void SetDisplayFlags(uint32_t set, uint32_t clear) override;
    bool GetPreferredOutputFormat(moMediaRecord& format, int index) override;
    int ReadOutput(void* destination, int size, int* outSize) override;
    int BeginReadOutput(void* destination, int size, int* outSize, int* token) override;
    int CompleteOutput(void* destination, int token) override;
    bool IsAsyncReadOutputSupported() override;
    int TransformReadableOutput(const moMediaRecord& format) override;
    long long ReadableOutputStamp() override;
    void FreeTransformOutputResources() override;
    int Resize(const moMediaRecord& format) override;
    roRenderer* DefaultMixerRenderer() override;
    roRenderer* GetSceneRenderer() override;

    // On screen: the host view makes the context.
    virtual int InitializeContext(int width, int height, int flags, oglContext** out,
                                  oglPixelFormat* surfaceFormat);
    // Off screen: a context of its own over a pbuffer, sharing with `share`.
    virtual int InitalizeRenderTarget(int width, int height, oglContext* share, oglPixelFormat* format);

    // roXIDOGLContext
    void AcquireCurrent() override;
    void ReleaseCurrent() override;
    void SwapBuffers() override;
    oglContext* GetContext() override { return m_context; }

    // roXIOGLTexture: the device has no texture of its own.
    unsigned GetTextureID() override { return 0; }
    bool HasTextureID() override { return false; }
    unsigned GetSurfaceTextureID() override { return 0; }
    oglPixelFormat* GetSurfaceFormat() override { return m_surfaceFormat; }
    bool isGPUBuffer() override { return false; }
    void SetGPUBuffer(bool) override {}
    void SetTextureUpsideDown(bool) override {}
    bool IsTextureUpsideDown() override { return false; }
    int GetUpdatedYUVasRGBTexture(unsigned*) override { return -1; }

    void SetDebugDisplayString(const char* text) override;
    int SaveSnapshot(const char* path) override;
    int CopySharableBuffer(roBuffer2& from, roBuffer& to) override;
    int SharedVideoBufferCopy(roBuffer2& from, roBuffer& to) { return CopySharableBuffer(from, to); }

    bool IsInitialized() const { return m_context != nullptr; }
    const std::string& DebugDisplayString() const { return m_debugString; }
    bool DebugDisplayChanged() const { return m_debugChanged; }
    // The picture's pbuffer: the view's, or the device's own off screen.
    oglPbuffer* DisplayPbuffer() const;
    roOGLReadPixelSession& ReadSession() { return *m_readSession; }

    // The model string of the graphics device ("" where none can be told): a
    // device whose model holds "ATY,RV250M9" prefers 'rgb ' output.
    static bool IsProblemGPUModel(const char* model);

private:
    xIUnknown* m_host;
    roXIDOutputView_oglmac* m_view = nullptr;
    roXIDisplay* m_display = nullptr;
    roOGLReadPixelSession* m_readSession;
    oglContext* m_context = nullptr;
    bool m_ownsContext = false;
    oglPbuffer* m_pbuffer = nullptr;
    oglPixelFormat* m_surfaceFormat = nullptr;
    bool m_problemGPU = false;
    bool m_hasFragment = false;
    std::string m_debugString;
    bool m_debugChanged = false;
    roRenderer* m_mixer = nullptr;
    roOGLSolSceneRenderer* m_scene = nullptr;
    // The encoders' preview, drawn over the picture at each present.
    roOGLEncodedViewDisplay* m_encodedPreview;
    // The filter-engine instances lent to the renderers drawing on this device.
    roCoreImageManager* m_coreImage;
    bool m_held = false; // the context was made current by this device on this pass
    // Read-back transforms set up or freed: a new one reads other bytes from the same picture.
    std::atomic<long long> m_transforms{0};
};
