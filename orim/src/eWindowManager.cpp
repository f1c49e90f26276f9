#include "eWindowManager.h"

#include "eApp.h"
#include "eCmd16ID.h"
#include "eDialog.h"
#include "eFilePanel.h"
#include "ePopupWindow.h"
#include "eEventProtection.h"
#include "ePatois.h"
#include "eRPC.h"
#include "eRiroz_OSConduit.h"
#include "eSash.h"
#include "eSashData.h"
#include "eWinMgrObserver.h"
#include "eWindow.h"
#include "eWindowCloseSession.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zXPath.h"

namespace {

constexpr unsigned kWindowClass = z4CC("winC");
constexpr unsigned kUniqueID = z4CC("wUid");
constexpr unsigned kWindowID = z4CC("wnID");
constexpr unsigned kCommand = z4CC("cmd.");
constexpr unsigned kTitle = z4CC("titl");
constexpr unsigned kNoResize = z4CC("No+-");
constexpr unsigned kPopup = z4CC("pOWn");
constexpr unsigned kWindowClosed = z4CC("wClo");

// A window class written as four letters (text) or as a number.
unsigned class_of(const zRecord& record) {
    if (!record.ExistsID(kWindowClass)) return 0;
    if (record.VariableTypeByID(kWindowClass) == 12) return record.As4CCCC(kWindowClass, 0);
    return record.AsUInt32(kWindowClass, 0);
}

} // namespace

eWindowManager::eWindowManager(eApp* app, ePurse* purse)
    : fApp(app), fSashData(new eSashData), fCommandIDs(new eCmd16ID), fPurse(purse), fClassInfo(new zRecord) {
    eDialog::SetWindowManagerForDialogs(app, this);
    eFilePanel::SetWindowManager(this);
    ePopupWindow::SetWindowManagerForPopupWindow(this);
}

eWindowManager::~eWindowManager() {
    // The services must not keep a manager that is gone.
    if (eDialog::WindowManager() == this) eDialog::SetWindowManagerForDialogs(nullptr, nullptr);
    if (eFilePanel::WindowManager() == this) eFilePanel::SetWindowManager(nullptr);
    if (ePopupWindow::WindowManager() == this) ePopupWindow::SetWindowManagerForPopupWindow(nullptr);
    if (fObserver && fMainHandler) fMainHandler->RemoveObserver(fObserver->ObserverID());
    for (eWindowCloseSession* session : fSessions)
        delete session;
    fSessions.RemoveAll();
    fWindows.RemoveAll();
    fWaiting.RemoveAll();
    if (zObserverHandler::MainThreadObserverHandler() == fMainHandler)
        zObserverHandler::SetMainThreadObseverHandler(nullptr);
    delete fMainHandler;
    delete fSashData;
    delete fObserver;
    delete fConduit;
    delete fCommandIDs;
    delete fClassInfo;
    delete fRPC;
}

int eWindowManager::StyleForDescription(const zRecord& d) {
    int style = d.AsBool("modal_to_window", false) ? 0x203 : 0x103;
    if (d.AsBool("floating", false)) style = 5;
    if (d.AsBool("metal", false)) style += 0x10;
    if (d.AsBool("animate", false)) style += 0x20;
    if (d.AsBool("app_window", false)) style += 0x800;
    if (d.AsBool(kNoResize, false)) style &= ~kStyleResizable;
    if (d.AsBool(kPopup, false)) style = (style & ~0x1103) | kStylePopup;
    return style;
}

// ---- scripting

eRiroz_OSConduit* eWindowManager::Riroz_OSConduit() {
    if (!fConduit) fConduit = new eRiroz_OSConduit(this);
    return fConduit;
}

int eWindowManager::Riroz_Get(zString*, const char*) {
    return 0;
}

int eWindowManager::Riroz_Set(zString*, const char*, const char*) {
    return 0;
}

