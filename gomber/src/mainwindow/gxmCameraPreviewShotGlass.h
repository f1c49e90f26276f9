#pragma once

#include "gxmAssetDataSource.h"
#include "gxmBaseShotGlass.h"

class gxSourcesManager;

// The camera preview window's data source: a shot's context menu offers
// only its removal.
class gxmCameraPreviewAssetDataSource : public gxmAssetDataSource {
public:
    using gxmAssetDataSource::gxmAssetDataSource;
    int Cursor_GetContextMenu(zRecord& menu) override;
};

// The camera preview window: a bin for the layer 'mscp' with a shot per
// camera, further cameras offered by its "live" button, and icons that
// refresh at the rate its slider sets.
class gxmCameraPreviewShotGlass : public gxmBaseShotGlass {
public:
    static constexpr unsigned kWindowClass = 0x63616D50; // 'camP'

    gxmCameraPreviewShotGlass(gxBasket& basket, const char* name);

    const char* GetWindowXmlName() override { return "gxm_camera_win"; }
    const char* GetViewXmlName() override { return "gxm_camera_gui"; }
    bool IconsAreLive() override { return true; }
    unsigned GetLiveIconFPS() override { return LiveIconRate(); }
    void state_initialize() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    void GetWindowInformation(zRecord& out) override;
    void State_CloseRequest() override;
    void SaveWindowInformation() override;
    void setWindowInfoFromDocument(zRecord* record) { fDocumentRecord = record; }

    // A shot for the source (made an asset first): the shot asset, or 0.
    virtual int addSourceAndShot(const char* uniqueID);
    // The "live" button's menu: the sources that are assets with pictures.
    void BuildSourceMenu(zRecord& menu);
    // When the window shows no shot: one shot per live video source.
    void fill_empty_window();
    // The icon rate for the slider's value (3 ... 30 frames a second).
    static unsigned RateForSlider(double value);
    // Where the sources come from (by default the application's manager).
    void SetSourcesManager(gxSourcesManager* sources) { fSources = sources; }

    void handle_live_button();
    void handle_fps_slider();

protected:
    gxSourcesManager* sources_manager();
    int shot_for_asset(int asset);

    zRecord fSources_list;
    zRecord* fDocumentRecord = nullptr;
    gxSourcesManager* fSources = nullptr;
};
