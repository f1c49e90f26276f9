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
    ReleaseReference(tail);
}

namespace {

bool IsSlice(unsigned char type) {
    return type >= CMpeg1VideoCodingUnit::SliceStartCode && type <= 0xAF;
}

// A unit of the start code at at, running to end, positioned at position.
RObject<CMpeg1VideoCodingUnit> UnitAt(const unsigned char* bytes, int at, int end, int64_t position) {
    RObject<CByteArray> buffer(new CByteArray(bytes + at + 4, end - at - 4));
    RObject<CMpeg1VideoCodingUnit> unit(new CMpeg1VideoCodingUnit(bytes[at + 3], buffer));
    unit->SetPosition(position);
    return unit;
}

} // namespace

void CMpeg1VideoAccessUnit::ClearTail() {
    ReleaseReference(tail);
    tail = nullptr;
    tailStarts.clear();
    tailEnd = 0;
    tailBase = 0;
}

void CMpeg1VideoAccessUnit::Settle() {
    if (tail == nullptr) return;
    const unsigned char* bytes = tail->GetData();
    for (size_t k = 0; k < tailStarts.size(); ++k) {
        const int at = tailStarts[k];
        const int end = k + 1 < tailStarts.size() ? tailStarts[k + 1] : tailEnd;
        units->Add(UnitAt(bytes, at, end, tailBase + at));
    }
    ClearTail();
}

bool CMpeg1VideoAccessUnit::TailHolds(unsigned char unitType) const {
    if (tail == nullptr) return false;
    const unsigned char* bytes = tail->GetData();
    for (const int at : tailStarts)
        if (bytes[at + 3] == unitType) return true;
    return false;
}

int CMpeg1VideoAccessUnit::Build(CByteArray* bytes, int length, const std::vector<int>& offsets, bool share) {
    units->Clear();
    ClearTail();
    const unsigned char* data = bytes != nullptr ? bytes->GetData() : nullptr;
    size_t k = 0;
    for (; k < offsets.size(); ++k) {
        const int at = offsets[k];
        if (IsSlice(data[at + 3])) break;
        const int end = k + 1 < offsets.size() ? offsets[k + 1] : length;
        units->Add(UnitAt(data, at, end, at));
    }
    if (k == offsets.size()) return RESULT_OK;
    const int first = offsets[k];
    if (share) {
        tail = AddReference(bytes);
        tailEnd = length;
        tailStarts.assign(offsets.begin() + static_cast<std::ptrdiff_t>(k), offsets.end());
    } else {
        tail = new CByteArray(data + first, length - first);
        tailEnd = length - first;
        tailBase = first;
        tailStarts.reserve(offsets.size() - k);
        for (; k < offsets.size(); ++k)
            tailStarts.push_back(offsets[k] - first);
    }
    return RESULT_OK;
}

int64_t CMpeg1VideoAccessUnit::GetPosition() {
    units->ResetCursor();
    int64_t position = -1;
    if (units->MoveCursor()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCursor()->GetCurrent());
        if (unit != nullptr) position = unit->GetPosition();
    } else if (tail != nullptr) {
        position = tailBase + tailStarts.front();
    }
    units->ResetCursor();
    return position;
}

CMpeg1VideoCodingUnit* CMpeg1VideoAccessUnit::GetCodingUnit(unsigned char unitType) {
    for (int pass = 0; pass < 2; ++pass) {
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
        if (found != nullptr || !TailHolds(unitType)) return found;
        // Only a slice's bytes hold the type: make their units and look again.
        Settle();
    }
    return nullptr;
}

bool CMpeg1VideoAccessUnit::ContainsCodingUnit(unsigned char unitType) {
    units->ResetCursor();
    bool found = false;
    while (!found && units->MoveCursor()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCursor()->GetCurrent());
        found = unit != nullptr && unit->GetUnitType() == unitType;
    }
    units->ResetCursor();
    return found || TailHolds(unitType);
}

void CMpeg1VideoAccessUnit::ResetCodingUnits() {
    Settle();
    units->ResetCursor();
}

bool CMpeg1VideoAccessUnit::MoveNextCodingUnit() {
    Settle();
    return units->MoveCursor();
}

CMpeg1VideoCodingUnit* CMpeg1VideoAccessUnit::GetCurrentCodingUnit() {
    Settle();
    return units->GetCursor()->GetCurrent();
}

int CMpeg1VideoAccessUnit::AddCodingUnit(CMpeg1VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    Settle();
    return units->Add(unit);
}

int CMpeg1VideoAccessUnit::GetCount() const {
    return units->GetCount() + static_cast<int>(tailStarts.size());
}

