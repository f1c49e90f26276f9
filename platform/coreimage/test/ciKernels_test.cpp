#include "ciFixture.h"
#include "coreimage/ciFilter.h"

#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <string>

namespace {

constexpr int W = 16, H = 12;

ciImageRef Texture(ciRig& rig, const std::vector<uint32_t>& words, int w = W, int h = H) {
    return ciImage::WithTexture(rig.Upload(words, w, h), w, h, false);
}

ciImageRef Transition(const char* name, ciImageRef a, ciImageRef b, double t, ciImageRef mask = nullptr) {
    auto f = ciFilter::Create(name);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return nullptr;
    f->SetValue("inputImage", ciValue::Image(a));
    f->SetValue("inputTargetImage", ciValue::Image(b));
    f->SetValue("inputTime", ciValue::Number(t));
    if (f->HasInput("inputExtent")) f->SetValue("inputExtent", ciValue::Vector({0, 0, W, H}));
    if (f->HasInput("inputCenter")) f->SetValue("inputCenter", ciValue::Vector({W / 2.0, H / 2.0}));
    if (f->HasInput("inputBacksideImage")) f->SetValue("inputBacksideImage", ciValue::Image(a));
    if (f->HasInput("inputMaskImage")) f->SetValue("inputMaskImage", ciValue::Image(mask));
    if (f->HasInput("inputRadius")) f->SetValue("inputRadius", ciValue::Number(3));
    return f->OutputImage();
}

TEST(ciKernels, DissolveMixesBothPicturesByTime) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 1), b = Picture(W, H, 2, 128);
    const auto ia = Texture(rig, a), ib = Texture(rig, b);
    for (double t : {0.0, 0.5, 1.0}) {
        std::vector<uint32_t> expected(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            int c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = int(std::lround(ch(a[i], k) + (ch(b[i], k) - ch(a[i], k)) * t));
            expected[i] = word(c[0], c[1], c[2], c[3]);
        }
        EXPECT_LE(MaxDifference(rig.Draw(Transition("CIDissolveTransition", ia, ib, t)), expected), 1) << t;
    }
}

// Every transition shows the first picture at its start and the second at its end.
TEST(ciKernels, EveryTransitionRunsFromFirstToSecondPicture) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 3), b = Picture(W, H, 4);
    const auto ia = Texture(rig, a), ib = Texture(rig, b);
    std::vector<uint32_t> gradient(size_t(W) * H);
    for (int i = 0; i < W * H; ++i)
        gradient[size_t(i)] = word(i % W * 16, i % W * 16, i % W * 16, 255);
    const auto mask = Texture(rig, gradient);
    for (const auto& name : ciFilterRegistry::NamesInCategory(ciAttr::kCategoryTransition)) {
        EXPECT_LE(MaxDifference(rig.Draw(Transition(name.c_str(), ia, ib, 0.0, mask)), a), 1) << name;
        EXPECT_LE(MaxDifference(rig.Draw(Transition(name.c_str(), ia, ib, 1.0, mask)), b), 1) << name;
        // Halfway, something of both shows (or a blend of them).
        const auto half = rig.Draw(Transition(name.c_str(), ia, ib, 0.5, mask));
        EXPECT_GT(MaxDifference(half, a), 8) << name;
        EXPECT_GT(MaxDifference(half, b), 8) << name;
    }
}

TEST(ciKernels, SwipeEdgeTravelsAcrossTheExtent) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 5), b = Picture(W, H, 6);
    const auto ia = Texture(rig, a), ib = Texture(rig, b);
    const double width = 4;
    for (double t : {0.25, 0.5, 0.8}) {
        auto f = ciFilter::Create("CISwipeTransition");
        f->SetValue("inputImage", ciValue::Image(ia));
        f->SetValue("inputTargetImage", ciValue::Image(ib));
        f->SetValue("inputExtent", ciValue::Vector({0, 0, W, H}));
        f->SetValue("inputWidth", ciValue::Number(width));
        f->SetValue("inputTime", ciValue::Number(t));
        const auto got = rig.Draw(f->OutputImage());
        // Left of the band the second picture, right of it the first, a blend inside.
        const double edge = -width / 2 + t * (W + width);
        std::vector<uint32_t> expected(a.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t i = size_t(y) * W + x;
                const double px = x + 0.5;
                double k = px <= edge - width / 2   ? 1.0
                           : px >= edge + width / 2 ? 0.0
                                                    : (edge + width / 2 - px) / width;
                int c[4];
                for (int n = 0; n < 4; ++n)
                    c[n] = int(std::lround(ch(a[i], n) + (ch(b[i], n) - ch(a[i], n)) * k));
                expected[i] = word(c[0], c[1], c[2], c[3]);
            }
        EXPECT_LE(MaxDifference(got, expected), 1) << t;
    }
}

