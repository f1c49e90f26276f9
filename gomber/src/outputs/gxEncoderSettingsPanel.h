#pragma once

#include "eDataGlass.h"
#include "moXIExportGUI.h"
#include "xCUnknown.h"
#include "zRecord.h"

// The settings panel of movie formats whose writer brings none (Flash):
// picture size, frame rate, key frames and bit rates of a preset's tracks.
// QuickTime presets have the panel of the QuickTime writer's own bundle.
class gxEncoderSettingsPanelGlass : public eDataGlass {
public:
    static constexpr const char* kResourceName = "encoder_settings_panel.xml";

    gxEncoderSettingsPanelGlass(ePurse& purse, const zRecord& format);
    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void DataToScreen() override;
    void ScreenToData() override;

    void SetFormat(const zRecord& format);
    // The shown format with the fields' values in its tracks.
    void GetFormat(zRecord& out);

    // Applies field values to a format's first video and audio track: a value
    // that is not a whole number above 0 leaves the track's own value.
    struct Field {
        const char* view;
        unsigned kind; // kMoVideo or kMoAudio
        const char* key;
    };
    static const Field kFields[];
    static const int kFieldCount;
    static zRecord* FirstTrack(zRecord& format, unsigned kind);

private:
    zRecord fFormat;
};

class gxEncoderSettingsPanel : public moXIExportGUI, public xCUnknown {
public:
    static constexpr int kNoView = -4005;

    gxEncoderSettingsPanel() = default;

    XCUNKNOWN_FORWARD_IUNKNOWN
    int Concrete_QueryInterface(const char* name, void** out) override;

    bool HasOrimViewInterface() override { return true; }
    void SetOrimViewInterface(eView*, eDataGlass* glass) override;
    int GetOrimViewInterface(const zRecord& settings, unsigned codecFlags, ePhoenix& store, ePurse& purse,
                             const zRecord* appInfo, eView** view, eDataGlass** glass) override;
    int GetOrimViewSettings(zRecord& out) override;
    int ChangeOrimViewSettings(const zRecord& settings) override;

private:
    ~gxEncoderSettingsPanel() override = default;

    gxEncoderSettingsPanelGlass* fGlass = nullptr;
};
