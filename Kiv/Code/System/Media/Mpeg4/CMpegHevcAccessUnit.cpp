#include "Media/Mpeg4/CMpegHevcAccessUnit.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/Mpeg4/CMpegHevcNalUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr unsigned char kDelimiter = 35;
constexpr unsigned char kStartCode[4] = {0, 0, 0, 1};

} // namespace

CMpegHevcAccessUnit::CMpegHevcAccessUnit()
    : CObject(FourCharCode("haun")), units(new CList<CMpegHevcNalUnit>()) {}

CMpegHevcAccessUnit::~CMpegHevcAccessUnit() {
    ReleaseReference(delimiter);
    units->Release();
}

CMpegHevcNalUnit* CMpegHevcAccessUnit::GetAccessUnitDelimiter() const {
    return AddReference(delimiter);
}

int CMpegHevcAccessUnit::SetAccessUnitDelimiter(CMpegHevcNalUnit* unit) {
    if (unit != nullptr && unit->GetUnitType() != kDelimiter) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CMpegHevcNalUnit* previous = delimiter;
    delimiter = AddReference(unit);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CMpegHevcAccessUnit::AddNalUnit(CMpegHevcNalUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() == kDelimiter && delimiter == nullptr) return SetAccessUnitDelimiter(unit);
    return units->Add(unit) < 0 ? RESULT_ERROR : RESULT_OK;
}

CMpegHevcNalUnit* CMpegHevcAccessUnit::GetNalUnit(unsigned char type) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        CMpegHevcNalUnit* unit = units->Get(i);
        if (unit != nullptr && unit->GetUnitType() == type) return unit;
        ReleaseReference(unit);
    }
    return nullptr;
}

bool CMpegHevcAccessUnit::ContainsNalUnit(unsigned char type) const {
    RObject<CMpegHevcNalUnit> unit(GetNalUnit(type));
    return unit != nullptr;
}

CList<CMpegHevcNalUnit>* CMpegHevcAccessUnit::GetNalUnits() const {
    return AddReference(units);
}

void CMpegHevcAccessUnit::ClearNalUnits() {
    units->Clear();
}

int CMpegHevcAccessUnit::AddNalUnits(CList<CMpegHevcNalUnit>* list) {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> unit(list->Get(i));
        if (unit == nullptr) continue;
        const int result = AddNalUnit(unit.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

bool CMpegHevcAccessUnit::ContainsVideoCodingLayer() const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> unit(units->Get(i));
        if (unit != nullptr && unit->IsVideoCodingLayer()) return true;
    }
    return false;
}

void CMpegHevcAccessUnit::ResetNalUnits() {
    units->ResetCursor();
}

bool CMpegHevcAccessUnit::MoveNextNalUnit() {
    return units->MoveCursor();
}

CMpegHevcNalUnit* CMpegHevcAccessUnit::GetCurrentNalUnit() const {
    return units->GetCursor()->GetCurrent();
}

int CMpegHevcAccessUnit::GetCurrentNalUnit(CMpegHevcNalUnit*& out) const {
    out = GetCurrentNalUnit();
    return out != nullptr ? RESULT_OK : RESULT_NULL_POINTER;
}

int64_t CMpegHevcAccessUnit::GetPosition() const {
    if (delimiter != nullptr) return delimiter->GetPosition();
    RObject<CMpegHevcNalUnit> first(units->Get(0));
    return first != nullptr ? first->GetPosition() : -1;
}

int CMpegHevcAccessUnit::SetLength(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    length = value;
    return RESULT_OK;
}