int CMpeg1VideoAccessUnit::GetLength() {
    int length = 0;
    units->ResetCursor();
    while (units->MoveCursor()) {
        RObject<CMpeg1VideoCodingUnit> unit(units->GetCursor()->GetCurrent());
        if (unit != nullptr) length += unit->GetLength();
    }
    units->ResetCursor();
    if (tail != nullptr) length += tailEnd - tailStarts.front();
    return length;
}

namespace {

// The offsets of the start codes a scan of the first length bytes cuts at,
// as CMpeg1VideoCodingUnit::Read finds them one after the other; with
// headersOnly up to the first slice, where length is cut. RESULT_IO_ERROR
// (the units before it kept, length cut there) for a start code without its
// type byte at the end.
int ScanStarts(const unsigned char* bytes, int& length, bool headersOnly, std::vector<int>& offsets) {
    int64_t at = FindPrefix(bytes, 0, length);
    while (at >= 0) {
        if (at + 4 > length) {
            length = static_cast<int>(at);
            return RESULT_IO_ERROR;
        }
        if (headersOnly && IsSlice(bytes[at + 3])) {
            length = static_cast<int>(at);
            return RESULT_OK;
        }
        offsets.push_back(static_cast<int>(at));
        at = FindPrefix(bytes, at + 4, length);
    }
    return RESULT_OK;
}

} // namespace

int CMpeg1VideoAccessUnit::Read(CByteArray* bytes, int length, bool headersOnly) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    std::vector<int> offsets;
    const int scanned = ScanStarts(bytes->GetData(), length, headersOnly, offsets);
    const int result = Build(bytes, length, offsets, false);
    return scanned < 0 ? scanned : result;
}

namespace {

// Whether starts are, in order, start codes with their type byte in the first length bytes.
bool AreStarts(const unsigned char* data, int length, const int* starts, int count) {
    for (int k = 0; k < count; ++k) {
        const int at = starts[k];
        if (at < 0 || at + 3 >= length || (k > 0 && at < starts[k - 1] + 4) || data[at] != 0 || data[at + 1] != 0 ||
            data[at + 2] != 1)
            return false;
    }
    return true;
}

} // namespace

int CMpeg1VideoAccessUnit::Read(CByteArray* bytes, int length, const int* starts, int count) {
    if (bytes == nullptr || (starts == nullptr && count > 0)) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength() || count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (!AreStarts(bytes->GetData(), length, starts, count)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Build(bytes, length, std::vector<int>(starts, starts + count), false);
}

int CMpeg1VideoAccessUnit::Read(CStream* stream, int length, const int* starts, int count) {
    if (stream == nullptr || (starts == nullptr && count > 0)) return RESULT_ARGUMENT_NULL;
    if (length < 0 || count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int read = stream->Read(bytes->GetData(), length);
    if (read < 0) return read;
    if (read != length) return RESULT_END_OF_STREAM;
    if (!AreStarts(bytes->GetData(), length, starts, count)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Build(bytes, length, std::vector<int>(starts, starts + count), true);
}

int CMpeg1VideoAccessUnit::ShareUnitsOf(CMpeg1VideoAccessUnit* other) {
    if (other == nullptr) return RESULT_ARGUMENT_NULL;
    if (other == this) return RESULT_OK;
    units->Clear();
    ClearTail();
    for (int i = 0, count = other->units->GetCount(); i < count; ++i) {
        RObject<CMpeg1VideoCodingUnit> unit(other->units->Get(i));
        if (unit != nullptr) units->Add(unit);
    }
    // Slice bytes are never changed once kept: both hold them.
    tail = AddReference(other->tail);
    tailStarts = other->tailStarts;
    tailEnd = other->tailEnd;
    tailBase = other->tailBase;
    return RESULT_OK;
}

int CMpeg1VideoAccessUnit::Read(CMemoryStream* stream, bool headersOnly) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    units->Clear();
    ClearTail();
    for (;;) {
        RObject<CMpeg1VideoCodingUnit> unit;
        const int result = CMpeg1VideoCodingUnit::Read(stream, true, *&unit);
        if (result < 0) return result;
        if (unit == nullptr) return RESULT_OK;
        const unsigned char type = unit->GetUnitType();
        if (headersOnly && IsSlice(type)) return RESULT_OK;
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
    // The array is this unit's own: the slices keep it without a copy.
    std::vector<int> offsets;
    const int scanned = ScanStarts(bytes->GetData(), length, headersOnly, offsets);
    const int result = Build(bytes, length, offsets, true);
    return scanned < 0 ? scanned : result;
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
    if (result < 0) return result;
    if (tail == nullptr) return RESULT_OK;
    // The slices go out as the bytes they came in.
    const int first = tailStarts.front();
    result = stream->Write(tail->GetData() + first, tailEnd - first);
    if (result < 0) return result;
    return result == tailEnd - first ? RESULT_OK : RESULT_IO_ERROR;
}

} // namespace Orvelle::Kiv
