#pragma once

#include "eRiroz_OrimApp.h"
#include "zList.h"
#include "zRect.h"
#include "zString.h"

class eApp;
class eCmd16ID;
class eRPC;
class eSashData;
class eWinMgrObserver;
class eWindow;
class eWindowCloseSession;
class zObserverHandler;
class zRecord;
struct eOSData;
struct ePurse;

// The registry of the application's open windows and the one place where
// windows are made, found by id, addressed, asked to close and deleted.
// Window ids count from 1 and are never reused during a run; 0 means no
// window everywhere. Commands go from a window through its parents to the
// application object. The platform half (making windows, the event loop,
// the main-thread pump, timers) is the derived class. Main thread only.
class eWindowManager : public eRiroz_OrimApp {
public:
    // Makes the platform's window manager.
    static eWindowManager* Factory(eApp* app, ePurse& purse);

    // Window style bits computed from a description.
    enum : int {
        kStyleTitled = 0x1,
        kStyleResizable = 0x2,
        kStyleFloating = 0x4,
        kStyleMetal = 0x10,
        kStyleAnimate = 0x20,
        kStyleModalToWindow = 0x200,
        kStyleAppWindow = 0x800,
        kStylePopup = 0x1000,
    };
    // Style flags of a window description.
    static int StyleForDescription(const zRecord& description);

    eWindowManager(eApp* app, ePurse* purse);
    // Frees the lists (not the windows) and deletes what the manager owns.
    ~eWindowManager() override;
    eWindowManager(const eWindowManager&) = delete;
    eWindowManager& operator=(const eWindowManager&) = delete;

    // Scripting.
    eRiroz_OSConduit* Riroz_OSConduit() override;
    int Riroz_Get(zString* out, const char* name) override;
    int Riroz_Set(zString* out, const char* name, const char* value) override;
    int Riroz_FindWindow(eWindow** out, const char* name) override;
    int Riroz_WindowCount(int& out) override;
    int Riroz_WindowByIndex(eWindow** out, int index) override;
    int Riroz_IndexForWindow(eWindow& window, int& out) override;
    bool Riroz_ExecuteCommand(zRecord& command) override;
    void Riroz_ExecuteAppCommand(const char* command) override;

    // The platform window, added to the window list in that step. The base
    // makes none. The menu-bar record the description selected is handed to
    // the new window before its menu bar is built.
    virtual eWindow* NewWindow(const zRecord& description, zRect& rect, const zString& title, int style,
                               eWindow* parent);
    virtual void Menu_RebuildItem(int windowID, zRecord& item, const char* name, const char* command);
    virtual void Menu_RebuildItem(zRecord& item, const char* name, const char* command);
    virtual int AttemptCloseWindow(int windowID);
    virtual int ConvertToScreen(int windowID, zRect* out, const zRect& in);
    virtual void GetWindowInformation(zRecord& out, int windowID);
    virtual int GetWindowStyle(int windowID);
    virtual void QuitEventLoop() {}
    virtual void ForceAllWindowsToNotBeDirty();
    virtual void ForceRedrawWindow(int) {}
    virtual void SwitchLanguage(const char* language);
    virtual void KickMainMessageLoop(bool) {}
    virtual int NextWindowID(int windowID);
    virtual void ForceAppModal_Begin() {}
    virtual void ForceAppModal_End() {}
    virtual void PositionWindow(unsigned how, int windowID, int otherID);
    virtual int Snapshot(int windowID, zRect& rect, const char* file, bool isWindow);
    virtual void GetOSData(int, eOSData&) {}
    virtual void StartTickerForWindow(int, int) {}
    virtual void StopTickerForWindow(int) {}
    virtual void StartOneShotForWindow(int, int) {}
    virtual void StopOneShotForWindow(int) {}
    virtual int OSDoAppModalLoop(eWindow*, bool*, bool) { return -1; }
    virtual int OSEnableAllWindows(bool) { return -1; }
    virtual int OSGetForemostWindowID() { return 0; }
    virtual void StartOneShotForApp(int, int) {}
    virtual int GetScreenRectForWindow(zRect&, int) { return -1; }
    virtual int GetOSDesktopRect(zRect&) { return -1; }
    virtual void SetWindowsAppIconResource(int) {}
    virtual int MessageLoop() { return 0; }
    // Out of the window list; its information is kept for its class.
    virtual void prepare_close(eWindow* window);

