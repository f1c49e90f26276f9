#pragma once
// The AS-12 (commercial delivery) framework and the Ad-ID slate it points
// to. Every item takes its local tag from the header's primer, so
// AddLocalTags comes before Initialize.
#include "Media/Mxf/CMxfDescriptiveMetadataSegment.h"

namespace Orvelle::Kiv {

class CString;
template <typename T> class RObject;

extern const MxfUL DM_AS_12_SHIM_NAME;
extern const MxfUL DM_AS_12_SLATE;
extern const MxfUL DM_AS_12_ADID_PREFIX;
extern const MxfUL DM_AS_12_ADID_CODE;
extern const MxfUL DM_AS_12_ADID_TITLE;
extern const MxfUL DM_AS_12_ADID_BRAND;
extern const MxfUL DM_AS_12_ADID_PRODUCT;
extern const MxfUL DM_AS_12_ADID_ADVERTISER;
extern const MxfUL DM_AS_12_ADID_AGENCY_OFFICE_LOCATION;
extern const MxfUL DM_AS_12_ADID_LENGTH;
extern const MxfUL DM_AS_12_ADID_MEDIUM;
extern const MxfUL DM_AS_12_ADID_SD_FLAG;
extern const MxfUL DM_AS_12_ADID_PARENT;

class CMxfAs12Framework : public CMxfDescriptiveMetadataFramework {
public:
    static constexpr uint32_t kType = 0x61733132; // "as12"

    CMxfAs12Framework();
    ~CMxfAs12Framework() override;

    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;
    MxfUL GetScheme() override;

    int GetShimName(RObject<CString>& value);
    int SetShimName(CString* value);
    int SetShimName(const char* value);
    // The instance UID of the Ad-ID slate.
    int GetSlate(MxfUUID& value);
    int SetSlate(MxfUUID value);
};

// The base of the AS-12 sets other than the framework.
class CMxfAs12DescriptiveObject : public CMxfMetadataSet {
public:
    static constexpr uint32_t kFamilyType = 0x61313264; // "a12d"
    bool IsType(uint32_t type) override;

protected:
    CMxfAs12DescriptiveObject(uint32_t type, const MxfUL& key) : CMxfMetadataSet(type, key) {}
};

// The Ad-ID slate: eleven texts that identify a commercial.
class CMxfAs12AdidSlate : public CMxfAs12DescriptiveObject {
public:
    static constexpr uint32_t kType = 0x61313261; // "a12a"

    // The items in set order.
    enum Item {
        Prefix,
        Code,
        Title,
        Brand,
        Product,
        Advertiser,
        AgencyOfficeLocation,
        Length,
        Medium,
        SdFlag,
        Parent,
        ItemCount
    };

    CMxfAs12AdidSlate();
    ~CMxfAs12AdidSlate() override;

    int AddLocalTags(CMxfPrimer* primer) override;
    int Initialize() override;
    CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length) override;

    int GetText(Item item, RObject<CString>& value);
    int SetText(Item item, CString* value);

    int GetPrefix(RObject<CString>& v) { return GetText(Prefix, v); }
    int SetPrefix(CString* v) { return SetText(Prefix, v); }
    int GetCode(RObject<CString>& v) { return GetText(Code, v); }
    int SetCode(CString* v) { return SetText(Code, v); }
    int GetTitle(RObject<CString>& v) { return GetText(Title, v); }
    int SetTitle(CString* v) { return SetText(Title, v); }
    int GetBrand(RObject<CString>& v) { return GetText(Brand, v); }
    int SetBrand(CString* v) { return SetText(Brand, v); }
    int GetProduct(RObject<CString>& v) { return GetText(Product, v); }
    int SetProduct(CString* v) { return SetText(Product, v); }
    int GetAdvertiser(RObject<CString>& v) { return GetText(Advertiser, v); }
    int SetAdvertiser(CString* v) { return SetText(Advertiser, v); }
    int GetAgencyOfficeLocation(RObject<CString>& v) { return GetText(AgencyOfficeLocation, v); }
    int SetAgencyOfficeLocation(CString* v) { return SetText(AgencyOfficeLocation, v); }
    int GetLength(RObject<CString>& v) { return GetText(Length, v); }
    int SetLength(CString* v) { return SetText(Length, v); }
    int GetMedium(RObject<CString>& v) { return GetText(Medium, v); }
    int SetMedium(CString* v) { return SetText(Medium, v); }
    int GetSdFlag(RObject<CString>& v) { return GetText(SdFlag, v); }
    int SetSdFlag(CString* v) { return SetText(SdFlag, v); }
    int GetParent(RObject<CString>& v) { return GetText(Parent, v); }
    int SetParent(CString* v) { return SetText(Parent, v); }

    // The set's own length stays the KLV length of CMxfMetadataSet.
    using CMxfMetadataSet::GetLength;
};

} // namespace Orvelle::Kiv
