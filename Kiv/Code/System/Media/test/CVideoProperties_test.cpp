#include "Media/CVideoProperties.h"

#include "CString.h"
#include "Console.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace Orvelle::Kiv;

namespace {

constexpr uint32_t F(const char (&text)[5]) {
    return FourCharCode(text);
}

RObject<CVideoProperties> NewVideo(uint32_t format = 0) {
    RObject<CVideoProperties> properties(new CVideoProperties());
    properties->SetFormat(format);
    return properties;
}

// The text an accessor-table formatter makes of the stored property; "(null)"
// when it makes none, "(error)" when the read fails.
std::string Value(CVideoProperties* properties, const char* key) {
    RObject<CString> text(properties->GetPropertyValue(key));
    return text != nullptr && text->GetChars() != nullptr ? text->GetChars() : "<none>";
}

TEST(CVideoProperties, Defaults) {
    RObject<CVideoProperties> p = NewVideo();
    EXPECT_EQ(F("vide"), p->GetType());
    EXPECT_EQ(0, p->GetTimeScale());
    EXPECT_EQ(1, p->GetFrameDuration());
    EXPECT_EQ(0, p->GetFieldOrder());
    EXPECT_EQ(0, p->GetWidth());
    EXPECT_EQ(0, p->GetHeight());
    EXPECT_EQ((Rational<int>{1, 1}), p->GetPixelAspectRatio());
    EXPECT_EQ((Rectangle<int>{}), p->GetCleanAperture());
    EXPECT_EQ(0, p->GetOrientation());
    EXPECT_EQ(0, p->GetSubsampling());
    EXPECT_EQ(0u, p->GetColorSpace());
    EXPECT_EQ(0, p->GetBitRate());
    EXPECT_EQ(CMediaProperties::UndeterminedLanguage, p->GetLanguage());
}

TEST(CVideoProperties, SetterRanges) {
    using Setter = std::function<int(CVideoProperties&, int)>;
    using Getter = std::function<long long(CVideoProperties&)>;
    const struct {
        const char* name;
        Setter set;
        Getter get;
        int low, high;
    } rows[] = {
        {"width", [](CVideoProperties& p, int v) { return p.SetWidth(v); },
         [](CVideoProperties& p) { return p.GetWidth(); }, 0, 8192},
        {"height", [](CVideoProperties& p, int v) { return p.SetHeight(v); },
         [](CVideoProperties& p) { return p.GetHeight(); }, 0, 4320},
        {"field order", [](CVideoProperties& p, int v) { return p.SetFieldOrder(v); },
         [](CVideoProperties& p) { return p.GetFieldOrder(); }, 0, 5},
        {"orientation", [](CVideoProperties& p, int v) { return p.SetOrientation(v); },
         [](CVideoProperties& p) { return p.GetOrientation(); }, 0, 15},
        {"subsampling", [](CVideoProperties& p, int v) { return p.SetSubsampling(v); },
         [](CVideoProperties& p) { return p.GetSubsampling(); }, 0, 255},
        {"time scale", [](CVideoProperties& p, int v) { return p.SetTimeScale(v); },
         [](CVideoProperties& p) { return p.GetTimeScale(); }, 1, 1000000000},
        {"frame duration", [](CVideoProperties& p, int v) { return p.SetFrameDuration(v); },
         [](CVideoProperties& p) { return p.GetFrameDuration(); }, 1, 1000000000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RObject<CVideoProperties> p = NewVideo();
        EXPECT_EQ(RESULT_OK, row.set(*p, row.high));
        EXPECT_EQ(row.high, row.get(*p));
        EXPECT_EQ(RESULT_OK, row.set(*p, row.low));
        EXPECT_EQ(row.low, row.get(*p));
        EXPECT_EQ(RESULT_OK, row.set(*p, row.high));
        for (const int bad : {row.high + 1, row.low - 1, -1, std::numeric_limits<int>::min()}) {
            EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, row.set(*p, bad)) << bad;
            EXPECT_EQ(row.high, row.get(*p)) << bad;
        }
    }

    RObject<CVideoProperties> p = NewVideo();
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetTimeScale(int64_t{1000000001}));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetFrameDuration(int64_t{0}));

    EXPECT_EQ(RESULT_OK, p->SetPixelAspectRatio(CVideoProperties::Bt601_625_16x9));
    EXPECT_EQ((Rational<int>{64, 45}), p->GetPixelAspectRatio());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetPixelAspectRatio({-1, 1}));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetPixelAspectRatio({1, 0}));
    EXPECT_EQ((Rational<int>{64, 45}), p->GetPixelAspectRatio());
    EXPECT_EQ(RESULT_OK, p->SetPixelAspectRatio({0, 1})); // unset again
    EXPECT_EQ((Rational<int>{1, 1}), p->GetPixelAspectRatio());

    EXPECT_EQ(RESULT_OK, p->SetCleanAperture({1, 2, 3, 4}));
    EXPECT_EQ((Rectangle<int>{1, 2, 3, 4}), p->GetCleanAperture());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetCleanAperture({0, 0, 0, -1}));
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetCleanAperture({-1, 0, 0, 0}));
    EXPECT_EQ((Rectangle<int>{1, 2, 3, 4}), p->GetCleanAperture());

    EXPECT_EQ(RESULT_OK, p->SetColorSpace(0xFFFFFFFFu));
    EXPECT_EQ(0xFFFFFFFFu, p->GetColorSpace());

    EXPECT_EQ((Rational<int>{8, 9}), CVideoProperties::Bt601_525_4x3);
    EXPECT_EQ((Rational<int>{32, 27}), CVideoProperties::Bt601_525_16x9);
    EXPECT_EQ((Rational<int>{16, 15}), CVideoProperties::Bt601_625_4x3);
}

