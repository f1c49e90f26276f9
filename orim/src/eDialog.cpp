#include "eDialog.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "appkit/akAlert.h"
#include "appkit/akApplication.h"
#include "eApp.h"
#include "eView.h"
#include "ePatois.h"
#include "eWindow.h"
#include "eWindowManager.h"
#include "zIDGenerator.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

std::mutex gMutex;
eApp* gApp = nullptr;
eWindowManager* gManager = nullptr;
eDialog::Presenter* gPresenter = nullptr;
eDialog::WindowOpener* gOpener = nullptr;
char gIconName[64] = "";

constexpr unsigned kWhatVar = z4CC("what");
constexpr unsigned kDialogIDVar = z4CC("dgId");
constexpr unsigned kDialogWhatVar = z4CC("dgWh");
constexpr unsigned kButtonVar = z4CC("bttn");
constexpr unsigned kCheckedVar = z4CC("chk.");
constexpr unsigned kIconVar = z4CC("icon");
constexpr unsigned kTextVar = z4CC("text");
constexpr unsigned kDialogMessage = z4CC("DlgW");
constexpr unsigned kCentreOnParent = z4CC("cpar");

const char kHelpPrefix[] = "cmd_dialog_help_html: ";

const char* text_of(const zString& key) {
    if (key.Length() == 0) return "";
    const char* t = ePatois::Lookup(key.Str());
    return t ? t : key.Str();
}

} // namespace

// ---- options

eDialogOptions::eDialogOptions(unsigned whatTag, const char* msg, const char* info, bool centre)
    : what(whatTag), message(msg ? msg : ""), centreOnParent(centre) {
    if (info && *info) informative = info;
}

void eDialogOptions::HelpButton_Set(const char* a, const char* b) {
    char command[512];
    snprintf(command, sizeof(command), "cmd_dialog_help_html:  %s %s", a ? a : "", b ? b : "");
    helpCommand = command;
}

bool eDialogOptions::HelpButton_IsCommand(const char* command) {
    return command && strncmp(command, kHelpPrefix, sizeof(kHelpPrefix) - 1) == 0;
}

bool eDialogOptions::HelpButton_ParseCommand(const char* command, zString& a, zString& b) {
    if (!command || strlen(command) > 63 || !HelpButton_IsCommand(command)) return false;
    char first[64], second[64];
    if (sscanf(command, "cmd_dialog_help_html:  %63s %63s", first, second) != 2) return false;
    a = first;
    b = second;
    return true;
}

// ---- dialog glasses

eDialogGlass::eDialogGlass(ePurse& purse, int replyObserverID)
    : eGlass(&purse), fReplyObserverID(replyObserverID) {}

eDialogGlass::~eDialogGlass() {
    if (fResult && fReplyObserverID != 0)
        zObserverHandler::PostNotification(fReplyObserverID, fResult, 0);
    else
        delete fResult;
    fResult = nullptr;
    SignalDialogAsDone();
}

void eDialogGlass::RemoveHandlers() {
    delete fResult;
    fResult = BuildResultRecord();
    eGlass::RemoveHandlers();
}

zRecord* eDialogGlass::BuildResultRecord() {
    return eDialog::BuildRecord(fDialogID, fWhat, 0, nullptr, false);
}

eSimpleDialogGlass::eSimpleDialogGlass(ePurse& purse, int replyObserverID, int* buttonResult)
    : eDialogGlass(purse, replyObserverID), fButtonResult(buttonResult),
      fButton(buttonResult ? *buttonResult : 2) {}

