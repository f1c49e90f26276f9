#pragma once

#include "gxRtmpDestination.h"
#include "zRecord.h"
#include "zString.h"

#include <memory>
#include <string>
#include <vector>

class eDialogOptions;
class gxAppFunctions;
class gxVidmoorAPI_v3;

// The video service's streaming destination and the panel that edits its
// output record: signs in, lists the account's upcoming broadcasts, creates,
// edits, deletes and reloads them, and writes the chosen broadcast's RTMP
// ingestion address and stream name into the record. It keeps the encoder
// preset and the broadcast's stream in the same format. The account name and
// a keychain reference to the refresh token are kept under keys of its own,
// never as the record's user name and password, which the movie writer would
// put into the publishing address. Main thread only.
class gxVidmoorDestinationGlass : public gxRtmpDestination {
public:
    static constexpr const char* kDestinationBrand = "vidmoor";
    static constexpr const char* kAffiliateID = "VIDMOOR_LIVE_AFFILIATE_ID";
    static constexpr const char* kV1AdEnabled = "vm_end_v1_ad_enabled";
    static constexpr const char* kGuiFile = "vidmoor_destination_gui.xml";
    static constexpr const char* kSchedulerGuiFile = "vidmoor_scheduler_dialog_gui.xml";
    // The record's account name and the keychain reference of its refresh token.
    static constexpr const char* kAccountKey = "vidmoor_account";
    static constexpr const char* kCredentialKey = "vidmoor_credential";
    static constexpr const char* kKeychainService = "net.orvelle.halvane.vidmoor";
    // Request and dialog kinds.
    static constexpr unsigned kSignInKind = z4CC("oAu2");
    static constexpr int kUpdateDialog = static_cast<int>(z4CC("vmUp"));
    static constexpr int kNewEventDialog = static_cast<int>(z4CC("vmNE"));
    static constexpr int kDeleteAlert = static_cast<int>(z4CC("vmDE"));
    static constexpr int kNotEnabledAlert = static_cast<int>(z4CC("vmLS"));
    static constexpr int kBlockedAlert = static_cast<int>(z4CC("vmLB"));

    gxVidmoorDestinationGlass(ePurse& purse, gxAppFunctions* app);
    ~gxVidmoorDestinationGlass() override;

    const char* DestinationName() override { return "Vidmoor"; }
    const char* DestinationBrand() override { return kDestinationBrand; }
    int DestinationType() override { return 2; }
    int FormatType() const override { return 10; }
    const char* AffiliateID() override { return kAffiliateID; }
    const char* HelpPageSection() override { return "vidmoor"; }
    void SetGlassSettings(const zRecord& settings) override;
    void GetGlassSettings(zRecord& out) override;
    bool GenerateGUIStatusLine(zString& out) override;
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    bool SupportsPreset(const gxEncoderFormatPreset* preset) override;
    bool SupportsCustomPresets() override { return false; }
    bool AllowChangingDestination() override;
    void UpdateConfigState() override;
    bool RequiresReload() override { return false; }
    int LoadGuiRecord() override;
    void InstallHandlers() override;
    void RemoveHandlers() override;
    void DataToScreen() override;
    void ScreenToData() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    void WindowModalCustom_Response(int kind, const zRecord& result) override;
    void WindowModalAlert_Response(int kind, int button, bool box) override;

    void SetShowErrorDialogs(bool show) { fShowErrorDialogs = show; }
    gxVidmoorAPI_v3* GetVidmoorAPI() { return fAPI.get(); }
    // The last status text shown; emptied when asked.
    zString GetLastStatus(bool clear);
    // Reloads the broadcasts, clearing the client's cache first.
    void ReloadEvent();

    const zRecord& Settings() const { return fSettings; }
    int SelectedEvent() const { return fSelected; }
    // The popup's items as last built (title 'titl', dimmed 'dim.').
    const zRecord& EventMenu() const { return fMenu; }
    const char* StatusText() const { return fStatusText.Str(); }
    // The refresh token the record refers to; false when none is kept.
    bool RefreshToken(std::string& out) const;

    // The message and the service's reason of a failed result ("HTTP ERROR
    // %d" for an HTTP status); nothing for a result without an error.
    static void getErrorString(const zRecord& result, zString& message, zString* reason);

protected:
    // With the client given (a test's).
    gxVidmoorDestinationGlass(ePurse& purse, gxAppFunctions* app, std::unique_ptr<gxVidmoorAPI_v3> client);
    // The window's alert and dialogs; a test replaces them to see what would be asked.
    virtual void show_alert(eDialogOptions& options);
    virtual void open_dialog(int kind, const zRecord& event);

private:
    void build_popup();
    void configure_from_event(int index);
    void enable_event_widgets(bool enable);
    void ghost_backup();
    void update_format(bool bindNow);
    void reload_events(bool clearCache);
    void set_status(const char* text);
    void show_progress(bool show);
    void reset_login();
    void on_sign_in(const zRecord& result);
    void on_result(unsigned what, zRecord* message, zRecord* result, zRecord* extra);
    bool handle_event_change(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_backup_change(unsigned, zRecord*, zRecord*, zRecord*);
    bool handle_scheduler(unsigned, zRecord*, zRecord*, zRecord*);
    bool has_password(const zRecord& settings) const;
    void store_refresh_token(const char* token);
    void take_legacy_credentials();
    const zRecord* listed(int index) const;
    int view(const char* name);

    zRecord fSettings;
    std::unique_ptr<zRecord> fPending;
    int fSelected = -1;
    zString fStatusText;
    zString fLastStatus;
    gxAppFunctions* fApp;
    std::unique_ptr<gxVidmoorAPI_v3> fAPI;
    std::vector<std::unique_ptr<zRecord>> fListed;
    zRecord fMenu;
    std::vector<int> fHandlers;
    bool fReloadAfterDone = false;
    bool fUpdateFormatPending = false;
    bool fConfigureFromFirstEvent = false;
    bool fPresetSwitchedAway = false;
    bool fBinding = false;
    bool fMayCreateEvents = true;
    bool fShowErrorDialogs = true;
};
