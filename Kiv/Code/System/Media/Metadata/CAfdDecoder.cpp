#include "Media/Metadata/CAfdDecoder.h"

#include "CBinaryReader.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/CMetadata.h"
#include "Media/Metadata/CA53UserData.h"
#include "Media/Metadata/CAfdBarMetadata.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kAfdType = FourCharCode("afd ");

// Enough for any carriage form here; longer input is not AFD data.
constexpr size_t kMaxInput = 64;

CByteArray* bytes_of(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length == 0 || length > kMaxInput) return nullptr;
    return new CByteArray(bytes, static_cast<int>(length));
}

} // namespace

bool CAfdDecoder::IsDefined(ACTIVE_FORMAT_TYPE format) {
    switch (format) {
    case Box16x9Top:
    case Box14x9Top:
    case BoxWiderThan16x9:
    case FullFrame:
    case Centre4x3:
    case Centre16x9:
    case Centre14x9:
    case Centre4x3Protect14x9:
    case Centre16x9Protect14x9:
    case Centre16x9Protect4x3:
        return true;
    default:
        return false;
    }
}

bool CAfdDecoder::Decode(CMetadataElement* element, ACTIVE_FORMAT_TYPE& format) {
    if (element == nullptr) return false;
    if (element->GetType() == kAfdType) {
        format = static_cast<CAfdMetadata*>(element)->GetActiveFormat();
        return true;
    }
    CMetadataElement* found = nullptr;
    if (element->Extract(kAfdType, found) < 0 || found == nullptr) return false;
    RObject<CMetadataElement> held = found;
    if (held->GetType() != kAfdType) return false;
    format = static_cast<CAfdMetadata*>(held.ObjectPointer())->GetActiveFormat();
    return true;
}

bool CAfdDecoder::Decode(const CMetadata* metadata, ACTIVE_FORMAT_TYPE& format) {
    if (metadata == nullptr) return false;
    const int count = metadata->GetElementCount();
    for (int i = 0; i < count; ++i) {
        RObject<CMetadataElement> element = metadata->GetElementAt(i);
        if (Decode(element.ObjectPointer(), format)) return true;
    }
    return false;
}

bool CAfdDecoder::DecodeUserData(const uint8_t* bytes, size_t length, ACTIVE_FORMAT_TYPE& format) {
    RObject<CByteArray> array = bytes_of(bytes, length);
    if (array == nullptr) return false;
    RObject<CMemoryStream> stream = new CMemoryStream(array.ObjectPointer());
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian);
    RObject<CA53AfdUserData> userData = new CA53AfdUserData();
    if (userData->ReadUserData(reader.ObjectPointer(), static_cast<int>(length)) < 0) return false;
    return Decode(userData.ObjectPointer(), format);
}

bool CAfdDecoder::DecodeAncillaryData(const uint8_t* bytes, size_t length, ACTIVE_FORMAT_TYPE& format) {
    RObject<CByteArray> array = bytes_of(bytes, length);
    if (array == nullptr) return false;
    // A payload cut short ends before its bar data and is not trusted.
    RObject<CAfdBarMetadata> payload = new CAfdBarMetadata();
    if (payload->Read(array.ObjectPointer()) < 0) return false;
    return Decode(payload.ObjectPointer(), format);
}

} // namespace Orvelle::Kiv
