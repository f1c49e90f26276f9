#include "ipp/pkMix.h"
#include "ipp/pkPrivate.h"

#include "pkTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

class pkMixTest : public testing::TestWithParam<pkLevel> {
protected:
    LevelScope level{GetParam()};
};

// Lengths around the kernels' blocks of 16, and mono, stereo and wider frames.
const int kLengths[] = {1, 7, 15, 16, 17, 33, 255, 1023, 1025};
const int kChannels[] = {1, 2, 3, 6};

// One product and one sum, each rounded to float on its own (volatile keeps
// them from being fused).
float AddProduct(float acc, float gain, float value) {
    volatile float product = gain * value;
    volatile float sum = acc + product;
    return sum;
}

std::vector<float> Floats(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.5f, 1.5f);
    std::vector<float> values(count);
    for (float& v : values)
        v = unit(random);
    if (count > 3) {
        values[1] = -0.0f;
        values[2] = 1e-30f;
    }
    return values;
}

std::vector<float> FloatsOf(const Guarded& bytes, int count) {
    std::vector<float> values(static_cast<size_t>(count));
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Bit for bit, so that a fused multiply-add or a lost negative zero shows.
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        uint32_t a, b;
        std::memcpy(&a, &got[i], 4);
        std::memcpy(&b, &want[i], 4);
        ASSERT_EQ(a, b) << what << " at " << i << ": " << got[i] << " against " << want[i];
    }
}

// Every channel of every layout, added to a sum or starting one.
TEST_P(pkMixTest, AddProduct16sMatchesTheScalarExpression) {
    std::mt19937 random(5);
    for (int frames : kLengths)
        for (int channels : kChannels)
            for (int channel = 0; channel < channels; ++channel)
                for (bool start : {false, true})
                    for (float gain : {0.7f, -0.3f, 0.70710677f}) {
                        std::vector<int16_t> src(static_cast<size_t>(frames) * channels);
                        for (int16_t& v : src)
                            v = static_cast<int16_t>(random());
                        src[static_cast<size_t>(channel)] = INT16_MIN;
                        const std::vector<float> before =
                            Floats(static_cast<size_t>(frames), frames + channel);
                        Guarded acc(static_cast<size_t>(frames) * 4);
                        std::memcpy(acc.data(), before.data(), before.size() * 4);
                        pkAddProduct16s32f(src.data(), channels, channel, 1.0f / 32768.0f, gain,
                                           reinterpret_cast<float*>(acc.data()), frames, start);
                        std::vector<float> want(before);
                        for (int i = 0; i < frames; ++i) {
                            const int16_t v = src[static_cast<size_t>(i) * channels + channel];
                            const size_t at = static_cast<size_t>(i);
                            want[at] = AddProduct(start ? 0.0f : before[at], gain,
                                                  static_cast<float>(v) * (1.0f / 32768.0f));
                        }
                        const std::string what = "frames " + std::to_string(frames) + " channel " +
                                                 std::to_string(channel) + " of " + std::to_string(channels) +
                                                 (start ? " starting" : " adding");
                        ExpectSameBits(FloatsOf(acc, frames), want, what);
                        EXPECT_TRUE(acc.GuardsIntact()) << what;
                    }
}

TEST_P(pkMixTest, AddProduct32fMatchesTheScalarExpression) {
    for (int frames : kLengths)
        for (int channels : kChannels)
            for (int channel = 0; channel < channels; ++channel)
                for (bool start : {false, true}) {
                    const float gain = channel % 2 ? -0.3f : 0.7f;
                    // Negative zeros in the source: a sum started from 0.0f turns them positive.
                    const std::vector<float> src =
                        Floats(static_cast<size_t>(frames) * channels, frames + 7 * channels);
                    const std::vector<float> before =
                        Floats(static_cast<size_t>(frames), frames * 3 + channel);
                    Guarded acc(static_cast<size_t>(frames) * 4);
                    std::memcpy(acc.data(), before.data(), before.size() * 4);
                    pkAddProduct32f(src.data(), channels, channel, gain, reinterpret_cast<float*>(acc.data()),
                                    frames, start);
                    std::vector<float> want(before);
                    for (int i = 0; i < frames; ++i) {
                        const size_t at = static_cast<size_t>(i);
                        want[at] = AddProduct(start ? 0.0f : before[at], gain,
                                              src[at * channels + static_cast<size_t>(channel)]);
                    }
                    const std::string what = "frames " + std::to_string(frames) + " channel " +
                                             std::to_string(channel) + " of " + std::to_string(channels) +
                                             (start ? " starting" : " adding");
                    ExpectSameBits(FloatsOf(acc, frames), want, what);
                    EXPECT_TRUE(acc.GuardsIntact()) << what;
                }
}