int eWindowManager::Riroz_FindWindow(eWindow** out, const char*) {
    eWindow* first = fWindows.First();
    if (out) *out = first;
    return first ? 0 : -1;
}

int eWindowManager::Riroz_WindowCount(int& out) {
    out = WindowCount();
    return 0;
}

int eWindowManager::Riroz_WindowByIndex(eWindow** out, int index) {
    eWindow* window = index >= 0 ? WindowByIdx(index) : nullptr;
    if (out) *out = window;
    return window ? 0 : -1;
}

int eWindowManager::Riroz_IndexForWindow(eWindow& window, int& out) {
    int index = fWindows.IndexOf(&window);
    // A window that is not open has no position: 0, and the failure.
    out = index < 0 ? 0 : index;
    return index < 0 ? -1 : 0;
}

bool eWindowManager::Riroz_ExecuteCommand(zRecord& command) {
    return Cmd_Execute(command.AsInt32(kWindowID, 0), command.AsCString(kCommand, ""));
}

void eWindowManager::Riroz_ExecuteAppCommand(const char* command) {
    if (fApp) fApp->Cmd_Execute(command);
}

// ---- virtual window operations

eWindow* eWindowManager::NewWindow(const zRecord&, zRect&, const zString&, int, eWindow*) {
    return nullptr;
}

void eWindowManager::Menu_RebuildItem(int windowID, zRecord& item, const char* name, const char* command) {
    if (eWindow* window = WindowByID(windowID)) window->Menu_RebuildItem(item, name, command);
}

void eWindowManager::Menu_RebuildItem(zRecord& item, const char* name, const char* command) {
    if (fApp) fApp->Menu_RebuildItem(item, name, command);
}

int eWindowManager::AttemptCloseWindow(int windowID) {
    return WinClose_StartSession(windowID, false);
}

int eWindowManager::ConvertToScreen(int windowID, zRect* out, const zRect& in) {
    eWindow* window = WindowByID(windowID);
    return window ? window->ConvertToScreen(out, in) : 0;
}

void eWindowManager::GetWindowInformation(zRecord& out, int windowID) {
    get_window_information(out, windowID);
}

void eWindowManager::get_window_information(zRecord& out, int windowID) {
    for (eWindow* window : fWindows) {
        if (windowID != 0 && window->WindowID() == windowID) {
            zRecord* info = new zRecord;
            window->GetWindowInformation(*info);
            out.AddChild(info);
        }
    }
    // Children follow their parent, depth first.
    for (eWindow* window : fWindows) {
        eWindow* parent = window->Parent();
        bool child = windowID == 0 ? parent == nullptr : (parent && parent->WindowID() == windowID);
        if (child) get_window_information(out, window->WindowID());
    }
}

int eWindowManager::GetWindowStyle(int windowID) {
    eWindow* window = WindowByID(windowID);
    return window ? window->GetWindowStyle() : 0;
}

void eWindowManager::ForceAllWindowsToNotBeDirty() {
    for (eWindow* window : fWindows)
        window->SetAsDirty(false);
}

void eWindowManager::SwitchLanguage(const char* language) {
    for (eWindow* window : fWindows)
        window->SwitchLanguage(language);
}

int eWindowManager::NextWindowID(int windowID) {
    if (windowID == 0) return 0;
    for (zList<eWindow*>::Entry* e = fWindows.Head(); e; e = e->Next())
        if (e->Value()->WindowID() == windowID) return e->Next() ? e->Next()->Value()->WindowID() : 0;
    return 0;
}

void eWindowManager::PositionWindow(unsigned how, int windowID, int otherID) {
    if (eWindow* window = WindowByID(windowID)) window->PositionWindow(how, WindowByID(otherID));
}

int eWindowManager::Snapshot(int windowID, zRect& rect, const char* file, bool isWindow) {
    eWindow* window = WindowByID(windowID);
    return window ? window->Snapshot(rect, file, isWindow) : -1;
}

