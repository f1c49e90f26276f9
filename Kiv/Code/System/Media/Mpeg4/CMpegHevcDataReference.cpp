#include "Media/Mpeg4/CMpegHevcDataReference.h"

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kHvc1 = FourCharCode("hvc1");
constexpr uint32_t kH265 = FourCharCode("h265");

// Entry 0 of the record's sets of that type, as a new NAL unit.
int ParameterSetUnit(CMpegHevcDecoderConfiguration* configuration, unsigned char type,
                     RObject<CMpegHevcNalUnit>& out) {
    if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
    CByteArray* found = nullptr;
    int result = type == 32   ? configuration->GetVideoParameterSet(0, found)
                 : type == 33 ? configuration->GetSequenceParameterSet(0, found)
                              : configuration->GetPictureParameterSet(0, found);
    RObject<CByteArray> bytes(found);
    if (result < 0) return result;
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    if ((result = unit->SetBuffer(bytes.ObjectPointer())) < 0) return result;
    out = unit;
    return RESULT_OK;
}

// Samples of H.265 properties become parsed access units (CMemoryDataReference::Create).
int MakeAccessUnit(unsigned format, CObject* configuration, CByteArray* array, CMemoryDataReference*& out) {
    CMpegHevcDataReference* made = nullptr;
    const int result = CMpegHevcDataReference::Create(
        format, dynamic_cast<CMpegHevcDecoderConfiguration*>(configuration), array, made);
    out = made;
    return result;
}

CObject* ConfigurationOf(CObject* extension) {
    auto* properties = dynamic_cast<CMpegHevcProperties*>(extension);
    return properties != nullptr ? properties->GetDecoderConfiguration() : nullptr;
}

const bool registered = [] {
    CMemoryDataReference::RegisterAccessUnitMaker(kH265, MakeAccessUnit, CMpegHevcProperties::TypeId,
                                                  ConfigurationOf);
    return true;
}();

} // namespace

CMpegHevcDataReference::CMpegHevcDataReference(CMpegHevcAccessUnit* unit)
    : CAccessUnitDataReference(TypeId), unit(AddReference(unit)) {}

CMpegHevcDataReference::~CMpegHevcDataReference() {
    ReleaseReference(unit);
}

bool CMpegHevcDataReference::IsType(uint32_t type) {
    return type == TypeId || CAccessUnitDataReference::IsType(type);
}

int CMpegHevcDataReference::Create(CByteArray* bytes, CMpegHevcDataReference*& out) {
    return Create(bytes, bytes != nullptr ? bytes->GetLength() : 0, out);
}

int CMpegHevcDataReference::Create(CByteArray* bytes, int length, CMpegHevcDataReference*& out) {
    RObject<CMpegHevcAccessUnit> accessUnit(new CMpegHevcAccessUnit());
    out = new CMpegHevcDataReference(accessUnit.ObjectPointer());
    const int result = accessUnit->ReadH265(bytes, length);
    return result < 0 ? result : RESULT_OK;
}

int CMpegHevcDataReference::Create(unsigned int format, CMpegHevcDecoderConfiguration* configuration,
                                   CByteArray* bytes, CMpegHevcDataReference*& out) {
    return Create(format, configuration, bytes, bytes != nullptr ? bytes->GetLength() : 0, out);
}

int CMpegHevcDataReference::Create(unsigned int format, CMpegHevcDecoderConfiguration* configuration,
                                   CByteArray* bytes, int length, CMpegHevcDataReference*& out) {
    RObject<CMpegHevcAccessUnit> accessUnit(new CMpegHevcAccessUnit());
    out = new CMpegHevcDataReference(accessUnit.ObjectPointer());
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    int result = RESULT_NOT_SUPPORTED;
    if (canonical == kHvc1) {
        if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
        result = accessUnit->ReadHvc1(configuration->GetNalUnitLengthSize(), bytes, length);
    } else if (canonical == kH265) {
        result = accessUnit->ReadH265(bytes, length);
    }
    return result < 0 ? result : RESULT_OK;
}

CMpegHevcAccessUnit* CMpegHevcDataReference::GetAccessUnit() const {
    return AddReference(unit);
}

int CMpegHevcDataReference::Lock() {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int locked = CAccessUnitDataReference::Lock();
    if (locked < 0) return locked;
    SetAssembled(nullptr);
    const int length = unit->GetH265Length();
    if (length < 0) return length;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = unit->WriteH265(bytes.ObjectPointer());
    if (result < 0) return result;
    SetAssembled(bytes.ObjectPointer());
    return RESULT_OK;
}

int CMpegHevcDataReference::GetLength() const {
    const int assembled = CAccessUnitDataReference::GetLength();
    if (IsLocked() && GetData() != nullptr) return assembled;
    if (unit == nullptr) return 0;
    const int length = unit->GetH265Length();
    return length < 0 ? 0 : length;
}

int CMpegHevcDataReference::ToDataReference(unsigned int format, CMpegHevcDecoderConfiguration* configuration,
                                            bool addDelimiter, bool addParameterSets,
                                            CMemoryDataReference*& out) const {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    RObject<CMpegHevcAccessUnit> output(new CMpegHevcAccessUnit());
    RObject<CMpegHevcNalUnit> delimiter(unit->GetAccessUnitDelimiter());
    int result = RESULT_OK;
    if (delimiter == nullptr && addDelimiter) {
        CMpegHevcAccessUnitDelimiter writer;
        writer.SetPictureType(2);
        delimiter = new CMpegHevcNalUnit();
        if ((result = writer.Write(delimiter.ObjectPointer())) < 0) return result;
    }
    if ((result = output->SetAccessUnitDelimiter(delimiter.ObjectPointer())) < 0) return result;
    for (unsigned char type :
         {static_cast<unsigned char>(32), static_cast<unsigned char>(33), static_cast<unsigned char>(34)}) {
        if (!addParameterSets || unit->ContainsNalUnit(type)) continue;
        RObject<CMpegHevcNalUnit> set;
        if ((result = ParameterSetUnit(configuration, type, set)) < 0) return result;
        if ((result = output->AddNalUnit(set.ObjectPointer())) < 0) return result;
    }
    RObject<CList<CMpegHevcNalUnit>> held(unit->GetNalUnits());
    RObject<CList<CMpegHevcNalUnit>> listed(output->GetNalUnits());
    if ((result = listed->AddRange(held.ObjectPointer())) < 0) return result;
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    RObject<CByteArray> bytes;
    if (canonical == kHvc1) {
        if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
        const int size = configuration->GetNalUnitLengthSize();
        const int length = output->GetHvc1Length(size);
        if (length < 0) return length;
        bytes = new CByteArray(length);
        result = output->WriteHvc1(size, bytes.ObjectPointer());
    } else if (canonical == kH265) {
        const int length = output->GetH265Length();
        if (length < 0) return length;
        bytes = new CByteArray(length);
        result = output->WriteH265(bytes.ObjectPointer());
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    if (result < 0) return result;
    out = new CBufferDataReference(bytes.ObjectPointer());
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
