#pragma once

#include "zList.h"
#include "zObserver.h"
#include "zString.h"

class clFontManager;
class eAppInfo;
class eApp_TrackingState;
class eGridDrawCellManager;
class eIconGroups;
class eOSMenuBar;
class ePhoenix;
class eResourcePictures;
class eResources;
class eSash;
class eWindow;
class eWindowManager;
class jigManager;
class zObserverHandler;
class zRecord;
struct ePurse;

// The base of every application built on the GUI framework. It owns the
// framework's process-wide infrastructure (GUI description store, window
// manager, plug-in manager, font manager, purse, application menu bar, named
// message threads, application information), runs the program through Run
// (start-up steps, event loop, shut-down), builds windows from GUI
// descriptions, is the last stop of every command no window takes, and
// receives the framework's own messages on the main thread.
class eApp : public zObserver {
public:
    // Messages the application object receives.
    static constexpr unsigned kCommandMessage = 0x65436D64; // 'eCmd'
    static constexpr unsigned kWindowClosed = 0x77436C6F;   // 'wClo'
    static constexpr unsigned kQuitAgreed = 0x65615172;     // 'eaQr'

    eApp();
    ~eApp() override;
    eApp(const eApp&) = delete;
    eApp& operator=(const eApp&) = delete;

    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    virtual void Initialize(zRecord*) {}
    virtual void OnAppLaunch() {}
    // Every application implements these; 0 = success.
    virtual int Startup() = 0;
    virtual int ProcessCmdLine(zRecord* commandLine) = 0;
    virtual const char* AppTypeString() = 0;
    virtual bool IsFullScreen() { return false; }
    virtual int OpenDocument(const char*, bool) { return -1; }
    virtual void Startup_OSDoneLoadingDocuments() {}
    virtual void Scripting_Startup() {}
    virtual void Scripting_Shutdown() {}
    virtual int Shutdown() { return 0; }
    virtual bool HandleCommand(const char*) { return false; }
    virtual void ModifierKeysModified(int) {}
    virtual void Quit_Request();
    virtual int Run(bool documentsFromOS, zRecord* commandLine);
    virtual bool Cmd_Status(const char*, bool&, bool&) { return false; }
    virtual void OneShot_Fire(int) {}
    virtual void NoWindowsLeft();
    virtual void NoVisibleWindows() { NoWindowsLeft(); }
    virtual void SwitchLanguage(const char* language);
    virtual void Menu_RebuildItem(zRecord&, const char*, const char*) {}
    virtual void FillAppInfo(zRecord& info) = 0;

    // The information record, made (and filled) on the first call.
    eAppInfo* AppInfo();
    eWindow* NewWindow(const char* windowName, const char* guiName, eSash* sash, int parentID, bool floating,
                       const zRecord* data);
    bool CanShowWindow(const char* windowName, const char* guiName);
    int GetSashDNA(const char* sashName, zRecord& out, const zRecord* data);
    int GetMenuBarRecord(const char* menuName, zRecord& out);
    int AttachWindowBar(eWindow* window, zRecord& description);
    int LoadFontTable(const char* resourceName);
    bool LoadIconGroups(const char* resourceName);
    int LoadOrimRuvurer(const char* folder);
    bool Cmd_Execute(const char* command);
    void Quit_Response(bool agreed);
    void OneShot_Start(int id, int microseconds);
    zObserverHandler* MainThreadObserverHandler();
    void Version_SetCurrentVersionString(const char* version, const char* revision);
    const char* Version_Current() const;
    const char* Version_SVNRevision() const;
    void SetOtherUserUsingApplication(bool other) { fOtherUser = other; }
    bool IsOtherUserUsingApplication() const { return fOtherUser; }
    zObserverHandler* handler_from_dna(const zRecord& thread);

    // What the application object owns.
    eWindowManager* WindowManager() const { return fWindowManager; }
    ePhoenix* Phoenix() const { return fPhoenix; }
    eGridDrawCellManager* DrawCells() const { return fDrawCells; }
    jigManager* PluginManager() const { return fPlugins; }
    eResources* Resources() const { return fResources; }
    clFontManager* FontManager() const { return fFontManager; }
    ePurse* Purse() const { return fPurse; }
    eIconGroups* IconGroups() const { return fIconGroups; }
    eResourcePictures* ResourcePictures() const { return fResourcePictures; }
    eApp_TrackingState* TrackingState() const { return fTracking; }
    eOSMenuBar* AppMenuBar() const { return fMenuBar; }
    bool IsQuitting() const { return fQuitting; }
    const zList<zObserverHandler*>* NamedThreads() const { return fThreads; }

protected:
    // Registers the built-in view, sash, cell and background factories.
    void register_base_classes();
    void register_drawcell();
    void load_app_menu_bar();
    int find_keymap(const char* name, zRecord& out);
    int get_dna_by_data_or_phoenix(const char* xpath, zRecord& out, const zRecord* data, const char* name);

private:
    eWindowManager* fWindowManager = nullptr;
    ePhoenix* fPhoenix;
    eGridDrawCellManager* fDrawCells;
    zList<zObserverHandler*>* fThreads = nullptr;
    jigManager* fPlugins;
    eResources* fResources;
    clFontManager* fFontManager;
    ePurse* fPurse;
    eIconGroups* fIconGroups;
    eApp_TrackingState* fTracking;
    eResourcePictures* fResourcePictures;
    bool fQuitting = false;
    eOSMenuBar* fMenuBar = nullptr;
    zString* fVersion = nullptr;
    zString* fRevision = nullptr;
    bool fOtherUser = false;
    eAppInfo* fAppInfo = nullptr;
};
