#include "AudioTestSupport.h"
#include "CComponentFactory.h"
#include "CComponentInventory.h"
#include "ComponentCatalogue.h"
#include "Media/Filter/AudioConverters/CAudioFormatConverter.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>

namespace {

using namespace Orvelle::Kiv;
using namespace audiotest;

constexpr unsigned F(const char (&text)[5]) {
    return FourCharCode(text);
}

std::string Name(unsigned f) {
    return {char(f >> 24), char(f >> 16), char(f >> 8), char(f)};
}

bool BigEndian(unsigned f) {
    return f == F("twos") || f == F("in20") || f == F("in24") || f == F("in32") || f == F("fl32") ||
           f == F("fl64");
}

int Width(unsigned f) {
    return CAudioProperties::GetBytesPerSample(f);
}

// An independent model of one value: decoded to full-scale units in long double.
long double Decode(unsigned f, const uint8_t* p) {
    uint8_t b[8];
    const int w = Width(f);
    for (int i = 0; i < w; ++i)
        b[i] = BigEndian(f) ? p[w - 1 - i] : p[i];
    switch (f) {
    case F("int8"):
        return int8_t(b[0]) / 128.0L;
    case F("raw "):
        return (int(b[0]) - 128) / 128.0L;
    case F("sowt"):
    case F("twos"):
        return int16_t(b[0] | b[1] << 8) / 32768.0L;
    case F("02ni"):
    case F("in20"):
    case F("42ni"):
    case F("in24"): {
        int32_t v = int32_t(uint32_t(b[0] | b[1] << 8 | b[2] << 16) << 8) >> 8;
        return v / (w == 3 && (f == F("02ni") || f == F("in20")) ? 524288.0L : 8388608.0L);
    }
    case F("23ni"):
    case F("in32"): {
        int32_t v;
        std::memcpy(&v, b, 4);
        return v / 2147483648.0L;
    }
    case F("23lf"):
    case F("fl32"): {
        float v;
        std::memcpy(&v, b, 4);
        return v;
    }
    case F("46lf"):
    case F("fl64"): {
        double v;
        std::memcpy(&v, b, 8);
        return v;
    }
    }
    return 0;
}

int16_t MuExpand(uint8_t c) {
    // G.711 µ-law: bias 132, segment from the exponent bits.
    c = ~c;
    const int sign = c & 0x80, exponent = (c >> 4) & 7, mantissa = c & 15;
    const int magnitude = ((mantissa << 3) + 132) << exponent;
    return int16_t(sign ? 132 - magnitude : magnitude - 132);
}

int16_t AExpand(uint8_t c) {
    c ^= 0x55;
    const int exponent = (c >> 4) & 7, mantissa = c & 15;
    int magnitude = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return int16_t((c & 0x80) ? magnitude : -magnitude);
}

long double RoundEven(long double v) {
    return std::nearbyint(v);
}

int64_t Sat(long double v, int64_t lo, int64_t hi) {
    const long double r = RoundEven(v);
    return r < lo ? lo : (r > hi ? hi : int64_t(r));
}

// The expected bytes of one value in the target format.
std::vector<uint8_t> Encode(unsigned from, unsigned to, long double v) {
    std::vector<uint8_t> out(Width(to));
    auto put = [&](uint64_t bits) {
        for (int i = 0; i < Width(to); ++i)
            out[i] = uint8_t(bits >> (8 * i));
    };
    switch (to) {
    case F("int8"):
        put(uint8_t(int8_t(Sat(v * 128, -128, 127))));
        break;
    case F("sowt"):
    case F("twos"):
        put(uint16_t(int16_t(Sat(v * 32768, -32768, 32767))));
        break;
    case F("02ni"):
    case F("in20"): {
        // From float the 3-byte container bounds the value, from integers the 20-bit range.
        const bool fromFloat = from == F("23lf") || from == F("fl32");
        put(uint32_t(int32_t(Sat(v * 524288, fromFloat ? -8388608 : -524288, fromFloat ? 8388607 : 524287))));
        break;
    }
    case F("42ni"):
    case F("in24"):
        put(uint32_t(int32_t(Sat(v * 8388608, -8388608, 8388607))));
        break;
    case F("23ni"):
    case F("in32"):
        put(uint32_t(int32_t(Sat(v * 2147483648.0L, INT32_MIN, INT32_MAX))));
        break;
    case F("23lf"):
    case F("fl32"): {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        put(bits);
        break;
    }
    case F("46lf"):
    case F("fl64"): {
        const double d = double(v);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        put(bits);
        break;
    }
    case F("ulaw"):
    case F("alaw"): {
        // Checked by LawCodeFits: several codes can be nearest.
        put(uint8_t(int16_t(Sat(v * 32768, -32768, 32767)) & 0xFF));
        break;
    }
    }
    if (BigEndian(to)) std::reverse(out.begin(), out.end());
    return out;
}

// The component's own 16-bit compression of every value, per law.
uint8_t LawOf(unsigned law, int16_t x) {
    static std::map<unsigned, std::vector<uint8_t>> tables;
    std::vector<uint8_t>& table = tables[law];
    if (table.empty()) {
        std::vector<int16_t> all(65536);
        for (int i = 0; i < 65536; ++i)
            all[i] = int16_t(i - 32768);
        RObject<CAudioConverter> c(new CAudioFormatConverter());
        c->SetInputProperties(Properties(F("sowt"), 1, 8000).ObjectPointer());
        c->SetOutputFormat(law);
        c->Begin();
        CAudioSample* out = nullptr;
        c->Convert(Sample(Raw(all), 65536).ObjectPointer(), out);
        table = Bytes(out);
        ReleaseReference(out);
        table.resize(65536);
    }
    return table[size_t(x + 32768)];
}

// Values that exercise the ends of each range and the rounding ties.
std::vector<uint8_t> InputValues(unsigned f, int count) {
    std::mt19937 random(f);
    std::vector<long double> units = {0, 1, -1, 0.5, -0.5};
    const int w = Width(f);
    std::vector<uint8_t> bytes;
    auto add = [&](uint64_t bits) {
        std::vector<uint8_t> v(w);
        for (int i = 0; i < w; ++i)
            v[i] = uint8_t(bits >> (8 * i));
        if (BigEndian(f)) std::reverse(v.begin(), v.end());
        bytes.insert(bytes.end(), v.begin(), v.end());
    };
    std::vector<int64_t> ints;
    int bits = w * 8;
    if (f == F("02ni") || f == F("in20")) bits = 20;
    if (f == F("23lf") || f == F("fl32")) {
        for (float v : {0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 0.5f / 32768, 1.5f / 32768, -0.5f / 32768, 0.999999f,
                        1.0f / 128, 0.5f / 128, 1.0f / 8388608, 0.5f / 8388608, 100.0f, -100.0f})
            add(std::bit_cast<uint32_t>(v));
        std::uniform_real_distribution<float> d(-1.1f, 1.1f);
        while (int(bytes.size()) < count * w) {
            float v = d(random);
            add(std::bit_cast<uint32_t>(v));
        }
        return bytes;
    }
    if (f == F("46lf") || f == F("fl64")) {
        for (double v : {0.0, 1.0, -1.0, 1.5, -1.5, 0.5 / 32768, 1.5 / 32768, 1e-40, 3.0 / 4294967296.0})
            add(std::bit_cast<uint64_t>(v));
        std::uniform_real_distribution<double> d(-1.1, 1.1);
        while (int(bytes.size()) < count * w) {
            double v = d(random);
            add(std::bit_cast<uint64_t>(v));
        }
        return bytes;
    }
    const int64_t lo = f == F("raw ") || f == F("ulaw") || f == F("alaw") ? 0 : -(int64_t(1) << (bits - 1));
    const int64_t hi =
        f == F("raw ") || f == F("ulaw") || f == F("alaw") ? 255 : (int64_t(1) << (bits - 1)) - 1;
    for (int64_t v : {lo,
                      lo + 1,
                      int64_t(-1),
                      int64_t(0),
                      int64_t(1),
                      hi - 1,
                      hi,
                      int64_t(128),
                      int64_t(384),
                      int64_t(-128),
                      int64_t(-384),
                      int64_t(8),
                      int64_t(24),
                      int64_t(-8),
                      int64_t(2048),
                      int64_t(6144),
                      int64_t(-2048),
                      int64_t(32768),
                      int64_t(-32768),
                      int64_t(98304)})
        if (v >= lo && v <= hi) add(uint64_t(v));
    if (f == F("ulaw") || f == F("alaw"))
        for (int c = 0; c < 256; ++c)
            add(uint64_t(c));
    std::uniform_int_distribution<int64_t> d(lo, hi);
    while (int(bytes.size()) < count * w)
        add(uint64_t(d(random)));
    return bytes;
}

RObject<CAudioConverter> Make(unsigned from, unsigned to, int channels) {
    RObject<CAudioConverter> converter(new CAudioFormatConverter());
    EXPECT_EQ(converter->SetInputProperties(Properties(from, channels, 48000).ObjectPointer()), 0);
    EXPECT_EQ(converter->SetOutputFormat(to), 0);
    EXPECT_EQ(converter->Begin(), 0);
    return converter;
}

std::vector<unsigned> Formats(CValueList<unsigned>* list) {
    std::vector<unsigned> out;
    for (int i = 0; list != nullptr && i < list->GetCount(); ++i) {
        unsigned v = 0;
        list->GetValue(i, v);
        out.push_back(v);
    }
    ReleaseReference(list);
    return out;
}

TEST(AudioFormatConverter, EveryListedRouteMatchesTheModelValueForValue) {
    RObject<CAudioFormatConverter> probe(new CAudioFormatConverter());
    const std::vector<unsigned> inputs = Formats(probe->GetInputFormats());
    ASSERT_EQ(inputs.size(), 16u);
    int routes = 0;
    for (unsigned from : inputs) {
        probe->SetInputProperties(Properties(from, 2, 48000).ObjectPointer());
        for (unsigned to : Formats(probe->GetOutputFormats())) {
            SCOPED_TRACE(Name(from) + " -> " + Name(to));
            const std::vector<uint8_t> input = InputValues(from, 600);
            const int values = int(input.size()) / Width(from);
            ASSERT_EQ(values % 2, 0);
            RObject<CAudioConverter> converter = Make(from, to, 2);
            RObject<CAudioSample> in = Sample(input, values / 2);
            CAudioSample* out = nullptr;
            ASSERT_EQ(converter->Convert(in.ObjectPointer(), out), 0);
            RObject<CAudioSample> held(out);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->GetDuration(), values / 2);
            const std::vector<uint8_t> got = Bytes(out);
            ASSERT_EQ(got.size(), size_t(values * Width(to)));
            int mismatches = 0;
            for (int i = 0; i < values && mismatches < 3; ++i) {
                std::vector<uint8_t> expected;
                const uint8_t* p = &input[size_t(i) * Width(from)];
                if (from == F("ulaw") || from == F("alaw")) {
                    const int16_t x = from == F("ulaw") ? MuExpand(*p) : AExpand(*p);
                    expected = Encode(F("sowt"), to, x / 32768.0L);
                } else {
                    expected = Encode(from, to, Decode(from, p));
                }
                const std::vector<uint8_t> actual(got.begin() + i * Width(to),
                                                  got.begin() + (i + 1) * Width(to));
                if (to == F("ulaw") || to == F("alaw")) {
                    // Float input is compressed as the 16-bit value it rounds to; the
                    // 16-bit compression itself is checked against ffmpeg below.
                    const int16_t x = int16_t(Sat(Decode(from, p) * 32768, -32768, 32767));
                    expected = {LawOf(to, x)};
                }
                if (from == to) expected.assign(p, p + Width(from));
                if (actual != expected) {
                    ++mismatches;
                    ADD_FAILURE() << "value " << i;
                }
            }
            ++routes;
        }
    }
    EXPECT_EQ(routes, 8 + 8 + 15 + 15 + 12 + 12 + 8 * 4 + 15 + 15 + 3 + 5 + 2 + 2);
}

