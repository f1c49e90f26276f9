#pragma once

#include "eDataGlass.h"
#include "eGridDataSource.h"

#include <vector>

class bBeamFunctions;
class eGridList_pi;
class gxEncoderFormatPreset;
class gxEncoderPresets;

// The rows of the visible-preset filter: the presets the windows can list
// and, per preset in the same order, whether the output settings offer it.
class FilterDataSource : public eRecordDataSource {
public:
    static constexpr unsigned kNameID = 0x6E616D65;    // 'name'
    static constexpr unsigned kVisibleID = 0x76697369; // 'visi'

    explicit FilterDataSource(gxEncoderPresets* store) : fStore(store) { Reload(); }

    // Reads the presets and their flags from the store again.
    void Reload();
    void SetAll(bool visible);
    // Stores every flag; the preference file is written once, with the last.
    void Store() const;

    int Count() const { return static_cast<int>(fPresets.size()); }
    const gxEncoderFormatPreset* PresetAt(int row) const;
    bool IsVisible(int row) const;
    void SetVisible(int row, bool visible);

    const char* Cursor_GetString(unsigned dataID, const char* def) override;
    bool Cursor_GetCheckbox(unsigned dataID, bool def) override;
    void Cursor_SetCheckbox(unsigned dataID, bool value) override;

private:
    int cursor_row();

    gxEncoderPresets* fStore;
    std::vector<gxEncoderFormatPreset*> fPresets;
    std::vector<bool> fVisible;
};

// The checklist window in which the user chooses the presets that the
// output settings offer. Flags reach the preferences only on save.
class gxFilterVisiblePresetsGlass : public eDataGlass {
public:
    static constexpr unsigned kWindowClass = 0x65766C67; // 'evlg'
    static constexpr const char* kGuiFile = "filter_visible_presets.xml";
    static constexpr const char* kWindowName = "filter_visible_presets_window";
    static constexpr const char* kGuiName = "filter_visible_presets";
    static constexpr const char* kGridName = "filter_visible_presets_grid";

    explicit gxFilterVisiblePresetsGlass(ePurse* purse, gxEncoderPresets* store = nullptr);
    ~gxFilterVisiblePresetsGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    void GetWindowInformation(zRecord& info) override;

    FilterDataSource& Source() { return *fSource; }
    int FirstSelectedRow() const { return fFirstSelected; }
    // From the grid's selection change.
    void SelectionChanged();

    // Brings the open filter window to the front or opens one: its window id,
    // or -1 when the description cannot be loaded or no window was made.
    static int Show(bBeamFunctions* app, const char* appType);

private:
    void refresh_grid();

    FilterDataSource* fSource;
    eGridList_pi* fGrid = nullptr;
    int fFirstSelected = -1;
};
