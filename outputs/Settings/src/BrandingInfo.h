#pragma once

#include "gxPartnerTitles.h"
#include "zRecordable.h"
#include "zString.h"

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
