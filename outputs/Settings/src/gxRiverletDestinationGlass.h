#pragma once

#include "gxRtmpDestination.h"
#include "zRecord.h"

#include <string>

class RiverletSession;
class eDialogOptions;

// The Riverlet streaming service's destination and the panel that edits its
// output record: the account's user name, a password asked for when the
// configuration is fetched, the account's channels in a popup and the
// publishing server of every channel. The chosen channel, its server and the
// session id reach the output record through the committed session. The
// password lives in the user's keychain (the record keeps a reference); the
// session id is shown masked. Main thread only.
class gxRiverletDestinationGlass : public gxRtmpDestination {
public:
    static constexpr unsigned kLoginAnswer = z4CC("clrm");
    static constexpr unsigned kServerAnswer = z4CC("curm");
    static constexpr int kPasswordRequest = static_cast<int>(z4CC("ustr"));
    static constexpr const char* kGuiFile = "riverlet_destination_gui.xml";

    explicit gxRiverletDestinationGlass(ePurse& purse);
    ~gxRiverletDestinationGlass() override;

    const char* DestinationName() override { return "Riverlet"; }
    const char* DestinationBrand() override { return "riverlet"; }
    int DestinationType() override { return 2; }
    int FormatType() const override { return 10; }
    // A setting (HALVANE_RIVERLET_AFFILIATE_ID), "RIVERLET_FLASH_AFFILIATE_ID" by default.
    const char* AffiliateID() override;
    const char* HelpPageSection() override { return "flash_riverlet"; }
    void SetGlassSettings(const zRecord& settings) override;
    void GetGlassSettings(zRecord& out) override;
    bool GenerateGUIStatusLine(zString& out) override;
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    void UpdateConfigState() override;
    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void WindowModalRequest_Response(int kind, int button, const char* text) override;

    const zRecord& Settings() const { return fSettings; }
    RiverletSession& Committed() { return *fCommitted; }
    RiverletSession& Working() { return *fWorking; }
    const zRecord& ChannelMenu() const { return fMenu; }

protected:
    // The window's alert and the password request; a test replaces them.
    virtual void show_alert(eDialogOptions& options);
    virtual void ask_password(eDialogOptions& options);

private:
    bool handle_change(unsigned, zRecord*, zRecord*, zRecord*);
    void build_popup();
    void request_servers();
    void login(RiverletSession& session, const char* user, const char* password);

    zRecord fSettings;
    RiverletSession* fCommitted;
    RiverletSession* fWorking;
    zRecord fMenu;
    int fUserHandler = 0;
    int fPopupHandler = 0;
};
