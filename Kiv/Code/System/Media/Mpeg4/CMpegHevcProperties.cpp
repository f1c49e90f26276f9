#include "Media/Mpeg4/CMpegHevcProperties.h"

#include "CByteArray.h"
#include "Console.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "Media/Mpeg4/CMpegHevcParameterSets.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Parses the record's first parameter set of a kind into set.
template <typename Set, typename Getter>
int ParseFirst(CMpegHevcDecoderConfiguration* record, Getter getter, RObject<Set>& set) {
    CByteArray* found = nullptr;
    int result = (record->*getter)(0, found);
    RObject<CByteArray> bytes(found);
    if (result < 0) return result;
    RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
    if ((result = unit->SetBuffer(bytes.ObjectPointer())) < 0) return result;
    set = new Set();
    return set->Read(unit.ObjectPointer());
}

} // namespace

CMpegHevcProperties::CMpegHevcProperties() : CMpeg4RecordProperties(TypeId, nullptr) {}

CMpegHevcProperties::CMpegHevcProperties(CMpegHevcDecoderConfiguration* configuration,
                                         CMpegHevcVpsNalUnit* vps, CMpegHevcSpsNalUnit* sps,
                                         CMpegHevcPpsNalUnit* pps)
    : CMpeg4RecordProperties(TypeId, configuration), vps(AddReference(vps)), sps(AddReference(sps)),
      pps(AddReference(pps)) {}

CMpegHevcProperties::~CMpegHevcProperties() {
    ReleaseReference(vps);
    ReleaseReference(sps);
    ReleaseReference(pps);
}

int CMpegHevcProperties::Create(CByteArray* bytes, CMpegHevcProperties*& out) {
    RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
    const int result = record->Read(bytes);
    if (result < 0) return result;
    return Create(record.ObjectPointer(), out);
}