TEST_P(pkMixTest, InterleaveTakesEachPlaneInTurn) {
    for (int frames : kLengths)
        for (int channels : {1, 2, 3, 6}) {
            const int step = frames + 5; // planes apart by more than their length
            const std::vector<float> planes = Floats(static_cast<size_t>(step) * channels, frames + channels);
            Guarded out(static_cast<size_t>(frames) * channels * 4);
            pkInterleave32f(planes.data(), step, channels, reinterpret_cast<float*>(out.data()), frames);
            std::vector<float> want(static_cast<size_t>(frames) * channels);
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    want[static_cast<size_t>(i) * channels + c] = planes[static_cast<size_t>(c) * step + i];
            const std::string what =
                "frames " + std::to_string(frames) + " channels " + std::to_string(channels);
            ExpectSameBits(FloatsOf(out, frames * channels), want, what);
            EXPECT_TRUE(out.GuardsIntact()) << what;
        }
}

// Rounding to nearest even, saturation and NaN, against the scalar rule.
TEST(pkMixPlanes, PlanesTo16sMatchTheScalarRule) {
    const float specials[] = {2.5f / 32768,
                              3.5f / 32768,
                              -2.5f / 32768,
                              32766.5f / 32768,
                              32767.4f / 32768,
                              32767.5f / 32768,
                              -32768.5f / 32768,
                              -32767.5f / 32768,
                              -0.0f,
                              1e30f,
                              -1e30f,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    const auto rule = [](float value) -> int16_t {
        const float v = value * 32768.0f;
        if (std::isnan(v)) return 0;
        const float r = std::nearbyintf(v);
        return r >= 32767.0f ? 32767 : (r <= -32768.0f ? -32768 : static_cast<int16_t>(r));
    };
    // At every level: the stereo case has its own AVX2 build.
    for (pkLevel level : AvailableLevels()) {
        LevelScope scope(level);
        for (int frames : {1, 7, 8, 9, 255, 256, 257, 1025})
            for (int channels : {1, 2, 3, 6}) {
                std::vector<std::vector<float>> planes;
                std::vector<const float*> pointers;
                for (int c = 0; c < channels; c++) {
                    planes.push_back(Floats(static_cast<size_t>(frames), frames * 5 + c));
                    for (int i = 0; i < frames; i++)
                        if ((i + c) % 3 == 0)
                            planes.back()[static_cast<size_t>(i)] =
                                specials[(i + 7 * c) % std::size(specials)];
                }
                for (const auto& plane : planes)
                    pointers.push_back(plane.data());
                Guarded out(static_cast<size_t>(frames) * channels * 2);
                pkPlanes32fTo16s(pointers.data(), channels, reinterpret_cast<int16_t*>(out.data()), frames,
                                 32768.0f);
                const std::string what = LevelName(level) + " frames " + std::to_string(frames) +
                                         " channels " + std::to_string(channels);
                EXPECT_TRUE(out.GuardsIntact()) << what;
                for (int i = 0; i < frames; i++)
                    for (int c = 0; c < channels; c++) {
                        int16_t got;
                        std::memcpy(&got, out.data() + 2 * (static_cast<size_t>(i) * channels + c), 2);
                        const float value = planes[static_cast<size_t>(c)][static_cast<size_t>(i)];
                        ASSERT_EQ(got, rule(value))
                            << what << " frame " << i << " channel " << c << " value " << value;
                    }
            }
    }
}

// Bit for bit what the scalar reference gives, NaN included: one to eight channels, every
// length up to a few blocks and two long ones, planes and output off their vector alignment.
TEST_P(pkMixTest, PlanesTo16sMatchTheScalarReference) {
    constexpr size_t kPlane = 300;
    const std::vector<float> pool = ConversionFloats(8 * kPlane, 31);
    std::vector<int> lengths;
    for (int n = 0; n <= 40; ++n)
        lengths.push_back(n);
    lengths.insert(lengths.end(), {255, 257});
    for (int channels = 1; channels <= 8; ++channels)
        for (int shift = 0; shift < 2; ++shift)
            for (int frames : lengths) {
                const std::string what = "channels " + std::to_string(channels) + " shift " +
                                         std::to_string(shift) + " frames " + std::to_string(frames);
                // Each plane starts at its own offset from the vector alignment; the output
                // starts three values into its buffer when shifted.
                std::vector<const float*> planes;
                for (int c = 0; c < channels; ++c)
                    planes.push_back(pool.data() + size_t(c) * kPlane + size_t(c + shift) % 4);
                const size_t values = size_t(frames) * size_t(channels), skip = shift ? 3 : 0;
                std::vector<int16_t> want(values);
                pkPlanes32fTo16sScalar(planes.data(), channels, want.data(), 0, frames, 32768.0f);
                Guarded out((values + skip) * 2);
                pkPlanes32fTo16s(planes.data(), channels, reinterpret_cast<int16_t*>(out.data()) + skip,
                                 frames, 32768.0f);
                ASSERT_TRUE(out.GuardsIntact()) << what;
                for (size_t b = 0; b < 2 * skip; ++b)
                    ASSERT_EQ(out[b], 0xCD) << what;
                std::vector<int16_t> got(values);
                std::memcpy(got.data(), out.data() + 2 * skip, values * 2);
                for (size_t k = 0; k < values; ++k)
                    ASSERT_EQ(got[k], want[k])
                        << what << " frame " << k / size_t(channels) << " channel " << k % size_t(channels)
                        << " value " << planes[k % size_t(channels)][k / size_t(channels)];
            }
}

// The stereo mix against its scalar rule: sums built term by term in float,
// then converted as the planes are. Gains and scales on either side of the
// ranges where the kernel may leave the scales out, sums that clip, overflow
// to infinity or turn NaN, channels without terms, and lengths around the
// kernel's steps of sixteen frames.
TEST_P(pkMixTest, StereoMixMatchesTheScalarRule) {
    const auto rule = [](float sum, float outScale) -> int16_t {
        const float v = sum * outScale;
        if (std::isnan(v)) return 0;
        const float r = std::nearbyintf(v);
        return r >= 32767.0f ? 32767 : (r <= -32768.0f ? -32768 : static_cast<int16_t>(r));
    };
    struct Case {
        float scale;
        float outScale;
        std::vector<float> left;
        std::vector<float> right;
    };
    const float big = 1e30f;
    const Case cases[] = {
        {1.0f / 32768, 32768.0f, {0.7f, 0.3f}, {0.7f, 0.3f}},
        {1.0f / 32768, 32768.0f, {1.5f, 1.25f, -0.9f}, {0.33f}},
        {1.0f / 32768, 32768.0f, {0.70710677f}, {}},
        {1.0f / 32768, 32768.0f, {}, {}},
        {1.0f / 32768, 32768.0f, {0.0f, -0.0f}, {3.0f, -2.75f, 1e-3f}},
        // Gains too small or too large to leave the scales out.
        {1.0f / 32768, 32768.0f, {1e-30f, 0.5f}, {2e-38f}},
        {1.0f / 32768, 32768.0f, {big, big}, {big, -big}},
        {1.0f / 32768, 32768.0f, {3e38f, -3e38f}, {3e38f}},
        {1.0f / 32768, 32768.0f, {std::numeric_limits<float>::infinity(), 1.0f}, {0.5f}},
        // Sums far beyond the 16-bit range that the scales may still be left out of.
        {1.0f / 32768, 32768.0f, {1e6f, 1e6f}, {-1e6f, 3e5f}},
        // Scales that are not reciprocal powers of two.
        {1.0f / 32768, 16384.0f, {0.7f, 0.3f}, {1.1f}},
        {1.0f / 30000, 30000.0f, {0.7f, 0.3f}, {0.6f, 0.4f}},
        {1.0f, 1.0f / 65536, {2.0f}, {-1.0f, 0.25f}},
    };
    std::mt19937 random(11);
    for (size_t k = 0; k < std::size(cases); ++k)
        for (int frames : {1, 15, 16, 17, 33, 255, 1023, 1025}) {
            const Case& c = cases[k];
            const size_t count = c.left.size() + c.right.size();
            std::vector<std::vector<int16_t>> sources(count);
            std::vector<pkStereoTerm> terms;
            for (size_t t = 0; t < count; ++t) {
                sources[t].resize(2 * static_cast<size_t>(frames));
                for (int16_t& v : sources[t])
                    v = static_cast<int16_t>(random());
                // Extremes, and zeros: an infinite gain makes them NaN.
                sources[t][0] = INT16_MIN;
                sources[t][static_cast<size_t>(2 * frames - 1)] = INT16_MAX;
                for (size_t at = 5; at < sources[t].size(); at += 7)
                    sources[t][at] = 0;
                const float gain = t < c.left.size() ? c.left[t] : c.right[t - c.left.size()];
                terms.push_back({sources[t].data(), static_cast<int>((t + k) % 2), gain});
            }
            const int leftCount = static_cast<int>(c.left.size());
            const int rightCount = static_cast<int>(c.right.size());
            Guarded out(static_cast<size_t>(frames) * 4);
            pkMixStereo16s(terms.data(), leftCount, terms.data() + leftCount, rightCount, c.scale,
                           reinterpret_cast<int16_t*>(out.data()), frames, c.outScale);
            const std::string what = "case " + std::to_string(k) + " frames " + std::to_string(frames);
            EXPECT_TRUE(out.GuardsIntact()) << what;
            for (int i = 0; i < frames; ++i)
                for (int channel = 0; channel < 2; ++channel) {
                    float sum = 0.0f;
                    const int first = channel == 0 ? 0 : leftCount;
                    const int last = channel == 0 ? leftCount : leftCount + rightCount;
                    for (int t = first; t < last; ++t) {
                        const pkStereoTerm& term = terms[static_cast<size_t>(t)];
                        sum = AddProduct(sum, term.gain,
                                         static_cast<float>(term.frames[2 * i + term.channel]) * c.scale);
                    }
                    int16_t got;
                    std::memcpy(&got, out.data() + 2 * (2 * static_cast<size_t>(i) + channel), 2);
                    ASSERT_EQ(got, rule(sum, c.outScale))
                        << what << " frame " << i << " channel " << channel << " sum " << sum;
                }
        }
}

TEST_P(pkMixTest, EmptyOrNullRunsWriteNothing) {
    Guarded acc(16);
    const std::vector<uint8_t> before = acc.Contents();
    const int16_t one = 1;
    const float half = 0.5f;
    pkAddProduct16s32f(&one, 1, 0, 1.0f, 1.0f, reinterpret_cast<float*>(acc.data()), 0, true);
    pkAddProduct16s32f(nullptr, 1, 0, 1.0f, 1.0f, reinterpret_cast<float*>(acc.data()), 1, true);
    pkAddProduct32f(&half, 1, 1, 1.0f, reinterpret_cast<float*>(acc.data()), 1, true);
    pkInterleave32f(&half, 1, 0, reinterpret_cast<float*>(acc.data()), 1);
    const pkStereoTerm terms[] = {{&one, 0, 1.0f}, {nullptr, 0, 1.0f}, {&one, 2, 1.0f}};
    for (int t = 0; t < 3; ++t)
        pkMixStereo16s(terms, 1, terms + t, 1, 1.0f, reinterpret_cast<int16_t*>(acc.data()), t == 0 ? 0 : 1,
                       1.0f);
    pkMixStereo16s(nullptr, 1, nullptr, 0, 1.0f, reinterpret_cast<int16_t*>(acc.data()), 1, 1.0f);
    EXPECT_EQ(acc.Contents(), before);
    EXPECT_TRUE(acc.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Levels, pkMixTest, testing::ValuesIn(AvailableLevels()),
                         [](const testing::TestParamInfo<pkLevel>& info) { return LevelName(info.param); });

} // namespace
