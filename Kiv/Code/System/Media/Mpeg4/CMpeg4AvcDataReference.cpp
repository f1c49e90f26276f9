#include "Media/Mpeg4/CMpeg4AvcDataReference.h"

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kAvc1 = FourCharCode("avc1");
constexpr uint32_t kH264 = FourCharCode("h264");

// The parameter set of that type from the record, as a new NAL unit.
int ParameterSetUnit(CMpeg4AvcDecoderConfiguration* configuration, unsigned char type,
                     RObject<CMpeg4AvcNalUnit>& out) {
    if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes;
    int result = type == 7 ? configuration->GetSequenceParameterSet(0, *&bytes)
                           : configuration->GetPictureParameterSet(0, *&bytes);
    if (result < 0) return result;
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    if ((result = unit->SetBuffer(bytes)) < 0) return result;
    out = unit;
    return RESULT_OK;
}

// Samples of H.264 properties become parsed access units (CMemoryDataReference::Create).
int MakeAccessUnit(unsigned format, CObject* configuration, CByteArray* array, CMemoryDataReference*& out) {
    CMpeg4AvcDataReference* made = nullptr;
    const int result = CMpeg4AvcDataReference::Create(
        format, dynamic_cast<CMpeg4AvcDecoderConfiguration*>(configuration), array, made);
    out = made;
    return result;
}

CObject* ConfigurationOf(CObject* extension) {
    auto* properties = dynamic_cast<CMpeg4AvcProperties*>(extension);
    return properties != nullptr ? properties->GetDecoderConfiguration() : nullptr;
}

const bool registered = [] {
    CMemoryDataReference::RegisterAccessUnitMaker(kH264, MakeAccessUnit, CMpeg4AvcProperties::TypeId,
                                                  ConfigurationOf);
    return true;
}();

} // namespace

CMpeg4AvcDataReference::CMpeg4AvcDataReference(CMpeg4AvcAccessUnit* unit)
    : CAccessUnitDataReference(TypeId), unit(AddReference(unit)) {}

CMpeg4AvcDataReference::~CMpeg4AvcDataReference() {
    ReleaseReference(unit);
}

bool CMpeg4AvcDataReference::IsType(uint32_t type) {
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

int CMpeg4AvcDataReference::Create(CByteArray* bytes, CMpeg4AvcDataReference*& out) {
    return Create(bytes, bytes != nullptr ? bytes->GetLength() : 0, out);
}

int CMpeg4AvcDataReference::Create(CByteArray* bytes, int length, CMpeg4AvcDataReference*& out) {
    RObject<CMpeg4AvcAccessUnit> accessUnit(new CMpeg4AvcAccessUnit());
    out = new CMpeg4AvcDataReference(accessUnit);
    return accessUnit->ReadH264(bytes, length);
}

int CMpeg4AvcDataReference::Create(unsigned int format, CMpeg4AvcDecoderConfiguration* configuration,
                                   CByteArray* bytes, CMpeg4AvcDataReference*& out) {
    return Create(format, configuration, bytes, bytes != nullptr ? bytes->GetLength() : 0, out);
}

int CMpeg4AvcDataReference::Create(unsigned int format, CMpeg4AvcDecoderConfiguration* configuration,
                                   CByteArray* bytes, int length, CMpeg4AvcDataReference*& out) {
    RObject<CMpeg4AvcAccessUnit> accessUnit(new CMpeg4AvcAccessUnit());
    out = new CMpeg4AvcDataReference(accessUnit);
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    int result = RESULT_NOT_SUPPORTED;
    if (canonical == kAvc1) {
        if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
        result = accessUnit->ReadAvc1(configuration->GetNalUnitLengthSize(), bytes, length);
    } else if (canonical == kH264) {
        result = accessUnit->ReadH264(bytes, length);
    }
    return result < 0 ? result : RESULT_OK;
}

CMpeg4AvcAccessUnit* CMpeg4AvcDataReference::GetAccessUnit() const {
    return AddReference(unit);
}

int CMpeg4AvcDataReference::Lock() {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int locked = CAccessUnitDataReference::Lock();
    if (locked < 0) return locked;
    SetAssembled(nullptr);
    const int length = unit->GetH264Length();
    if (length < 0) return length;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = unit->WriteH264(bytes);
    if (result < 0) return result;
    SetAssembled(bytes);
    return RESULT_OK;
}

int CMpeg4AvcDataReference::GetLength() const {
    const int assembled = CAccessUnitDataReference::GetLength();
    if (IsLocked() && GetData() != nullptr) return assembled;
    if (unit == nullptr) return 0;
    const int length = unit->GetH264Length();
    return length < 0 ? 0 : length;
}

int CMpeg4AvcDataReference::ToDataReference(unsigned int format, CMpeg4AvcDecoderConfiguration* configuration,
                                            bool addDelimiter, bool addParameterSets,
                                            CMemoryDataReference*& out) const {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    RObject<CMpeg4AvcAccessUnit> output(new CMpeg4AvcAccessUnit());
    RObject<CMpeg4AvcNalUnit> delimiter(unit->GetAccessUnitDelimiter());
    int result = RESULT_OK;
    if (delimiter == nullptr && addDelimiter) {
        CMpeg4AvcAccessUnitDelimiter writer;
        writer.SetPrimaryPictureType(2);
        delimiter = new CMpeg4AvcNalUnit();
        if ((result = writer.Write(delimiter)) < 0) return result;
    }
    if ((result = output->SetAccessUnitDelimiter(delimiter)) < 0) return result;
    for (unsigned char type : {static_cast<unsigned char>(7), static_cast<unsigned char>(8)}) {
        if (!addParameterSets || unit->ContainsNalUnit(type)) continue;
        RObject<CMpeg4AvcNalUnit> set;
        if ((result = ParameterSetUnit(configuration, type, set)) < 0) return result;
        if ((result = output->AddNalUnit(set)) < 0) return result;
    }
    RObject<CList<CMpeg4AvcNalUnit>> held(unit->GetNalUnits());
    RObject<CList<CMpeg4AvcNalUnit>> listed(output->GetNalUnits());
    // Listed directly: a second delimiter stays in the list, as it was held.
    if ((result = listed->AddRange(held)) < 0) return result;
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    RObject<CByteArray> bytes;
    if (canonical == kAvc1) {
        if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
        const int size = configuration->GetNalUnitLengthSize();
        const int length = output->GetAvc1Length(size);
        if (length < 0) return length;
        bytes = new CByteArray(length);
        result = output->WriteAvc1(size, bytes);
    } else if (canonical == kH264) {
        const int length = output->GetH264Length();
        if (length < 0) return length;
        bytes = new CByteArray(length);
        result = output->WriteH264(bytes);
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    if (result < 0) return result;
    out = new CBufferDataReference(bytes);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
