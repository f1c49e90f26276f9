#include "Media/Mpeg4/CMpeg4AvcProperties.h"

#include "CByteArray.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpeg4AvcProperties::CMpeg4AvcProperties(CMpeg4AvcDecoderConfiguration* configuration,
                                         CMpeg4AvcSpsNalUnit* sps, CMpeg4AvcPpsNalUnit* pps)
    : CMpeg4RecordProperties(TypeId, configuration), sps(AddReference(sps)), pps(AddReference(pps)) {}

CMpeg4AvcProperties::~CMpeg4AvcProperties() {
    ReleaseReference(sps);
    ReleaseReference(pps);
}

int CMpeg4AvcProperties::Create(CByteArray* bytes, CMpeg4AvcProperties*& out) {
    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    const int result = record->Read(bytes);
    if (result < 0) return result;
    return Create(record, out);
}

int CMpeg4AvcProperties::Create(CMpeg4AvcDecoderConfiguration* record, CMpeg4AvcProperties*& out) {
    if (record == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes;
    int result = record->GetSequenceParameterSet(0, *&bytes);
    if (result < 0) return result;
    RObject<CMpeg4AvcNalUnit> unit(new CMpeg4AvcNalUnit());
    if ((result = unit->SetBuffer(bytes)) < 0) return result;
    RObject<CMpeg4AvcSpsNalUnit> sequence(new CMpeg4AvcSpsNalUnit());
    if ((result = sequence->Read(unit)) < 0) return result;
    if ((result = record->GetPictureParameterSet(0, *&bytes)) < 0) return result;
    if ((result = unit->SetBuffer(bytes)) < 0) return result;
    RObject<CMpeg4AvcPpsNalUnit> picture(new CMpeg4AvcPpsNalUnit());
    if ((result = picture->Read(sequence, unit)) < 0) return result;
    out = new CMpeg4AvcProperties(record, sequence, picture);
    return RESULT_OK;
}

int CMpeg4AvcProperties::Create(CMpeg4AvcAccessUnit* unit, CMpeg4AvcProperties*& out) {
    RObject<CMpeg4AvcProperties> made(new CMpeg4AvcProperties(nullptr, nullptr, nullptr));
    const int result = made->Fill(unit, "Create");
    if (result < 0) return result;
    out = made.SafeAcquire();
    return RESULT_OK;
}

int CMpeg4AvcProperties::Read(CMpeg4AvcAccessUnit* unit) {
    return Fill(unit, "Read");
}

int CMpeg4AvcProperties::Fill(CMpeg4AvcAccessUnit* unit, const char* operation) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg4AvcNalUnit> spsUnit(unit->GetNalUnit(7));
    if (spsUnit == nullptr) {
        Console::SystemLog(1, "CMpeg4AvcProperties::%s: missing SPS NAL unit\n", operation);
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpeg4AvcSpsNalUnit> sequence(new CMpeg4AvcSpsNalUnit());
    int result = sequence->Read(spsUnit);
    if (result < 0) return result;
    Replace(sps, sequence.ObjectPointer());
    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    record->SetProfile(sequence->GetProfile());
    record->SetCompatibility(sequence->GetConstraints());
    record->SetLevel(sequence->GetLevel());
    record->SetNalUnitLengthSize(4);
    RObject<CByteArray> bytes(spsUnit->GetBuffer());
    record->AddSequenceParameterSet(bytes);
    Replace(configuration, record.ObjectPointer());
    RObject<CMpeg4AvcNalUnit> ppsUnit(unit->GetNalUnit(8));
    if (ppsUnit == nullptr) {
        Console::SystemLog(1, "CMpeg4AvcProperties::%s: missing PPS NAL unit\n", operation);
        return RESULT_BAD_ORDER_ERROR;
    }
    RObject<CMpeg4AvcPpsNalUnit> picture(new CMpeg4AvcPpsNalUnit());
    if ((result = picture->Read(sequence, ppsUnit)) < 0) return result;
    bytes = ppsUnit->GetBuffer();
    record->AddPictureParameterSet(bytes);
    Replace(pps, picture.ObjectPointer());
    return RESULT_OK;
}

int CMpeg4AvcProperties::Write(CMpeg4AvcAccessUnit* unit) {
    if (unit == nullptr) return RESULT_NULL_POINTER;
    if (sps == nullptr || pps == nullptr) return RESULT_NULL_POINTER;
    unit->ClearNalUnits();
    RObject<CMpeg4AvcNalUnit> spsUnit(new CMpeg4AvcNalUnit());
    spsUnit->SetUnitType(7);
    int result = sps->Write(spsUnit);
    if (result < 0) return result;
    if ((result = unit->AddNalUnit(spsUnit)) < 0) return result;
    RObject<CMpeg4AvcNalUnit> ppsUnit(new CMpeg4AvcNalUnit());
    ppsUnit->SetUnitType(8);
    if ((result = pps->Write(sps, ppsUnit)) < 0) return result;
    return unit->AddNalUnit(ppsUnit);
}

CMpeg4AvcSpsNalUnit* CMpeg4AvcProperties::GetSequenceParameterSet() const {
    return AddReference(sps);
}

CMpeg4AvcPpsNalUnit* CMpeg4AvcProperties::GetPictureParameterSet() const {
    return AddReference(pps);
}

} // namespace Orvelle::Kiv
