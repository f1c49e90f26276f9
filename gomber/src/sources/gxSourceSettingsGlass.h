#pragma once

#include "eDataGlass.h"
#include "eGridDataSource.h"
#include "eGridDrawCell.h"
#include "roXISourceGUI.h"
#include "zRecord.h"
#include "zString.h"

#include <string>

class bBeamFunctions;
class eGridFlow_pi;
class gxAppFunctions;
class gxSourceDisplayGlass;
class gxSourcesManager;

// The rows of the source list: group headers and one row per source with
// its unique id, name, the name its plug-in gave it, whether the user made
// it and its status light.
class gxSourceSettingsDataSource : public eRecordDataSource {
public:
    static constexpr unsigned kIDKey = z4CC("runi");

    explicit gxSourceSettingsDataSource(ePurse* purse) : fPurse(purse) {}
    void Select_Row(int row, bool on) override;
    void SelectRowByUniqueID(const char* id);
    clPicture* Cursor_GetPictureBegin(unsigned dataID, clPicture* hint, void** token) override;
    void Cursor_GetPictureEnd(void* token) override;
    // 0 with the menu of the selected source, -1 without one.
    int Cursor_GetContextMenu(zRecord& menu) override;
    const char* LastSelectedID() const { return fLastID.Str(); }
    void ForgetSelection() { fLastID = ""; }
    // The selected row (null when none).
    const zRecord* SelectedRow() const;

private:
    ePurse* fPurse;
    zString fLastID;
};

// The cell of a source list row: a source's status light and name, or a
// group header in bold grey with a white shadow.
class gxSourceSettingsCell : public eGridDrawCell {
public:
    static constexpr const char* kName = "gxSourceSettingsCell";
    static constexpr int kTextStart = 25;

    gxSourceSettingsCell(const zRecord& config, ePurse& purse);
    static eGridDrawCell* Factory(const zRecord& config, ePurse& purse);
    int CellSize(eGridDataSource& source, int* width, int* height) override;
    int Draw(eOSData& os, eGridDataSource& source, const zRect& cell) override;

private:
    unsigned fTextID;
    clMacFont* fFont = nullptr;
    int fHeight, fWidth, fGap;
};

// The source settings window: every source by group with a status light,
// the selected source's own settings panel, adding sources of factories
// that allow it, renaming, reverting a name and deleting hand-made sources.
class gxSourceSettingsGlass : public eDataGlass, public roSourceGUIFunctions {
public:
    static constexpr unsigned kWindowClass = z4CC("srcS");
    static constexpr const char* kGuiFile = "source_settings_gui.xml";
    static constexpr const char* kWindowName = "source_settings_window";
    static constexpr const char* kGuiName = "source_settings";
    static constexpr const char* kGridName = "source_settings_grid_flow";
    static constexpr int kRenameRequest = z4CC("renS");
    static constexpr const char* kGreenLight = "source_manager_led_green.png";
    static constexpr const char* kRedLight = "source_manager_led_red.png";

    gxSourceSettingsGlass(ePurse& purse, gxAppFunctions* app, bBeamFunctions* beam, gxSourcesManager* sources);
    ~gxSourceSettingsGlass() override;

    void GetWindowInformation(zRecord& info) override;
    void State_CloseRequest() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void WindowModalRequest_Response(int what, int button, const char* text) override;

    // roSourceGUIFunctions
    void CommitSettings() override;
    // The shot editor's selected media is shown again; false without an open editor.
    bool RefreshSelectedMediaOnShotEditorWindow() override;
    // The application puts the title back in its template's place.
    void ResetPosition() override;

    void RebuildList();
    void SwitchToSource(const char* uniqueID);
    // The add menu: one item per factory that lets the user add sources.
    void BuildAddMenu(zRecord& menu);
    // The group header of a group name.
    static std::string HeaderFor(const char* group, bool pluralize);

    gxSourceSettingsDataSource& Source() { return *fSource; }
    const char* CurrentID() const { return fCurrentID.Str(); }
    zRecord& CurrentConfiguration() { return fConfiguration; }
    eGlass* SettingsGlass() const { return fSettingsGlass; }
    gxSourceDisplayGlass* Display() const { return fDisplay; }

    bool handle_Selection(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_DoubleClick(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_AddButton(unsigned, zRecord*, zRecord*, zRecord*);

protected:
    // The alert of an empty name (virtual for tests without a window).
    virtual void show_alert(const char* message, const char* informative);

private:
    void rename_selected();
    void rename_assets(const char* uniqueID, const char* name);
    void clear_container();

    gxAppFunctions* fApp;
    bBeamFunctions* fBeam;
    gxSourcesManager* fSources;
    eGridFlow_pi* fGrid = nullptr;
    gxSourceSettingsDataSource* fSource;
    zRecord fNoSelectionStub, fNoSettingsStub;
    bool fStubsLoaded = false;
    eGlass* fSettingsGlass = nullptr;
    zString fCurrentID;
    zRecord fConfiguration;
    gxSourceDisplayGlass* fDisplay = nullptr;
    zString fRenamingID;
    bool fObservingSDK = false;
    int fFlowObserver = 0;
};
