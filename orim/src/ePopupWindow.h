#pragma once

#include "eDialog.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zString.h"

class eApp;
class eWindow;
class eWindowManager;
class zPoint;
class zRect;
struct eOSData;
struct ePurse;

// The glass of a popup window: its answer is a 'PopW' record (popup id in
// 'dgId', the caller's tag in 'dgWh'), to which a concrete glass adds its own.
class ePopupWindowGlass : public eDialogGlass {
public:
    ePopupWindowGlass(ePurse& purse, int replyObserverID) : eDialogGlass(purse, replyObserverID) {}
    zRecord* BuildResultRecord() override;
    // "cmd_cancel" closes the popup.
    bool HandleCommand(const char* command) override;
};

// A small transient window a glass opens at a point of the screen; it closes
// when its glass asks, on "cmd_cancel", or when the user clicks in another
// window outside its safe-click rectangle. Its glass's record is then posted
// to the requester. Reference counted (one reference when made). Main thread only.
class ePopupWindow : public xCUnknown {
public:
    // Both forget the application and the window manager.
    static void Startup();
    static void Shutdown();
    static void SetWindowManagerForPopupWindow(eWindowManager* manager);
    static void SetWindowManagerForPopupWindow(eApp* app, eWindowManager* manager);
    static eWindowManager* WindowManager();
    static eApp* App();

    static ePopupWindow* Factory(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID);
    static zRecord* BuildRecord(int popupID, int what);

    ePopupWindow(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID);
    ~ePopupWindow() override;

    // The window and GUI descriptions, the screen point (top-left origin),
    // the caller's glass (the popup's until started) and description record
    // (copied; it needs a record tagged "window"), and an optional rectangle
    // of the screen where clicks leave the popup open.
    void Configure(int what, const char* windowName, const char* guiName, const zPoint& where,
                   ePopupWindowGlass* glass, const zRecord* description, const zRect* safeClickRect);
    // Opens the window (only with both names set and an application to open it).
    void Start();
    void ClosePopupWindow();

    int AddRef() { return Concrete_AddRef(); }
    int Release() { return Concrete_Release(); }
    int PopupID() const { return fPopupID; }
    // The popup's window while it is open.
    eWindow* Window() const;

private:
    ePurse& fPurse;
    int fOwnerWindowID;
    int fWindowID = 0;
    eOSData* fOwner;
    int fReplyObserverID;
    int fPopupID;
    int fWhat = 0;
    zString fWindowName;
    zString fGuiName;
    int fX = 0, fY = 0;
    ePopupWindowGlass* fGlass = nullptr;
    zRecord* fDescription = nullptr;
    zRect* fSafeClick = nullptr;
};
