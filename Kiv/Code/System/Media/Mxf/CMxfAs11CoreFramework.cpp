#include "Media/Mxf/CMxfAs11CoreFramework.h"

#include "CString.h"
#include "Media/Mxf/MxfFrameworkItems.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

constexpr MxfUL CoreLabel(unsigned char n) {
    return MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x07, 0x01, 0x0b, 0x01, 0x01, n);
}
constexpr MxfUL SegmentationLabel(unsigned char n) {
    return MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0d, 0x01, 0x07, 0x01, 0x0b, 0x02, 0x01, n);
}

constexpr MxfUL kSeriesTitle = CoreLabel(0x01);
constexpr MxfUL kProgramTitle = CoreLabel(0x02);
constexpr MxfUL kEpisodeTitleNumber = CoreLabel(0x03);
constexpr MxfUL kShimName = CoreLabel(0x04);
constexpr MxfUL kAudioTrackLayout = CoreLabel(0x05);
constexpr MxfUL kPrimaryAudioLanguage = CoreLabel(0x06);
constexpr MxfUL kClosedCaptionsPresent = CoreLabel(0x07);
constexpr MxfUL kClosedCaptionsType = CoreLabel(0x08);
constexpr MxfUL kCaptionLanguage = CoreLabel(0x09);
constexpr MxfUL kShimVersion = CoreLabel(0x0a);
constexpr MxfUL kPartNumber = SegmentationLabel(0x01);
constexpr MxfUL kPartTotal = SegmentationLabel(0x02);

using K = MxfFrameworkItemKind;
const MxfFrameworkItem kCoreItems[] = {
    {&kSeriesTitle, K::String, true},
    {&kProgramTitle, K::String, true},
    {&kEpisodeTitleNumber, K::String, true},
    {&kShimName, K::String, true},
    {&kAudioTrackLayout, K::Byte, true},
    {&kPrimaryAudioLanguage, K::String, true},
    {&kClosedCaptionsPresent, K::Boolean, true},
    {&kClosedCaptionsType, K::Byte, false},
    {&kCaptionLanguage, K::String, false},
    {&kShimVersion, K::UInt16, true},
};
constexpr int kCoreCount = static_cast<int>(sizeof(kCoreItems) / sizeof(kCoreItems[0]));
constexpr int kShimVersionIndex = kCoreCount - 1;

const MxfFrameworkItem kSegmentationItems[] = {
    {&kPartNumber, K::UInt16, true},
    {&kPartTotal, K::UInt16, true},
};
constexpr int kSegmentationCount = 2;

} // namespace

CMxfAs11CoreFramework::CMxfAs11CoreFramework()
    : CMxfDescriptiveMetadataFramework(kType, DM_AS_11_CORE_FRAMEWORK) {}
CMxfAs11CoreFramework::~CMxfAs11CoreFramework() = default;

int CMxfAs11CoreFramework::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return MxfRegisterFrameworkLabels(newPrimer, kCoreItems, kCoreCount);
}

int CMxfAs11CoreFramework::Initialize() {
    const int result = CMxfMetadataSet::Initialize();
    if (result < 0) return result;
    return MxfAddNewSetItems(this, primer, kCoreItems, kCoreCount);
}

CMxfMetadataItem* CMxfAs11CoreFramework::CreateItem(uint16_t tag, uint16_t length) {
    const int index = MxfFindFrameworkItem(primer, tag, kCoreItems, kCoreCount);
    // Files of the first shim versions carry the version in one byte.
    if (index == kShimVersionIndex) {
        if (length == 1) return new CMxfByteItem(tag);
        if (length == 2) return new CMxfUInt16Item(tag);
        return CMxfMetadataSet::CreateItem(tag, length);
    }
    if (index >= 0) return MxfCreateFrameworkItem(primer, tag, kCoreItems, kCoreCount);
    return CMxfMetadataSet::CreateItem(tag, length);
}

MxfUL CMxfAs11CoreFramework::GetScheme() {
    return DM_AS_11_CORE_SCHEME;
}

MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetSeriesTitle, RObject<CString>, kSeriesTitle, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetSeriesTitle, CString*, kSeriesTitle, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetProgramTitle, RObject<CString>, kProgramTitle,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetProgramTitle, CString*, kProgramTitle, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetEpisodeTitleNumber, RObject<CString>, kEpisodeTitleNumber,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetEpisodeTitleNumber, CString*, kEpisodeTitleNumber,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetShimName, RObject<CString>, kShimName, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetShimName, CString*, kShimName, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetAudioTrackLayout, unsigned char, kAudioTrackLayout,
                   GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetAudioTrackLayout, unsigned char, kAudioTrackLayout,
                   SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetPrimaryAudioLanguage, RObject<CString>, kPrimaryAudioLanguage,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetPrimaryAudioLanguage, CString*, kPrimaryAudioLanguage,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetClosedCaptionsPresent, bool, kClosedCaptionsPresent,
                   GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetClosedCaptionsPresent, bool, kClosedCaptionsPresent,
                   SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetClosedCaptionsType, unsigned char, kClosedCaptionsType,
                   GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetClosedCaptionsType, unsigned char, kClosedCaptionsType,
                   SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetCaptionLanguage, RObject<CString>, kCaptionLanguage,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetCaptionLanguage, CString*, kCaptionLanguage, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11CoreFramework, GetShimVersion, unsigned short, kShimVersion, GetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11CoreFramework, SetShimVersion, unsigned short, kShimVersion, SetUInt16ItemValue)

CMxfAs11SegmentationFramework::CMxfAs11SegmentationFramework()
    : CMxfDescriptiveMetadataFramework(kType, DM_AS_11_SEGMENTATION_FRAMEWORK) {}
CMxfAs11SegmentationFramework::~CMxfAs11SegmentationFramework() = default;

int CMxfAs11SegmentationFramework::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return MxfRegisterFrameworkLabels(newPrimer, kSegmentationItems, kSegmentationCount);
}

int CMxfAs11SegmentationFramework::Initialize() {
    const int result = CMxfMetadataSet::Initialize();
    if (result < 0) return result;
    return MxfAddNewSetItems(this, primer, kSegmentationItems, kSegmentationCount);
}

CMxfMetadataItem* CMxfAs11SegmentationFramework::CreateItem(uint16_t tag, uint16_t length) {
    CMxfMetadataItem* item = MxfCreateFrameworkItem(primer, tag, kSegmentationItems, kSegmentationCount);
    return item != nullptr ? item : CMxfMetadataSet::CreateItem(tag, length);
}

MxfUL CMxfAs11SegmentationFramework::GetScheme() {
    return DM_AS_11_SEGMENTATION_SCHEME;
}

MXF_DYNAMIC_GETTER(CMxfAs11SegmentationFramework, GetPartNumber, unsigned short, kPartNumber,
                   GetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11SegmentationFramework, SetPartNumber, unsigned short, kPartNumber,
                   SetUInt16ItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11SegmentationFramework, GetPartTotal, unsigned short, kPartTotal,
                   GetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11SegmentationFramework, SetPartTotal, unsigned short, kPartTotal,
                   SetUInt16ItemValue)

} // namespace Orvelle::Kiv
