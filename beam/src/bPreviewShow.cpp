#include "bPreviewShow.h"

#include "bRendererList.h"
#include "bShowKeys.h"
#include "roEventKeys.h"
#include "roRecycleManager.h"
#include "roRenderSession.h"
#include "roTheater.h"
#include "zAutoCritical.h"
#include "zCritical.h"
#include "zRecord.h"

namespace {

class theater_lock {
public:
    theater_lock(roTheater& theater, bool write) : fTheater(theater), fWrite(write) {
        if (fWrite)
            fTheater.LockWrite();
        else
            fTheater.LockRead();
    }
    ~theater_lock() {
        if (fWrite)
            fTheater.UnlockWrite();
        else
            fTheater.UnlockRead();
    }
    theater_lock(const theater_lock&) = delete;
    theater_lock& operator=(const theater_lock&) = delete;

private:
    roTheater& fTheater;
    bool fWrite;
};

// A session over the slot area. Two sessions of one preview (the monitor and
// a second view) take turns: the renderers they share are not made to serve
// two passes at once.
class _preview_session : public roRenderSession {
public:
    _preview_session(roBufferGroup& group, roOutputDevice& device, roTheater& theater,
                     roRendererList& renderers, roSceneList* scenes, bPreviewShow& show,
                     zCritical& renderLock)
        : roRenderSession(group, device, theater, renderers, scenes, bPreviewShow::kSessionFlags),
          fShow(show), fRenderLock(renderLock) {}

    // The shots shown may have changed since the last pass: their renderers
    // are made or refreshed before the timeline is walked.
    int PrepareRender(int renderFlags, int playingEvent) override {
        fShow.ResolveAllLayerRenderers();
        return roRenderSession::PrepareRender(renderFlags, playingEvent);
    }
    int PrepareAndRender(int renderFlags, int playingEvent) override {
        zAutoCritical hold(&fRenderLock);
        return roRenderSession::PrepareAndRender(renderFlags, playingEvent);
    }

private:
    bPreviewShow& fShow;
    zCritical& fRenderLock;
};

} // namespace

bPreviewShow::bPreviewShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater)
    : bTheaterShow(assets, scenes, theater), fPreviewRenderers(nullptr), fRenderLock(zCritical::Factory(0)) {
    {
        theater_lock lock(theater, true);
        fSlotArea = theater.CreateAuxContainer();
        for (int z = 0; z < kSlotCount && fSlotArea != 0; ++z) {
            int slot = 0;
            if (!theater.AddEvent(kRoEventGroup, fSlotArea, &slot)) continue;
            roEventAccessor view(slot, &theater, roEventAccessor::kLockNone, nullptr);
            view.LockWrite();
            view.SetZOrder(z, true);
            view.UnlockWrite();
            theater.AddEvent(kRoEventLink, slot, nullptr);
            fSlots[z] = slot;
        }
    }
    fPreviewRenderers = new bRendererList(&assets, true);
    roRecycleManager::Default()->Register(*fPreviewRenderers, theater);
}

bPreviewShow::~bPreviewShow() {
    roRecycleManager::Default()->Remove(*fPreviewRenderers, Theater());
    fPreviewRenderers->RemoveAndDeleteAll();
    delete fPreviewRenderers;
    delete fRenderLock;
}

roRenderSession* bPreviewShow::CreateSession(roBufferGroup& group, roOutputDevice& device,
                                             roSceneList* scenes, int) {
    auto* session =
        new _preview_session(group, device, Theater(), RendererList(), scenes, *this, *fRenderLock);
    session->SetPlayingEvent(fSlotArea);
    return session;
}

roRendererList& bPreviewShow::RendererList() {
    return *fPreviewRenderers;
}

int bPreviewShow::GetSuperOverlayContainer() {
    roTheater& theater = Theater();
    theater_lock lock(theater, true);
    if (fSuperOverlay == 0 && fSlotArea != 0) theater.AddEvent(kRoEventGroup, fSlotArea, &fSuperOverlay);
    return fSuperOverlay;
}

int bPreviewShow::SlotForMasterLayer(int masterLayer) {
    switch (masterLayer) {
    case kBeMasterLayerLiveAudioSources:
        return 0;
    case kBeMasterLayerAudio:
        return 1;
    case kBeMasterLayerUnderlay:
        return 2;
    case kBeMasterLayerNormal:
        return 3;
    case kBeMasterLayerOverlay:
        return 4;
    case kBeMasterLayerTitle:
        return 5;
    default:
        return -1;
    }
}

// The caller holds the theater's lock.
int bPreviewShow::link_for_layer(int masterLayer) {
    const int slot = Slot(SlotForMasterLayer(masterLayer));
    int link = 0;
    if (slot == 0 || !Theater().GetEventChildByEventType(slot, kRoEventLink, &link)) return 0;
    return link;
}

int bPreviewShow::SetPreviewShot(bShot& shot, int masterLayer) {
    roTheater& theater = Theater();
    theater_lock lock(theater, true);
    const int link = link_for_layer(masterLayer);
    if (link == 0) return -1;
    theater.SetInt32Property(link, kRoLinkedToID, shot.EventID());
    return 0;
}

int bPreviewShow::PreviewOriginalShotIDOnLayer(bShot& shot, int masterLayer) {
    roTheater& theater = Theater();
    int linked = 0;
    {
        theater_lock lock(theater, false);
        const int link = link_for_layer(masterLayer);
        const zRecord* record = link != 0 ? theater.GetRecord(link) : nullptr;
        if (record) linked = record->AsInt32(kRoLinkedToID, 0);
    }
    shot.Set(linked, &theater, roEventAccessor::kLockPerCall, shot.Undo());
    return linked != 0 ? 0 : -1;
}

int bPreviewShow::PreviewShotForLayer(bShot& shot, int masterLayer) {
    roTheater& theater = Theater();
    int link = 0;
    {
        theater_lock lock(theater, false);
        link = link_for_layer(masterLayer);
    }
    if (link == 0) return -1;
    shot.Set(link, &theater, roEventAccessor::kLockPerCall, shot.Undo());
    return 0;
}

int bPreviewShow::FindLayerForPreviewShotID(int shotID, int* masterLayer) {
    // An empty slot links to no event, so it never previews id 0.
    if (shotID == 0) return -1;
    for (be_master_layer layer : kBeShotMasterLayers) {
        bShot shot;
        if (PreviewOriginalShotIDOnLayer(shot, layer) != 0 || shot.EventID() != shotID) continue;
        if (masterLayer) *masterLayer = layer;
        return 0;
    }
    return -1;
}

int bPreviewShow::ResolveAllLayerRenderers() {
    for (be_master_layer layer : kBeShotMasterLayers) {
        bShot shot;
        if (PreviewOriginalShotIDOnLayer(shot, layer) == 0) ResolveShotRenderers(shot);
    }
    return 0;
}
