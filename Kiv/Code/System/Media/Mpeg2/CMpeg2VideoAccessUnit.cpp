#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/CVideoProperties.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

namespace Orvelle::Kiv {

namespace {

// Bits of a byte buffer, most significant first.
uint32_t GetBits(const unsigned char* bytes, int at, int count) {
    uint32_t value = 0;
    for (int i = at; i < at + count; ++i)
        value = value << 1 | (bytes[i >> 3] >> (7 - (i & 7)) & 1);
    return value;
}

void SetBits(unsigned char* bytes, int at, int count, uint32_t value) {
    for (int i = at + count - 1; i >= at; --i, value >>= 1) {
        const unsigned char mask = static_cast<unsigned char>(0x80 >> (i & 7));
        bytes[i >> 3] =
            static_cast<unsigned char>((value & 1) != 0 ? bytes[i >> 3] | mask : bytes[i >> 3] & ~mask);
    }
}

int IntProperty(CVideoProperties* properties, const char* key) {
    int32_t value = 0;
    if (properties->GetProperty(key, 4, reinterpret_cast<unsigned char*>(&value)) != 4) return 0;
    return value;
}

bool FlagProperty(CVideoProperties* properties, const char* key) {
    unsigned char value = 0;
    return properties->GetProperty(key, 1, &value) == 1 && value != 0;
}

void SetIntProperty(CVideoProperties* properties, const char* key, int32_t value) {
    properties->SetProperty(key, 4, reinterpret_cast<const unsigned char*>(&value));
}

// Fields of a unit's buffer read one after another; the first failure sticks.
class FieldReader {
public:
    explicit FieldReader(const CMpeg2VideoCodingUnit* unit)
        : buffer(unit != nullptr ? unit->GetBuffer() : nullptr),
          bits(buffer != nullptr ? new CBitStream(buffer) : nullptr) {
        if (bits == nullptr) failed = RESULT_FORMAT_ERROR;
    }
    ~FieldReader() { ReleaseReference(bits); }

    uint32_t Get(int count) {
        uint32_t value = 0;
        if (failed < 0) return 0;
        const int result = bits->Read(count, &value);
        if (result < 0) {
            failed = RESULT_FORMAT_ERROR;
            return 0;
        }
        return value;
    }
    bool Flag() { return Get(1) != 0; }
    // A marker bit that must be 1.
    void Marker() {
        if (!Flag() && failed == 0) failed = RESULT_FORMAT_ERROR;
    }
    int Result() const { return failed; }

private:
    RObject<CByteArray> buffer;
    CBitStream* bits;
    int failed = 0;
};

// wrongId: what an extension unit of another id gives.
int CheckUnit(const CMpeg2VideoCodingUnit* unit, unsigned char type, int extension,
              int wrongId = RESULT_ARGUMENT_OUT_OF_RANGE) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != type) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (extension >= 0 && !unit->IsExtension(extension)) return wrongId;
    return RESULT_OK;
}

// The first 00 00 01 at or after from whose last byte lies below end; -1 when none.
int64_t FindPrefix(const unsigned char* bytes, int64_t from, int64_t end) {
    for (int64_t i = from; i + 2 < end; ++i) {
        if (bytes[i + 2] > 1) {
            i += 2;
            continue;
        }
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
    }
    return -1;
}

void LogMatrix(const char* which, const unsigned char* matrix) {
    Console::SystemLog(5, "CMpeg2VideoSequenceHeader::Read: custom %s quantizer matrix:\n", which);
    for (int row = 0; row < 8; ++row) {
        const unsigned char* m = matrix + row * 8;
        Console::SystemLog(5, "%02x %02x %02x %02x %02x %02x %02x %02x\n", m[0], m[1], m[2], m[3], m[4], m[5],
                           m[6], m[7]);
    }
}

} // namespace

// ---- coding unit

CMpeg2VideoCodingUnit::CMpeg2VideoCodingUnit() : CObject(TypeId) {}

CMpeg2VideoCodingUnit::CMpeg2VideoCodingUnit(unsigned char unitType, const unsigned char* bytes, int length)
    : CObject(TypeId), unitType(unitType), buffer(new CByteArray(bytes, length)) {}

CMpeg2VideoCodingUnit::~CMpeg2VideoCodingUnit() {
    ReleaseReference(buffer);
}

CByteArray* CMpeg2VideoCodingUnit::GetBuffer() const {
    return AddReference(buffer);
}

