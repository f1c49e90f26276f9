#include "Media/Gxf/CGxfMapPacket.h"

#include "Media/Gxf/CGxfValue.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Result.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace Orvelle::Kiv {

namespace {

// Fields of the 64-bit auxiliary information of MPEG tracks: bit position and width.
struct AuxField {
    int shift;
    int width;
    constexpr uint64_t Mask() const { return ((uint64_t{1} << width) - 1) << shift; }
    constexpr uint64_t Value(uint64_t value) const { return (value << shift) & Mask(); }
};
constexpr AuxField kVer{0, 4}, kBr{4, 17}, kIpg{21, 4}, kPpi{25, 4}, kBpiop{29, 4}, kPix{33, 1}, kCf{34, 2},
    kCg{36, 1}, kSl{37, 5}, kNl16{42, 7}, kVi{49, 1}, kF1{50, 1}, kCbpg{51, 1}, kAr{52, 1};

constexpr uint64_t kImxMask =
    kBr.Mask() | kIpg.Mask() | kPpi.Mask() | kBpiop.Mask() | kNl16.Mask() | kAr.Mask();
constexpr uint64_t Imx(uint64_t br, uint64_t nl16, uint64_t ar) {
    return kBr.Value(br) | kIpg.Value(1) | kNl16.Value(nl16) | kAr.Value(ar);
}
constexpr uint64_t kNlArMask = kNl16.Mask() | kAr.Mask();
constexpr uint64_t NlAr(uint64_t nl16, uint64_t ar) {
    return kNl16.Value(nl16) | kAr.Value(ar);
}
// DV25: bits 0-3 tell DV from DVCPRO, bit 4 is 16:9.
constexpr uint64_t kDv25Mask = 0x1F;
constexpr uint64_t Dv25(uint64_t dv, uint64_t wide) {
    return dv | wide << 4;
}

constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}

int AuxTextLine(const char* line, uint64_t& info) {
    static constexpr struct {
        const char* pattern;
        AuxField field;
    } kPatterns[] = {{"ver %u", kVer},   {"ipg %u", kIpg}, {"ppi %u", kPpi}, {"bpiop %u", kBpiop},
                     {"pix %u", kPix},   {"cf %u", kCf},   {"cg %u", kCg},   {"sl %u", kSl},
                     {"nl16 %u", kNl16}, {"vi %u", kVi},   {"f1 %u", kF1},   {"cbpg %u", kCbpg},
                     {"ar %u", kAr}};
    double rate = 0;
    if (std::sscanf(line, "br %lf", &rate) == 1) {
        const double kilobits = rate / 1000.0;
        info |= kBr.Value(kilobits > 0 ? static_cast<uint64_t>(kilobits) : 0);
        return 1;
    }
    for (const auto& entry : kPatterns) {
        unsigned value = 0;
        if (std::sscanf(line, entry.pattern, &value) == 1) {
            info |= entry.field.Value(value);
            return 1;
        }
    }
    return 0;
}

} // namespace

bool GxfFrameRate(int code, Rational<int>& rate) {
    static constexpr Rational<int> kRates[] = {{60, 1},       {60000, 1001}, {50, 1}, {30, 1},
                                               {30000, 1001}, {25, 1},       {24, 1}, {24000, 1001}};
    if (code < 1 || code > 8) return false;
    rate = kRates[code - 1];
    return true;
}

