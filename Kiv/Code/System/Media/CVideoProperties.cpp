#include "Media/CVideoProperties.h"

#include "CString.h"
#include "Console.h"
#include "FourString.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/AvidCompression.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}

// Setters compare as unsigned, so negative values fall outside every range.
bool InRange(int value, int maximum) {
    return static_cast<unsigned>(value) <= static_cast<unsigned>(maximum);
}

const char* const kAfd4x3[16] = {
    "0 (4:3 frame, undefined)",
    "1 (4:3 frame, reserved)",
    "2 (4:3 frame, 16:9 letterbox top)",
    "3 (4:3 frame, 14:9 letterbox top)",
    "4 (4:3 frame, > 16:9 letterbox)",
    "5 (4:3 frame, reserved)",
    "6 (4:3 frame, reserved)",
    "7 (4:3 frame, reserved)",
    "8 (4:3 full frame)",
    "9 (4:3 full frame)",
    "10 (4:3 frame, 16:9 letterbox)",
    "11 (4:3 frame, 14:9 letterbox)",
    "12 (4:3 frame, reserved)",
    "13 (4:3 full frame, 14:9 alternative)",
    "14 (4:3 frame, 16:9 letterbox, 14:9 alternative)",
    "15 (4:3 frame, 16:9 letterbox, 4:3 alternative)",
};

const char* const kAfd16x9[16] = {
    "0 (16:9 frame, undefined)",
    "1 (16:9 frame, reserved)",
    "2 (16:9 full frame)",
    "3 (16:9 frame, 14:9 pillarbox)",
    "4 (16:9 frame, > 16:9 letterbox)",
    "5 (16:9 frame, reserved)",
    "6 (16:9 frame, reserved)",
    "7 (16:9 frame, reserved)",
    "8 (16:9 full frame)",
    "9 (16:9 frame, 4:3 pillarbox)",
    "10 (16:9 full frame)",
    "11 (16:9 frame, 14:9 pillarbox)",
    "12 (16:9 frame, reserved)",
    "13 (16:9 frame, 4:3 pillarbox, 14:9 alternative)",
    "14 (16:9 full frame, 14:9 alternative)",
    "15 (16:9 full frame, 4:3 alternative)",
};

// DNxHD identifiers whose text shows the bit rate that the frame size gives
// at the stream's frame rate.
struct DnxhdRow {
    int id;
    long long frameSize;
    const char* format;
};

constexpr DnxhdRow kDnxhdRows[] = {
    {1235, 917504, "%lld 10-bit 1080p (%d)"},   {1237, 606208, "%lld 8-bit 1080p (%d)"},
    {1238, 917504, "%lld 8-bit 1080p (%d)"},    {1241, 917504, "%lld 10-bit 1080i (%d)"},
    {1242, 606208, "%lld 8-bit 1080i (%d)"},    {1243, 917504, "%lld 8-bit 1080i (%d)"},
    {1244, 606208, "%lld 8-bit TR 1080i (%d)"}, {1250, 458752, "%lld 10-bit 720p (%d)"},
    {1251, 458752, "%lld 8-bit 720p (%d)"},     {1252, 303104, "%lld 8-bit 720p (%d)"},
    {1253, 188416, "%lld 8-bit 1080p (%d)"},    {1256, 1835008, "%lld 10-bit 4:4:4 1080p (%d)"},
    {1258, 212992, "%lld 8-bit TR 720p (%d)"},  {1259, 417792, "%lld 8-bit TR 1080p (%d)"},
    {1260, 417792, "%lld 8-bit TR 1080i (%d)"},
};

const char* const kMpeg4ProfileNames[16] = {
    "Simple",
    "Simple Scalable",
    "Core",
    "Main",
    "N-bit",
    "Scalable Texture",
    "Simple Face Animation",
    "Basic Animated Texture",
    "Hybrid",
    "Advanced Real Time Simple",
    "Core Scalable",
    "Advanced Coding Efficiency",
    "Advanced Core",
    "Advanced Scalable Texture",
    "Simple Studio",
    "Core Studio",
};

