#include "eWindowManager_desktop.h"

#include "appkit/akApplication.h"
#include "appkit/akCarbon.h"
#include "appkit/akEvent.h"
#include "appkit/akMenu.h"
#include "appkit/akScreen.h"
#include "appkit/akWindow.h"
#include "appkit/akBundle.h"
#include "appleevents/aeDBus.h"
#include "eAEClass.h"
#include "eApp.h"
#include "eCocoaAppDelegate.h"
#include "eEventProtection.h"
#include "eMacUtils.h"
#include "eRootView.h"
#include "eSash.h"
#include "ePatois.h"
#include "ePurse.h"
#include "eTrackingState.h"
#include "eWinMgrObserver.h"
#include "eWindowMgrData.h"
#include "eWindow_desktop.h"
#include "foundation/fdRunLoop.h"
#include "orimWindowMgrController.h"
#include "zRecord.h"
#include "zThread.h"
#include "zTrace.h"

#include <memory>

namespace {

constexpr unsigned kCommandVar = z4CC("cmd.");
constexpr unsigned kWindowIDVar = z4CC("wnID");

std::atomic<int> gForceModal{0};

void tick_window(eWindow* window) {
    window->Ticker_Tick();
}

void fire_window_one_shot(eWindow* window) {
    window->OneShot_Fire();
}

eWindow_cocoa* cocoa_window(eWindow* window) {
    return dynamic_cast<eWindow_cocoa*>(window);
}

// The framework's modifier bits: control 1, shift 2, command 4, option 8.
int orim_modifiers(unsigned flags) {
    int bits = 0;
    if (flags & akModifierControl) bits |= 1;
    if (flags & akModifierShift) bits |= 2;
    if (flags & akModifierCommand) bits |= 4;
    if (flags & akModifierOption) bits |= 8;
    return bits;
}

// What option and a digit type on the standard layout, and the digit.
struct OptionDigit {
    const char* typed;
    char digit;
};
const OptionDigit kOptionDigits[] = {
    {"\xC2\xA1", '1'},     // ¡
    {"\xE2\x84\xA2", '2'}, // ™
    {"\xC2\xA3", '3'},     // £
    {"\xC2\xA2", '4'},     // ¢
    {"\xE2\x88\x9E", '5'}, // ∞
    {"\xC2\xA7", '6'},     // §
    {"\xC2\xB6", '7'},     // ¶
    {"\xE2\x80\xA2", '8'}, // •
    {"\xC2\xAA", '9'},     // ª
    {"\xC2\xBA", '0'},     // º
};

// Virtual key codes of F1 to F9, in order.
const unsigned short kFunctionKeys[] = {akKeyF1, akKeyF2, akKeyF3, akKeyF4, akKeyF5,
                                        akKeyF6, akKeyF7, akKeyF8, akKeyF9};

} // namespace

eWindowManager* eWindowManager::Factory(eApp* app, ePurse& purse) {
    return new eWindowManager_cocoa(app, purse);
}

// ---- the "main" message thread ------------------------------------------------

eWinMgrObsHandler::eWinMgrObsHandler(eWindowManager_cocoa* manager)
    : zObserverHandler("main"), fManager(manager) {}

void eWinMgrObsHandler::SignalQueue() {
    if (fManager) fManager->queue_signalled();
}

// ---- construction -------------------------------------------------------------

eWindowManager_cocoa::eWindowManager_cocoa(eApp* app, ePurse& purse)
    : eWindowManager(app, &purse), fMainThreadID((unsigned long)zThread::CurrentThreadID()),
      fKickFlag(new std::atomic<int>(0)) {
    SetMainHandler(new eWinMgrObsHandler(this));
    gForceModal.store(0, std::memory_order_release);
    fWindowDelegate = new orimWindowMgrController(this);
    fAppDelegate = new eCocoaAppDelegate(this, app);
    if (akApplication* shared = akApplication::Shared()) shared->SetDelegate(fAppDelegate);
    // The application's own messages are delivered on the main thread.
    if (app) MainEventLoop_ObserverHandler()->AddObserver(app);
    // The localisation tables are not loaded yet: the menu takes its title
    // when the menu bar is installed.
    fWindowsMenu = new akMenu("menu_Window");
    if (akApplication* shared = akApplication::Shared()) shared->SetWindowsMenu(fWindowsMenu);
}

