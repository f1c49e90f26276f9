#pragma once

#include "bEncoderFormat.h"
#include "zRecordable.h"
#include "zString.h"
#include "zThreadMain.h"

#include <map>
#include <string>
#include <vector>

class gxAppFunctions;
class gxEncoderFormatPreset;
class zCritical;
class zRecord;
class zThread;

// Titles by interface language in capitals.
typedef std::map<std::string, std::string> gxPartnerTitles;

// One RTMP channel that a partner's channel discovery offered.
class DestinationChannel : public zRecordable {
public:
    enum : int { kAuthNone = 0, kAuthAdobe = 1, kAuthLimelight = 2 };

    explicit DestinationChannel(const char* language) : fLanguage(language) {}
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord&, bool = false) override { return -1; }

    const char* GetTitle() const;
    const char* GetStream() const { return fStream.Str(); }
    const char* GetRTMP() const { return fRTMP.Str(); }
    const char* GetUsername() const { return fUser.Str(); }
    const char* GetPassword() const { return fPassword.Str(); }
    const char* GetUserAgent() const { return fUserAgent.Str(); }
    int GetAuthenticationType() const { return fAuthType; }
    bool HasAuthenticationCredentials() const { return fUser.Length() > 0 || fPassword.Length() > 0; }

private:
    zString fLanguage, fStream, fRTMP, fUser, fPassword, fUserAgent;
    int fAuthType = kAuthNone;
    gxPartnerTitles fTitles;
};

// A partner's branding: its names, a picture and a click-through address.
class BrandingInfo : public zRecordable {
public:
    enum : int { kLocationMain = 0, kLocationDestination = 1 };

    explicit BrandingInfo(const char* language) : fLanguage(language) {}
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord&, bool = false) override { return -1; }

    const char* GetTitle() const;
    const char* GetImagePath() const { return fImagePath.Str(); }
    const char* GetImageUrl() const { return fImageURL.Str(); }
    const char* GetClickUrl() const { return fClickURL.Str(); }
    int Location() const { return fLocation; }
    void SetImagePath(const char* path) { fImagePath = path; }

private:
    zString fLanguage;
    int fLocation = kLocationMain;
    zString fImageURL, fImagePath, fClickURL;
    gxPartnerTitles fTitles;
};

// One input the partner's settings window asks for; its value goes to the
// channel discovery request.
class gxDynamicGUIInput : public zRecordable {
public:
    explicit gxDynamicGUIInput(const char* language) : fLanguage(language) {}
    int Read(const zRecord& record, unsigned index = 0) override;
    int Write(zRecord&, bool = false) override { return -1; }

    const char* GetTitle() const;
    const char* GetName() const { return fName.Str(); }
    const char* GetValue() const { return fValue.Str(); }
    void SetValue(const char* value) { fValue = value ? value : ""; }
    const char* GetDefaultValue() const { return fDefault.Str(); }
    bool IsRequired() const { return fRequired; }
    bool IsNumeric() const { return fNumeric; }
    int TextLimit() const { return fTextLimit; }
    int Width() const { return fWidth; }

private:
    zString fLanguage;
    gxPartnerTitles fTitles;
    zString fName, fValue, fDefault;
    bool fNumeric = false;
    bool fRequired = false;
    int fTextLimit = 0;
    int fWidth = 0;
};

class gxDynamicDestinationEncoderFormatVideo : public bEncoderFormatVideoFlash {
public:
    // Writes the track, then the profile code its name selects.
    int Write(zRecord& record, bool append = false) override;
    const char* ProfileName() const { return fProfileName.Str(); }
    void SetProfileName(const char* name) { fProfileName = name ? name : ""; }

private:
    zString fProfileName;
};

class gxDynamicDestinationEncoderFormatAudio : public bEncoderFormatAudioFlash {};

// An encoder format a partner accepts, read from its document.
class gxDynamicDestinationEncoderFormat : public bEncoderFormatFlash {
public:
    static constexpr const char* kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster",
                                                   "fast",      "medium",    "slow",     "slower",
                                                   "veryslow",  "placebo"};

    explicit gxDynamicDestinationEncoderFormat(const char* language);
    void InitTrack() override;
    // Reads one child of "formats": 0, 2 (no titles are needed; a bad profile) or 5.
    int ReadFormat(const zRecord& record);
    const char* Name() const { return fName.Str(); }
    const char* GetTitle() const;

private:
    zString fLanguage;
    gxPartnerTitles fTitles;
    zString fName;
};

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

// Runs one request of a partner destination on a thread of its own and tells
// the observers when it is done.
class RequestWrapper : public zThreadMain {
public:
    enum : int { kBrandingPictures = 1, kChannelDiscovery = 2 };
    static constexpr const char* kThreadName = "Partner model request wrapper";

    explicit RequestWrapper(bool selfDeleting) : fSelfDeleting(selfDeleting) {}
    ~RequestWrapper() override;
    RequestWrapper(const RequestWrapper&) = delete;
    RequestWrapper& operator=(const RequestWrapper&) = delete;

    void Start(int type, gxDynamicDestination* destination, int observerID, unsigned what);
    void Stop();
    int GetStatus() const { return fStatus; }
    const char* GetErrorMessage() const { return fError.Str(); }
    void ResetState();
    void AddObserver(int observerID);
    int Main(int argc, const char** argv) override;

private:
    zThread* fThread = nullptr;
    bool fRunning = false;
    int fType = 0;
    gxDynamicDestination* fDestination = nullptr;
    zRecord* fMessage = nullptr;
    std::vector<int> fObservers;
    bool fSelfDeleting;
    int fStatus = 0;
    zString fError;
};
