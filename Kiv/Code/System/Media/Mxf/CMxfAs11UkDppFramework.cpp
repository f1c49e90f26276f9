#include "Media/Mxf/CMxfAs11UkDppFramework.h"

#include "CString.h"
#include "Media/Mxf/MxfFrameworkItems.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/Mxf/MxfSetItems.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

constexpr MxfUL DppLabel(unsigned char n) {
    return MxfUL(0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0d, 0x0c, 0x01, 0x01, 0x01, 0x01, n, 0x00);
}

constexpr MxfUL kProductionNumber = DppLabel(0x01);
constexpr MxfUL kSynopsis = DppLabel(0x02);
constexpr MxfUL kOriginator = DppLabel(0x03);
constexpr MxfUL kCopyrightYear = DppLabel(0x04);
constexpr MxfUL kOtherIdentifier = DppLabel(0x05);
constexpr MxfUL kOtherIdentifierType = DppLabel(0x06);
constexpr MxfUL kGenre = DppLabel(0x07);
constexpr MxfUL kDistributor = DppLabel(0x08);
constexpr MxfUL kPictureRatio = DppLabel(0x09);
constexpr MxfUL kThreeD = DppLabel(0x0a);
constexpr MxfUL kThreeDType = DppLabel(0x0b);
constexpr MxfUL kProductPlacement = DppLabel(0x0c);
constexpr MxfUL kPsePass = DppLabel(0x0d);
constexpr MxfUL kPseManufacturer = DppLabel(0x0e);
constexpr MxfUL kPseVersion = DppLabel(0x0f);
constexpr MxfUL kVideoComments = DppLabel(0x10);
constexpr MxfUL kSecondaryAudioLanguage = DppLabel(0x11);
constexpr MxfUL kTertiaryAudioLanguage = DppLabel(0x12);
constexpr MxfUL kAudioLoudnessStandard = DppLabel(0x13);
constexpr MxfUL kAudioComments = DppLabel(0x14);
constexpr MxfUL kLineUpStart = DppLabel(0x15);
constexpr MxfUL kIdentClockStart = DppLabel(0x16);
constexpr MxfUL kTotalNumberOfParts = DppLabel(0x17);
constexpr MxfUL kTotalProgrammeDuration = DppLabel(0x18);
constexpr MxfUL kAudioDescriptionPresent = DppLabel(0x19);
constexpr MxfUL kAudioDescriptionType = DppLabel(0x1a);
constexpr MxfUL kOpenCaptionsPresent = DppLabel(0x1b);
constexpr MxfUL kOpenCaptionsType = DppLabel(0x1c);
constexpr MxfUL kOpenCaptionsLanguage = DppLabel(0x1d);
constexpr MxfUL kSigningPresent = DppLabel(0x1e);
constexpr MxfUL kSignLanguage = DppLabel(0x1f);
constexpr MxfUL kCompletionDate = DppLabel(0x20);
constexpr MxfUL kTextlessElementsExist = DppLabel(0x21);
constexpr MxfUL kProgrammeHasText = DppLabel(0x22);
constexpr MxfUL kProgrammeTextLanguage = DppLabel(0x23);
constexpr MxfUL kContactEmail = DppLabel(0x24);
constexpr MxfUL kContactTelephoneNumber = DppLabel(0x25);