void eSimpleDialogGlass::SetupGUI(const eDialogOptions& options, const char* icon, unsigned type) {
    Lock()->Begin();
    fType = type;
    fDefaultButton = options.defaultButton;
    fCancelButton = options.cancelButton;
    fButton = options.cancelButton;
    fHelpCommand = options.helpCommand;
    fPassword = options.password;
    auto set_title = [this](const char* view, const zString& key) {
        int id = ViewIDByName(view);
        if (!id) return;
        DataToScreen_SetVisibility(id, key.Length() > 0);
        if (key.Length() > 0) DataToScreen_Title(id, key.Str());
    };
    if (int id = ViewIDByName("application_icon"))
        if (icon && *icon)
            if (eView* v = ViewByID(id)) v->SetCString(kIconVar, icon, 2);
    if (int id = ViewIDByName("dialog_help_button"))
        DataToScreen_SetVisibility(id, options.helpCommand.Length() > 0);
    set_title("dialog_msg", options.message);
    set_title("dialog_msg2", options.informative);
    const char* shown = options.password ? "dialog_text_pwd" : "dialog_text";
    const char* hidden = options.password ? "dialog_text" : "dialog_text_pwd";
    if (int id = ViewIDByName(hidden)) DataToScreen_SetVisibility(id, false);
    if (int id = ViewIDByName(shown)) {
        bool wanted = options.text.Length() > 0 || type == eDialog::kRequest;
        DataToScreen_SetVisibility(id, wanted);
        DataToScreen_Text(id, options.text.Str());
    }
    set_title("btn_ok", options.button1);
    set_title("btn_cancel", options.button2);
    set_title("btn_other", options.button3);
    set_title("cb_show_again", options.box);
    Lock()->End();
}

bool eSimpleDialogGlass::HandleCommand(const char* command) {
    if (!command) return true;
    if (strcmp(command, "cmd_dialog_checkbox") == 0) {
        fBox = ScreenToData_Checkbox(ViewIDByName("cb_show_again"), false);
        return true;
    }
    int button = -1;
    if (strcmp(command, "cmd_dialog_ok") == 0)
        button = 1;
    else if (strcmp(command, "cmd_dialog_cancel") == 0 || strcmp(command, "cmd_cancel") == 0)
        button = 2;
    else if (strcmp(command, "cmd_dialog_other") == 0)
        button = 4;
    else if (strcmp(command, "cmd_dialog_escape") == 0)
        button = fCancelButton;
    else if (strcmp(command, "cmd_dialog_default") == 0 || strcmp(command, "cmd_dialog_enter_key") == 0)
        button = fDefaultButton;
    if (button >= 0) {
        char buffer[64];
        int id = ViewIDByName(fPassword ? "dialog_text_pwd" : "dialog_text");
        fText = id ? ScreenToData_Text(id, "", &buffer) : "";
        fButton = button;
        if (fButtonResult) *fButtonResult = button;
        SignalDialogAsDone();
        TriggerCloseWindow();
        return true;
    }
    if (strcmp(command, "cmd_dialog_help") == 0) {
        TriggerCommand(fHelpCommand.Str());
        return true;
    }
    // The help command travels on to the application; nothing else leaves the dialog.
    if (fHelpCommand.Length() > 0 && strcmp(command, fHelpCommand.Str()) == 0) return false;
    return true;
}

zRecord* eSimpleDialogGlass::BuildResultRecord() {
    return eDialog::BuildRecord(DialogID(), What(), fButton,
                                fType == eDialog::kRequest ? fText.Str() : nullptr, fBox);
}

// ---- process-wide

void eDialog::Startup() {
    std::lock_guard<std::mutex> hold(gMutex);
    gApp = nullptr;
    gManager = nullptr;
}

void eDialog::Shutdown() {
    std::lock_guard<std::mutex> hold(gMutex);
    gApp = nullptr;
    gManager = nullptr;
}

void eDialog::SetWindowManagerForDialogs(eApp* app, eWindowManager* manager) {
    std::lock_guard<std::mutex> hold(gMutex);
    gApp = app;
    gManager = manager;
}

eApp* eDialog::App() {
    std::lock_guard<std::mutex> hold(gMutex);
    return gApp;
}

