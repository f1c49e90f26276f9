#include "coreimage/ciFilter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

namespace {

using namespace ciAttr;

ciInputInfo Image(const char* key, const char* display) {
    return {key, kClassImage, kTypeImage, display, {}, false, 0, 0};
}

ciInputInfo Scalar(const char* key, const char* type, const char* display, double def, double lo, double hi) {
    return {key, kClassNumber, type, display, ciValue::Number(def), true, lo, hi};
}

ciInputInfo Vector(const char* key, const char* type, const char* display, std::vector<double> def) {
    return {key,
            type == std::string(kTypeColor) ? kClassColor : kClassVector,
            type,
            display,
            ciValue::Vector(std::move(def)),
            false,
            0,
            0};
}

ciInputInfo Time() {
    return Scalar("inputTime", kTypeTime, "Time", 0.0, 0.0, 1.0);
}

ciInputInfo Extent() {
    return Vector("inputExtent", kTypeRectangle, "Extent", {0, 0, 300, 300});
}

std::vector<ciFilterInfo> make_registry() {
    const std::vector<std::string> transition = {kCategoryTransition, kCategoryVideo, kCategoryStillImage,
                                                 kCategoryBuiltIn};
    const std::vector<std::string> adjust = {kCategoryColorAdjustment, kCategoryVideo, kCategoryStillImage,
                                             kCategoryBuiltIn};
    const std::vector<std::string> effect = {kCategoryColorEffect, kCategoryVideo, kCategoryStillImage,
                                             kCategoryBuiltIn};
    const std::vector<std::string> geometry = {kCategoryGeometryAdjustment, kCategoryVideo,
                                               kCategoryStillImage, kCategoryBuiltIn};
    const ciInputInfo a = Image("inputImage", "Image"), b = Image("inputTargetImage", "Target Image");
    std::vector<ciFilterInfo> r;
    r.push_back({"CIDissolveTransition", "Dissolve", transition, {a, b, Time()}});
    r.push_back({"CISwipeTransition",
                 "Swipe",
                 transition,
                 {a, b, Extent(), Vector("inputColor", kTypeColor, "Color", {1, 1, 1, 1}), Time(),
                  Scalar("inputAngle", kTypeAngle, "Angle", 0.0, -M_PI, M_PI),
                  Scalar("inputWidth", kTypeDistance, "Width", 300.0, 0.1, 1000.0),
                  Scalar("inputOpacity", kTypeScalar, "Opacity", 0.0, 0.0, 1.0)}});
    r.push_back({"CIBarsSwipeTransition",
                 "Bars Swipe",
                 transition,
                 {a, b, Scalar("inputAngle", kTypeAngle, "Angle", 3.14, 0.0, 2 * M_PI),
                  Scalar("inputWidth", kTypeDistance, "Width", 30.0, 2.0, 300.0),
                  Scalar("inputBarOffset", kTypeScalar, "Bar Offset", 10.0, 1.0, 100.0), Time()}});
    r.push_back({"CIModTransition",
                 "Mod",
                 transition,
                 {a, b, Vector("inputCenter", kTypePosition, "Center", {150, 150}), Time(),
                  Scalar("inputAngle", kTypeAngle, "Angle", 2.0, -M_PI, M_PI),
                  Scalar("inputRadius", kTypeDistance, "Radius", 150.0, 1.0, 200.0),
                  Scalar("inputCompression", kTypeDistance, "Compression", 300.0, 1.0, 800.0)}});
    r.push_back({"CIDisintegrateWithMaskTransition",
                 "Disintegrate with Mask",
                 transition,
                 {a, b, Image("inputMaskImage", "Mask Image"), Time(),
                  Scalar("inputShadowRadius", kTypeDistance, "Shadow Radius", 8.0, 0.0, 50.0),
                  Scalar("inputShadowDensity", kTypeScalar, "Shadow Density", 0.65, 0.0, 1.0),
                  Vector("inputShadowOffset", kTypeOffset, "Shadow Offset", {0, -10})}});
    r.push_back({"CIFlashTransition",
                 "Flash",
                 transition,
                 {a, b, Vector("inputCenter", kTypePosition, "Center", {150, 150}), Extent(),
                  Vector("inputColor", kTypeColor, "Color", {1, 0.8, 0.6, 1}), Time(),
                  Scalar("inputMaxStriationRadius", kTypeScalar, "Maximum Striation Radius", 2.58, 0.0, 10.0),
                  Scalar("inputStriationStrength", kTypeScalar, "Striation Strength", 0.5, 0.0, 3.0),
                  Scalar("inputStriationContrast", kTypeScalar, "Striation Contrast", 1.375, 0.0, 5.0),
                  Scalar("inputFadeThreshold", kTypeScalar, "Fade Threshold", 0.85, 0.0, 1.0)}});
    r.push_back({"CICopyMachineTransition",
                 "Copy Machine",
                 transition,
                 {a, b, Extent(), Vector("inputColor", kTypeColor, "Color", {0.6, 1, 0.8, 1}), Time(),
                  Scalar("inputAngle", kTypeAngle, "Angle", 0.0, -M_PI, M_PI),
                  Scalar("inputWidth", kTypeDistance, "Width", 200.0, 0.1, 1000.0),
                  Scalar("inputOpacity", kTypeScalar, "Opacity", 1.3, 0.0, 3.0)}});
    r.push_back({"CIRippleTransition",
                 "Ripple",
                 transition,
                 {a, b, Image("inputShadingImage", "Shading Image"),
                  Vector("inputCenter", kTypePosition, "Center", {150, 150}), Extent(), Time(),
                  Scalar("inputWidth", kTypeDistance, "Width", 100.0, 1.0, 300.0),
                  Scalar("inputScale", kTypeScalar, "Scale", 50.0, -50.0, 50.0)}});
    r.push_back(
        {"CIPageCurlTransition",
         "Page Curl",
         transition,
         {a, b, Image("inputBacksideImage", "Backside Image"), Image("inputShadingImage", "Shading Image"),
          Extent(), Time(), Scalar("inputAngle", kTypeAngle, "Angle", 0.0, -M_PI, M_PI),
          Scalar("inputRadius", kTypeDistance, "Radius", 100.0, 0.01, 400.0)}});
    r.push_back({"CIPageCurlWithShadowTransition",
                 "Page Curl With Shadow",
                 transition,
                 {a, b, Image("inputBacksideImage", "Backside Image"), Extent(), Time(),
                  Scalar("inputAngle", kTypeAngle, "Angle", 0.0, -M_PI, M_PI),
                  Scalar("inputRadius", kTypeDistance, "Radius", 100.0, 0.01, 400.0),
                  Scalar("inputShadowSize", kTypeDistance, "Shadow Size", 0.5, 0.0, 1.0),
                  Scalar("inputShadowAmount", kTypeDistance, "Shadow Amount", 0.7, 0.0, 1.0),
                  Vector("inputShadowExtent", kTypeRectangle, "Shadow Extent", {0, 0, 0, 0})}});
    r.push_back({"CIColorControls",
                 "Color Controls",
                 adjust,
                 {a, Scalar("inputSaturation", kTypeScalar, "Saturation", 1.0, 0.0, 2.0),
                  Scalar("inputBrightness", kTypeScalar, "Brightness", 0.0, -1.0, 1.0),
                  Scalar("inputContrast", kTypeScalar, "Contrast", 1.0, 0.25, 4.0)}});
    r.push_back({"CIColorInvert", "Color Invert", effect, {a}});
    r.push_back({"CISepiaTone",
                 "Sepia Tone",
                 effect,
                 {a, Scalar("inputIntensity", kTypeScalar, "Intensity", 1.0, 0.0, 1.0)}});
    r.push_back({"CIAffineTransform",
                 "Affine Transform",
                 geometry,
                 {a,
                  {"inputTransform", kClassTransform, kTypeTransform, "Transform",
                   ciValue::Vector({1, 0, 0, 1, 0, 0}), false, 0, 0}}});
    r.push_back({"CICrop",
                 "Crop",
                 geometry,
                 {a, Vector("inputRectangle", kTypeRectangle, "Rectangle",
                            {-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX})}});
    r.push_back({"CILanczosScaleTransform",
                 "Lanczos Scale Transform",
                 geometry,
                 {a, Scalar("inputScale", kTypeScalar, "Scale", 1.0, 0.05, 1.5),
                  Scalar("inputAspectRatio", kTypeScalar, "Aspect Ratio", 1.0, 0.05, 2.0)}});
    r.push_back({"CISourceOverCompositing",
                 "Source Over",
                 {kCategoryCompositeOperation, kCategoryVideo, kCategoryStillImage, kCategoryBuiltIn},
                 {a, Image("inputBackgroundImage", "Background Image")}});
    r.push_back({"CIConstantColorGenerator",
                 "Constant Color",
                 {kCategoryGenerator, kCategoryVideo, kCategoryStillImage, kCategoryBuiltIn},
                 {Vector("inputColor", kTypeColor, "Color", {1, 0, 0, 1})}});
    // Line doubling for interlaced pictures: each keeps one field and fills the
    // other's lines from it.
    r.push_back({"CIDeinterlaceLineDouble",
                 "Deinterlace Line Double",
                 {kCategoryInterlaced, kCategoryVideo, kCategoryBuiltIn},
                 {a, Scalar("inputField", kTypeScalar, "Field", 0.0, 0.0, 1.0)}});
    r.push_back({"CIDeinterlaceBlend",
                 "Deinterlace Blend",
                 {kCategoryInterlaced, kCategoryVideo, kCategoryBuiltIn},
                 {a, Scalar("inputField", kTypeScalar, "Field", 0.0, 0.0, 1.0)}});
    return r;
}

std::vector<float> floats_of(const ciValue& v) {
    std::vector<float> out;
    for (double d : v.v)
        out.push_back(static_cast<float>(d));
    return out;
}

// Bounding box of a rectangle under x' = a x + c y + tx, y' = b x + d y + ty.
ciRect transformed(const ciRect& r, const double m[6]) {
    if (r.IsInfinite()) return r;
    double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
    for (int i = 0; i < 4; ++i) {
        const double x = r.x + ((i & 1) ? r.w : 0), y = r.y + ((i & 2) ? r.h : 0);
        const double X = m[0] * x + m[2] * y + m[4], Y = m[1] * x + m[3] * y + m[5];
        x0 = std::min(x0, X), y0 = std::min(y0, Y), x1 = std::max(x1, X), y1 = std::max(y1, Y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace

// ---- rectangles ----

ciRect ciRect::Infinite() {
    return {-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX};
}

bool ciRect::IsInfinite() const {
    return w >= 1e300 || h >= 1e300;
}

ciRect ciRect::Intersect(const ciRect& o) const {
    if (IsInfinite()) return o;
    if (o.IsInfinite()) return *this;
    const double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const double x1 = std::min(x + w, o.x + o.w), y1 = std::min(y + h, o.y + o.h);
    if (x1 <= x0 || y1 <= y0) return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

ciRect ciRect::Union(const ciRect& o) const {
    if (IsInfinite() || o.IsInfinite()) return Infinite();
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    const double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const double x1 = std::max(x + w, o.x + o.w), y1 = std::max(y + h, o.y + o.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// The Lanczos program for one pass: its window, the source pixels one output
// pixel may weigh (taps past the window weigh nothing, so leaving them out
// changes no sum). Output pixel centres at first + 0.5, first + 1.5, ... for
// count pixels when the pass draws only those (whole pixels of a picture of
// its own); with count 0 any position. The kernel's own floats may differ
// from these by rounding, which the margin covers.
std::string lanczos_kernel(double scale, double first, int count) {
    const double shaderScale = double(float(scale)), f = std::max(1.0, 1.0 / shaderScale);
    const double margin = 0.01;
    // Three lobes either side, widened by the shrink, plus the rounding.
    int taps = int(std::ceil(6.0 * f)) + 2;
    if (count <= 0) {
        // From floor(c - 3f) to the last i with i + 0.5 - c < 3f: fewer than 6f + 1.5.
        taps = std::min(taps, int(std::floor(6.0 * f + 1.5 + margin)));
    } else if (count <= 1 << 16) {
        int most = 0;
        for (int o = 0; o < count; ++o) {
            const double c = (first + o + 0.5) / shaderScale, slack = margin + std::fabs(c) * 1e-6;
            const double low = std::floor(c - 3.0 * f - slack), high = std::floor(c + 3.0 * f - 0.5 + slack);
            most = std::max(most, int(high - low) + 1);
        }
        taps = std::min(taps, most);
    }
    return "lanczos" + std::to_string(taps);
}

} // namespace

ciRect ciRect::Integral() const {
    if (IsInfinite() || IsEmpty()) return *this;
    const double x0 = std::floor(x + 1e-6), y0 = std::floor(y + 1e-6);
    const double x1 = std::ceil(x + w - 1e-6), y1 = std::ceil(y + h - 1e-6);
    return {x0, y0, x1 - x0, y1 - y0};
}

// ---- images ----

ciImageRef ciImage::WithTexture(unsigned texture, int width, int height, bool flipped) {
    if (width <= 0 || height <= 0) return nullptr;
    auto image = std::make_shared<ciImage>();
    image->m_kind = kTexture;
    image->m_texture = texture;
    image->m_extent = {0, 0, double(width), double(height)};
    image->m_flipped = flipped;
    return image;
}

ciImageRef ciImage::WithColor(float r, float g, float b, float a) {
    auto image = std::make_shared<ciImage>();
    image->m_kind = kColor;
    image->m_extent = ciRect::Infinite();
    image->m_color[0] = r, image->m_color[1] = g, image->m_color[2] = b, image->m_color[3] = a;
    return image;
}

ciImageRef ciImage::WithKernel(std::string kernel, const ciRect& extent,
                               std::vector<std::pair<std::string, std::vector<float>>> uniforms,
                               std::vector<std::pair<std::string, ciImageRef>> images) {
    auto image = std::make_shared<ciImage>();
    image->m_kind = kKernel;
    image->m_kernel = std::move(kernel);
    image->m_extent = extent;
    image->m_uniforms = std::move(uniforms);
    image->m_images = std::move(images);
    return image;
}

// ---- registry ----

const ciInputInfo* ciFilterInfo::Input(const std::string& key) const {
    for (const auto& input : inputs)
        if (input.key == key) return &input;
    return nullptr;
}

ciInputInfo* ciFilterInfo::Input(const std::string& key) {
    for (auto& input : inputs)
        if (input.key == key) return &input;
    return nullptr;
}

bool ciFilterInfo::InCategory(const std::string& category) const {
    return std::find(categories.begin(), categories.end(), category) != categories.end();
}

const std::vector<ciFilterInfo>& ciFilterRegistry::All() {
    static const std::vector<ciFilterInfo> registry = make_registry();
    return registry;
}

const ciFilterInfo* ciFilterRegistry::Find(const std::string& name) {
    for (const auto& info : All())
        if (info.name == name) return &info;
    return nullptr;
}

std::vector<std::string> ciFilterRegistry::NamesInCategory(const std::string& category) {
    std::vector<std::string> names;
    for (const auto& info : All())
        if (info.InCategory(category)) names.push_back(info.name);
    return names;
}

int ciFilterRegistry::LoadPlugIns() {
    return static_cast<int>(All().size());
}

// ---- filters ----

std::unique_ptr<ciFilter> ciFilter::Create(const std::string& name) {
    const ciFilterInfo* info = ciFilterRegistry::Find(name);
    if (!info) return nullptr;
    std::unique_ptr<ciFilter> filter(new ciFilter(info));
    filter->SetDefaults();
    return filter;
}

void ciFilter::SetDefaults() {
    m_values.clear();
    for (const auto& input : m_info->inputs)
        m_values[input.key] = input.defaultValue;
}

bool ciFilter::SetValue(const std::string& key, const ciValue& value) {
    const ciInputInfo* input = m_info->Input(key);
    if (!input) return false;
    m_values[key] = value;
    return true;
}

const ciValue* ciFilter::Value(const std::string& key) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? nullptr : &it->second;
}

ciImageRef ciFilter::OutputImage() const {
    const std::string& name = m_info->name;
    const ciValue* in = Value("inputImage");
    const ciImageRef input = in ? in->image : nullptr;
    auto number = [this](const char* key, double fallback) {
        const ciValue* v = Value(key);
        return v && v->kind == ciValue::kNumber && !v->v.empty() ? v->v[0] : fallback;
    };
    if (name == "CIConstantColorGenerator") {
        const ciValue* c = Value("inputColor");
        std::vector<double> rgba = c && c->v.size() >= 3 ? c->v : std::vector<double>{0, 0, 0, 1};
        const double alpha = rgba.size() >= 4 ? rgba[3] : 1.0;
        return ciImage::WithColor(float(rgba[0] * alpha), float(rgba[1] * alpha), float(rgba[2] * alpha),
                                  float(alpha));
    }
    if (!input) return nullptr;
    if (name == "CIAffineTransform") {
        const ciValue* t = Value("inputTransform");
        double m[6] = {1, 0, 0, 1, 0, 0};
        if (t && t->v.size() == 6) std::copy(t->v.begin(), t->v.end(), m);
        const double det = m[0] * m[3] - m[1] * m[2];
        if (std::fabs(det) < 1e-12) return nullptr;
        // The kernel maps each output point back into the input.
        const double ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
        const double itx = -(ia * m[4] + ic * m[5]), ity = -(ib * m[4] + id * m[5]);
        return ciImage::WithKernel(
            "transform", transformed(input->Extent(), m),
            {{"uInvX", {float(ia), float(ic), float(itx)}}, {"uInvY", {float(ib), float(id), float(ity)}}},
            {{"inputImage", input}});
    }
    if (name == "CICrop") {
        const ciValue* r = Value("inputRectangle");
        ciRect rect = ciRect::Infinite();
        if (r && r->v.size() == 4) rect = {r->v[0], r->v[1], r->v[2], r->v[3]};
        return ciImage::WithKernel("copy", input->Extent().Intersect(rect), {}, {{"inputImage", input}});
    }
    if (name == "CILanczosScaleTransform") {
        const ciRect e = input->Extent();
        const double scale = number("inputScale", 1.0), aspect = number("inputAspectRatio", 1.0);
        if (e.IsInfinite() || scale <= 0 || aspect <= 0) return nullptr;
        const double outW = std::max(1.0, std::round(e.w * scale * aspect));
        const double outH = std::max(1.0, std::round(e.h * scale));
        const double sx = outW / e.w, sy = outH / e.h;
        const ciRect acrossExtent{e.x * sx, e.y, outW, e.h};
        const ciRect acrossPixels = acrossExtent.Integral();
        const ciImageRef across = ciImage::WithKernel(
            lanczos_kernel(sx, acrossPixels.x, int(acrossPixels.w)), acrossExtent,
            {{"uScale", {float(sx)}}, {"uAxis", {1.0f, 0.0f}}, {"uSource", {float(e.x), float(e.w)}}},
            {{"inputImage", input}});
        return ciImage::WithKernel(lanczos_kernel(sy, 0, 0), {e.x * sx, e.y * sy, outW, outH},
                                   {{"uScale", {float(sy)}},
                                    {"uAxis", {0.0f, 1.0f}},
                                    {"uSource", {float(e.y), float(e.h)}},
                                    {"uClamp", {1.0f}}},
                                   {{"inputImage", across}});
    }
    // Every other kernel is named after its filter and takes its inputs as they are.
    ciRect extent = input->Extent();
    std::vector<std::pair<std::string, std::vector<float>>> uniforms;
    std::vector<std::pair<std::string, ciImageRef>> images;
    for (const auto& info : m_info->inputs) {
        const ciValue* v = Value(info.key);
        if (info.className == ciAttr::kClassImage) {
            images.emplace_back(info.key, v ? v->image : nullptr);
            if (v && v->image && (info.key == "inputTargetImage" || info.key == "inputBackgroundImage"))
                extent = extent.Union(v->image->Extent());
        } else if (v && !v->IsNone()) {
            uniforms.emplace_back(info.key, floats_of(*v));
        }
    }
    return ciImage::WithKernel(name, extent, std::move(uniforms), std::move(images));
}
