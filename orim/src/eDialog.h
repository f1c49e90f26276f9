#pragma once

#include <functional>
#include <memory>

#include "eGlass.h"
#include "xCUnknown.h"
#include "zRecord.h"
#include "zString.h"

class eApp;
class eWindow;
class eWindowManager;
class zRecord;
struct eOSData;
struct ePurse;

// What an alert or a request shows: localisation keys of its texts and
// buttons, the default (Enter) and cancel (Escape) button values, an
// optional show-again box and help command.
class eDialogOptions {
public:
    eDialogOptions(unsigned what, const char* message, const char* informative, bool centreOnParent);

    // The help button's command: "cmd_dialog_help_html:  " a, a space, b.
    void HelpButton_Set(const char* a, const char* b);
    static bool HelpButton_IsCommand(const char* command);
    // False for a command longer than 63 characters or not of two words after the prefix.
    static bool HelpButton_ParseCommand(const char* command, zString& a, zString& b);

    unsigned what;
    zString message;
    zString informative;
    zString text;
    bool password = false;
    zString button1{"dialog_ok"};
    zString button2;
    zString button3;
    zString box;
    int defaultButton = 1;
    int cancelButton = 2;
    zString helpCommand;
    bool centreOnParent;
};

// A glass that answers a dialog: when its handlers are removed (its window
// closes) it builds its result record; when deleted it posts that record to
// the reply observer and sets the done flag.
class eDialogGlass : public eGlass {
public:
    eDialogGlass(ePurse& purse, int replyObserverID);
    ~eDialogGlass() override;

    void RemoveHandlers() override;
    // The answer: dialog id, tag, button 0, no text, box false.
    virtual zRecord* BuildResultRecord();

    void SetDialogInfo(int what, int dialogID) {
        fWhat = what;
        fDialogID = dialogID;
    }
    int What() const { return fWhat; }
    int DialogID() const { return fDialogID; }
    // The flag set when the dialog is answered. The window (and with it
    // this glass) may outlive whoever asked: a flag owned elsewhere comes
    // with its keeper, which the glass holds until it goes.
    void SetDoneSignal(bool* done, std::shared_ptr<void> keeper = nullptr) {
        fDone = done;
        fDoneKeeper = std::move(keeper);
    }
    void SignalDialogAsDone() {
        if (fDone) *fDone = true;
    }

private:
    int fReplyObserverID;
    int fDialogID = 0;
    int fWhat = 0;
    bool* fDone = nullptr;
    std::shared_ptr<void> fDoneKeeper;
    zRecord* fResult = nullptr;
};

// The glass of the simple alert and request windows.
class eSimpleDialogGlass : public eDialogGlass {
public:
    eSimpleDialogGlass(ePurse& purse, int replyObserverID, int* buttonResult);
    void InstallHandlers() override {}
    bool HandleCommand(const char* command) override;
    zRecord* BuildResultRecord() override;
    // Shows the options in the window's views.
    void SetupGUI(const eDialogOptions& options, const char* icon, unsigned type);

    int Button() const { return fButton; }
    const char* Text() const { return fText.Str(); }
    bool Box() const { return fBox; }

private:
    unsigned fType = 0;
    int* fButtonResult;
    int fButton;
    zString fText;
    bool fBox = false;
    int fDefaultButton = 1;
    int fCancelButton = 2;
    zString fHelpCommand;
    bool fPassword = false;
};

// One dialog: an application-modal alert, or a window-modal alert, request
// or custom dialog in a window of its own whose answer is posted as a
// 'DlgW' record to the reply observer. An alert or request whose window
// cannot open is shown as the application-modal alert instead, and that
// answer is posted the same way; a custom dialog whose window cannot open
// (or that has no glass) answers button 0 at once. Reference counted (one
// reference when made). Main thread only.
class eDialog : public xCUnknown {
public:
    // Button values of an answer.
    enum : int { kButton1 = 1, kButton2 = 2, kButton3 = 4 };
    enum : unsigned { kAlert = z4CC("wAlt"), kRequest = z4CC("wReq"), kCustom = z4CC("wCst") };

    // Both forget the application and the window manager.
    static void Startup();
    static void Shutdown();
    static void SetWindowManagerForDialogs(eApp* app, eWindowManager* manager);
    static eApp* App();
    static eWindowManager* WindowManager();
    // The icon of dialogs without one of their own (at most 63 characters kept).
    static void SetApplicationIconName(const char* name);