eWindowManager* eDialog::WindowManager() {
    std::lock_guard<std::mutex> hold(gMutex);
    return gManager;
}

void eDialog::SetApplicationIconName(const char* name) {
    std::lock_guard<std::mutex> hold(gMutex);
    snprintf(gIconName, sizeof(gIconName), "%s", name ? name : "");
}

void eDialog::SetAlertPresenter(Presenter presenter) {
    std::lock_guard<std::mutex> hold(gMutex);
    delete gPresenter;
    gPresenter = presenter ? new Presenter(std::move(presenter)) : nullptr;
}

void eDialog::SetWindowOpener(WindowOpener opener) {
    std::lock_guard<std::mutex> hold(gMutex);
    delete gOpener;
    gOpener = opener ? new WindowOpener(std::move(opener)) : nullptr;
}

eWindow* eDialog::new_window(eApp& app, const char* windowName, const char* guiName, const zRecord* data) {
    WindowOpener open;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        if (gOpener) open = *gOpener;
    }
    if (open) return open(windowName, guiName, fOwnerWindowID, data);
    return app.NewWindow(windowName, guiName, nullptr, fOwnerWindowID, false, data);
}

int eDialog::AppModalAlert(const char* message, const char* informative) {
    Presenter show;
    {
        std::lock_guard<std::mutex> hold(gMutex);
        if (gPresenter) show = *gPresenter;
    }
    if (show) return show(message ? message : "", informative ? informative : "");
    zTrace::Default()->TraceNote("ALERT: %s %s", message ? message : "", informative ? informative : "");
    // Without an application there is nothing to show the alert on.
    if (!akApplication::Shared()) return kButton1;
    akAlert alert;
    alert.SetStyle(akAlert::kCritical);
    alert.SetMessageText(message);
    alert.SetInformativeText(informative);
    alert.AddButton("OK");
    alert.RunModal();
    return kButton1;
}

void eDialog::ShowNotice(const char* message, const char* informative, const char* button1,
                         const char* button2, std::function<void(int)> answered) {
    zTrace::Default()->TraceNote("NOTICE: %s %s\n", message ? message : "", informative ? informative : "");
    if (!akApplication::Shared()) return;
    akAlert alert;
    alert.SetMessageText(message);
    alert.SetInformativeText(informative);
    if (button1 && *button1) alert.AddButton(button1);
    if (button2 && *button2) alert.AddButton(button2);
    alert.Show([answered](int answer) {
        if (answered) answered(answer == akAlert::kFirstButtonReturn ? kButton1 : kButton2);
    });
}

zRecord* eDialog::BuildRecord(int dialogID, int what, int button, const char* text, bool box) {
    auto* r = new zRecord;
    r->SetUInt32(kWhatVar, kDialogMessage);
    r->SetInt32(kDialogIDVar, dialogID);
    r->SetInt32(kDialogWhatVar, what);
    r->SetInt32(kButtonVar, button);
    r->SetBool(kCheckedVar, box);
    if (text) r->SetCString(kTextVar, text);
    return r;
}

eDialog* eDialog::Factory(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID) {
    return new eDialog(purse, ownerWindowID, owner, replyObserverID);
}

int eDialog::AppModalAlert(ePurse& purse, eDialogOptions& options, int replyObserverID) {
    eDialog* dialog = Factory(purse, 0, nullptr, replyObserverID);
    int answer = dialog->AppModalAlert(options);
    dialog->Release();
    return answer;
}

// ---- one dialog

eDialog::eDialog(ePurse& purse, int ownerWindowID, eOSData* owner, int replyObserverID)
    : fPurse(purse), fOwnerWindowID(ownerWindowID), fOwner(owner), fReplyObserverID(replyObserverID),
      fDialogID(int(zIDGenerator::Generate('d'))) {}

eDialog::~eDialog() {
    delete fOptions;
    delete fGlass;
    delete fData;
}

