#pragma once

#include "gxGlass.h"
#include "zRecord.h"
#include "zString.h"

#include <vector>

class OutputPaneDataSource;
class eFilePanel;
class eGridFlow_pi;
class ePopup_XI;
class gxAppFunctions;
class gxDestination;
class gxEncoderFormatPreset;
class zObserverRouterBase;

// One output of the window's list: its id, the name the user gave it, its
// own copy of the output record and whether it is switched off.
struct OutputAccessor {
    zString id;
    zString userName;
    zRecord record;
    bool disabled = false;
};

// Hands out the outputs grouped by their records' display group names:
// groups in name order without letter case, outputs in list order.
class OutputGroupIterator {
public:
    explicit OutputGroupIterator(const std::vector<OutputAccessor*>& outputs);
    // 0 with the next group, or -1 after the last.
    int GetNextGroup(zString& name, std::vector<OutputAccessor*>& outputs);

private:
    std::vector<zString> fNames;
    const std::vector<OutputAccessor*>& fOutputs;
    size_t fNext = 0;
};

// The output settings window of one document: the list of its outputs, the
// settings panel of the selected output's destination, its preset, name,
// stream delay and on/off state; the list is written back on OK only.
class gxOutputSettingsGlass : public gxGlass {
public:
    static constexpr unsigned kWindowClass = z4CC("brdS");
    static constexpr const char* kGuiFile = "output_settings_gui.xml";
    static constexpr const char* kWindowName = "output_settings_window";
    static constexpr const char* kGuiName = "output_settings_gui";
    static constexpr int kAddDialogKind = z4CC("aDdd");
    static constexpr int kOverwriteAlert = z4CC("sOWF");
    static constexpr unsigned kSaveReferenceMovie = z4CC("gxRF");
    static constexpr unsigned kSaveRTSPMovie = z4CC("gxRP");
    static constexpr unsigned kSaveSDP = z4CC("gxSD");

    static constexpr const char* kOuputContainerName = "output_container";
    static constexpr const char* kOuputPopupViewName = "destination_popup";
    static constexpr const char* kDestinationPopupActionViewName = "destination_action_button";
    static constexpr const char* kPresetPopupViewName = "encoding_popup";
    static constexpr const char* kPresetPopupActionViewName = "encoding_action_button";
    static constexpr const char* kAddPopupViewName = "output_settings_add_button";
    static constexpr const char* kGridFlowViewName = "output_settings_grid_flow";
    static constexpr const char* kBitrateViewName = "output_settings_bitrate";
    static constexpr const char* kStreamDelayViewName = "output_stream_delay";
    static constexpr const char* kStreamEstimatedMemory = "output_settings_stream_estimated_memory";
    static constexpr const char* kLocationViewName = "output_settings_location";
    // Shows "not configured" while the selected RTMP destination reports so.
    static constexpr const char* kConfigStateViewName = "output_settings_config_state";
    static constexpr const char* kSettingsNameViewName = "output_settings_name";
    static constexpr const char* kCompletedPresetName = "preset_sel";
    static constexpr const char* kOutId = "output_id";
    static constexpr const char* kUserName = "output_user_name";
    static constexpr const char* kRecIsComplete = "output_settings_complete";
    static constexpr const char* kLastSelectedOutput = "output_last_selected";
    static constexpr const char* kCmdAdd = "cmd_add_output";
    static constexpr const char* kCmdAddOutput = "cmd_add_output_";
    static constexpr const char* kCmdRemoveOutput = "cmd_rm_destination";
    static constexpr const char* kCmdPresetEdit = "cmd_edit_encoder";
    static constexpr const char* kCmdPresetNew = "cmd_new_preset";
    static constexpr const char* kCmdPresetFilter = "cmd_filter_preset";
    static constexpr const char* kCmdCancel = "cmd_cancel";
    static constexpr const char* kCmdOk = "cmd_ok";
    static constexpr const char* kDocTag = "output_list";
    static constexpr const char* kOutTag = "output";
    static constexpr const char* kLocalNameView = "p_output_settings_view_preset";
    static constexpr const char* kLocalNameEdit = "p_output_settings_edit_preset";
    static constexpr const char* kLocalNameNew = "p_output_dialog_new_preset";
    static constexpr const char* kLocalNameFilter = "p_filter_visible_preset_btn_title";
    static constexpr const char* kLedNameActive = "main_layer_checkbox_on.png";
    static constexpr const char* kLedNameInactive = "main_layer_checkbox_off.png";
    static constexpr const char* kFlowOutputStreamDelay = "flow_output_stream_delay";
    static constexpr const char* kFlowOutputEstimatedMemory = "flow_output_estimated_memory";
    static constexpr const char* kCmdOpenUrl = "cmd_open_url;";
    // The video service's brand and its presets' group.
    static constexpr const char* kServiceBrand = "vidmoor";
    static constexpr const char* kDiskBrand = "Record To Disk Brand";
    static constexpr const char* kDiskMP4Brand = "Record To Disk MP4 Brand";