using K = MxfFrameworkItemKind;
// Registration order, which is also the order of the labels.
const MxfFrameworkItem kDppItems[] = {
    {&kProductionNumber, K::String, true},
    {&kSynopsis, K::String, true},
    {&kOriginator, K::String, true},
    {&kCopyrightYear, K::UInt16, true},
    {&kOtherIdentifier, K::String, false},
    {&kOtherIdentifierType, K::String, false},
    {&kGenre, K::String, false},
    {&kDistributor, K::String, false},
    {&kPictureRatio, K::Rational, false},
    {&kThreeD, K::Boolean, true},
    {&kThreeDType, K::Byte, false},
    {&kProductPlacement, K::Boolean, false},
    {&kPsePass, K::Byte, false},
    {&kPseManufacturer, K::String, false},
    {&kPseVersion, K::String, false},
    {&kVideoComments, K::String, false},
    {&kSecondaryAudioLanguage, K::String, true},
    {&kTertiaryAudioLanguage, K::String, true},
    {&kAudioLoudnessStandard, K::Byte, true},
    {&kAudioComments, K::String, false},
    {&kLineUpStart, K::Int64, true},
    {&kIdentClockStart, K::Int64, true},
    {&kTotalNumberOfParts, K::UInt16, true},
    {&kTotalProgrammeDuration, K::Int64, true},
    {&kAudioDescriptionPresent, K::Boolean, true},
    {&kAudioDescriptionType, K::Byte, false},
    {&kOpenCaptionsPresent, K::Boolean, true},
    {&kOpenCaptionsType, K::Byte, false},
    {&kOpenCaptionsLanguage, K::String, false},
    {&kSigningPresent, K::Byte, true},
    {&kSignLanguage, K::Byte, false},
    {&kCompletionDate, K::Timestamp, true},
    {&kTextlessElementsExist, K::Boolean, false},
    {&kProgrammeHasText, K::Boolean, false},
    {&kProgrammeTextLanguage, K::String, false},
    {&kContactEmail, K::String, true},
    {&kContactTelephoneNumber, K::String, true},
};
constexpr int kDppCount = static_cast<int>(sizeof(kDppItems) / sizeof(kDppItems[0]));

} // namespace

CMxfAs11UkDppFramework::CMxfAs11UkDppFramework()
    : CMxfDescriptiveMetadataFramework(kType, DM_AS_11_UKDPP_FRAMEWORK) {}
CMxfAs11UkDppFramework::~CMxfAs11UkDppFramework() = default;

int CMxfAs11UkDppFramework::AddLocalTags(CMxfPrimer* newPrimer) {
    const int result = CMxfMetadataSet::AddLocalTags(newPrimer);
    if (result < 0) return result;
    return MxfRegisterFrameworkLabels(newPrimer, kDppItems, kDppCount);
}

int CMxfAs11UkDppFramework::Initialize() {
    int result = CMxfMetadataSet::Initialize();
    if (result >= 0) result = MxfAddNewSetItems(this, primer, kDppItems, kDppCount);
    if (result >= 0) result = SetCopyrightYear(kDefaultCopyrightYear);
    return result;
}

CMxfMetadataItem* CMxfAs11UkDppFramework::CreateItem(uint16_t tag, uint16_t length) {
    CMxfMetadataItem* item = MxfCreateFrameworkItem(primer, tag, kDppItems, kDppCount);
    return item != nullptr ? item : CMxfMetadataSet::CreateItem(tag, length);
}

MxfUL CMxfAs11UkDppFramework::GetScheme() {
    return DM_AS_11_UKDPP_SCHEME;
}

MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetProductionNumber, RObject<CString>, kProductionNumber,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetProductionNumber, CString*, kProductionNumber,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetSynopsis, RObject<CString>, kSynopsis, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetSynopsis, CString*, kSynopsis, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetOriginator, RObject<CString>, kOriginator, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetOriginator, CString*, kOriginator, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetCopyrightYear, unsigned short, kCopyrightYear,
                   GetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetCopyrightYear, unsigned short, kCopyrightYear,
                   SetUInt16ItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetOtherIdentifier, RObject<CString>, kOtherIdentifier,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetOtherIdentifier, CString*, kOtherIdentifier, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetOtherIdentifierType, RObject<CString>, kOtherIdentifierType,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetOtherIdentifierType, CString*, kOtherIdentifierType,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetGenre, RObject<CString>, kGenre, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetGenre, CString*, kGenre, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetDistributor, RObject<CString>, kDistributor, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetDistributor, CString*, kDistributor, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetPictureRatio, MxfRational, kPictureRatio, GetRationalItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetPictureRatio, MxfRational, kPictureRatio, SetRationalItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, Get3D, bool, kThreeD, GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, Set3D, bool, kThreeD, SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, Get3DType, unsigned char, kThreeDType, GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, Set3DType, unsigned char, kThreeDType, SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetProductPlacement, bool, kProductPlacement, GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetProductPlacement, bool, kProductPlacement, SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetPsePass, unsigned char, kPsePass, GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetPsePass, unsigned char, kPsePass, SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetPseManufacturer, RObject<CString>, kPseManufacturer,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetPseManufacturer, CString*, kPseManufacturer, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetPseVersion, RObject<CString>, kPseVersion, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetPseVersion, CString*, kPseVersion, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetVideoComments, RObject<CString>, kVideoComments,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetVideoComments, CString*, kVideoComments, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetSecondaryAudioLanguage, RObject<CString>,
                   kSecondaryAudioLanguage, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetSecondaryAudioLanguage, CString*, kSecondaryAudioLanguage,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetTertiaryAudioLanguage, RObject<CString>, kTertiaryAudioLanguage,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetTertiaryAudioLanguage, CString*, kTertiaryAudioLanguage,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetAudioLoudnessStandard, unsigned char, kAudioLoudnessStandard,
                   GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetAudioLoudnessStandard, unsigned char, kAudioLoudnessStandard,
                   SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetAudioComments, RObject<CString>, kAudioComments,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetAudioComments, CString*, kAudioComments, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetLineUpStart, long long, kLineUpStart, GetInt64ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetLineUpStart, long long, kLineUpStart, SetInt64ItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetIdentClockStart, long long, kIdentClockStart, GetInt64ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetIdentClockStart, long long, kIdentClockStart, SetInt64ItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetTotalNumberOfParts, unsigned short, kTotalNumberOfParts,
                   GetUInt16ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetTotalNumberOfParts, unsigned short, kTotalNumberOfParts,
                   SetUInt16ItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetTotalProgrammeDuration, long long, kTotalProgrammeDuration,
                   GetInt64ItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetTotalProgrammeDuration, long long, kTotalProgrammeDuration,
                   SetInt64ItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetAudioDescriptionPresent, bool, kAudioDescriptionPresent,
                   GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetAudioDescriptionPresent, bool, kAudioDescriptionPresent,
                   SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetAudioDescriptionType, unsigned char, kAudioDescriptionType,
                   GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetAudioDescriptionType, unsigned char, kAudioDescriptionType,
                   SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetOpenCaptionsPresent, bool, kOpenCaptionsPresent,
                   GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetOpenCaptionsPresent, bool, kOpenCaptionsPresent,
                   SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetOpenCaptionsType, unsigned char, kOpenCaptionsType,
                   GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetOpenCaptionsType, unsigned char, kOpenCaptionsType,
                   SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetOpenCaptionsLanguage, RObject<CString>, kOpenCaptionsLanguage,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetOpenCaptionsLanguage, CString*, kOpenCaptionsLanguage,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetSigningPresent, unsigned char, kSigningPresent,
                   GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetSigningPresent, unsigned char, kSigningPresent,
                   SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetSignLanguage, unsigned char, kSignLanguage, GetByteItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetSignLanguage, unsigned char, kSignLanguage, SetByteItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetCompletionDate, MxfTimestamp, kCompletionDate,
                   GetTimestampItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetCompletionDate, MxfTimestamp, kCompletionDate,
                   SetTimestampItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetTextlessElementsExist, bool, kTextlessElementsExist,
                   GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetTextlessElementsExist, bool, kTextlessElementsExist,
                   SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetProgrammeHasText, bool, kProgrammeHasText, GetBooleanItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetProgrammeHasText, bool, kProgrammeHasText, SetBooleanItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetProgrammeTextLanguage, RObject<CString>, kProgrammeTextLanguage,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetProgrammeTextLanguage, CString*, kProgrammeTextLanguage,
                   SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetContactEmail, RObject<CString>, kContactEmail,
                   GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetContactEmail, CString*, kContactEmail, SetStringItemValue)
MXF_DYNAMIC_GETTER(CMxfAs11UkDppFramework, GetContactTelephoneNumber, RObject<CString>,
                   kContactTelephoneNumber, GetStringItemValue)
MXF_DYNAMIC_SETTER(CMxfAs11UkDppFramework, SetContactTelephoneNumber, CString*, kContactTelephoneNumber,
                   SetStringItemValue)

} // namespace Orvelle::Kiv
