#include "GrabbetWindowManager.h"

#include "scScreen.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace MC {

namespace {

// Read without a lock by every call (capture ticks included); made and deleted by the plug-in's
// start and end, when no capture runs. The instance's own lock guards its lists.
std::atomic<GrabbetWindowManager*> gInstance{nullptr};
std::mutex gInstanceLock;

} // namespace

bool GrabbetWindow::createWindowScreenShot(std::vector<uint32_t>& pixels, int& pictureWidth,
                                           int& pictureHeight) const {
    return scGrabWindow(static_cast<unsigned long>(static_cast<uint32_t>(number)), &pixels, &pictureWidth,
                        &pictureHeight) == 0;
}

GrabbetWindowManager::~GrabbetWindowManager() {
    clear();
}

void GrabbetWindowManager::clear() {
    for (auto& entry : fApplications)
        delete entry.second;
    for (auto& entry : fDisplays)
        delete entry.second;
    for (auto& entry : fWindows)
        delete entry.second;
    fApplications.clear();
    fDisplays.clear();
    fWindows.clear();
}

void GrabbetWindowManager::initializeGrabbetWindowMgr() {
    {
        std::lock_guard<std::mutex> hold(gInstanceLock);
        if (gInstance.load()) return;
        gInstance.store(new GrabbetWindowManager);
    }
    refreshLists();
}

void GrabbetWindowManager::shutdownGrabbetWindowMgr() {
    std::lock_guard<std::mutex> hold(gInstanceLock);
    GrabbetWindowManager* instance = gInstance.exchange(nullptr);
    if (!instance) return;
    {
        // Waits for a capture tick that still holds the lists.
        std::lock_guard<std::recursive_mutex> lists(instance->fLock);
    }
    delete instance;
}

GrabbetWindowManager* GrabbetWindowManager::getInstance() {
    return gInstance.load();
}

GrabbetDisplay* GrabbetWindowManager::displayForRect(const GrabbetGlobalRect& rect) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return nullptr;
    GrabbetDisplay* best = nullptr;
    double bestArea = 0;
    for (auto& entry : self->fDisplays) {
        const GrabbetDisplay* d = entry.second;
        const double left = std::max(rect.x, double(d->x)), top = std::max(rect.y, double(d->y));
        const double right = std::min(rect.x + rect.width, double(d->x) + d->width);
        const double bottom = std::min(rect.y + rect.height, double(d->y) + d->height);
        if (right <= left || bottom <= top) continue;
        const double area = (right - left) * (bottom - top);
        if (area > bestArea) {
            bestArea = area;
            best = entry.second;
        }
    }
    return best;
}

void GrabbetWindowManager::refreshLists() {
    GrabbetWindowManager* self = getInstance();
    if (!self) return;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    self->clear();
    const int count = scDisplayCount();
    for (int i = 0; i < count; ++i) {
        scRect bounds;
        if (scDisplayBounds(i, &bounds) != 0) continue;
        auto* display = new GrabbetDisplay;
        display->displayID = scDisplayID(i);
        display->x = float(bounds.x);
        display->y = float(bounds.y);
        display->width = float(bounds.width);
        display->height = float(bounds.height);
        if (scDisplayName(i, &display->name) != 0 || display->name.empty()) display->name = "Unknown";
        self->fDisplays[i] = display;
    }
    std::vector<scWindowInfo> windows;
    scWindows(&windows);
    for (const scWindowInfo& info : windows) {
        if (info.title.empty()) continue;
        scRect bounds;
        if (scWindowBounds(info.id, &bounds) != 0 || bounds.width <= 0 || bounds.height <= 0) continue;
        // Window numbers are the server's 29-bit ids: they fit.
        const int number = static_cast<int>(static_cast<uint32_t>(info.id));
        GrabbetApplication*& application = self->fApplications[info.pid];
        if (!application) {
            application = new GrabbetApplication;
            application->pid = info.pid;
            application->name = info.program;
        }
        const GrabbetGlobalRect global{double(bounds.x), double(bounds.y), double(bounds.width),
                                       double(bounds.height)};
        GrabbetDisplay* display = displayForRect(global);
        if (!display || self->fWindows.count(number)) continue;
        auto* window = new GrabbetWindow;
        window->number = number;
        window->name = info.title;
        window->application = application;
        window->display = display;
        window->x = float(bounds.x) - display->x;
        window->y = float(bounds.y) - display->y;
        window->width = float(bounds.width);
        window->height = float(bounds.height);
        application->windows.push_back(window);
        self->fWindows[number] = window;
    }
}

GrabbetWindow* GrabbetWindowManager::getWindow(int number) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    auto found = self->fWindows.find(number);
    return found == self->fWindows.end() ? nullptr : found->second;
}

GrabbetDisplay* GrabbetWindowManager::getDisplay(unsigned index) {
    GrabbetWindowManager* self = getInstance();
    if (!self || index > unsigned(INT32_MAX)) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    auto found = self->fDisplays.find(int(index));
    return found == self->fDisplays.end() ? nullptr : found->second;
}

GrabbetApplication* GrabbetWindowManager::getApplication(int pid) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    auto found = self->fApplications.find(pid);
    return found == self->fApplications.end() ? nullptr : found->second;
}

void GrabbetWindowManager::getApplicationList(std::list<GrabbetApplication*>& out) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    for (auto& entry : self->fApplications)
        out.push_back(entry.second);
}

void GrabbetWindowManager::getDisplayList(std::list<GrabbetDisplay*>& out) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    for (int i = 0; i < int(self->fDisplays.size()); ++i) {
        auto found = self->fDisplays.find(i);
        if (found != self->fDisplays.end()) out.push_back(found->second);
    }
}

void GrabbetWindowManager::getWindowList(std::list<GrabbetWindow*>& out) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    for (auto& entry : self->fWindows)
        out.push_back(entry.second);
}

bool GrabbetWindowManager::getWindowScreenShot(int number, std::vector<uint32_t>& pixels, int& width, int& height) {
    GrabbetWindowManager* self = getInstance();
    if (!self) return false;
    std::lock_guard<std::recursive_mutex> hold(self->fLock);
    GrabbetWindow* window = getWindow(number);
    return window && window->createWindowScreenShot(pixels, width, height);
}

void GrabbetWindowManager::lockRefresh() {
    if (GrabbetWindowManager* self = getInstance()) self->fLock.lock();
}

void GrabbetWindowManager::unlockRefresh() {
    if (GrabbetWindowManager* self = getInstance()) self->fLock.unlock();
}

} // namespace MC