const char* Mpeg2ProfileName(int profile) {
    switch (profile) {
    case 0:
        return "4:2:2";
    case 1:
        return "High";
    case 2:
        return "Spatially Scalable";
    case 3:
        return "SNR Scalable";
    case 4:
        return "Main";
    case 5:
        return "Simple";
    default:
        return nullptr;
    }
}

const char* Mpeg2LevelName(int level) {
    switch (level) {
    case 4:
        return "High";
    case 6:
        return "High 1440";
    case 8:
        return "Main";
    case 10:
        return "Low";
    default:
        return nullptr;
    }
}

// Eight or four bytes of a numeric property in their stored order.
template <typename T> int ReadBytes(const IProperties* properties, const char* key, unsigned char* bytes) {
    T value = 0;
    const int result = properties->GetProperty(key, value);
    if (result < 0) return result;
    std::memcpy(bytes, &value, sizeof(T));
    return RESULT_OK;
}

} // namespace

const PropertyAccessor CVideoProperties::Accessors[] = {
    {"mpeg2.format_identifier", "MPEG-2 Format Identifier", &CMediaProperties::GetMpeg2FormatIdentifier},
    {"mpeg2.ts.pid", "Transport Stream PID", &IProperties::GetUInt16},
    {"active_format_descriptor", "Active Format Descriptor (AFD)",
     &CVideoProperties::GetActiveFormatDescriptor},
    {"alpha_channel", "Alpha Channel", &IProperties::GetBool},
    {"ares.compression", "Avid Compression ID", &CVideoProperties::GetAvidCompression},
    {"h264.profile", "H.264 Profile", &CVideoProperties::GetH264Profile},
    {"h264.level", "H.264 Level", &CVideoProperties::GetH264Level},
    {"mdpm.date_time", "MDPM Date/Time", &CVideoProperties::GetMdpmDateTime},
    {"mdpm.make_model", "MDPM Make/Model", &CVideoProperties::GetMdpmMakeModel},
    {"h264.structure", "H.264 Structure", &CVideoProperties::GetH264Structure},
    {"mpgv.closed_gop", "MPEG Closed GOP", &IProperties::GetBool},
    {"mpgv.identical_gop", "MPEG Identical GOP", &IProperties::GetBool},
    {"mpgv.max_gop_length", "MPEG Maximum GOP", &CVideoProperties::GetMpegMaxGopLength},
    {"mpgv.timecode", "MPEG GOP Time Code", &IProperties::GetString},
    {"mpgv.vbv_buffer_size", "MPEG VBV Buffer Size", &CVideoProperties::GetMpegVbvBufferSize},
    {"mp2v.profile_and_level", "MPEG-2 Profile@Level", &CVideoProperties::GetMpeg2ProfileAndLevel},
    {"mp4v.profile_and_level", "MPEG-4 Profile/Level", &CVideoProperties::GetMpeg4ProfileAndLevel},
    {"mp4v.compressorname", "MPEG-4 Compressor", &IProperties::GetString},
    {"icpf.encoder", "Apple ProRes Encoder", &CVideoProperties::GetProResEncoder},
    {nullptr, nullptr, nullptr},
};

CVideoProperties::CVideoProperties(const CVideoProperties* source) : CMediaProperties(TypeId, source) {
    if (source == nullptr) return;
    timeScale = source->timeScale;
    frameDuration = source->frameDuration;
    fieldOrder = source->GetFieldOrder();
    width = source->GetWidth();
    height = source->GetHeight();
    subsampling = source->GetSubsampling();
    const Rational<int> ratio = source->GetPixelAspectRatio();
    aspectNumerator = ratio.numerator;
    aspectDenominator = ratio.denominator;
    colorSpace = source->GetColorSpace();
    cleanAperture = source->cleanAperture;
    orientation = source->orientation;
}

const PropertyAccessor* CVideoProperties::GetPropertyAccessors() const {
    return Accessors;
}

const VideoConfiguration* CVideoProperties::GetConfiguration(unsigned format) {
    return VideoConfiguration::GetConfiguration(format);
}

const VideoConfiguration* CVideoProperties::GetAvidConfiguration(int id) {
    return VideoConfiguration::GetAvidConfiguration(id);
}