void eDialog::Configure(unsigned type, const char* iconName, eDialogOptions& options) {
    fType = type;
    fIconName = iconName ? iconName : "";
    fWhat = int(options.what);
    delete fOptions;
    fOptions = new eDialogOptions(options);
}

void eDialog::Configure(unsigned type, int what, const char* iconName, const char* windowName,
                        const char* guiName, eDialogGlass* glass, const zRecord* data) {
    fType = type;
    fWhat = what;
    fIconName = iconName ? iconName : "";
    fWindowName = windowName ? windowName : "";
    fGuiName = guiName ? guiName : "";
    delete fOptions;
    fOptions = nullptr;
    if (fGlass != glass) delete fGlass;
    fGlass = glass;
    delete fData;
    fData = data ? new zRecord(*data) : nullptr;
}

void eDialog::Start() {
    if (fType == kAlert) {
        if (fOptions) WindowModalAlert_Start(*fOptions);
        return;
    }
    if (fType == kRequest) {
        if (fOptions) WindowModalRequest_Start(*fOptions);
        return;
    }
    AddRef();
    int opened = -1;
    if (fGlass) {
        fGlass->SetDialogInfo(fWhat, fDialogID);
        fStopsClose = fGlass->DialogStopsApplicationClose();
        opened = WindowModalCustom_Start(fWindowName.Str(), fGuiName.Str(), fGlass, fData);
    }
    if (opened == 0)
        fGlass = nullptr; // the window's now
    else
        answer_unopened();
    Release();
}

void eDialog::answer_unopened() {
    // No window will ever answer: the requester hears "no button" now, so
    // that the window's queue moves on and the window may close meanwhile.
    fStopsClose = false;
    zTrace::Default()->TraceNote("dialog %d: window %s / %s did not open", fDialogID, fWindowName.Str(),
                                 fGuiName.Str());
    if (fReplyObserverID != 0)
        zObserverHandler::PostNotification(fReplyObserverID, BuildRecord(fDialogID, fWhat, 0, nullptr, false),
                                           0);
}

eWindow* eDialog::Window() const {
    eWindowManager* manager = WindowManager();
    return manager && fWindowID ? manager->WindowByID(fWindowID) : nullptr;
}

void eDialog::CloseDialog() {
    if (eWindow* window = Window()) window->HandleCommand("cmd_cancel");
}

int eDialog::WindowModalAlert_Start(eDialogOptions& options) {
    return orim_do_dialog(options, false, kAlert, "dialog_alert", "gui_alert");
}

int eDialog::WindowModalRequest_Start(eDialogOptions& options) {
    return orim_do_dialog(options, false, kRequest, "dialog_request", "gui_request");
}

int eDialog::orim_do_dialog(eDialogOptions& options, bool wait, unsigned type, const char* windowName,
                            const char* guiName) {
    eApp* app = App();
    eWindowManager* manager = WindowManager();
    if (!app || !manager || !app->CanShowWindow(windowName, guiName)) return fall_back(options, type);
    fAnswer->done = false;
    fAnswer->button = options.cancelButton;
    auto* glass = new eSimpleDialogGlass(fPurse, fReplyObserverID, &fAnswer->button);
    glass->SetDoneSignal(&fAnswer->done, fAnswer);
    zString icon(fIconName);
    if (icon.Length() == 0) {
        std::lock_guard<std::mutex> hold(gMutex);
        icon = gIconName;
    }
    if (fOwnerWindowID) manager->MakeWindowForemost(fOwnerWindowID);
    eWindow* window = new_window(*app, windowName, guiName, nullptr);
    if (!window) {
        delete glass;
        return fall_back(options, type);
    }
    fWindowID = window->WindowID();
    if (fOwnerWindowID && options.centreOnParent)
        manager->PositionWindow(kCentreOnParent, window->WindowID(), fOwnerWindowID);
    window->EmbedGlass(glass);
    glass->SetDialogInfo(int(options.what), fDialogID);
    glass->SetupGUI(options, icon.Str(), type);
    window->Show(true);
    if (options.message == "rename_shot")
        window->SetWindowTitle(zString(ePatois::Lookup("request_window_title_rename_shot")));
    manager->OSDoAppModalLoop(window, &fAnswer->done, false);
    return wait ? fAnswer->button : 0;
}

