#include "ipp/pkAudio.h"
#include "ipp/pkPrivate.h"
#include "ipp/pkTypes.h"

#include "pkLevelCheck.h"
#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

class pkAudioTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

// Lengths around the blocks of 8 and 16 values the kernels take at a time.
const int kLengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 33, 255, 1023, 1025};

// Floats in and out of range: ties that must go to even, the two ends, values
// past them and infinities.
std::vector<float> Floats(size_t count, uint32_t seed) {
    const float specials[] = {0.5f / 32768,
                              1.5f / 32768,
                              2.5f / 32768,
                              -0.5f / 32768,
                              -2.5f / 32768,
                              1.0f,
                              -1.0f,
                              32767.5f / 32768,
                              -32768.5f / 32768,
                              3.0f,
                              -1e9f,
                              1e9f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              -0.0f,
                              1e-30f};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.2f, 1.2f);
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i)
        values[i] = (random() % 4 == 0) ? specials[random() % std::size(specials)] : unit(random);
    return values;
}

int16_t Expected16(float v) {
    const double r = std::nearbyint(double(v) * 32768.0);
    return r >= 32767 ? int16_t(32767) : (r <= -32768 ? int16_t(-32768) : int16_t(r));
}

TEST_P(pkAudioTest, FloatTo16RoundsTiesToEvenAndSaturates) {
    for (int n : kLengths) {
        const std::vector<float> in = Floats(size_t(n), uint32_t(n) + 3);
        Guarded out(size_t(n) * 2);
        pk32fTo16s(in.data(), reinterpret_cast<int16_t*>(out.data()), n, 32768.0f);
        ASSERT_TRUE(out.GuardsIntact()) << n;
        std::vector<int16_t> got(in.size());
        std::memcpy(got.data(), out.data(), got.size() * 2);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(got[size_t(i)], Expected16(in[size_t(i)]))
                << "length " << n << " at " << i << " of " << in[size_t(i)];
    }
}

// Bit for bit what the scalar reference gives, NaN included: every length up to a few blocks
// and two long ones, source and output off their vector alignment, and a scale whose products
// round.
TEST_P(pkAudioTest, FloatTo16MatchesTheScalarReference) {
    const std::vector<float> in = ConversionFloats(1100, 21);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {255, 1025});
    for (float scale : {32768.0f, 12345.67f})
        for (int offset = 0; offset < 4; ++offset)
            for (int n : lengths) {
                const std::string what = "scale " + std::to_string(scale) + " offset " +
                                         std::to_string(offset) + " length " + std::to_string(n);
                std::vector<int16_t> want(static_cast<size_t>(n));
                pk32fTo16sScalar(in.data() + offset, want.data(), n, scale);
                // The output starts `offset` values into its buffer, which must stay as it was.
                Guarded out(size_t(n + offset) * 2);
                pk32fTo16s(in.data() + offset, reinterpret_cast<int16_t*>(out.data()) + offset, n, scale);
                ASSERT_TRUE(out.GuardsIntact()) << what;
                for (int b = 0; b < 2 * offset; ++b)
                    ASSERT_EQ(out[size_t(b)], 0xCD) << what;
                std::vector<int16_t> got(static_cast<size_t>(n));
                std::memcpy(got.data(), out.data() + 2 * offset, got.size() * 2);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(got[size_t(i)], want[size_t(i)])
                        << what << " at " << i << " of " << in[size_t(offset + i)];
            }
}

TEST_P(pkAudioTest, SixteenBitToFloatIsTheScaledValue) {
    std::vector<int16_t> all;
    for (int v = -32768; v <= 32767; ++v)
        all.push_back(int16_t(v));
    for (int n : {0, 1, 15, 16, 17, 33, int(all.size())}) {
        Guarded out(size_t(n) * 4);
        pk16sTo32f(all.data() + (all.size() - size_t(n)) / 2, reinterpret_cast<float*>(out.data()), n,
                   1.0f / 32768.0f);
        ASSERT_TRUE(out.GuardsIntact()) << n;
        const int16_t* in = all.data() + (all.size() - size_t(n)) / 2;
        for (int i = 0; i < n; ++i) {
            float got;
            std::memcpy(&got, out.data() + 4 * size_t(i), 4);
            ASSERT_EQ(got, float(in[i]) / 32768.0f) << "length " << n << " at " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, pkAudioTest, testing::ValuesIn(AvailableLevels()),
                         [](const testing::TestParamInfo<pkLevel>& info) { return LevelName(info.param); });

// Values no reference fixes (not a number) still come out the same at every level.
TEST(pkAudioLevels, FloatTo16GivesTheSameBitsAtEveryLevel) {
    std::vector<float> in = Floats(1000, 11);
    for (size_t i = 0; i < in.size(); i += 37)
        in[i] = std::numeric_limits<float>::quiet_NaN();
    SameAtEveryLevel(in.size() * 2, [&](uint8_t* d) {
        pk32fTo16s(in.data(), reinterpret_cast<int16_t*>(d), int(in.size()), 32768.0f);
        return pkOk;
    });
}

} // namespace
