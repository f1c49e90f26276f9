#pragma once

#include "gxPartnerTitles.h"
#include "zRecordable.h"
#include "zString.h"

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
