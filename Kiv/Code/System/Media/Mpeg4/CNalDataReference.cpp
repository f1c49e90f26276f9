#include "Media/Mpeg4/CNalDataReference.h"

#include "CByteArray.h"
#include "Media/CBufferDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// What tells the two codecs apart: their formats, their parameter sets and
// the names of their access units' readers and writers.
template <typename Unit> struct NalCodec;

template <> struct NalCodec<CMpeg4AvcAccessUnit> {
    using NalUnit = CMpeg4AvcNalUnit;
    using Record = CMpeg4AvcDecoderConfiguration;
    using Properties = CMpeg4AvcProperties;
    static constexpr uint32_t Prefixed = FourCharCode("avc1");
    static constexpr uint32_t AnnexB = FourCharCode("h264");
    // SPS and PPS, in the order they go in front.
    static constexpr unsigned char ParameterSets[] = {7, 8};

    static int ParameterSet(Record* record, unsigned char type, CByteArray*& out) {
        return type == 7 ? record->GetSequenceParameterSet(0, out) : record->GetPictureParameterSet(0, out);
    }
    static int WriteDelimiter(NalUnit* unit) {
        CMpeg4AvcAccessUnitDelimiter writer;
        writer.SetPrimaryPictureType(2);
        return writer.Write(unit);
    }
    static int AnnexBLength(const CMpeg4AvcAccessUnit* unit) { return unit->GetH264Length(); }
    static int ReadAnnexB(CMpeg4AvcAccessUnit* unit, CByteArray* bytes, int length) {
        return unit->ReadH264(bytes, length);
    }
    static int WriteAnnexB(const CMpeg4AvcAccessUnit* unit, CByteArray* bytes) {
        return unit->WriteH264(bytes);
    }
    static int PrefixedLength(const CMpeg4AvcAccessUnit* unit, int size) { return unit->GetAvc1Length(size); }
    static int ReadPrefixed(CMpeg4AvcAccessUnit* unit, int size, CByteArray* bytes, int length) {
        return unit->ReadAvc1(size, bytes, length);
    }
    static int WritePrefixed(const CMpeg4AvcAccessUnit* unit, int size, CByteArray* bytes) {
        return unit->WriteAvc1(size, bytes);
    }
};

template <> struct NalCodec<CMpegHevcAccessUnit> {
    using NalUnit = CMpegHevcNalUnit;
    using Record = CMpegHevcDecoderConfiguration;
    using Properties = CMpegHevcProperties;
    static constexpr uint32_t Prefixed = FourCharCode("hvc1");
    static constexpr uint32_t AnnexB = FourCharCode("h265");
    // VPS, SPS and PPS, in the order they go in front.
    static constexpr unsigned char ParameterSets[] = {32, 33, 34};

    static int ParameterSet(Record* record, unsigned char type, CByteArray*& out) {
        return type == 32   ? record->GetVideoParameterSet(0, out)
               : type == 33 ? record->GetSequenceParameterSet(0, out)
                            : record->GetPictureParameterSet(0, out);
    }
    static int WriteDelimiter(NalUnit* unit) {
        CMpegHevcAccessUnitDelimiter writer;
        writer.SetPictureType(2);
        return writer.Write(unit);
    }
    static int AnnexBLength(const CMpegHevcAccessUnit* unit) { return unit->GetH265Length(); }
    static int ReadAnnexB(CMpegHevcAccessUnit* unit, CByteArray* bytes, int length) {
        return unit->ReadH265(bytes, length);
    }
    static int WriteAnnexB(const CMpegHevcAccessUnit* unit, CByteArray* bytes) {
        return unit->WriteH265(bytes);
    }
    static int PrefixedLength(const CMpegHevcAccessUnit* unit, int size) { return unit->GetHvc1Length(size); }
    static int ReadPrefixed(CMpegHevcAccessUnit* unit, int size, CByteArray* bytes, int length) {
        return unit->ReadHvc1(size, bytes, length);
    }
    static int WritePrefixed(const CMpegHevcAccessUnit* unit, int size, CByteArray* bytes) {
        return unit->WriteHvc1(size, bytes);
    }
};

