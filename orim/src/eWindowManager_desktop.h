#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "eWindowManager.h"
#include "zList.h"
#include "zObserverHandler.h"

class akMenu;
class akWindow;
class eCocoaAppDelegate;
class eWindow_cocoa;
class fdTimer;
class orimWindowMgrController;
struct akEvent;
struct akRect;
struct FSRef;
struct eWindowMgrData;

// A platform window waiting to be released, and when.
struct eMacDispose_cocoa {
    akWindow* window;
    uint32_t deadline; // in ticks (1/60 s, TickCount)
};

class eWindowManager_cocoa;

// The window manager's "main" message thread. It has no thread of its own:
// every post wakes the main-thread pump, which drains the queue on the main
// thread from a block on the main queue.
class eWinMgrObsHandler : public zObserverHandler {
public:
    explicit eWinMgrObsHandler(eWindowManager_cocoa* manager);
    void SignalQueue() override;
    eWindowManager_cocoa* Manager() const { return fManager; }

private:
    eWindowManager_cocoa* const fManager;
};

// The window manager of the desktop: makes the platform windows, runs the
// application's event loop, pumps the main-thread message queue, and runs
// window tickers and one-shot timers as timers of the main run loop. Made by
// eWindowManager::Factory on the main thread; everything but posting and
// KickMainMessageLoop runs on the main thread.
class eWindowManager_cocoa : public eWindowManager {
public:
    // Custom event kinds woken on the main thread.
    enum : int { kKindDrain = 11, kKindMenuRebuild = 12 };
    // Ticks a disposed platform window is kept before it is released.
    static constexpr uint32_t kReleaseDelayTicks = 300;

    eWindowManager_cocoa(eApp* app, ePurse& purse);
    ~eWindowManager_cocoa() override;

    // The platform half of the window manager.
    eWindow* NewWindow(const zRecord& description, zRect& rect, const zString& title, int style,
                       eWindow* parent) override;
    using eWindowManager::NewWindow;
    void QuitEventLoop() override;
    void ForceRedrawWindow(int windowID) override;
    void KickMainMessageLoop(bool force) override;
    void ForceAppModal_Begin() override;
    void ForceAppModal_End() override;
    void GetOSData(int windowID, eOSData& out) override;
    void StartTickerForWindow(int windowID, int milliseconds) override;
    void StopTickerForWindow(int windowID) override;
    void StartOneShotForWindow(int windowID, int milliseconds) override;
    void StopOneShotForWindow(int windowID) override;
    void StartOneShotForApp(int oneShotID, int microseconds) override;
    int GetScreenRectForWindow(zRect& out, int windowID) override;
    // The session-bus name scripts reach the application at when its bundle names none.
    static constexpr const char* kDefaultScriptingName = "net.orvelle.halvane";
    int MessageLoop() override;
    void prepare_close(eWindow* window) override;

    // The process-wide count of ForceAppModal_Begin less ForceAppModal_End.
    static int ForceAppModalCount();

    // Releasing disposed platform windows.
    void Mac_AddWindowToRelease(akWindow* window);
    void release_windows(bool force);
    int ReleaseListCount() const { return int(fReleaseList.Count()); }

    // The pump.
    void spin_observe(bool onlyWhenTracking);
    void app_custom_event_handler(int kind);
    void call_os_done_loading_documents();
    bool DocumentsLoaded() const { return fDocumentsLoaded; }
    bool IsMainThread() const;

    // Platform window events.
    void content_event_handler(eWindowMgrData* data, const akRect& contentFrame);
    void do_resize(eWindow* window, const akRect& contentFrame);
    void check_no_visible_windows();
    // 0 when the key ran a command of the window's key map, -1 otherwise.
    static int doWindowTextInput(const akEvent& event, eWindowManager_cocoa* manager, eWindow_cocoa* window);
    int doRawKeyModifiersChanged(unsigned modifierFlags);
    bool quit_handler();
    bool doWindowEvent(int eventNumber, eWindow_cocoa* window);
    void post_msg(akWindow* window, zRecord* message);
    eWindow* windowFromWindowRef(akWindow* window);
    void menu_force_rebuild();
    // Opens a document handed over by the desktop through the application.
    int handle_DropDocument(const FSRef& ref);

    orimWindowMgrController* WindowDelegate() const { return fWindowDelegate; }
    eCocoaAppDelegate* AppDelegate() const { return fAppDelegate; }
    akMenu* WindowsMenu() const { return fWindowsMenu; }
    // The kick flag: 1 while a drain block is queued.
    int KickFlag() const { return fKickFlag->load(std::memory_order_acquire); }
    // How many drain blocks were queued on the main queue so far.
    int DrainBlocksQueued() const { return fDrainBlocks.load(std::memory_order_acquire); }
    // Application one-shot timers not yet fired.
    int PendingAppOneShots() const { return int(fAppOneShots.Count()); }

    // Called by the "main" handler after each post (any thread): queues a
    // drain when needed, never delivers inside the post.
    void queue_signalled();

private:
    friend class eWinMgrObsHandler;
    void kick(bool force, bool spinNow);
    void note_window_count();

    unsigned long fMainThreadID;
    zList<eMacDispose_cocoa*> fReleaseList;
    std::atomic<int>* fKickFlag;
    orimWindowMgrController* fWindowDelegate;
    eCocoaAppDelegate* fAppDelegate;
    // Application one-shots still to fire; a new one does not cancel an
    // earlier one, and the destructor cancels all.
    zList<fdTimer*> fAppOneShots;
    std::atomic<int> fOpenWindows{0}; // the open-window count, readable from posting threads
    std::atomic<int> fDrainBlocks{0};
    bool fDocumentsLoaded = false;
    akMenu* fWindowsMenu = nullptr;
};
