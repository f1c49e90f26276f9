#include "Media/Lxf/CLxfPacket.h"

#include "Media/Lxf/CLxfExtendedField.h"

#include "CBinaryReader.h"
#include "CStream.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

int Ok(int result) {
    return result < 0 ? result : 0;
}

int ReadWords(CBinaryReader* reader, int32_t* words, int count) {
    for (int i = 0; i < count; ++i) {
        const int result = reader->ReadInt32(&words[i]);
        if (result < 0) return result;
    }
    return 0;
}

// Reads and drops count bytes in sequence.
int Discard(CBinaryReader* reader, int count) {
    unsigned char bytes[16];
    while (count > 0) {
        const int step = count < 16 ? count : 16;
        const int result = reader->ReadBytes(bytes, step);
        if (result < 0) return result;
        count -= step;
    }
    return 0;
}

bool IsPal(uint8_t timeCodeType) {
    return timeCodeType == 2;
}

// 60 Hz family: frame rate codes 0, 1, 3, 4, 6, 7; 50 Hz: 2 and 5.
bool Is50HzFamily(int frameRateCode) {
    return frameRateCode == 2 || frameRateCode == 5;
}

} // namespace

int LxfBitRate(uint32_t videoFormatWord) {
    uint16_t rate = static_cast<uint16_t>((videoFormatWord >> 14) & 0xFF);
    if (rate > 60) rate = static_cast<uint16_t>(10 * rate - 500);
    if (rate > 50) rate = static_cast<uint16_t>(5 * rate - 200);
    return rate;
}

// ---- CLxfPacket

int CLxfPacket::Write(CBinaryWriter*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CLxfPacket::ReadTime(CBinaryReader* reader, int64_t& value) {
    if (version == 0) {
        int32_t narrow = 0;
        const int result = reader->ReadInt32(&narrow);
        value = narrow;
        return Ok(result);
    }
    return Ok(reader->ReadInt64(&value));
}

int CLxfPacket::SkipTo(CBinaryReader* reader, int64_t target) {
    return Ok(reader->Seek(target, CStream::Begin));
}

int CLxfPacket::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    position = reader->GetPosition() - 20;
    int result = reader->ReadInt32(&word20);
    if (result < 0) return result;
    result = ReadTime(reader, firstTime);
    if (result < 0) return result;
    return ReadTime(reader, secondTime);
}

int CLxfPacket::Read(CStream* stream, CLxfPacket*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::LittleEndian);
    unsigned char signature[8];
    int result = reader.ReadBytes(signature, sizeof signature);
    if (result < 0) return result;
    if (memcmp(signature, Signature, sizeof signature) != 0) return RESULT_UNEXPECTED;
    int32_t version = 0, headerSize = 0, type = 0;
    if ((result = reader.ReadInt32(&version)) < 0) return result;
    if (version != 0 && version != 1) return RESULT_ERROR;
    if ((result = reader.ReadInt32(&headerSize)) < 0) return result;
    if ((result = reader.ReadInt32(&type)) < 0) return result;
    CLxfPacket* packet = nullptr;
    switch (type) {
    case VideoType:
        packet = new CLxfVideoPacket();
        break;
    case AudioType:
        packet = new CLxfAudioPacket();
        break;
    case HeaderType:
        packet = new CLxfSegmentPacket();
        break;
    default:
        return RESULT_ERROR;
    }
    packet->version = version;
    packet->headerSize = headerSize;
    out = packet;
    return Ok(packet->Read(&reader));
}

// ---- CLxfSegmentPacket

CLxfSegmentPacket::~CLxfSegmentPacket() {
    for (CLxfExtendedField*& field : fields) {
        if (field != nullptr) field->Release();
        field = nullptr;
    }
}

int CLxfSegmentPacket::GetLength() {
    return headerSize + headerDataSize + extendedFieldBytes;
}

