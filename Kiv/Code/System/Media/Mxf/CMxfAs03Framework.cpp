#include "Media/Mxf/CMxfAs03Framework.h"

#include "CString.h"
#include "Media/Mxf/MxfFrameworkItems.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

constexpr MxfUL As03Label(unsigned char n) {
    return MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x04, 0x01, 0x03, 0x01, n, 0x00);
}

// The identifier kind has the lower label but is registered second.
constexpr MxfUL kLabels[] = {As03Label(0x02), As03Label(0x01), As03Label(0x03),
                             As03Label(0x04), As03Label(0x05), As03Label(0x06),
                             As03Label(0x07), As03Label(0x08), As03Label(0x09)};

using K = MxfFrameworkItemKind;
const MxfFrameworkItem kItems[] = {
    {&kLabels[0], K::String, true},  {&kLabels[1], K::String, true},  {&kLabels[2], K::String, true},
    {&kLabels[3], K::String, true},  {&kLabels[4], K::String, true},  {&kLabels[5], K::String, false},
    {&kLabels[6], K::String, false}, {&kLabels[7], K::String, false}, {&kLabels[8], K::String, false},
};
static_assert(sizeof(kItems) / sizeof(kItems[0]) == CMxfAs03Framework::ItemCount);

} // namespace

CMxfAs03Framework::CMxfAs03Framework() : CMxfDescriptiveMetadataFramework(kType, DM_AS_03_FRAMEWORK) {}
CMxfAs03Framework::~CMxfAs03Framework() = default;

int CMxfAs03Framework::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    const int added = MxfRegisterFrameworkLabels(newPrimer, kItems, ItemCount);
    return added < 0 ? added : RESULT_OK;
}

int CMxfAs03Framework::Initialize() {
    const int result = CMxfMetadataSet::Initialize();
    if (result < 0) return result;
    return MxfAddNewSetItems(this, primer, kItems, ItemCount);
}

CMxfMetadataItem* CMxfAs03Framework::CreateItem(uint16_t tag, uint16_t length) {
    CMxfMetadataItem* item = MxfCreateFrameworkItem(primer, tag, kItems, ItemCount);
    return item != nullptr ? item : CMxfMetadataSet::CreateItem(tag, length);
}

MxfUL CMxfAs03Framework::GetScheme() {
    return DM_AS_03_SCHEME;
}

int CMxfAs03Framework::GetText(Item item, RObject<CString>& value) {
    if (item < 0 || item >= ItemCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint16_t tag = 0;
    const int found = MxfFindDynamicTag(primer, kLabels[item], tag);
    if (found < 0) return found;
    if (found > 0) return RESULT_OK;
    const int result = GetStringItemValue(tag, value);
    return result < 0 ? result : RESULT_OK;
}

int CMxfAs03Framework::SetText(Item item, CString* value) {
    if (item < 0 || item >= ItemCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    uint16_t tag = 0;
    const int found = MxfFindDynamicTagForSetting(primer, kLabels[item], tag);
    if (found < 0) return found;
    return SetStringItemValue(tag, value);
}

} // namespace Orvelle::Kiv