// clang-format off
const CGxfMapTrackDescription::Configuration CGxfMapTrackDescription::Configurations[] = {
    {13, 5, 1, 2, kDv25Mask, Dv25(0, 0), 720, 480, 8, 9, 3, 120000, F("dvpn")},
    {13, 5, 1, 2, kDv25Mask, Dv25(1, 0), 720, 480, 8, 9, 3, 120000, F("dvc ")},
    {13, 5, 1, 2, kDv25Mask, Dv25(0, 1), 720, 480, 32, 27, 3, 120000, F("dvpn")},
    {13, 5, 1, 2, kDv25Mask, Dv25(1, 1), 720, 480, 32, 27, 3, 120000, F("dvc ")},
    {14, 6, 2, 2, kDv25Mask, Dv25(0, 0), 720, 576, 16, 15, 3, 144000, F("dvpp")},
    {14, 6, 2, 2, kDv25Mask, Dv25(1, 0), 720, 576, 16, 15, 3, 144000, F("dvcp")},
    {14, 6, 2, 2, kDv25Mask, Dv25(0, 1), 720, 576, 64, 45, 3, 144000, F("dvpp")},
    {14, 6, 2, 2, kDv25Mask, Dv25(1, 1), 720, 576, 64, 45, 3, 144000, F("dvcp")},
    {15, 5, 1, 2, 1, 0, 720, 480, 8, 9, 3, 240000, F("dv5n")},
    {15, 5, 1, 2, 1, 1, 720, 480, 32, 27, 3, 240000, F("dv5n")},
    {16, 6, 2, 2, 1, 0, 720, 576, 16, 15, 3, 288000, F("dv5p")},
    {16, 6, 2, 2, 1, 1, 720, 576, 64, 45, 3, 288000, F("dv5p")},
    {25, 5, 4, 2, 0, 0, 1280, 1080, 3, 2, 2, 480000, F("dvh6")},
    {25, 6, 4, 2, 0, 0, 1440, 1080, 4, 3, 2, 576000, F("dvh5")},
    {25, 5, 4, 1, 0, 0, 1280, 1080, 3, 2, 1, 480000, F("dvh3")},
    {25, 6, 4, 1, 0, 0, 1440, 1080, 4, 3, 1, 576000, F("dvh2")},
    {25, 2, 6, 1, 0, 0, 960, 720, 4, 3, 1, 240000, F("dvhp")},
    {25, 5, 6, 1, 0, 0, 960, 720, 4, 3, 1, 240000, F("dvhp")},
    {25, 8, 6, 1, 0, 0, 960, 720, 4, 3, 1, 240000, F("dvhp")},
    {25, 3, 6, 1, 0, 0, 960, 720, 4, 3, 1, 288000, F("dvhq")},
    {25, 6, 6, 1, 0, 0, 960, 720, 4, 3, 1, 288000, F("dvhq")},
    {11, 5, 1, 2, kImxMask, Imx(50000, 32, 0), 720, 512, 8, 9, 2, 208541, F("mx5n")},
    {11, 5, 1, 2, kImxMask, Imx(40000, 32, 0), 720, 512, 8, 9, 2, 166833, F("mx4n")},
    {11, 5, 1, 2, kImxMask, Imx(30000, 32, 0), 720, 512, 8, 9, 2, 125125, F("mx3n")},
    {11, 5, 1, 2, kImxMask, Imx(50000, 32, 1), 720, 512, 32, 27, 2, 208541, F("mx5n")},
    {11, 5, 1, 2, kImxMask, Imx(40000, 32, 1), 720, 512, 32, 27, 2, 166833, F("mx4n")},
    {11, 5, 1, 2, kImxMask, Imx(30000, 32, 1), 720, 512, 32, 27, 2, 125125, F("mx3n")},
    {12, 6, 2, 2, kImxMask, Imx(50000, 38, 0), 720, 608, 16, 15, 2, 250000, F("mx5p")},
    {12, 6, 2, 2, kImxMask, Imx(40000, 38, 0), 720, 608, 16, 15, 2, 200000, F("mx4p")},
    {12, 6, 2, 2, kImxMask, Imx(30000, 38, 0), 720, 608, 16, 15, 2, 150000, F("mx3p")},
    {12, 6, 2, 2, kImxMask, Imx(50000, 38, 1), 720, 608, 64, 45, 2, 250000, F("mx5p")},
    {12, 6, 2, 2, kImxMask, Imx(40000, 38, 1), 720, 608, 64, 45, 2, 200000, F("mx4p")},
    {12, 6, 2, 2, kImxMask, Imx(30000, 38, 1), 720, 608, 64, 45, 2, 150000, F("mx3p")},
    {11, 5, 1, 2, kNlArMask, NlAr(32, 0), 720, 512, 8, 9, 3, 0, F("mp2v")},
    {11, 5, 1, 2, kNlArMask, NlAr(32, 1), 720, 512, 32, 27, 3, 0, F("mp2v")},
    {12, 6, 2, 2, kNlArMask, NlAr(38, 0), 720, 608, 16, 15, 2, 0, F("mp2v")},
    {12, 6, 2, 2, kNlArMask, NlAr(38, 1), 720, 608, 64, 45, 2, 0, F("mp2v")},
    {11, 5, 1, 2, kAr.Mask(), kAr.Value(0), 720, 480, 8, 9, 3, 0, F("mp2v")},
    {12, 6, 2, 2, kAr.Mask(), kAr.Value(0), 720, 576, 16, 15, 2, 0, F("mp2v")},
    {11, 5, 1, 2, kAr.Mask(), kAr.Value(1), 720, 480, 32, 27, 3, 0, F("mp2v")},
    {12, 6, 2, 2, kAr.Mask(), kAr.Value(1), 720, 576, 64, 45, 2, 0, F("mp2v")},
    {11, 5, 1, 1, kAr.Mask(), kAr.Value(0), 720, 480, 8, 9, 1, 0, F("mp2v")},
    {12, 6, 2, 1, kAr.Mask(), kAr.Value(0), 720, 576, 16, 15, 1, 0, F("mp2v")},
    {11, 5, 1, 1, kAr.Mask(), kAr.Value(1), 720, 480, 32, 27, 1, 0, F("mp2v")},
    {12, 6, 2, 1, kAr.Mask(), kAr.Value(1), 720, 576, 64, 45, 1, 0, F("mp2v")},
    {20, 0, 6, 1, 0, 0, 1280, 720, 1, 1, 1, 0, F("mp2v")},
    {20, 0, 4, 2, 0, 0, 1920, 1080, 1, 1, 2, 0, F("mp2v")},
    {20, 0, 4, 1, 0, 0, 1920, 1080, 1, 1, 1, 0, F("mp2v")},
    {26, 5, 4, 2, kVer.Mask(), 1, 1440, 1080, 4, 3, 2, 232960, F("ai56")},
    {26, 6, 4, 2, kVer.Mask(), 1, 1440, 1080, 4, 3, 2, 281088, F("ai55")},
    {26, 5, 4, 1, kVer.Mask(), 1, 1440, 1080, 4, 3, 1, 232960, F("ai53")},
    {26, 8, 4, 1, kVer.Mask(), 1, 1440, 1080, 4, 3, 1, 232960, F("ai53")},
    {26, 6, 4, 1, kVer.Mask(), 1, 1440, 1080, 4, 3, 1, 281088, F("ai52")},
    {26, 2, 6, 1, kVer.Mask(), 1, 960, 720, 4, 3, 1, 116736, F("ai5p")},
    {26, 5, 6, 1, kVer.Mask(), 1, 960, 720, 4, 3, 1, 116736, F("ai5p")},
    {26, 8, 6, 1, kVer.Mask(), 1, 960, 720, 4, 3, 1, 116736, F("ai5p")},
    {26, 3, 6, 1, kVer.Mask(), 1, 960, 720, 4, 3, 1, 140800, F("ai5q")},
    {26, 6, 6, 1, kVer.Mask(), 1, 960, 720, 4, 3, 1, 140800, F("ai5q")},
    {26, 5, 4, 2, kVer.Mask(), 2, 1920, 1080, 1, 1, 2, 472576, F("ai16")},
    {26, 6, 4, 2, kVer.Mask(), 2, 1920, 1080, 1, 1, 2, 568832, F("ai15")},
    {26, 5, 4, 1, kVer.Mask(), 2, 1920, 1080, 1, 1, 1, 472576, F("ai13")},
    {26, 8, 4, 1, kVer.Mask(), 2, 1920, 1080, 1, 1, 1, 472576, F("ai13")},
    {26, 6, 4, 1, kVer.Mask(), 2, 1920, 1080, 1, 1, 1, 568832, F("ai12")},
    {26, 2, 6, 1, kVer.Mask(), 2, 1280, 720, 1, 1, 1, 236544, F("ai1p")},
    {26, 5, 6, 1, kVer.Mask(), 2, 1280, 720, 1, 1, 1, 236544, F("ai1p")},
    {26, 8, 6, 1, kVer.Mask(), 2, 1280, 720, 1, 1, 1, 236544, F("ai1p")},
    {26, 3, 6, 1, kVer.Mask(), 2, 1280, 720, 1, 1, 1, 284672, F("ai1q")},
    {26, 6, 6, 1, kVer.Mask(), 2, 1280, 720, 1, 1, 1, 284672, F("ai1q")},
};
// clang-format on
const int CGxfMapTrackDescription::ConfigurationCount =
    static_cast<int>(sizeof Configurations / sizeof Configurations[0]);

