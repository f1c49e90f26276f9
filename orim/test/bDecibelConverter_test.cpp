// The decibel converter: gain, decibels and slider travel against values
// worked out apart (silence, full scale, clipping, values that are not
// finite), the two slider directions as inverses, and the meter constants.
#include "bDecibelConverter.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using Conversion = float (bDecibelConverter::*)(float);

struct conversion_case {
    const char* what;
    Conversion convert;
    float in;
    float want;
    bool exact; // otherwise within four units in the last place
};

TEST(DecibelConverterValues, ConversionsGiveTheWorkedOutValues) {
    const conversion_case cases[] = {
        {"unity gain is 0 dB", &bDecibelConverter::LinearToDecibel, 1.0f, 0.0f, true},
        {"ten times the gain is 20 dB", &bDecibelConverter::LinearToDecibel, 10.0f, 20.0f, true},
        {"half the gain", &bDecibelConverter::LinearToDecibel, 0.5f, -6.0205998f, false},
        {"a clipped peak of twice full scale", &bDecibelConverter::LinearToDecibel, 2.0f, 6.0205998f, false},
        {"the largest float", &bDecibelConverter::LinearToDecibel, FLT_MAX, 770.63678f, false},
        {"silence", &bDecibelConverter::LinearToDecibel, 0.0f, -kInf, true},
        {"negative zero", &bDecibelConverter::LinearToDecibel, -0.0f, -kInf, true},
        {"a negative gain", &bDecibelConverter::LinearToDecibel, -1.0f, kNaN, true},
        {"infinite gain", &bDecibelConverter::LinearToDecibel, kInf, kInf, true},
        {"no gain at all", &bDecibelConverter::LinearToDecibel, kNaN, kNaN, true},

        {"0 dB is unity gain", &bDecibelConverter::DecibelToLinear, 0.0f, 1.0f, true},
        {"-6 dB", &bDecibelConverter::DecibelToLinear, -6.0f, 0.50118721f, false},
        {"+20 dB", &bDecibelConverter::DecibelToLinear, 20.0f, 10.0f, true},
        {"-inf dB is silence", &bDecibelConverter::DecibelToLinear, -kInf, 0.0f, true},
        {"far below hearing", &bDecibelConverter::DecibelToLinear, -1000.0f, 0.0f, true},
        {"beyond what a float holds", &bDecibelConverter::DecibelToLinear, 1000.0f, kInf, true},
        {"+inf dB", &bDecibelConverter::DecibelToLinear, kInf, kInf, true},
        {"no level", &bDecibelConverter::DecibelToLinear, kNaN, kNaN, true},

        {"0 dB sits at 0.88", &bDecibelConverter::DecibelToSlider, 0.0f, 0.88f, true},
        {"-6 dB is linear in gain", &bDecibelConverter::DecibelToSlider, -6.0f, 0.44104478f, false},
        {"+5.4 dB counts as +1 dB", &bDecibelConverter::DecibelToSlider, 5.4f, 0.98737621f, false},
        {"silence at the bottom", &bDecibelConverter::DecibelToSlider, -kInf, 0.0f, true},
        {"+inf dB", &bDecibelConverter::DecibelToSlider, kInf, kInf, true},
        {"no level", &bDecibelConverter::DecibelToSlider, kNaN, kNaN, true},

        {"0.88 is 0 dB", &bDecibelConverter::SliderToDecibel, 0.88f, 0.0f, true},
        {"the top of the travel", &bDecibelConverter::SliderToDecibel, 1.0f, 5.9958715f, false},
        {"+1 dB of gain reads +5.4 dB", &bDecibelConverter::SliderToDecibel, 0.98737621f, 5.4f, false},
        {"half way below unity", &bDecibelConverter::SliderToDecibel, 0.44f, -6.0205998f, false},
        {"the bottom is silence", &bDecibelConverter::SliderToDecibel, 0.0f, -kInf, true},
        {"below the travel", &bDecibelConverter::SliderToDecibel, -0.5f, kNaN, true},
        {"no position", &bDecibelConverter::SliderToDecibel, kNaN, kNaN, true},
    };
    bDecibelConverter* converter = new bDecibelConverter;
    for (const auto& c : cases) {
        const float got = (converter->*c.convert)(c.in);
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
        else if (c.exact)
            EXPECT_EQ(got, c.want) << c.what;
        else
            EXPECT_FLOAT_EQ(got, c.want) << c.what;
    }
    EXPECT_EQ(converter->Release(), 0);
}

TEST(DecibelConverterValues, SliderDirectionsAreInverses) {
    bDecibelConverter converter;
    for (float d : {-80.0f, -20.0f, -6.0f, -0.5f, -0.001f, 0.0f, 0.001f, 0.5f, 3.0f, 5.4f, 5.99f})
        EXPECT_NEAR(converter.SliderToDecibel(converter.DecibelToSlider(d)), d, 1e-4f) << d << " dB";
    for (float s : {0.001f, 0.1f, 0.5f, 0.87f, 0.88f, 0.89f, 0.95f, 1.0f})
        EXPECT_NEAR(converter.DecibelToSlider(converter.SliderToDecibel(s)), s, 1e-6f) << "position " << s;

    // The travel rises steadily through 0 dB, where the slope changes but nothing jumps.
    float last = converter.DecibelToSlider(-60.0f);
    for (int i = -5999; i <= 600; ++i) {
        const float position = converter.DecibelToSlider(i / 100.0f);
        ASSERT_GT(position, last) << i / 100.0f << " dB";
        ASSERT_LT(position - last, 0.0015f) << i / 100.0f << " dB";
        last = position;
    }
}

TEST(DecibelConverterValues, MeterConstants) {
    float scale = 0, headroom = 0;
    bDecibelConverter::MeterConstants(scale, headroom);
    EXPECT_EQ(scale, static_cast<float>(6.0 / 7.0));
    EXPECT_EQ(headroom, 5.4f);
}

} // namespace