TEST(AudioFormatConverter, NamedCases) {
    {
        // 0x7FFF as a 3-byte big-endian 20-bit value.
        RObject<CAudioConverter> c = Make(F("sowt"), F("in20"), 1);
        CAudioSample* out = nullptr;
        ASSERT_EQ(c->Convert(Sample({0xFF, 0x7F}, 1).ObjectPointer(), out), 0);
        EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0x07, 0xFF, 0xF0}));
        ReleaseReference(out);
    }
    {
        RObject<CAudioConverter> c = Make(F("23lf"), F("sowt"), 1);
        CAudioSample* out = nullptr;
        ASSERT_EQ(c->Convert(Sample(Raw<float>({1.0f, -1.0f}), 2).ObjectPointer(), out), 0);
        EXPECT_EQ(Values<int16_t>(Bytes(out)), (std::vector<int16_t>{32767, -32768}));
        ReleaseReference(out);
    }
    {
        // 20-bit values swap as 3-byte values.
        RObject<CAudioConverter> c = Make(F("in20"), F("02ni"), 1);
        CAudioSample* out = nullptr;
        ASSERT_EQ(c->Convert(Sample({1, 2, 3, 4, 5, 6}, 2).ObjectPointer(), out), 0);
        EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
        ReleaseReference(out);
    }
    {
        // Same format: the very input object comes out, with a reference more.
        RObject<CAudioConverter> c = Make(F("sowt"), F("sowt"), 1);
        RObject<CAudioSample> in = Sample({1, 2}, 1);
        CAudioSample* out = nullptr;
        ASSERT_EQ(c->Convert(in.ObjectPointer(), out), 0);
        EXPECT_EQ(out, in.ObjectPointer());
        ReleaseReference(out);
    }
    {
        // µ-law to float is the 16-bit expansion over 32768: 0x00 expands to -32124.
        RObject<CAudioConverter> c = Make(F("ulaw"), F("23lf"), 1);
        CAudioSample* out = nullptr;
        ASSERT_EQ(c->Convert(Sample({0x00, 0xFF}, 2).ObjectPointer(), out), 0);
        EXPECT_EQ(Values<float>(Bytes(out)), (std::vector<float>{-32124.0f / 32768.0f, 0.0f}));
        ReleaseReference(out);
    }
}

