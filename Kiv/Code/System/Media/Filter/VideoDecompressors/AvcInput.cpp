#include "Media/Filter/VideoDecompressors/AvcInput.h"

#include "CByteArray.h"
#include "CList.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Video/VideoFormat.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

CMpeg4AvcProperties* OwnExtension(const CVideoProperties* properties) {
    RObject<CMediaPropertiesExtension> own(properties->GetExtension(CMpeg4AvcProperties::TypeId));
    return AddReference(dynamic_cast<CMpeg4AvcProperties*>(own.ObjectPointer()));
}

// The record of the decoder-specific bytes: 0 and null without any.
int ReadRecord(const CVideoProperties* properties, CMpeg4AvcDecoderConfiguration*& out) {
    out = nullptr;
    RObject<CMediaPropertiesExtension> extension(
        properties->GetExtension(CDecoderSpecificProperties::TypeId));
    auto* specific = dynamic_cast<CDecoderSpecificProperties*>(extension.ObjectPointer());
    CByteArray* info = nullptr;
    if (specific == nullptr || specific->GetDecoderSpecificInfo(info) < 0 || info == nullptr)
        return RESULT_OK;
    RObject<CByteArray> bytes(info);
    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    const int result = record->Read(bytes);
    if (result < 0) return result;
    out = record.SafeAcquire();
    return RESULT_OK;
}

struct UnitBytes {
    const uint8_t* data;
    int size;
    unsigned char Type() const { return data[0] & 0x1F; }
};

// Entry 0 of the record's SPS (7) or PPS (8) as unit bytes; held keeps them alive.
int ParameterSetBytes(CMpeg4AvcDecoderConfiguration* configuration, unsigned char type,
                      RObject<CByteArray>& held, UnitBytes& out) {
    const int result = type == 7 ? configuration->GetSequenceParameterSet(0, *&held)
                                 : configuration->GetPictureParameterSet(0, *&held);
    if (result < 0) return result;
    if (held == nullptr) return RESULT_ARGUMENT_NULL;
    if (held->GetLength() < 1 || held->GetLength() > CMpeg4AvcNalUnit::MaximumLength)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = {held->GetData(), held->GetLength()};
    return RESULT_OK;
}

// Plain length-prefixed sample bytes written straight into the other framing (or
// the same one): the units are read where they lie and copied once, into out.
// The result, bytes and errors alike, is that of parsing the bytes into an access
// unit and writing its units out (the general path below), which the tests
// compare it with.
int RewritePrefixed(const uint8_t* data, int end, CMpeg4AvcDecoderConfiguration* configuration,
                    unsigned canonicalFormat, bool parameterSets, std::vector<uint8_t>& out) {
    const int prefixSize = configuration->GetNalUnitLengthSize();
    if (prefixSize < 0 || prefixSize > 4) return RESULT_NOT_SUPPORTED;
    std::vector<UnitBytes> units;
    units.reserve(16);
    bool delimiter = false, sps = false, pps = false;
    for (int offset = 0; offset < end;) {
        if (end - offset < prefixSize) return RESULT_END_OF_STREAM;
        uint32_t size = 0;
        for (int i = 0; i < prefixSize; ++i)
            size = (size << 8) | data[offset + i];
        offset += prefixSize;
        if (size < 1 || size > uint32_t(CMpeg4AvcNalUnit::MaximumLength)) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (size > uint32_t(end - offset)) return RESULT_END_OF_STREAM;
        const UnitBytes unit{data + offset, int(size)};
        offset += int(size);
        // The first delimiter is the access unit's own and is not written; a second is kept.
        if (unit.Type() == 9 && !delimiter) {
            delimiter = true;
            continue;
        }
        sps = sps || unit.Type() == 7;
        pps = pps || unit.Type() == 8;
        units.push_back(unit);
    }
    RObject<CByteArray> spsBytes, ppsBytes;
    UnitBytes sets[2];
    int setCount = 0;
    if (parameterSets && !sps) {
        const int result = ParameterSetBytes(configuration, 7, spsBytes, sets[setCount]);
        if (result < 0) return result;
        ++setCount;
    }
    if (parameterSets && !pps) {
        const int result = ParameterSetBytes(configuration, 8, ppsBytes, sets[setCount]);
        if (result < 0) return result;
        ++setCount;
    }
    const bool annexB = canonicalFormat == FourCharCode("h264");
    if (!annexB && canonicalFormat != FourCharCode("avc1")) return RESULT_NOT_SUPPORTED;
    // Annex B: four-byte start codes on the first unit and on parameter sets and
    // delimiters, three bytes elsewhere.
    auto codeSize = [&](const UnitBytes& unit, bool first) {
        if (!annexB) return prefixSize;
        const unsigned char type = unit.Type();
        return first || type == 7 || type == 8 || type == 9 ? 4 : 3;
    };
    int64_t total = 0;
    for (int i = 0; i < setCount; ++i)
        total += codeSize(sets[i], i == 0) + sets[i].size;
    for (size_t i = 0; i < units.size(); ++i)
        total += codeSize(units[i], setCount == 0 && i == 0) + units[i].size;
    if (total > 0x7FFFFFFF) return RESULT_OVERFLOW;
    out.clear();
    out.reserve(size_t(total));
    auto put = [&](const UnitBytes& unit, bool first) {
        const int code = codeSize(unit, first);
        uint8_t head[4];
        if (annexB) {
            static constexpr uint8_t longCode[4] = {0, 0, 0, 1};
            std::memcpy(head, longCode + 4 - code, size_t(code));
        } else {
            for (int i = 0; i < code; ++i)
                head[i] = uint8_t(uint32_t(unit.size) >> (8 * (code - 1 - i)));
        }
        out.insert(out.end(), head, head + code);
        out.insert(out.end(), unit.data, unit.data + unit.size);
    };
    for (int i = 0; i < setCount; ++i)
        put(sets[i], i == 0);
    for (size_t i = 0; i < units.size(); ++i)
        put(units[i], setCount == 0 && i == 0);
    return RESULT_OK;
}

} // namespace