int CMpeg2VideoCodingUnit::SetBuffer(CByteArray* value) {
    CByteArray* old = buffer;
    buffer = AddReference(value);
    ReleaseReference(old);
    return RESULT_OK;
}

int CMpeg2VideoCodingUnit::Read(CMemoryStream* stream, bool noMoreData, CMpeg2VideoCodingUnit*& out) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    return Read(stream, stream->GetLength(), noMoreData, out);
}

int CMpeg2VideoCodingUnit::Read(CMemoryStream* stream, int64_t length, bool noMoreData,
                                CMpeg2VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t end = std::min(length, stream->GetLength());
    const int64_t from = stream->GetPosition();
    const unsigned char* bytes = stream->GetData();
    if (bytes == nullptr || from < 0 || from >= end) return RESULT_OK;
    const int64_t start = FindPrefix(bytes, from, end);
    if (start < 0) return RESULT_OK;
    int64_t next = FindPrefix(bytes, start + 3, end);
    if (next < 0) {
        if (!noMoreData) return RESULT_OK;
        next = end;
    }
    if (next - start > INT_MAX) return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = stream->Seek(start, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    if ((result = unit->Read(stream, static_cast<int>(next - start))) < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int CMpeg2VideoCodingUnit::Read(CStream* stream, int64_t offset, int length, CMpeg2VideoCodingUnit*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int result = stream->Seek(offset, CStream::Begin);
    if (result < 0) return result;
    RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit());
    if ((result = unit->Read(stream, length)) < 0) return result;
    out = unit.SafeAcquire();
    return RESULT_OK;
}

int CMpeg2VideoCodingUnit::Read(CStream* stream, int length) {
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

int CMpeg2VideoCodingUnit::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    position = stream->GetPosition();
    const unsigned char code[4] = {0, 0, 1, unitType};
    int result = stream->Write(code, 4);
    if (result < 0) return result;
    if (result != 4) return RESULT_IO_ERROR;
    if (buffer == nullptr || buffer->GetLength() == 0) return RESULT_OK;
    result = stream->Write(buffer->GetData(), buffer->GetLength());
    if (result < 0) return result;
    return result == buffer->GetLength() ? RESULT_OK : RESULT_IO_ERROR;
}

int CMpeg2VideoCodingUnit::SetPosition(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMpeg2VideoCodingUnit::GetExtensionIdentifier() const {
    if (unitType != ExtensionStartCode || buffer == nullptr || buffer->GetLength() < 1) return -1;
    return buffer->GetData()[0] >> 4;
}

int CMpeg2VideoCodingUnit::GetLength() const {
    return 4 + (buffer != nullptr ? buffer->GetLength() : 0);
}

void CMpeg2VideoCodingUnit::Write(unsigned char* out) const {
    out[0] = 0;
    out[1] = 0;
    out[2] = 1;
    out[3] = unitType;
    if (buffer != nullptr && buffer->GetLength() > 0)
        std::memcpy(out + 4, buffer->GetData(), buffer->GetLength());
}

int CMpeg2VideoCodingUnit::AdjustBitrate(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    static constexpr const char* kRateOrig = "VideoBitrateAdjustOrig";
    static constexpr const char* kVbvOrig = "VbvBufferSizeAdjustOrig";
    static constexpr const char* kRateNew = "VideoBitrateAdjustNew";
    static constexpr const char* kVbvNew = "VbvBufferSizeAdjustNew";
    const int rateOrig = IntProperty(properties, kRateOrig), vbvOrig = IntProperty(properties, kVbvOrig);
    const int rateNew = IntProperty(properties, kRateNew), vbvNew = IntProperty(properties, kVbvNew);
    long long extra = 0;
    if (rateOrig == 0 && vbvOrig == 0 && rateNew == 0 && vbvNew == 0) {
        const double rate = properties->GetFrameDuration() > 0
                                ? static_cast<double>(properties->GetTimeScale()) /
                                      static_cast<double>(properties->GetFrameDuration())
                                : 0.0;
        const auto near = [rate](double value) { return std::fabs(rate - value) < 0.01; };
        int bytes = 0;
        if (FlagProperty(properties, "FormatA53ToC708"))
            bytes = near(59.94) ? 42 : near(29.97) ? 72 : near(23.976) ? 87 : 0;
        if (FlagProperty(properties, "FormatScteToC608Field1"))
            bytes += near(59.94) ? 17 : near(29.97) ? 20 : 0;
        if (FlagProperty(properties, "FormatScte21ToC608Field1"))
            bytes += near(59.94) ? 15 : near(29.97) ? 18 : 0;
        if (bytes == 0) return RESULT_OK;
        extra = static_cast<long long>(rate * bytes * 8 + 0.5);
    }
    if (buffer == nullptr || buffer->GetLength() < 8) return RESULT_NOT_SUPPORTED;
    unsigned char* header = buffer->GetData();
    const int length = buffer->GetLength();
    // The matrices that the header loads move its extension.
    const bool intra = (header[7] & 0x02) != 0;
    bool nonIntra = false;
    if (!intra)
        nonIntra = (header[7] & 0x01) != 0;
    else if (length >= 72)
        nonIntra = (header[71] & 0x01) != 0;
    const int at = 8 + (intra ? 64 : 0) + (nonIntra ? 64 : 0);
    // Start code, then the extension up to vbv_buffer_size_extension (40 bits).
    if (at + 9 > length || header[at] != 0 || header[at + 1] != 0 || header[at + 2] != 1 ||
        header[at + 3] != ExtensionStartCode || header[at + 4] >> 4 != 1)
        return RESULT_NOT_SUPPORTED;
    unsigned char* extension = header + at + 4;
    const uint32_t b = GetBits(extension, 19, 12) << 18 | GetBits(header, 32, 18);
    const uint32_t v = GetBits(extension, 32, 8) << 10 | GetBits(header, 51, 10);
    int raisedRate = rateOrig, raisedVbv = vbvOrig, ownRate = rateNew, ownVbv = vbvNew;
    if (extra != 0) {
        raisedRate = static_cast<int>((static_cast<int>(b) * 400 + extra + 399) / 400 * 400);
        raisedVbv = static_cast<int>((static_cast<int>(v) * 16384 + extra + 16383) / 16384 * 16384);
        ownRate = static_cast<int>(b * 400);
        ownVbv = static_cast<int>(v * 16384);
        SetIntProperty(properties, kRateOrig, raisedRate);
        SetIntProperty(properties, kVbvOrig, raisedVbv);
        SetIntProperty(properties, kRateNew, ownRate);
        SetIntProperty(properties, kVbvNew, ownVbv);
    }
    if (b != static_cast<uint32_t>(ownRate / 400) || v != static_cast<uint32_t>(ownVbv / 16384))
        return RESULT_OK;
    const uint32_t rate = static_cast<uint32_t>(raisedRate / 400),
                   vbv = static_cast<uint32_t>(raisedVbv / 16384);
    SetBits(header, 32, 18, rate & 0x3FFFF);
    SetBits(extension, 19, 12, rate >> 18 & 0xFFF);
    SetBits(header, 51, 10, vbv & 0x3FF);
    SetBits(extension, 32, 8, vbv >> 10 & 0xFF);
    return RESULT_OK;
}

// ---- access unit

CMpeg2VideoAccessUnit::CMpeg2VideoAccessUnit() : CObject(TypeId), units(new CList<CMpeg2VideoCodingUnit>()) {}

CMpeg2VideoAccessUnit::~CMpeg2VideoAccessUnit() {
    units->Release();
    if (CList<CMpeg2VideoCodingUnit>* all = expanded.load(std::memory_order_acquire)) all->Release();
    ReleaseReference(tail);
}

CList<CMpeg2VideoCodingUnit>* CMpeg2VideoAccessUnit::List() const {
    CList<CMpeg2VideoCodingUnit>* all = expanded.load(std::memory_order_acquire);
    return all != nullptr ? all : units;
}

CList<CMpeg2VideoCodingUnit>* CMpeg2VideoAccessUnit::Expand() const {
    if (tail == nullptr) return units;
    if (CList<CMpeg2VideoCodingUnit>* all = expanded.load(std::memory_order_acquire)) return all;
    CAutoLock lock(const_cast<CMpeg2VideoAccessUnit*>(this));
    if (CList<CMpeg2VideoCodingUnit>* all = expanded.load(std::memory_order_acquire)) return all;
    // A list of its own, so that readers of the headers' list are not disturbed.
    auto* all = new CList<CMpeg2VideoCodingUnit>();
    for (int i = 0, count = units->GetCount(); i < count; ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->Get(i));
        all->Add(unit);
    }
    const unsigned char* bytes = tail->GetData();
    const int length = tail->GetLength();
    for (size_t k = 0; k < tailStarts.size(); ++k) {
        const int at = tailStarts[k];
        const int end = k + 1 < tailStarts.size() ? tailStarts[k + 1] : length;
        RObject<CMpeg2VideoCodingUnit> unit(
            new CMpeg2VideoCodingUnit(bytes[at + 3], bytes + at + 4, end - at - 4));
        all->Add(unit);
    }
    expanded.store(all, std::memory_order_release);
    return all;
}

void CMpeg2VideoAccessUnit::Settle() {
    if (tail == nullptr) return;
    CList<CMpeg2VideoCodingUnit>* all = Expand();
    units->Release();
    units = all;
    expanded.store(nullptr, std::memory_order_release);
    ReleaseReference(tail);
    tail = nullptr;
    tailStarts.clear();
}

int CMpeg2VideoAccessUnit::TailLength() const {
    if (measured) return measuredLength;
    return tail != nullptr ? tail->GetLength() : 0;
}

bool CMpeg2VideoAccessUnit::TailHolds(unsigned char unitType, int identifier) const {
    // Measured slices are slices only: no extension among them.
    if (measured)
        return identifier < 0 && std::find(tailTypes.begin(), tailTypes.end(), unitType) != tailTypes.end();
    if (tail == nullptr) return false;
    const unsigned char* bytes = tail->GetData();
    const int length = tail->GetLength();
    for (size_t k = 0; k < tailStarts.size(); ++k) {
        const int at = tailStarts[k];
        if (identifier < 0) {
            if (bytes[at + 3] == unitType) return true;
            continue;
        }
        // An extension's identifier is the first byte's high nibble; a unit too short has none.
        const int end = k + 1 < tailStarts.size() ? tailStarts[k + 1] : length;
        if (bytes[at + 3] == CMpeg2VideoCodingUnit::ExtensionStartCode && end - at > 4 &&
            bytes[at + 4] >> 4 == identifier)
            return true;
    }
    return false;
}

int CMpeg2VideoAccessUnit::Build(const unsigned char* bytes, int length, const std::vector<int>& offsets,
                                 bool measure) {
    units->Clear();
    if (CList<CMpeg2VideoCodingUnit>* all = expanded.exchange(nullptr, std::memory_order_acq_rel))
        all->Release();
    ReleaseReference(tail);
    tail = nullptr;
    tailStarts.clear();
    measured = false;
    tailTypes.clear();
    measuredLength = 0;
    size_t k = 0;
    for (; k < offsets.size(); ++k) {
        const int at = offsets[k];
        const unsigned char type = bytes[at + 3];
        if (type >= CMpeg2VideoCodingUnit::SliceStartCode && type <= 0xAF) break;
        const int end = k + 1 < offsets.size() ? offsets[k + 1] : length;
        RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit(type, bytes + at + 4, end - at - 4));
        units->Add(unit);
    }
    if (k == offsets.size()) return RESULT_OK;
    const int first = offsets[k];
    const auto isSlice = [](unsigned char type) {
        return type >= CMpeg2VideoCodingUnit::SliceStartCode && type <= 0xAF;
    };
    if (measure && std::all_of(offsets.begin() + static_cast<std::ptrdiff_t>(k), offsets.end(),
                               [&](int at) { return isSlice(bytes[at + 3]); })) {
        measured = true;
        measuredLength = length - first;
        tailStarts.reserve(offsets.size() - k);
        tailTypes.reserve(offsets.size() - k);
        for (; k < offsets.size(); ++k) {
            tailStarts.push_back(offsets[k] - first);
            tailTypes.push_back(bytes[offsets[k] + 3]);
        }
        return RESULT_OK;
    }
    tail = new CByteArray(bytes + first, length - first);
    tailStarts.reserve(offsets.size() - k);
    for (; k < offsets.size(); ++k)
        tailStarts.push_back(offsets[k] - first);
    return RESULT_OK;
}

int CMpeg2VideoAccessUnit::Read(CByteArray* bytes, int length, bool headersOnly) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Read(bytes->GetData(), length, headersOnly);
}

