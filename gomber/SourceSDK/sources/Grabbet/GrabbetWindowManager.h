#pragma once

// The plug-in's snapshot of what can be captured: the displays, the programs
// that own windows on screen, and those windows with their places on their
// displays. Rebuilt only on request; a refresh frees every object of the
// previous snapshot, so users hold the refresh lock while they use one.

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace MC {

class GrabbetApplication;
class GrabbetWindow;

class GrabbetDisplay {
public:
    uint32_t displayID = 0;
    float x = 0, y = 0; // the display's origin in global coordinates
    float width = 0, height = 0;
    std::string name;
    std::list<GrabbetWindow*> windows; // stays empty
};

class GrabbetApplication {
public:
    int pid = 0;
    std::string name;
    std::list<GrabbetWindow*> windows; // in the window list's order
};

class GrabbetWindow {
public:
    int number = 0;
    std::string name;
    GrabbetApplication* application = nullptr;
    GrabbetDisplay* display = nullptr;
    // Bounds on its display: origin at the display's top left.
    float x = 0, y = 0, width = 0, height = 0;

    // The window's picture alone at its own size (32-bit B, G, R, A words); false when there is none.
    bool createWindowScreenShot(std::vector<uint32_t>& pixels, int& pictureWidth, int& pictureHeight) const;
};

// A rectangle in global coordinates (origin at the top left, y downwards).
struct GrabbetGlobalRect {
    double x = 0, y = 0, width = 0, height = 0;
};

class GrabbetWindowManager {
public:
    static void initializeGrabbetWindowMgr();
    static void shutdownGrabbetWindowMgr();
    static GrabbetWindowManager* getInstance();

    static void refreshLists();
    static GrabbetWindow* getWindow(int number);
    static GrabbetDisplay* getDisplay(unsigned index);
    static GrabbetApplication* getApplication(int pid);
    static void getApplicationList(std::list<GrabbetApplication*>& out);
    static void getDisplayList(std::list<GrabbetDisplay*>& out);
    static void getWindowList(std::list<GrabbetWindow*>& out);
    static bool getWindowScreenShot(int number, std::vector<uint32_t>& pixels, int& width, int& height);
    static void lockRefresh();
    static void unlockRefresh();
    // The display holding the larger part of the rectangle (the first on equal parts); null when none.
    // Takes no lock: it runs inside a refresh or under the caller's.
    static GrabbetDisplay* displayForRect(const GrabbetGlobalRect& rect);

    ~GrabbetWindowManager();

private:
    void clear();

    std::recursive_mutex fLock;
    std::map<int, GrabbetApplication*> fApplications;
    std::map<int, GrabbetDisplay*> fDisplays;
    std::map<int, GrabbetWindow*> fWindows;
};

// Holds the refresh lock for a scope.
class GrabbetRefreshHold {
public:
    GrabbetRefreshHold() { GrabbetWindowManager::lockRefresh(); }
    ~GrabbetRefreshHold() { GrabbetWindowManager::unlockRefresh(); }
    GrabbetRefreshHold(const GrabbetRefreshHold&) = delete;
    GrabbetRefreshHold& operator=(const GrabbetRefreshHold&) = delete;
};

} // namespace MC