void eWindowManager::prepare_close(eWindow* window) {
    if (!window) return;
    fWindows.Remove(window);
    zRecord info;
    window->GetWindowInformation(info);
    unsigned classID = class_of(info);
    if (classID) wclass_set_info(info, classID, info.AsCString(kUniqueID, ""));
}

// ---- creation and lookup

eWindow* eWindowManager::NewWindow(const zRecord& description, const zRecord& menuBar, int parentID) {
    if (!fObserver) {
        fObserver = new eWinMgrObserver(this, fSashData);
        if (fMainHandler) fMainHandler->AddObserver(fObserver);
        fSashData->Observe(fObserver->ObserverID());
    }
    int style = StyleForDescription(description);
    zRect rect(zXPath::Exact(description, "/*/rect"), 0, 0, 100, 100);
    zString title(ePatois::Lookup(description.AsCString(kTitle, "")));
    eWindow* parent = WindowByID(parentID);
    eWindow* window = NewWindow(description, rect, title, style, parent);
    if (!window) return nullptr;
    window->SetWindowID(++fLastWindowID);
    window->SetMenuRecord(menuBar);
    window->Menu_Create();
    return window;
}

eWindow* eWindowManager::WindowByID(int windowID) const {
    if (windowID == 0) return nullptr;
    for (eWindow* window : fWindows)
        if (window->WindowID() == windowID) return window;
    return nullptr;
}

int eWindowManager::WindowCount() const {
    return static_cast<int>(fWindows.Count());
}

int eWindowManager::InactiveWindowCount() const {
    int count = 0;
    for (eWindow* window : fWindows)
        if (!window->IsActive()) ++count;
    return count;
}

eWindow* eWindowManager::WindowByIdx(int index) const {
    return index < 0 ? nullptr : fWindows.Index(static_cast<unsigned>(index));
}

int eWindowManager::FirstWindowID() const {
    eWindow* first = fWindows.First();
    return first ? first->WindowID() : 0;
}

int eWindowManager::ForemostWindowID() const {
    for (eWindow* window : fWindows)
        if (window->IsWindowForemost()) return window->WindowID();
    return 0;
}

void eWindowManager::SetRPC(eRPC* rpc) {
    if (rpc != fRPC) delete fRPC;
    fRPC = rpc;
}

bool eWindowManager::IsFullScreen() {
    return fApp ? fApp->IsFullScreen() : false;
}

bool eWindowManager::Cmd_Status(const char* command, bool& enabled, bool& checked) {
    return fApp ? fApp->Cmd_Status(command, enabled, checked) : false;
}

// ---- per-window operations

void eWindowManager::SetWindowContentRect(int windowID, const zRect& rect) {
    if (eWindow* w = WindowByID(windowID)) w->SetContentRect(rect);
}

void eWindowManager::SetWindowRect(int windowID, const zRect& rect) {
    if (eWindow* w = WindowByID(windowID)) w->ResizeWindow(rect);
}

void eWindowManager::SetWindowTitle(int windowID, const zString& title) {
    if (eWindow* w = WindowByID(windowID)) w->SetWindowTitle(title);
}

void eWindowManager::SetWindowMinMax(int windowID, const zRect& minMax) {
    if (eWindow* w = WindowByID(windowID)) w->SetWindowMinMax(minMax);
}

void eWindowManager::RequestResizeBy(int windowID, const zRect& delta) {
    if (eWindow* w = WindowByID(windowID)) w->RequestResizeBy(delta);
}

void eWindowManager::DisableResizeForWindow(int windowID, bool disable) {
    if (eWindow* w = WindowByID(windowID)) w->DisableResizing(disable);
}

void eWindowManager::SetWindowAsDirty(int windowID, bool dirty) {
    if (eWindow* w = WindowByID(windowID)) w->SetAsDirty(dirty);
}