// Entry 0 of the record's sets of that type, as a new NAL unit.
template <typename Unit>
int ParameterSetUnit(typename NalCodec<Unit>::Record* configuration, unsigned char type,
                     RObject<typename NalCodec<Unit>::NalUnit>& out) {
    using Codec = NalCodec<Unit>;
    if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes;
    int result = Codec::ParameterSet(configuration, type, *&bytes);
    if (result < 0) return result;
    RObject<typename Codec::NalUnit> unit(new typename Codec::NalUnit());
    if ((result = unit->SetBuffer(bytes)) < 0) return result;
    out = unit;
    return RESULT_OK;
}

// Samples of the codec's properties become parsed access units (CMemoryDataReference::Create).
template <typename Self, typename Unit>
int MakeAccessUnit(unsigned format, CObject* configuration, CByteArray* array, CMemoryDataReference*& out) {
    Self* made = nullptr;
    const int result =
        Self::Create(format, dynamic_cast<typename NalCodec<Unit>::Record*>(configuration), array, made);
    out = made;
    return result;
}

template <typename Unit> CObject* ConfigurationOf(CObject* extension) {
    auto* properties = dynamic_cast<typename NalCodec<Unit>::Properties*>(extension);
    return properties != nullptr ? properties->GetDecoderConfiguration() : nullptr;
}

template <typename Self, typename Unit> void RegisterMaker() {
    using Codec = NalCodec<Unit>;
    CMemoryDataReference::RegisterAccessUnitMaker(Codec::AnnexB, MakeAccessUnit<Self, Unit>,
                                                  Codec::Properties::TypeId, ConfigurationOf<Unit>);
}

const bool registered = [] {
    RegisterMaker<CMpeg4AvcDataReference, CMpeg4AvcAccessUnit>();
    RegisterMaker<CMpegHevcDataReference, CMpegHevcAccessUnit>();
    return true;
}();

} // namespace

template <typename Self, typename Unit, typename Record>
CNalDataReference<Self, Unit, Record>::CNalDataReference(Unit* unit)
    : CAccessUnitDataReference(Self::TypeId), unit(AddReference(unit)) {}

template <typename Self, typename Unit, typename Record>
CNalDataReference<Self, Unit, Record>::~CNalDataReference() {
    ReleaseReference(unit);
}

template <typename Self, typename Unit, typename Record>
bool CNalDataReference<Self, Unit, Record>::IsType(uint32_t type) {
    return type == Self::TypeId || CAccessUnitDataReference::IsType(type);
}

template <typename Self, typename Unit, typename Record>
int CNalDataReference<Self, Unit, Record>::Create(CByteArray* bytes, Self*& out) {
    return Create(bytes, bytes != nullptr ? bytes->GetLength() : 0, out);
}

template <typename Self, typename Unit, typename Record>
int CNalDataReference<Self, Unit, Record>::Create(CByteArray* bytes, int length, Self*& out) {
    RObject<Unit> accessUnit(new Unit());
    out = new Self(accessUnit);
    const int result = NalCodec<Unit>::ReadAnnexB(accessUnit, bytes, length);
    return result < 0 ? result : RESULT_OK;
}

template <typename Self, typename Unit, typename Record>
int CNalDataReference<Self, Unit, Record>::Create(unsigned int format, Record* configuration,
                                                  CByteArray* bytes, Self*& out) {
    return Create(format, configuration, bytes, bytes != nullptr ? bytes->GetLength() : 0, out);
}

template <typename Self, typename Unit, typename Record>
int CNalDataReference<Self, Unit, Record>::Create(unsigned int format, Record* configuration,
                                                  CByteArray* bytes, int length, Self*& out) {
    using Codec = NalCodec<Unit>;
    RObject<Unit> accessUnit(new Unit());
    out = new Self(accessUnit);
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    int result = RESULT_NOT_SUPPORTED;
    if (canonical == Codec::Prefixed) {
        if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
        result = Codec::ReadPrefixed(accessUnit, configuration->GetNalUnitLengthSize(), bytes, length);
    } else if (canonical == Codec::AnnexB) {
        result = Codec::ReadAnnexB(accessUnit, bytes, length);
    }
    return result < 0 ? result : RESULT_OK;
}