TEST(ciKernels, CropKeepsOnlyItsRectangle) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 7, 200);
    auto crop = ciFilter::Create("CICrop");
    crop->SetValue("inputImage", ciValue::Image(Texture(rig, a)));
    crop->SetValue("inputRectangle", ciValue::Vector({2, 3, 5, 4}));
    const auto out = crop->OutputImage();
    EXPECT_EQ(out->Extent().x, 2);
    EXPECT_EQ(out->Extent().w, 5);
    bool drawn = false;
    const auto got = rig.Draw(out, &drawn);
    EXPECT_TRUE(drawn);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 2 && x < 7 && y >= 3 && y < 7;
            EXPECT_EQ(got[size_t(y) * W + x], inside ? a[size_t(y) * W + x] : 0u) << x << "," << y;
        }
}

TEST(ciKernels, AffineTransformMovesPixels) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const int w = 10, h = 8;
    const auto a = Picture(w, h, 8);
    const auto ia = Texture(rig, a, w, h);
    struct Case {
        std::vector<double> m;
        ciRect extent;
        int (*sx)(int x, int y); // source pixel of an output pixel, -1 outside
        int (*sy)(int x, int y);
    };
    const Case cases[] = {
        // Translation by (3, 2).
        {{1, 0, 0, 1, 3, 2},
         {3, 2, 10, 8},
         [](int x, int) { return x - 3; },
         [](int, int y) { return y - 2; }},
        // A quarter turn: (x, y) -> (8 - y, x).
        {{0, 1, -1, 0, 8, 0}, {0, 0, 8, 10}, [](int, int y) { return y; }, [](int x, int) { return 7 - x; }},
    };
    for (const auto& c : cases) {
        auto f = ciFilter::Create("CIAffineTransform");
        f->SetValue("inputImage", ciValue::Image(ia));
        f->SetValue("inputTransform", ciValue::Vector(c.m));
        const auto out = f->OutputImage();
        EXPECT_NEAR(out->Extent().x, c.extent.x, 1e-9);
        EXPECT_NEAR(out->Extent().y, c.extent.y, 1e-9);
        EXPECT_NEAR(out->Extent().w, c.extent.w, 1e-9);
        EXPECT_NEAR(out->Extent().h, c.extent.h, 1e-9);
        bool drawn = false;
        const auto got = rig.Draw(out, &drawn);
        EXPECT_TRUE(drawn);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const int sx = c.sx(x, y), sy = c.sy(x, y);
                const uint32_t want = sx >= 0 && sx < w && sy >= 0 && sy < h ? a[size_t(sy) * w + sx] : 0u;
                if (MaxDifference({got[size_t(y) * W + x]}, {want}) > 1) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.m[0] << " " << c.m[1];
    }
}

// The colour controls' formula, on unpremultiplied colour.
uint32_t ColorControls(uint32_t p, double sat, double bright, double contrast) {
    const double a = ch(p, 3) / 255.0;
    if (a <= 0) return 0;
    double rgb[3] = {ch(p, 2) / 255.0 / a, ch(p, 1) / 255.0 / a, ch(p, 0) / 255.0 / a};
    const double luma = 0.2125 * rgb[0] + 0.7154 * rgb[1] + 0.0721 * rgb[2];
    int out[3];
    for (int i = 0; i < 3; ++i) {
        double v = luma + (rgb[i] - luma) * sat;
        v = (v + bright - 0.5) * contrast + 0.5;
        out[i] = int(std::lround(std::clamp(v, 0.0, 1.0) * a * 255.0));
    }
    return word(out[2], out[1], out[0], ch(p, 3));
}