// --- track description ---

CGxfMapTrackDescription::CGxfMapTrackDescription(uint8_t mediaType, uint8_t trackNumber)
    : CObject(TypeId), mediaType(mediaType), trackNumber(trackNumber), values(new CList<CGxfValue>()) {}

CGxfMapTrackDescription::~CGxfMapTrackDescription() {
    values->Release();
}

int CGxfMapTrackDescription::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t type = 0;
    uint8_t number = 0;
    uint16_t length = 0;
    int result = reader->ReadByte(&type);
    if (result >= 0) result = reader->ReadByte(&number);
    if (result >= 0) result = reader->ReadInt16(&length);
    if (result < 0) return result;
    mediaType = static_cast<uint8_t>(type - 0x80);
    trackNumber = static_cast<uint8_t>(number + 0x40);
    values->Clear();
    // Counted by the bytes each value took, so that a text value with bytes
    // behind its zero still adds up.
    int64_t remaining = length;
    while (remaining != 0) {
        const int64_t start = reader->GetPosition();
        RObject<CGxfValue> value;
        result = CGxfValue::Read(reader, *&value);
        if (result < 0) return result;
        values->Add(value);
        remaining -= reader->GetPosition() - start;
    }
    return 0;
}

int CGxfMapTrackDescription::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(static_cast<uint8_t>(mediaType + 0x80));
    if (result >= 0) result = writer->WriteByte(static_cast<uint8_t>(trackNumber - 0x40));
    if (result >= 0) result = writer->WriteInt16(static_cast<uint16_t>(GetLength()));
    for (int i = 0; i < values->GetCount() && result >= 0; i++) {
        RObject<CGxfValue> value(values->Get(i));
        result = value->Write(writer);
    }
    return result < 0 ? result : 0;
}

