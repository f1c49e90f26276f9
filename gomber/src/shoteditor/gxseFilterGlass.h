#pragma once

#include "gxseShotGlass.h"

class bAssetManager;
class bFilterGlassHelper;
class bTheaterShow;
class eGridList_pi;
class eRecordDataSource;
class ePhoenix;

// The filter tab: the chain of image filters of channel A of the selected
// layer in a list, the selected filter's kind from a popup, and its
// parameters as widgets built from the filter's description; positions are
// set by clicking or dragging in the editor's preview.
class gxseFilterGlass : public gxseShotGlass {
public:
    gxseFilterGlass(gxseInstanceData& data, ePurse& purse, ePhoenix* store, bTheaterShow& show,
                    bAssetManager& assets);
    ~gxseFilterGlass() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& where) override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool DynGUI_handle_Slider(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool HandlesLiveTracking() const override { return true; }

    const zRecord& List() const { return *fList; }
    const zRecord& Menu() const { return *fMenu; }
    int SelectedRow() const { return fSelected; }
    eRecordDataSource& Source() const { return *fSource; }
    // The list's selection moved.
    void SelectionChanged();
    // A tracking message of the preview: true when it set a position.
    bool LiveTracking(zRecord* state);

private:
    // The capability check; without it the tab shows the notice instead of its controls.
    bool filters_can_run();
    int selected_row();
    void rebuild_widgets();
    void refresh_grid();
    void rebuild_and_signal();
    void save_list();

    ePhoenix* fStore;
    bAssetManager& fAssets;
    bFilterGlassHelper* fHelper;
    eRecordDataSource* fSource;
    eGridList_pi* fGrid = nullptr;
    zRecord* fList;
    zRecord* fMenu;
    zRecord* fGui = nullptr;
    int fSelected = -1;
    bool fObserving = false;
};
