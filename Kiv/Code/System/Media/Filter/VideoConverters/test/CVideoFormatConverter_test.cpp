#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"

#include "ComponentCatalogue.h"
#include "KivcoreCreate.h"
#include "KivcoreRegistration.h"
#include "Media/Filter/VideoConverters/CDeinterlaceConverter.h"
#include "ConverterTestSupport.h"
#include "Media/PropertyKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Orvelle::Kiv;
using namespace converter_test;

namespace {

struct Outcome {
    int result = 0;
    std::vector<uint8_t> input, output;
    int inStride = 0, outStride = 0, ow = 0, oh = 0;
    bool guards = true;
};

// Fills a frame of the format with values that every route accepts.
void FillInput(GuardedFrame& frame, unsigned int format, uint32_t seed) {
    frame.Randomise(seed);
    std::mt19937 random(seed);
    if (format == F("r4fl")) {
        std::uniform_real_distribution<float> value(-0.1f, 1.1f);
        float* p = reinterpret_cast<float*>(frame.data());
        for (size_t i = 0; i < frame.size() / 4; ++i)
            p[i] = value(random);
    }
}

Outcome RunConversion(unsigned int in, unsigned int out, int w, int h, Crop crop = {}, uint32_t seed = 1,
                      int fieldOrder = 1, bool bottomUp = false) {
    Outcome o;
    RObject<GuardedConverter> converter(new GuardedConverter());
    RObject<CVideoProperties> properties = MakeProperties(in, w, h, fieldOrder);
    EXPECT_EQ(converter->SetInputProperties(properties), 0);
    converter->SetProperty(CVideoFormatConverter::CropTop, int32_t(crop.top));
    converter->SetProperty(CVideoFormatConverter::CropBottom, int32_t(crop.bottom));
    converter->SetProperty(CVideoFormatConverter::CropLeft, int32_t(crop.left));
    converter->SetProperty(CVideoFormatConverter::CropRight, int32_t(crop.right));
    if (bottomUp) converter->SetProperty(CodeBookProperty::VideoFormatConverterBottomUp, true);
    o.result = converter->SetOutputFormat(out);
    if (o.result < 0) return o;
    o.result = converter->Begin();
    if (o.result < 0) return o;
    GuardedFrame input(properties->GetSampleLength(), 0);
    FillInput(input, in, seed);
    o.inStride = properties->GetStride();
    RObject<CVideoSample> sample = WrapFrame(input, o.inStride);
    CVideoSample* result = nullptr;
    o.result = converter->Convert(sample, result);
    o.input = input.Contents();
    o.guards = input.GuardsIntact();
    if (result != nullptr) {
        const CVideoProperties* op = converter->GetOutputProperties();
        o.outStride = op->GetStride();
        o.ow = op->GetWidth();
        o.oh = op->GetHeight();
        EXPECT_FALSE(converter->frames.empty());
        if (!converter->frames.empty()) {
            o.output = converter->frames.back()->Contents();
            o.guards = o.guards && converter->frames.back()->GuardsIntact();
        }
        result->Release();
    }
    converter->End();
    return o;
}

// ---- references: the value mappings written out per sample ----

constexpr float kBlack = 0.0627451f;

uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void Put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v), b[at + 1] = static_cast<uint8_t>(v >> 8);
}
float F32(const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, &b[at], 4);
    return v;
}
void PutF(std::vector<uint8_t>& b, size_t at, float v) {
    std::memcpy(&b[at], &v, 4);
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// The k-th value of a 'v210' row's stream (Cb0 Y0 Cr0 Y1 ...), 10 bits.
int V210Value(const std::vector<uint8_t>& b, size_t row, int k) {
    const uint32_t word = U32(b, row + (k / 12) * 16 + ((k % 12) / 3) * 4);
    return (word >> (10 * ((k % 12) % 3))) & 1023;
}

int Clamp(double v, double hi) {
    return static_cast<int>(v < 0 ? 0 : (v > hi ? hi : v));
}

std::vector<uint8_t> Expected(unsigned int in, unsigned int out, int w, int h, Crop c, const Outcome& o) {
    const int ow = w - c.left - c.right, oh = h - c.top - c.bottom;
    std::vector<uint8_t> e(o.output.size(), 0xCD);
    const auto& s = o.input;
    for (int y = 0; y < oh; ++y) {
        const size_t srow = size_t(y + c.top) * o.inStride, drow = size_t(y) * o.outStride;
        if (out == F("v210")) {
            const int groups = (ow + 5) / 6;
            std::fill(e.begin() + drow, e.begin() + drow + o.outStride, 0);
            if (in == F("v210")) {
                std::copy_n(s.begin() + srow + (c.left / 6) * 16, groups * 16, e.begin() + drow);
                continue;
            }
            std::vector<int> v(groups * 12, 0);
            for (int i = 0; i < 2 * ow; ++i)
                v[i] = U16(s, srow + (c.left * 2 + i) * 2) >> 6;
            for (int g = 0; g < groups * 4; ++g) {
                const uint32_t word = v[3 * g] | v[3 * g + 1] << 10 | v[3 * g + 2] << 20;
                for (int k = 0; k < 4; ++k)
                    e[drow + 4 * g + k] = static_cast<uint8_t>(word >> (8 * k));
            }
        } else if (out == F("v216")) {
            if (in == F("v216")) {
                std::copy_n(s.begin() + srow + c.left * 4, ow * 4, e.begin() + drow);
            } else if (in == F("v210")) {
                for (int i = 0; i < 2 * ow; ++i)
                    Put16(e, drow + 2 * i, V210Value(s, srow, 2 * c.left + i) << 6);
            } else if (in == F("r4fl")) {
                for (int x = 0; x < ow; ++x) {
                    const size_t p = srow + size_t(c.left + (x & ~1)) * 16,
                                 q = srow + size_t(c.left + x) * 16;
                    const int y16 = Clamp((F32(s, q + 4) + kBlack) * 65535.0f, 65535);
                    const int cx = Clamp(F32(s, p + ((x & 1) ? 12 : 8)) * 65535.0f, 65535);
                    Put16(e, drow + 4 * (x & ~1) + ((x & 1) ? 4 : 0), cx);
                    Put16(e, drow + 4 * (x & ~1) + ((x & 1) ? 6 : 2), y16);
                }
            } else { // '24BG' / '24BR': 4:2:2 from the pair's mean, then x 257
                for (int x = 0; x < ow; x += 2) {
                    const int sy = in == F("24BR") ? c.top + oh - 1 - y : y + c.top;
                    const size_t p = size_t(sy) * o.inStride + size_t(c.left + x) * 3;
                    const int n = x + 1 < ow ? 2 : 1;
                    double rs = 0, gs = 0, bs = 0;
                    int ys[2] = {0, 0};
                    for (int k = 0; k < n; ++k) {
                        const int b = s[p + 3 * k], g = s[p + 3 * k + 1], r = s[p + 3 * k + 2];
                        rs += r, gs += g, bs += b;
                        ys[k] = static_cast<int>(
                            std::floor((std::lround(0.257 * 65536) * r + std::lround(0.504 * 65536) * g +
                                        std::lround(0.098 * 65536) * b + (16 << 16) + 32768) /
                                       65536.0));
                    }
                    auto chroma = [&](double cr, double cg, double cb) {
                        const double sum = std::lround(cr * 65536) * rs + std::lround(cg * 65536) * gs +
                                           std::lround(cb * 65536) * bs;
                        return static_cast<int>(
                            std::floor((sum + n * (128 << 16) + n * 32768) / (n * 65536.0)));
                    };
                    Put16(e, drow + 4 * x, chroma(-0.148, -0.291, 0.439) * 257);
                    Put16(e, drow + 4 * x + 2, ys[0] * 257);
                    if (n == 2) {
                        Put16(e, drow + 4 * x + 4, chroma(0.439, -0.368, -0.071) * 257);
                        Put16(e, drow + 4 * x + 6, ys[1] * 257);
                    }
                }
            }
        } else if (out == F("y416")) {
            if (in == F("y416")) {
                std::copy_n(s.begin() + srow + c.left * 8, ow * 8, e.begin() + drow);
                continue;
            }
            for (int x = 0; x < ow; ++x)
                for (int ch = 0; ch < 4; ++ch) {
                    float v = std::nearbyint(F32(s, srow + (c.left + x) * 16 + 4 * ch) * 65535.0f);
                    int q = Clamp(v, 65535);
                    if (ch == 1) q = std::min(q + 4080, 65535);
                    Put16(e, drow + 8 * x + 2 * ch, q);
                }
        } else if (out == F("r4fl")) {
            for (int x = 0; x < ow; ++x) {
                float a = 1.0f, yy = 0, cb = 0, cr = 0;
                if (in == F("r4fl")) {
                    std::copy_n(s.begin() + srow + (c.left + x) * 16, 16, e.begin() + drow + 16 * x);
                    continue;
                } else if (in == F("y416")) {
                    const size_t p = srow + (c.left + x) * 8;
                    a = float(U16(s, p)) / 65535.0f, yy = float(U16(s, p + 2)) / 65535.0f - kBlack;
                    cb = float(U16(s, p + 4)) / 65535.0f, cr = float(U16(s, p + 6)) / 65535.0f;
                } else if (in == F("v216")) {
                    // Pairs start at the crop region's first pixel.
                    const size_t pair = srow + size_t(c.left + (x & ~1)) * 4;
                    yy = float(U16(s, srow + (c.left + x) * 4 + 2)) / 65535.0f - kBlack;
                    cb = float(U16(s, pair)) / 65535.0f, cr = float(U16(s, pair + 4)) / 65535.0f;
                    if ((x & 1) == 0 && x == ow - 1) // an odd last pixel: Cr of the pair before
                        cr = x > 0 ? float(U16(s, pair - 4)) / 65535.0f : 0.0f;
                }
                PutF(e, drow + 16 * x, a), PutF(e, drow + 16 * x + 4, yy);
                PutF(e, drow + 16 * x + 8, cb), PutF(e, drow + 16 * x + 12, cr);
            }
        }
    }
    return e;
}

// ---- negotiation and the component ----

std::vector<unsigned int> Values(CValueList<unsigned int>* list) {
    std::vector<unsigned int> values;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        unsigned int v = 0;
        list->GetValue(i, v);
        values.push_back(v);
    }
    ReleaseReference(list);
    return values;
}

