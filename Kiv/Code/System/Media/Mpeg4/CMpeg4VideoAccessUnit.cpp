#include "Media/Mpeg4/CMpeg4VideoAccessUnit.h"

#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "Media/Mpeg4/NalUnitBytes.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// The offset of the next 00 00 01 at or after from that begins below end - 2; -1 when none.
int64_t FindMpeg4StartCode(const unsigned char* data, int64_t from, int64_t end) {
    for (int64_t i = from; i + 2 < end; ++i) {
        if (data[i + 2] > 1) {
            i += 2;
            continue;
        }
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return i;
    }
    return -1;
}

} // namespace

CMpeg4VideoCodingUnit::CMpeg4VideoCodingUnit() : CObject(TypeId) {}

CMpeg4VideoCodingUnit::~CMpeg4VideoCodingUnit() {
    ReleaseReference(body);
}

int CMpeg4VideoCodingUnit::Read(CMemoryStream* stream, bool atEnd, CMpeg4VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(stream, static_cast<int>(stream->GetLength()), atEnd, out);
}

int CMpeg4VideoCodingUnit::Read(CMemoryStream* stream, int end, bool atEnd, CMpeg4VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (end > stream->GetLength()) end = static_cast<int>(stream->GetLength());
    const unsigned char* data = stream->GetData();
    const int64_t from = stream->GetPosition();
    if (data == nullptr || from >= end) return 0;
    const int64_t start = FindMpeg4StartCode(data, from, end);
    if (start < 0) return 0;
    int64_t next = FindMpeg4StartCode(data, start + 3, end);
    if (next < 0) {
        if (!atEnd) return 0;
        next = end;
    }
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg4VideoCodingUnit> unit(new CMpeg4VideoCodingUnit());
    if ((result = unit->Read(stream, static_cast<int>(next - start))) < 0) return result;
    out = unit.SafeAcquire();
    return 0;
}

int CMpeg4VideoCodingUnit::Read(CStream* stream, long long at, int count, CMpeg4VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int result = stream->Seek(at, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg4VideoCodingUnit> unit(new CMpeg4VideoCodingUnit());
    if ((result = unit->Read(stream, count)) < 0) return result;
    out = unit.SafeAcquire();
    return 0;
}

int CMpeg4VideoCodingUnit::Read(CStream* stream, int count) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 4) return RESULT_IO_ERROR;
    position = stream->GetPosition();
    unsigned char head[4];
    if (NalUnitBytes::ReadExactly(stream, head, 4) < 0 || head[0] != 0 || head[1] != 0 || head[2] != 1)
        return RESULT_IO_ERROR;
    unitType = head[3];
    RObject<CByteArray> bytes(new CByteArray(count - 4));
    if (count > 4) {
        const int result = NalUnitBytes::ReadExactly(stream, bytes->GetData(), count - 4);
        if (result < 0) return result;
    }
    ReleaseReference(body);
    body = bytes.SafeAcquire();
    return 0;
}

int CMpeg4VideoCodingUnit::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    const unsigned char head[4] = {0, 0, 1, unitType};
    int result = stream->Write(head, 4);
    if (result < 0) return result;
    if (body != nullptr && body->GetLength() > 0 &&
        (result = stream->Write(body->GetData(), body->GetLength())) < 0)
        return result;
    return 0;
}

CByteArray* CMpeg4VideoCodingUnit::GetBody() const {
    return AddReference(body);
}

int CMpeg4VideoCodingUnit::GetLength() const {
    return 4 + (body != nullptr ? body->GetLength() : 0);
}

CMpeg4VideoAccessUnit::CMpeg4VideoAccessUnit() : CObject(TypeId), units(new CList<CMpeg4VideoCodingUnit>()) {}

CMpeg4VideoAccessUnit::~CMpeg4VideoAccessUnit() {
    units->Release();
}

int CMpeg4VideoAccessUnit::AddCodingUnit(CMpeg4VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    return units->Add(unit);
}

CList<CMpeg4VideoCodingUnit>* CMpeg4VideoAccessUnit::GetCodingUnits() const {
    return AddReference(units);
}

int CMpeg4VideoAccessUnit::GetLength() const {
    int length = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4VideoCodingUnit> unit(units->Get(i));
        length += unit->GetLength();
    }
    return length;
}

int CMpeg4VideoAccessUnit::Read(CMemoryStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    units->Clear();
    for (;;) {
        RObject<CMpeg4VideoCodingUnit> unit;
        const int result = CMpeg4VideoCodingUnit::Read(stream, true, *&unit);
        if (result < 0) return result;
        if (unit == nullptr) return 0;
        units->Add(unit);
    }
}

int CMpeg4VideoAccessUnit::Read(CByteArray* bytes, int length) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes, 0, length));
    return Read(stream);
}

int CMpeg4VideoAccessUnit::Write(CByteArray* bytes) const {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->GetLength() < GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes, 0, bytes->GetLength()));
    stream->SetLength(0);
    return Write(stream);
}

int CMpeg4VideoAccessUnit::Write(CStream* stream) const {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg4VideoCodingUnit> unit(units->Get(i));
        const int result = unit->Write(stream);
        if (result < 0) return result;
    }
    return 0;
}

} // namespace Orvelle::Kiv
