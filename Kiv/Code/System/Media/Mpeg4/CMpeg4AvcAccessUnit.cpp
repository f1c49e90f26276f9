#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpeg4AvcNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

bool NeedsLongStartCode(const CMpeg4AvcNalUnit* unit) {
    const unsigned char type = unit->GetUnitType();
    return type == 7 || type == 8 || type == 9 || unit->HasFourByteStartCode();
}

int WriteBytes(CStream* stream, const CMpeg4AvcNalUnit* unit) {
    RObject<CByteArray> bytes(unit->GetBuffer());
    if (bytes == nullptr) return RESULT_OK;
    const int written = stream->Write(bytes->GetData(), bytes->GetLength());
    if (written < 0) return written;
    return written == bytes->GetLength() ? RESULT_OK : RESULT_IO_ERROR;
}

} // namespace

CMpeg4AvcAccessUnit::CMpeg4AvcAccessUnit()
    : CObject(FourCharCode("aavu")), units(new CList<CMpeg4AvcNalUnit>()) {}

CMpeg4AvcAccessUnit::~CMpeg4AvcAccessUnit() {
    ReleaseReference(delimiter);
    units->Release();
}

int64_t CMpeg4AvcAccessUnit::GetPosition() const {
    if (delimiter != nullptr) return delimiter->GetPosition();
    RObject<CMpeg4AvcNalUnit> first(units->Get(0));
    return first != nullptr ? first->GetPosition() : -1;
}

int CMpeg4AvcAccessUnit::SetLength(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    length = value;
    return RESULT_OK;
}

CMpeg4AvcNalUnit* CMpeg4AvcAccessUnit::GetAccessUnitDelimiter() const {
    return AddReference(delimiter);
}

int CMpeg4AvcAccessUnit::SetAccessUnitDelimiter(CMpeg4AvcNalUnit* unit) {
    if (unit != nullptr && unit->GetUnitType() != 9) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMpeg4AvcNalUnit* previous = delimiter;
    delimiter = AddReference(unit);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CMpeg4AvcAccessUnit::AddNalUnit(CMpeg4AvcNalUnit* unit) {
    if (unit == nullptr) return RESULT_OK;
    if (unit->GetUnitType() == 9 && delimiter == nullptr) return SetAccessUnitDelimiter(unit);
    return units->Add(unit);
}

int CMpeg4AvcAccessUnit::AddNalUnits(CList<CMpeg4AvcNalUnit>* list) {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(list->Get(i));
        const int result = AddNalUnit(unit);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

CMpeg4AvcNalUnit* CMpeg4AvcAccessUnit::GetNalUnit(unsigned char type) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        CMpeg4AvcNalUnit* unit = units->Get(i);
        if (unit != nullptr && unit->GetUnitType() == type) return unit;
        ReleaseReference(unit);
    }
    return nullptr;
}

bool CMpeg4AvcAccessUnit::ContainsNalUnit(unsigned char type) const {
    RObject<CMpeg4AvcNalUnit> unit(GetNalUnit(type));
    return unit != nullptr;
}

CList<CMpeg4AvcNalUnit>* CMpeg4AvcAccessUnit::GetNalUnits() const {
    return AddReference(units);
}

void CMpeg4AvcAccessUnit::ClearNalUnits() {
    units->Clear();
}

void CMpeg4AvcAccessUnit::ResetNalUnits() {
    units->ResetCursor();
}

bool CMpeg4AvcAccessUnit::MoveNextNalUnit() {
    return units->MoveCursor();
}

CMpeg4AvcNalUnit* CMpeg4AvcAccessUnit::GetCurrentNalUnit() const {
    return units->GetCursor()->GetCurrent();
}

int CMpeg4AvcAccessUnit::GetCurrentNalUnit(CMpeg4AvcNalUnit*& out) const {
    out = GetCurrentNalUnit();
    return out != nullptr ? RESULT_OK : RESULT_NULL_POINTER;
}

int CMpeg4AvcAccessUnit::GetH264Length() const {
    int64_t total = 0;
    if (delimiter != nullptr) total += 4 + delimiter->GetLength();
    bool first = delimiter == nullptr;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit == nullptr) continue;
        total += 3 + unit->GetLength() + (first || NeedsLongStartCode(unit) ? 1 : 0);
        first = false;
    }
    return total > 0x7FFFFFFF ? RESULT_OVERFLOW : static_cast<int>(total);
}

int CMpeg4AvcAccessUnit::ReadH264(CByteArray* bytes, int end) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (end < 0 || end > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMemoryStream* stream = new CMemoryStream(bytes, 0, end);
    const int result = ReadH264(stream, end);
    stream->Release();
    return result;
}

int CMpeg4AvcAccessUnit::ReadH264(CMemoryStream* stream, int end) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    SetAccessUnitDelimiter(nullptr);
    units->Clear();
    for (;;) {
        CMpeg4AvcNalUnit* unit = nullptr;
        const int result = CMpeg4AvcNalUnit::Read(stream, end, true, unit);
        if (result < 0) {
            ReleaseReference(unit);
            return result;
        }
        if (unit == nullptr) return RESULT_OK;
        AddNalUnit(unit);
        unit->Release();
    }
}

