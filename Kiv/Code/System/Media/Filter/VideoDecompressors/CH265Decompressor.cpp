#include "Media/Filter/VideoDecompressors/CH265Decompressor.h"

#include "CByteArray.h"
#include "ComponentCatalogue.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsContextExtension.h"
#include "Media/CGraphicsSurface.h"
#include "Media/CGraphicsSurfaceDataReference.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/AudioCodecResults.h"
#include "Media/Filter/VideoDecompressors/DecompressorFormats.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "ObjectReferences.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// The record of the input's H.265 extension, or null.
CMpegHevcDecoderConfiguration* HevcRecordOf(const CVideoProperties* properties) {
    if (properties == nullptr) return nullptr;
    RObject<CMpegHevcProperties> extension(properties->GetExtension<CMpegHevcProperties>());
    return extension != nullptr ? extension->GetDecoderConfiguration() : nullptr;
}

int FeedNalUnit(COrvelleH265DecoderApi* api, CMpegHevcNalUnit* unit, intptr_t cookie,
                CGraphicsSurface* surface) {
    RObject<CByteArray> bytes(unit->GetBuffer());
    if (bytes == nullptr) return RESULT_OK;
    return api->DecodeNalUnit(unit->GetUnitType(), bytes->GetData(), bytes->GetLength(), cookie, surface,
                              nullptr);
}

} // namespace

CH265Decompressor::CH265Decompressor() : api(COrvelleH265DecoderApi::Create(this)) {}

CH265Decompressor::~CH265Decompressor() {
    ReleaseWorking();
    ReleaseReference(api);
}

void CH265Decompressor::ReleaseWorking() {
    ReleaseReference(workingLock);
    workingLock = nullptr;
    ReleaseReference(workingSample);
    workingSample = nullptr;
}

CValueList<unsigned int>* CH265Decompressor::GetInputFormats() const {
    return FormatListOf({FourCharCode("h265"), FourCharCode("hvc1")});
}

CValueList<unsigned int>* CH265Decompressor::GetOutputFormats() const {
    const int code = inputProperties != nullptr ? inputProperties->GetSubsampling() : 0;
    if (code == 0x22) return FormatListOf({FourCharCode("I420")});
    if (code == 0x21) return FormatListOf({FourCharCode("I422")});
    return FormatListOf({FourCharCode("I422"), FourCharCode("I420")});
}

int CH265Decompressor::CreateOutputProperties(unsigned int format, CVideoProperties*& out) const {
    int result = CVideoDecompressor::CreateOutputProperties(format, out);
    if (result < 0) return result;
    if (inputProperties == nullptr) return RESULT_FILTER_NO_INPUT_PROPERTIES;
    RObject<CMpegHevcDecoderConfiguration> record(HevcRecordOf(inputProperties));
    if (record == nullptr || record->GetSequenceParameterSetCount() == 0)
        return RESULT_FILTER_NO_CONFIGURATION;
    CByteArray* found = nullptr;
    if ((result = record->GetSequenceParameterSet(0, found)) < 0) return result;
    RObject<CByteArray> bytes(found);
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    if ((result = unit->SetBuffer(bytes.ObjectPointer())) < 0) return result;
    RObject<CMpegHevcSpsNalUnit> sps(new CMpegHevcSpsNalUnit());
    if ((result = sps->Read(unit.ObjectPointer())) < 0) return result;
    Rational<long long> rate = out->GetFrameRate();
    long long scale = 0, duration = 0;
    if (sps->GetFrameRate(scale, duration) && scale > 0 && duration > 0)
        rate = Rational<long long>(scale, duration);
    if ((result = out->SetWidth(sps->GetWidth())) < 0) return result;
    if ((result = out->SetHeight(sps->GetHeight())) < 0) return result;
    if ((result = out->SetFrameRate(rate)) < 0) return result;
    return RESULT_OK;
}

void CH265Decompressor::Flush() {
    CVideoDecompressor::Flush();
}

int CH265Decompressor::CoreBegin() {
    int result = api->Initialize(inputProperties->GetFormat(), inputProperties->GetWidth(),
                                 inputProperties->GetHeight(), inputProperties->GetFrameDuration(), nullptr);
    if (result < 0) return result;
    RObject<CMpegHevcDecoderConfiguration> record(HevcRecordOf(inputProperties));
    if (record == nullptr) return RESULT_OK;
    using Getter = int (CMpegHevcDecoderConfiguration::*)(int, CByteArray*&) const;
    const std::pair<Getter, int> kinds[] = {
        {&CMpegHevcDecoderConfiguration::GetVideoParameterSet, record->GetVideoParameterSetCount()},
        {&CMpegHevcDecoderConfiguration::GetSequenceParameterSet, record->GetSequenceParameterSetCount()},
        {&CMpegHevcDecoderConfiguration::GetPictureParameterSet, record->GetPictureParameterSetCount()},
    };
    for (const auto& [getter, count] : kinds)
        for (int i = 0; i < count; ++i) {
            CByteArray* found = nullptr;
            if ((result = (record.ObjectPointer()->*getter)(i, found)) < 0) return result;
            RObject<CByteArray> set(found);
            api->DecodeHeader(set->GetData(), set->GetLength());
        }
    return RESULT_OK;
}

