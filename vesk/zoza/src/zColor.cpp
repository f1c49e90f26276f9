#include "zColor.h"

#include <cmath>

namespace {

// Bytes are named from the most significant one down.
unsigned pack(unsigned char b3, unsigned char b2, unsigned char b1, unsigned char b0) {
    return (unsigned(b3) << 24) | (unsigned(b2) << 16) | (unsigned(b1) << 8) | unsigned(b0);
}

unsigned char byte_of(unsigned v, int shift) {
    return static_cast<unsigned char>((v >> shift) & 0xFF);
}

// A component of 0..1 as a byte; values outside that range (or NaN) are clamped,
// a float out of range must not reach the integer conversion.
unsigned char component_byte(float c) {
    const float scaled = c * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= 255.0f) return 255;
    return static_cast<unsigned char>(scaled);
}

} // namespace

void zColor::Set(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    red = r;
    green = g;
    blue = b;
    alpha = a;
}

unsigned zColor::RGBA() const {
    return pack(red, green, blue, alpha);
}
unsigned zColor::ARGB() const {
    return pack(alpha, red, green, blue);
}
unsigned zColor::ABGR() const {
    return pack(alpha, blue, green, red);
}
unsigned zColor::BGRA() const {
    return pack(blue, green, red, alpha);
}
unsigned zColor::PlatformUInt32() const {
    return ABGR();
}

unsigned zColor::SetRGBA(unsigned v) {
    Set(byte_of(v, 24), byte_of(v, 16), byte_of(v, 8), byte_of(v, 0));
    return v;
}

unsigned zColor::SetARGB(unsigned v) {
    Set(byte_of(v, 16), byte_of(v, 8), byte_of(v, 0), byte_of(v, 24));
    return v;
}

unsigned zColor::SetABGR(unsigned v) {
    Set(byte_of(v, 0), byte_of(v, 8), byte_of(v, 16), byte_of(v, 24));
    return v;
}

unsigned zColor::SetBGRA(unsigned v) {
    Set(byte_of(v, 8), byte_of(v, 16), byte_of(v, 24), byte_of(v, 0));
    return v;
}

float zColor::Brightness() const {
    return float(alpha) * ((float(red) + float(green) + float(blue)) / 765.0f) / 255.0f;
}

void zColor::GetHSV(float& hue, float& saturation, float& value) const {
    const float r = red / 255.0f;
    const float g = green / 255.0f;
    const float b = blue / 255.0f;
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    value = mx;
    if (mx == mn) {
        // Greys answer a value of 0 or 1 only; the colour pickers are built on it.
        hue = 0.0f;
        saturation = 0.0f;
        value = r >= 0.5f ? 1.0f : 0.0f;
        return;
    }
    const float d = mx - mn;
    if (mn == r)
        hue = 3.0f - (g - b) / d;
    else if (mn == g)
        hue = 5.0f - (b - r) / d;
    else
        hue = 1.0f - (r - g) / d;
    saturation = d / mx;
    if (hue > 0.0f) hue *= 60.0f;
}

void zColor::SetHSV(float hue, float saturation, float value) {
    float h = hue;
    if (h > 0.0f) h /= 60.0f;
    // Only the six sectors (and 6 itself, the wrap to red) give a colour; anything
    // else, NaN included, is black without letting the float reach an int.
    int i = -1;
    if (h >= 0.0f && h < 7.0f) i = static_cast<int>(std::floor(h));
    float f = h - float(i);
    if (i % 2 == 0) f = 1.0f - f;
    const float m = value * (1.0f - saturation);
    const float n = value * (1.0f - saturation * f);
    float r = 0.0f, g = 0.0f, b = 0.0f;
    switch (i) {
    case 0:
    case 6:
        r = value, g = n, b = m;
        break;
    case 1:
        r = n, g = value, b = m;
        break;
    case 2:
        r = m, g = value, b = n;
        break;
    case 3:
        r = m, g = n, b = value;
        break;
    case 4:
        r = n, g = m, b = value;
        break;
    case 5:
        r = value, g = m, b = n;
        break;
    default:
        break;
    }
    red = component_byte(r);
    green = component_byte(g);
    blue = component_byte(b);
}

// Kept for callers that dump values while debugging; prints nothing.
void zColor::Print() const {}