    // Shows the texts as they stand (no localisation) and waits for the
    // answer: the button value. The presenter shows it; without one a real
    // application-modal alert with an OK button does (also noted in the trace
    // log), or, before there is an application, only the trace log.
    static int AppModalAlert(const char* message, const char* informative);
    // Shows the texts as they stand, with one or two buttons, and returns at
    // once: nothing waits for the answer (kButton1 or kButton2), which goes
    // to the function if the user gives one. Noted in the trace log; without
    // an application only there.
    static void ShowNotice(const char* message, const char* informative, const char* button1,
                           const char* button2, std::function<void(int)> answered);
    // Replaces the presenter (the platform's alert, or a test's answer).
    typedef std::function<int(const char* message, const char* informative)> Presenter;
    static void SetAlertPresenter(Presenter presenter);
    // Makes the window of a window-modal dialog (for the owner window, with
    // the custom data): the application's NewWindow unless one is set here
    // (a test's own windows). Null when the window cannot be made.
    typedef std::function<eWindow*(const char* windowName, const char* guiName, int ownerWindowID,
                                   const zRecord* data)>
        WindowOpener;
    static void SetWindowOpener(WindowOpener opener);

    static eDialog* Factory(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID);
    // An alert with the options, application-modal: the button value.
    static int AppModalAlert(ePurse& purse, eDialogOptions& options, int replyObserverID);
    static zRecord* BuildRecord(int dialogID, int what, int button, const char* text, bool box);

    eDialog(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID);
    ~eDialog() override;

    void Configure(unsigned type, const char* iconName, eDialogOptions& options);
    // A custom dialog: the window and GUI descriptions and the caller's glass
    // (the dialog's until started, then the window's).
    void Configure(unsigned type, int what, const char* iconName, const char* windowName, const char* guiName,
                   eDialogGlass* glass, const zRecord* data);
    void Start();
    void CloseDialog();

    virtual unsigned DialogType() { return fType; }
    virtual int AppModalAlert(eDialogOptions& options);
    virtual int WindowModalAlert_Start(eDialogOptions& options);
    virtual int WindowModalAlert_Cancel(int) { return -1; }
    virtual int WindowModalAlert_Finish() { return 0; }
    virtual int WindowModalRequest_Start(eDialogOptions& options);
    virtual int WindowModalRequest_Cancel(int) { return -1; }
    virtual int WindowModalRequest_Finish() { return 0; }
    virtual int WindowModalCustom_Start(const char* windowName, const char* guiName, eDialogGlass* glass,
                                        const zRecord* data);
    virtual int WindowModalCustom_Cancel() { return -1; }
    virtual int WindowModalCustom_Finish() { return 0; }
    virtual int orim_cannot_open_dialog(eDialogOptions& options);

    int AddRef() { return Concrete_AddRef(); }
    int Release() { return Concrete_Release(); }

    int DialogID() const { return fDialogID; }
    // The dialog's window while it is open.
    eWindow* Window() const;
    bool StopsClose() const { return fStopsClose; }

private:
    int orim_do_dialog(eDialogOptions& options, bool wait, unsigned type, const char* windowName,
                       const char* guiName);
    // The application-modal alert in place of a window that cannot open; its
    // answer is posted as the window's would be. 0.
    int fall_back(eDialogOptions& options, unsigned type);
    // Posts the answer of a custom dialog whose window did not open.
    void answer_unopened();
    eWindow* new_window(eApp& app, const char* windowName, const char* guiName, const zRecord* data);

    ePurse& fPurse;
    int fOwnerWindowID;
    int fWindowID = 0;
    eOSData* fOwner;
    int fReplyObserverID;
    int fDialogID;
    // Whether the last application-modal alert's show-again box was left ticked.
    bool fAlertBoxTicked = false;
    unsigned fType = 0;
    int fWhat = 0;
    zString fWindowName;
    zString fGuiName;
    zString fIconName;
    eDialogOptions* fOptions = nullptr;
    eDialogGlass* fGlass = nullptr;
    zRecord* fData = nullptr;
    bool fStopsClose = true;
    // What the dialog's glass writes when answered: shared with the glass,
    // which lives with its window and may outlast the dialog.
    struct Answer {
        bool done = false;
        int button = 2;
    };
    std::shared_ptr<Answer> fAnswer = std::make_shared<Answer>();
};
