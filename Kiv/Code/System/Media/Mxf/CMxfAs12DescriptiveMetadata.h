#pragma once
// The AS-12 descriptive metadata of a commercial: the Ad-ID slate texts,
// written as an AS-12 framework on a static DM track "AS_12" that points to
// an Ad-ID slate set, and read back from them.
#include "Media/Mxf/CMxfAs12Framework.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "RObject.h"

namespace Orvelle::Kiv {

class CString;

class CMxfAs12DescriptiveMetadata : public CMxfDescriptiveMetadata {
public:
    static constexpr uint32_t kType = 0x61733132; // "as12"
    // The shim name every written framework carries.
    static constexpr const char* kShimName = "Ad-ID Digital Identification";

    CMxfAs12DescriptiveMetadata();
    ~CMxfAs12DescriptiveMetadata() override;

    int GetDescriptiveMetadataSchemes(CValueList<MxfUL>* schemes) override;
    int AddFrameworks(CMxfObjectList* objects, CMxfPrimer* primer, CMxfMaterialPackage* package,
                      unsigned int track, MxfRational rate, long long duration, CTimeCode start) override;
    int GetFrameworks(CMxfObjectList* objects, CMxfSequence* sequence, CTimeCode start) override;

    // Texts with a reference added, null when unset. The shim name is only read.
    CString* GetShimName() const;
    CString* GetText(CMxfAs12AdidSlate::Item item) const;
    int SetText(CMxfAs12AdidSlate::Item item, CString* value);

    CString* GetPrefix() const { return GetText(CMxfAs12AdidSlate::Prefix); }
    int SetPrefix(CString* v) { return SetText(CMxfAs12AdidSlate::Prefix, v); }
    CString* GetCode() const { return GetText(CMxfAs12AdidSlate::Code); }
    int SetCode(CString* v) { return SetText(CMxfAs12AdidSlate::Code, v); }
    CString* GetTitle() const { return GetText(CMxfAs12AdidSlate::Title); }
    int SetTitle(CString* v) { return SetText(CMxfAs12AdidSlate::Title, v); }
    CString* GetBrand() const { return GetText(CMxfAs12AdidSlate::Brand); }
    int SetBrand(CString* v) { return SetText(CMxfAs12AdidSlate::Brand, v); }
    CString* GetProduct() const { return GetText(CMxfAs12AdidSlate::Product); }
    int SetProduct(CString* v) { return SetText(CMxfAs12AdidSlate::Product, v); }
    CString* GetAdvertiser() const { return GetText(CMxfAs12AdidSlate::Advertiser); }
    int SetAdvertiser(CString* v) { return SetText(CMxfAs12AdidSlate::Advertiser, v); }
    CString* GetAgencyOfficeLocation() const { return GetText(CMxfAs12AdidSlate::AgencyOfficeLocation); }
    int SetAgencyOfficeLocation(CString* v) { return SetText(CMxfAs12AdidSlate::AgencyOfficeLocation, v); }
    CString* GetLength() const { return GetText(CMxfAs12AdidSlate::Length); }
    int SetLength(CString* v) { return SetText(CMxfAs12AdidSlate::Length, v); }
    CString* GetMedium() const { return GetText(CMxfAs12AdidSlate::Medium); }
    int SetMedium(CString* v) { return SetText(CMxfAs12AdidSlate::Medium, v); }
    CString* GetSdFlag() const { return GetText(CMxfAs12AdidSlate::SdFlag); }
    int SetSdFlag(CString* v) { return SetText(CMxfAs12AdidSlate::SdFlag, v); }
    CString* GetParent() const { return GetText(CMxfAs12AdidSlate::Parent); }
    int SetParent(CString* v) { return SetText(CMxfAs12AdidSlate::Parent, v); }

private:
    RObject<CString> shimName;
    RObject<CString> texts[CMxfAs12AdidSlate::ItemCount];
};

} // namespace Orvelle::Kiv