void eWindowManager::SetWindowDocumentInfo(int windowID, const char* path) {
    if (eWindow* w = WindowByID(windowID)) w->SetWindowDocumentInfo(path);
}

int eWindowManager::GetWindowCurrentDocumentLocation(int windowID, zString& path) {
    eWindow* w = WindowByID(windowID);
    return w ? (w->GetWindowCurrentDocumentLocation(path) ? 1 : 0) : 0;
}

zRect eWindowManager::WindowContentRect(int windowID) {
    eWindow* w = WindowByID(windowID);
    return w ? w->ContentRect() : zRect(0, 0, 0, 0);
}

zRect eWindowManager::WindowRect(int windowID) {
    eWindow* w = WindowByID(windowID);
    return w ? w->WindowRect() : zRect(0, 0, 0, 0);
}

int eWindowManager::MakeWindowForemost(int windowID) {
    eWindow* w = WindowByID(windowID);
    if (!w) return -1;
    w->MakeWindowForemost();
    return 0;
}

bool eWindowManager::IsWindowForemost(int windowID) {
    eWindow* w = WindowByID(windowID);
    return w ? w->IsWindowForemost() : false;
}

int eWindowManager::TriggerCloseWindow(int windowID) {
    eWindow* w = WindowByID(windowID);
    if (!w) return -1;
    w->TriggerCloseWindow();
    return 0;
}

int eWindowManager::Keymap_GetForWindowID(int windowID, zRecord& out) {
    eWindow* w = WindowByID(windowID);
    return w ? w->Keymap_Get(out) : -1;
}

int eWindowManager::Menu_CopyForWindowID(int windowID, zRecord& out) {
    eWindow* w = WindowByID(windowID);
    return w ? w->MenuBar_Get(out) : -1;
}

const zRect* eWindowManager::GetSafeClickRegion(int windowID) {
    eWindow* w = WindowByID(windowID);
    return w ? w->SafeClickRegion() : nullptr;
}

// ---- broadcasts

void eWindowManager::Menu_Reload() {
    for (eWindow* window : fWindows)
        window->Menu_Create();
}

void eWindowManager::SetLiveWindowResizing(bool live) {
    for (eWindow* window : fWindows)
        window->SetLiveResize(live);
}

void eWindowManager::Prefs_Changed(zRecord& prefs) {
    for (eWindow* window : fWindows)
        window->Prefs_Changed(prefs);
}

bool eWindowManager::AnyWindowDialogsStopQuit() {
    for (eWindow* window : fWindows)
        if (window->Sash() && window->Sash()->AnyWindowDialogsStopClosing()) return true;
    return false;
}

bool eWindowManager::AnyWindowDialogsActive() {
    for (eWindow* window : fWindows)
        if (window->Sash() && window->Sash()->AnyWindowDialogsActive()) return true;
    return false;
}

void eWindowManager::CloseAllOpenDialogs() {
    for (eWindow* window : fWindows)
        if (window->Sash()) window->Sash()->CloseDialogs();
}

// ---- commands

bool eWindowManager::Cmd_Execute(int windowID, const char* command) {
    return Cmd_Execute(WindowByID(windowID), command);
}

bool eWindowManager::Cmd_Execute(eWindow* window, const char* command) {
    if (!command || !*command) return true;
    for (eWindow* w = window; w; w = w->Parent())
        if (w->HandleCommand(command)) return true;
    // The application's own fallbacks ("cmd_quit") are not applied on this road.
    return fApp ? fApp->HandleCommand(command) : false;
}

void eWindowManager::Cmd_TriggerByID(eWindow* window, short commandID) {
    const char* command = fCommandIDs->String(commandID);
    if (window && window->Sash() && command) window->Sash()->TriggerCommand(command);
}

// ---- window-class information

void eWindowManager::SetWindowInfo(unsigned classID, zRecord& info) {
    wclass_set_info(info, classID, nullptr);
}