template <typename Self, typename Unit, typename Record>
Unit* CNalDataReference<Self, Unit, Record>::GetAccessUnit() const {
    return AddReference(unit);
}

template <typename Self, typename Unit, typename Record> int CNalDataReference<Self, Unit, Record>::Lock() {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    const int locked = CAccessUnitDataReference::Lock();
    if (locked < 0) return locked;
    SetAssembled(nullptr);
    const int length = NalCodec<Unit>::AnnexBLength(unit);
    if (length < 0) return length;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int result = NalCodec<Unit>::WriteAnnexB(unit, bytes);
    if (result < 0) return result;
    SetAssembled(bytes);
    return RESULT_OK;
}

template <typename Self, typename Unit, typename Record>
int CNalDataReference<Self, Unit, Record>::GetLength() const {
    const int assembled = CAccessUnitDataReference::GetLength();
    if (IsLocked() && GetData() != nullptr) return assembled;
    if (unit == nullptr) return 0;
    const int length = NalCodec<Unit>::AnnexBLength(unit);
    return length < 0 ? 0 : length;
}

template <typename Self, typename Unit, typename Record>
int CNalDataReference<Self, Unit, Record>::ToDataReference(unsigned int format, Record* configuration,
                                                           bool addDelimiter, bool addParameterSets,
                                                           CMemoryDataReference*& out) const {
    using Codec = NalCodec<Unit>;
    using NalUnit = typename Codec::NalUnit;
    if (unit == nullptr) return RESULT_NULL_POINTER;
    RObject<Unit> output(new Unit());
    RObject<NalUnit> delimiter(unit->GetAccessUnitDelimiter());
    int result = RESULT_OK;
    if (delimiter == nullptr && addDelimiter) {
        delimiter = new NalUnit();
        if ((result = Codec::WriteDelimiter(delimiter)) < 0) return result;
    }
    if ((result = output->SetAccessUnitDelimiter(delimiter)) < 0) return result;
    for (unsigned char type : Codec::ParameterSets) {
        if (!addParameterSets || unit->ContainsNalUnit(type)) continue;
        RObject<NalUnit> set;
        if ((result = ParameterSetUnit<Unit>(configuration, type, set)) < 0) return result;
        if ((result = output->AddNalUnit(set)) < 0) return result;
    }
    RObject<CList<NalUnit>> held(unit->GetNalUnits());
    RObject<CList<NalUnit>> listed(output->GetNalUnits());
    // Listed directly: a second delimiter stays in the list, as it was held.
    if ((result = listed->AddRange(held)) < 0) return result;
    const unsigned canonical = VideoFormat::GetCanonicalFormat(format);
    RObject<CByteArray> bytes;
    if (canonical == Codec::Prefixed) {
        if (configuration == nullptr) return RESULT_ARGUMENT_NULL;
        const int size = configuration->GetNalUnitLengthSize();
        const int length = Codec::PrefixedLength(output, size);
        if (length < 0) return length;
        bytes = new CByteArray(length);
        result = Codec::WritePrefixed(output, size, bytes);
    } else if (canonical == Codec::AnnexB) {
        const int length = Codec::AnnexBLength(output);
        if (length < 0) return length;
        bytes = new CByteArray(length);
        result = Codec::WriteAnnexB(output, bytes);
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    if (result < 0) return result;
    out = new CBufferDataReference(bytes);
    return RESULT_OK;
}

template class CNalDataReference<CMpeg4AvcDataReference, CMpeg4AvcAccessUnit, CMpeg4AvcDecoderConfiguration>;
template class CNalDataReference<CMpegHevcDataReference, CMpegHevcAccessUnit, CMpegHevcDecoderConfiguration>;

} // namespace Orvelle::Kiv