const VideoConfiguration* CVideoProperties::GetConfiguration() const {
    if (const VideoConfiguration* row = GetConfiguration(GetFormat())) return row;
    int32_t id = 0;
    if (GetProperty(VideoProperty::AvidCompression, id) < 0) return nullptr;
    return GetAvidConfiguration(id);
}

int64_t CVideoProperties::GetBitRate() const {
    const int64_t stored = CMediaProperties::GetBitRate();
    if (stored > 0) return stored;
    const VideoConfiguration* row = GetConfiguration();
    return row != nullptr ? row->bitRate : 0;
}

int CVideoProperties::GetFieldOrder() const {
    if (fieldOrder > 0) return fieldOrder;
    const VideoConfiguration* row = GetConfiguration();
    return row != nullptr ? row->fieldOrder : 0;
}

int CVideoProperties::GetWidth() const {
    const VideoConfiguration* row = GetConfiguration();
    return row != nullptr && row->width > 0 ? row->width : width;
}

int CVideoProperties::GetHeight() const {
    const VideoConfiguration* row = GetConfiguration();
    return row != nullptr && row->height > 0 ? row->height : height;
}

Rational<int> CVideoProperties::GetPixelAspectRatio() const {
    const VideoConfiguration* row = GetConfiguration();
    if (row != nullptr && row->aspectNumerator > 0) return {row->aspectNumerator, row->aspectDenominator};
    if (aspectNumerator > 0 && aspectDenominator > 0) return {aspectNumerator, aspectDenominator};
    return {1, 1};
}

int CVideoProperties::GetSubsampling() const {
    const VideoConfiguration* row = GetConfiguration();
    return row != nullptr && row->subsampling > 0 ? row->subsampling : subsampling;
}

unsigned CVideoProperties::GetColorSpace() const {
    if (colorSpace != 0) return colorSpace;
    const VideoConfiguration* row = GetConfiguration();
    return row != nullptr ? static_cast<unsigned>(row->colorSpace) : 0;
}

int CVideoProperties::SetTimeScale(int64_t value) {
    if (value < 1 || value > MaximumTimeScale) return RESULT_ARGUMENT_OUT_OF_RANGE;
    timeScale = value;
    return RESULT_OK;
}

int CVideoProperties::SetFrameDuration(int64_t value) {
    if (value < 1 || value > MaximumTimeScale) return RESULT_ARGUMENT_OUT_OF_RANGE;
    frameDuration = value;
    return RESULT_OK;
}

int CVideoProperties::SetFrameRate(Rational<int> rate) {
    return SetFrameRate(Rational<long long>(rate.numerator, rate.denominator));
}

