#pragma once

#include "gxMasterLayer.h"

#include <vector>

class bMediaDisplay;
class bShotTemplateManager;
class eGlass;
class ePhoenix;
class eWindow;
class eWindowManager;
class gxBasket;
class gxDestination;
class gxDestinationManager;
class gxDocument;
class gxMediaSystem;
class gxSourcesManager;
class gxShotGlass;
class gxSourcesManager;
class moDestination;
class roRendererFactory;
class zObserver;
class zRecord;
class zRect;
class zString;
template <class T> class zList;

// The services of the application object as documents, glasses, the plug-in
// hosts, the destinations and the encoder preset store see them. It sits below
// the application, with the other contracts of the render engine's callers, so
// that the layers under the application reach it through this table alone.
// The operations follow in a fixed order; the application's own extras come
// after them.
class gxAppFunctions {
public:
    virtual ~gxAppFunctions() = default;
    virtual bool IsOutputtingAnything() = 0;
    // Whether an open document has an output-SDK output of that id that is outputting.
    virtual bool IsOutputSDKOutputting(const char*) { return false; }
    virtual zRecord* ApplicationInfo() = 0;
    virtual gxSourcesManager* SourceManager() = 0;
    virtual bShotTemplateManager* TemplateManager() = 0;
    virtual roRendererFactory* GetRendererFactory() = 0;
    virtual gxMediaSystem* GetMediaSystem() = 0;
    virtual gxBasket* FrontmostBasket() = 0;
    virtual void SetFrontmostBasket(gxBasket* basket) = 0;
    virtual int OpenTutorialDocument() = 0;
    virtual void OpenTutorialHTML() = 0;
    virtual void OpenHelpHTML() = 0;
    virtual int OpenDocumentWindow(gxBasket* basket) = 0;
    // ---- document windows and asset names (-1: no window was made)
    // The shot editor of a shot; in inspector form one at a time, and asking
    // for a second one closes the open inspector.
    virtual int OpenShotEditor(gxBasket*, int, bool, gx_master_layer, const zRecord*) { return -1; }
    virtual int OpenPlaylistEditor(gxBasket*, int, gx_master_layer, gxShotGlass*, const zRecord*) { return -1; }
    // A window of one master layer; another one per call.
    virtual int OpenLayerWindow(gxBasket*, gx_master_layer, const zRecord*) { return -1; }
    virtual int OpenCameraPreviewWindow(gxBasket*, const zRecord*) { return -1; }
    // The camera alias selector of a document: -1 when no window was made.
    virtual int OpenCameraAliasSelector(gxBasket*) { return -1; }
    // Saves the document under the path (its error, or 0) and makes it the document's file.
    virtual int SaveDocumentAs(gxBasket*, const char*) { return -1; }
    // Marks the document of a window as changed (or not).
    virtual void SetWindowAsDirty(int windowID, bool dirty) = 0;
    // Draws the window now, not at the next pass of the event loop.
    virtual void ForceRedrawWindow(int windowID) = 0;
    // Whether windows draw while they are resized (off while outputs run).
    virtual void SetLiveWindowResizing(bool live) = 0;
    // ---- Source, USB device and output settings windows (0 once open or fronted, -1 when none was made)
    // The output settings window of a document, with that output selected when named.
    virtual int OpenOutputSettingsWindow(gxBasket*, const char*, zRecord*) { return -1; }
    // The encoder presets window (fronted when open): the presets offered follow the destination
    // (all kinds without one); with saveAs it asks for a new preset's name at once.
    virtual int OpenEncoderPresetWindow(const char*, bool, moDestination*) { return -1; }
    virtual void AddObserverToMainThread(zObserver* observer) = 0;
    virtual void RemoveObserverFromMainThread(zObserver* observer) = 0;
    virtual bool GetDialogCheckbox(const char* key) = 0;
    virtual void SetDialogCheckbox(const char* key, bool value) = 0;
    virtual void SaveWindowInfoToDocument(gxBasket*, int) {}
    virtual void SyncDocumentLocation(gxBasket*) {}
    // 0 when the display cannot show transitions (the operator is told).
    virtual int OpenTransitionParamsWindow(gxDocument*, bMediaDisplay*, int, int) { return -1; }
    virtual void ChangeNameForAssetByUniqueID(const char*, const char*) {}
    virtual int MaxShotLayerCount() = 0;
    virtual void GetPresenterSettings(int& quality, int& fps) = 0;
    // The destinations of a transport: the visible ones, all of them, or the list refreshed.
    virtual void CreateDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) = 0;
    virtual void CreateCompleteDestinationList(gxBasket* basket, int transport,
                                               std::vector<gxDestination*>& out) = 0;
    virtual void UpdateDestinationList(gxBasket* basket, int transport, std::vector<gxDestination*>& out) = 0;
    virtual gxDestinationManager* GetDestinationManager() = 0;
    // The USB devices window; with a device id that device is marked.
    virtual int ShowUSBDevicesWindow(const char*) { return -1; }
    // The source settings window; with a source id that source is shown.
    virtual int ShowSourceSettingsWindow(const char*) { return -1; }
    virtual bool DestinationIsVisible(const char* name) = 0;
    virtual void SetDestinationVisibilityState(const char* name, bool shown) = 0;
    virtual void SetDestinationVisibilityDefaultState(const char* name, bool shown) = 0;
    virtual int GetVisibiltyCount() = 0;
    virtual void AddUserDestination(const char* name) = 0;
    virtual void RemoveUserDestination(const char* name) = 0;
    virtual void GetUserDestinationList(zList<const char*>& out) = 0;
    virtual bool IsPresetVisible(const char* name) = 0;
    virtual void SetPresetVisiblityState(const char* name, bool shown, bool save) = 0;
    // The virtual camera output's settings (0, or -1 when they cannot be had).
    // The applications allowed to use the virtual camera: null for any.
    virtual const zRecord* GetVirtualCameraApplicationRestrictions() = 0;
    virtual int CreateVirtualCameraPrefs() = 0;
    virtual bool IsVirtualMicrophoneInstalled() = 0;
    virtual int SetVirtualCameraVideoPrefs(unsigned width, unsigned height, bool matchCanvas) = 0;
    virtual int GetVirtualCameraVideoPrefs(unsigned& width, unsigned& height, bool& matchCanvas) = 0;
    // Each value whose pointer is given is read or changed.
    virtual int GetVirtualCameraAudioPrefs(bool* sharedMemory, bool* virtualMicrophone) = 0;
    virtual int SetVirtualCameraAudioPrefs(const bool* sharedMemory, const bool* virtualMicrophone) = 0;
    // The preferences window at a page: 0, or -1 when no window was made.
    virtual int OpenPreferences(const char* page) = 0;
    virtual int SaveSourceSettings(const char* device, const char* source, const zRecord& settings) = 0;
    virtual int GetSourceSettings(const char* device, const char* source, zRecord& out) = 0;
    virtual bool GetLiveIconState() = 0;
    virtual void SetLiveIconCacheState(bool state) = 0;
    virtual int GetLiveIconFPS() = 0;
    virtual bool RestartMicOnBroadcast() = 0;
    virtual void GetSourceSettingsDimensions(int& width, int& height) = 0;
    virtual void SetReplayPreferences(const zRecord& replay) = 0;
    virtual void GetReplayPreferences(zRecord& out) = 0;
    virtual int ConvertToScreen(int window, zRect* screen, const zRect& local) = 0;
    // The open shot editor's glass, or null.
    virtual eGlass* GetShotEditorGlass() = 0;
    // Puts the titles of the frontmost document's title preview back where their templates have them.
    virtual void ResetTitlePosiiton() = 0;

    // ---- the application's own extras
    // A quit nobody can answer (a signal from the system) is under way:
    // windows close without questions.
    virtual bool IsQuittingUnattended() { return false; }
    // The window that chooses which presets the output settings offer.
    virtual int OpenVisiblePresetsFilter() { return -1; }
    // The application's preference record, loaded from its file again (null when there is none;
    // the application keeps it), and the record written back to the file (0, or the error).
    virtual zRecord* LoadPreferences() { return nullptr; }
    virtual int SavePreferences() { return -1; }
    // Whether the partner list is fetched from the affiliate server, and the enciphered copy of
    // the last good list ("" when none).
    virtual bool SupportsDynamicAffiliates() { return false; }
    virtual void SetAffiliateCache(const char*) {}
    virtual void GetAffiliateCache(zString&) {}
    // The store of GUI descriptions, and the product kind descriptions are loaded for.
    virtual ePhoenix* GuiStore() { return nullptr; }
    virtual const char* ProductType() { return ""; }
    // A window the application keeps one of: fronted when the stored window is open; otherwise
    // made from the view of the store, the glass embedded, the preferences and the class
    // placement applied. -1 when no window was made (the glass is then deleted).
    virtual int OpenSingleWindow(int& storedID, const char* window, const char* view, unsigned windowClass,
                                 eGlass* glass) = 0;

    // ---- the application's shared services (null until start-up made them, and without an application)
    // The window manager the application's windows go to.
    virtual eWindowManager* Windows() const { return nullptr; }
    // A window from the application's descriptions, not yet shown (null when none is made).
    virtual eWindow* NewAppWindow(const char*, const char*, int, bool) { return nullptr; }
    // The open documents, in the order they were made: the count, and one by index (0, or -1).
    virtual int BasketCount() const { return 0; }
    virtual int BasketByIndex(int, gxBasket** out) const {
        if (out) *out = nullptr;
        return -1;
    }
};