int CMpeg2VideoAccessUnit::Read(const unsigned char* bytes, int length, bool headersOnly) {
    if (bytes == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    // Where the next start code (00 00 01, with its type byte after it) lies at or after from;
    // length when none. The 01 is looked for with the C library's search, then the two zeros
    // before it checked: a picture's slices hold few 01 bytes, so most of it is passed over fast.
    auto next = [&](int from) {
        int i = from;
        while (i + 3 < length) {
            const void* one = std::memchr(bytes + i + 2, 1, static_cast<size_t>(length - 1 - (i + 2)));
            if (one == nullptr) return length;
            const int at = static_cast<int>(static_cast<const unsigned char*>(one) - bytes);
            if (bytes[at - 1] == 0 && bytes[at - 2] == 0) return at - 2;
            i = at - 1;
        }
        return length;
    };
    std::vector<int> offsets;
    int at = next(0);
    if (at >= length) {
        Build(bytes, 0, offsets);
        return RESULT_FORMAT_ERROR;
    }
    while (at < length) {
        const unsigned char type = bytes[at + 3];
        if (headersOnly && type >= CMpeg2VideoCodingUnit::SliceStartCode && type <= 0xAF) {
            // The slice is not kept: the headers end where it begins.
            length = at;
            break;
        }
        offsets.push_back(at);
        at = next(at + 4);
    }
    return Build(bytes, length, offsets);
}

int CMpeg2VideoAccessUnit::Read(const unsigned char* bytes, int length, const int* starts, int count) {
    return BuildFromStarts(bytes, length, starts, count, false);
}

int CMpeg2VideoAccessUnit::ReadMeasured(const unsigned char* bytes, int length, const int* starts,
                                        int count) {
    return BuildFromStarts(bytes, length, starts, count, true);
}

int CMpeg2VideoAccessUnit::BuildFromStarts(const unsigned char* bytes, int length, const int* starts,
                                           int count, bool measure) {
    if ((bytes == nullptr && length > 0) || (starts == nullptr && count > 0)) return RESULT_ARGUMENT_NULL;
    if (length < 0 || count < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    std::vector<int> offsets(starts, starts + count);
    for (int k = 0; k < count; ++k) {
        const int at = offsets[static_cast<size_t>(k)];
        if (at < 0 || at + 3 >= length || (k > 0 && at < offsets[static_cast<size_t>(k) - 1] + 4) ||
            bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1)
            return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    if (count == 0) {
        Build(bytes, 0, offsets);
        return RESULT_FORMAT_ERROR;
    }
    // Bytes before the first start code are passed over, as a scan would.
    const int first = offsets[0];
    for (int& at : offsets)
        at -= first;
    return Build(bytes + first, length - first, offsets, measure);
}

int CMpeg2VideoAccessUnit::ShareUnitsOf(const CMpeg2VideoAccessUnit* other) {
    if (other == nullptr) return RESULT_ARGUMENT_NULL;
    if (other == this) return RESULT_OK;
    Build(nullptr, 0, {});
    for (int i = 0, count = other->units->GetCount(); i < count; ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(other->units->Get(i));
        units->Add(unit);
    }
    // The other's slice bytes are never changed: both keep them.
    tail = AddReference(other->tail);
    tailStarts = other->tailStarts;
    measured = other->measured;
    tailTypes = other->tailTypes;
    measuredLength = other->measuredLength;
    return RESULT_OK;
}

int CMpeg2VideoAccessUnit::Read(CMemoryStream* stream, bool headersOnly) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    Build(nullptr, 0, {});
    for (;;) {
        RObject<CMpeg2VideoCodingUnit> unit;
        const int result = CMpeg2VideoCodingUnit::Read(stream, true, *&unit);
        if (result < 0) return result;
        if (unit == nullptr) return RESULT_OK;
        const unsigned char type = unit->GetUnitType();
        if (headersOnly && type >= CMpeg2VideoCodingUnit::SliceStartCode && type <= 0xAF) return RESULT_OK;
        units->Add(unit);
    }
}

int CMpeg2VideoAccessUnit::Read(CStream* stream, int length, bool headersOnly) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(length));
    const int read = length > 0 ? stream->Read(bytes->GetData(), length) : 0;
    if (read < 0) return read;
    if (read != length) return RESULT_END_OF_STREAM;
    RObject<CMemoryStream> memory(new CMemoryStream(bytes));
    return Read(memory, headersOnly);
}

