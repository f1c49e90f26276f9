// A companion source's renderers: the video renderer owns a decoding thread
// that pulls snapshots from the sender about 30 times a second; without sound
// the newest picture is shown at every cue, with sound the pictures and their
// sound go through the render manager and the cues take what belongs to the
// render time.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "roPluginRenderer.h"
#include "zString.h"
#include "zThreadMain.h"

class cXMLRPC;
class roBuffer2;
class roPresenterRPCRenderer;
class roPresenterVideoRenderer;
class roRPC_Decoder;
class roRenderManager;
class roSourcesPluginMethods;
class zBuffer;
class zThread;
class moMediaRecord;

class roPresenterDecompressionThread : public zThreadMain {
public:
    explicit roPresenterDecompressionThread(roPresenterVideoRenderer& renderer);
    ~roPresenterDecompressionThread() override;

    int Main(int argc, char const** argv) override;
    void Shutdown();
    void DecodeVideo();
    void InitBuffers(int width, int height, int channels, int sampleRate);
    void GetFrameDims(int* width, int* height);
    void SetRenderManagerRef(roRenderManager* manager) { fManager.store(manager); }
    bool DecodingEnabled() const;
    void SetDecodingEnabled(bool on);
    long long LastFrameTime() const { return fLastFrameTime; }

    roPresenterDecompressionThread(const roPresenterDecompressionThread&) = delete;
    roPresenterDecompressionThread& operator=(const roPresenterDecompressionThread&) = delete;

private:
    roPresenterVideoRenderer& fRenderer;
    moMediaRecord* fVideoRecord;
    moMediaRecord* fSoundRecord;
    std::atomic<roRenderManager*> fManager{nullptr}; // set while the thread decodes
    roBuffer2* fSoundScratch = nullptr;
    std::atomic<long long> fLastFrameTime{0};
    std::atomic<bool> fThumbnailPending{true};
    std::atomic<bool> fDecoding{false};
    std::atomic<bool> fRunning{false};
    bool fFirstRun = true;
    zThread* fThread = nullptr;
};

class roPresenterVideoRenderer : public roPluginRenderer {
public:
    static constexpr const char* kMethodWithoutSound = "SnapshotByDiffs";
    static constexpr const char* kMethodWithSound = "SnapshotByDiffsWithAudio";

    roPresenterVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* host, const char* sourceID);
    ~roPresenterVideoRenderer() override;

    int GetMediaType() override { return 0x7669646F; } // 'vido'
    using roRenderer2::Cue;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;

    bool CreateRPCRenderer(const char* address, const char* method);
    bool HasRPCRenderer() const { return fClient != nullptr; }
    int RPCRenderTick(roBuffer2* video, roBuffer2* sound, int* width, int* height, long long* timeStamp);
    void SetBuffer(roBuffer2* buffer);
    void ReinitRenderFirstCueArrived();
    void SetRenderManagerRef(roRenderManager* manager);
    roRenderManager* RenderManager() const { return fManager; }
    void SetFrameDimsForGlass(int width, int height);
    void SetGlassDimsListener(std::function<void(int, int)> listener) { fGlassDims = std::move(listener); }
    void UpdateThumbnail();
    void GetFrameDims(int* width, int* height);
    void Shutdown();

    void SetMethod(const char* method);
    zString Method();
    bool MethodWithoutSound();
    void SetTicking(bool on) { fTicking = on; }
    void SetDecodingEnabled(bool on);
    void SetOutputDims(int width, int height);
    int OutputWidth() const { return m_outputWidth; }
    int OutputHeight() const { return m_outputHeight; }
    const zString& SourceID() const { return fSourceID; }

private:
    roBuffer2* hand_out(roBuffer2* kept);
    roBuffer2* new_frame(int width, int height, bool paint);

    zString fSourceID;
    roSourcesPluginMethods* fHost;
    zBuffer* fResponse;
    bool fFirstCueSeen = false;
    bool fThumbnailRequested = false;
    int fCuesWithoutVideo = 0;
    long long fFirstCueTime = 0;
    roRenderManager* fManager = nullptr;
    roPresenterRPCRenderer* fClient = nullptr;
    cXMLRPC* fRPC = nullptr;
    roRPC_Decoder* fDecoder = nullptr;
    std::mutex fFrameLock;
    std::mutex fMethodLock;
    std::atomic<bool> fTicking{true};
    roBuffer2* fNewest = nullptr;
    roBuffer2* fLastShown = nullptr;
    zString fMethod;
    std::function<void(int, int)> fGlassDims;
    roPresenterDecompressionThread* fThread;
};

class roPresenterAudioRenderer : public roPluginAudioRenderer {
public:
    explicit roPresenterAudioRenderer(roBufferGroup2& group) : roPluginAudioRenderer(group) {}
    int GetMediaType() override { return 0x6175646F; } // 'audo'
    using roRenderer2::Cue;
    int Cue(roBuffer2** out, const ro_renderer_params& params) override;
    void SetRenderManagerRef(roRenderManager* manager);

private:
    roRenderManager* fManager = nullptr;
    int fCuesServed = 0;
};
