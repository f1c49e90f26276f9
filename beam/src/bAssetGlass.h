#pragma once

#include "eGlass.h"
#include "zString.h"

class bAssetDataSource;
class bAssetFilter;
class eGridFlow_pi;
class ePopup_XI;

// Binds an asset data source to a grid view and to the search field, the
// filter popup, the zoom buttons and the size slider of its window; keeps
// the filter's state (search text, popup ticks) and rebuilds the filter from
// it on every change. Owns neither the data source nor the filter.
class bAssetGlass : public eGlass {
public:
    explicit bAssetGlass(ePurse* purse);
    ~bAssetGlass() override;

    // Slider names may be null. 0.
    int Initialize(bAssetFilter* filter, bAssetDataSource* source, const char* gridName,
                   const char* searchName, const char* popupName, const char* zoomInName,
                   const char* zoomOutName, const char* helpName, const char* sizeSliderName,
                   const char* rateSliderName);

    void WindowShown(bool shown) override;
    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& point) override;

    int GetSelectedAssetID(int& assetID);
    // Selects the asset and redraws the cells that changed: 0, or -1.
    int SetSelectedAssetID(int assetID);
    // Takes a copy of the state and rebuilds the filter from it.
    void SetFilterState(const zRecord& state);
    void GetFilterState(zRecord& out);

    // A change of the filter's criteria (0: of any filter).
    void FilterChanged(int filterID);
    // An asset's icon changed (0: any asset's).
    void AssetListChanged(int assetID);
    void rebuild_from_state(bool updateSearchText);

    // The size slider (0 ... 1) and the scale it stands for (0.2 ... 2.0).
    static float ScaleForSlider(double value);
    static float SliderForScale(float scale);
    static float SliderForIconRate(unsigned fps);

    bAssetDataSource* DataSource() const { return fSource; }
    bAssetFilter* Filter() const { return fFilter; }
    eGridFlow_pi* GridFlow() const { return fGridFlow; }
    const zRecord* FilterState() const { return fFilterState; }

    // The view handlers.
    void search_changed();
    void popup_selected();
    void help_clicked();
    void size_changed();

protected:
    void relayout();
    void redraw_asset(int assetID);
    void update_sliders();

    bAssetFilter* fFilter = nullptr;
    bAssetDataSource* fSource = nullptr;
    zString fGridName;
    zString fSearchName;
    zString fPopupName;
    zString fZoomInName;
    zString fZoomOutName;
    zString fHelpName;
    zString fSizeSliderName;
    zString fRateSliderName;
    eGridFlow_pi* fGridFlow = nullptr;
    ePopup_XI* fPopup = nullptr;
    zString fZoomInCommand;
    zString fZoomOutCommand;
    zRecord* fFilterState = nullptr;
    int fGridID = 0;
};
