#pragma once

#include "eOSData_Provider.h"
#include "eRiroz_OrimWindow.h"
#include "zRect.h"
#include "zString.h"

class eGlass;
class eOSMenuBar;
class eRiroz_OSConduit;
class eRootView;
class eSash;
class eView;
class eWindowManager;
class zRecord;

// The platform-independent base of a top-level window. The window manager
// makes it through the platform class, numbers it, and routes commands,
// menus, key maps and close sessions through it. It owns one sash and,
// through it, the views and glasses of its content. Main thread only.
class eWindow : public eOSData_Provider, public eRiroz_OrimWindow {
public:
    // Run states.
    static constexpr unsigned kRunning = 0x72756E6E; // 'runn'
    static constexpr unsigned kClosing = 0x636C6F73; // 'clos'
    // Style bit of a popup window (no menu bar).
    static constexpr int kStylePopup = 0x1000;

    eWindow(eWindowManager* manager, const zRecord& menuRecord, zRect& rect, const zString& title, int style,
            eWindow* parent);
    ~eWindow() override;
    eWindow(const eWindow&) = delete;
    eWindow& operator=(const eWindow&) = delete;

    // eOSData_Provider: the base has no platform data; the locks are the sash's.
    eOSData* OSData() override { return nullptr; }
    void GUI_LockWrite() override;
    void GUI_UnlockWrite() override;
    void GUI_LockRead() override;
    void GUI_UnlockRead() override;
    void LockWrite() { GUI_LockWrite(); }
    void UnlockWrite() { GUI_UnlockWrite(); }
    int GUILockDepth() const { return fLockDepth; }

    // Platform operations; the base keeps the values and shows nothing.
    virtual int Show(bool visible);
    virtual zRect ContentRect() { return fContentRect; }
    virtual zRect WindowRect() { return fContentRect; }
    virtual int MakeWindowForemost();
    virtual bool IsWindowForemost() { return fForemost; }
    virtual void SetLiveResize(bool live) { fLiveResize = live; }
    virtual bool LiveResize() { return fLiveResize; }
    virtual void DisableResizing(bool disable) { fResizingDisabled = disable; }
    virtual void SetContentRect(const zRect&) {}
    virtual void ResizeWindow(const zRect& rect) { fContentRect = rect; }
    // The sash resizes the root view; the content rectangle takes the size.
    virtual void Notice_OSHasResized(int width, int height);
    void SetWindowTitle(const zString& title) override { fTitle = title; }
    void WindowTitle(zString* out) override;
    virtual void SetWindowMinMax(const zRect& minMax) { fMinMax = minMax; }
    virtual void RequestResizeBy(const zRect& delta);
    virtual void GetWindowMinMax(zRect* out);
    virtual void SetWindowDocumentInfo(const char*) {}
    virtual int GetWindowStyle() { return fStyle; }
    virtual bool GetWindowCurrentDocumentLocation(zString&) { return false; }
    virtual int ContentFrameToWindowFrame(zRect*, const zRect&) { return -1; }
    virtual int WindowFrameToContentFrame(zRect*, const zRect&) { return -1; }
    virtual int ConvertToScreen(zRect* out, const zRect& in);
    // 'fram' = the content rectangle, then the glasses add theirs.
    virtual void GetWindowInformation(zRecord& out);
    virtual void SetWindowInformation(const zRecord& info);
    virtual void MoveWindowTo(int, int) {}
    virtual void PositionWindow(unsigned, eWindow*) {}
    virtual int AttachWindowBar(zRecord&) { return -1; }
    virtual void Activate(bool active);
    virtual bool IsActive();
    virtual void InstallSash(eSash* sash);
    virtual void Menu_Rebuild(int menuID);
    virtual void Focus_GoToFirst() {}
    virtual void Keymap_Set(const zRecord& keymap);
    virtual bool HandleCommand(const char* command);
    virtual int Snapshot(zRect&, const char*, bool) { return -1; }
    eRiroz_OSConduit* Riroz_OSConduit() override;
    int Riroz_Get(zString* out, const char* property) override;
    int Riroz_Set(zString* out, const char* property, const char* value) override;
    int Riroz_FindView(eView** out, const char* name) override;
    virtual void SwitchLanguage(const char* language);
    virtual void SetAsDirty(bool) {}
    // 0 when the window may be deleted now; a platform class answers non-zero
    // while it cannot let go yet.
    virtual int Close();
    virtual const char* platform_id() { return "mac"; }

    // Identity and links.
    int WindowID() const { return fWindowID; }
    void SetWindowID(int id) { fWindowID = id; }
    eWindow* Parent() const { return fParent; }
    eSash* Sash() const { return fSash; }
    eWindowManager* WindowManager() const { return fManager; }
    bool IsClosed() const { return fClosed; }
    unsigned RunState() const { return fRunState; }
    eRootView* RootView();

    // Forwarded to the sash (nothing without one).
    void EmbedGlass(eGlass* glass);
    void CloseDialogs();
    void Prefs_Changed(zRecord& prefs);
    void TriggerCloseWindow();
    void TriggerCommand(const char* command);
    void Ticker_Tick();
    void OneShot_Fire();
    // Runs a command for this window: this window, its parents, the application.
    bool Cmd_Execute(const char* command);

    // Key map and menus.
    int Keymap_Get(zRecord& out);
    const zRecord* NonMenuHotKeys() const { return fNonMenuHotKeys; }
    // 0 with the command of a key that no menu takes, -1 when none matches.
    int Keymap_NonMenuCommandForKey(const char* key, int modifiers, zString& command);
    void Menu_Create();
    // Replaces the menu record held for the menu bar (before the sash takes it).
    void SetMenuRecord(const zRecord& menuRecord);
    int MenuBar_Get(zRecord& out);
    bool MenuBar_Exists();
    eOSMenuBar* MenuBar() const { return fMenuBar; }
    virtual void Menu_RebuildItem(zRecord& item, const char* name, const char* command);

    // Close protocol.
    void State_CloseRequest();
    void State_CloseCancel();

    void SetSafeClickRegion(const zRect& region);
    const zRect* SafeClickRegion() const { return fSafeClick; }
    bool WindowPositionIsPointInPrefs();
    // The tooltip of the view under the point (window coordinates): the
    // rectangle becomes its frame, the point relative to the frame.
    bool TooltipForPoint(zPoint& point, zString& text, zRect& rect);

protected:
    zRect fContentRect;
    zRect fMinMax{0, 0, 2147483647, 2147483647};
    zString fTitle;
    int fStyle;
    bool fForemost = false;

private:
    void move_menu_record_to_sash();

    eWindowManager* fManager;
    eWindow* fParent;
    eSash* fSash = nullptr;
    bool fClosed = false;
    int fWindowID = 0;
    eRiroz_OSConduit* fConduit = nullptr;
    zRecord* fKeymap = nullptr;
    eOSMenuBar* fMenuBar = nullptr;
    int fLockDepth = 0;
    zRecord* fNonMenuHotKeys = nullptr;
    bool fLiveResize = true;
    zRecord* fMenuRecord = nullptr;
    bool fResizingDisabled = false;
    zRect* fSafeClick = nullptr;
    unsigned fRunState = kRunning;
};
