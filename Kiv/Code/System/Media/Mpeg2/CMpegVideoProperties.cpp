#include "Media/Mpeg2/CMpegVideoProperties.h"

#include "CByteArray.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CMpegVideoProperties::CMpegVideoProperties(uint32_t typeId)
    : CDecoderSpecificProperties(typeId), units(new CMpeg2VideoAccessUnit()) {}

CMpegVideoProperties::~CMpegVideoProperties() {
    units->Release();
}

bool CMpegVideoProperties::IsType(uint32_t type) {
    return type == TypeId || CDecoderSpecificProperties::IsType(type);
}

int CMpegVideoProperties::GetDecoderSpecificInfo(CByteArray*& out) {
    int length = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->GetCodingUnit(i));
        length += unit->GetLength();
    }
    auto* bytes = new CByteArray(length);
    int at = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->GetCodingUnit(i));
        unit->Write(bytes->GetData() + at);
        at += unit->GetLength();
    }
    out = bytes;
    return RESULT_OK;
}

int CMpegVideoProperties::SetCodingUnits(const CMpeg2VideoAccessUnit* from) {
    if (from == nullptr) return RESULT_ARGUMENT_NULL;
    units->ClearCodingUnits();
    for (int i = 0; i < from->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(from->GetCodingUnit(i));
        const int result = units->AddCodingUnit(unit);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

CMpeg2VideoCodingUnit* CMpegVideoProperties::GetCodingUnit(unsigned char unitType) const {
    return units->GetCodingUnitOfType(unitType);
}

CMpeg2VideoCodingUnit* CMpegVideoProperties::GetExtension(int identifier) const {
    return units->GetExtension(identifier);
}

int CMpegVideoProperties::ReadCodingUnits(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->GetLength() == 0) {
        units->ClearCodingUnits();
        return RESULT_OK;
    }
    return units->Read(bytes, bytes->GetLength(), false);
}

int CMpegVideoProperties::GetCodingUnitCount() const {
    return units->GetCount();
}

namespace {

template <typename T> int CreateFrom(CByteArray* bytes, T*& out) {
    RObject<T> made(new T());
    const int result = made->ReadCodingUnits(bytes);
    if (result < 0) return result;
    if (made->GetCodingUnitCount() > 0) out = made.SafeAcquire();
    return RESULT_OK;
}

} // namespace

int CMpeg1VideoProperties::Create(CByteArray* bytes, CMpeg1VideoProperties*& out) {
    return CreateFrom(bytes, out);
}

int CMpeg2VideoProperties::Create(CByteArray* bytes, CMpeg2VideoProperties*& out) {
    return CreateFrom(bytes, out);
}

bool CMpegVideoProperties::GetDisplayReference(int reference) const {
    return reference >= 0 && reference < 1024 && seen.test(static_cast<size_t>(reference));
}

void CMpegVideoProperties::SetDisplayReference(int reference) {
    if (reference >= 0 && reference < 1024) seen.set(static_cast<size_t>(reference));
}

void CMpegVideoProperties::ResetTemporalReferences() {
    storageReference = 0;
    seen.reset();
}

} // namespace Orvelle::Kiv