int CGxfMapTrackDescription::GetLength() {
    int length = 0;
    for (int i = 0; i < values->GetCount(); i++) {
        RObject<CGxfValue> value(values->Get(i));
        length += value->GetLength() + 2;
    }
    return length;
}

CGxfValue* CGxfMapTrackDescription::GetValue(uint8_t tag) const {
    for (int i = 0; i < values->GetCount(); i++) {
        CGxfValue* value = values->Get(i);
        if (value != nullptr && value->GetTag() == tag) return value;
        ReleaseReference(value);
    }
    return nullptr;
}

int CGxfMapTrackDescription::AddValue(CGxfValue* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    return values->Add(value);
}

int CGxfMapTrackDescription::GetInt32(uint8_t tag) const {
    RObject<CGxfValue> value(GetValue(tag));
    auto* number = dynamic_cast<CGxfInt32Value*>(value.ObjectPointer());
    return number != nullptr ? number->GetValue() : -2;
}

int CGxfMapTrackDescription::GetFrameRate() const {
    return GetInt32(0x50);
}

int CGxfMapTrackDescription::GetLinesPerFrame() const {
    return GetInt32(0x51);
}

int CGxfMapTrackDescription::GetFieldsPerFrame() const {
    return GetInt32(0x52);
}

uint64_t CGxfMapTrackDescription::GetAuxillaryInfo() const {
    RObject<CGxfValue> value(GetValue(0x4D));
    auto* binary = dynamic_cast<CGxfBinaryValue*>(value.ObjectPointer());
    if (binary == nullptr) return GetMpegAuxillaryInfo();
    uint64_t info = 0;
    for (int i = 7; i >= 0; i--)
        info = info << 8 | binary->GetBytes()[i];
    return info;
}

uint64_t CGxfMapTrackDescription::GetMpegAuxillaryInfo() const {
    RObject<CGxfValue> value(GetValue(0x4F));
    auto* string = dynamic_cast<CGxfStringValue*>(value.ObjectPointer());
    if (string == nullptr || string->GetText() == nullptr) return 0;
    std::string text(string->GetText());
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    uint64_t info = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        AuxTextLine(text.substr(start, end - start).c_str(), info);
        start = end;
    }
    return info;
}