void eWindowManager::SetWindowInfoForClass(eWindow* window, unsigned classID) {
    if (!window || !classID) return;
    zRecord own;
    window->GetWindowInformation(own);
    zRecord* stored = wclass_find(classID, own.AsCString(kUniqueID, ""));
    if (!stored) return;
    zRecord copy(*stored);
    window->SetWindowInformation(copy);
}

void eWindowManager::AppendWindowClassInfo(zRecord& info) {
    for (int i = 0; i < info.ChildCount(); ++i)
        fClassInfo->AddChild(new zRecord(*info.Child(i)));
}

void eWindowManager::GetWindowClassInfo(zRecord& out, const zList<int>& classIDs) {
    out.VariablePut(*fClassInfo);
    for (int i = 0; i < fClassInfo->ChildCount(); ++i) {
        const zRecord* stored = fClassInfo->Child(i);
        if (classIDs.Contains(static_cast<int>(class_of(*stored)))) out.AddChild(new zRecord(*stored));
    }
}

zRecord* eWindowManager::wclass_find(unsigned classID, const char* uniqueID) {
    for (int i = 0; i < fClassInfo->ChildCount(); ++i) {
        zRecord* stored = fClassInfo->Child(i);
        if (class_of(*stored) != classID) continue;
        if (uniqueID && *uniqueID && zString(stored->AsCString(kUniqueID, "")) != uniqueID) continue;
        return stored;
    }
    return nullptr;
}

void eWindowManager::wclass_set_info(zRecord& info, unsigned classID, const char* uniqueID) {
    if (zRecord* old = wclass_find(classID, uniqueID)) delete fClassInfo->RemoveChildPtr(old);
    zRecord* copy = new zRecord(info);
    copy->SetCString(zRecord::kXMLTagID, "window");
    // Stored under its class, so the next window of the class finds it.
    if (!copy->ExistsID(kWindowClass)) copy->Set4CCCC(kWindowClass, classID);
    if (uniqueID && *uniqueID && !copy->ExistsID(kUniqueID)) copy->SetCString(kUniqueID, uniqueID);
    fClassInfo->AddChild(copy);
}

int eWindowManager::wclass_get_info(zRecord& out, unsigned classID, const char* uniqueID) {
    zRecord* stored = wclass_find(classID, uniqueID);
    if (!stored) return -1;
    out.Copy(*stored, true, false);
    return 0;
}

int eWindowManager::FindWindowByMatchingInformation(zRecord& pattern) {
    for (eWindow* window : fWindows) {
        zRecord info;
        window->GetWindowInformation(info);
        bool match = true;
        for (int i = 0; i < pattern.VariableCount() && match; ++i) {
            unsigned id = pattern.VariableID(static_cast<unsigned>(i));
            // Only a window that holds the variable with an equal value matches.
            match = info.ExistsID(id) && pattern.VariableCompare(info, id) == 0;
        }
        if (match) return window->WindowID();
    }
    return 0;
}

// ---- closing and deleting

int eWindowManager::CloseWindow(int windowID) {
    eWindow* window = WindowByID(windowID);
    return window ? CloseWindow(window) : 0;
}

int eWindowManager::CloseWindow(eWindow* window) {
    if (!window) return 0;
    eEventProtection::Enter();
    prepare_close(window);
    int result;
    if (window->Close() != 0) {
        fWaiting.Append(window);
        result = -1;
    } else {
        finalize_delete_window(window);
        result = 0;
    }
    eEventProtection::Exit();
    return result;
}

void eWindowManager::finalize_delete_window(eWindow* window) {
    int id = window->WindowID();
    fSashData->RemoveSashByWindowID(id);
    delete window;
    if (fApp) {
        zRecord* closed = new zRecord;
        closed->SetInt32(zRecord::kWhatID, static_cast<int>(kWindowClosed));
        closed->SetInt32(kWindowID, id);
        zObserverHandler::PostNotification(fApp->ObserverID(), closed, 0);
    }
}

