#pragma once

#include "gxRtmpDestination.h"
#include "zRecordable.h"
#include "zString.h"

#include <string>

class eDialogOptions;

// The Twitch account of a destination: user name, ingest address, the access
// token of the last authentication and the channel's stream key. Its record
// form is the output record's keys plus a child tagged "twitch" whose "token"
// and "stream_key" refer to the token and the stream key kept in the user's
// keychain (never the secrets themselves). A record of an earlier version,
// with the stream key in the clear as "output_location", is still read.
class gxTwitchAPISession : public zRecordable {
public:
    static constexpr unsigned kStreamAnswer = z4CC("twSR");
    static constexpr int kErrAuthFailed = static_cast<int>(z4CC("twAF"));
    static constexpr int kErrStreamFailed = static_cast<int>(z4CC("twSF"));
    static constexpr const char* kKeychainService = "net.orvelle.halvane.twitch";
    static constexpr const char* kStreamKeyKey = "stream_key";

    // Settings of the deployment (environment): the API endpoint, the client
    // id and secret (with their built-in values as defaults), the default
    // ingest address, the home page and the ingest-server list page.
    enum Setting : int { kAPIEndpoint, kClientID, kClientSecret, kDefaultIngest, kHomePage, kIngestListPage };
    static std::string GetSetting(Setting setting);

    gxTwitchAPISession();

    void SetUsername(const char* name) { fUsername = name ? name : ""; }
    const char* Username() const { return fUsername.Str() ? fUsername.Str() : ""; }
    void SetRTMP(const char* url) { fRTMP = url ? url : ""; }
    const char* RTMP() const { return fRTMP.Str() ? fRTMP.Str() : ""; }
    const char* StreamID() const { return fStreamKey.Str() ? fStreamKey.Str() : ""; }
    const char* Token() const { return fToken.Str() ? fToken.Str() : ""; }

    // The token request, waiting at most 5 seconds: 0, -14, kErrAuthFailed or -1 (no HTTP client).
    int Authenticate(const char* password);
    // The channel request; its answer comes as kStreamAnswer to the observer.
    void GetStreamID(int observerID);
    // The stream key from a channel answer: 0 or kErrStreamFailed (key unchanged).
    int SetStreamResponse(const zRecord& message);

    int Read(const zRecord& record, unsigned int index) override;
    int Write(zRecord& record, bool append) override;

    // Puts the stream key a record refers to into it as "output_location" (for the
    // movie writer's copy); false when the record refers to none the keychain holds.
    static bool AddWriterStreamKey(zRecord& record);

    // The access token of a token answer; false when it names none.
    static bool TokenFromAnswer(const std::string& answer, std::string& token);

private:
    zString fUsername;
    zString fToken;
    zString fRTMP;
    zString fStreamKey;
    // The keychain account of the token, made once and kept with the record.
    std::string fTokenReference;
    std::string fStreamKeyReference;
};

// The Twitch destination and the panel that edits it: the user name, the
// ingest address and the stream key fetched with the account password.
class gxTwitchTvDestinationGlass : public gxRtmpDestination {
public:
    static constexpr int kPasswordRequest = static_cast<int>(z4CC("TwFC"));
    static constexpr const char* kGuiFile = "twitch_tv_destination_gui.xml";

    explicit gxTwitchTvDestinationGlass(ePurse& purse);

    const char* DestinationName() override { return "Twitch"; }
    const char* DestinationBrand() override { return "Twitch"; }
    int DestinationType() override { return 2; }
    int FormatType() const override { return 10; }
    // A setting (HALVANE_TWITCH_AFFILIATE_ID), "TWITCH_FLASH_AFFILIATE_ID" by default.
    const char* AffiliateID() override;
    const char* HelpPageSection() override { return "flash_twitch"; }
    void SetGlassSettings(const zRecord& settings) override;
    void GetGlassSettings(zRecord& out) override;
    bool GenerateGUIStatusLine(zString& out) override;
    bool SupportsSettings(const moOutputAccessor& output, int mode) override;
    // The RTMP destination's test, with the stream key the record refers to.
    bool FullyConfigured(const moOutputAccessor& output) override;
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

    gxTwitchAPISession& Session() { return fSession; }

protected:
    virtual void show_alert(eDialogOptions& options);
    virtual void ask_password(eDialogOptions& options);

private:
    bool handle_change(unsigned, zRecord*, zRecord*, zRecord*);
    void auth_alert();

    gxTwitchAPISession fSession;
    int fUserHandler = 0;
    int fRTMPHandler = 0;
};
