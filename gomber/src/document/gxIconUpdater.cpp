#include "gxIconUpdater.h"

#include "bAssetManager.h"
#include "bMediaIcons.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "gxAppFunctions.h"
#include "roEventKeys.h"
#include "zRecord.h"
#include "zTable.h"
#include "zThread.h"

gxIconUpdater::gxIconUpdater(gxAppFunctions& app, bTheaterShow& mainShow, bMediaIcons& icons)
    : fApp(app), fMainShow(mainShow), fIcons(icons) {
    fApp.AddObserverToMainThread(this);
    fMainShow.LockWrite();
    fMainShow.Observe(ObserverID(), -1, kRoTimestamp);
    fMainShow.UnlockWrite();
}

gxIconUpdater::~gxIconUpdater() {
    fApp.RemoveObserverFromMainThread(this);
    if (fThread) {
        fRun.store(false);
        fThread->WaitForExit();
        delete fThread;
        fThread = nullptr;
    }
}

int gxIconUpdater::Main(int, char const**) {
    while (fRun.load()) zThread::MicroSleep(33333);
    return 0;
}

void gxIconUpdater::HandleMessage(unsigned int what, zRecord* message, zRecord*, zRecord*) {
    if (what != zTable::kModified || !message) return;
    std::lock_guard<std::recursive_mutex> lock(fLock);
    const int eventID = message->RecordID();
    bAssetManager& assets = fMainShow.AssetManager();
    int assetID = 0;
    if (assets.AssetIDForShotID(eventID, &assetID) != 0 || assetID == 0) return;
    bShot shot;
    if (fMainShow.GetShotForID(eventID, shot) != 0) return;
    bShotUtils::UpdateShotAssetDescription(assets, assetID, shot);
    fIcons.DirtyIcon(assetID);
}