int eDialog::WindowModalCustom_Start(const char* windowName, const char* guiName, eDialogGlass* glass,
                                     const zRecord* data) {
    eApp* app = App();
    eWindowManager* manager = WindowManager();
    if (!app || !manager || !glass) return -1;
    fAnswer->done = false;
    glass->SetDoneSignal(&fAnswer->done, fAnswer);
    if (fOwnerWindowID) manager->MakeWindowForemost(fOwnerWindowID);
    eWindow* window = new_window(*app, windowName, guiName, data);
    if (!window) return -1;
    fWindowID = window->WindowID();
    if (fOwnerWindowID) manager->PositionWindow(kCentreOnParent, window->WindowID(), fOwnerWindowID);
    window->EmbedGlass(glass);
    window->Show(true);
    manager->OSDoAppModalLoop(window, &fAnswer->done, false);
    return 0;
}

int eDialog::AppModalAlert(eDialogOptions& options) {
    // The third place takes the help button when it is free.
    zString third = options.button3;
    bool help = options.helpCommand.Length() > 0 && third.Length() == 0;
    if (help) third = "dialog_help";
    struct Button {
        zString title;
        int value;
    };
    std::vector<Button> buttons;
    if (options.button1.Length()) buttons.push_back({text_of(options.button1), 1});
    if (options.button2.Length()) buttons.push_back({text_of(options.button2), 2});
    if (third.Length()) buttons.push_back({text_of(third), help ? 0 : 4});
    // The default button first, the cancel button second, any other after them.
    std::vector<Button> ordered;
    for (const Button& b : buttons)
        if (b.value == options.defaultButton && b.value != 0) ordered.push_back(b);
    for (const Button& b : buttons)
        if (b.value == options.cancelButton && b.value != 0 && b.value != options.defaultButton)
            ordered.push_back(b);
    for (const Button& b : buttons)
        if ((b.value != options.defaultButton && b.value != options.cancelButton) || b.value == 0)
            ordered.push_back(b);
    akAlert alert;
    alert.SetMessageText(text_of(options.message));
    alert.SetInformativeText(text_of(options.informative));
    // The trace keeps what the user was told, as it does for the plain alerts.
    zTrace::Default()->TraceNote("ALERT: %s %s\n", text_of(options.message), text_of(options.informative));
    for (const Button& b : ordered)
        alert.AddButton(b.title.Str());
    // The show-again box, which an alert that stands in for a dialog window keeps.
    if (options.box.Length()) alert.SetCheckBoxText(text_of(options.box));
    fAlertBoxTicked = false;
    if (!akApplication::Shared()) return 0;
    const int answer = alert.RunModal();
    fAlertBoxTicked = alert.CheckBoxTicked();
    int index = answer - akAlert::kFirstButtonReturn;
    if (index < 0 || index >= int(ordered.size())) return 0;
    return ordered[size_t(index)].value;
}

int eDialog::fall_back(eDialogOptions& options, unsigned type) {
    int button = orim_cannot_open_dialog(options);
    // The alert stands in for the window: its answer goes where the window's
    // would have, so the requester hears it and the window's queue moves on.
    if (fReplyObserverID != 0)
        zObserverHandler::PostNotification(fReplyObserverID,
                                           BuildRecord(fDialogID, int(options.what), button,
                                                       type == kRequest ? "" : nullptr, fAlertBoxTicked),
                                           0);
    return 0;
}

int eDialog::orim_cannot_open_dialog(eDialogOptions& options) {
    return AppModalAlert(options);
}
