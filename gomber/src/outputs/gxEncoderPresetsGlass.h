#pragma once

#include "eDataGlass.h"
#include "zRecord.h"
#include "zString.h"

#include <vector>

class bBeamFunctions;
class eView;
class moMovie;
class moXIExportGUI;
class xIUnknown;

// The encoder presets window: the user picks a preset, edits its settings
// in the panel that the preset's format provides ("moXIExportGUI"), saves a
// user preset, saves any preset under a new name or removes a user preset.
// One panel is kept per format; edits of each format are kept while the
// user switches formats, until another preset is chosen.
class gxEncoderPresetsGlass : public eDataGlass {
public:
    static constexpr unsigned kWindowClass = 0x62456E50; // 'bEnP'
    static constexpr const char* kWindowName = "encoder_detail_window";
    static constexpr const char* kGuiName = "encoder_details_gui";
    static constexpr const char* kLastUsedKey = "last_used_preset";
    // Added to the opener's codec flags for a 16:9 document.
    static constexpr unsigned kWidescreenFlag = 8;
    // The modal questions the window asks.
    static constexpr int kRemoveAlert = 1;
    static constexpr int kFactoryAlert = 2;
    static constexpr int kNameRequest = 0x724E616D; // 'rNam'

    // A size the user entered and the size stored for a codec.
    struct TrackSize {
        int enteredWidth, enteredHeight, width, height;
    };
    // Limits every track's width and height to 25..10000, then makes x264
    // sizes even and VP6 sizes multiples of 16, writing back what changed.
    // Answers the video tracks whose size changed.
    static std::vector<TrackSize> ConformTrackSizes(zRecord& format);

    gxEncoderPresetsGlass(bBeamFunctions* functions, const zRecord* appInfo, const char* presetName,
                          unsigned codecFlags, float aspectRatio);
    ~gxEncoderPresetsGlass() override;

    void InstallHandlers() override;
    void RemoveHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    bool TooltipForView(eView& view, zString& text, zRect& rect, zPoint& where) override;
    bool WindowPositionIsPointInPrefs() override { return true; }
    void GetWindowInformation(zRecord& info) override;
    void SetWindowInformation(const zRecord& info) override;
    void WindowModalAlert_Response(int what, int button, bool checked) override;
    void WindowModalRequest_Response(int what, int button, const char* text) override;

    void DataToScreen() override;
    void ScreenToData() override;
    void SavePreset();
    void SavePresetAs();
    void RemovePreset(const char* name);

    // From the popups' handlers.
    void PresetChosen();
    void FormatChosen();

    // Shows the panel of the format: 0 or the panel's answer, -1 when the
    // format is unknown or no panel can be made (the shown one stays).
    int change_view_for_format(const char* formatName, bool keep);

    const char* CurrentPreset() const { return fCurrentPreset.Str(); }
    unsigned CodecFlags() const { return fCodecFlags; }
    unsigned CurrentFormatID() const { return fFormatID; }
    const zRecord& Settings() const { return fSettings; }
    const zRecord& PresetMenu() const { return fPresetMenu; }
    const zRecord& FormatMenu() const { return fFormatMenu; }
    moXIExportGUI* Panel() const { return fExport; }
    eDataGlass* PanelGlass() const { return fPanelGlass; }
    size_t CachedPanels() const { return fCache.size(); }

protected:
    // The application-modal alert after sizes were changed (virtual for tests).
    virtual void size_alert(const char* message, const char* informative);

private:
    struct FormatSettings {
        unsigned formatID;
        zRecord* settings;
    };
    struct CachedPanel {
        unsigned formatID;
        eView* view;
        eDataGlass* glass;
    };

    void refresh_preset_popup(const char* name);
    void data_to_screen_for_named_preset(const char* name);
    void build_format_menu();
    void select_format(const char* name);
    const char* preset_from_popup();
    int format_id_for(const char* name, unsigned& id, void** library) const;
    void remove_panel();
    FormatSettings* settings_for(unsigned formatID, bool create);
    void clear_format_settings();

    bBeamFunctions* fFunctions;
    zRecord fAppInfo;
    float fAspect;
    zString fOpenerPreset;
    zString fCurrentPreset;
    zRecord fSettings{"movie"};
    zRecord fPresetMenu;
    zString fPendingRemove;
    int fPresetPopup = 0, fSave = 0, fDelete = 0, fFormatPopup = 0;
    eDataGlass* fPanelGlass = nullptr;
    eView* fPanelView = nullptr;
    moXIExportGUI* fExport = nullptr;
    moMovie* fMovie = nullptr;
    xIUnknown* fPluginGUI = nullptr;
    unsigned fFormatID = 0;
    zString fDefaultFormat;
    zRecord fFormatMenu;
    std::vector<FormatSettings> fFormatSettings;
    std::vector<CachedPanel> fCache;
    unsigned fCodecFlags;
    bool fObserving = false;
};
