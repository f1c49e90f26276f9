#pragma once

#include "eGlass.h"
#include "zString.h"

class bMediaDisplay;
class bSceneList;
class bTheaterShow;
class gxAssetManager;
class gxSourcesManager;
class moClock;
class roBufferGroup;
class roOutputDevice;
class roRendererFactory;
class roTheater;

// The live picture of one source in the source settings window: a small
// private show (asset manager, timeline, scene list, one shot whose first
// layer plays the source full screen) drawn by a media display of its own.
class gxSourceDisplayGlass : public eGlass {
public:
    static constexpr float kDefaultRatio = 1.5f;

    gxSourceDisplayGlass(ePurse* purse, roRendererFactory* factory, gxSourcesManager* sources);
    ~gxSourceDisplayGlass() override;

    // 0, or -1 when the view is missing or gives no display, or the failure
    // of the device or display set-up (the show is made all the same).
    int Initialize(const char* viewName, roBufferGroup* group, moClock* clock);
    void Start();
    void SetSourceToDisplay(const char* uniqueID);
    void ResetAspectRatio();

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;

    const char* CurrentSource() const { return fCurrent.Str(); }
    // The asset on channel A of the shot's first layer (0 when empty).
    int ChannelAsset();
    gxAssetManager* Assets() const { return fAssets; }

private:
    gxSourcesManager* fSources;
    gxAssetManager* fAssets;
    roTheater* fTheater;
    bSceneList* fScenes = nullptr;
    bTheaterShow* fShow = nullptr;
    int fShot = 0;
    roOutputDevice* fDevice = nullptr;
    bMediaDisplay* fDisplay = nullptr;
    zString fViewName;
    zString fCurrent;
    bool fObserving = false;
};
