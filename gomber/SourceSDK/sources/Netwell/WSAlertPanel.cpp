#include "WSAlertPanel.h"

#include "FFLog.h"

#include <mutex>

namespace {
std::mutex gAlertLock;
int gAlerts = 0;
std::string gTitle, gMessage;
WSAlertPanel::Presenter gPresenter;
} // namespace

void WSAlertPanel::setPresenter(Presenter presenter) {
    std::lock_guard<std::mutex> hold(gAlertLock);
    gPresenter = std::move(presenter);
}

void WSAlertPanel::showAlertPanel(const std::string& title, const std::string& message) {
    Presenter presenter;
    {
        std::lock_guard<std::mutex> hold(gAlertLock);
        ++gAlerts;
        gTitle = title;
        gMessage = message;
        presenter = gPresenter;
    }
    fflog_e("%s: %s\n", title.c_str(), message.c_str());
    if (presenter) presenter(title, message);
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
