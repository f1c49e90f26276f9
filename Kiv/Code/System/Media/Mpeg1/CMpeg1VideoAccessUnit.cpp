#include "Media/Mpeg1/CMpeg1VideoAccessUnit.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// The first 00 00 01 at or after from whose last byte lies below end; -1 when none.
int64_t FindPrefix(const unsigned char* bytes, int64_t from, int64_t end) {
    return NalUnitBytes::FindStartCodePrefix(bytes, from, end);
}

} // namespace

// ---- coding unit

CMpeg1VideoCodingUnit::CMpeg1VideoCodingUnit() : CObject(TypeId) {}

CMpeg1VideoCodingUnit::CMpeg1VideoCodingUnit(unsigned char type, CByteArray* bytes)
    : CObject(TypeId), unitType(type), buffer(AddReference(bytes)) {}

CMpeg1VideoCodingUnit::~CMpeg1VideoCodingUnit() {
    ReleaseReference(buffer);
}

int CMpeg1VideoCodingUnit::Read(CMemoryStream* stream, bool noMoreData, CMpeg1VideoCodingUnit*& out) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(stream, stream->GetLength(), noMoreData, out);
}

int CMpeg1VideoCodingUnit::Read(CMemoryStream* stream, int64_t length, bool noMoreData,
                                CMpeg1VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t end = std::min(length, stream->GetLength());
    const int64_t from = stream->GetPosition();
    const unsigned char* bytes = stream->GetData();
    if (bytes == nullptr || from < 0 || from >= end) return RESULT_OK;
    const int64_t start = FindPrefix(bytes, from, end);
    if (start < 0) return RESULT_OK;
    int64_t next = FindPrefix(bytes, start + 4, end);
    if (next < 0) {
        if (!noMoreData) return RESULT_OK;
        next = end;
    }
    if (next - start > INT_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg1VideoCodingUnit> unit(new CMpeg1VideoCodingUnit());
    if ((result = unit->Read(stream, static_cast<int>(next - start))) < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int CMpeg1VideoCodingUnit::Read(CStream* stream, int64_t offset, int length, CMpeg1VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int result = stream->Seek(offset, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg1VideoCodingUnit> unit(new CMpeg1VideoCodingUnit());
    if ((result = unit->Read(stream, length)) < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int CMpeg1VideoCodingUnit::Read(CStream* stream, int length) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    // The start code and its type byte at least.
    if (length < 4) return RESULT_IO_ERROR;
    position = stream->GetPosition();
    unsigned char code[4];
    if (stream->Read(code, 4) != 4 || code[0] != 0 || code[1] != 0 || code[2] != 1) return RESULT_IO_ERROR;
    RObject<CByteArray> bytes(new CByteArray(length - 4));
    if (length > 4 && stream->Read(bytes->GetData(), length - 4) != length - 4) return RESULT_IO_ERROR;
    unitType = code[3];
    return SetBuffer(bytes);
}

int CMpeg1VideoCodingUnit::Write(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char code[4] = {0, 0, 1, unitType};
    int result = stream->Write(code, 4);
    if (result < 0) return result;
    if (result != 4) return RESULT_IO_ERROR;
    if (buffer == nullptr || buffer->GetLength() == 0) return RESULT_OK;
    result = stream->Write(buffer->GetData(), buffer->GetLength());
    if (result < 0) return result;
    return result == buffer->GetLength() ? RESULT_OK : RESULT_IO_ERROR;
}

int CMpeg1VideoCodingUnit::SetPosition(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

CByteArray* CMpeg1VideoCodingUnit::GetBuffer() const {
    return AddReference(buffer);
}

int CMpeg1VideoCodingUnit::SetBuffer(CByteArray* value) {
    CByteArray* old = buffer;
    buffer = AddReference(value);
    ReleaseReference(old);
    return RESULT_OK;
}

int CMpeg1VideoCodingUnit::GetLength() const {
    return 4 + (buffer != nullptr ? buffer->GetLength() : 0);
}

// ---- access unit

CMpeg1VideoAccessUnit::CMpeg1VideoAccessUnit() : CObject(TypeId), units(new CList<CMpeg1VideoCodingUnit>()) {}

CMpeg1VideoAccessUnit::~CMpeg1VideoAccessUnit() {
    units->Release();
}

int64_t CMpeg1VideoAccessUnit::GetPosition() {
    units->ResetCursor();
    int64_t position = -1;
    if (units->MoveCursor()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCursor()->GetCurrent());
        if (unit != nullptr) position = unit->GetPosition();
    }
    units->ResetCursor();
    return position;
}

CMpeg1VideoCodingUnit* CMpeg1VideoAccessUnit::GetCodingUnit(unsigned char unitType) {
    units->ResetCursor();
    CMpeg1VideoCodingUnit* found = nullptr;
    while (found == nullptr && units->MoveCursor()) {
        CMpeg1VideoCodingUnit* unit = units->GetCursor()->GetCurrent();
        if (unit != nullptr && unit->GetUnitType() == unitType)
            found = unit;
        else
            ReleaseReference(unit);
    }
    units->ResetCursor();
    return found;
}

bool CMpeg1VideoAccessUnit::ContainsCodingUnit(unsigned char unitType) {
    RObject<CMpeg1VideoCodingUnit> unit(GetCodingUnit(unitType));
    return unit != nullptr;
}

void CMpeg1VideoAccessUnit::ResetCodingUnits() {
    units->ResetCursor();
}

bool CMpeg1VideoAccessUnit::MoveNextCodingUnit() {
    return units->MoveCursor();
}

CMpeg1VideoCodingUnit* CMpeg1VideoAccessUnit::GetCurrentCodingUnit() {
    return units->GetCursor()->GetCurrent();
}

int CMpeg1VideoAccessUnit::AddCodingUnit(CMpeg1VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    return units->Add(unit);
}

int CMpeg1VideoAccessUnit::GetCount() const {
    return units->GetCount();
}

int CMpeg1VideoAccessUnit::GetLength() {
    int length = 0;
    units->ResetCursor();
    while (units->MoveCursor()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCursor()->GetCurrent());
        if (unit != nullptr) length += unit->GetLength();
    }
    units->ResetCursor();
    return length;
}

int CMpeg1VideoAccessUnit::Read(CByteArray* bytes, int length, bool headersOnly) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes, 0, length));
    return Read(stream, headersOnly);
}

int CMpeg1VideoAccessUnit::Read(CMemoryStream* stream, bool headersOnly) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    units->Clear();
    for (;;) {
        RObject<CMpeg1VideoCodingUnit> unit;
        const int result = CMpeg1VideoCodingUnit::Read(stream, true, *&unit);
        if (result < 0) return result;
        if (unit == nullptr) return RESULT_OK;
        const unsigned char type = unit->GetUnitType();
        if (headersOnly && type >= CMpeg1VideoCodingUnit::SliceStartCode && type <= 0xAF) return RESULT_OK;
        units->Add(unit);
    }
}

int CMpeg1VideoAccessUnit::Read(CStream* stream, int length, bool headersOnly) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int read = stream->Read(bytes->GetData(), length);
    if (read < 0) return read;
    if (read != length) return RESULT_END_OF_STREAM;
    return Read(bytes, length, headersOnly);
}

int CMpeg1VideoAccessUnit::Write(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    return Write(stream);
}

int CMpeg1VideoAccessUnit::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    units->ResetCursor();
    int result = RESULT_OK;
    while (result >= 0 && units->MoveCursor()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCursor()->GetCurrent());
        if (unit != nullptr) result = unit->Write(stream);
    }
    units->ResetCursor();
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