TEST(ciKernels, ColorControlsFollowTheirFormula) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const struct {
        double sat, bright, contrast;
    } cases[] = {{1, 0, 1}, {0, 0, 1}, {2, 0, 1}, {1, 0.2, 1}, {1, -0.3, 1}, {1, 0, 2.5}, {0.5, 0.1, 0.5}};
    for (int alpha : {255, 160}) {
        const auto a = Picture(W, H, 9, alpha);
        const auto ia = Texture(rig, a);
        for (const auto& c : cases) {
            auto f = ciFilter::Create("CIColorControls");
            f->SetValue("inputImage", ciValue::Image(ia));
            f->SetValue("inputSaturation", ciValue::Number(c.sat));
            f->SetValue("inputBrightness", ciValue::Number(c.bright));
            f->SetValue("inputContrast", ciValue::Number(c.contrast));
            std::vector<uint32_t> expected;
            for (uint32_t p : a)
                expected.push_back(ColorControls(p, c.sat, c.bright, c.contrast));
            EXPECT_LE(MaxDifference(rig.Draw(f->OutputImage()), expected), 2)
                << alpha << " " << c.sat << " " << c.bright << " " << c.contrast;
        }
    }
}

TEST(ciKernels, SourceOverCompositesPremultipliedPictures) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    // A half-covering foreground, smaller than the background, over it.
    const auto fg = Picture(6, 5, 10, 100), bg = Picture(W, H, 11);
    auto f = ciFilter::Create("CISourceOverCompositing");
    f->SetValue("inputImage", ciValue::Image(Texture(rig, fg, 6, 5)));
    f->SetValue("inputBackgroundImage", ciValue::Image(Texture(rig, bg)));
    const auto got = rig.Draw(f->OutputImage());
    std::vector<uint32_t> expected(bg);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const uint32_t s = fg[size_t(y) * 6 + x], d = bg[size_t(y) * W + x];
            int c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = int(std::lround(ch(s, k) + ch(d, k) * (1.0 - ch(s, 3) / 255.0)));
            expected[size_t(y) * W + x] = word(c[0], c[1], c[2], c[3]);
        }
    EXPECT_LE(MaxDifference(got, expected), 1);
}

TEST(ciKernels, ConstantColourFillsWhatItIsCroppedTo) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    auto colour = ciFilter::Create("CIConstantColorGenerator");
    colour->SetValue("inputColor", ciValue::Vector({1.0, 0.5, 0.0, 0.5}));
    EXPECT_TRUE(colour->OutputImage()->Extent().IsInfinite());
    auto crop = ciFilter::Create("CICrop");
    crop->SetValue("inputImage", ciValue::Image(colour->OutputImage()));
    crop->SetValue("inputRectangle", ciValue::Vector({0, 0, 4, H}));
    const auto got = rig.Draw(crop->OutputImage());
    // Premultiplied: red 0.5, green 0.25, alpha 0.5.
    EXPECT_LE(MaxDifference({got[1]}, {word(0, 64, 128, 128)}), 1);
    EXPECT_EQ(got[5], 0u);
}

TEST(ciKernels, LineDoublingRepeatsTheKeptField) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto a = Picture(W, H, 12);
    const auto ia = Texture(rig, a);
    for (int field : {0, 1}) {
        auto f = ciFilter::Create("CIDeinterlaceLineDouble");
        f->SetValue("inputImage", ciValue::Image(ia));
        f->SetValue("inputField", ciValue::Number(field));
        const auto got = rig.Draw(f->OutputImage());
        for (int y = 0; y < H; ++y) {
            const int from = y % 2 == field ? y : field == 0 ? y - 1 : (y + 1 < H ? y + 1 : y - 1);
            for (int x = 0; x < W; ++x)
                ASSERT_EQ(got[size_t(y) * W + x], a[size_t(from) * W + x]) << field << " " << x << "," << y;
        }
    }
}

