#pragma once

#include "zList.h"
#include "zObserverRouter.h"
#include "zRecord.h"
#include "zString.h"

#include <utility>
#include <vector>

class eDialog;
class eDialogGlass;
class eFilePanel;
class eDialogOptions;
class eGlass;
class eOSData_Provider;
class ePopupWindow;
class ePopupWindowGlass;
class eRootView;
class eSashData;
class eView;
class eWindowBar_XI;
class zObserverRouterBase;
class zPoint;
class zRect;
class zColor;
class zTable;
struct ePurse;

// Binds the glasses of one window to its views and to the window manager.
// It owns the window's view hierarchy (a root view over the tree built from
// the GUI description, in the table "view hierarchy", whose lock is the
// window's GUI lock). Everything it asks of the window goes through its
// record of the sash table. View changes arrive as table notifications:
// registered handlers first, then the glasses, then commands go up.
class eSash : public zObserverRouter {
public:
    // Message kinds the sash builds or acts on.
    static constexpr unsigned kResizeMessage = 0x7753697A;    // 'wSiz'
    static constexpr unsigned kCloseMessage = 0x77436C6F;     // 'wClo'
    static constexpr unsigned kMouseMoveMessage = 0x774D4D76; // 'wMMv'

    static eSash* Factory(ePurse* purse, eSashData* data, int sashID, const zRecord& description);

    eSash(ePurse* purse, eSashData* data, int sashID);
    // Deletes the glasses (in list order), then the view table with the views.
    ~eSash() override;

    void HandleMessage(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    virtual bool HandleCommand(const char* command);
    virtual void AttachToWindow(eOSData_Provider* window);
    virtual void DetachFromWindow();
    virtual void SwitchLanguage(const char* language);
    virtual void Ticker_Tick();
    virtual void OneShot_Fire();

    // The view hierarchy.
    void CreateHierarchy(eView* top);
    void ListenToHierarchy(const zRecord& description);
    eRootView* RootView() const { return fRoot; }
    eView* ViewFindByName(const char* name);
    // The view whose record has the id (null for 0 or an unknown id).
    eView* ViewFor(int id);
    // The deepest visible view under the point (window coordinates), or null.
    eView* ViewFindByPoint(const zPoint& point);
    // The first visible, unghosted view marked 'dBtn' from the view down
    // (the root view when null).
    eView* ViewFindVisibleDefaultButton(eView* from);
    // Links each tab group's views ('tGrp', ordered by 'tOrd') in a ring.
    void SetupTabOrder();
    void Resize(int width, int height);
    void SetVisibility(bool visible);
    zTable* ViewTable() const { return fViewTable; }
    // The window's GUI lock (nothing before the hierarchy exists).
    void LockWrite();
    void UnlockWrite();
    void LockRead();
    void UnlockRead();
    static zRecord* Msg_Resize(int width, int height);
    static zRecord* Msg_CloseWindow();
    static zRecord* Msg_MouseMove(int x, int y);

    // View notifications: the sash subscribes to the variable; a handler is
    // registered with the router (which owns it) for that view.
    void ObserveView(int id, unsigned variable);
    void AddHandlerByID(zObserverRouterBase* handler, int id, unsigned variable);
    // The view id, or 0 after releasing the handler when no view has the name.
    int AddHandlerByName(zObserverRouterBase* handler, const char* name, unsigned variable);
    // Stops every subscription to the view and drops its handlers.
    void RemoveHandlerByID(int id);
    void RemoveHandlerByName(const char* name);
    // The view's localised 'ttip', then every glass may replace it.
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point);

    // Glasses.
    void EmbedGlass(eGlass* glass);
    eGlass* RemoveGlass(eGlass* glass);
    int GlassCount() const;
    void WindowShown(bool shown);
    void Activate(bool active);
    bool IsWindowActive() const { return fActive; }
    void Prefs_Changed(zRecord& prefs);
    void GetWindowInformation(zRecord& out);
    void SetWindowInformation(const zRecord& info);
    bool WindowPositionIsPointInPrefs();
    void Menu_RebuildItem(zRecord& item, const char* name, const char* command);

    // Window state through the sash table.
    int SashID() const { return fSashID; }
    eSashData* SashData() const { return fData; }
    int SetTitle(const zString& title);
    int GetTitle(zString* title);
    int SetMinMax(const zRect& minMax);
    int GetMinMax(zRect* minMax);
    // The minimum and maximum the root view reports (0, 0, unlimited,
    // unlimited without a hierarchy).
    zRect GetMinMax();
    int DisableResize(bool disable);
    int WindowID();
    int Close();
    int TriggerCloseWindow();
    int TriggerCommand(const char* command);

    // The window's toolbar, as its window hands it over: one reference held.
    void SetWindowBar(eWindowBar_XI* bar);
    // The toolbar with one added reference for the caller, or null.
    eWindowBar_XI* WindowBarXI();