int CMpeg4AvcAccessUnit::ReadH264(CStream* stream, int count) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* bytes = new CByteArray(count);
    int done = 0;
    while (done < count) {
        const int got = stream->Read(bytes->GetData() + done, count - done);
        if (got < 0) {
            bytes->Release();
            return got;
        }
        if (got == 0) break;
        done += got;
    }
    int result = done < count ? RESULT_END_OF_STREAM : ReadH264(bytes, count);
    bytes->Release();
    return result < 0 ? result : RESULT_OK;
}

int CMpeg4AvcAccessUnit::WriteH264(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const int needed = GetH264Length();
    if (needed < 0) return needed;
    if (bytes->GetLength() < needed) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMemoryStream* stream = new CMemoryStream(bytes, 0, bytes->GetLength());
    const int result = WriteH264(stream);
    stream->Release();
    return result;
}

int CMpeg4AvcAccessUnit::WriteH264(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    static constexpr unsigned char longCode[4] = {0, 0, 0, 1};
    int result = RESULT_OK;
    if (delimiter != nullptr) {
        if ((result = stream->Write(longCode, 4)) < 0) return result;
        if ((result = WriteBytes(stream, delimiter)) < 0) return result;
    }
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit == nullptr) continue;
        const bool longer = NeedsLongStartCode(unit) || stream->GetPosition() == 0;
        if ((result = stream->Write(longer ? longCode : longCode + 1, longer ? 4 : 3)) < 0) return result;
        if ((result = WriteBytes(stream, unit)) < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg4AvcAccessUnit::GetAvc1Length(int prefixSize) const {
    int64_t total = 0;
    if (delimiter != nullptr) total += prefixSize + delimiter->GetLength();
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit != nullptr) total += prefixSize + unit->GetLength();
    }
    return total > 0x7FFFFFFF ? RESULT_OVERFLOW : static_cast<int>(total);
}

int CMpeg4AvcAccessUnit::ReadAvc1(int prefixSize, CByteArray* bytes, int end) {
    if (prefixSize < 0 || prefixSize > 4) return RESULT_NOT_SUPPORTED;
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (end < 0 || end > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    units->Clear();
    const unsigned char* data = bytes->GetData();
    int offset = 0;
    while (offset < end) {
        if (end - offset < prefixSize) return RESULT_END_OF_STREAM;
        CMpeg4AvcNalUnit* unit = new CMpeg4AvcNalUnit();
        unit->SetPosition(offset);
        uint32_t size = 0;
        for (int i = 0; i < prefixSize; ++i)
            size = (size << 8) | data[offset + i];
        offset += prefixSize;
        int result = RESULT_OK;
        if (size < 1 || size > uint32_t(CMpeg4AvcNalUnit::MaximumLength))
            result = RESULT_ARGUMENT_OUT_OF_RANGE;
        else if (size > uint32_t(end - offset))
            result = RESULT_END_OF_STREAM;
        if (result >= 0) {
            CByteArray* nal = new CByteArray(data + offset, int(size));
            result = unit->SetBuffer(nal);
            nal->Release();
            offset += int(size);
        }
        if (result >= 0) result = AddNalUnit(unit);
        unit->Release();
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg4AvcAccessUnit::WriteAvc1(int prefixSize, CByteArray* bytes) const {
    if (prefixSize < 0 || prefixSize > 4) return RESULT_NOT_SUPPORTED;
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const int needed = GetAvc1Length(prefixSize);
    if (needed < 0) return needed;
    if (bytes->GetLength() < needed) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char* out = bytes->GetData();
    auto put = [&](const CMpeg4AvcNalUnit* unit) {
        RObject<CByteArray> nal(unit->GetBuffer());
        const int size = nal != nullptr ? nal->GetLength() : 0;
        for (int i = prefixSize - 1; i >= 0; --i)
            *out++ = static_cast<unsigned char>(uint32_t(size) >> (8 * i));
        if (size > 0) {
            std::memcpy(out, nal->GetData(), size_t(size));
            out += size;
        }
    };
    if (delimiter != nullptr) put(delimiter);
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit != nullptr) put(unit);
    }
    return RESULT_OK;
}

int CMpeg4AvcAccessUnit::AdjustNalHrdBitrate(double amount) {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4AvcNalUnit> unit(units->Get(i));
        if (unit == nullptr || unit->GetUnitType() != 7) continue;
        RObject<CMpeg4AvcSpsNalUnit> sps(new CMpeg4AvcSpsNalUnit());
        int result = sps->Read(unit);
        if (result >= 0) result = sps->AdjustNalHrdBitrate(amount);
        if (result >= 0) result = sps->Write(unit);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg4AvcAccessUnitDelimiter::SetPrimaryPictureType(unsigned char type) {
    if (type > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    primaryPictureType = type;
    return RESULT_OK;
}

int CMpeg4AvcAccessUnitDelimiter::Write(CMpeg4AvcNalUnit* unit) const {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char bytes[2] = {0x09, static_cast<unsigned char>((primaryPictureType << 5) | 0x10)};
    CByteArray* array = new CByteArray(bytes, 2);
    const int result = unit->SetBuffer(array);
    array->Release();
    return result;
}

} // namespace Orvelle::Kiv
