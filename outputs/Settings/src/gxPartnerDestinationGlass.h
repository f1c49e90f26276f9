#pragma once

#include "gxDynamicDestination.h"
#include "gxRtmpCredentials.h"
#include "gxRtmpDestination.h"
#include "RequestWrapper.h"
#include "zRecord.h"

#include <string>
#include <vector>

// The settings glass of one partner destination: the partner account, the
// inputs the partner's document asks for, the channel discovery on a thread
// of its own, and the chosen channel's RTMP address, stream name, user
// agent and credentials written into the output record.
class gxDynamicDestinationGlass : public gxRtmpDestination {
public:
    static constexpr const char* kGuiFile = "partner_destination_gui_template.xml";
    static constexpr unsigned kDiscoveryDone = z4CC("parp");
    static constexpr int kPasswordRequest = z4CC("pwfc");
    static constexpr const char* kUnnamed = "Dynamic Partner";
    static constexpr const char* kUnbranded = "Partner";
    static constexpr const char* kDefaultUserAgent = "Halvane/FM 1.0";
    static constexpr const char* kVersionedAgent = "Halvane/6.0.4";
    static constexpr int kInputRows = 4;
    // Where the discovery password is kept (never in the output record).
    static constexpr const char* kKeychainService = "net.orvelle.halvane.partner";

    gxDynamicDestinationGlass(ePurse& purse, gxDynamicDestination* partner);
    ~gxDynamicDestinationGlass() override;

    // Suits gxDestinationManager::Providers::partnerDestination.
    static gxDestination* Make(ePurse& purse, gxDynamicDestination* partner);

    const char* DestinationName() override;
    const char* DestinationBrand() override;
    int DestinationType() override { return 2; }
    int FormatType() const override { return 10; }
    const char* AffiliateID() override;
    const char* HelpPageSection() override { return "flash_partner"; }
    int InternalType() override { return kSectionServices; }
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    bool SupportsCustomPresets() override;
    void SetGlassSettings(const zRecord& output) override;
    void GetGlassSettings(zRecord& output) override;
    bool GenerateGUIStatusLine(zString& out) override;
    void SelectedDestinationChanged() override;
    // Configured once the partner lists a channel to stream to.
    void UpdateConfigState() override;

    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void WindowModalRequest_Response(int what, int button, const char* text) override;

    // Whether what the user gave is enough for a discovery; otherwise the
    // message names the first missing field.
    bool IsInputValid(zString& message);
    static std::string createLimelightUsernamePasswordHash(const char* user, const char* password);

    int SelectedChannel() const { return fSelected; }
    const zRecord& Settings() const { return fSettings; }
    gxDynamicDestination* Partner() const { return fPartner; }
    // Waits for a discovery started by a command (for callers that must know it ended).
    void WaitForRequest() { fRequest.Stop(); }

protected:
    // An alert with a title and a text (virtual for tests without a window).
    virtual void show_alert(const char* title, const char* text);

private:
    bool handleChange(unsigned, zRecord*, zRecord*, zRecord*);
    void buildGUI();
    void start_discovery();
    std::string keychain_account() const;

    gxDynamicDestination* fPartner;
    int fSelected = -1;
    int fUserView = 0, fURLView = 0, fPopupView = 0, fPasswordView = 0;
    std::vector<int> fInputViews;
    zRecord fSettings;
    FlashAuthAdobe fAuth;
    RequestWrapper fRequest{false};
    zRecord fChannelMenu;
};