    // Menus.
    void MenuBar_Set(const zRecord& menuBar);
    zRecord& MenuBar_Get() { return fMenuBar; }
    zRecord* Menu_FindByName(const char* name);
    zRecord* Menu_FindByCommand(const char* command);
    void SetAppIconName(const char* name) { fAppIconName = name ? name : ""; }
    const char* AppIconName() const { return fAppIconName.Str(); }

    // Window-modal dialogs and popup windows: one queue each, {object,
    // requesting glass}; only the first entry is on screen. Requests return
    // 0, or -1 when the sash has no window with platform data.
    struct DialogEntry {
        eDialog* dialog;
        eGlass* requester;
    };
    struct PopupEntry {
        ePopupWindow* popup;
        eGlass* requester;
    };
    int WindowModalAlert(eGlass& requester, eDialogOptions& options);
    int WindowModalRequest(eGlass& requester, eDialogOptions& options);
    int WindowModalCustom_Request(eGlass& requester, int what, const char* windowName, const char* guiName,
                                  eDialogGlass* glass, const zRecord* data);
    int PopupWindowCustom_Request(eGlass& requester, int what, const char* windowName, const char* guiName,
                                  zPoint& where, ePopupWindowGlass* glass, const zRecord* description,
                                  zRect* safeClickRect);
    // Queued at the end (null without a window with platform data).
    eDialog* Dialog_Borrow(eGlass* requester);
    ePopupWindow* PopupWindow_Borrow(eGlass* requester);
    // An unqueued dialog for an application-modal alert; the caller releases it.
    eDialog* Dialog_New();
    // Takes the object's entry out of its queue and releases the object.
    void Dialog_Return(eDialog* dialog);
    void PopupWindow_Return(ePopupWindow* popup);
    DialogEntry* find_sash_dlg(int dialogID);
    PopupEntry* find_sash_popup_win(int id);
    const std::vector<DialogEntry>& DialogQueue() const { return fDialogs; }
    const std::vector<PopupEntry>& PopupQueue() const { return fPopups; }
    bool AnyWindowDialogsActive() const { return !fDialogs.empty(); }
    bool AnyWindowPopupWindowsActive() const { return !fPopups.empty(); }
    // Whether a queued dialog keeps the window open.
    bool AnyWindowDialogsStopClosing() const;
    // Releases every queued dialog and cancels the one on screen.
    void CloseDialogs();
    void ClosePopupWindows();

    // The window's file panel, made on first use (with the window's platform
    // data: a sheet on the window), its filters emptied; null without a
    // window. While it is open the window runs no command and its menu
    // items are dimmed.
    eFilePanel* FilePanel();
    bool IsFilePanelOpen();

    // The system's colour panel, modal, from the initial colour (or the out
    // colour when none); the chosen red, green and blue land in the out
    // colour and 'CClr' is posted to the sash. Non-zero when cancelled.
    int ChooseColor_AskUser(zColor& colour, zColor* initial);
    // Shows the font panel for the request; each font the user picks is
    // posted to the sash as a copy of the request with 'FFam', 'FSty' and
    // 'FSiz'. -1 without the purse's font resources.
    int ChooseFont_AskUser(const zRecord& font);

    // Timers.
    int Ticker_Start(int intervalMs, eGlass* glass);
    void Ticker_Stop();
    int OneShot_Start(int delayMs, eGlass* glass);

    // Close protocol among the glasses.
    void State_CloseRequest();
    void StateGlass_CloseResponse(eGlass* glass, bool mayClose);
    void state_close_done(bool mayClose);

    eOSData_Provider* Window() const { return fWindow; }
    ePurse* Purse() const { return fPurse; }

private:
    ePurse* fPurse;
    eOSData_Provider* fWindow = nullptr;
    eSashData* fData;
    int fSashID;
    eRootView* fRoot = nullptr;
    zRecord fMenuBar;
    eWindowBar_XI* fWindowBar = nullptr;
    bool fClosing = false;
    zTable* fViewTable = nullptr;
    eFilePanel* fFilePanel = nullptr;
    std::vector<DialogEntry> fDialogs;
    std::vector<PopupEntry> fPopups;
    zList<eGlass*> fGlasses;
    eGlass* fTickerHolder = nullptr;
    eGlass* fOneShotHolder = nullptr;
    eGlass* fAsked = nullptr;
    bool fActive = false;
    zString fAppIconName;
    bool answer_dialog(zRecord& message);
    bool answer_popup(zRecord& message);
    void answer_requester(eDialog& dialog, eGlass& requester, zRecord& message);
    // What the sash subscribed to per view (record id, variable), to stop it again.
    std::vector<std::pair<int, unsigned>> fSubscriptions;
};
