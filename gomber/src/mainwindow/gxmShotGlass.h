#pragma once

#include "gxmAssetDataSource.h"
#include "gxmBaseShotGlass.h"
#include "zList.h"
#include "zRect.h"

class eGridFlow_pi;
class eView;

// The glass of the shot bins: one bin per master layer 'mst0' to 'mst4',
// each a wrapping grid of shot icons with a button cell, the layer buttons
// that select and show or hide a layer, and the bin commands (going live,
// moving shots between layers, hot keys, bin sizes). Serves the main
// document window and the separate window of one layer.
class gxmShotGlass : public gxmBaseShotGlass, public gxmDataMenu {
public:
    static constexpr int kBinCount = 5;
    // The icon scale steps of the grow buttons.
    static constexpr float kScaleSteps[5] = {0.0f, 0.5f, 0.75f, 1.25f, 2.0f};
    static constexpr int kCollapse = -100;
    static constexpr int kAutoLiveDelayMs = 200;
    static constexpr long long kRefreshDelayMs = 250;
    // Where the program view keeps its settings among the application's preferences.
    static constexpr int kLiveViewPrefsID = 719588649;

    // One bin; every pointer null while the bin is not configured.
    struct MasterLayer {
        gxmAssetDataSource* source = nullptr;
        bAssetFilter* filter = nullptr;
        eGridFlow_pi* grid = nullptr;
        eView* gridView = nullptr;
        eView* area = nullptr;
        eView* growUp = nullptr;
        eView* growDown = nullptr;
        eView* number = nullptr;
        eView* button = nullptr;
        void Free();
        bool Valid() const;
    };

    gxmShotGlass(gxBasket& basket, const char* prefsName, bool inMainWindow);
    ~gxmShotGlass() override;

    // gxmDataMenu
    int GetContextualMenuForShotAssetID(int assetID, zRecord& menu) override;