CMpeg4AvcDecoderConfiguration* GetAvcConfiguration(const CVideoProperties* properties) {
    if (properties == nullptr) return nullptr;
    RObject<CMpeg4AvcProperties> own(OwnExtension(properties));
    if (own != nullptr) return own->GetDecoderConfiguration();
    CMpeg4AvcDecoderConfiguration* record = nullptr;
    return ReadRecord(properties, record) < 0 ? nullptr : record;
}

int GetAvcProperties(const CVideoProperties* properties, CMpeg4AvcProperties*& out) {
    out = nullptr;
    if (properties == nullptr) return RESULT_OK;
    if ((out = OwnExtension(properties)) != nullptr) return RESULT_OK;
    RObject<CMpeg4AvcDecoderConfiguration> record;
    const int result = ReadRecord(properties, *&record);
    if (result < 0 || record == nullptr) return result;
    if (CMpeg4AvcProperties::Create(record, out) >= 0) return RESULT_OK;
    // A record without a readable SPS still names the profile and length size.
    out = new CMpeg4AvcProperties(record, nullptr, nullptr);
    return RESULT_OK;
}

int RewriteAvcSample(CVideoSample* sample, unsigned int sampleFormat,
                     CMpeg4AvcDecoderConfiguration* configuration, unsigned int format, bool parameterSets,
                     std::vector<uint8_t>& out) {
    if (sample == nullptr || configuration == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    RObject<CMpeg4AvcAccessUnit> held;
    if (auto* parsed = dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer())) {
        held = parsed->GetAccessUnit();
    } else {
        RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
        const int length = locked != nullptr ? locked->GetLength() : 0;
        if (length > 0 && locked->GetData() == nullptr) return RESULT_ERROR;
        if (VideoFormat::GetCanonicalFormat(sampleFormat) == FourCharCode("avc1"))
            return RewritePrefixed(length > 0 ? locked->GetData() : nullptr, length > 0 ? length : 0,
                                   configuration, VideoFormat::GetCanonicalFormat(format), parameterSets,
                                   out);
        RObject<CByteArray> bytes(new CByteArray(length > 0 ? length : 0));
        if (length > 0) std::memcpy(bytes->GetData(), locked->GetData(), size_t(length));
        RObject<CMpeg4AvcDataReference> made;
        const int result = CMpeg4AvcDataReference::Create(sampleFormat, configuration, bytes, *&made);
        if (result < 0) return result;
        held = made->GetAccessUnit();
    }
    if (held == nullptr) return RESULT_NULL_POINTER;
    // The same NAL units without the delimiter, leaving the sample's own unit untouched.
    RObject<CMpeg4AvcAccessUnit> bare(new CMpeg4AvcAccessUnit());
    RObject<CList<CMpeg4AvcNalUnit>> units(held->GetNalUnits());
    RObject<CList<CMpeg4AvcNalUnit>> listed(bare->GetNalUnits());
    int result = listed->AddRange(units);
    if (result < 0) return result;
    RObject<CMpeg4AvcDataReference> source(new CMpeg4AvcDataReference(bare));
    RObject<CMemoryDataReference> written;
    if ((result = source->ToDataReference(format, configuration, false, parameterSets, *&written)) < 0)
        return result;
    RObject<CLockedDataReference> view(new CLockedDataReference(written));
    const int length = view->GetLength();
    if (length > 0 && view->GetData() == nullptr) return RESULT_ERROR;
    out.assign(view->GetData(), view->GetData() + (length > 0 ? length : 0));
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
