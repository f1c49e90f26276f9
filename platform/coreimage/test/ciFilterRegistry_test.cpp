#include "coreimage/ciFilter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(ciFilterRegistry, TransitionsCarryTheirDisplayNamesAndInputs) {
    const struct {
        const char* name;
        const char* display;
        std::vector<const char*> inputs;
    } cases[] = {
        {"CIDissolveTransition", "Dissolve", {"inputImage", "inputTargetImage", "inputTime"}},
        {"CISwipeTransition",
         "Swipe",
         {"inputExtent", "inputColor", "inputAngle", "inputWidth", "inputOpacity"}},
        {"CIBarsSwipeTransition", "Bars Swipe", {"inputAngle", "inputWidth", "inputBarOffset"}},
        {"CIModTransition", "Mod", {"inputCenter", "inputRadius", "inputCompression"}},
        {"CIDisintegrateWithMaskTransition",
         "Disintegrate with Mask",
         {"inputMaskImage", "inputShadowOffset"}},
        {"CIFlashTransition", "Flash", {"inputMaxStriationRadius", "inputFadeThreshold"}},
        {"CICopyMachineTransition", "Copy Machine", {"inputExtent", "inputOpacity"}},
        {"CIRippleTransition", "Ripple", {"inputShadingImage", "inputScale"}},
        {"CIPageCurlTransition",
         "Page Curl",
         {"inputBacksideImage", "inputShadingImage", "inputAngle", "inputRadius"}},
        {"CIPageCurlWithShadowTransition",
         "Page Curl With Shadow",
         {"inputBacksideImage", "inputShadowAmount"}},
    };
    const auto transitions = ciFilterRegistry::NamesInCategory(ciAttr::kCategoryTransition);
    EXPECT_EQ(transitions.size(), std::size(cases));
    for (const auto& c : cases) {
        const ciFilterInfo* info = ciFilterRegistry::Find(c.name);
        ASSERT_NE(info, nullptr) << c.name;
        EXPECT_EQ(info->displayName, c.display);
        EXPECT_TRUE(info->InCategory(ciAttr::kCategoryTransition)) << c.name;
        EXPECT_NE(std::find(transitions.begin(), transitions.end(), c.name), transitions.end());
        for (const char* key : c.inputs)
            EXPECT_NE(info->Input(key), nullptr) << c.name << " " << key;
        // Every transition runs on inputTime from 0 to 1.
        const ciInputInfo* time = info->Input("inputTime");
        ASSERT_NE(time, nullptr);
        EXPECT_EQ(time->sliderMin, 0.0);
        EXPECT_EQ(time->sliderMax, 1.0);
    }
}

TEST(ciFilterRegistry, InputsDescribeTheirControls) {
    const struct {
        const char* filter;
        const char* key;
        const char* className;
        const char* type;
        double def, lo, hi;
    } cases[] = {
        {"CIColorControls", "inputSaturation", ciAttr::kClassNumber, ciAttr::kTypeScalar, 1, 0, 2},
        {"CIColorControls", "inputBrightness", ciAttr::kClassNumber, ciAttr::kTypeScalar, 0, -1, 1},
        {"CIColorControls", "inputContrast", ciAttr::kClassNumber, ciAttr::kTypeScalar, 1, 0.25, 4},
        {"CIPageCurlTransition", "inputAngle", ciAttr::kClassNumber, ciAttr::kTypeAngle, 0, -M_PI, M_PI},
        {"CIPageCurlTransition", "inputRadius", ciAttr::kClassNumber, ciAttr::kTypeDistance, 100, 0.01, 400},
        {"CISwipeTransition", "inputWidth", ciAttr::kClassNumber, ciAttr::kTypeDistance, 300, 0.1, 1000},
        {"CILanczosScaleTransform", "inputScale", ciAttr::kClassNumber, ciAttr::kTypeScalar, 1, 0.05, 1.5},
    };
    for (const auto& c : cases) {
        const ciInputInfo* in = ciFilterRegistry::Find(c.filter)->Input(c.key);
        ASSERT_NE(in, nullptr) << c.filter << " " << c.key;
        EXPECT_EQ(in->className, c.className);
        EXPECT_EQ(in->type, c.type);
        ASSERT_EQ(in->defaultValue.kind, ciValue::kNumber);
        EXPECT_DOUBLE_EQ(in->defaultValue.v[0], c.def) << c.key;
        EXPECT_TRUE(in->hasSlider);
        EXPECT_DOUBLE_EQ(in->sliderMin, c.lo) << c.key;
        EXPECT_DOUBLE_EQ(in->sliderMax, c.hi) << c.key;
    }
    const ciInputInfo* center = ciFilterRegistry::Find("CIModTransition")->Input("inputCenter");
    EXPECT_EQ(center->type, ciAttr::kTypePosition);
    EXPECT_EQ(center->className, ciAttr::kClassVector);
    EXPECT_EQ(ciFilterRegistry::Find("CIRippleTransition")->Input("inputShadingImage")->className,
              ciAttr::kClassImage);
}

