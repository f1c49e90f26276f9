#pragma once

#include "bTheaterShow.h"

// The show behind the preview monitor: what each master layer would show if
// taken live, without touching the live containers. Each master layer that
// holds shots has a slot, a container in the preview's slot area whose one
// link event points at an archived shot; the preview's sessions play the slot
// area, so the linked shots are rendered where they are. The preview plays
// its own duplicates of the asset renderers, never the live show's.
//
// Lock order: the render lock around one preview pass, then the theater's.
class bPreviewShow : public bTheaterShow {
public:
    // Flags of the preview's sessions, whatever the caller asks for.
    static constexpr int kSessionFlags = 1024;
    static constexpr int kSlotCount = 6;

    bPreviewShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater);
    // The slot area stays in the theater.
    ~bPreviewShow() override;

    roRenderSession* CreateSession(roBufferGroup& group, roOutputDevice& device, roSceneList* scenes,
                                   int patronFlags) override;
    roRendererList& RendererList() override;
    // Made in the slot area on first use.
    int GetSuperOverlayContainer() override;
    // Borrowing for the preview only reads the timeline.
    bool ShouldLockWriteWhenBorrowRenderer() override { return false; }

    // Points the master layer's slot at the shot; -1 when the layer has none.
    int SetPreviewShot(bShot& shot, int masterLayer);
    // Binds shot to the archived shot previewed on the layer; -1, with shot
    // bound to no event, when nothing is.
    int PreviewOriginalShotIDOnLayer(bShot& shot, int masterLayer);
    // Binds shot to the layer's link event itself; -1 when the layer has no slot.
    int PreviewShotForLayer(bShot& shot, int masterLayer);
    // The first master layer that previews the shot (stored in masterLayer
    // when given); -1 when none does.
    int FindLayerForPreviewShotID(int shotID, int* masterLayer);
    // Makes sure the renderers of every previewed shot are in the preview's list.
    int ResolveAllLayerRenderers();

    // The slot index of a master layer; -1 when it has none.
    static int SlotForMasterLayer(int masterLayer);
    int SlotArea() const { return fSlotArea; }
    int Slot(int index) const { return index >= 0 && index < kSlotCount ? fSlots[index] : 0; }

private:
    // The link event of the layer's slot; 0 when it has none.
    int link_for_layer(int masterLayer);

    int fSlotArea = 0;
    int fSlots[kSlotCount] = {};
    int fSuperOverlay = 0;
    bRendererList* fPreviewRenderers;
    zCritical* fRenderLock;
};