int CLxfSegmentPacket::Read(CBinaryReader* reader) {
    int result = CLxfPacket::Read(reader);
    if (result < 0) return result;
    int32_t words[3];
    // Unused word, header data size, extended field bytes.
    if ((result = ReadWords(reader, words, 3)) < 0) return result;
    headerDataSize = words[1];
    extendedFieldBytes = words[2];
    // Reserved, one unused word, and in version 1 four more reserved bytes.
    if ((result = Discard(reader, version == 1 ? 20 : 16)) < 0) return result;

    unsigned char data[HeaderDataSize];
    if ((result = reader->ReadBytes(data, sizeof data)) < 0) return result;
    memcpy(startTimeCode, data + 28, 4);
    videoFormat = uint32_t(data[40]) | uint32_t(data[41]) << 8 | uint32_t(data[42]) << 16 | uint32_t(data[43]) << 24;
    timeCodeType = data[60];

    // Entries until the counted bytes are used up, 256 at most.
    int consumed = 0;
    for (int type = 0; type < FieldCount && consumed < extendedFieldBytes; ++type) {
        uint8_t length = 0;
        if ((result = reader->ReadByte(&length)) < 0) return result;
        consumed += 1 + length;
        if (length == 0) continue;
        CLxfExtendedField* field = CLxfExtendedField::Create(type);
        fields[type] = field;
        if ((result = field->Read(reader, length)) < 0) return result;
    }
    return 0;
}

CLxfExtendedField* CLxfSegmentPacket::GetExtendedField(int fieldType) const {
    if (fieldType < 0 || fieldType >= FieldCount) return nullptr;
    CLxfExtendedField* field = fields[fieldType];
    if (field != nullptr) field->AddRef();
    return field;
}

void CLxfSegmentPacket::GetStartTimeCode(uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                                         uint8_t& frames) const {
    hours = startTimeCode[3];
    minutes = startTimeCode[2];
    seconds = startTimeCode[1];
    frames = startTimeCode[0];
}

int CLxfSegmentPacket::GetVideoFormat(uint32_t& format) const {
    const bool pal = IsPal(timeCodeType);
    const int bitRate = LxfBitRate(videoFormat);
    const auto* info = static_cast<const CLxfVideoInfoField*>(fields[CLxfExtendedField::VideoInfoType]);
    const int coding = videoFormat & 0x0F;
    // The refined codes: interlaced and progressive 1080 lines by family, then 720 lines by family.
    struct Refinement {
        uint32_t interlaced60, interlaced50, progressive60, progressive50, p720of60, p720of50;
    };
    static constexpr Refinement dvh = {FourCharCode("dvh6"), FourCharCode("dvh5"), FourCharCode("dvh3"),
                                       FourCharCode("dvh2"), FourCharCode("dvhp"), FourCharCode("dvhq")};
    static constexpr Refinement ai5 = {FourCharCode("ai56"), FourCharCode("ai55"), FourCharCode("ai53"),
                                       FourCharCode("ai52"), FourCharCode("ai5p"), FourCharCode("ai5p")};
    static constexpr Refinement ai1 = {FourCharCode("ai16"), FourCharCode("ai15"), FourCharCode("ai13"),
                                       FourCharCode("ai12"), FourCharCode("ai1p"), FourCharCode("ai1p")};
    const Refinement* refinement = nullptr;
    switch (coding) {
    case 0:
        format = FourCharCode("mjpa");
        return 0;
    case 1:
        format = FourCharCode("mp1v");
        return 0;
    case 2:
    case 3:
        format = FourCharCode("mp2v");
        return 0;
    case 4:
        format = pal ? FourCharCode("dvcp") : FourCharCode("dvc ");
        return 0;
    case 5:
        format = pal ? FourCharCode("dvpp") : FourCharCode("dvpn");
        return 0;
    case 6:
        format = pal ? FourCharCode("dv5p") : FourCharCode("dv5n");
        if (bitRate < 100) return 0;
        refinement = &dvh;
        break;
    case 9:
        if (bitRate < 40)
            format = pal ? FourCharCode("mx3p") : FourCharCode("mx3n");
        else if (bitRate < 50)
            format = pal ? FourCharCode("mx4p") : FourCharCode("mx4n");
        else
            format = pal ? FourCharCode("mx5p") : FourCharCode("mx5n");
        return 0;
    case 10:
    case 11:
        format = FourCharCode("h264");
        return 0;
    case 12:
        format = FourCharCode("h264");
        refinement = &ai5;
        break;
    case 13:
        format = FourCharCode("h264");
        refinement = &ai1;
        break;
    default:
        return RESULT_ERROR;
    }
    if (info == nullptr) return RESULT_ERROR;
    const bool family50 = Is50HzFamily(info->GetFrameRateCode());
    if (info->GetVerticalSizeCode() == 5) {
        if (info->GetScanType() == 0)
            format = family50 ? refinement->interlaced50 : refinement->interlaced60;
        else
            format = family50 ? refinement->progressive50 : refinement->progressive60;
    } else if (info->GetVerticalSizeCode() == 4) {
        format = family50 ? refinement->p720of50 : refinement->p720of60;
    }
    return 0;
}