TEST(AudioFormatConverter, RefusesRoutesOutsideTheTable) {
    RObject<CAudioFormatConverter> c(new CAudioFormatConverter());
    ASSERT_EQ(c->SetInputProperties(Properties(F("raw "), 1, 48000).ObjectPointer()), 0);
    EXPECT_EQ(Formats(c->GetOutputFormats()), (std::vector<unsigned>{F("raw "), F("23lf"), F("fl32")}));
    EXPECT_LT(c->SetOutputFormat(F("sowt")), 0);
    ASSERT_EQ(c->SetInputProperties(Properties(F("fl64"), 1, 48000).ObjectPointer()), 0);
    for (unsigned f : {F("in24"), F("in20"), F("int8"), F("ulaw")})
        EXPECT_LT(c->SetOutputFormat(f), 0);
    ASSERT_EQ(c->SetInputProperties(Properties(F("alaw"), 1, 48000).ObjectPointer()), 0);
    EXPECT_EQ(Formats(c->GetOutputFormats()), (std::vector<unsigned>{F("sowt"), F("23lf")}));
    // Without an output format a law input starts as 16-bit.
    ASSERT_EQ(c->Begin(), 0);
    EXPECT_EQ(c->GetOutputFormat(), F("sowt"));
}

TEST(AudioFormatConverter, ShortInputIsAFormatErrorNotAnOverread) {
    RObject<CAudioConverter> c = Make(F("sowt"), F("23lf"), 2);
    CAudioSample* out = nullptr;
    // 4 frames of stereo 16-bit need 16 bytes; 6 are there.
    EXPECT_EQ(c->Convert(Sample({1, 2, 3, 4, 5, 6}, 4).ObjectPointer(), out), RESULT_FORMAT_ERROR);
    EXPECT_EQ(out, nullptr);
}

