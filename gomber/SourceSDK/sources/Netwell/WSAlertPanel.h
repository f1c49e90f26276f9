#pragma once

#include <functional>
#include <string>

// Alerts of the plug-in: shown by the presenter the plug-in installs in a Qt host, and always
// written to the host's log as an error; the last one is kept for whoever asks (the tests).
class WSAlertPanel {
public:
    typedef std::function<void(const std::string& title, const std::string& message)> Presenter;
    static void setPresenter(Presenter presenter);
    static void showAlertPanel(const std::string& title, const std::string& message);
    static int alertCount();
    static std::string lastTitle();
    static std::string lastMessage();
};
