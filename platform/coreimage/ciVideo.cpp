#include "coreimage/ciVideo.h"

#include <cstring>
#include <vector>

namespace {

const ciColorSpace kSpaces[] = {
    // Generic RGB: the old display primaries with a 1.8 gamma.
    {kciGenericRGB,
     {0.630, 0.340},
     {0.295, 0.605},
     {0.155, 0.077},
     {0.3127, 0.3290},
     ciColorSpace::kPower,
     1.8},
    {"sRGB IEC61966-2.1", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}, ciColorSpace::kSRGB, 0},
    {"HDTV", {0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}, ciColorSpace::kPower, 2.4},
    {"Composite NTSC",
     {0.630, 0.340},
     {0.310, 0.595},
     {0.155, 0.070},
     {0.3127, 0.3290},
     ciColorSpace::kPower,
     2.4},
    {"Composite PAL", {0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}, {0.3127, 0.3290}, ciColorSpace::kPower, 2.4},
};

void Invert(const double m[9], double out[9]) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    const double i = 1.0 / det;
    out[0] = (m[4] * m[8] - m[5] * m[7]) * i;
    out[1] = (m[2] * m[7] - m[1] * m[8]) * i;
    out[2] = (m[1] * m[5] - m[2] * m[4]) * i;
    out[3] = (m[5] * m[6] - m[3] * m[8]) * i;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * i;
    out[5] = (m[2] * m[3] - m[0] * m[5]) * i;
    out[6] = (m[3] * m[7] - m[4] * m[6]) * i;
    out[7] = (m[1] * m[6] - m[0] * m[7]) * i;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * i;
}

void Multiply(const double a[9], const double b[9], double out[9]) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c];
}

// Linear RGB to XYZ: the primaries' XYZ columns scaled so that white maps to the white point.
void ToXYZ(const ciColorSpace& s, double out[9]) {
    const double* xy[3] = {s.red, s.green, s.blue};
    double p[9];
    for (int c = 0; c < 3; ++c) {
        p[c] = xy[c][0] / xy[c][1];
        p[3 + c] = 1.0;
        p[6 + c] = (1.0 - xy[c][0] - xy[c][1]) / xy[c][1];
    }
    const double white[3] = {s.white[0] / s.white[1], 1.0, (1.0 - s.white[0] - s.white[1]) / s.white[1]};
    double inverse[9];
    Invert(p, inverse);
    double k[3];
    for (int r = 0; r < 3; ++r)
        k[r] = inverse[r * 3] * white[0] + inverse[r * 3 + 1] * white[1] + inverse[r * 3 + 2] * white[2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = p[r * 3 + c] * k[c];
}

std::vector<float> Transfer(const ciColorSpace& s) {
    return {float(s.transfer), float(s.exponent)};
}

} // namespace

ciImageRef ciDeinterlace(const ciImageRef& input) {
    if (input == nullptr || input->Extent().IsInfinite()) return nullptr;
    return ciImage::WithKernel("deinterlace", input->Extent(), {}, {{"inputImage", input}});
}

ciImageRef ciDeinterlaceBlend(const ciImageRef& input) {
    if (input == nullptr || input->Extent().IsInfinite()) return nullptr;
    return ciImage::WithKernel("deinterlaceBlend", input->Extent(), {}, {{"inputImage", input}});
}

const ciColorSpace* ciColorSpaceNamed(const std::string& name) {
    for (const ciColorSpace& space : kSpaces)
        if (name == space.name) return &space;
    return nullptr;
}

void ciColorSpaceMatrix(const ciColorSpace& from, const ciColorSpace& to, double matrix[9]) {
    // Both whites are D65 in every space we know, so no adaptation is needed.
    double a[9], b[9], inverse[9];
    ToXYZ(from, a);
    ToXYZ(to, b);
    Invert(b, inverse);
    Multiply(inverse, a, matrix);
}

ciImageRef ciConvertColorSpace(const ciImageRef& input, const ciColorSpace& from, const ciColorSpace& to) {
    if (input == nullptr) return nullptr;
    if (&from == &to || std::strcmp(from.name, to.name) == 0) return input;
    double m[9];
    ciColorSpaceMatrix(from, to, m);
    return ciImage::WithKernel("colorSpace", input->Extent(),
                               {{"uRow0", {float(m[0]), float(m[1]), float(m[2])}},
                                {"uRow1", {float(m[3]), float(m[4]), float(m[5])}},
                                {"uRow2", {float(m[6]), float(m[7]), float(m[8])}},
                                {"uFrom", Transfer(from)},
                                {"uTo", Transfer(to)}},
                               {{"inputImage", input}});
}