TEST(CVideoProperties, FrameRate) {
    RObject<CVideoProperties> p = NewVideo();
    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{30000, 1001}));
    EXPECT_EQ((Rational<long long>{30000, 1001}), p->GetFrameRate());
    EXPECT_EQ(30000, p->GetTimeScale());

    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{0, 1})); // an unknown rate
    EXPECT_EQ(0, p->GetTimeScale());
    EXPECT_EQ(1, p->GetFrameDuration());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetTimeScale(int64_t{0}));

    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<long long>{50, 1}));
    for (const Rational<long long> bad :
         {Rational<long long>{-1, 1}, Rational<long long>{25, 0}, Rational<long long>{25, -1}}) {
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetFrameRate(bad));
        EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE,
                  p->SetFrameRate(
                      Rational<int>{static_cast<int>(bad.numerator), static_cast<int>(bad.denominator)}));
    }
    EXPECT_EQ((Rational<long long>{50, 1}), p->GetFrameRate());
}

TEST(CVideoProperties, FillInSetters) {
    RObject<CVideoProperties> p = NewVideo();

    // A zero value never changes anything, with or without overwrite.
    EXPECT_EQ(RESULT_OK, p->SetWidth(0, true));
    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{0, 1}, true));
    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{25, 0}, true));
    EXPECT_EQ(0, p->GetTimeScale());

    // The first source fills, a second one only fills what is missing.
    EXPECT_EQ(RESULT_OK, p->SetWidth(1280, false));
    EXPECT_EQ(RESULT_OK, p->SetWidth(1920, false));
    EXPECT_EQ(1280, p->GetWidth());
    EXPECT_EQ(RESULT_OK, p->SetWidth(1920, true));
    EXPECT_EQ(1920, p->GetWidth());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetWidth(9000, true));
    EXPECT_EQ(1920, p->GetWidth());

    EXPECT_EQ(RESULT_OK, p->SetHeight(720, false));
    EXPECT_EQ(RESULT_OK, p->SetHeight(1080, false));
    EXPECT_EQ(720, p->GetHeight());

    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{25, 1}, false));
    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{30, 1}, false));
    EXPECT_EQ((Rational<long long>{25, 1}), p->GetFrameRate());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetFrameRate(Rational<int>{-30, 1}, true));
    EXPECT_EQ(RESULT_OK, p->SetFrameRate(Rational<int>{30, 1}, true));
    EXPECT_EQ((Rational<long long>{30, 1}), p->GetFrameRate());

    EXPECT_EQ(RESULT_OK, p->SetFieldOrder(2, false));
    EXPECT_EQ(RESULT_OK, p->SetFieldOrder(1, false));
    EXPECT_EQ(2, p->GetFieldOrder());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetFieldOrder(6, true));

    EXPECT_EQ(RESULT_OK, p->SetPixelAspectRatio(Rational<int>{0, 1}, true));
    EXPECT_EQ(RESULT_OK, p->SetPixelAspectRatio(Rational<int>{4, 3}, false));
    EXPECT_EQ(RESULT_OK, p->SetPixelAspectRatio(Rational<int>{1, 1}, false));
    EXPECT_EQ((Rational<int>{4, 3}), p->GetPixelAspectRatio());

    EXPECT_EQ(RESULT_OK, p->SetSubsampling(0x22, false));
    EXPECT_EQ(RESULT_OK, p->SetSubsampling(0x21, false));
    EXPECT_EQ(0x22, p->GetSubsampling());
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE, p->SetSubsampling(256, true));

    EXPECT_EQ(RESULT_OK, p->SetColorSpace(0u, true));
    EXPECT_EQ(RESULT_OK, p->SetColorSpace(F("r709"), false));
    EXPECT_EQ(RESULT_OK, p->SetColorSpace(F("r601"), false));
    EXPECT_EQ(F("r709"), p->GetColorSpace());
    EXPECT_EQ(RESULT_OK, p->SetColorSpace(F("r601"), true));
    EXPECT_EQ(F("r601"), p->GetColorSpace());
}