namespace {

struct RateEntry {
    int numerator, denominator;
    int unitNumerator, unitDenominator;
};

constexpr RateEntry Rates[8] = {
    {24000, 1001, 1001, 48000}, {24, 1, 1, 48},      {50, 2, 1, 50},          {60000, 2002, 1001, 60000},
    {60, 2, 1, 60},             {50, 1, 1, 100},     {60000, 1001, 1001, 120000}, {60, 1, 1, 120},
};

} // namespace

int CLxfSegmentPacket::GetFrameRate(Rational<int>& rate) const {
    const auto* info = static_cast<const CLxfVideoInfoField*>(fields[CLxfExtendedField::VideoInfoType]);
    if (info != nullptr) {
        const RateEntry& entry = Rates[info->GetFrameRateCode() & 7];
        rate = Rational<int>(entry.numerator, entry.denominator);
        return 0;
    }
    if (timeCodeType == 0 || timeCodeType == 1) {
        rate = Rational<int>(30000, 1001);
        return 0;
    }
    if (timeCodeType == 2) {
        rate = Rational<int>(25, 1);
        return 0;
    }
    return RESULT_ERROR;
}

int CLxfSegmentPacket::GetFieldUnit(Rational<int64_t>& unit) const {
    const auto* info = static_cast<const CLxfVideoInfoField*>(fields[CLxfExtendedField::VideoInfoType]);
    if (info != nullptr) {
        const RateEntry& entry = Rates[info->GetFrameRateCode() & 7];
        unit = Rational<int64_t>(entry.unitNumerator, entry.unitDenominator);
        return 0;
    }
    if (timeCodeType == 0 || timeCodeType == 1) {
        unit = Rational<int64_t>(1001, 60000);
        return 0;
    }
    if (timeCodeType == 2) {
        unit = Rational<int64_t>(1, 50);
        return 0;
    }
    return RESULT_ERROR;
}

int CLxfSegmentPacket::GetDuration(Rational<int64_t>& duration) const {
    if (version == 1) {
        duration = Rational<int64_t>(secondTime, 720000);
        return 0;
    }
    if (version != 0) return RESULT_ERROR;
    Rational<int64_t> unit;
    const int result = GetFieldUnit(unit);
    if (result < 0) return result;
    duration = Rational<int64_t>(unit.numerator * secondTime, unit.denominator);
    return 0;
}

int CLxfSegmentPacket::GetImageDimensions(int& width, int& height, Rational<int>& pixelAspectRatio) const {
    pixelAspectRatio = Rational<int>(1, 1);
    const auto* info = static_cast<const CLxfVideoInfoField*>(fields[CLxfExtendedField::VideoInfoType]);
    if (info != nullptr) {
        static constexpr int Sizes[6][2] = {{720, 480}, {720, 512}, {720, 576}, {720, 608}, {1280, 720}, {1920, 1080}};
        const int code = info->GetVerticalSizeCode();
        if (code < 0 || code > 5) return RESULT_ERROR;
        width = Sizes[code][0];
        height = Sizes[code][1];
        if (info->GetPixelAspectRatio() == 2) {
            pixelAspectRatio = Rational<int>(4, 3);
            if (width == 1280) width = 960;
            if (width == 1920) width = 1440;
        }
        return 0;
    }
    const bool wide = (videoFormat >> 23) & 1;
    if (timeCodeType == 2) {
        width = 720;
        height = 576;
        pixelAspectRatio = wide ? Rational<int>(64, 45) : Rational<int>(16, 15);
        return 0;
    }
    if (timeCodeType == 0 || timeCodeType == 1) {
        width = 720;
        height = 480;
        pixelAspectRatio = wide ? Rational<int>(32, 27) : Rational<int>(8, 9);
        return 0;
    }
    return RESULT_ERROR;
}

