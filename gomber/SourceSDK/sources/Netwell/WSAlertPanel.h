#pragma once

#include <string>

// Alerts of the plug-in. The plug-in has no windows of its own here: an alert goes to the host's
// log as an error, and the last one is kept for whoever asks (the tests).
class WSAlertPanel {
public:
    static void showAlertPanel(const std::string& title, const std::string& message);
    static int alertCount();
    static std::string lastTitle();
    static std::string lastMessage();
};