template <typename Visit> int CMpegHevcAccessUnit::ForEach(Visit visit) const {
    if (delimiter != nullptr) {
        const int result = visit(delimiter);
        if (result < 0) return result;
    }
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpegHevcNalUnit> unit(units->Get(i));
        if (unit == nullptr) continue;
        const int result = visit(unit.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpegHevcAccessUnit::GetH265Length() const {
    return GetHvc1Length(4);
}

int CMpegHevcAccessUnit::GetHvc1Length(int prefixSize) const {
    if (prefixSize < 1 || prefixSize > 4) return RESULT_NOT_SUPPORTED;
    int64_t total = 0;
    const int result = ForEach([&](CMpegHevcNalUnit* unit) {
        total += prefixSize + unit->GetLength();
        return total > 0x7FFFFFFF ? RESULT_ARGUMENT_OUT_OF_RANGE : RESULT_OK;
    });
    return result < 0 ? result : static_cast<int>(total);
}

int CMpegHevcAccessUnit::ReadH265(CByteArray* bytes, int end) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (end < 0 || end > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    units->Clear();
    SetAccessUnitDelimiter(nullptr);
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    for (;;) {
        CMpegHevcNalUnit* found = nullptr;
        const int result = CMpegHevcNalUnit::Read(stream.ObjectPointer(), end, true, found);
        RObject<CMpegHevcNalUnit> unit(found);
        if (result < 0) return result;
        if (unit == nullptr) return RESULT_OK;
        const int added = AddNalUnit(unit.ObjectPointer());
        if (added < 0) return added;
    }
}

int CMpegHevcAccessUnit::ReadHvc1(int prefixSize, CByteArray* bytes, int end) {
    if (prefixSize < 1 || prefixSize > 4) return RESULT_NOT_SUPPORTED;
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (end < 0 || end > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    units->Clear();
    SetAccessUnitDelimiter(nullptr);
    const unsigned char* data = bytes->GetData();
    int offset = 0;
    while (offset < end) {
        if (end - offset < prefixSize) return RESULT_END_OF_STREAM;
        uint32_t size = 0;
        for (int i = 0; i < prefixSize; ++i)
            size = size << 8 | data[offset + i];
        const int position = offset;
        offset += prefixSize;
        if (size < 2 || size > uint32_t(CMpegHevcNalUnit::MaximumLength)) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (size > uint32_t(end - offset)) return RESULT_END_OF_STREAM;
        RObject<CByteArray> nal(new CByteArray(data + offset, static_cast<int>(size)));
        RObject<CMpegHevcNalUnit> unit(new CMpegHevcNalUnit());
        unit->SetPosition(position);
        int result = unit->SetBuffer(nal.ObjectPointer());
        if (result >= 0) result = AddNalUnit(unit.ObjectPointer());
        if (result < 0) return result;
        offset += static_cast<int>(size);
    }
    return RESULT_OK;
}

int CMpegHevcAccessUnit::WriteH265(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const int needed = GetH265Length();
    if (needed < 0) return needed;
    if (bytes->GetLength() < needed) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char* out = bytes->GetData();
    return ForEach([&](CMpegHevcNalUnit* unit) {
        RObject<CByteArray> nal(unit->GetBuffer());
        std::memcpy(out, kStartCode, 4);
        out += 4;
        if (nal != nullptr && nal->GetLength() > 0) {
            std::memcpy(out, nal->GetData(), static_cast<size_t>(nal->GetLength()));
            out += nal->GetLength();
        }
        return RESULT_OK;
    });
}

int CMpegHevcAccessUnit::WriteHvc1(int prefixSize, CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    const int needed = GetHvc1Length(prefixSize);
    if (needed < 0) return needed;
    if (bytes->GetLength() < needed) return RESULT_ARGUMENT_OUT_OF_RANGE;
    unsigned char* out = bytes->GetData();
    return ForEach([&](CMpegHevcNalUnit* unit) {
        RObject<CByteArray> nal(unit->GetBuffer());
        const uint32_t length = nal != nullptr ? static_cast<uint32_t>(nal->GetLength()) : 0;
        if (prefixSize < 4 && length >> (8 * prefixSize) != 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
        for (int i = prefixSize - 1; i >= 0; --i)
            *out++ = static_cast<unsigned char>(length >> (8 * i));
        if (length > 0) {
            std::memcpy(out, nal->GetData(), length);
            out += length;
        }
        return RESULT_OK;
    });
}

int CMpegHevcAccessUnitDelimiter::SetPictureType(unsigned char type) {
    if (type > 7) return RESULT_ARGUMENT_OUT_OF_RANGE;
    pictureType = type;
    return RESULT_OK;
}

int CMpegHevcAccessUnitDelimiter::Write(CMpegHevcNalUnit* unit) const {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char bytes[3] = {kDelimiter << 1, 0x01,
                                    static_cast<unsigned char>(pictureType << 5 | 0x10)};
    RObject<CByteArray> array(new CByteArray(bytes, 3));
    return unit->SetBuffer(array.ObjectPointer());
}

} // namespace Orvelle::Kiv
