#pragma once

#include "roBufferingVideoRenderer.h"
#include "roPluginRenderer.h"
#include "roXISourceSDKPlugs.h"
#include "zString.h"

#include <list>

class SDKParameterValidValues;
class SourceSDKGPUSourceHelper;
class SourceSDKLibrary;
class roBufferedFrameInfo;
class roProcessingBufferingManager;
class roSourcesPluginMethods;
struct HVP_VideoBuffer;
struct ePurse;

// The video renderer of one source-SDK source. The plug-in pushes frames on a thread of its own;
// each frame is copied once into a buffer of the render engine's group (or, for frames that
// live on the GPU, only rebound) and queued in the source's buffering manager, or with no
// buffering time in a direct queue of at most two frames. Cue gives the frame for the render
// time, the last one again when none came, or a blank frame before the first.
class SourceSDKVideoRenderer : public roPluginRenderer,
                               public roBufferingVideoRenderer,
                               public roXISourceSDKPlugs {
public:
    // Takes its own references on the host methods and the manager, registers with the manager
    // and starts receiving. The values and the library are not owned.
    static SourceSDKVideoRenderer* Factory(roSourcesPluginMethods* methods, ePurse* purse, roBufferGroup2& group,
                                           roProcessingBufferingManager* manager, SDKParameterValidValues* values,
                                           SourceSDKLibrary* library, const char* deviceId, const char* sourceId);
    ~SourceSDKVideoRenderer() override;

    int GetMediaType() override { return 0x7669646F; } // 'vido'
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    int ChangeConfigurationSettings(const zRecord&, int, zRecord&) override { return -1; }

    // roBufferingVideoRenderer
    bool BufferingRenderHasInterface(const char* name) override;
    void UpdateFrameDimensions(int, int) override {}
    void RequestThumbnailUpdate() override;
    bool GetInterlace() override { return false; }
    void GetDimensions(int& width, int& height) override;
    int CreateVideoBufferForFrame(roBuffer2** out) override;
    int CreateVideoBuffer(const moMediaRecord& format, int count, int flags, roBuffer2** out) override;

    void setHDVSource(bool hdv) { m_hdv = hdv; }

    // roXISourceSDKPlugs
    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return zRefCount::AddRef(); }
    int Release() override { return zRefCount::Release(); }
    virtual int Concrete_QueryInterface(const char* name, void** out);
    bool isHDVSource() override { return m_hdv; }
    void GetSourceSDKUniqueID(zString& out) override { out = m_uniqueID; }
    bool WantShotEvents() override;

    // Registers or unregisters the frame callback with the plug-in; stopping forgets every frame
    // and the format.
    void StartVideo();
    void StopVideo();
    // 'ksav' and 'kunn' from the plug-in: a change restarts the manager's buffering.
    void StateChanged(int code);
    // One frame from the plug-in's thread.
    void RecieveVideo(const HVP_VideoBuffer& frame);
    static void RecieveVideoData(void* renderer, HVP_VideoBuffer* frame);

    // For tests and diagnostics.
    unsigned DirectQueueSize();
    const char* UniqueID() const { return m_uniqueID.Str(); }

private:
    SourceSDKVideoRenderer(roSourcesPluginMethods* methods, ePurse* purse, roBufferGroup2& group,
                           roProcessingBufferingManager* manager, SDKParameterValidValues* values,
                           SourceSDKLibrary* library, const char* deviceId, const char* sourceId);
    // Stores a new format: whether it counts as a change.
    bool updated_format(const HVP_VideoBuffer& frame);
    bool is_gpu_format() const;
    // The newest frame of the direct queue with a reference for the caller (older ones are
    // deleted), or null.
    roBuffer2* get_video_buffer();
    void empty_direct_queue();

    unsigned m_pixelFormat;
    unsigned m_colourSpace;
    zString m_deviceID, m_sourceID, m_uniqueID;
    int m_lastState = 0;
    bool m_registered = false;
    roProcessingBufferingManager* m_manager;
    SDKParameterValidValues* m_values;
    SourceSDKLibrary* m_library;
    bool m_thumbnailRequested = false;
    roSourcesPluginMethods* m_methods;
    ePurse* m_purse;
    roBuffer2* m_held = nullptr;
    int m_lineStride;
    float m_pixelAspect;
    bool m_hdv = false;
    zCritical* m_directLock;
    std::list<roBufferedFrameInfo*> m_direct; // newest first
    SourceSDKGPUSourceHelper* m_gpu = nullptr;
};