TEST(CVideoFormatConverterTest, OffersTheNegotiatedOutputs) {
    RObject<CVideoFormatConverter> converter(new CVideoFormatConverter());
    EXPECT_TRUE(Values(converter->GetOutputFormats()).empty()) << "no input, no outputs";
    EXPECT_EQ(Values(converter->GetInputFormats()).size(), 29u);
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("NV12"), 16, 8)), 0);
    EXPECT_EQ(Values(converter->GetOutputFormats()),
              (std::vector<unsigned int>{F("NV12"), F("I420"), F("YV12"), F("UYVY")}));
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(24, 16, 8)), 0);
    EXPECT_EQ(converter->SetOutputFormat(F("UYVY")), RESULT_FORMAT_ERROR) << "not in the table";
    EXPECT_EQ(converter->SetOutputFormat(F("YUYV")), 0);

    EXPECT_EQ(converter->SetInputProperties(MakeProperties(F("h264"), 16, 8)), RESULT_FORMAT_ERROR);
}

TEST(CVideoFormatConverterTest, CropSetsTheOutputSizeAndBadMarginsAreRefused) {
    RObject<CVideoFormatConverter> converter(new CVideoFormatConverter());
    EXPECT_EQ(converter->SetOutputFormat(F("y416")), RESULT_FORMAT_ERROR);
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("y416"), 1920, 1080)), 0);
    converter->SetProperty(CVideoFormatConverter::CropLeft, int32_t(8));
    converter->SetProperty(CVideoFormatConverter::CropRight, int32_t(8));
    converter->SetProperty(CVideoFormatConverter::CropTop, int32_t(4));
    converter->SetProperty(CVideoFormatConverter::CropBottom, int32_t(4));
    ASSERT_EQ(converter->SetOutputFormat(F("r4fl")), 0);
    EXPECT_EQ(converter->GetOutputProperties()->GetWidth(), 1904);
    EXPECT_EQ(converter->GetOutputProperties()->GetHeight(), 1072);
    converter->SetProperty(CVideoFormatConverter::CropLeft, int32_t(1920));
    EXPECT_LT(converter->SetOutputFormat(F("r4fl")), 0) << "nothing left of the frame";
    converter->SetProperty(CVideoFormatConverter::CropLeft, int32_t(-8));
    EXPECT_LT(converter->SetOutputFormat(F("r4fl")), 0) << "a margin cannot widen the frame";
}