const CGxfMapTrackDescription::Configuration* CGxfMapTrackDescription::GetConfiguration() const {
    const int rate = GetFrameRate();
    const int lines = GetLinesPerFrame();
    const int fields = GetFieldsPerFrame();
    const uint64_t aux = GetAuxillaryInfo();
    auto matches = [](int track, int row) { return track < 1 || row == 0 || track == row; };
    for (const Configuration& row : Configurations) {
        if (row.mediaType != mediaType) continue;
        if (!matches(rate, row.frameRate) || !matches(lines, row.linesPerFrame) ||
            !matches(fields, row.fieldsPerFrame))
            continue;
        if ((aux & row.auxMask) != row.auxValue) continue;
        return &row;
    }
    Console::SystemLog(1, "CGxfMapTrackDescription::GetConfiguration: unsupported track description\n");
    return nullptr;
}

int CGxfMapTrackDescription::GetFrameRate(Rational<int>& rate) const {
    const Configuration* row = GetConfiguration();
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    const int code = GetFrameRate();
    return GxfFrameRate(code >= 1 ? code : row->frameRate, rate) ? 0 : RESULT_NOT_SUPPORTED;
}

int CGxfMapTrackDescription::GetVideoFormat(uint32_t& format) const {
    const Configuration* row = GetConfiguration();
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    format = row->videoFormat;
    return 0;
}

int CGxfMapTrackDescription::GetWidth(int& width) const {
    const Configuration* row = GetConfiguration();
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    width = row->width;
    return 0;
}

int CGxfMapTrackDescription::GetHeight(int& height) const {
    const Configuration* row = GetConfiguration();
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    height = row->height;
    return 0;
}

int CGxfMapTrackDescription::GetPixelAspectRatio(Rational<int>& ratio) const {
    const Configuration* row = GetConfiguration();
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    ratio = Rational<int>(row->aspectNumerator, row->aspectDenominator);
    return 0;
}

int CGxfMapTrackDescription::GetFieldOrder(int& order) const {
    const Configuration* row = GetConfiguration();
    if (row == nullptr) return RESULT_NOT_SUPPORTED;
    order = row->fieldOrder;
    return 0;
}