int CLxfSegmentPacket::GetFieldOrder(int& fieldOrder) const {
    const auto* info = static_cast<const CLxfVideoInfoField*>(fields[CLxfExtendedField::VideoInfoType]);
    if (info != nullptr) {
        fieldOrder = info->GetScanType() == 0 ? 2 : 1;
        return 0;
    }
    if (timeCodeType == 0 || timeCodeType == 1) {
        fieldOrder = 3;
        return 0;
    }
    if (timeCodeType == 2) {
        fieldOrder = 2;
        return 0;
    }
    return RESULT_ERROR;
}

int CLxfSegmentPacket::GetChromaSubsampling(int& subsampling) const {
    const auto* info = static_cast<const CLxfVideoInfoField*>(fields[CLxfExtendedField::VideoInfoType]);
    subsampling = 0;
    if (info == nullptr) return 0;
    switch (info->GetChromaFormat()) {
    case 1:
        subsampling = 0x22;
        break;
    case 2:
        subsampling = 0x21;
        break;
    case 4:
        subsampling = 0x41;
        break;
    default:
        break;
    }
    return 0;
}

// ---- CLxfVideoPacket

int CLxfVideoPacket::GetLength() {
    return static_cast<int>(headerSize + leadingDataSize + vbiDataSize + videoDataSize);
}

int CLxfVideoPacket::GetBitRate() const {
    return LxfBitRate(videoFormat);
}

int CLxfVideoPacket::Read(CBinaryReader* reader) {
    int result = CLxfPacket::Read(reader);
    if (result < 0) return result;
    int32_t words[7];
    if ((result = ReadWords(reader, words, 7)) < 0) return result;
    videoFormat = static_cast<uint32_t>(words[0]);
    videoDataSize = static_cast<uint32_t>(words[1]);
    vbiDataSize = static_cast<uint32_t>(words[3]);
    leadingDataSize = static_cast<uint32_t>(words[5]);
    if (version == 1 && (result = Discard(reader, 4)) < 0) return result;
    return SkipTo(reader, position + static_cast<int64_t>(headerSize) + leadingDataSize + vbiDataSize + videoDataSize);
}

// ---- CLxfAudioPacket

int CLxfAudioPacket::GetTrackCount() const {
    return __builtin_popcount(trackMask);
}

int CLxfAudioPacket::GetLength() {
    return headerSize + GetTrackCount() * trackDataSize;
}

int64_t CLxfAudioPacket::GetTrackDataPosition(int track) const {
    return position + headerSize + static_cast<int64_t>(track) * trackDataSize;
}

int CLxfAudioPacket::GetAudioFrames() const {
    const int sampleSize = GetSampleSize();
    return sampleSize == 0 ? 0 : static_cast<int>(static_cast<int64_t>(trackDataSize) * 8 / sampleSize);
}

int CLxfAudioPacket::Read(CBinaryReader* reader) {
    int result = CLxfPacket::Read(reader);
    if (result < 0) return result;
    if (version == 0 && (result = Discard(reader, 8)) < 0) return result;
    int32_t words[3];
    if ((result = ReadWords(reader, words, 3)) < 0) return result;
    audioFormat = static_cast<uint32_t>(words[0]);
    trackMask = static_cast<uint32_t>(words[1]);
    trackDataSize = words[2];
    // Reserved, one unused word, and in version 1 four more reserved bytes.
    if ((result = Discard(reader, version == 1 ? 20 : 8)) < 0) return result;
    return SkipTo(reader, position + static_cast<int64_t>(headerSize) + static_cast<int64_t>(GetTrackCount()) * trackDataSize);
}

} // namespace Orvelle::Kiv