TEST(CVideoFormatConverterTest, PassesTheSameSampleThroughAndBeginsWithTheInputFormat) {
    RObject<CVideoFormatConverter> converter(new CVideoFormatConverter());
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("BGRA"), 8, 4)), 0);
    ASSERT_EQ(converter->Begin(), 0);
    EXPECT_EQ(converter->GetOutputFormat(), F("BGRA"));
    GuardedFrame frame(8 * 4 * 4, 1);
    RObject<CVideoSample> sample = WrapFrame(frame, 32);
    const int before = sample->GetReferenceCount();
    CVideoSample* out = nullptr;
    ASSERT_EQ(converter->Convert(sample, out), 0);
    EXPECT_EQ(out, sample.ObjectPointer());
    EXPECT_EQ(sample->GetReferenceCount(), before + 1);
    ReleaseReference(out);

    // The drain's empty call gives nothing.
    int a = 0, b = 0;
    out = nullptr;
    EXPECT_EQ(converter->Convert(nullptr, 0, out, a, b), 0);
    EXPECT_EQ(out, nullptr);
}

int Receive(CFilterBase*, CMediaSample* sample, void* callback, void* userData) {
    *static_cast<int*>(userData) += sample != nullptr;
    return static_cast<int>(reinterpret_cast<intptr_t>(callback));
}