int CMpeg2VideoAccessUnit::GetCount() const {
    return units->GetCount() + static_cast<int>(tailStarts.size());
}

CMpeg2VideoCodingUnit* CMpeg2VideoAccessUnit::GetCodingUnit(int index) const {
    if (index >= 0 && index < units->GetCount()) return units->Get(index);
    return Expand()->Get(index);
}

bool CMpeg2VideoAccessUnit::ContainsCodingUnit(unsigned char unitType) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->Get(i));
        if (unit != nullptr && unit->GetUnitType() == unitType) return true;
    }
    return TailHolds(unitType, -1);
}

CMpeg2VideoCodingUnit* CMpeg2VideoAccessUnit::GetCodingUnitOfType(unsigned char unitType) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->Get(i));
        if (unit != nullptr && unit->GetUnitType() == unitType) return AddReference(unit.ObjectPointer());
    }
    if (!TailHolds(unitType, -1)) return nullptr;
    CList<CMpeg2VideoCodingUnit>* all = Expand();
    for (int i = units->GetCount(); i < all->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(all->Get(i));
        if (unit != nullptr && unit->GetUnitType() == unitType) return AddReference(unit.ObjectPointer());
    }
    return nullptr;
}

CMpeg2VideoCodingUnit* CMpeg2VideoAccessUnit::GetExtension(int identifier) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->Get(i));
        if (unit != nullptr && unit->GetExtensionIdentifier() == identifier)
            return AddReference(unit.ObjectPointer());
    }
    if (identifier < 0 || !TailHolds(CMpeg2VideoCodingUnit::ExtensionStartCode, identifier)) return nullptr;
    CList<CMpeg2VideoCodingUnit>* all = Expand();
    for (int i = units->GetCount(); i < all->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(all->Get(i));
        if (unit != nullptr && unit->GetExtensionIdentifier() == identifier)
            return AddReference(unit.ObjectPointer());
    }
    return nullptr;
}

