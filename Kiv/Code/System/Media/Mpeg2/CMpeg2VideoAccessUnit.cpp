#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"

#include "CBitStream.h"
#include "CByteArray.h"
#include "CList.h"
#include "Media/CVideoProperties.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <cstring>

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

int CheckUnit(const CMpeg2VideoCodingUnit* unit, unsigned char type, int extension) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    if (unit->GetUnitType() != type) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (extension >= 0 && unit->GetExtensionIdentifier() != extension) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return RESULT_OK;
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
}

int CMpeg2VideoAccessUnit::Read(CByteArray* bytes, int length, bool headersOnly) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 0 || length > bytes->GetLength()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Read(bytes->GetData(), length, headersOnly);
}

int CMpeg2VideoAccessUnit::Read(const unsigned char* bytes, int length, bool headersOnly) {
    if (bytes == nullptr && length > 0) return RESULT_ARGUMENT_NULL;
    if (length < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    units->Clear();
    // Where the next start code lies at or after from; length when none.
    auto next = [&](int from) {
        for (int i = from; i + 3 < length; ++i) {
            if (bytes[i + 2] > 1) {
                i += 2;
                continue;
            }
            if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) return i;
        }
        return length;
    };
    int at = next(0);
    if (at >= length) return RESULT_FORMAT_ERROR;
    while (at < length) {
        const unsigned char type = bytes[at + 3];
        if (headersOnly && type >= CMpeg2VideoCodingUnit::SliceStartCode && type <= 0xAF) break;
        const int end = next(at + 4);
        RObject<CMpeg2VideoCodingUnit> unit(new CMpeg2VideoCodingUnit(type, bytes + at + 4, end - at - 4));
        units->Add(unit);
        at = end;
    }
    return RESULT_OK;
}

int CMpeg2VideoAccessUnit::GetCount() const {
    return units->GetCount();
}

CMpeg2VideoCodingUnit* CMpeg2VideoAccessUnit::GetCodingUnit(int index) const {
    return units->Get(index);
}

bool CMpeg2VideoAccessUnit::ContainsCodingUnit(unsigned char unitType) const {
    RObject<CMpeg2VideoCodingUnit> unit(GetCodingUnitOfType(unitType));
    return unit != nullptr;
}

CMpeg2VideoCodingUnit* CMpeg2VideoAccessUnit::GetCodingUnitOfType(unsigned char unitType) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit(units->Get(i));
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
    return nullptr;
}

int CMpeg2VideoAccessUnit::AddCodingUnit(CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    return units->Add(unit);
}

void CMpeg2VideoAccessUnit::ClearCodingUnits() {
    units->Clear();
}

int CMpeg2VideoAccessUnit::GetWrittenLength() const {
    int length = 0;
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit = units->Get(i);
        length += unit->GetLength();
    }
    return length;
}

void CMpeg2VideoAccessUnit::Write(unsigned char* out) const {
    for (int i = 0; i < units->GetCount(); ++i) {
        RObject<CMpeg2VideoCodingUnit> unit = units->Get(i);
        unit->Write(out);
        out += unit->GetLength();
    }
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
    return in.Result();
}

Rational<int> CMpeg2VideoSequenceHeader::GetFrameRate() const {
    static constexpr Rational<int> kRates[9] = {{0, 1},  {24000, 1001}, {24, 1},       {25, 1}, {30000, 1001},
                                                {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
    return frameRateCode >= 1 && frameRateCode <= 8 ? kRates[frameRateCode] : Rational<int>(0, 1);
}

int CMpeg2VideoSequenceExtension::Read(const CMpeg2VideoCodingUnit* unit) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::ExtensionStartCode, 1);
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
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::ExtensionStartCode, 2);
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
    in.Marker();
    displayVerticalSize = static_cast<int>(in.Get(14));
    return in.Result();
}

int CMpeg2VideoGopHeader::Read(const CMpeg2VideoCodingUnit* unit) {
    int result = CheckUnit(unit, CMpeg2VideoCodingUnit::GroupStartCode, -1);
    if (result < 0) return result;
    FieldReader in(unit);
    dropFrame = in.Flag();
    hours = static_cast<int>(in.Get(5));
    minutes = static_cast<int>(in.Get(6));
    in.Marker();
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
    const int result = CheckUnit(unit, CMpeg2VideoCodingUnit::GroupStartCode, -1);
    if (result < 0) return result;
    RObject<CByteArray> old = unit->GetBuffer();
    if (old == nullptr || old->length < 4) return RESULT_FORMAT_ERROR;
    // 27 bits: drop flag, hours, minutes, marker, seconds, pictures, closed GOP, broken link.
    uint32_t fields = (dropFrame ? 1u : 0u);
    fields = (fields << 5) | (static_cast<uint32_t>(hours) & 0x1F);
    fields = (fields << 6) | (static_cast<uint32_t>(minutes) & 0x3F);
    fields = (fields << 1) | 1u;
    fields = (fields << 6) | (static_cast<uint32_t>(seconds) & 0x3F);
    fields = (fields << 6) | (static_cast<uint32_t>(pictures) & 0x3F);
    fields = (fields << 1) | (closedGop ? 1u : 0u);
    fields = (fields << 1) | (brokenLink ? 1u : 0u);
    RObject<CByteArray> bytes = new CByteArray(old->GetData(), old->length);
    unsigned char* p = bytes->GetData();
    const uint32_t word = (fields << 5) | (p[3] & 0x1Fu);
    p[0] = static_cast<unsigned char>(word >> 24);
    p[1] = static_cast<unsigned char>(word >> 16);
    p[2] = static_cast<unsigned char>(word >> 8);
    p[3] = static_cast<unsigned char>(word);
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