TEST(CVideoProperties, StandardConfigurationAnswersFirst) {
    // HDV 1080i50: its raster, ratio and coding are fixed by the format.
    RObject<CVideoProperties> hdv = NewVideo(F("dvh5"));
    hdv->SetWidth(1920);
    hdv->SetHeight(720);
    hdv->SetPixelAspectRatio({1, 1});
    hdv->SetSubsampling(0x22);
    EXPECT_EQ(1440, hdv->GetWidth());
    EXPECT_EQ(1080, hdv->GetHeight());
    EXPECT_EQ((Rational<int>{4, 3}), hdv->GetPixelAspectRatio());
    EXPECT_EQ(0x21, hdv->GetSubsampling());
    EXPECT_EQ(2, hdv->GetFieldOrder());
    EXPECT_EQ(F("r709"), hdv->GetColorSpace());
    EXPECT_EQ(10000000, hdv->GetBitRate());
    // Stored values win for field order, colour space and bit rate.
    hdv->SetFieldOrder(1);
    hdv->SetColorSpace(F("sRGB"));
    hdv->SetBitRate(25000000);
    EXPECT_EQ(1, hdv->GetFieldOrder());
    EXPECT_EQ(F("sRGB"), hdv->GetColorSpace());
    EXPECT_EQ(25000000, hdv->GetBitRate());

    RObject<CVideoProperties> avc = NewVideo(F("avc1"));
    avc->SetWidth(1920);
    EXPECT_EQ(1920, avc->GetWidth());
    EXPECT_EQ((Rational<int>{1, 1}), avc->GetPixelAspectRatio());
    EXPECT_EQ(0, avc->GetBitRate());
    EXPECT_EQ(nullptr, avc->GetConfiguration());

    // DV leaves its ratio open: the stored one counts.
    RObject<CVideoProperties> dv = NewVideo(F("dvc "));
    EXPECT_EQ(3, dv->GetFieldOrder());
    dv->SetFieldOrder(2);
    EXPECT_EQ(2, dv->GetFieldOrder());
    EXPECT_EQ((Rational<int>{1, 1}), dv->GetPixelAspectRatio());
    dv->SetPixelAspectRatio(CVideoProperties::Bt601_525_4x3);
    EXPECT_EQ((Rational<int>{8, 9}), dv->GetPixelAspectRatio());
    EXPECT_EQ(0x41, dv->GetSubsampling());
    EXPECT_EQ(F("n601"), dv->GetColorSpace());

    // Aliases are not followed: only the exact code has a row.
    EXPECT_NE(nullptr, CVideoProperties::GetConfiguration(F("dvc ")));
    EXPECT_EQ(&CVideoProperties::Configurations[0], CVideoProperties::GetConfiguration(F("mp1v")));
    EXPECT_EQ(nullptr, CVideoProperties::GetConfiguration(0));

    // Without a row of its own, the Avid compression id chooses one.
    RObject<CVideoProperties> avid = NewVideo(F("AVdn"));
    EXPECT_EQ(nullptr, avid->GetConfiguration());
    avid->SetProperty(VideoProperty::AvidCompression, int32_t{1238});
    EXPECT_EQ(CVideoProperties::GetAvidConfiguration(1238), avid->GetConfiguration());
    EXPECT_EQ(1920, avid->GetWidth());
    EXPECT_EQ(1080, avid->GetHeight());
    EXPECT_EQ(F("r709"), avid->GetColorSpace());
    avid->SetProperty(VideoProperty::AvidCompression, int32_t{-5});
    EXPECT_EQ(nullptr, avid->GetConfiguration());
}

