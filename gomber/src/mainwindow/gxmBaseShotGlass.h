#pragma once

#include "gxShotGlass.h"

class bAssetFilter;
class bAssetGlass;
class eGridFlow_pi;
class gxmAssetDataSource;

// The base of the glasses that show one shot bin: the grid "gxm_gridflow"
// with its filter, data source and the embedded asset-grid glass (search
// field, size buttons, filter popup), kept in step with the document.
class gxmBaseShotGlass : public gxShotGlass {
public:
    gxmBaseShotGlass(gxBasket& basket, const char* name, gx_master_layer defaultLayer);
    ~gxmBaseShotGlass() override;

    virtual const char* GetWindowXmlName() = 0;
    virtual const char* GetViewXmlName() = 0;
    virtual bool IsIconsLive() { return IconsAreLive(); }
    virtual bool IconsAreLive() = 0;
    virtual unsigned GetLiveIconFPS() = 0;
    virtual void layer_to_screen();
    virtual void state_initialize() = 0;

    // Takes the data source over (the previous one is deleted).
    void setAssetDataSource(gxmAssetDataSource* source);
    gxmAssetDataSource* DataSource() const { return fSource; }
    bAssetFilter* Filter() const { return fFilter; }
    bAssetGlass* AssetGlass() const { return fAssetGlass; }
    eGridFlow_pi* GridFlow() const { return fGridFlow; }
    gx_master_layer DefaultLayer() const { return fDefaultLayer; }

    gx_master_layer SelectedLayerID() const override;
    void SetSelectedLayerID(gx_master_layer layer);
    bool GetSelectedShot(int& assetID) override;

    void GetWindowInformation(zRecord& out) override;
    void SetWindowInformation(const zRecord& in) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) override;
    void DataToScreen() override;
    // The grid's drawing options follow the performance preferences.
    void Prefs_Changed(zRecord& prefs) override;
    // Redraws the icons of shots that show a live source at the live-icon rate.
    void Ticker_Tick(long long now) override;
    void SetLiveIconFPS(unsigned fps);
    unsigned LiveIconRate() const { return fLiveIconFPS; }

    // Stores the grid's filter state as the selected layer's.
    void screen_to_filter();
    // A filter state for a master layer's bin: the popup entries (when
    // given) and the base criteria: shot assets made for the layer, and,
    // when asked, not members of a playlist.
    static void default_filter_by_layer(zRecord& state, const zRecord* popupData, gx_master_layer layer,
                                        bool excludePlaylistMembers);

protected:
    // Adds the asset-grid glass to the window.
    void AddGlasses();

    long long fLastLiveIcon = 0;
    unsigned fLiveIconFPS = 15;
    zString fName;
    gx_master_layer fDefaultLayer;
    bAssetFilter* fFilter = nullptr;
    gxmAssetDataSource* fSource = nullptr;
    zRecord* fWindowInfo;
    bAssetGlass* fAssetGlass = nullptr;
    eGridFlow_pi* fGridFlow = nullptr;
};