    gxOutputSettingsGlass(gxBasket& basket, gxAppFunctions* app, const char* destinationID);
    ~gxOutputSettingsGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void GetWindowInformation(zRecord& info) override;
    void WindowShown(bool shown) override;
    void State_CloseRequest() override;
    void Ticker_Tick(long long ms) override;
    void WindowModalCustom_Response(int kind, const zRecord& result) override;
    void WindowModalAlert_Response(int what, int button, bool checked) override;
    void Menu_RebuildItem(zRecord& item, const char* name, const char* command) override;

    // Also used by the add-destination dialog.
    void buildOutputPopupMenu(zRecord& menu, int& selected, const char* brand);
    void refreshDestinationList();
    void refreshGUIForSelection();
    void rebuildOutputPopup();

    // What the window holds (for its dialogs and tests).
    const std::vector<OutputAccessor*>& Outputs() const { return fOutputs; }
    OutputAccessor* CurrentOutput() const;
    const char* CurrentOutputID() const { return fCurrentID.Str(); }
    gxDestination* CurrentDestination() const { return fDestination; }
    const std::vector<gxDestination*>& Destinations() const { return fDestinations; }
    OutputPaneDataSource* PaneSource() const { return fSource; }
    const zRecord& PresetMenu() const { return fPresetMenu; }
    const zRecord& DestinationMenu() const { return fDestinationMenu; }
    const zRecord& ActionMenu() const { return fActionMenu; }
    const zRecord& PresetActionMenu() const { return fPresetActionMenu; }
    const zRecord& AddMenu() const { return fAddMenu; }
    int AddDialogsOpened() const { return fAddDialogs; }
    bool ClosePending() const { return fClosePending; }

    // A click on an output row (from the pane's data source): the row was
    // already selected, so its output is switched on or off.
    void ToggleOutputForRow(int row);
    bool IsOutputDisabled(const char* id) const;

    // View handlers.
    bool handle_PaneSelection(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_DestinationPopup(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_PresetPopup(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_AddButton(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_PresetActionButton(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_DestinationActionButton(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_NameText(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_StreamDelayText(unsigned, zRecord*, zRecord*, zRecord*);

    // Selects the preset by name for the current output.
    void selectPreset(const char* name);
    void addDestination(const char* affiliateID);
    void saveOutputsToDocument();

protected:
    // Opens the add-destination dialog window-modally (virtual for tests
    // without a dialog window).
    virtual void open_add_dialog();
    // Opens a URL (the system's opener by default).
    virtual void open_url(const char* url);
    // The file panel answer for a save: the chosen path or none.
    virtual void ask_save_file(unsigned what, const char* filterName, const char* extension,
                               const char* fileName);

private:
    void loadOutputsFromDocument();
    bool loadLegacyOutputFromRecord(OutputAccessor& output);
    void rebuildOutputPane();
    void selectOutput(gxDestination* destination, OutputAccessor* output);
    bool loadOutputGui(gxDestination* destination, OutputAccessor* output);
    void unloadOutputGui();
    void getGlassSettings(gxDestination* destination, OutputAccessor* output);
    void rebuildMetaData();
    void rebuildPresetPopup(const char* outputID);
    void rebuildActionMenu();
    void updateGuiVisibleEnableStates();
    void clearAllPanelsAndSelection();
    void removeSelectedOutput();
    void reloadPresets();
    void paneSelectionChanged();
    void write_sdp(const char* path);
    void answer_save_panel(const zRecord& answer);
    unsigned assignUniqueID() const;
    gxDestination* destinationForBrand(const char* brand) const;
    gxDestination* destinationForAffiliate(const char* affiliate) const;
    OutputAccessor* outputForID(const char* id) const;
    void delete_destinations();
    void set_popup(const char* viewName, const zRecord& menu, int selected);

    gxAppFunctions* fApp;
    int fOutputContainer = 0, fDestinationPopup = 0, fPresetPopup = 0, fAddButton = 0, fPresetAction = 0,
        fDestinationAction = 0, fGridFlow = 0, fBitrate = 0, fStreamDelay = 0, fEstimatedMemory = 0,
        fLocation = 0, fName = 0;
    gxDestination* fDestination = nullptr;
    eView* fPanelView = nullptr;
    zString fCurrentID;
    std::vector<OutputAccessor*> fOutputs;
    std::vector<gxEncoderFormatPreset*> fAllPresets;
    zString fOpenerDestinationID;
    zString fPendingSDPPath;
    std::vector<gxDestination*> fDestinations;
    ePopup_XI* fPopup = nullptr;
    eGridFlow_pi* fGrid = nullptr;
    OutputPaneDataSource* fSource = nullptr;
    bool fClosePending = false;

    zRecord fPresetMenu, fDestinationMenu, fActionMenu, fPresetActionMenu, fAddMenu;
    zString fLastSelected;
    eFilePanel* fPanel = nullptr;
    bool fObserving = false;
    int fAddDialogs = 0;
};