TEST(CVideoProperties, CopiesTakeTheConfigurationAsTheirOwn) {
    RObject<CVideoProperties> source = NewVideo(F("dvh5"));
    source->SetFrameRate(Rational<int>{25, 1});
    source->SetCleanAperture({2, 2, 8, 8});
    source->SetOrientation(3);
    source->SetLanguage('e', 'n', 'g');
    source->SetProperty(VideoProperty::H264Level, static_cast<unsigned char>(40));

    RObject<CVideoProperties> copy(new CVideoProperties(source));
    copy->SetFormat(F("avc1")); // no configuration any more: the stored values show
    EXPECT_EQ(1440, copy->GetWidth());
    EXPECT_EQ(1080, copy->GetHeight());
    EXPECT_EQ((Rational<int>{4, 3}), copy->GetPixelAspectRatio());
    EXPECT_EQ(0x21, copy->GetSubsampling());
    EXPECT_EQ(2, copy->GetFieldOrder());
    EXPECT_EQ(F("r709"), copy->GetColorSpace());
    EXPECT_EQ((Rational<long long>{25, 1}), copy->GetFrameRate());
    EXPECT_EQ((Rectangle<int>{2, 2, 8, 8}), copy->GetCleanAperture());
    EXPECT_EQ(3, copy->GetOrientation());
    EXPECT_EQ(source->GetLanguage(), copy->GetLanguage());
    EXPECT_EQ("4.0", Value(copy, VideoProperty::H264Level));
    // The bit rate is copied as stored, not as the configuration gives it.
    EXPECT_EQ(0, copy->GetBitRate());

    // An unset ratio becomes 1:1 in a copy.
    RObject<CVideoProperties> plain = NewVideo(F("avc1"));
    RObject<CVideoProperties> plainCopy(new CVideoProperties(plain));
    plainCopy->SetPixelAspectRatio(Rational<int>{2, 1}, false);
    EXPECT_EQ((Rational<int>{1, 1}), plainCopy->GetPixelAspectRatio());
}

TEST(CVideoProperties, StrideAndFrameSize) {
    const struct {
        const char* format;
        uint32_t code;
        int width, height;
        int stride, length;
    } rows[] = {
        {"24-bit", 0x18, 640, 480, 1920, 921600},
        {"32-bit", 0x20, 640, 480, 2560, 1228800},
        {"24BG", F("24BG"), 100, 10, 300, 3000},
        {"v308", F("v308"), 100, 10, 300, 3000},
        {"BGRA", F("BGRA"), 1920, 1080, 7680, 8294400},
        {"v410", F("v410"), 100, 10, 400, 4000},
        {"b64a", F("b64a"), 100, 10, 800, 8000},
        {"r4fl", F("r4fl"), 100, 10, 1600, 16000},
        {"UYVY", F("UYVY"), 1920, 1080, 3840, 4147200},
        {"UV16", F("UV16"), 100, 10, 200, 4000},
        {"norm", F("norm"), 100, 10, 200, 8000},
        {"I420", F("I420"), 1920, 1080, 1920, 3110400},
        {"NV12", F("NV12"), 1280, 720, 1280, 1382400},
        {"I422", F("I422"), 100, 10, 100, 2000},
        {"UV8", F("UV8 "), 100, 10, 100, 2000},
        {"YV24", F("YV24"), 100, 10, 100, 3000},
        {"I440", F("I440"), 100, 10, 100, 0},
        {"Y800", F("Y800"), 100, 10, 100, 1000},
        {"Y411", F("Y411"), 720, 480, 1080, 518400},
        {"v210 1920", F("v210"), 1920, 1080, 5120, 5529600},
        {"v210 1280", F("v210"), 1280, 720, 3456, 2488320},
        {"v210 6", F("v210"), 6, 1, 128, 128},
        {"dvc", F("dvc "), 0, 0, 0, 120000},
        {"max", F("r4fl"), 8192, 4320, 131072, 566231040},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        RObject<CVideoProperties> p = NewVideo(row.code);
        p->SetWidth(row.width);
        p->SetHeight(row.height);
        EXPECT_EQ(row.stride, p->GetStride());
        if (row.length != 0) {
            EXPECT_EQ(row.length, p->GetSampleLength());
        }
    }

    // A raster fixed by the Avid compression id is used before the stored one.
    RObject<CVideoProperties> avid = NewVideo(F("Y800"));
    avid->SetWidth(100);
    avid->SetHeight(10);
    avid->SetProperty(VideoProperty::AvidCompression, int32_t{1238});
    EXPECT_EQ(1920, avid->GetStride());
    EXPECT_EQ(1920 * 1080, avid->GetSampleLength());
}