eWindowManager_cocoa::~eWindowManager_cocoa() {
    // Windows still open outlive the manager: their platform windows must not call back into it.
    for (eWindow* window : Windows()) {
        eWindow_cocoa* cocoa = cocoa_window(window);
        akWindow* native = cocoa ? cocoa->NativeWindow() : nullptr;
        if (!native) continue;
        native->SetDelegate(nullptr);
        delete eWindow_cocoa::WindowMgrData(native);
        eWindow_cocoa::SetWindowMgrData(native, nullptr);
    }
    release_windows(true);
    fReleaseList.RemoveAndDeleteAll();
    for (fdTimer* timer : fAppOneShots)
        delete timer; // invalidates it
    fAppOneShots.RemoveAll();
    if (akApplication* shared = akApplication::Shared()) {
        if (shared->Delegate() == fAppDelegate) shared->SetDelegate(nullptr);
        if (shared->WindowsMenu() == fWindowsMenu) shared->SetWindowsMenu(nullptr);
    }
    // Drain blocks still queued find no manager once the delegate is gone.
    delete fWindowDelegate;
    fWindowDelegate = nullptr;
    delete fAppDelegate;
    fAppDelegate = nullptr;
    // The "main" handler goes before the kick flag: once it is deleted no
    // post can be waking this manager from another thread.
    zObserverHandler* handler = MainEventLoop_ObserverHandler();
    if (zObserverHandler::MainThreadObserverHandler() == handler)
        zObserverHandler::SetMainThreadObseverHandler(nullptr);
    SetMainHandler(nullptr);
    delete handler;
    delete fKickFlag;
    fKickFlag = nullptr;
    delete fWindowsMenu;
    fWindowsMenu = nullptr;
}

bool eWindowManager_cocoa::IsMainThread() const {
    return (unsigned long)zThread::CurrentThreadID() == fMainThreadID;
}

void eWindowManager_cocoa::note_window_count() {
    fOpenWindows.store(WindowCount(), std::memory_order_release);
}

// ---- windows ------------------------------------------------------------------

eWindow* eWindowManager_cocoa::NewWindow(const zRecord&, zRect& rect, const zString& title, int style,
                                         eWindow* parent) {
    zRecord noMenu;
    auto* window = new eWindow_cocoa(this, noMenu, rect, title, style, parent);
    akWindow* native = window->NativeWindow();
    native->SetDelegate(fWindowDelegate);
    add_window(window);
    note_window_count();
    auto* data = new eWindowMgrData;
    data->manager = this;
    data->window = window;
    eWindow_cocoa::SetWindowMgrData(native, data);
    return window;
}

void eWindowManager_cocoa::prepare_close(eWindow* window) {
    if (eWindow_cocoa* cocoa = cocoa_window(window)) {
        if (akWindow* native = cocoa->NativeWindow()) {
            delete eWindow_cocoa::WindowMgrData(native);
            eWindow_cocoa::SetWindowMgrData(native, nullptr);
        }
    }
    eWindowManager::prepare_close(window);
    note_window_count();
}

void eWindowManager_cocoa::QuitEventLoop() {
    eWindowManager::QuitEventLoop();
    if (akApplication* shared = akApplication::Shared()) shared->Stop();
}

void eWindowManager_cocoa::ForceRedrawWindow(int windowID) {
    eWindow_cocoa* window = cocoa_window(WindowByID(windowID));
    if (window && window->NativeWindow()) window->NativeWindow()->DisplayIfNeeded();
}

void eWindowManager_cocoa::ForceAppModal_Begin() {
    gForceModal.fetch_add(1, std::memory_order_acq_rel);
}

void eWindowManager_cocoa::ForceAppModal_End() {
    gForceModal.fetch_sub(1, std::memory_order_acq_rel);
}

int eWindowManager_cocoa::ForceAppModalCount() {
    return gForceModal.load(std::memory_order_acquire);
}

void eWindowManager_cocoa::GetOSData(int, eOSData&) {}

int eWindowManager_cocoa::GetScreenRectForWindow(zRect& out, int windowID) {
    eWindow_cocoa* window = cocoa_window(WindowByID(windowID));
    if (!window) return -1;
    akScreen::Info info;
    if (!window->NativeWindow() || !akScreen::ForWindow(window->NativeWindow(), &info)) {
        out.Set(0, 0, 0, 0);
        return 0;
    }
    // Top-left, as every framework rectangle on the screen.
    eMacUtils::ConvertRect(&out, info.visibleFrame, float(akScreen::FirstScreenHeight()));
    return 0;
}

// ---- timers -------------------------------------------------------------------

void eWindowManager_cocoa::StartTickerForWindow(int windowID, int milliseconds) {
    if (eWindow_cocoa* window = cocoa_window(WindowByID(windowID)))
        window->Mac_StartTicker(tick_window, milliseconds);
}

void eWindowManager_cocoa::StopTickerForWindow(int windowID) {
    if (eWindow_cocoa* window = cocoa_window(WindowByID(windowID))) window->Mac_StopTicker();
}

void eWindowManager_cocoa::StartOneShotForWindow(int windowID, int milliseconds) {
    if (eWindow_cocoa* window = cocoa_window(WindowByID(windowID)))
        window->Mac_StartOneShot(fire_window_one_shot, milliseconds);
}