    // Creation and lookup.
    eWindow* NewWindow(const zRecord& description, const zRecord& menuBar, int parentID);
    eWindow* WindowByID(int windowID) const;
    bool IsWindowOpen(int windowID) const { return WindowByID(windowID) != nullptr; }
    int WindowCount() const;
    int InactiveWindowCount() const;
    eWindow* WindowByIdx(int index) const;
    int FirstWindowID() const;
    int ForemostWindowID() const;
    int LastWindowID() const { return fLastWindowID; }
    zObserverHandler* MainEventLoop_ObserverHandler() const { return fMainHandler; }
    int MainEventLoop() { return MessageLoop(); }
    void SetRPC(eRPC* rpc);
    eRPC* GetRPC() const { return fRPC; }
    bool IsFullScreen();
    bool Cmd_Status(const char* command, bool& enabled, bool& checked);
    eApp* App() const { return fApp; }
    ePurse* Purse() const { return fPurse; }
    eSashData* SashData() const { return fSashData; }
    eCmd16ID* CommandIDs() const { return fCommandIDs; }
    eWinMgrObserver* SashTableObserver() const { return fObserver; }
    const zList<eWindow*>& Windows() const { return fWindows; }

    // Per-window operations by id: id 0 or an id that names no open window
    // does nothing, or gives the failure value.
    void SetWindowContentRect(int windowID, const zRect& rect);
    void SetWindowRect(int windowID, const zRect& rect);
    void SetWindowTitle(int windowID, const zString& title);
    void SetWindowMinMax(int windowID, const zRect& minMax);
    void RequestResizeBy(int windowID, const zRect& delta);
    void DisableResizeForWindow(int windowID, bool disable);
    void SetWindowAsDirty(int windowID, bool dirty);
    void SetWindowDocumentInfo(int windowID, const char* path);
    int GetWindowCurrentDocumentLocation(int windowID, zString& path);
    zRect WindowContentRect(int windowID);
    zRect WindowRect(int windowID);
    int MakeWindowForemost(int windowID);
    bool IsWindowForemost(int windowID);
    int TriggerCloseWindow(int windowID);
    int Keymap_GetForWindowID(int windowID, zRecord& out);
    int Menu_CopyForWindowID(int windowID, zRecord& out);
    const zRect* GetSafeClickRegion(int windowID);

    // Broadcasts.
    void Menu_Reload();
    void SetLiveWindowResizing(bool live);
    void Prefs_Changed(zRecord& prefs);
    bool AnyWindowDialogsStopQuit();
    bool AnyWindowDialogsActive();
    void CloseAllOpenDialogs();

    // Commands.
    bool Cmd_Execute(int windowID, const char* command);
    bool Cmd_Execute(eWindow* window, const char* command);
    void Cmd_TriggerByID(eWindow* window, short commandID);

    // Window-class information.
    void SetWindowInfo(unsigned classID, zRecord& info);
    void SetWindowInfoForClass(eWindow* window, unsigned classID);
    void AppendWindowClassInfo(zRecord& info);
    void GetWindowClassInfo(zRecord& out, const zList<int>& classIDs);
    zRecord* wclass_find(unsigned classID, const char* uniqueID);
    void wclass_set_info(zRecord& info, unsigned classID, const char* uniqueID);
    int wclass_get_info(zRecord& out, unsigned classID, const char* uniqueID);
    int FindWindowByMatchingInformation(zRecord& pattern);

    // Closing and deleting.
    int CloseWindow(int windowID);
    // 0 when the window was deleted now, -1 when its deletion waits.
    int CloseWindow(eWindow* window);
    // False while windows still wait to be deleted.
    bool remove_deleted_windows();
    void finalize_delete_window(eWindow* window);
    void add_window(eWindow* window);
    int WaitingWindowCount() const;
    void SetSashOwner(int windowID, int sashID);

    // The close protocol.
    int Quit_Request();
    int WinClose_StartSession(int windowID, bool quit);
    void WinClose_WindowReponse(int windowID, bool agreed);
    bool IsQuitPending() const { return fQuitPending; }
    int CloseSessionCount() const;

protected:
    // The platform class makes the "main" message thread.
    void SetMainHandler(zObserverHandler* handler) { fMainHandler = handler; }

private:
    void get_window_information(zRecord& out, int windowID);
    void add_window_to_close_session(eWindowCloseSession* session, eWindow* window);
    void WinClose_SendNextRequest(eWindowCloseSession* session);
    void WinClose_EndSession(eWindowCloseSession* session);

    eApp* fApp;
    eSashData* fSashData;
    zObserverHandler* fMainHandler = nullptr;
    eWinMgrObserver* fObserver = nullptr;
    eRiroz_OSConduit* fConduit = nullptr;
    eCmd16ID* fCommandIDs;
    ePurse* fPurse;
    zList<eWindow*> fWindows;
    eRPC* fRPC = nullptr;
    zList<eWindow*> fWaiting;
    int fLastWindowID = 0;
    zRecord* fClassInfo;
    bool fQuitPending = false;
    zList<eWindowCloseSession*> fSessions;
};
