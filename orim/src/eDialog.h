#pragma once

#include <functional>

class eApp;
class eWindowManager;

// Dialogs. So far only the process-wide set-up and the application-modal
// alert with plain texts, which blocks until answered.
class eDialog {
public:
    // Button values of an answer.
    enum : int { kButton1 = 1, kButton2 = 2, kButton3 = 4 };

    // Both forget the application and the window manager.
    static void Startup();
    static void Shutdown();
    static void SetWindowManagerForDialogs(eApp* app, eWindowManager* manager);
    static eApp* App();
    static eWindowManager* WindowManager();

    // Shows the texts as they stand (no localisation) and waits for the
    // answer: the button value. The presenter shows it; without one a real
    // application-modal alert with an OK button does (also noted in the trace
    // log), or, before there is an application, only the trace log.
    static int AppModalAlert(const char* message, const char* informative);

    // Replaces the presenter (the platform's alert, or a test's answer).
    typedef std::function<int(const char* message, const char* informative)> Presenter;
    static void SetAlertPresenter(Presenter presenter);
};
