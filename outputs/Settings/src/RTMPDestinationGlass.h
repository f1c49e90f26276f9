#pragma once

#include "gxRtmpCredentials.h"
#include "gxRtmpDestination.h"
#include "zRecord.h"

#include <vector>

class eFilePanel;

// The generic RTMP server: the URL, stream name and user agent of an output,
// the credentials dialog and the import of an encoder profile file.
class RTMPDestinationGlass : public gxRtmpDestination {
public:
    static constexpr unsigned kChangeText = 0x74657874;      // 'text'
    static constexpr unsigned kChangeSelection = 0x73656C65; // 'sele'
    static constexpr unsigned kOpenFMEReply = 0x4F464D45;    // 'OFME'
    static constexpr int kRtmpTransport = 7;
    static constexpr const char* kDefaultUserAgent = "Halvane/FM 1.0";

    // The generic destination is made with initialise set.
    RTMPDestinationGlass(ePurse& purse, bool initialise);
    ~RTMPDestinationGlass() override;

    const char* DestinationName() override;
    const char* DestinationBrand() override;
    int DestinationType() override { return 2; }
    int FormatType() const override;
    const char* AffiliateID() override { return "RTMP_FLASH_AFFILIATE_ID"; }
    const char* HelpPageSection() override { return "flash_partner"; }
    int InternalType() override { return kSectionRtmpServer; }
    void SetGlassSettings(const zRecord& output) override;
    void GetGlassSettings(zRecord& output) override;
    bool GenerateGUIStatusLine(zString& out) override;
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    // Configured once both the address and the stream name are filled in.
    void UpdateConfigState() override;

    virtual void initialize();
    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void WindowModalCustom_Response(int kind, const zRecord& result) override;
    virtual void CreateEmptyDestinationRecord(zRecord& record);
    virtual void getDefaultDestinationSettings(zRecord& record);
    virtual void show_auth_dialog();
    virtual bool handle_Change(unsigned what, zRecord* message, zRecord* child0, zRecord* child1);

    const zRecord& Settings() const { return fSettings; }
    // Reads an encoder profile file into the settings: the elements below
    // "output"/"rtmp" of the profile element; false when it does not parse.
    bool ImportProfile(const char* path, const char* profileTag, const char* alternativeTag,
                       bool credentials);

protected:
    virtual const char* gui_file() const { return "rtmp_flash_gui.xml"; }
    // The group of presets made for this destination.
    virtual const char* preset_group() const { return "Flash"; }
    void open_file_panel(unsigned replyKind);
    void complete_settings();

    zRecord fSettings;
    std::vector<int> fHandlers;
    FlashAuthAdobe fAuth;
    eFilePanel* fPanel = nullptr;
};