int CMpeg2VideoAccessUnit::AddCodingUnit(CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    Settle();
    return units->Add(unit);
}

int CMpeg2VideoAccessUnit::AddCodingUnits(CList<CMpeg2VideoCodingUnit>* list) {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    Settle();
    for (int i = 0, count = list->GetCount(); i < count; ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(list->Get(i));
        if (unit != nullptr) units->Add(unit);
    }
    return RESULT_OK;
}

void CMpeg2VideoAccessUnit::ClearCodingUnits() {
    Build(nullptr, 0, {});
}

void CMpeg2VideoAccessUnit::ResetCodingUnits() {
    Settle();
    units->ResetCursor();
}

bool CMpeg2VideoAccessUnit::MoveNextCodingUnit() {
    Settle();
    return units->MoveCursor();
}

CMpeg2VideoCodingUnit* CMpeg2VideoAccessUnit::GetCurrentCodingUnit() const {
    return List()->GetCursor()->GetCurrent();
}

int64_t CMpeg2VideoAccessUnit::GetPosition() const {
    if (GetCount() == 0) return -1;
    RObject<CMpeg2VideoCodingUnit> first(GetCodingUnit(0));
    return first != nullptr ? first->GetPosition() : -1;
}

int CMpeg2VideoAccessUnit::GetWrittenLength() const {
    int length = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit = units->Get(i);
        length += unit->GetLength();
    }
    return length + TailLength();
}

