#include "gxSourceDisplayView.h"

#include "bAssetUtils.h"
#include "bMediaDisplay.h"
#include "bSceneList.h"
#include "bShot.h"
#include "bShotUtils.h"
#include "bTheaterShow.h"
#include "eResources.h"
#include "eView.h"
#include "gxAssetManager.h"
#include "gxSourcesManager.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "roBufferGroup.h"
#include "roEventKeys.h"
#include "roOutputDevice.h"
#include "roTheater.h"
#include "roXIDisplay.h"
#include "zRecord.h"

namespace {

constexpr unsigned kModified = z4CC("Rmod");
// The picture size and state variables of the asset records.
constexpr unsigned kSizeVariables[] = {z4CC("sqPh"), z4CC("sqPw"), z4CC("DtSt")};

} // namespace

gxSourceDisplayGlass::gxSourceDisplayGlass(ePurse* purse, roRendererFactory* factory,
                                           gxSourcesManager* sources)
    : eGlass(purse), fSources(sources), fAssets(new gxAssetManager(factory, sources)),
      fTheater(new roTheater(1000000)) {}

gxSourceDisplayGlass::~gxSourceDisplayGlass() {
    if (fDisplay) fDisplay->StopTicking();
    if (fSources) fSources->AssetManagedRemoved(fAssets);
    if (fDevice) fDevice->Release();
    delete fDisplay;
    delete fShow;
    delete fAssets;
    delete fTheater;
    delete fScenes;
}

int gxSourceDisplayGlass::Initialize(const char* viewName, roBufferGroup* group, moClock* clock) {
    fViewName = viewName ? viewName : "";
    if (!fScenes && group) fScenes = new bSceneList(*fAssets, *group);
    if (group) fAssets->InitalizeBufferGroup(group);
    if (!fShow) {
        zString folder, scenes;
        if (eResources* resources = eResources::Default();
            resources && resources->GetResourcePath("3d", folder) == 0) {
            fAssets->SetSceneSearchPaths(folder.Str(), nullptr, nullptr);
            // Public, as a document reads them: the full-screen layout is looked up
            // among the public assets; the files are found through the folder above.
            if (resources->GetResourcePath("scene_list.xml", scenes) == 0)
                bAssetUtils::ReadFromDisk(fAssets, scenes.Str(), false, nullptr);
        }
        fShow = new bTheaterShow(*fAssets, fScenes, *fTheater);
        bShot shot;
        if (fShow->CreateNewShot(shot, false) == 0) {
            fShot = shot.EventID();
            bShot::Layer layer;
            if (shot.GetFirstLayer(layer, true) == 0 && fScenes)
                layer.SetInt32(kRoSceneID, fScenes->GetFullScreenSceneID());
        }
    }
    eView* view = Sash() ? ViewFindByName(fViewName.Str()) : nullptr;
    void* xi = nullptr;
    if (!view || view->QueryInterface("roXIDisplay", &xi) != 0 || !xi || !group) return -1;
    auto* display = static_cast<roXIDisplay*>(xi);
    moMediaRecord format;
    format.SetInt32(kMoType, int(kMoVideo));
    format.SetInt32(kMoWidth, 320);
    format.SetInt32(kMoHeight, 240);
    const int made = group->CreateOutputDevice(display, format, 2, &fDevice);
    display->Release();
    if (made != 0) return made;
    fDisplay = new bMediaDisplay;
    const int result =
        fDisplay->Initalize(group, fDevice, nullptr, nullptr, fShow, clock, nullptr, fScenes, 0);
    if (result != 0) return result;
    fDisplay->SetPlayingEvent(fShot);
    return 0;
}

void gxSourceDisplayGlass::Start() {
    if (fDisplay) fDisplay->StartTicking(4, "gxSourceDisplayGlass", false);
}

int gxSourceDisplayGlass::ChannelAsset() {
    if (!fShow || !fShot) return 0;
    bShot shot;
    bShot::Layer layer;
    bShot::Channel channel;
    if (fShow->GetShotForID(fShot, shot) != 0 || shot.GetFirstLayer(layer, false) != 0 ||
        layer.ChannelA(channel, false) != 0)
        return 0;
    return channel.AssetID();
}

void gxSourceDisplayGlass::SetSourceToDisplay(const char* uniqueID) {
    if (fCurrent.Length() > 0 && fSources && !(uniqueID && fCurrent == uniqueID))
        fSources->RemoveAssetFromManager(fCurrent.Str(), fAssets);
    const int asset =
        uniqueID && *uniqueID && fSources ? fSources->AddNewAssetToManager(uniqueID, fAssets) : 0;
    if (fShow && fShot) {
        bShot shot;
        bShot::Layer layer;
        bShot::Channel channel;
        if (fShow->GetShotForID(fShot, shot) == 0 && shot.GetFirstLayer(layer, true) == 0 &&
            layer.ChannelA(channel, true) == 0)
            fShow->SetAssetToChannel(asset, channel, 6);
    }
    fCurrent = uniqueID ? uniqueID : "";
    ResetAspectRatio();
}

void gxSourceDisplayGlass::ResetAspectRatio() {
    float ratio = kDefaultRatio;
    if (fShow && fShot) {
        bShot shot;
        bShot::Layer layer;
        bShot::Channel channel;
        int width = 0, height = 0;
        if (fShow->GetShotForID(fShot, shot) == 0 && shot.GetFirstLayer(layer, false) == 0 &&
            layer.ChannelA(channel, false) == 0 &&
            bShotUtils::GetChannelMediaSize(*fShow, channel, &width, &height) && height != 0)
            ratio = float(width) / float(height);
    }
    if (!Sash()) return;
    LockWrite();
    if (eView* view = ViewFindByName(fViewName.Str())) {
        view->SetFloat(eView::kProportional, ratio, 2);
        view->ForceReLayout(0, 0);
    }
    UnlockWrite();
}

void gxSourceDisplayGlass::InstallHandlers() {
    if (fObserving) return;
    zTableAutoLockWrite hold(fAssets);
    for (unsigned variable : kSizeVariables)
        fAssets->Observe(SashObserverID(), -1, variable);
    fObserving = true;
}

void gxSourceDisplayGlass::RemoveHandlers() {
    if (!fObserving) return;
    zTableAutoLockWrite hold(fAssets);
    for (unsigned variable : kSizeVariables)
        fAssets->StopObserving(SashObserverID(), -1, variable);
    fObserving = false;
}

bool gxSourceDisplayGlass::handle_Default(unsigned what, zRecord* message, zRecord*, zRecord*) {
    if (what != kModified || !message) return false;
    if (message->AsInt32(zRecord::kTableIDVar, 0) != fAssets->TableID()) return false;
    ResetAspectRatio();
    return true;
}