int CMpegHevcProperties::Create(CMpegHevcDecoderConfiguration* record, CMpegHevcProperties*& out) {
    if (record == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpegHevcVpsNalUnit> video;
    int result = ParseFirst(record, &CMpegHevcDecoderConfiguration::GetVideoParameterSet, video);
    if (result < 0) return result;
    RObject<CMpegHevcSpsNalUnit> sequence;
    if ((result = ParseFirst(record, &CMpegHevcDecoderConfiguration::GetSequenceParameterSet, sequence)) < 0)
        return result;
    RObject<CMpegHevcPpsNalUnit> picture;
    if ((result = ParseFirst(record, &CMpegHevcDecoderConfiguration::GetPictureParameterSet, picture)) < 0)
        return result;
    out = new CMpegHevcProperties(record, video.ObjectPointer(), sequence.ObjectPointer(),
                                  picture.ObjectPointer());
    return RESULT_OK;
}

int CMpegHevcProperties::Create(CMpegHevcAccessUnit* unit, CMpegHevcProperties*& out) {
    RObject<CMpegHevcProperties> made(new CMpegHevcProperties());
    const int result = made->Fill(unit, "Create");
    if (result < 0) return result;
    out = made.SafeAcquire();
    return RESULT_OK;
}

int CMpegHevcProperties::Read(CMpegHevcAccessUnit* unit) {
    return Fill(unit, "Read");
}

int CMpegHevcProperties::Fill(CMpegHevcAccessUnit* unit, const char* operation) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpegHevcNalUnit> vpsUnit(unit->GetNalUnit(32));
    if (vpsUnit == nullptr) {
        Console::SystemLog(1, "CMpegHevcProperties::%s: missing VPS NAL unit\n", operation);
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpegHevcVpsNalUnit> video(new CMpegHevcVpsNalUnit());
    int result = video->Read(vpsUnit.ObjectPointer());
    if (result < 0) return result;
    RObject<CMpegHevcDecoderConfiguration> record(new CMpegHevcDecoderConfiguration());
    record->SetNalUnitLengthSize(4);
    RObject<CByteArray> bytes(vpsUnit->GetBuffer());
    record->AddVideoParameterSet(bytes.ObjectPointer());
    record->SetProfileSpace(video->GetProfileSpace());
    record->SetTier(video->GetTier());
    record->SetProfile(video->GetProfile());
    record->SetProfileCompatibility(video->GetProfileCompatibility());
    record->SetContraints(video->GetConstraints());
    record->SetLevel(video->GetLevel());

    RObject<CMpegHevcNalUnit> spsUnit(unit->GetNalUnit(33));
    if (spsUnit == nullptr) {
        Console::SystemLog(1, "CMpegHevcProperties::Read: missing SPS NAL unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpegHevcSpsNalUnit> sequence(new CMpegHevcSpsNalUnit());
    if ((result = sequence->Read(spsUnit.ObjectPointer())) < 0) return result;
    bytes = spsUnit->GetBuffer();
    record->AddSequenceParameterSet(bytes.ObjectPointer());
    record->SetMinimumSpatialSegmentation(
        static_cast<unsigned short>(sequence->GetMinimumSpatialSegmentation()));
    record->SetParallelismType(0);
    record->SetChromaFormat(static_cast<unsigned char>(sequence->GetChromaFormat() & 3));
    record->SetLumaBitDepth(static_cast<unsigned char>(sequence->GetLumaBitDepth()));
    record->SetChromaBitDepth(static_cast<unsigned char>(sequence->GetChromaBitDepth()));
    record->SetAverageFrameRate(0);
    record->SetTemporalLayerCount(static_cast<unsigned char>(sequence->GetMaximumSubLayers()));
    record->SetTemporalIdNested(sequence->GetTemporalIdNesting());

    RObject<CMpegHevcNalUnit> ppsUnit(unit->GetNalUnit(34));
    if (ppsUnit == nullptr) {
        Console::SystemLog(1, "CMpegHevcProperties::Read: missing PPS NAL unit\n");
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpegHevcPpsNalUnit> picture(new CMpegHevcPpsNalUnit());
    if ((result = picture->Read(ppsUnit.ObjectPointer())) < 0) return result;
    bytes = ppsUnit->GetBuffer();
    record->AddPictureParameterSet(bytes.ObjectPointer());

    Replace(configuration, record.ObjectPointer());
    Replace(vps, video.ObjectPointer());
    Replace(sps, sequence.ObjectPointer());
    Replace(pps, picture.ObjectPointer());
    return RESULT_OK;
}

int CMpegHevcProperties::Write(CMpegHevcAccessUnit* unit) {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    if (vps == nullptr || sps == nullptr || pps == nullptr) return RESULT_NULL_POINTER;
    // Every set is written before the unit loses its units.
    RObject<CMpegHevcNalUnit> vpsUnit(new CMpegHevcNalUnit());
    RObject<CMpegHevcNalUnit> spsUnit(new CMpegHevcNalUnit());
    RObject<CMpegHevcNalUnit> ppsUnit(new CMpegHevcNalUnit());
    int result = vps->Write(vpsUnit.ObjectPointer());
    if (result >= 0) result = sps->Write(spsUnit.ObjectPointer());
    if (result >= 0) result = pps->Write(ppsUnit.ObjectPointer());
    if (result < 0) return result;
    unit->ClearNalUnits();
    for (CMpegHevcNalUnit* set : {vpsUnit.ObjectPointer(), spsUnit.ObjectPointer(), ppsUnit.ObjectPointer()})
        if ((result = unit->AddNalUnit(set)) < 0) return result;
    return RESULT_OK;
}

CMpegHevcVpsNalUnit* CMpegHevcProperties::GetVideoParameterSet() const {
    return AddReference(vps);
}

CMpegHevcSpsNalUnit* CMpegHevcProperties::GetSequenceParameterSet() const {
    return AddReference(sps);
}

CMpegHevcPpsNalUnit* CMpegHevcProperties::GetPictureParameterSet() const {
    return AddReference(pps);
}

} // namespace Orvelle::Kiv