TEST(CVideoFormatConverterTest, HandsOutputsToTheReceiveCallback) {
    RObject<CVideoFormatConverter> converter(new CVideoFormatConverter());
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("BGRA"), 8, 4)), 0);
    ASSERT_EQ(converter->Begin(), 0);
    int received = 0;
    converter->SetOutputCallback(Receive, reinterpret_cast<void*>(intptr_t(-7)), &received);
    GuardedFrame frame(8 * 4 * 4, 1);
    RObject<CVideoSample> sample = WrapFrame(frame, 32);
    const int before = sample->GetReferenceCount();
    CVideoSample* out = nullptr;
    EXPECT_EQ(converter->Convert(sample, out), -7);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(sample->GetReferenceCount(), before) << "the callback's sample is released";
}

TEST(CVideoFormatConverterTest, TheMainListRegistersTheConverters) {
    RObject<CVideoConverter> made;
    CreateFormatConverter(made);
    EXPECT_NE(dynamic_cast<CVideoFormatConverter*>(made.ObjectPointer()), nullptr);
    AddHalvaneComponentDependancies(nullptr);
    CreateVideoConverter(made, F("vfc "));
    EXPECT_NE(dynamic_cast<CVideoFormatConverter*>(made.ObjectPointer()), nullptr);
    CreateVideoConverter(made, F("vdic"));
    EXPECT_NE(dynamic_cast<CDeinterlaceConverter*>(made.ObjectPointer()), nullptr);
}

TEST(CVideoFormatConverterTest, ASampleWithoutPixelsIsNotSupported) {
    RObject<GuardedConverter> converter(new GuardedConverter());
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("y416"), 8, 4)), 0);
    ASSERT_EQ(converter->SetOutputFormat(F("r4fl")), 0);
    ASSERT_EQ(converter->Begin(), 0);
    RObject<CVideoSample> empty(new CVideoSample(0, 1, 0));
    CVideoSample* out = nullptr;
    EXPECT_EQ(converter->Convert(empty, out), RESULT_NOT_SUPPORTED);
    EXPECT_EQ(out, nullptr);
}

// ---- the deep routes against the mappings ----

struct RouteCase {
    const char* in;
    const char* out;
    int w, h;
    Crop crop;
};

std::string Name(const RouteCase& c) {
    return std::string(c.in) + "->" + c.out + " " + std::to_string(c.w) + "x" + std::to_string(c.h) +
           " crop " + std::to_string(c.crop.top) + "," + std::to_string(c.crop.bottom) + "," +
           std::to_string(c.crop.left) + "," + std::to_string(c.crop.right);
}

unsigned int Code(const char* text) {
    return F(*reinterpret_cast<const char(*)[5]>(text));
}

