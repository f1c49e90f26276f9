// One companion sender, that is one source of the receiver: where the sender
// is, how to ask it (with sound or without), its renderers and render
// manager, and the cueing clock that steps the manager in real time.
#pragma once

#include <functional>
#include <mutex>

#include "zRecord.h"
#include "zString.h"

class mySystemClock;
class roBufferGroup2;
class roPresenterAudioRenderer;
class roPresenterVideoRenderer;
class roRenderManager;
class roSourcesPluginMethods;
class roPresenterCueingWatcher;

class roPresenter {
public:
    roPresenter();
    ~roPresenter();

    void SetPresenterMethodWithAudio(bool withAudio, bool apply);
    bool GetPresenterMethodWithAudio(bool* withAudio, bool* valid) const;
    int Open(const zRecord& configuration);
    int ConnectPresenter(const char* address);
    void Close();
    void RestartClocks();
    void SetupCueingTimeWatcher(double rate);
    void ReceiveCueingTime(long long time, unsigned clockID);

    roPresenterVideoRenderer* CreateVideoRenderer(roBufferGroup2& group, roSourcesPluginMethods* host,
                                                  const char* sourceID);
    roPresenterAudioRenderer* CreateAudioRenderer(roBufferGroup2& group);
    bool CheckConfigValidity(const zRecord& configuration, zRecord& out);
    int GetRendererOutputWidth() const;
    int GetRendererOutputHeight() const;

    void SetAddress(const char* address) { fAddress = address ? address : ""; }
    const zString& Address() const { return fAddress; }
    void SetUniqueID(const char* id) { fUniqueID = id ? id : ""; }
    void SetStream(const char* stream) { fStream = stream ? stream : ""; }
    void SetConfiguration(const zRecord& configuration) { fConfiguration.Copy(configuration, true, true); }
    void SetProtocolVersion(int version) { fProtocolVersion = version; }
    int SenderVersion() const { return fProtocolVersion; }
    bool IsConnected() const { return fConnected; }
    bool AddressMissing() const { return fAddressMissing; }
    void SetAddressMissing(bool missing) { fAddressMissing = missing; }
    const zString& Method() const { return fMethod; }
    roRenderManager* RenderManager() const { return fManager; }
    mySystemClock* CueingClock() const { return fClock; }
    // Told the received picture's size (for the settings panel).
    void SetFrameDimsListener(std::function<void(int, int)> listener) { fFrameDims = std::move(listener); }

    roPresenter(const roPresenter&) = delete;
    roPresenter& operator=(const roPresenter&) = delete;

private:
    roPresenterVideoRenderer* fVideo = nullptr;
    roPresenterAudioRenderer* fAudio = nullptr;
    bool fConnected = false;
    zString fAddress;
    zString fUniqueID;
    zString fStream;
    int fOutputWidth = 0;
    int fOutputHeight = 0;
    zRecord fConfiguration;
    bool fAddressMissing = false;
    int fDeinterlacing = 0;
    mySystemClock* fClock = nullptr;
    unsigned fClockID = 0;
    roPresenterCueingWatcher* fWatcher = nullptr;
    std::mutex fLock;
    double fCueingRate = 30.0;
    roRenderManager* fManager;
    bool fWithAudio = true;
    zString fMethod;
    bool fClocksStopped = false;
    int fProtocolVersion = 1;
    std::function<void(int, int)> fFrameDims;
};