// Our Lanczos shrink against libswscale's on the planes of the same picture.
TEST(ciKernels, LanczosDownscaleAgreesWithSwscale) {
    const int w = 64, h = 48, ow = 32, oh = 24;
    ciRig rig(ow, oh);
    ASSERT_TRUE(rig.ok());
    std::vector<uint32_t> a(size_t(w) * h);
    std::vector<uint8_t> planes[3];
    for (auto& p : planes)
        p.resize(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int r = (x * 255) / (w - 1), g = (y * 255) / (h - 1), b = ((x / 4 + y / 4) % 2) ? 220 : 30;
            a[size_t(y) * w + x] = word(b, g, r, 255);
            planes[0][size_t(y) * w + x] = uint8_t(g), planes[1][size_t(y) * w + x] = uint8_t(b),
                                      planes[2][size_t(y) * w + x] = uint8_t(r);
        }
    auto f = ciFilter::Create("CILanczosScaleTransform");
    f->SetValue("inputImage", ciValue::Image(Texture(rig, a, w, h)));
    f->SetValue("inputScale", ciValue::Number(0.5));
    const auto out = f->OutputImage();
    EXPECT_EQ(out->Extent().w, ow);
    EXPECT_EQ(out->Extent().h, oh);
    bool drawn = false;
    const auto got = rig.Draw(out, &drawn);
    EXPECT_TRUE(drawn);

    SwsContext* sws =
        sws_getContext(w, h, AV_PIX_FMT_GBRP, ow, oh, AV_PIX_FMT_GBRP,
                       SWS_LANCZOS | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    ASSERT_NE(sws, nullptr);
    std::vector<uint8_t> outPlanes[3];
    for (auto& p : outPlanes)
        p.resize(size_t(ow) * oh);
    const uint8_t* src[4] = {planes[0].data(), planes[1].data(), planes[2].data(), nullptr};
    const int srcStride[4] = {w, w, w, 0};
    uint8_t* dst[4] = {outPlanes[0].data(), outPlanes[1].data(), outPlanes[2].data(), nullptr};
    const int dstStride[4] = {ow, ow, ow, 0};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    double total = 0;
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int ours[3] = {ch(got[i], 1), ch(got[i], 0), ch(got[i], 2)}; // g, b, r as the planes
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(ours[k] - outPlanes[k][i]);
            total += d;
            worst = std::max(worst, d);
        }
        EXPECT_EQ(ch(got[i], 3), 255);
    }
    // The peer's Lanczos rings a little more on hard edges than the textbook one.
    EXPECT_LT(total / (got.size() * 3), 3.0);
    EXPECT_LE(worst, 10);

    // Against the textbook three-lobe kernel, widened by the shrink, edges repeated.
    auto lanczos3 = [](double x) {
        x = std::fabs(x);
        if (x < 1e-5) return 1.0;
        if (x >= 3) return 0.0;
        const double px = M_PI * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    auto shrink = [&](auto&& at, int n, int X) {
        const double c = (X + 0.5) * 2;
        double sum = 0, weights = 0;
        for (int i = int(std::floor(c - 6)); i <= int(std::ceil(c + 6)); ++i) {
            const double wgt = lanczos3((i + 0.5 - c) / 2);
            sum += wgt * at(std::clamp(i, 0, n - 1));
            weights += wgt;
        }
        return sum / weights;
    };
    int worstTextbook = 0;
    for (int Y = 0; Y < oh; ++Y)
        for (int X = 0; X < ow; ++X)
            for (int k = 0; k < 3; ++k) {
                const double v = shrink(
                    [&](int y) {
                        return shrink([&](int x) { return double(planes[k][size_t(y) * w + x]); }, w, X);
                    },
                    h, Y);
                const uint32_t p = got[size_t(Y) * ow + X];
                const int ours = k == 0 ? ch(p, 1) : k == 1 ? ch(p, 0) : ch(p, 2);
                worstTextbook =
                    std::max(worstTextbook, std::abs(ours - int(std::lround(std::clamp(v, 0.0, 255.0)))));
            }
    EXPECT_LE(worstTextbook, 1);
}

TEST(ciKernels, DrawingPutsBackTheStateItTouched) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    const auto ia = Texture(rig, Picture(W, H, 13)), ib = Texture(rig, Picture(W, H, 14));
    // A caller's state: its own framebuffer, texture unit, bindings, viewport, matrices.
    GLuint other = 0, fb = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_RECTANGLE, other);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, W, H, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_RECTANGLE, other, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_RECTANGLE, other);
    glActiveTexture(GL_TEXTURE2);
    glViewport(1, 2, 7, 5);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_TEXTURE);
    float projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);

    auto f = ciFilter::Create("CIColorControls");
    // An input that is itself a kernel result, so an intermediate pass runs.
    f->SetValue("inputImage", ciValue::Image(Transition("CIDissolveTransition", ia, ib, 0.3)));
    ASSERT_TRUE(rig.ci->DrawImage(f->OutputImage(), 0, 0, {0, 0, W, H}));

    GLint value = 0, v4[4];
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(GLuint(value), fb);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE2);
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_TEXTURE);
    glGetIntegerv(GL_VIEWPORT, v4);
    EXPECT_EQ(v4[0], 1);
    EXPECT_EQ(v4[3], 5);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &value);
    EXPECT_EQ(GLuint(value), other);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_RECTANGLE, &value);
    EXPECT_EQ(value, 0);
    float after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_TRUE(std::equal(after, after + 16, projection));
    // And it drew into the caller's framebuffer.
    std::vector<uint32_t> pixels(size_t(W) * H);
    glReadPixels(0, 0, W, H, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    EXPECT_NE(pixels[size_t(3) * W + 3], 0u);
    EXPECT_EQ(pixels[0], 0u); // outside the viewport
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    glDeleteTextures(1, &other);
    glDisable(GL_BLEND);
    glMatrixMode(GL_MODELVIEW);
}