void CheckRoutes(const std::vector<RouteCase>& cases) {
    uint32_t seed = 11;
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(Name(c));
        const Outcome o = RunConversion(Code(c.in), Code(c.out), c.w, c.h, c.crop, ++seed);
        ASSERT_EQ(o.result, 0);
        ASSERT_FALSE(o.output.empty());
        EXPECT_TRUE(o.guards);
        const std::vector<uint8_t> want = Expected(Code(c.in), Code(c.out), c.w, c.h, c.crop, o);
        size_t first = 0;
        while (first < want.size() && want[first] == o.output[first])
            ++first;
        EXPECT_EQ(first, want.size()) << "first difference at byte " << first << " (row "
                                      << (o.outStride ? first / o.outStride : 0) << ")";
    }
}

TEST(CVideoFormatConverterTest, DeepRoutesFollowTheMappings) {
    const Crop none, odd{1, 2, 3, 1}, even{2, 2, 6, 4}, left8{0, 0, 8, 0};
    CheckRoutes({
        {"v216", "v210", 1280, 3, none}, {"v216", "v210", 37, 5, odd},
        {"v216", "v210", 64, 6, even},   {"v210", "v210", 1280, 3, {1, 0, 0, 0}},
        {"v210", "v210", 60, 6, even},   {"v210", "v216", 1280, 2, none},
        {"v210", "v216", 37, 5, odd},    {"v210", "v216", 50, 3, left8},
        {"v216", "v216", 31, 7, odd},    {"r4fl", "v216", 33, 7, odd},
        {"r4fl", "v216", 64, 2, none},   {"24BG", "v216", 35, 7, odd},
        {"24BG", "v216", 64, 4, none},   {"24BR", "v216", 35, 7, odd},
        {"r4fl", "y416", 33, 5, odd},    {"y416", "y416", 33, 5, odd},
        {"y416", "r4fl", 33, 5, odd},    {"v216", "r4fl", 33, 5, odd},
        {"v216", "r4fl", 64, 6, even},   {"r4fl", "r4fl", 17, 7, odd},
    });
}

TEST(CVideoFormatConverterTest, DeepRoutesAnchors) {
    // 'v210' 940 to 'v216' 60160 and back; 60223 also gives 940.
    RObject<GuardedConverter> converter(new GuardedConverter());
    ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("v216"), 6, 1)), 0);
    ASSERT_EQ(converter->SetOutputFormat(F("v210")), 0);
    ASSERT_EQ(converter->Begin(), 0);
    GuardedFrame in(24, 0);
    for (int i = 0; i < 12; ++i) {
        const int v = i % 2 ? 60223 : 60160;
        in.data()[2 * i] = uint8_t(v), in.data()[2 * i + 1] = uint8_t(v >> 8);
    }
    RObject<CVideoSample> sample = WrapFrame(in, 24);
    CVideoSample* out = nullptr;
    ASSERT_EQ(converter->Convert(sample, out), 0);
    const std::vector<uint8_t> bytes = converter->frames.back()->Contents();
    for (int word = 0; word < 4; ++word)
        EXPECT_EQ(U32(bytes, 4 * word), 940u | 940u << 10 | 940u << 20);
    ReleaseReference(out);
    out = nullptr; // the two-argument Convert releases what its out-parameter holds

    // 8-bit Y 16 to 'r4fl' is 0.0 and 235 about 0.8588, with alpha 1 and mid chroma 0.5.
    RObject<GuardedConverter> toFloat(new GuardedConverter());
    ASSERT_EQ(toFloat->SetInputProperties(MakeProperties(F("I422"), 2, 1)), 0);
    ASSERT_EQ(toFloat->SetOutputFormat(F("r4fl")), 0);
    ASSERT_EQ(toFloat->Begin(), 0);
    GuardedFrame planar(4, 0);
    const uint8_t bytes422[4] = {16, 235, 128, 128};
    std::memcpy(planar.data(), bytes422, 4);
    RObject<CVideoSample> planarSample = WrapFrame(planar, 2);
    ASSERT_EQ(toFloat->Convert(planarSample, out), 0);
    ReleaseReference(out);
    out = nullptr;
    const std::vector<uint8_t> floats = toFloat->frames.back()->Contents();
    EXPECT_EQ(F32(floats, 0), 1.0f);
    EXPECT_NEAR(F32(floats, 4), 0.0f, 1e-7);
    EXPECT_NEAR(F32(floats, 20), 0.8588f, 1e-4);
    EXPECT_NEAR(F32(floats, 8), 0.50196f, 1e-4);

    // 'r4fl' Y 0.0 to 'y416' is 4080; alpha 1.0 is 65535.
    RObject<GuardedConverter> toDeep(new GuardedConverter());
    ASSERT_EQ(toDeep->SetInputProperties(MakeProperties(F("r4fl"), 1, 1)), 0);
    ASSERT_EQ(toDeep->SetOutputFormat(F("y416")), 0);
    ASSERT_EQ(toDeep->Begin(), 0);
    GuardedFrame pixel(16, 0);
    const float values[4] = {1.0f, 0.0f, 0.5f, 0.5f};
    std::memcpy(pixel.data(), values, 16);
    RObject<CVideoSample> pixelSample = WrapFrame(pixel, 16);
    ASSERT_EQ(toDeep->Convert(pixelSample, out), 0);
    ReleaseReference(out);
    const std::vector<uint8_t> deep = toDeep->frames.back()->Contents();
    EXPECT_EQ(U16(deep, 0), 65535);
    EXPECT_EQ(U16(deep, 2), 4080);
    EXPECT_EQ(U16(deep, 4), 32768);
}