void CMpeg2VideoAccessUnit::Write(unsigned char* out) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit = units->Get(i);
        unit->Write(out);
        out += unit->GetLength();
    }
    if (tail != nullptr && tail->GetLength() > 0)
        std::memcpy(out, tail->GetData(), static_cast<size_t>(tail->GetLength()));
    // Measured slices have no bytes to give: their room is left zero.
    if (measured && measuredLength > 0) std::memset(out, 0, static_cast<size_t>(measuredLength));
}

int CMpeg2VideoAccessUnit::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (measured) return RESULT_NOT_SUPPORTED;
    // Each unit records where it is written.
    Settle();
    for (int i = 0, count = units->GetCount(); i < count; ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->Get(i));
        if (unit == nullptr) continue;
        const int result = unit->Write(stream);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg2VideoAccessUnit::Write(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes));
    return Write(stream);
}

// ---- headers

int CMpeg2VideoSequenceHeader::Read(const CMpeg2VideoCodingUnit* unit, bool checkMarker) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::SequenceHeaderCode, -1);
    if (result < 0) return result;
    FieldReader in(unit);
    horizontalSize = static_cast<int>(in.Get(12));
    verticalSize = static_cast<int>(in.Get(12));
    aspectRatioInformation = static_cast<int>(in.Get(4));
    frameRateCode = static_cast<int>(in.Get(4));
    bitRateValue = static_cast<int>(in.Get(18));
    if (checkMarker)
        in.Marker();
    else
        in.Get(1);
    vbvBufferSizeValue = static_cast<int>(in.Get(10));
    constrainedParameters = in.Flag();
    loadIntraQuantiserMatrix = in.Flag();
    if (loadIntraQuantiserMatrix) {
        for (unsigned char& value : intraQuantiserMatrix)
            value = static_cast<unsigned char>(in.Get(8));
        if (in.Result() == 0) LogMatrix("intra", intraQuantiserMatrix);
    }
    loadNonIntraQuantiserMatrix = in.Flag();
    if (loadNonIntraQuantiserMatrix) {
        for (unsigned char& value : nonIntraQuantiserMatrix)
            value = static_cast<unsigned char>(in.Get(8));
        if (in.Result() == 0) LogMatrix("non-intra", nonIntraQuantiserMatrix);
    }
    return in.Result();
}