int CVideoProperties::SetFrameRate(Rational<long long> rate) {
    if (rate.numerator < 0 || rate.denominator < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    timeScale = rate.numerator;
    frameDuration = rate.denominator;
    return RESULT_OK;
}

int CVideoProperties::SetFieldOrder(int value) {
    if (!InRange(value, MaximumFieldOrder)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    fieldOrder = value;
    return RESULT_OK;
}

int CVideoProperties::SetWidth(int value) {
    if (!InRange(value, MaximumWidth)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    width = value;
    return RESULT_OK;
}

int CVideoProperties::SetHeight(int value) {
    if (!InRange(value, MaximumHeight)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    height = value;
    return RESULT_OK;
}

int CVideoProperties::SetPixelAspectRatio(Rational<int> ratio) {
    if (ratio.numerator < 0 || ratio.denominator < 1) return RESULT_ARGUMENT_OUT_OF_RANGE;
    aspectNumerator = ratio.numerator;
    aspectDenominator = ratio.denominator;
    return RESULT_OK;
}

int CVideoProperties::SetCleanAperture(Rectangle<int> aperture) {
    if (aperture.top < 0 || aperture.bottom < 0 || aperture.left < 0 || aperture.right < 0)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    cleanAperture = aperture;
    return RESULT_OK;
}

int CVideoProperties::SetOrientation(int value) {
    if (!InRange(value, MaximumOrientation)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    orientation = value;
    return RESULT_OK;
}

int CVideoProperties::SetSubsampling(int value) {
    if (!InRange(value, MaximumSubsampling)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    subsampling = value;
    return RESULT_OK;
}

int CVideoProperties::SetColorSpace(unsigned value) {
    colorSpace = value;
    return RESULT_OK;
}

int CVideoProperties::SetFrameRate(Rational<int> rate, bool overwrite) {
    if (rate.numerator == 0 || rate.denominator == 0) return RESULT_OK;
    if (!overwrite && timeScale > 0 && frameDuration > 0) return RESULT_OK;
    return SetFrameRate(rate);
}

int CVideoProperties::SetFieldOrder(int value, bool overwrite) {
    if (value == 0 || (!overwrite && fieldOrder > 0)) return RESULT_OK;
    return SetFieldOrder(value);
}

int CVideoProperties::SetWidth(int value, bool overwrite) {
    if (value == 0 || (!overwrite && width > 0)) return RESULT_OK;
    return SetWidth(value);
}

int CVideoProperties::SetHeight(int value, bool overwrite) {
    if (value == 0 || (!overwrite && height > 0)) return RESULT_OK;
    return SetHeight(value);
}

int CVideoProperties::SetPixelAspectRatio(Rational<int> ratio, bool overwrite) {
    if (ratio.numerator == 0 || ratio.denominator == 0) return RESULT_OK;
    if (!overwrite && aspectNumerator > 0 && aspectDenominator > 0) return RESULT_OK;
    return SetPixelAspectRatio(ratio);
}

int CVideoProperties::SetSubsampling(int value, bool overwrite) {
    if (value == 0 || (!overwrite && subsampling > 0)) return RESULT_OK;
    return SetSubsampling(value);
}

int CVideoProperties::SetColorSpace(unsigned value, bool overwrite) {
    if (value == 0 || (!overwrite && colorSpace != 0)) return RESULT_OK;
    return SetColorSpace(value);
}

int CVideoProperties::GetStride() const {
    const VideoConfiguration* row = GetConfiguration();
    const int w = row != nullptr && row->width > 0 ? row->width : width;
    switch (GetFormat()) {
    case 0x00000018:
    case F("24BG"):
    case F("24BR"):
    case F("24RR"):
    case F("v308"):
        return 3 * w;
    case 0x00000020:
    case F("32BR"):
    case F("32RR"):
    case F("BGRA"):
    case F("RGBA"):
    case F("U2V2"):
    case F("v216"):
    case F("v408"):
    case F("v410"):
        return 4 * w;
    case F("L64A"):
    case F("A46L"):
    case F("b64a"):
    case F("y416"):
        return 8 * w;
    case F("r4fl"):
        return 16 * w;
    case F("U1V1"):
    case F("UV16"):
    case F("UYVY"):
    case F("VYUY"):
    case F("Y16 "):
    case F("YUYV"):
    case F("YVYU"):
    case F("norm"):
        return 2 * w;
    case F("I411"):
    case F("I420"):
    case F("I422"):
    case F("I440"):
    case F("I444"):
    case F("NV12"):
    case F("NV21"):
    case F("UV8 "):
    case F("Y41B"):
    case F("Y800"):
    case F("YV12"):
    case F("YV16"):
    case F("YV24"):
        return w;
    case F("Y411"):
        return w * 6 / 4;
    case F("v210"):
        // Six pixels in 16 bytes, rows padded to 128 bytes.
        return ((w + 5) / 6 * 16 + 127) & ~127;
    default:
        return 0;
    }
}

int CVideoProperties::GetSampleLength() const {
    const VideoConfiguration* row = GetConfiguration();
    const long long h = row != nullptr && row->height > 0 ? row->height : height;
    const long long s = GetStride();
    const unsigned format = GetFormat();
    long long length = 0;
    switch (format) {
    case 0x00000018:
    case 0x00000020:
    case F("24BG"):
    case F("24BR"):
    case F("24RR"):
    case F("32BR"):
    case F("32RR"):
    case F("A46L"):
    case F("BGRA"):
    case F("L64A"):
    case F("RGBA"):
    case F("U1V1"):
    case F("U2V2"):
    case F("UYVY"):
    case F("VYUY"):
    case F("Y16 "):
    case F("Y411"):
    case F("Y800"):
    case F("YUYV"):
    case F("YVYU"):
    case F("b64a"):
    case F("r4fl"):
    case F("v210"):
    case F("v216"):
    case F("v308"):
    case F("v408"):
    case F("v410"):
    case F("y416"):
        length = s * h;
        break;
    case F("I411"):
    case F("I420"):
    case F("NV12"):
    case F("NV21"):
    case F("Y41B"):
    case F("YV12"):
        length = s * h * 3 / 2;
        break;
    case F("I422"):
    case F("UV16"):
    case F("UV8 "):
    case F("YV16"):
        length = s * h * 2;
        break;
    case F("I444"):
    case F("YV24"):
        length = s * h * 3;
        break;
    case F("norm"):
        length = s * h * 4;
        break;
    case F("dvc "):
        length = 120000;
        break;
    default:
        Console::SystemLog(2, "Unable to find sample length for format %s (%x).\n",
                           FourString(format).c_str(), format);
        return 0;
    }
    return static_cast<int>(length);
}

int CVideoProperties::GetActiveFormatDescriptor(const IProperties* properties, const char* /*key*/,
                                                CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(VideoProperty::ActiveFormatDescriptor, value);
    if (result < 0) return result;
    const int code = (value >> 3) & 15;
    out = new CString((value & 4) != 0 ? kAfd16x9[code] : kAfd4x3[code]);
    return RESULT_OK;
}

int CVideoProperties::GetAvidCompression(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t id = 0;
    const int result = properties->GetProperty(VideoProperty::AvidCompression, id);
    if (result < 0) return result;
    // The bit rate needs the stream's frame rate, which only video properties know.
    const CVideoProperties* video = dynamic_cast<const CVideoProperties*>(properties);
    if (video != nullptr && video->frameDuration > 0) {
        for (const DnxhdRow& row : kDnxhdRows) {
            if (row.id != id) continue;
            const long long b = row.frameSize * video->timeScale / video->frameDuration * 8 + 500000;
            const long long shown = b < 41000000 ? b / 1000000 : (b / 5000000) * 5;
            out = CString::WithFormat(row.format, shown, id);
            return RESULT_OK;
        }
    }
    const char* detail = AvidCompression::GetDetail(static_cast<unsigned>(id));
    out = CString::WithFormat("%s (%d)", detail != nullptr ? detail : "Unknown", id);
    return RESULT_OK;
}

int CVideoProperties::GetH264Profile(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(VideoProperty::H264Profile, value);
    if (result < 0) return result;
    const char* name = nullptr;
    switch (value) {
    case 66:
        name = "Baseline";
        break;
    case 77:
        name = "Main";
        break;
    case 88:
        name = "Extended";
        break;
    case 100:
        name = "High";
        break;
    case 110:
        name = "High 10";
        break;
    case 122:
        name = "High 4:2:2";
        break;
    case 244:
        name = "High 4:4:4";
        break;
    default:
        return RESULT_OK;
    }
    out = new CString(name);
    return RESULT_OK;
}

int CVideoProperties::GetH264Level(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(VideoProperty::H264Level, value);
    if (result < 0) return result;
    out = CString::WithFormat("%d.%d", value / 10, value % 10);
    return RESULT_OK;
}

int CVideoProperties::GetMdpmDateTime(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char b[8] = {};
    const int result = ReadBytes<uint64_t>(properties, VideoProperty::MdpmDateTime, b);
    if (result < 0) return result;
    // Binary-coded decimal digits print as they are in hexadecimal.
    if (b[0] == 0xFF) {
        out = CString::WithFormat("%02x%02x-%02x-%02xT%02x:%02x:%02x", b[1], b[2], b[3], b[4], b[5], b[6],
                                  b[7]);
    } else {
        const int offset = (b[0] & 0x1F) * 30;
        out = CString::WithFormat("%02x%02x-%02x-%02xT%02x:%02x:%02x%c%02d:%02d", b[1], b[2], b[3], b[4],
                                  b[5], b[6], b[7], (b[0] & 0x20) != 0 ? '-' : '+', offset / 60, offset % 60);
    }
    return RESULT_OK;
}

int CVideoProperties::GetMdpmMakeModel(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char b[4] = {};
    const int result = ReadBytes<uint32_t>(properties, VideoProperty::MdpmMakeModel, b);
    if (result < 0) return result;
    const char* maker = "Unknown";
    if (b[0] == 0x01 && b[1] == 0x03)
        maker = "Panasonic";
    else if (b[0] == 0x01 && b[1] == 0x08)
        maker = "Sony";
    else if (b[0] == 0x10 && b[1] == 0x11)
        maker = "Canon";
    else if (b[0] == 0x11 && b[1] == 0x04)
        maker = "JVC";
    out = new CString(maker);
    return RESULT_OK;
}

int CVideoProperties::GetH264Structure(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned int code = 0;
    const int result = properties->GetFourProperty(VideoProperty::H264Structure, code);
    if (result < 0) return result;
    switch (code) {
    case F("FMBS"):
        out = new CString("Frame Macroblocks Only");
        break;
    case F("MBAF"):
        out = new CString("Macroblock Adaptive Field/Frame (MBAFF)");
        break;
    case F("PAFF"):
        out = new CString("Picture Adaptive Field/Frame (PAFF)");
        break;
    case F("PsF "):
        out = new CString("Progressive Segmented Frame (PsF)");
        break;
    default:
        out = new CString(FourString(code));
        break;
    }
    return RESULT_OK;
}

int CVideoProperties::GetMpegMaxGopLength(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t value = 0;
    const int result = properties->GetProperty(VideoProperty::MpegMaxGopLength, value);
    if (result < 0) return result;
    out = CString::WithFormat("%d frames", value);
    return RESULT_OK;
}

int CVideoProperties::GetMpegVbvBufferSize(const IProperties* properties, const char* /*key*/,
                                           CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t value = 0;
    const int result = properties->GetProperty(VideoProperty::MpegVbvBufferSize, value);
    if (result < 0) return result;
    out = CString::WithFormat("%d KB", static_cast<int>(value >> 10));
    return RESULT_OK;
}

int CVideoProperties::GetMpeg2ProfileAndLevel(const IProperties* properties, const char* /*key*/,
                                              CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(VideoProperty::Mpeg2ProfileAndLevel, value);
    if (result < 0) return result;
    if ((value & 0x80) != 0) {
        // The escape bit marks the profiles outside the hierarchy.
        if (value == 0x82)
            out = new CString("4:2:2 Profile@High Level");
        else if (value == 0x85)
            out = new CString("4:2:2 Profile@Main Level");
        else
            out = CString::WithFormat("0x%02x", value);
        return RESULT_OK;
    }
    const char* profile = Mpeg2ProfileName((value >> 4) & 7);
    const char* level = Mpeg2LevelName(value & 15);
    if (profile != nullptr && level != nullptr)
        out = CString::WithFormat("%s Profile@%s Level", profile, level);
    else
        out = CString::WithFormat("0x%02x", value);
    return RESULT_OK;
}

int CVideoProperties::GetMpeg4ProfileAndLevel(const IProperties* properties, const char* /*key*/,
                                              CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char value = 0;
    const int result = properties->GetProperty(VideoProperty::Mpeg4ProfileAndLevel, value);
    if (result < 0) return result;
    out = CString::WithFormat("%s Profile/Level %d", kMpeg4ProfileNames[value >> 4], value & 15);
    return RESULT_OK;
}

int CVideoProperties::GetProResEncoder(const IProperties* properties, const char* /*key*/, CString*& out) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned int code = 0;
    const int result = properties->GetFourProperty(VideoProperty::ProResEncoder, code);
    if (result < 0) return result;
    switch (code) {
    case F("apl0"):
    case F("apt0"):
        out = new CString("Apple");
        break;
    case F("atms"):
        out = new CString("Atomos");
        break;
    case F("orv0"):
        out = new CString("Orvelle");
        break;
    default:
        out = CString::WithFormat("Unknown ('%s')", FourString(code).c_str());
        break;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