// 'v210' rows, padding included, as ffmpeg writes them from the same 10-bit values.
TEST(CVideoFormatConverterTest, V210MatchesFfmpeg) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vfc_v210_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int width : {1280, 1920, 22, 48, 50}) {
        SCOPED_TRACE(width);
        const int height = 3;
        std::mt19937 random(width);
        // yuv422p10le planes, and the same values as a 'v216' frame.
        std::vector<uint16_t> y(width * height), cb(width / 2 * height), cr(width / 2 * height);
        for (auto* plane : {&y, &cb, &cr})
            for (auto& v : *plane)
                v = static_cast<uint16_t>(4 + random() % 1016); // the range ffmpeg keeps (no SDI codes)
        {
            std::ofstream raw(dir / "in.yuv", std::ios::binary);
            for (auto* plane : {&y, &cb, &cr})
                raw.write(reinterpret_cast<const char*>(plane->data()), plane->size() * 2);
        }
        const std::string command = "ffmpeg -loglevel error -y -f rawvideo -pix_fmt yuv422p10le -s " +
                                    std::to_string(width) + "x" + std::to_string(height) + " -i " +
                                    (dir / "in.yuv").string() + " -c:v v210 -f rawvideo " +
                                    (dir / "out.v210").string();
        ASSERT_EQ(std::system(command.c_str()), 0) << "ffmpeg (from the package list) must be installed";
        std::ifstream file(dir / "out.v210", std::ios::binary);
        const std::vector<uint8_t> theirs((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());

        RObject<GuardedConverter> converter(new GuardedConverter());
        ASSERT_EQ(converter->SetInputProperties(MakeProperties(F("v216"), width, height)), 0);
        ASSERT_EQ(converter->SetOutputFormat(F("v210")), 0);
        ASSERT_EQ(converter->Begin(), 0);
        GuardedFrame in(size_t(width) * 4 * height, 0);
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x) {
                const int pair = row * width / 2 + x / 2;
                const int values[2] = {x % 2 ? cr[pair] : cb[pair], y[row * width + x]};
                for (int k = 0; k < 2; ++k) {
                    const size_t at = (size_t(row) * width * 2 + 2 * x + k) * 2;
                    in.data()[at] = uint8_t(values[k] << 6),
                    in.data()[at + 1] = uint8_t((values[k] << 6) >> 8);
                }
            }
        RObject<CVideoSample> sample = WrapFrame(in, width * 4);
        CVideoSample* out = nullptr;
        ASSERT_EQ(converter->Convert(sample, out), 0);
        ReleaseReference(out);
        const std::vector<uint8_t> ours = converter->frames.back()->Contents();
        ASSERT_EQ(ours.size(), theirs.size());
        size_t first = 0;
        while (first < ours.size() && ours[first] == theirs[first])
            ++first;
        EXPECT_EQ(first, ours.size()) << "first difference at byte " << first;
        EXPECT_TRUE(converter->frames.back()->GuardsIntact());
    }
    std::filesystem::remove_all(dir);
}

} // namespace