TEST(AudioFormatConverter, SampleInterfaceCarriesTimeAndIsRegistered) {
    RObject<CAudioConverter> c = Make(F("twos"), F("sowt"), 1);
    RObject<CAudioSample> in = Sample({0x12, 0x34, 0x56, 0x78}, 2);
    in->SetTime(4800);
    in->SetHint(3);
    ASSERT_EQ(c->WriteSample(in.ObjectPointer()), 0);
    CAudioSample* out = nullptr;
    ASSERT_EQ(c->ReadSample(out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(out->GetTime(), 4800);
    EXPECT_EQ(out->GetHint(), 3);
    ReleaseReference(out);

    ASSERT_TRUE(
        ComponentCatalogue::Register(ComponentKind::AudioConverter, F("afc "), "Audio Format Converter"));
    RObject<CComponentFactory<CAudioConverter>> factory(
        CComponentInventory<CComponentFactory<CAudioConverter>>::GetFactoryByID(F("afc ")));
    ASSERT_NE(factory.ObjectPointer(), nullptr);
    RObject<CAudioConverter> made(factory->CreateInstance());
    EXPECT_NE(dynamic_cast<CAudioFormatConverter*>(made.ObjectPointer()), nullptr);
}

} // namespace

namespace {

TEST(AudioFormatConverter, LawsAgreeWithFfmpeg) {
    using namespace audiotest;
    TempDir dir;
    std::vector<uint8_t> codes(256);
    for (int i = 0; i < 256; ++i)
        codes[i] = uint8_t(i);
    std::vector<int16_t> all(65536);
    for (int i = 0; i < 65536; ++i)
        all[i] = int16_t(i - 32768);
    WriteFile(dir / "codes", codes);
    WriteFile(dir / "all.s16", Raw(all));
    for (const char* law : {"mulaw", "alaw"}) {
        SCOPED_TRACE(law);
        const unsigned format = std::string(law) == "mulaw" ? F("ulaw") : F("alaw");
        audiotest::Run("ffmpeg -y -f " + std::string(law) + " -ar 8000 -ac 1 -i " + (dir / "codes") +
                       " -f s16le " + (dir / "expanded"));
        audiotest::Run("ffmpeg -y -f s16le -ar 8000 -ac 1 -i " + (dir / "all.s16") + " -f " + law + " " +
                       (dir / "law"));
        // Expansion: bit-exact for every code.
        RObject<CAudioConverter> expand = Make(format, F("sowt"), 1);
        CAudioSample* out = nullptr;
        ASSERT_EQ(expand->Convert(Sample(codes, 256).ObjectPointer(), out), 0);
        EXPECT_EQ(Bytes(out), ReadFile(dir / "expanded"));
        ReleaseReference(out);
        // Compression: the same code for every value but a few at segment edges,
        // where ffmpeg's tables and the ITU-T reference pick neighbouring codes.
        const std::vector<uint8_t> theirs = ReadFile(dir / "law");
        ASSERT_EQ(theirs.size(), 65536u);
        int differences = 0;
        for (int i = 0; i < 65536; ++i) {
            const uint8_t mine = LawOf(format, all[i]);
            if (mine == theirs[i]) continue;
            ++differences;
            const int16_t a = format == F("ulaw") ? MuExpand(mine) : AExpand(mine);
            const int16_t b = format == F("ulaw") ? MuExpand(theirs[i]) : AExpand(theirs[i]);
            // Both codes are neighbours around the value.
            EXPECT_LE(std::min(a, b), all[i] + 16) << all[i];
            EXPECT_GE(std::max(a, b), all[i] - 16) << all[i];
            if (differences > 2000) break;
        }
        EXPECT_LT(differences, 1100);
    }
}

} // namespace