class LogCapture {
public:
    LogCapture() {
        char pattern[] = "/tmp/kivmedia_videoXXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/log.txt";
        file = fopen(path.c_str(), "w");
        Console::GetSystemConsole();
        saved = Console::system;
        console = new Console("net.orvelle.system", 2, file);
        Console::system = console;
    }
    ~LogCapture() {
        Console::system = saved;
        delete console;
        fclose(file);
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
    std::string Text() const {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string folder, path;
    FILE* file = nullptr;
    Console* saved = nullptr;
    Console* console = nullptr;
};

TEST(CVideoProperties, FrameSizeOfCompressedFormatsIsLogged) {
    LogCapture log;
    RObject<CVideoProperties> avc = NewVideo(F("avc1"));
    avc->SetWidth(1920);
    avc->SetHeight(1080);
    EXPECT_EQ(0, avc->GetStride());
    EXPECT_EQ(0, avc->GetSampleLength());
    RObject<CVideoProperties> blank = NewVideo(F("ab c"));
    EXPECT_EQ(0, blank->GetSampleLength());
    EXPECT_EQ("Unable to find sample length for format avc1 (61766331).\n"
              "Unable to find sample length for format ab%20c (61622063).\n",
              log.Text());
}

TEST(CVideoProperties, AccessorTable) {
    const char* const keys[] = {
        MediaProperty::Mpeg2FormatIdentifier,
        MediaProperty::Mpeg2TransportStreamPid,
        VideoProperty::ActiveFormatDescriptor,
        VideoProperty::AlphaChannel,
        VideoProperty::AvidCompression,
        VideoProperty::H264Profile,
        VideoProperty::H264Level,
        VideoProperty::MdpmDateTime,
        VideoProperty::MdpmMakeModel,
        VideoProperty::H264Structure,
        VideoProperty::MpegClosedGop,
        VideoProperty::MpegIdenticalGop,
        VideoProperty::MpegMaxGopLength,
        VideoProperty::MpegTimeCode,
        VideoProperty::MpegVbvBufferSize,
        VideoProperty::Mpeg2ProfileAndLevel,
        VideoProperty::Mpeg4ProfileAndLevel,
        VideoProperty::Mpeg4CompressorName,
        VideoProperty::ProResEncoder,
    };
    RObject<CVideoProperties> p = NewVideo();
    const PropertyAccessor* table = p->GetPropertyAccessors();
    ASSERT_EQ(CVideoProperties::Accessors, table);
    size_t i = 0;
    for (; table[i].key != nullptr; ++i) {
        ASSERT_LT(i, std::size(keys));
        EXPECT_STREQ(keys[i], table[i].key);
        EXPECT_NE(nullptr, table[i].getter);
    }
    EXPECT_EQ(std::size(keys), i);
    EXPECT_STREQ("Transport Stream PID", p->GetPropertyDescription(MediaProperty::Mpeg2TransportStreamPid));
    EXPECT_STREQ("Apple ProRes Encoder", p->GetPropertyDescription(VideoProperty::ProResEncoder));

    // Plain formatters of the bag serve the simple keys.
    p->SetProperty(VideoProperty::AlphaChannel, true);
    p->SetProperty(VideoProperty::Mpeg4CompressorName,
                   static_cast<CString*>(RObject<CString>(new CString("x"))));
    p->SetProperty(MediaProperty::Mpeg2TransportStreamPid, static_cast<uint16_t>(256));
    EXPECT_EQ("true", Value(p, VideoProperty::AlphaChannel));
    EXPECT_EQ("x", Value(p, VideoProperty::Mpeg4CompressorName));
    EXPECT_EQ("256", Value(p, MediaProperty::Mpeg2TransportStreamPid));
}

TEST(CVideoProperties, ByteFormatters) {
    const struct {
        const char* key;
        unsigned char value;
        const char* text;
    } rows[] = {
        {VideoProperty::ActiveFormatDescriptor, 0x44, "8 (16:9 full frame)"},
        {VideoProperty::ActiveFormatDescriptor, 0x40, "8 (4:3 full frame)"},
        {VideoProperty::ActiveFormatDescriptor, 0x10, "2 (4:3 frame, 16:9 letterbox top)"},
        {VideoProperty::ActiveFormatDescriptor, 0x14, "2 (16:9 full frame)"},
        {VideoProperty::ActiveFormatDescriptor, 0x7C, "15 (16:9 full frame, 4:3 alternative)"},
        {VideoProperty::ActiveFormatDescriptor, 0x83, "0 (4:3 frame, undefined)"},
        {VideoProperty::H264Profile, 66, "Baseline"},
        {VideoProperty::H264Profile, 100, "High"},
        {VideoProperty::H264Profile, 122, "High 4:2:2"},
        {VideoProperty::H264Profile, 244, "High 4:4:4"},
        {VideoProperty::H264Level, 31, "3.1"},
        {VideoProperty::H264Level, 9, "0.9"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x48, "Main Profile@Main Level"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x14, "High Profile@High Level"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x06, "4:2:2 Profile@High 1440 Level"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x5A, "Simple Profile@Low Level"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x82, "4:2:2 Profile@High Level"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x85, "4:2:2 Profile@Main Level"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x8A, "0x8a"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x68, "0x68"},
        {VideoProperty::Mpeg2ProfileAndLevel, 0x43, "0x43"},
        {VideoProperty::Mpeg4ProfileAndLevel, 0x01, "Simple Profile/Level 1"},
        {VideoProperty::Mpeg4ProfileAndLevel, 0xF3, "Core Studio Profile/Level 3"},
        {VideoProperty::Mpeg4ProfileAndLevel, 0xB2, "Advanced Coding Efficiency Profile/Level 2"},
    };
    for (const auto& row : rows) {
        RObject<CVideoProperties> p = NewVideo();
        p->SetProperty(row.key, row.value);
        EXPECT_EQ(row.text, Value(p, row.key)) << row.key << " " << int(row.value);
    }

    // An unknown profile makes no text and leaves the destination alone.
    RObject<CVideoProperties> p = NewVideo();
    p->SetProperty(VideoProperty::H264Profile, static_cast<unsigned char>(99));
    RObject<CString> untouched(new CString("before"));
    CString* out = untouched;
    EXPECT_EQ(RESULT_OK, CVideoProperties::GetH264Profile(p, VideoProperty::H264Profile, out));
    EXPECT_EQ(untouched.ObjectPointer(), out);
}

TEST(CVideoProperties, WiderFormatters) {
    RObject<CVideoProperties> p = NewVideo();
    p->SetProperty(VideoProperty::MpegMaxGopLength, static_cast<uint16_t>(15));
    EXPECT_EQ("15 frames", Value(p, VideoProperty::MpegMaxGopLength));
    p->SetProperty(VideoProperty::MpegVbvBufferSize, static_cast<uint32_t>(1835008));
    EXPECT_EQ("1792 KB", Value(p, VideoProperty::MpegVbvBufferSize));

    const struct {
        const char* key;
        uint32_t code;
        const char* text;
    } codes[] = {
        {VideoProperty::H264Structure, F("FMBS"), "Frame Macroblocks Only"},
        {VideoProperty::H264Structure, F("MBAF"), "Macroblock Adaptive Field/Frame (MBAFF)"},
        {VideoProperty::H264Structure, F("PAFF"), "Picture Adaptive Field/Frame (PAFF)"},
        {VideoProperty::H264Structure, F("PsF "), "Progressive Segmented Frame (PsF)"},
        {VideoProperty::H264Structure, F("ab c"), "ab%20c"},
        {VideoProperty::ProResEncoder, F("apl0"), "Apple"},
        {VideoProperty::ProResEncoder, F("apt0"), "Apple"},
        {VideoProperty::ProResEncoder, F("atms"), "Atomos"},
        {VideoProperty::ProResEncoder, F("orv0"), "Orvelle"},
        {VideoProperty::ProResEncoder, F("xyz "), "Unknown ('xyz%20')"},
    };
    for (const auto& row : codes) {
        p->SetFourProperty(row.key, row.code);
        EXPECT_EQ(row.text, Value(p, row.key)) << row.text;
    }

    const unsigned char sony[4] = {0x01, 0x08, 0x55, 0x66};
    p->SetProperty(VideoProperty::MdpmMakeModel, 4, sony);
    EXPECT_EQ("Sony", Value(p, VideoProperty::MdpmMakeModel));
    const unsigned char canon[4] = {0x10, 0x11, 0, 0};
    p->SetProperty(VideoProperty::MdpmMakeModel, 4, canon);
    EXPECT_EQ("Canon", Value(p, VideoProperty::MdpmMakeModel));
    const unsigned char other[4] = {0x08, 0x01, 0, 0};
    p->SetProperty(VideoProperty::MdpmMakeModel, 4, other);
    EXPECT_EQ("Unknown", Value(p, VideoProperty::MdpmMakeModel));

    unsigned char date[8] = {0xFF, 0x20, 0x15, 0x03, 0x07, 0x14, 0x05, 0x09};
    p->SetProperty(VideoProperty::MdpmDateTime, 8, date);
    EXPECT_EQ("2015-03-07T14:05:09", Value(p, VideoProperty::MdpmDateTime));
    date[0] = 0x12;
    p->SetProperty(VideoProperty::MdpmDateTime, 8, date);
    EXPECT_EQ("2015-03-07T14:05:09+09:00", Value(p, VideoProperty::MdpmDateTime));
    date[0] = 0x2B; // west of Greenwich, 11 half hours
    p->SetProperty(VideoProperty::MdpmDateTime, 8, date);
    EXPECT_EQ("2015-03-07T14:05:09-05:30", Value(p, VideoProperty::MdpmDateTime));

    // A value longer than its layout is a failed read, not a text.
    const unsigned char wide[2] = {1, 2};
    p->SetProperty(VideoProperty::ActiveFormatDescriptor, 2, wide);
    EXPECT_EQ("(error)", Value(p, VideoProperty::ActiveFormatDescriptor));
    CString* out = nullptr;
    EXPECT_EQ(RESULT_ARGUMENT_OUT_OF_RANGE,
              CVideoProperties::GetActiveFormatDescriptor(p, VideoProperty::ActiveFormatDescriptor, out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(RESULT_ARGUMENT_NULL,
              CVideoProperties::GetMdpmDateTime(nullptr, VideoProperty::MdpmDateTime, out));
}

TEST(CVideoProperties, AvidCompressionText) {
    const struct {
        int id;
        Rational<int> rate;
        const char* text;
    } rows[] = {
        {1238, {30000, 1001}, "220 8-bit 1080p (1238)"},
        {1238, {25, 1}, "180 8-bit 1080p (1238)"},
        {1235, {25, 1}, "180 10-bit 1080p (1235)"},
        {1253, {10, 1}, "15 8-bit 1080p (1253)"}, // below 41 Mbit/s: whole megabits
        {1256, {60000, 1001}, "880 10-bit 4:4:4 1080p (1256)"},
        {1260, {25, 1}, "80 8-bit TR 1080i (1260)"},
        {1253, {0, 1}, "0 8-bit 1080p (1253)"},
        {162, {25, 1}, "MPEG IMX 30 (162)"},
        {9999, {25, 1}, "Unknown (9999)"},
    };
    for (const auto& row : rows) {
        RObject<CVideoProperties> p = NewVideo();
        p->SetFrameRate(row.rate);
        p->SetProperty(VideoProperty::AvidCompression, int32_t{row.id});
        EXPECT_EQ(row.text, Value(p, VideoProperty::AvidCompression)) << row.id;
    }
}

} // namespace