bool eWindowManager::remove_deleted_windows() {
    zListIterator<eWindow*> walk(fWaiting);
    while (walk.Next()) {
        eWindow* window = walk();
        if (window->Close() != 0) break;
        walk.RmCurrent();
        finalize_delete_window(window);
    }
    if (!fWaiting.IsEmpty()) return false;
    if (fQuitPending) {
        fQuitPending = false;
        if (fApp) fApp->Quit_Response(true);
    }
    return true;
}

void eWindowManager::add_window(eWindow* window) {
    if (window) fWindows.Append(window);
}

int eWindowManager::WaitingWindowCount() const {
    return static_cast<int>(fWaiting.Count());
}

void eWindowManager::SetSashOwner(int windowID, int sashID) {
    fSashData->SetWindowID(sashID, windowID);
}

// ---- the close protocol

int eWindowManager::Quit_Request() {
    return WinClose_StartSession(0, true);
}

int eWindowManager::WinClose_StartSession(int windowID, bool quit) {
    eWindowCloseSession* session = new eWindowCloseSession(quit);
    if (windowID) {
        eWindow* window = WindowByID(windowID);
        if (!window) {
            delete session;
            return -1;
        }
        add_window_to_close_session(session, window);
    } else {
        for (eWindow* window : fWindows)
            if (!window->Parent()) add_window_to_close_session(session, window);
    }
    fSessions.Append(session);
    WinClose_SendNextRequest(session);
    return 0;
}

void eWindowManager::add_window_to_close_session(eWindowCloseSession* session, eWindow* window) {
    session->AddWindowToRequestCloseFor(window->WindowID());
    for (eWindow* child : fWindows)
        if (child->Parent() == window) add_window_to_close_session(session, child);
}

void eWindowManager::WinClose_SendNextRequest(eWindowCloseSession* session) {
    if (session->AnyWindowsStoppedClosing()) {
        WinClose_EndSession(session);
        return;
    }
    int id = 0;
    while (session->GetNextWindowToRequestClose(id) == 0) {
        eWindow* window = WindowByID(id);
        if (window) {
            // The answer comes back later through the sash table.
            window->State_CloseRequest();
            return;
        }
        session->DropWindow(id);
    }
    WinClose_EndSession(session);
}

void eWindowManager::WinClose_WindowReponse(int windowID, bool agreed) {
    for (eWindowCloseSession* session : fSessions) {
        if (session->WindowCloseRequestComplete(windowID, agreed) == 0) {
            WinClose_SendNextRequest(session);
            return;
        }
    }
}

void eWindowManager::WinClose_EndSession(eWindowCloseSession* session) {
    // Taken out first: closing windows may start or end other sessions.
    fSessions.Remove(session);
    if (!session->AnyWindowsStoppedClosing()) {
        zList<int> agreed;
        session->GetWindowOKList(agreed);
        bool deferred = false;
        for (int id : agreed) {
            eWindow* window = WindowByID(id);
            if (!window) continue;
            if (!deferred) {
                deferred = CloseWindow(window) != 0;
            } else {
                // Deleted in answer order behind the one that waits.
                prepare_close(window);
                fWaiting.Append(window);
            }
        }
        if (session->IsQuitRequest()) {
            if (!deferred) {
                if (fApp) fApp->Quit_Response(true);
            } else {
                fQuitPending = true;
            }
        }
    } else {
        zList<int> agreed;
        session->GetWindowOKList(agreed);
        for (int id : agreed)
            if (eWindow* window = WindowByID(id)) window->State_CloseCancel();
        if (session->IsQuitRequest() && fApp) fApp->Quit_Response(false);
    }
    delete session;
}

int eWindowManager::CloseSessionCount() const {
    return static_cast<int>(fSessions.Count());
}
