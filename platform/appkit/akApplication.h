#pragma once

#include <string>
#include <vector>

class akApplication;
class akMenu;
class akMenuItem;
class akMenuTarget;
struct grImage;

// What the application tells its delegate; every call comes on the main thread.
class akApplicationDelegate {
public:
    enum TerminateReply { kTerminateCancel = 0, kTerminateNow = 1, kTerminateLater = 2 };

    virtual ~akApplicationDelegate() = default;
    virtual void ApplicationWillFinishLaunching() {}
    virtual void ApplicationDidFinishLaunching() {}
    // A document handed to the program to open (at launch: before
    // ApplicationDidFinishLaunching). True when it was opened.
    virtual bool ApplicationOpenFile(const char*) { return false; }
    // Someone asks the program to end (the quit command, the session).
    virtual int ApplicationShouldTerminate() { return kTerminateNow; }
    virtual void ApplicationWillBecomeActive() {}
    virtual void ApplicationDidBecomeActive() {}
    virtual void ApplicationWillResignActive() {}
    virtual void ApplicationDidResignActive() {}
    virtual void ApplicationWillTerminate() {}
};

// The one application object of the process: owns the toolkit's
// application, runs the main run loop (GLib's default context, which the
// toolkit's event loop runs, so run-loop timers and main-queue posts fire
// inside it and inside its nested loops) and hands application events to its
// delegate. A program derives from it to take part in action sending and
// exception reports. Main thread only.
class akApplication {
public:
    // Presentation option bits.
    enum : unsigned { kAutoHideDock = 2, kAutoHideMenuBar = 8 };

    akApplication();
    virtual ~akApplication();
    akApplication(const akApplication&) = delete;
    akApplication& operator=(const akApplication&) = delete;

    // Makes `app` the shared application and creates the toolkit's
    // application under it (the offscreen platform when no display is set).
    // -1 (with the reason on stderr) when a shared application exists
    // already, another toolkit application that cannot show windows exists,
    // or the toolkit's event loop is not GLib's (then no run-loop source
    // would ever fire); 0 otherwise. The object lives until Destroy().
    static int Initialize(akApplication* app);
    static akApplication* Shared();
    // Deletes the shared application object (the toolkit's application stays).
    static void Destroy();

    void SetDelegate(akApplicationDelegate* delegate) { fDelegate = delegate; }
    akApplicationDelegate* Delegate() const { return fDelegate; }

    // Documents to hand to the delegate when launching finishes.
    void AddFileToOpenAtLaunch(const char* path);

    // Finishes launching on the first call (will-finish, the documents,
    // did-finish), then runs the main loop until Stop(). Nested calls run
    // nested loops.
    void Run();
    // Ends the innermost Run once the current event is handled; before any
    // Run, the next Run ends right after launching. From any thread.
    void Stop();
    bool IsRunning() const { return fDepth > 0; }
    bool IsFinishedLaunching() const { return fLaunched; }

    // The quit command: asks the delegate and stops when it answers now.
    void Terminate();

    unsigned PresentationOptions() const { return fPresentationOptions; }
    void SetPresentationOptions(unsigned options) { fPresentationOptions = options; }

    // The menu listing the windows (the application keeps a reference, not ownership).
    void SetWindowsMenu(akMenu* menu) { fWindowsMenu = menu; }
    akMenu* WindowsMenu() const { return fWindowsMenu; }

    // The system's alert sound (the display's bell where there is one). From
    // the main thread; BeepCount says how often it sounded in this process.
    static void Beep();
    static int BeepCount();

    // The icon the desktop shows for the program; the image stays the caller's.
    void SetApplicationIconImage(grImage* image);

    // A menu item's action on its way to its target. The base calls the
    // target's PerformAction; true when there was a target.
    virtual bool SendAction(akMenuItem* item, akMenuTarget* target);

    // An exception that reached the event loop: its type name, its message
    // and the call stack where it was caught (return address and symbol per
    // frame). The base writes it to stderr. The program goes on.
    struct StackFrame {
        unsigned long long address;
        std::string symbol;
    };
    virtual void ReportException(const std::string& name, const std::string& reason,
                                 const std::vector<StackFrame>& stack);

    // Called by the layer's event filter; not for callers.
    void handle_exception_in_loop(const char* name, const char* reason);
    void application_state_changed(bool active);

private:
    void finish_launching();

    akApplicationDelegate* fDelegate = nullptr;
    std::vector<std::string> fLaunchFiles;
    akMenu* fWindowsMenu = nullptr;
    unsigned fPresentationOptions = 0;
    int fDepth = 0;
    bool fLaunched = false;
    bool fStopPending = false;
    bool fActive = false;
    std::vector<void*> fLoops; // the nested event loops, innermost last
};
