#pragma once

#include "zRecordable.h"
#include "zString.h"

#include <string>
#include <vector>

class BrandingInfo;
class DestinationChannel;
class gxAppFunctions;
class gxDynamicGUIInput;
class gxEncoderFormatPreset;
class zCritical;
class zRecord;

// One partner streaming service, described by the XML document at its URL:
// branding, a channel discovery service, its encoder formats and the inputs
// its settings window asks for.
class gxDynamicDestination : public zRecordable {
public:
    enum : int {
        kNoCache = -1,
        kErrHttp = 1,
        kErrMalformed = 2,
        kErrMissingTags = 3,
        kErrService = 4,
        kUsedCache = 5,
        kErrNoURL = 6,
        kErrBranding = 7,
    };
    static constexpr int kTimeoutSeconds = 5;

    gxDynamicDestination(const char* language, const char* identifier, gxAppFunctions* app, float version);
    ~gxDynamicDestination() override;
    gxDynamicDestination(const gxDynamicDestination&) = delete;
    gxDynamicDestination& operator=(const gxDynamicDestination&) = delete;

    int RequestPartnerProtocolDoc(const char* url);
    int RequestBrandingResources();
    void UpdateCache();
    int RequestUserData();
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord&, bool = false) override { return -1; }

    // GET of the URL parsed as XML into out (a cut "</response>" answer is repaired): 0, 1 or 2.
    int MakeHttpRequest(const char* url, zRecord& out);

    const char* GetAffiliateID() const { return fID.Str(); }
    const char* GetDocumentUrl() const { return fDocumentURL.Str(); }
    bool ContainsDocument() const { return fContainsDocument; }
    const char* GetErrorMessage() const { return fError.Str(); }
    float Version() const { return fVersion; }
    const char* GetName() const;
    BrandingInfo* GetBrandingInfo(int location) const;

    int ChannelCount() const;
    // Null for an index out of range.
    DestinationChannel* GetChannel(int index) const;
    int FormatCount() const { return int(fPresets.size()); }
    gxEncoderFormatPreset* GetEncodingFormat(int index) const;
    // Appends the presets; they stay owned here.
    void GetFormatList(std::vector<gxEncoderFormatPreset*>& out) const;
    bool RestrictFormatList() const { return fRestrictFormats; }
    bool ShowChannelList() const { return fShowChannels; }
    bool PasswordRequired() const { return fPasswordRequired; }
    bool UsernameRequired() const { return fUsernameRequired; }
    int GUIInputCount() const { return int(fInputs.size()); }
    gxDynamicGUIInput* GetGUIInput(int index) const;

    void SetChannelDiscoveryUsername(const char* user) { fDiscoveryUser = user ? user : ""; }
    void SetChannelDiscoveryPassword(const char* password) { fDiscoveryPassword = password ? password : ""; }
    const char* GetChannelDiscoveryUsername() const { return fDiscoveryUser.Str(); }
    const char* GetChannelDiscoveryPassword() const { return fDiscoveryPassword.Str(); }
    const char* GetChannelDiscoveryUsernameTitle() const { return fUserTitle.Str(); }
    const char* GetChannelDiscoveryURL() const { return fDiscoveryURL.Str(); }
    void ResetUserData();

    // The file that keeps a branding picture of an identifier (location 1 or 0).
    static std::string BrandingImagePath(const char* folder, const char* identifier, int location);

private:
    int take_cached(bool* read);
    void clear_lists();
    void clear_channels();
    int read_formats(const zRecord& formats);
    void read_gui(const zRecord& gui);
    int fetch_picture(BrandingInfo& entry, float storedVersion, const std::string& folder);
    std::string pictures_folder() const;

    float fVersion;
    gxAppFunctions* fApp;
    zString fID;
    zString fDocumentURL;
    zString fFetchedText;
    zString fDocumentText;
    bool fContainsDocument = false;
    zString fDiscoveryURL;
    zString fDiscoveryUser, fDiscoveryPassword;
    bool fRestrictFormats = false;
    zString fError;
    zString fUserTitle{"enc_username"};
    std::vector<DestinationChannel*> fChannels;
    std::vector<gxEncoderFormatPreset*> fPresets;
    std::vector<BrandingInfo*> fBranding;
    std::vector<gxDynamicGUIInput*> fInputs;
    bool fShowChannels = true;
    bool fPasswordRequired = true;
    bool fUsernameRequired = true;
    zString fLanguage;
    zCritical* fChannelLock;
};
