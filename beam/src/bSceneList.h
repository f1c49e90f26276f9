#pragma once

#include "roSceneList.h"

class bAssetManager;
class roBufferGroup;

// The document's scenes: the render engine's scene list loading each scene
// asset's file on first use with the buffer group's scene managers, and
// making scenes of n full-screen objects as generated scene assets.
class bSceneList : public roSceneList {
public:
    // Keeps a reference to the group until destroyed.
    bSceneList(bAssetManager& assets, roBufferGroup& group);
    ~bSceneList() override;

    // The asset "one_quad"; 0 when there is none (looked up until found).
    int GetFullScreenSceneID() override;
    // Loads the scene asset's file: -1 without the scene managers or a path,
    // else the asset's or the file's error.
    int scene_list_couldnt_find_scene(int id, soScene** out) override;
    soScene* scene_list_create_empty() override;

    // The scene asset with n copies of the full-screen object, object k
    // carrying id k; made and listed on the first call for n. 0 when the
    // full-screen scene is not there.
    int GetOrCreateSceneIDForObjectCount(int n);

private:
    bAssetManager& fAssets;
    roBufferGroup& fGroup;
    int fFullScreenScene = 0;
};
