#pragma once

#include "FlashAuthDialogGlass.h"
#include "gxRtmpCredentials.h"
#include "gxRtmpDestination.h"
#include "RTMPDestinationGlass.h"
#include "zRecord.h"

#include <string>
#include <vector>

// The content-delivery services that take an RTMP address and a stream name
// typed by the user (Brightcove, Limelight, SermonNet); the first two add an
// authorisation dialog whose user name and password become the digest and
// credentials the RTMP movie writer presents. The digest ("limelight_A1") and
// the password live in the user's keychain; the record keeps references, and
// the writer's copy of the record gets them back (AddWriterDigest).
class gxRtmpPartnerDestinationGlass : public gxRtmpDestination {
public:
    struct Member {
        const char* name; // display name and display group name
        const char* brand;
        const char* affiliateVariable; // the setting of the affiliate id
        const char* help;
        const char* guiFile;
        const char* parentView;
        const char* viewPrefix; // "<prefix>_rtmp", "_stream", "_username", "_password"
        std::vector<const char*> presetGroups;
        bool userPresets;
        const char* authCommand; // null: no authorisation
        int dialogID;
        const char* dialogWindow;
        bool credentialsToo; // the FlashAuthAdobe user name and password besides the digest
    };
    static constexpr const char* kDigestKey = "limelight_A1";
    static constexpr const char* kDigestReferenceKey = "limelight_credential";
    static constexpr const char* kDigestService = "net.orvelle.halvane.rtmp.digest";

    gxRtmpPartnerDestinationGlass(ePurse& purse, const Member& member);

    const char* DestinationName() override { return fMember.name; }
    const char* DestinationBrand() override { return fMember.brand; }
    int DestinationType() override { return 2; }
    int FormatType() const override { return 10; }
    const char* AffiliateID() override;
    const char* HelpPageSection() override { return fHelp.c_str(); }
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
    void WindowModalCustom_Response(int kind, const zRecord& result) override;

    const zRecord& Settings() const { return fSettings; }
    // The digest of the HTTP realm "live": MD5 of user, ":live:" and password, lower-case hex.
    static std::string Digest(const char* user, const char* password);
    // Puts the digest a record refers to into it as "limelight_A1" (for the writer's copy).
    static bool AddWriterDigest(zRecord& record);

protected:
    // Opens the authorisation dialog; a test replaces it.
    virtual void open_dialog();

private:
    bool load_store();
    bool handle_change(unsigned, zRecord*, zRecord*, zRecord*);
    std::string view(const char* suffix) const { return std::string(fMember.viewPrefix) + suffix; }

    Member fMember;
    std::string fHelp;
    zRecord fSettings;
    zRecord fStore;
    FlashAuthAdobe fAuth;
    std::vector<int> fHandlers;
};

class gxBrightcoveDestinationGlass : public gxRtmpPartnerDestinationGlass {
public:
    static constexpr int kAuthDialog = static_cast<int>(z4CC("aBcv"));
    explicit gxBrightcoveDestinationGlass(ePurse& purse);
};

class gxLimelightDestinationGlass : public gxRtmpPartnerDestinationGlass {
public:
    static constexpr int kAuthDialog = static_cast<int>(z4CC("aLim"));
    explicit gxLimelightDestinationGlass(ePurse& purse);
};

class gxSermonNetDestinationGlass : public gxRtmpPartnerDestinationGlass {
public:
    explicit gxSermonNetDestinationGlass(ePurse& purse);
};

// The authorisation dialogs: "username" and "password" of "auth_user" and
// "auth_pwd" unless cancelled.
class BrightcoveAuthDialogGlass : public FlashAuthDialogGlass {
public:
    using FlashAuthDialogGlass::FlashAuthDialogGlass;
};

class LimelightAuthDialogGlass : public FlashAuthDialogGlass {
public:
    using FlashAuthDialogGlass::FlashAuthDialogGlass;
};
