#pragma once

#include "zObserver.h"
#include "zThreadMain.h"

#include <atomic>
#include <mutex>

class bMediaIcons;
class bTheaterShow;
class gxAppFunctions;
class zRecord;
class zThread;

// Keeps the icons and descriptions of shot assets in step with their shots.
// It watches every event of the document's main show; when one changes and a
// shot asset stands for it, the asset's description is recomputed from the
// shot's channels and its icon is rebuilt on the document's worker thread.
// Messages arrive on the main thread. One per open document, made once the
// media icons have the document's worker thread.
class gxIconUpdater : public zThreadMain, public zObserver {
public:
    // Registers with the application's main-thread handler and starts
    // observing the main show. The three must outlive the updater.
    gxIconUpdater(gxAppFunctions& app, bTheaterShow& mainShow, bMediaIcons& icons);
    ~gxIconUpdater() override;
    gxIconUpdater(const gxIconUpdater&) = delete;
    gxIconUpdater& operator=(const gxIconUpdater&) = delete;

    // Idles in 33,333 us naps until the updater goes away; answers 0.
    int Main(int argc, char const** argv) override;
    void HandleMessage(unsigned int what, zRecord* message, zRecord* changed, zRecord* old) override;

private:
    gxAppFunctions& fApp;
    bTheaterShow& fMainShow;
    bMediaIcons& fIcons;
    zThread* fThread = nullptr; // none is started for now
    std::atomic<bool> fRun{true};
    std::recursive_mutex fLock;
};
