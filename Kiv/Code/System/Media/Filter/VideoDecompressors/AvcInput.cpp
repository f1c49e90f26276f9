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