int CH265Decompressor::CoreWriteSample(CVideoSample* sample) {
    int id = 0;
    int result = SplitAndEnqueueSampleMetadata(sample, &id);
    if (result < 0) return result;
    const intptr_t cookie = id;
    RObject<CGraphicsSurface> surface;
    if (RObject<CGraphicsContextExtension> extension{
            inputProperties->GetExtension<CGraphicsContextExtension>()};
        extension != nullptr) {
        if (surfaceProperties == nullptr) {
            surfaceProperties = NewFilterObject<CVideoProperties>(inputProperties);
            if (surfaceProperties == nullptr) return RESULT_OUT_OF_MEMORY;
            surfaceProperties->ClearExtensions();
            if ((result = surfaceProperties->SetFormat(FourCharCode("BGRA"))) < 0) return result;
        }
        RObject<CGraphicsContext> context(extension->GetContext());
        CGraphicsSurface* made = nullptr;
        if (context != nullptr &&
            (result = context->CreateSurface(surfaceProperties.ObjectPointer(), made)) < 0)
            return result;
        surface = made;
    }
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    auto* hevc = dynamic_cast<CMpegHevcDataReference*>(reference.ObjectPointer());
    if (hevc == nullptr || !hevc->IsType(CMpegHevcDataReference::TypeId)) return RESULT_UNEXPECTED;
    // The unit stays as it is while its NAL units go to the decoder.
    CObject::CAutoLock hold(hevc);
    RObject<CMpegHevcAccessUnit> unit(hevc->GetAccessUnit());
    if (unit == nullptr) return RESULT_UNEXPECTED;
    RObject<CMpegHevcNalUnit> delimiter(unit->GetAccessUnitDelimiter());
    if (delimiter != nullptr) FeedNalUnit(api, delimiter.ObjectPointer(), cookie, surface.ObjectPointer());
    RObject<CList<CMpegHevcNalUnit>> units(unit->GetNalUnits());
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> nal(units->Get(i));
        if (nal != nullptr) FeedNalUnit(api, nal.ObjectPointer(), cookie, surface.ObjectPointer());
    }
    return RESULT_OK;
}

void CH265Decompressor::Drain() {
    api->Flush();
}

int CH265Decompressor::CoreEnd() {
    api->End();
    ReleaseWorking();
    return RESULT_OK;
}

unsigned char* CH265Decompressor::GetWorkingSampleData(int size) {
    ReleaseWorking();
    CVideoSample* sample = nullptr;
    if (GetOutputSample(sample) < 0 || sample == nullptr) return nullptr;
    workingSample = sample;
    workingSample->SetPictureType(0);
    workingSample->SetTime(0);
    workingSample->SetDuration(int(outputProperties->GetFrameDuration()));
    workingLock = workingSample->GetLockedDataReference();
    // A picture larger than the chosen output layout is not written.
    if (workingLock == nullptr || workingLock->GetData() == nullptr || workingLock->GetLength() < size) {
        ReleaseWorking();
        return nullptr;
    }
    return workingLock->GetData();
}

int CH265Decompressor::GetVideoPropertiesProperty(const char*, int, unsigned char*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CH265Decompressor::SetDecoderSpecificInfo(unsigned char*, int) {
    return RESULT_NOT_IMPLEMENTED;
}

int CH265Decompressor::SetWorkingSample(int, int, int, intptr_t cookie) {
    if (workingSample == nullptr) return RESULT_NULL_POINTER;
    CObject::CAutoLock hold(this);
    ReleaseReference(workingLock);
    workingLock = nullptr;
    int result = DequeueAndMergeSampleMetadata(workingSample, int(cookie));
    if (result >= 0) result = EnqueueOutputSample(workingSample);
    ReleaseWorking();
    return result < 0 ? result : RESULT_OK;
}

int CH265Decompressor::SetWorkingPlatformGraphicsSurface(void* platformSurface, CGraphicsSurface* surface,
                                                         intptr_t cookie) {
    if (platformSurface == nullptr || surface == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CVideoSample> sample(new CVideoSample(0, int(outputProperties->GetFrameDuration()), 0));
    sample->SetPictureType(0);
    RObject<CGraphicsSurfaceDataReference> reference(new CGraphicsSurfaceDataReference(surface));
    sample->SetDataReference(reference.ObjectPointer());
    CObject::CAutoLock hold(this);
    int result = DequeueAndMergeSampleMetadata(sample.ObjectPointer(), int(cookie));
    if (result >= 0) result = EnqueueOutputSample(sample.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

namespace {
const bool h265Added =
    ComponentCatalogue::AddClass<CVideoDecompressor, CH265Decompressor>(ComponentKind::VideoDecompressor);
}

} // namespace Orvelle::Kiv
