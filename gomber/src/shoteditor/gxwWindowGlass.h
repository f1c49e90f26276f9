#pragma once

#include "bShot.h"
#include "gxGlass.h"
#include "zString.h"

class bAssetDataSource;
class bAssetFilter;
class bAssetGlass;
class eGridFlow_pi;
class gx3DViewGlass;
class moMediaRecord;
class gxwWindowGlass;

// One camera tile of the camera alias selector: a private shot of the
// shot-editing show playing the camera under a title that names it and may
// carry a number.
class gxw3DView {
public:
    static constexpr const char* kUnnamedCamera = "Unnamed Camera";

    gxw3DView(gxBasket& basket, const char* viewName, int index);
    ~gxw3DView();
    gxw3DView(const gxw3DView&) = delete;
    gxw3DView& operator=(const gxw3DView&) = delete;

    // Makes the tile's video view glass in the selector when its view exists.
    void Initialize(gxwWindowGlass& selector, const moMediaRecord& format);
    void AssignCameraAsset(int camera);
    // Writes the camera's name and, above 0, the number into the title.
    void UpdateOverlay(int number);
    // The camera's name and 0; without a camera or a name the localised
    // "unnamed_camera" and -1.
    int CameraName(zString& name);
    void SetCameraName(const char* name);
    // Removes the overlay asset and lets the video view glass go.
    void ForgetGlasses();

    const char* ViewName() const { return fViewName.Str(); }
    int Index() const { return fIndex; }
    gx3DViewGlass* ViewGlass() const { return fGlass; }
    int CameraAsset() const { return fCamera; }
    int OverlayAsset() const { return fOverlay; }
    bShot& Shot() { return fShot; }

private:
    gxBasket& fBasket;
    zString fViewName;
    int fIndex;
    gx3DViewGlass* fGlass = nullptr; // embedded in the selector, not owned
    int fCamera = 0;
    int fOverlay = 0;
    bShot fShot;
};

// The camera alias selector: the document's first six cameras side by side
// with their names and numbers over the live pictures, names the operator
// can change, and a media browser of the document below them.
class gxwWindowGlass : public gxGlass {
public:
    static constexpr int kTileCount = 6;
    static constexpr unsigned kWindowClass = 0x67787757;   // 'gxwW'
    static constexpr unsigned kRenameRequest = 0x72436D72; // 'rCmr'

    explicit gxwWindowGlass(gxBasket& basket);
    ~gxwWindowGlass() override;

    void GetWindowInformation(zRecord& info) override;
    void WindowShown(bool shown) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void WindowModalRequest_Response(int what, int button, const char* text) override;
    void DataToScreen() override {}
    void ScreenToData() override {}

    void reassign_cameras();
    static void config_camera_filter(bAssetFilter& filter);
    void config_media_filter();

    gxw3DView* Tile(int index) const { return index >= 0 && index < kTileCount ? fTiles[index] : nullptr; }
    bAssetGlass* AssetGlass() const { return fAssetGlass; }
    bAssetFilter* Filter() const { return fFilter; }
    int RenameIndex() const { return fRenameIndex; }

protected:
    // The ways out of the window, kept apart so that it can be driven without a screen.
    virtual int show_alert(const char* message);
    virtual int show_rename_request(const char* current);

private:
    gxw3DView* fTiles[kTileCount] = {};
    bAssetGlass* fAssetGlass = nullptr;
    bAssetFilter* fFilter = nullptr;
    bAssetDataSource* fSource = nullptr;
    eGridFlow_pi* fGrid = nullptr;
    int fRenameIndex = 0;
    bool fShown = false;
    bool fObservingAssets = false;
};