    void GetWindowInformation(zRecord& out) override;
    void SetWindowInformation(const zRecord& in) override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* changed, zRecord* old) override;
    void Ticker_Tick(long long now) override;
    void Prefs_Changed(zRecord& prefs) override;
    void OneShot_Fire() override;
    void Menu_RebuildItem(zRecord& item, const char* menuName, const char* command) override;
    void WindowModalAlert_Response(int what, int button, bool box) override;

    gx_master_layer SelectedLayerID() const override;
    bool GetSelectedShot(int& assetID) override;
    int GetShotsForLayer(gx_master_layer layer, zList<int>& out) override;
    void RefreshShotState() override;
    int add_source_and_shot(const char* uniqueID) override;
    const char* GetWindowXmlName() override { return "gxm_layer_win"; }
    const char* GetViewXmlName() override { return "gxm_layer_gui"; }
    bool IconsAreLive() override;
    unsigned GetLiveIconFPS() override;
    void layer_to_screen() override;
    void state_initialize() override;

    // A valid bin or null.
    MasterLayer* GetValidMasterLayer(int bin);
    int ActiveBin() const { return fActiveBin; }
    bool InMainWindow() const { return fInMainWindow; }

    void ConfigureMasterLayer();
    void CloseAllLayersExceptLayer(gx_master_layer layer);
    void GrowLayer(int bin, int step);
    static float BumpScale(int step, float scale);
    void ToggleMasterLayerVisibility(int bin);
    void SetMasterLayerHeight(int bin, int height);
    void recalculateAndSetLayerHeight(int bin);
    void IconChanged(int assetID);
    void ClearInPreviewFlagForOtherShotsOnLayer(gx_master_layer layer, int shotAsset);
    bool RestoreShotsOnPreview();
    void RestoreBinState();
    // Sends the first shot of the normal layer's bin to that layer, in place of the splash shot.
    void PrepareSplashShotReplacement();

    void select_layer(gx_master_layer layer);
    void deselectAll(int keep);
    void make_selection_current_shot(bool goLive);
    void move_selected_to_layer(gx_master_layer layer);
    void go_to_shot_index_by_offset(int offset);
    void select_shot_by_number(const char* key);
    void layer_visibility_command(int n);
    // The master layer a layer check box names by its "layer" (0 to 4 are
    // 'mst0' to 'mst4', anything else the normal layer).
    static gx_master_layer IndicatorLayer(int layer);
    // A layer check box ("cmd_gxm_layer_vis") was clicked: the layer of its
    // "layer" shown or hidden in the preview, or live when its "live" is set,
    // and the document keeps the choice. False without a message.
    bool handle_LayerVisibility(const zRecord* message);
    // The layer check boxes follow the document's layer visibility.
    void UpdateLayerVisibiliy();
    // The preview and live indicators of every layer follow its shots.
    void layer_visibility_to_screen();
    void change_layer_ui(gx_master_layer layer, int kind);
    // The shots whose icons are redrawn live: those showing a live video source.
    void rebuildLiveShotList();
    const zList<int>& LiveShots() const { return fLiveShots; }
    // Asks for the layer's new name (the view is a layer button or its container).
    void renameLayerByViewID(int viewID);
    void WindowModalRequest_Response(int what, int button, const char* text) override;
    // Explains auto-live once it was switched off, unless told not to again.
    void ThrowOptionalAutoLiveDialog();
    void AutoLiveChanged(bool on);
    void UpdateAutoLiveUI();
    void change_gui_for_autolive(bool on);
    static constexpr unsigned kRenameLayer = 0x6E616D4C;   // 'namL'
    static constexpr unsigned kAutoLiveAlert = 0x616C6976; // 'aliv'

    // View handlers (the message's record id names the view).
    bool handle_GridSelChanged(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    bool handle_GridDblClick(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    bool handle_LayerClick(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    bool handle_ScrollWidthChange(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    // The header bar's buttons: the popup of their kind of shot.
    bool handle_HeaderButton(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    // A right-click in a bin beside its shots: the add-shot menu for that bin.
    bool handle_GridRightClick(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    // A double-click on a layer button or its row: asks for the layer's new name.
    bool handle_LayerDoubleClick(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    // Dragging a bin's handle: the bin's frame when the drag began, then its
    // height following the mouse.
    bool handle_TrackBinHandleBegin(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    bool handle_TrackBinHandle(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    // A bin's handles show which way it can be dragged: both ways while its
    // grid has room to spare, else only the way that grows it.
    bool handle_TrackBinHandleFrame(unsigned what, zRecord* message, zRecord* changed, zRecord* old);
    // Fits a layer window to its one bin.
    void adjustWindowSizetoFitBin(gx_master_layer layer);
    // A layer window is titled after the layers; the main window keeps its title.
    void set_title_from_selected_layer();
    // A right-click on a layer button: that bin scrolled to the top, then its menu.
    bool handle_LayerRightClick(unsigned what, zRecord* message, zRecord* changed, zRecord* old);

    // Scrolls bin n to the top of the bins.
    void select_layer_by_index(int n);
    // The column of bins as tall as its bins (under the write lock).
    void fit_bins_to_their_content();
    void set_layer_panel_visibility(bool show);
    // A new source of the factory and a shot for it: the shot asset, or 0.
    int add_shot_for_new_source(const char* factoryGUID);
    // Starts the companion screen sender (an alert when it does not answer).
    void launch_glimmerpost();
    bool haveAnyShotsWithRemoteGlimmerpost();
    void addGlimmerpostShot();
    void new_shot_added(int assetID) override;
    // A trace line with the number of shots of every bin, when one changed.
    void trace_bin_counts();

protected:
    // The bin index a grid view names ("masterLayer"), -1 when none.
    int bin_of_view(int viewID);
    // A bin's filter state: its shots, made for the layer and in no playlist,
    // with the named popup's items when the application describes them.
    void filter_state_for_layer(zRecord& state, const char* popupName, gx_master_layer layer);
    void redraw_all_grids();
    long long now_ms() const;

    bool fGridDoubleClicked = false;
    bool fInMainWindow;
    bool fPreviewRestored = false;
    int fRestoreCount = 0;
    int fLayerViewIDs[10] = {};
    zString fPrefsName;
    zRect fTrackStartRect;
    long long fRefreshAt = 0;
    long long fLiveListAt = 0;
    long long fLastLivePass = 0;
    zList<int> fLiveShots;
    MasterLayer fMasterLayers[kBinCount];
    int fActiveBin = -1;
    eView* fBinScrollView = nullptr;
    int fTracedCounts[kBinCount] = {-2, -2, -2, -2, -2};
    // Whether "cmd_main_layer_" last showed each layer, for a glass without a document.
    bool fLayerShown[kBinCount] = {true, true, true, true, true};
};
