#include "coreimage/ciKernels.h"

#include <cstring>

namespace {

// Position along a direction, measured from where the rectangle begins in
// that direction, and the rectangle's length along it.
#define SWEEP                                                                                                \
    "vec2 sweep(vec2 p, vec4 r, float angle) {\n"                                                            \
    "  vec2 d = vec2(cos(angle), sin(angle));\n"                                                             \
    "  float c0 = dot(r.xy, d), c1 = dot(r.xy + vec2(r.z, 0.0), d);\n"                                       \
    "  float c2 = dot(r.xy + vec2(0.0, r.w), d), c3 = dot(r.xy + r.zw, d);\n"                                \
    "  float lo = min(min(c0, c1), min(c2, c3)), hi = max(max(c0, c1), max(c2, c3));\n"                      \
    "  return vec2(dot(p, d) - lo, hi - lo);\n"                                                              \
    "}\n"

// A page rolled onto a cylinder of radius R whose axis moves across the
// extent; the part still flat shows inputImage, the back of the rolled part
// inputBacksideImage, what the page uncovers inputTargetImage. 'gap' is the
// distance of an uncovered point from the rolled page.
#define CURL                                                                                                 \
    "uniform vec4 inputExtent; uniform float inputTime, inputAngle, inputRadius;\n" SWEEP                    \
    "vec4 curl(vec2 p, out float gap) {\n"                                                                   \
    "  const float pi = 3.14159265;\n"                                                                       \
    "  vec2 d = vec2(cos(inputAngle), sin(inputAngle));\n"                                                   \
    "  vec2 s = sweep(p, inputExtent, inputAngle);\n"                                                        \
    "  float R = max(inputRadius, 0.01), L = s.y, x = s.x;\n"                                                \
    "  float f = clamp(inputTime, 0.0, 1.0) * (L + pi * R);\n"                                               \
    "  vec2 start = p - d * x;\n"                                                                            \
    "  gap = 1e9;\n"                                                                                         \
    "  if (x > f) {\n"                                                                                       \
    "    float back = f - pi * R - (x - f);\n"                                                               \
    "    if (back >= 0.0 && back <= L) return img_inputBacksideImage(start + d * back) * shade(pi);\n"       \
    "    return img_inputImage(p);\n"                                                                        \
    "  }\n"                                                                                                  \
    "  if (x >= f - R) {\n"                                                                                  \
    "    float low = asin(clamp((f - x) / R, 0.0, 1.0)), high = pi - low;\n"                                 \
    "    float sh = f - R * high, sl = f - R * low;\n"                                                       \
    "    if (sh >= 0.0 && sh <= L) return img_inputBacksideImage(start + d * sh) * shade(high);\n"           \
    "    if (sl >= 0.0 && sl <= L) return img_inputImage(start + d * sl) * shade(low);\n"                    \
    "  }\n"                                                                                                  \
    "  if (f > 0.0 && f - pi * R < L) gap = (f - R) - x;\n"                                                  \
    "  return img_inputTargetImage(p);\n"                                                                    \
    "}\n"

const ciKernelSource kKernels[] = {
    {"copy", "inputImage", "vec4 kernel(vec2 p) { return img_inputImage(p); }\n"},
    {"transform", "inputImage",
     "uniform vec3 uInvX, uInvY;\n"
     "vec4 kernel(vec2 p) {\n"
     "  vec3 h = vec3(p, 1.0);\n"
     "  return img_inputImage(vec2(dot(uInvX, h), dot(uInvY, h)));\n"
     "}\n"},
    // One axis of a separable Lanczos (three lobes) resampling; when shrinking,
    // the window widens by the inverse of the scale so that every source pixel
    // counts. Source pixels beyond the edge repeat the edge. kTaps, the window
    // in source pixels, is fixed per program so the loop can be unrolled. The
    // second axis (uClamp) brings the ringing back into range, as any 8-bit
    // result would be.
    {"lanczos", "inputImage",
     "uniform float uScale, uClamp; uniform vec2 uAxis; uniform vec2 uSource;\n"
     "float lanczos3(float x) {\n"
     "  x = abs(x);\n"
     "  if (x < 1e-5) return 1.0;\n"
     "  if (x >= 3.0) return 0.0;\n"
     "  float px = 3.14159265 * x;\n"
     "  return 3.0 * sin(px) * sin(px / 3.0) / (px * px);\n"
     "}\n"
     "vec4 kernel(vec2 p) {\n"
     "  float f = max(1.0, 1.0 / uScale);\n"
     "  float c = dot(p, uAxis) / uScale;\n"
     "  vec2 across = p - uAxis * dot(p, uAxis);\n"
     "  float first = floor(c - 3.0 * f), last = ceil(c + 3.0 * f);\n"
     "  vec4 sum = vec4(0.0); float total = 0.0;\n"
     "  for (int k = 0; k < kTaps; ++k) {\n"
     "    float i = first + float(k);\n"
     "    float w = i <= last ? lanczos3((i + 0.5 - c) / f) : 0.0;\n"
     "    float s = clamp(i, uSource.x, uSource.x + uSource.y - 1.0) + 0.5;\n"
     "    sum += w * img_inside_inputImage(across + uAxis * s);\n"
     "    total += w;\n"
     "  }\n"
     "  vec4 result = sum / total;\n"
     // Every tap lies inside the source along the axis; a row (or column)
     // outside it across reads clear at every tap, which sums to clear.
     "  float a = dot(p - inputImage_r.xy, vec2(1.0) - uAxis);\n"
     "  if (a < 0.0 || a >= dot(inputImage_r.zw, vec2(1.0) - uAxis)) result = vec4(0.0);\n"
     "  if (uClamp > 0.5) {\n"
     "    result = clamp(result, 0.0, 1.0);\n"
     "    result.rgb = min(result.rgb, vec3(result.a));\n"
     "  }\n"
     "  return result;\n"
     "}\n"},
    {"CIDissolveTransition", "inputImage,inputTargetImage",
     "uniform float inputTime;\n"
     "vec4 kernel(vec2 p) {\n"
     "  return mix(img_inputImage(p), img_inputTargetImage(p), clamp(inputTime, 0.0, 1.0));\n"
     "}\n"},
    {"CISwipeTransition", "inputImage,inputTargetImage",
     "uniform vec4 inputExtent, inputColor; uniform float inputTime, inputAngle, inputWidth, "
     "inputOpacity;\n" SWEEP "vec4 kernel(vec2 p) {\n"
     "  vec2 s = sweep(p, inputExtent, inputAngle);\n"
     "  float w = max(inputWidth, 0.1);\n"
     "  float edge = -0.5 * w + clamp(inputTime, 0.0, 1.0) * (s.y + w);\n"
     "  vec4 a = img_inputImage(p), b = img_inputTargetImage(p);\n"
     "  if (s.x <= edge - 0.5 * w) return b;\n"
     "  if (s.x >= edge + 0.5 * w) return a;\n"
     "  vec4 band = mix(a, b, (edge + 0.5 * w - s.x) / w);\n"
     "  vec4 colour = vec4(inputColor.rgb * inputColor.a, inputColor.a);\n"
     "  return mix(band, colour, clamp(inputOpacity, 0.0, 1.0));\n"
     "}\n"},
    {"CICopyMachineTransition", "inputImage,inputTargetImage",
     "uniform vec4 inputExtent, inputColor; uniform float inputTime, inputAngle, inputWidth, "
     "inputOpacity;\n" SWEEP "vec4 kernel(vec2 p) {\n"
     "  vec2 s = sweep(p, inputExtent, inputAngle);\n"
     "  float w = max(inputWidth, 0.1);\n"
     "  float edge = -0.5 * w + clamp(inputTime, 0.0, 1.0) * (s.y + w);\n"
     "  vec4 base = s.x < edge ? img_inputTargetImage(p) : img_inputImage(p);\n"
     "  float light = 1.0 - abs(s.x - edge) / (0.5 * w);\n"
     "  if (light <= 0.0) return base;\n"
     "  vec4 colour = vec4(inputColor.rgb * inputColor.a, inputColor.a);\n"
     "  return mix(base, colour, clamp(inputOpacity * light, 0.0, 1.0));\n"
     "}\n"},
    {"CIBarsSwipeTransition", "inputImage,inputTargetImage",
     "uniform vec4 uExtent; uniform float inputAngle, inputWidth, inputBarOffset, inputTime;\n" SWEEP
     "vec4 kernel(vec2 p) {\n"
     "  vec2 d = vec2(cos(inputAngle), sin(inputAngle));\n"
     "  float bar = floor(dot(p, vec2(-d.y, d.x)) / max(inputWidth, 1.0));\n"
     "  float lag = mod(bar, 2.0) * max(inputBarOffset, 0.0);\n"
     "  vec2 s = sweep(p, uExtent, inputAngle);\n"
     "  float edge = clamp(inputTime, 0.0, 1.0) * (s.y + max(inputBarOffset, 0.0)) - lag;\n"
     "  return s.x < edge ? img_inputTargetImage(p) : img_inputImage(p);\n"
     "}\n"},
    {"CIModTransition", "inputImage,inputTargetImage",
     "uniform vec2 inputCenter; uniform float inputTime, inputAngle, inputRadius, inputCompression;\n"
     "vec4 kernel(vec2 p) {\n"
     "  vec2 q = p - inputCenter;\n"
     "  float c = cos(inputAngle), s = sin(inputAngle);\n"
     "  q = vec2(c * q.x - s * q.y, s * q.x + c * q.y);\n"
     "  float v = fract(q.x / max(inputRadius, 1.0) + 0.5 * sin(6.2831853 * q.y / max(inputCompression, "
     "1.0)));\n"
     "  return v < clamp(inputTime, 0.0, 1.0) ? img_inputTargetImage(p) : img_inputImage(p);\n"
     "}\n"},
    {"CIDisintegrateWithMaskTransition", "inputImage,inputTargetImage,inputMaskImage",
     "uniform float inputTime, inputShadowRadius, inputShadowDensity; uniform vec2 inputShadowOffset;\n"
     "float mask(vec2 p) { return dot(img_inputMaskImage(p).rgb, vec3(0.299, 0.587, 0.114)); }\n"
     "vec4 kernel(vec2 p) {\n"
     "  float t = clamp(inputTime, 0.0, 1.0);\n"
     "  if (t < 1.0 && mask(p) >= t) return img_inputImage(p);\n"
     "  float caster = mask(p - inputShadowOffset);\n"
     "  float shade = 0.0;\n"
     "  if (t < 1.0 && caster >= t)\n"
     "    shade = inputShadowDensity * clamp(1.0 - (caster - t) * 255.0 / max(inputShadowRadius, 1.0), 0.0, "
     "1.0);\n"
     "  return img_inputTargetImage(p) * (1.0 - shade);\n"
     "}\n"},
    {"CIFlashTransition", "inputImage,inputTargetImage",
     "uniform vec2 inputCenter; uniform vec4 inputExtent, inputColor;\n"
     "uniform float inputTime, inputMaxStriationRadius, inputStriationStrength, inputStriationContrast,\n"
     "  inputFadeThreshold;\n"
     "vec4 kernel(vec2 p) {\n"
     "  float t = clamp(inputTime, 0.0, 1.0), th = clamp(inputFadeThreshold, 0.01, 0.99);\n"
     "  vec4 a = img_inputImage(p), b = img_inputTargetImage(p);\n"
     "  vec4 base = t < th ? a : mix(a, b, (t - th) / (1.0 - th));\n"
     "  float k = t < th ? t / th : (1.0 - t) / (1.0 - th);\n"
     "  vec2 q = p - inputCenter;\n"
     "  float r = length(q) / max(length(inputExtent.zw), 1.0);\n"
     "  float rays = 1.0 + inputStriationStrength * pow(abs(sin(12.0 * atan(q.y, q.x + 1e-6))),\n"
     "                                                  max(inputStriationContrast, 0.01));\n"
     "  float glow = clamp(k * rays * (1.0 - r / max(inputMaxStriationRadius * k, 1e-3)), 0.0, 1.0);\n"
     "  float alpha = max(base.a, glow * inputColor.a);\n"
     "  return vec4(min(base.rgb + inputColor.rgb * inputColor.a * glow, vec3(alpha)), alpha);\n"
     "}\n"},
    {"CIRippleTransition", "inputImage,inputTargetImage,inputShadingImage",
     "uniform vec2 inputCenter; uniform vec4 inputExtent; uniform float inputTime, inputWidth, inputScale;\n"
     "vec4 kernel(vec2 p) {\n"
     "  vec2 q = p - inputCenter; float r = length(q);\n"
     "  vec2 e0 = inputExtent.xy - inputCenter, e1 = inputExtent.xy + inputExtent.zw - inputCenter;\n"
     "  float far = length(max(abs(e0), abs(e1)));\n"
     "  float w = max(inputWidth, 1.0);\n"
     "  float R = -w + clamp(inputTime, 0.0, 1.0) * (far + 2.0 * w);\n"
     "  if (r < R - 0.5 * w) return img_inputTargetImage(p);\n"
     "  if (r > R + 0.5 * w) return img_inputImage(p);\n"
     "  float x = (r - R) / (0.5 * w);\n"
     "  vec2 src = p + (r > 0.0 ? q / r : vec2(0.0)) * sin(3.14159265 * x) * inputScale * 0.2;\n"
     "  vec4 c = mix(img_inputTargetImage(src), img_inputImage(src), 0.5 * (x + 1.0));\n"
     "  vec4 sr = inputShadingImage_r;\n"
     "  vec4 light = img_inputShadingImage(sr.xy + vec2((0.5 * x + 0.5) * sr.z, 0.5 * sr.w));\n"
     "  c.rgb = clamp(c.rgb + (light.rgb - 0.5 * light.a) * 0.6 * c.a, vec3(0.0), vec3(c.a));\n"
     "  return c;\n"
     "}\n"},
    {"CIPageCurlTransition", "inputImage,inputTargetImage,inputBacksideImage,inputShadingImage",
     "float shade(float a) {\n"
     "  vec4 r = inputShadingImage_r;\n"
     "  if (r.z > 0.0) {\n"
     "    vec4 s = img_inputShadingImage(r.xy + vec2(a / 3.14159265 * (r.z - 1.0) + 0.5, 0.5 * r.w));\n"
     "    return 0.5 + dot(s.rgb, vec3(0.299, 0.587, 0.114));\n"
     "  }\n"
     "  return 0.75 + 0.25 * abs(cos(a));\n"
     "}\n" CURL "vec4 kernel(vec2 p) { float gap; return curl(p, gap); }\n"},
    {"CIPageCurlWithShadowTransition", "inputImage,inputTargetImage,inputBacksideImage",
     "uniform float inputShadowSize, inputShadowAmount;\n"
     "float shade(float a) { return 0.75 + 0.25 * abs(cos(a)); }\n" CURL "vec4 kernel(vec2 p) {\n"
     "  float gap;\n"
     "  vec4 c = curl(p, gap);\n"
     "  if (gap < 1e8 && gap >= 0.0) {\n"
     "    float reach = max(inputShadowSize * max(inputRadius, 0.01) * 2.0, 1.0);\n"
     "    c *= 1.0 - clamp(inputShadowAmount, 0.0, 1.0) * exp(-gap / reach);\n"
     "  }\n"
     "  return c;\n"
     "}\n"},
    // Saturation around the luma of the colour, then brightness as an offset,
    // then contrast around mid grey, on unpremultiplied colour.
    {"CIColorControls", "inputImage",
     "uniform float inputSaturation, inputBrightness, inputContrast;\n"
     "vec4 kernel(vec2 p) {\n"
     "  vec4 c = img_inputImage(p);\n"
     "  if (c.a <= 0.0) return vec4(0.0);\n"
     "  vec3 rgb = c.rgb / c.a;\n"
     "  rgb = mix(vec3(dot(rgb, vec3(0.2125, 0.7154, 0.0721))), rgb, inputSaturation);\n"
     "  rgb = (rgb + inputBrightness - 0.5) * inputContrast + 0.5;\n"
     "  return vec4(clamp(rgb, 0.0, 1.0) * c.a, c.a);\n"
     "}\n"},
    {"CIColorInvert", "inputImage",
     "vec4 kernel(vec2 p) { vec4 c = img_inputImage(p); return vec4(c.a - c.rgb, c.a); }\n"},
    {"CISepiaTone", "inputImage",
     "uniform float inputIntensity;\n"
     "vec4 kernel(vec2 p) {\n"
     "  vec4 c = img_inputImage(p);\n"
     "  float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));\n"
     "  vec3 sepia = min(l * vec3(1.07, 0.74, 0.43), vec3(c.a));\n"
     "  return vec4(mix(c.rgb, sepia, clamp(inputIntensity, 0.0, 1.0)), c.a);\n"
     "}\n"},
    {"CISourceOverCompositing", "inputImage,inputBackgroundImage",
     "vec4 kernel(vec2 p) { vec4 s = img_inputImage(p); return s + img_inputBackgroundImage(p) * (1.0 - "
     "s.a); }\n"},
    // Rows are world rows; the kept field is the rows whose parity equals the field.
    {"CIDeinterlaceLineDouble", "inputImage",
     "uniform vec4 uExtent; uniform float inputField;\n"
     "vec4 kernel(vec2 p) {\n"
     "  float row = floor(p.y - uExtent.y), field = inputField > 0.5 ? 1.0 : 0.0;\n"
     "  if (mod(row, 2.0) == field) return img_inputImage(p);\n"
     "  float from = field == 0.0 ? row - 1.0 : row + 1.0;\n"
     "  if (from < 0.0 || from > uExtent.w - 1.0) from = field == 0.0 ? row + 1.0 : row - 1.0;\n"
     "  return img_inputImage(vec2(p.x, uExtent.y + from + 0.5));\n"
     "}\n"},
    {"CIDeinterlaceBlend", "inputImage",
     "uniform vec4 uExtent; uniform float inputField;\n"
     "vec4 kernel(vec2 p) {\n"
     "  float row = floor(p.y - uExtent.y), field = inputField > 0.5 ? 1.0 : 0.0;\n"
     "  if (mod(row, 2.0) == field) return img_inputImage(p);\n"
     "  float below = max(row - 1.0, 0.0), above = min(row + 1.0, uExtent.w - 1.0);\n"
     "  if (mod(below, 2.0) != field) below = above;\n"
     "  if (mod(above, 2.0) != field) above = below;\n"
     "  return 0.5 * (img_inputImage(vec2(p.x, uExtent.y + below + 0.5)) +\n"
     "                img_inputImage(vec2(p.x, uExtent.y + above + 0.5)));\n"
     "}\n"},
    // The video processors' single-rate deinterlacers, over the input's
    // extent; rows past the edges are the edge rows. "deinterlace": each pixel
    // the mean of itself and the one a row up. "deinterlaceBlend": a quarter
    // of the rows either side and half the row itself, the first and last
    // rows kept.
    {"deinterlace", "inputImage",
     "uniform vec4 uExtent;\n"
     "vec4 kernel(vec2 p) {\n"
     "  float row = floor(p.y - uExtent.y);\n"
     "  float up = min(row + 1.0, uExtent.w - 1.0);\n"
     "  return 0.5 * (img_inputImage(p) + img_inputImage(vec2(p.x, uExtent.y + up + 0.5)));\n"
     "}\n"},
    {"deinterlaceBlend", "inputImage",
     "uniform vec4 uExtent;\n"
     "vec4 kernel(vec2 p) {\n"
     "  float row = floor(p.y - uExtent.y);\n"
     "  vec4 here = img_inputImage(p);\n"
     "  if (row < 0.5 || row > uExtent.w - 1.5) return here;\n"
     "  return 0.5 * here + 0.25 * (img_inputImage(vec2(p.x, p.y - 1.0)) + img_inputImage(vec2(p.x, p.y + "
     "1.0)));\n"
     "}\n"},
    // From one RGB colour space to another on unpremultiplied colour: the
    // source's transfer undone, the primaries' matrix, the destination's
    // transfer. A transfer is (kind, exponent): kind 0 a plain power, 1 the
    // sRGB curve.
    {"colorSpace", "inputImage",
     "uniform vec3 uRow0, uRow1, uRow2; uniform vec2 uFrom, uTo;\n"
     "float decode(float v, vec2 t) {\n"
     "  v = clamp(v, 0.0, 1.0);\n"
     "  if (t.x > 0.5) return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);\n"
     "  return pow(v, t.y);\n"
     "}\n"
     "float encode(float v, vec2 t) {\n"
     "  v = clamp(v, 0.0, 1.0);\n"
     "  if (t.x > 0.5) return v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1.0 / 2.4) - 0.055;\n"
     "  return pow(v, 1.0 / t.y);\n"
     "}\n"
     "vec4 kernel(vec2 p) {\n"
     "  vec4 c = img_inputImage(p);\n"
     "  if (c.a <= 0.0) return vec4(0.0);\n"
     "  vec3 linear = vec3(decode(c.r / c.a, uFrom), decode(c.g / c.a, uFrom), decode(c.b / c.a, uFrom));\n"
     "  vec3 mapped = vec3(dot(uRow0, linear), dot(uRow1, linear), dot(uRow2, linear));\n"
     "  vec3 encoded = vec3(encode(mapped.r, uTo), encode(mapped.g, uTo), encode(mapped.b, uTo));\n"
     "  return vec4(encoded * c.a, c.a);\n"
     "}\n"},
};

} // namespace

const ciKernelSource* ciFindKernel(const std::string& name) {
    for (const auto& k : kKernels)
        if (name == k.name) return &k;
    return nullptr;
}
