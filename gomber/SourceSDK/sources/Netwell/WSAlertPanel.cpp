#include "WSAlertPanel.h"

#include "FFLog.h"

#include <mutex>

namespace {
std::mutex gAlertLock;
int gAlerts = 0;
std::string gTitle, gMessage;
} // namespace

void WSAlertPanel::showAlertPanel(const std::string& title, const std::string& message) {
    {
        std::lock_guard<std::mutex> hold(gAlertLock);
        ++gAlerts;
        gTitle = title;
        gMessage = message;
    }
    fflog_e("%s: %s\n", title.c_str(), message.c_str());
}

int WSAlertPanel::alertCount() {
    std::lock_guard<std::mutex> hold(gAlertLock);
    return gAlerts;
}

std::string WSAlertPanel::lastTitle() {
    std::lock_guard<std::mutex> hold(gAlertLock);
    return gTitle;
}

std::string WSAlertPanel::lastMessage() {
    std::lock_guard<std::mutex> hold(gAlertLock);
    return gMessage;
}
