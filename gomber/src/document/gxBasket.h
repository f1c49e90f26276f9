#pragma once

#include "zRefCount.h"

#include <memory>
#include <string>
#include <vector>

class bBeamFunctions;
class bMediaDisplay;
class bMediaIcons;
class bShotEditShow;
class bWorkerThread;
class gxActions;
class gxAppFunctions;
class gxDocument;
class gx3DViewGlass;
class gxEventDocLog;
class gxIconUpdater;
class gxMediaSystem;
class gxScriptedShow;
class roBufferGroup;
class roOutputDevice;
class zMetricsXI;
struct ePurse;

// One open document with everything that runs for it: the document, its
// action layer, its program display, its worker thread, the icon refresher,
// the shot-editing show, its program and preview audio output devices and
// its media icons. The media system is shared by every basket and only
// referenced.
//
// Reference counted: the count starts at 1 (the application's list of open
// documents holds it) and the last release deletes the basket. Made and
// destroyed on the main thread; the accessors are read from any thread and
// never change between construction and destruction.
class gxBasket : public zRefCount {
public:
    // A basket over an initialised document; it owns the document and the
    // media icons from here on. Audio devices the media system cannot make
    // stay empty.
    gxBasket(ePurse& purse, gxMediaSystem& media, gxDocument* document, gxAppFunctions& app,
             bBeamFunctions& beam, bMediaIcons* icons);
    // A basket without a document: its id, names, window, worker thread and
    // event log only (what scripting and the application list see).
    gxBasket();
    ~gxBasket() override;
    gxBasket(const gxBasket&) = delete;
    gxBasket& operator=(const gxBasket&) = delete;

    // The document (owned; null for a basket without one).
    gxDocument* document = nullptr;
    // The windows the application opened for the document; 0 when none.
    unsigned fDocumentWindowID = 0;
    unsigned fOutputSettingsWindowID = 0;

    int BasketID() const { return fID; }
    int WindowID() const { return static_cast<int>(fDocumentWindowID); }
    void SetWindowID(int id) { fDocumentWindowID = static_cast<unsigned>(id); }

    gxActions* Actions() const { return fActions; }
    bMediaDisplay* MasterDisplay() const { return fDisplay; }
    bShotEditShow* ShotEditorShow() const { return fShotEditShow; }
    gxMediaSystem* MediaSystem() const { return fMedia; }
    bMediaIcons* MediaIcons() const { return fIcons; }
    bWorkerThread* WorkerThread() const { return fWorker; }
    gxIconUpdater* IconUpdater() const { return fIconUpdater; }
    // The program and the preview audio output devices (the basket's
    // references); null when the media system could not make them.
    roOutputDevice* AudioOutputDevice() const { return fProgramAudio; }
    roOutputDevice* PreviewAudioOutputDevice() const { return fPreviewAudio; }
    // The document's render buffer group; null without a document.
    roBufferGroup* BufferGroup() const;
    gxAppFunctions* AppFunctions() const { return fApp; }
    bBeamFunctions* BeamFunctions() const { return fBeam; }
    ePurse* Purse() const { return fPurse; }
    // The asset id of the start-up title shot; 0 until one is built.
    int StartupVeilShotAssetID() const { return fStartupVeilShot; }
    void SetStartupVeilShotAssetID(int asset) { fStartupVeilShot = asset; }

    // The document's file and display name (the basket's own without a
    // document); the text stays valid until the next call.
    const char* FileName() const;
    void SetFileName(const char* path);
    const char* PrettyName() const;
    void SetPrettyName(const char* name);
    // Control and Command held together: the auto-live takes the next shot
    // live while they are down.
    void AutoLive_UserPressedSpecialKey(bool down) { fSpecialKeyDown = down; }
    bool AutoLive_SpecialKeyDown() const { return fSpecialKeyDown; }
    // The show as scripts reach it: the document's own (made with the
    // basket), or one set here (not owned; null: none).
    gxScriptedShow* ScriptedShow() const { return fShow; }
    void SetScriptedShow(gxScriptedShow* show) { fShow = show; }
    // The document's metrics, handed to the renderers its factories make.
    zMetricsXI* Metrics() const;
    // The views drawing this basket's shows. Windows still open at quit
    // outlive the basket, so their tickers must end before the shows go.
    void AddView(gx3DViewGlass* view);
    void RemoveView(gx3DViewGlass* view);
    // Stops every view's tickers, then takes their displays down.
    void StopViews();

private:
    bWorkerThread* fWorker = nullptr;
    ePurse* fPurse = nullptr;
    gxMediaSystem* fMedia = nullptr;
    gxAppFunctions* fApp = nullptr;
    bBeamFunctions* fBeam = nullptr;
    bMediaIcons* fIcons = nullptr;
    gxActions* fActions = nullptr;
    gxIconUpdater* fIconUpdater = nullptr;
    bShotEditShow* fShotEditShow = nullptr;
    roOutputDevice* fProgramAudio = nullptr; // one reference
    roOutputDevice* fPreviewAudio = nullptr; // one reference
    bMediaDisplay* fDisplay = nullptr;
    std::vector<gx3DViewGlass*> fViews;
    int fStartupVeilShot = 0;
    int fID;
    gxEventDocLog* fMetrics = nullptr; // one reference

    mutable std::string fFileName;
    mutable std::string fPrettyName;
    bool fSpecialKeyDown = false;
    gxScriptedShow* fShow = nullptr;
    gxScriptedShow* fOwnShow = nullptr; // owned
};
