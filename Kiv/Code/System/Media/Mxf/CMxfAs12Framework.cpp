#include "Media/Mxf/CMxfAs12Framework.h"

#include "CString.h"
#include "Media/Mxf/MxfFrameworkItems.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

constexpr MxfUL SlateLabel(unsigned char n) {
    return MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x0d, 0x0d, 0x0d, 0x01, n, 0x00, 0x00, 0x00, 0x00);
}

} // namespace

constexpr MxfUL DM_AS_12_SHIM_NAME(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x07, 0x01,
                                   0x0c, 0x01, 0x01, 0x01);
constexpr MxfUL DM_AS_12_SLATE(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x07, 0x01, 0x0c,
                               0x01, 0x01, 0x02);
constexpr MxfUL DM_AS_12_ADID_PREFIX = SlateLabel(0x01);
constexpr MxfUL DM_AS_12_ADID_CODE = SlateLabel(0x02);
constexpr MxfUL DM_AS_12_ADID_TITLE = SlateLabel(0x03);
constexpr MxfUL DM_AS_12_ADID_BRAND = SlateLabel(0x04);
constexpr MxfUL DM_AS_12_ADID_PRODUCT = SlateLabel(0x05);
constexpr MxfUL DM_AS_12_ADID_ADVERTISER = SlateLabel(0x06);
constexpr MxfUL DM_AS_12_ADID_AGENCY_OFFICE_LOCATION = SlateLabel(0x07);
constexpr MxfUL DM_AS_12_ADID_LENGTH = SlateLabel(0x08);
constexpr MxfUL DM_AS_12_ADID_MEDIUM = SlateLabel(0x09);
constexpr MxfUL DM_AS_12_ADID_SD_FLAG = SlateLabel(0x0a);
constexpr MxfUL DM_AS_12_ADID_PARENT = SlateLabel(0x0b);

namespace {

using K = MxfFrameworkItemKind;
const MxfFrameworkItem kFrameworkItems[] = {
    {&DM_AS_12_SHIM_NAME, K::String, true},
    {&DM_AS_12_SLATE, K::UUID, true},
};
const MxfUL* const kSlateLabels[] = {
    &DM_AS_12_ADID_PREFIX,
    &DM_AS_12_ADID_CODE,
    &DM_AS_12_ADID_TITLE,
    &DM_AS_12_ADID_BRAND,
    &DM_AS_12_ADID_PRODUCT,
    &DM_AS_12_ADID_ADVERTISER,
    &DM_AS_12_ADID_AGENCY_OFFICE_LOCATION,
    &DM_AS_12_ADID_LENGTH,
    &DM_AS_12_ADID_MEDIUM,
    &DM_AS_12_ADID_SD_FLAG,
    &DM_AS_12_ADID_PARENT,
};
const MxfFrameworkItem kSlateItems[] = {
    {kSlateLabels[0], K::String, true},  {kSlateLabels[1], K::String, true},
    {kSlateLabels[2], K::String, true},  {kSlateLabels[3], K::String, true},
    {kSlateLabels[4], K::String, true},  {kSlateLabels[5], K::String, true},
    {kSlateLabels[6], K::String, true},  {kSlateLabels[7], K::String, true},
    {kSlateLabels[8], K::String, true},  {kSlateLabels[9], K::String, true},
    {kSlateLabels[10], K::String, true},
};
static_assert(sizeof(kSlateItems) / sizeof(kSlateItems[0]) == CMxfAs12AdidSlate::ItemCount);

} // namespace

CMxfAs12Framework::CMxfAs12Framework() : CMxfDescriptiveMetadataFramework(kType, DM_AS_12_FRAMEWORK) {}
CMxfAs12Framework::~CMxfAs12Framework() = default;

int CMxfAs12Framework::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return MxfRegisterFrameworkLabels(newPrimer, kFrameworkItems, 2);
}

int CMxfAs12Framework::Initialize() {
    const int result = CMxfMetadataSet::Initialize();
    if (result < 0) return result;
    return MxfAddNewSetItems(this, primer, kFrameworkItems, 2);
}

CMxfMetadataItem* CMxfAs12Framework::CreateItem(uint16_t tag, uint16_t length) {
    CMxfMetadataItem* item = MxfCreateFrameworkItem(primer, tag, kFrameworkItems, 2);
    return item != nullptr ? item : CMxfMetadataSet::CreateItem(tag, length);
}

MxfUL CMxfAs12Framework::GetScheme() {
    return DM_AS_12_SCHEME;
}

MXF_DYNAMIC_GETTER(CMxfAs12Framework, GetShimName, RObject<CString>, DM_AS_12_SHIM_NAME, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs12Framework, SetShimName, CString*, DM_AS_12_SHIM_NAME, SetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs12Framework, SetShimName, const char*, DM_AS_12_SHIM_NAME, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs12Framework, GetSlate, MxfUUID, DM_AS_12_SLATE, GetUUIDItemValue)
MXF_DYNAMIC_SETTER(CMxfAs12Framework, SetSlate, MxfUUID, DM_AS_12_SLATE, SetUUIDItemValue)

bool CMxfAs12DescriptiveObject::IsType(uint32_t type) {
    return type == kFamilyType || CMxfMetadataSet::IsType(type);
}

CMxfAs12AdidSlate::CMxfAs12AdidSlate() : CMxfAs12DescriptiveObject(kType, DM_AS_12_ADID_SLATE) {}
CMxfAs12AdidSlate::~CMxfAs12AdidSlate() = default;

int CMxfAs12AdidSlate::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return MxfRegisterFrameworkLabels(newPrimer, kSlateItems, ItemCount);
}

int CMxfAs12AdidSlate::Initialize() {
    const int result = CMxfMetadataSet::Initialize();
    if (result < 0) return result;
    return MxfAddNewSetItems(this, primer, kSlateItems, ItemCount);
}

CMxfMetadataItem* CMxfAs12AdidSlate::CreateItem(uint16_t tag, uint16_t length) {
    CMxfMetadataItem* item = MxfCreateFrameworkItem(primer, tag, kSlateItems, ItemCount);
    return item != nullptr ? item : CMxfMetadataSet::CreateItem(tag, length);
}

int CMxfAs12AdidSlate::GetText(Item item, RObject<CString>& value) {
    if (item < 0 || item >= ItemCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint16_t tag = 0;
    const int found = MxfFindDynamicTag(primer, *kSlateLabels[item], tag);
    if (found != RESULT_OK) return found;
    return GetStringItemValue(tag, value);
}

int CMxfAs12AdidSlate::SetText(Item item, CString* value) {
    if (item < 0 || item >= ItemCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint16_t tag = 0;
    const int found = MxfFindDynamicTagForSetting(primer, *kSlateLabels[item], tag);
    if (found < 0) return found;
    return SetStringItemValue(tag, value);
}

} // namespace Orvelle::Kiv