int CGxfMapTrackDescription::GetColorSpace(uint32_t& colorSpace) const {
    switch (mediaType) {
    case 11:
    case 13:
    case 15:
        colorSpace = FourCharCode("n601");
        return 0;
    case 12:
    case 14:
    case 16:
        colorSpace = FourCharCode("p601");
        return 0;
    case 20:
    case 25:
    case 26:
        colorSpace = FourCharCode("r709");
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMapTrackDescription::GetSubsampling(int& subsampling) const {
    const uint64_t aux = GetAuxillaryInfo();
    switch (mediaType) {
    case 11:
    case 12:
    case 20: {
        const uint64_t cf = (aux & kCf.Mask()) >> kCf.shift;
        subsampling = cf == 2 ? 33 : cf == 1 ? 34 : 0;
        return 0;
    }
    case 13:
        subsampling = 65;
        return 0;
    case 14:
        subsampling = (aux & 0xF) == 1 ? 34 : (aux & 0xF) == 0 ? 65 : 0;
        return 0;
    case 15:
    case 16:
    case 25:
        subsampling = 33;
        return 0;
    case 26:
        subsampling = (aux & 0xF) == 2 ? 33 : (aux & 0xF) == 1 ? 34 : 0;
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMapTrackDescription::GetBitRate(long long& bitRate) const {
    switch (mediaType) {
    case 9:
    case 18:
        bitRate = 1152000;
        return 0;
    case 10:
    case 17:
        bitRate = 768000;
        return 0;
    case 11:
    case 12:
    case 20:
    case 13:
    case 14:
    case 15:
    case 16:
    case 25:
    case 26: {
        const Configuration* row = GetConfiguration();
        if (row == nullptr) return RESULT_NOT_SUPPORTED;
        const bool mpeg = mediaType == 11 || mediaType == 12 || mediaType == 20;
        if (mpeg && row->bytesPerFrame <= 0) {
            bitRate = static_cast<long long>((GetAuxillaryInfo() & kBr.Mask()) >> kBr.shift) * 1000;
            return 0;
        }
        Rational<int> rate;
        const int result = GetFrameRate(rate);
        if (result < 0) return result;
        bitRate = static_cast<long long>(row->bytesPerFrame) * rate.numerator / rate.denominator * 8;
        return 0;
    }
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMapTrackDescription::GetAudioFormat(uint32_t& format) const {
    switch (mediaType) {
    case 9:
    case 18:
        format = FourCharCode("42ni");
        return 0;
    case 10:
    case 17:
        format = FourCharCode("sowt");
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMapTrackDescription::GetBitsPerSample(int& bits) const {
    int bytes = 0;
    const int result = GetBytesPerFrame(bytes);
    if (result < 0) return result;
    bits = bytes * 8;
    return 0;
}

int CGxfMapTrackDescription::GetBytesPerFrame(int& bytes) const {
    switch (mediaType) {
    case 9:
    case 18:
        bytes = 3;
        return 0;
    case 10:
    case 17:
        bytes = 2;
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMapTrackDescription::GetChannelCoding(uint32_t& coding) const {
    switch (mediaType) {
    case 9:
    case 10:
        coding = 0;
        return 0;
    case 17:
        coding = FourCharCode("ac-3");
        return 0;
    case 18:
        coding = FourCharCode("dlbe");
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMapTrackDescription::IsStripedTimecode(bool& striped) const {
    if (mediaType != 7 && mediaType != 8 && mediaType != 24) return RESULT_NOT_SUPPORTED;
    striped = (GetAuxillaryInfo() & 0x80000000u) == 0;
    return 0;
}

int CGxfMapTrackDescription::GetStartTimeCode(unsigned char& hours, unsigned char& minutes,
                                              unsigned char& seconds, unsigned char& frames, bool&) const {
    if (mediaType != 7 && mediaType != 8 && mediaType != 24) return RESULT_NOT_SUPPORTED;
    const uint64_t aux = GetAuxillaryInfo();
    frames = static_cast<unsigned char>((aux >> 1) & 0x7F);
    seconds = static_cast<unsigned char>((aux >> 8) & 0xFF);
    minutes = static_cast<unsigned char>((aux >> 16) & 0xFF);
    hours = static_cast<unsigned char>((aux >> 24) & 0x1F);
    return 0;
}

// --- MAP packet ---

CGxfMapPacket::CGxfMapPacket()
    : CGxfPacket(TypeId), values(new CList<CGxfValue>()), tracks(new CList<CGxfMapTrackDescription>()) {}

CGxfMapPacket::~CGxfMapPacket() {
    values->Release();
    tracks->Release();
}

int CGxfMapPacket::GetLength() {
    return ((GetMaterialSectionLength() + GetTrackSectionLength() + 6) & ~3) + 4;
}

int CGxfMapPacket::ReadPayload(CStream* stream, int length) {
    if (length < 0) return RESULT_ERROR;
    // Parsed from its own bytes, so that lengths that do not add up end at
    // the packet's end instead of running on into the packets behind it.
    const int64_t size = stream->GetLength();
    const int64_t position = stream->GetPosition();
    if (size > 0 && position >= 0 && length > size - position) return RESULT_END_OF_STREAM;
    RObject<CByteArray> payload(new CByteArray(length));
    if (length > 0) {
        CBinaryReader reader(stream, CBinary::BigEndian);
        const int result = reader.ReadBytes(payload);
        if (result < 0) return result;
    }
    RObject<CMemoryStream> memory(new CMemoryStream(payload));
    return ReadSections(memory, length);
}

int CGxfMapPacket::ReadSections(CStream* stream, int) {
    CBinaryReader reader(stream, CBinary::BigEndian);
    uint16_t header = 0;
    uint16_t materialLength = 0;
    int result = reader.ReadInt16(&header);
    if (result >= 0) result = reader.ReadInt16(&materialLength);
    if (result < 0) return result;
    values->Clear();
    int64_t remaining = materialLength;
    while (remaining != 0) {
        const int64_t start = reader.GetPosition();
        RObject<CGxfValue> value;
        result = CGxfValue::Read(&reader, *&value);
        if (result < 0) return result;
        values->Add(value);
        remaining -= reader.GetPosition() - start;
    }
    uint16_t trackLength = 0;
    result = reader.ReadInt16(&trackLength);
    if (result < 0) return result;
    tracks->Clear();
    trackIndex = -1;
    remaining = trackLength;
    while (remaining != 0) {
        const int64_t start = reader.GetPosition();
        RObject<CGxfMapTrackDescription> track(new CGxfMapTrackDescription());
        result = track->Read(&reader);
        if (result < 0) return result;
        tracks->Add(track);
        remaining -= reader.GetPosition() - start;
    }
    // The padding behind the sections is the rest of the payload.
    return 0;
}

int CGxfMapPacket::WritePayload(CStream* stream) {
    CBinaryWriter writer(stream, CBinary::BigEndian);
    const int material = GetMaterialSectionLength();
    const int track = GetTrackSectionLength();
    int result = writer.WriteByte(0xE0);
    if (result >= 0) result = writer.WriteByte(0xFF);
    if (result >= 0) result = writer.WriteInt16(static_cast<uint16_t>(material));
    for (int i = 0; i < values->GetCount() && result >= 0; i++) {
        RObject<CGxfValue> value(values->Get(i));
        result = value->Write(&writer);
    }
    if (result >= 0) result = writer.WriteInt16(static_cast<uint16_t>(track));
    for (int i = 0; i < tracks->GetCount() && result >= 0; i++) {
        RObject<CGxfMapTrackDescription> description(tracks->Get(i));
        result = description->Write(&writer);
    }
    if (result >= 0) result = writer.WriteBytes(Padding, 4 - (material + track + 6) % 4);
    return result < 0 ? result : 0;
}

CGxfValue* CGxfMapPacket::GetValue(uint8_t tag) const {
    for (int i = 0; i < values->GetCount(); i++) {
        CGxfValue* value = values->Get(i);
        if (value != nullptr && value->GetTag() == tag) return value;
        ReleaseReference(value);
    }
    return nullptr;
}

int CGxfMapPacket::AddValue(CGxfValue* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    return values->Add(value);
}

int CGxfMapPacket::AddTrack(CGxfMapTrackDescription* track) {
    if (track == nullptr) return RESULT_ARGUMENT_NULL;
    return tracks->Add(track);
}

uint32_t CGxfMapPacket::GetFirstField() const {
    RObject<CGxfValue> value(GetValue(0x41));
    auto* number = dynamic_cast<CGxfUInt32Value*>(value.ObjectPointer());
    return number != nullptr ? number->GetValue() : 0;
}

uint32_t CGxfMapPacket::GetLastField() const {
    RObject<CGxfValue> value(GetValue(0x42));
    auto* number = dynamic_cast<CGxfUInt32Value*>(value.ObjectPointer());
    return number != nullptr ? number->GetValue() : 0;
}

Rational<int> CGxfMapPacket::GetFrameRate() const {
    for (int i = 0; i < tracks->GetCount(); i++) {
        RObject<CGxfMapTrackDescription> track(tracks->Get(i));
        Rational<int> rate;
        if (GxfFrameRate(track->GetFrameRate(), rate)) return rate;
    }
    return Rational<int>(30000, 1001);
}

int CGxfMapPacket::GetFieldsPerFrame() const {
    for (int i = 0; i < tracks->GetCount(); i++) {
        RObject<CGxfMapTrackDescription> track(tracks->Get(i));
        if (track->GetFieldsPerFrame() >= 1) return track->GetFieldsPerFrame();
    }
    return 2;
}

void CGxfMapPacket::ResetTracks() {
    trackIndex = -1;
}

bool CGxfMapPacket::MoveNextTrack() {
    if (trackIndex + 1 >= tracks->GetCount()) {
        trackIndex = tracks->GetCount();
        return false;
    }
    ++trackIndex;
    return true;
}

CGxfMapTrackDescription* CGxfMapPacket::GetCurrentTrack() const {
    return tracks->Get(trackIndex);
}

int CGxfMapPacket::GetTrackCount() const {
    return tracks->GetCount();
}

int CGxfMapPacket::GetMaterialSectionLength() const {
    int length = 0;
    for (int i = 0; i < values->GetCount(); i++) {
        RObject<CGxfValue> value(values->Get(i));
        length += value->GetLength() + 2;
    }
    return length;
}

int CGxfMapPacket::GetTrackSectionLength() const {
    int length = 0;
    for (int i = 0; i < tracks->GetCount(); i++) {
        RObject<CGxfMapTrackDescription> track(tracks->Get(i));
        length += track->GetLength() + 4;
    }
    return length;
}

} // namespace Orvelle::Kiv
