#pragma once

#include "eDialog.h"
#include "zString.h"

#include <string>

class RiverletSession;
class gxBasket;
class zRecord;

// The dialog in which the user signs in to Riverlet and chooses, in one step,
// the channel, the preset of the broadcast, the preset of a local recording
// made at the same time, whether the service records too, and the stream
// delay. It fills the caller's broadcast output (the first child of the
// outputs record) and recording output (the last) and the caller's session.
// The account password is kept in the user's keychain; the broadcast record
// refers to it. Main thread only.
class RiverletLoginDialog : public eDialogGlass {
public:
    static constexpr unsigned kLoginAnswer = z4CC("chLs");
    static constexpr unsigned kEventsAnswer = z4CC("evLs");
    static constexpr unsigned kServerAnswer = z4CC("curm");
    static constexpr const char* kGuiFile = "riverlet_login_dialog.xml";

    // Two empty outputs are added when the outputs record has none.
    RiverletLoginDialog(ePurse& purse, gxBasket* basket, int replyObserverID, zRecord& outputs,
                        RiverletSession& session, bool recordToRiverlet, bool requestLogin, bool isStreaming,
                        bool isRecording);
    ~RiverletLoginDialog() override;

    void InstallHandlers() override;
    bool HandleCommand(const char* command) override;
    bool handle_Default(unsigned what, zRecord* message, zRecord* child0, zRecord* child1) override;
    zRecord* BuildResultRecord() override;
    bool DialogStopsApplicationClose() override { return false; }

    // The key stored passwords were written under: a setting
    // (HALVANE_RIVERLET_PASSWORD_KEY) whose default is the key of earlier versions.
    static const char* PasswordKey();
    // A "userPwd" of the document's "login" preferences, deciphered.
    static const char* decodeUserPwd(const char* stored, zString& out);

    bool ChannelSelectionShown() const { return fChannelSelectionShown; }
    bool Cancelled() const { return fCancelled; }
    zRecord& Broadcast();
    zRecord& Recording();

protected:
    virtual void show_alert(eDialogOptions& options);
    virtual void open_url(const char* url);
    virtual void close();

private:
    void login();
    void show_channel_panel();
    // Lays the request out again and fits the window to it: the panels differ in size.
    void fit_window();
    void build_presets();
    void confirm();
    void on_server(zRecord* message);
    int view(const char* name);

    gxBasket* fBasket;
    zRecord& fOutputs;
    RiverletSession& fSession;
    zString fUser;
    zString fPassword;
    zString fChosenCode;
    bool fHasStoredCredentials = false;
    bool fCancelled = true;
    bool fChannelSelectionShown = false;
    bool fRecordToRiverlet;
    bool fRequestLogin;
    bool fIsStreaming;
    bool fHasChannels = true;
};