void eWindowManager_cocoa::StopOneShotForWindow(int windowID) {
    if (eWindow_cocoa* window = cocoa_window(WindowByID(windowID))) window->Mac_StopOneShot();
}

void eWindowManager_cocoa::StartOneShotForApp(int oneShotID, int microseconds) {
    auto slot = std::make_shared<fdTimer*>(nullptr);
    auto* timer = new fdTimer([this, slot, oneShotID] {
        fdTimer* self = *slot;
        fAppOneShots.Remove(self);
        if (App()) App()->OneShot_Fire(oneShotID);
        // Freed after its own callback has returned.
        fdRunLoop::Main()->Post([self] { delete self; });
    });
    *slot = timer;
    fAppOneShots.Append(timer);
    timer->Schedule(fdRunLoop::Main(), microseconds > 0 ? microseconds / 1000000.0 : 0);
}

// ---- the main-thread pump -------------------------------------------------------

void eWindowManager_cocoa::queue_signalled() {
    // The post holds the observer lookup: schedule only, never deliver here.
    kick(false, false);
}

void eWindowManager_cocoa::KickMainMessageLoop(bool force) {
    kick(force, true);
}

void eWindowManager_cocoa::kick(bool force, bool spinNow) {
    int expected = 0;
    bool swapped = fKickFlag->compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    if (swapped || force || fOpenWindows.load(std::memory_order_acquire) == 0) {
        fDrainBlocks.fetch_add(1, std::memory_order_acq_rel);
        fWindowDelegate->kickToMain(kKindDrain);
    }
    if (spinNow && IsMainThread()) spin_observe(true);
}

void eWindowManager_cocoa::app_custom_event_handler(int kind) {
    if (kind == kKindDrain) {
        int expected = 1;
        fKickFlag->compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
        spin_observe(false);
    } else if (kind == kKindMenuRebuild) {
        menu_force_rebuild();
    }
}

void eWindowManager_cocoa::spin_observe(bool onlyWhenTracking) {
    ePurse* purse = Purse();
    bool tracking = purse && purse->trackingState && purse->trackingState->IsTracking();
    // A post made on the main thread is not delivered inside the poster's call.
    if (!tracking && onlyWhenTracking) return;
    bool outermost = eEventProtection::Enter();
    if (outermost || tracking) {
        zObserverHandler* handler = MainEventLoop_ObserverHandler();
        while (handler && handler->ObserveOneMessage() == 0) {
        }
        // Windows whose deletion still waits are retried by another drain
        // (queued, not run here, so a tracking loop does not recurse).
        if (!remove_deleted_windows()) kick(true, false);
        release_windows(false);
    }
    eEventProtection::Exit();
}

void eWindowManager_cocoa::call_os_done_loading_documents() {
    if (fDocumentsLoaded) return;
    fDocumentsLoaded = true;
    if (App()) App()->Startup_OSDoneLoadingDocuments();
}

int eWindowManager_cocoa::MessageLoop() {
    akApplication* shared = akApplication::Shared();
    if (!shared) return -1;
    // Scripts reach the application while the loop runs: the standard events,
    // the classes the application registered and, with a remote-procedure
    // object, its windows and views; other programs send them over the session bus.
    eRiroz_RemoteAccess_ae remote;
    remote.Run(this, GetRPC());
    std::string busName = akBundle::InfoValue("CFBundleIdentifier");
    if (!aeDBusIsValidBusName(busName)) busName = kDefaultScriptingName;
    std::string error;
    std::unique_ptr<aeDBusServer> server = aeDBusServer::Start(busName, &error);
    if (!server) zTrace::Default()->TraceNote("no scripting over the session bus: %s\n", error.c_str());
    shared->Run();
    return 0;
}

// ---- releasing platform windows -------------------------------------------------

void eWindowManager_cocoa::Mac_AddWindowToRelease(akWindow* window) {
    if (!window) return;
    fReleaseList.Append(new eMacDispose_cocoa{window, TickCount() + kReleaseDelayTicks});
}

void eWindowManager_cocoa::release_windows(bool force) {
    uint32_t now = TickCount();
    zListIterator<eMacDispose_cocoa*> it(fReleaseList);
    while (it.Next()) {
        eMacDispose_cocoa* entry = it();
        if (force || entry->deadline < now) {
            it.RmCurrent();
            delete entry->window;
            delete entry;
        }
    }
}

// ---- platform window events -----------------------------------------------------

void eWindowManager_cocoa::content_event_handler(eWindowMgrData* data, const akRect& contentFrame) {
    data = eWindowMgrData::Checked(data);
    if (!data) return;
    do_resize(data->window, contentFrame);
    spin_observe(false);
}