Rational<int> CMpeg2VideoSequenceHeader::GetFrameRate() const {
    static constexpr Rational<int> kRates[9] = {{0, 1},  {24000, 1001}, {24, 1},       {50, 2}, {60000, 2002},
                                                {60, 2}, {50, 1},       {60000, 1001}, {60, 1}};
    return frameRateCode >= 1 && frameRateCode <= 8 ? kRates[frameRateCode] : Rational<int>(0, 1);
}

int CMpeg2VideoSequenceHeader::GetWidth(const CMpeg2VideoSequenceExtension* extension) const {
    if (extension == nullptr) return horizontalSize;
    return (extension->horizontalSizeExtension << 12 | horizontalSize) & 0xFFFF;
}

int CMpeg2VideoSequenceHeader::GetHeight(const CMpeg2VideoSequenceExtension* extension) const {
    if (extension == nullptr) return verticalSize;
    return (extension->verticalSizeExtension << 12 | verticalSize) & 0xFFFF;
}

uint32_t CMpeg2VideoSequenceHeader::GetBitRate(const CMpeg2VideoSequenceExtension* extension) const {
    uint32_t value = static_cast<uint32_t>(bitRateValue);
    if (extension != nullptr) value |= static_cast<uint32_t>(extension->bitRateExtension) << 18;
    return value * 400u;
}

uint32_t CMpeg2VideoSequenceHeader::GetVbvBufferSize(const CMpeg2VideoSequenceExtension* extension) const {
    uint32_t value = static_cast<uint32_t>(vbvBufferSizeValue);
    if (extension != nullptr) value |= static_cast<uint32_t>(extension->vbvBufferSizeExtension) << 10;
    return value * 16384u;
}

Rational<int>
CMpeg2VideoSequenceHeader::GetPixelAspectRatio(const CMpeg2VideoSequenceDisplayExtension* display) const {
    long long w = horizontalSize, h = verticalSize;
    if (display != nullptr && display->displayHorizontalSize != 0) w = display->displayHorizontalSize;
    if (display != nullptr && display->displayVerticalSize != 0) h = display->displayVerticalSize;
    if (w == 704 || w == 720) {
        if (h == 608)
            h = 576;
        else if (h == 512)
            h = 480;
    }
    long long numerator = 0, denominator = 1;
    switch (aspectRatioInformation) {
    case 1:
        numerator = 1, denominator = 1;
        break;
    case 2:
        numerator = 4 * h, denominator = 3 * w;
        break;
    case 3:
        numerator = 16 * h, denominator = 9 * w;
        break;
    case 4:
        numerator = 221 * h, denominator = 100 * w;
        break;
    default:
        return Rational<int>(0, 1);
    }
    if (numerator <= 0 || denominator <= 0) return Rational<int>(0, 1);
    const long long divisor = std::gcd(numerator, denominator);
    return Rational<int>(static_cast<int>(numerator / divisor), static_cast<int>(denominator / divisor));
}

int CMpeg2VideoSequenceExtension::Read(const CMpeg2VideoCodingUnit* unit) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::ExtensionStartCode, 1, RESULT_ERROR);
    if (result < 0) return result;
    FieldReader in(unit);
    in.Get(4);
    profileAndLevel = static_cast<int>(in.Get(8));
    progressiveSequence = in.Flag();
    chromaFormat = static_cast<int>(in.Get(2));
    horizontalSizeExtension = static_cast<int>(in.Get(2));
    verticalSizeExtension = static_cast<int>(in.Get(2));
    bitRateExtension = static_cast<int>(in.Get(12));
    in.Marker();
    vbvBufferSizeExtension = static_cast<int>(in.Get(8));
    lowDelay = in.Flag();
    frameRateExtensionN = static_cast<int>(in.Get(2));
    frameRateExtensionD = static_cast<int>(in.Get(5));
    return in.Result();
}