TEST(ciKernels, MissingInputsAndUnknownNamesDrawNothing) {
    ciRig rig(W, H);
    ASSERT_TRUE(rig.ok());
    EXPECT_EQ(ciFilter::Create("CINoSuchFilter"), nullptr);
    auto f = ciFilter::Create("CIColorControls");
    EXPECT_EQ(f->OutputImage(), nullptr);
    bool drawn = true;
    rig.Draw(nullptr, &drawn);
    EXPECT_FALSE(drawn);
    // A transition without a second picture still runs, against nothing.
    const auto a = Picture(W, H, 15);
    const auto got = rig.Draw(Transition("CIDissolveTransition", Texture(rig, a), nullptr, 1.0));
    EXPECT_EQ(got[7], 0u);
}

} // namespace

namespace {

uint64_t Fnv1a(const std::vector<uint32_t>& words) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            hash = (hash ^ ((w >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    return hash;
}

} // namespace

// The Lanczos scale's pixels as this engine has always drawn them: shrinks,
// stretches, an aspect ratio, see-through pixels, pictures that do not start
// at the origin and one whose rows run from the top.
TEST(ciKernels, LanczosScaleStaysPixelForPixel) {
    struct {
        int w, h;
        double scale, aspect;
        int alpha;
        double x, y;
        uint64_t hash;
        bool flipped = false;
    } cases[] = {
        {96, 64, 0.5, 1.0, 255, 0, 0, 0x37aec9ee0f2b6a26ull},
        {96, 64, 0.3, 1.0, 255, 0, 0, 0x4f0850bb8bf977a9ull},
        {90, 60, 0.75, 1.2, 255, 0, 0, 0xc24ef4aff6c7f7e9ull},
        {40, 30, 2.0, 1.0, 255, 0, 0, 0x5380730cf25ab532ull},
        {64, 48, 0.5, 1.0, 180, 0, 0, 0xb719fc9bd1b411f5ull},
        {64, 48, 0.5, 1.0, 255, 8, 6, 0xf9212beb43538afeull},
        {64, 48, 0.6, 1.0, 255, 0.5, 0.25, 0xfd582a458b8c1f8full},
        {48, 40, 0.5, 1.0, 220, 0, 0, 0x26e6d9d752af7896ull, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " scale " << c.scale << " aspect " << c.aspect
                                        << " alpha " << c.alpha << " at " << c.x << "," << c.y);
        const int ow = int(std::lround(c.w * c.scale * c.aspect)), oh = int(std::lround(c.h * c.scale));
        ciRig rig(ow + 8, oh + 8);
        ASSERT_TRUE(rig.ok());
        ciImageRef input =
            ciImage::WithTexture(rig.Upload(Picture(c.w, c.h, 21, c.alpha), c.w, c.h), c.w, c.h, c.flipped);
        if (c.x != 0 || c.y != 0) {
            auto move = ciFilter::Create("CIAffineTransform");
            ASSERT_NE(move, nullptr);
            move->SetValue("inputImage", ciValue::Image(input));
            move->SetValue("inputTransform", ciValue::Vector({1, 0, 0, 1, c.x, c.y}));
            input = move->OutputImage();
        }
        auto f = ciFilter::Create("CILanczosScaleTransform");
        f->SetValue("inputImage", ciValue::Image(input));
        f->SetValue("inputScale", ciValue::Number(c.scale));
        f->SetValue("inputAspectRatio", ciValue::Number(c.aspect));
        bool drawn = false;
        const auto got = rig.Draw(f->OutputImage(), &drawn);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(Fnv1a(got), c.hash);
    }
}