void eWindowManager_cocoa::do_resize(eWindow* window, const akRect& contentFrame) {
    eWindow_cocoa* cocoa = cocoa_window(window);
    if (!cocoa) return;
    zRect r;
    eMacUtils::ConvertRect(&r, contentFrame);
    int width = r.right + 1 - r.left;
    int height = r.bottom + 1 - r.top;
    zRect stored = cocoa->ContentRect();
    // The window's own resize stores the size it asked for before the window
    // has it: the views are laid out again unless they already have that size.
    const eRootView* root = cocoa->Sash() ? cocoa->Sash()->RootView() : nullptr;
    const bool laidOut = !root || (root->Width() == width && root->Height() == height);
    if (width == stored.right + 1 - stored.left && height == stored.bottom + 1 - stored.top && laidOut)
        return;
    cocoa->StoreContentRect(r);
    cocoa->Notice_OSHasResized(width, height);
}

void eWindowManager_cocoa::check_no_visible_windows() {
    if (!App()) return;
    if (WindowCount() == 0) {
        App()->NoVisibleWindows();
        return;
    }
    for (eWindow* window : Windows()) {
        eWindow_cocoa* cocoa = cocoa_window(window);
        if (cocoa && cocoa->NativeWindow() && !cocoa->NativeWindow()->IsMiniaturized()) return;
    }
    App()->NoVisibleWindows();
}

int eWindowManager_cocoa::doWindowTextInput(const akEvent& event, eWindowManager_cocoa* manager,
                                            eWindow_cocoa* window) {
    char key[8] = {0};
    bool chosen = false;
    for (int i = 0; i < 9 && !chosen; ++i) {
        if (event.keyCode == kFunctionKeys[i]) {
            key[0] = char(193 + i); // the hot-key parser's codes of "F1" to "F9"
            chosen = true;
        }
    }
    // Command and control keys type control characters here: the key's own character counts.
    std::string typed = event.characters;
    if (typed.empty() || (unsigned char)typed[0] < 0x20) typed = event.charactersIgnoringModifiers;
    for (const OptionDigit& od : kOptionDigits) {
        if (!chosen && typed == od.typed) {
            key[0] = od.digit;
            chosen = true;
        }
    }
    if (!chosen) {
        size_t n = typed.size() < sizeof(key) - 1 ? typed.size() : sizeof(key) - 1;
        typed.copy(key, n);
    }
    if (!window || !manager || !manager->SashTableObserver()) return -1;
    zString command;
    if (window->Keymap_NonMenuCommandForKey(key, orim_modifiers(event.modifierFlags), command) != 0)
        return -1;
    auto* message = new zRecord;
    message->SetCString(kCommandVar, command.Str());
    message->SetInt32(kWindowIDVar, window->WindowID());
    zObserverHandler::PostNotification(manager->SashTableObserver()->ObserverID(), message, 0);
    return 0;
}

int eWindowManager_cocoa::doRawKeyModifiersChanged(unsigned modifierFlags) {
    if (App()) App()->ModifierKeysModified(orim_modifiers(modifierFlags));
    return 0;
}

bool eWindowManager_cocoa::quit_handler() {
    if (App()) App()->Quit_Request();
    return true;
}

bool eWindowManager_cocoa::doWindowEvent(int eventNumber, eWindow_cocoa* window) {
    switch (eventNumber) {
    case 5:
        check_no_visible_windows();
        return true;
    case 8:
        if (window) WinClose_StartSession(window->WindowID(), false);
        return true;
    case 9:
        if (window) window->Activate(true);
        return true;
    case 10:
        if (window) window->Activate(false);
        return true;
    default:
        return false;
    }
}

void eWindowManager_cocoa::post_msg(akWindow* window, zRecord* message) {
    if (!message) return;
    int id = eWindow_cocoa::ObserverID(window);
    if (id == 0) {
        delete message;
        return;
    }
    zObserverHandler::PostNotification(id, message, 0);
}

eWindow* eWindowManager_cocoa::windowFromWindowRef(akWindow* window) {
    if (!window) return nullptr;
    for (eWindow* w : Windows()) {
        eWindow_cocoa* cocoa = cocoa_window(w);
        if (cocoa && cocoa->NativeWindow() == window) return w;
    }
    return nullptr;
}

void eWindowManager_cocoa::menu_force_rebuild() {
    // A rebuild may change the list; walk a copy of the ids.
    zList<int> ids;
    for (eWindow* w : Windows())
        ids.Append(w->WindowID());
    for (int id : ids)
        if (eWindow* w = WindowByID(id)) w->Menu_Rebuild(0);
}

int eWindowManager_cocoa::handle_DropDocument(const FSRef& ref) {
    zString path;
    if (eMacUtils::ConvertPath(&path, ref) != 0 || !App()) return -1;
    return App()->OpenDocument(path.Str(), false);
}
