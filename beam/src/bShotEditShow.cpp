#include "bShotEditShow.h"

#include "bRendererList.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "roRecycleManager.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

constexpr int kEditSlotCount = 6;

} // namespace

bShotEditShow::bShotEditShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater)
    : bTheaterShow(assets, scenes, theater), fEditRenderers(new bRendererList(&assets, true)) {
    roRecycleManager::Default()->Register(*fEditRenderers, theater);
}

bShotEditShow::~bShotEditShow() {
    roTheater& theater = Theater();
    roRecycleManager::Default()->Remove(*fEditRenderers, theater);
    theater.LockWrite();
    if (fAreaHolder != 0) theater.DeleteEvent(fAreaHolder);
    if (fCheckerboard != 0) theater.DeleteEvent(fCheckerboard);
    theater.UnlockWrite();
    fEditRenderers->RemoveAndDeleteAll();
    delete fEditRenderers;
}

roRenderSession* bShotEditShow::CreateSession(roBufferGroup& group, roOutputDevice& device,
                                              roSceneList* scenes, int) {
    return bTheaterShow::CreateSession(group, device, scenes, kSessionFlags);
}

roRendererList& bShotEditShow::RendererList() {
    return *fEditRenderers;
}

int bShotEditShow::SlotForMasterLayer(int masterLayer) {
    switch (masterLayer) {
    case kBeMasterLayerAudio:
        return 0;
    case kBeMasterLayerUnderlay:
        return 1;
    case kBeMasterLayerNormal:
        return 2;
    case kBeMasterLayerOverlay:
        return 3;
    case kBeMasterLayerTitle:
        return 4;
    default:
        return -1;
    }
}

int bShotEditShow::Area_Allocate() {
    roTheater& theater = Theater();
    theater.LockWrite();
    if (fAreaHolder == 0 || !theater.GetRecord(fAreaHolder)) fAreaHolder = theater.CreateAuxContainer();
    int area = 0;
    if (theater.AddEvent(kRoEventGroup, fAreaHolder, &area)) {
        for (int z = 0; z < kEditSlotCount; ++z) {
            int slot = 0;
            if (!theater.AddEvent(kRoEventGroup, area, &slot)) continue;
            theater.SetInt32Property(slot, kRoZOrder, z);
            theater.AddEvent(kRoEventLink, slot, nullptr);
        }
    }
    theater.UnlockWrite();
    return area;
}

void bShotEditShow::Area_Free(int area) {
    if (area == 0) return;
    roTheater& theater = Theater();
    theater.LockWrite();
    // Only areas of this show go.
    const zRecord* record = theater.GetRecord(area);
    if (record && record->Parent() && record->Parent()->RecordID() == fAreaHolder && fAreaHolder != 0)
        theater.DeleteEvent(area);
    theater.UnlockWrite();
}

int bShotEditShow::SetPreviewShot(int area, bShot& shot, int masterLayer) {
    const int slotIndex = SlotForMasterLayer(masterLayer);
    if (slotIndex < 0 || area == 0) return -1;
    roTheater& theater = Theater();
    theater.LockWrite();
    int result = -1;
    const zRecord* record = theater.GetRecord(area);
    int slot = 0;
    int link = 0;
    if (record && record->Parent() && record->Parent()->RecordID() == fAreaHolder &&
        theater.GetEventChild(area, static_cast<unsigned>(slotIndex), &slot) &&
        theater.GetEventChildByEventType(slot, kRoEventLink, &link)) {
        theater.SetInt32Property(link, kRoLinkedToID, shot.EventID());
        result = 0;
    }
    theater.UnlockWrite();
    return result;
}

int bShotEditShow::GetCheckerboardShot(bShot& shot) {
    roTheater& theater = Theater();
    theater.LockWrite();
    if (fCheckerboard == 0 || !theater.GetRecord(fCheckerboard)) fCheckerboard = theater.CreateAuxContainer();
    const int id = fCheckerboard;
    theater.UnlockWrite();
    shot.Set(id, &theater, roEventAccessor::kLockPerCall, shot.Undo());
    return id != 0 ? 0 : -1;
}

int bShotEditShow::GetCheckerboardLayer(bShot::Layer& layer) {
    bShot board;
    if (GetCheckerboardShot(board) != 0) return -1;
    return board.GetFirstLayer(layer, true);
}