TEST(ciFilterRegistry, FiltersKeepValuesUntilDefaultsReturn) {
    auto f = ciFilter::Create("CIColorControls");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->SetValue("inputContrast", ciValue::Number(2.5)));
    EXPECT_DOUBLE_EQ(f->Value("inputContrast")->v[0], 2.5);
    EXPECT_FALSE(f->SetValue("inputNoSuchKey", ciValue::Number(1)));
    EXPECT_EQ(f->Value("inputNoSuchKey"), nullptr);
    EXPECT_TRUE(f->Value("inputImage")->IsNone());
    f->SetDefaults();
    EXPECT_DOUBLE_EQ(f->Value("inputContrast")->v[0], 1.0);
    // The still-image category holds adjustments, and also the transitions.
    const auto still = ciFilterRegistry::NamesInCategory(ciAttr::kCategoryStillImage);
    EXPECT_NE(std::find(still.begin(), still.end(), "CIColorControls"), still.end());
    EXPECT_NE(std::find(still.begin(), still.end(), "CIDissolveTransition"), still.end());
    EXPECT_EQ(
        ciFilterRegistry::Find("CISourceOverCompositing")->InCategory(ciAttr::kCategoryCompositeOperation),
        true);
}

TEST(ciFilterRegistry, ExtentsFollowTheGeometry) {
    const auto a = ciImage::WithTexture(1, 100, 50, false);
    auto scale = ciFilter::Create("CILanczosScaleTransform");
    scale->SetValue("inputImage", ciValue::Image(a));
    scale->SetValue("inputScale", ciValue::Number(0.5));
    scale->SetValue("inputAspectRatio", ciValue::Number(2.0));
    const ciRect e = scale->OutputImage()->Extent();
    EXPECT_EQ(e.w, 100);
    EXPECT_EQ(e.h, 25);
    // A singular transform has no image.
    auto affine = ciFilter::Create("CIAffineTransform");
    affine->SetValue("inputImage", ciValue::Image(a));
    affine->SetValue("inputTransform", ciValue::Vector({1, 2, 2, 4, 0, 0}));
    EXPECT_EQ(affine->OutputImage(), nullptr);
    EXPECT_EQ(ciImage::WithTexture(1, 0, 10, false), nullptr);
    EXPECT_TRUE((ciRect{0, 0, 10, 10}.Intersect({20, 20, 5, 5}).IsEmpty()));
    const ciRect u = ciRect{0, 0, 10, 10}.Union({20, 20, 5, 5});
    EXPECT_EQ(u.w, 25);
    EXPECT_TRUE((ciRect{0, 0, 1, 1}.Union(ciRect::Infinite()).IsInfinite()));
}

} // namespace