int CMpeg2VideoSequenceDisplayExtension::Read(const CMpeg2VideoCodingUnit* unit) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::ExtensionStartCode, 2, RESULT_ERROR);
    if (result < 0) return result;
    FieldReader in(unit);
    in.Get(4);
    videoFormat = static_cast<int>(in.Get(3));
    colourDescription = in.Flag();
    if (colourDescription) {
        colourPrimaries = static_cast<int>(in.Get(8));
        transferCharacteristics = static_cast<int>(in.Get(8));
        matrixCoefficients = static_cast<int>(in.Get(8));
    }
    displayHorizontalSize = static_cast<int>(in.Get(14));
    displayVerticalSize = in.Flag() ? static_cast<int>(in.Get(14)) : 0;
    return in.Result();
}

int CMpeg2VideoGopHeader::Read(const CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != CMpeg2VideoCodingUnit::GroupStartCode) return RESULT_BAD_ORDER_ERROR;
    FieldReader in(unit);
    dropFrame = in.Flag();
    hours = static_cast<int>(in.Get(5));
    minutes = static_cast<int>(in.Get(6));
    in.Get(1); // marker_bit
    seconds = static_cast<int>(in.Get(6));
    pictures = static_cast<int>(in.Get(6));
    closedGop = in.Flag();
    brokenLink = in.Flag();
    return in.Result();
}

int CMpeg2VideoGopHeader::SetTimeCode(int h, int m, int s, int p) {
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || p < 0 || p > 59)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    hours = h;
    minutes = m;
    seconds = s;
    pictures = p;
    return RESULT_OK;
}

int CMpeg2VideoGopHeader::Write(CMpeg2VideoCodingUnit* unit) const {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    // 27 bits: drop flag, hours, minutes, marker, seconds, pictures, closed GOP, broken link.
    uint32_t fields = (dropFrame ? 1u : 0u);
    fields = (fields << 5) | (static_cast<uint32_t>(hours) & 0x1F);
    fields = (fields << 6) | (static_cast<uint32_t>(minutes) & 0x3F);
    fields = (fields << 1) | 1u;
    fields = (fields << 6) | (static_cast<uint32_t>(seconds) & 0x3F);
    fields = (fields << 6) | (static_cast<uint32_t>(pictures) & 0x3F);
    fields = (fields << 1) | (closedGop ? 1u : 0u);
    fields = (fields << 1) | (brokenLink ? 1u : 0u);
    RObject<CByteArray> bytes = new CByteArray(4);
    unsigned char* p = bytes->GetData();
    const uint32_t word = fields << 5;
    p[0] = static_cast<unsigned char>(word >> 24);
    p[1] = static_cast<unsigned char>(word >> 16);
    p[2] = static_cast<unsigned char>(word >> 8);
    p[3] = static_cast<unsigned char>(word);
    unit->SetUnitType(CMpeg2VideoCodingUnit::GroupStartCode);
    return unit->SetBuffer(bytes.ObjectPointer());
}

int CMpeg2VideoPictureHeader::Read(const CMpeg2VideoCodingUnit* unit) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::PictureStartCode, -1);
    if (result < 0) return result;
    FieldReader in(unit);
    temporalReference = static_cast<int>(in.Get(10));
    pictureCodingType = static_cast<int>(in.Get(3));
    return in.Result();
}

int CMpeg2VideoPictureCodingExtension::Read(const CMpeg2VideoCodingUnit* unit) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::ExtensionStartCode, 8);
    if (result < 0) return result;
    FieldReader in(unit);
    in.Get(4);
    in.Get(16); // f_code[s][t]
    intraDcPrecision = static_cast<int>(in.Get(2));
    pictureStructure = static_cast<int>(in.Get(2));
    topFieldFirst = in.Flag();
    framePredFrameDct = in.Flag();
    in.Get(4); // concealment, q_scale_type, intra_vlc_format, alternate_scan
    repeatFirstField = in.Flag();
    in.Get(1); // chroma_420_type
    progressiveFrame = in.Flag();
    return in.Result();
}

} // namespace Orvelle::Kiv
