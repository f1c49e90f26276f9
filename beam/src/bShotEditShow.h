#pragma once

#include "bTheaterShow.h"

// The show behind the shot editor. Each open editor allocates an editing
// area: six slots whose links point at the shots being edited, one slot per
// master layer that holds shots, played by the editor's own session. A
// checkerboard shot serves as the background. The editor plays duplicates of
// the asset renderers, never the live show's.
class bShotEditShow : public bTheaterShow {
public:
    bShotEditShow(bAssetManager& assets, roSceneList* scenes, roTheater& theater);
    ~bShotEditShow() override;

    // Flags of the editor's sessions, whatever the caller asks for.
    static constexpr int kSessionFlags = 64;
    roRenderSession* CreateSession(roBufferGroup& group, roOutputDevice& device, roSceneList* scenes,
                                   int patronFlags) override;
    roRendererList& RendererList() override;

    // A new editing area's event id, 0 when none could be made.
    int Area_Allocate();
    void Area_Free(int area);
    // Points the master layer's slot of the area at the shot.
    int SetPreviewShot(int area, bShot& shot, int masterLayer);
    // The slot index of a master layer in an area; -1 when it has none.
    static int SlotForMasterLayer(int masterLayer);

    int GetCheckerboardShot(bShot& shot);
    int GetCheckerboardLayer(bShot::Layer& layer);

private:
    bRendererList* fEditRenderers;
    int fAreaHolder = 0;
    int fCheckerboard = 0;
};
