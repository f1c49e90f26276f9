#pragma once

// A small subtitle scene and picture reader for the scene drawing tests.
#include "CByteArray.h"
#include "CString.h"
#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsString.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace Orvelle::Kiv::SubtitleGraphicsTest {

using Color = std::array<uint8_t, 4>;
struct Box {
    double x, y, w, h;
};

class TestString : public CSubtitleGraphicsString {
public:
    TestString(const char* text, double size) : CSubtitleGraphicsString(RObject<CString>(new CString(text))), size(size) {}
    CString* GetFontFamily() const override { return new CString(FontFamily_ProportionalSansSerif); }
    double GetFontSize() const override { return size; }
    int GetFontStyle() const override { return style; }
    double GetFontKerning() const override { return kerning; }
    void GetForegroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override {
        r = foreground[0], g = foreground[1], b = foreground[2], a = foreground[3];
    }
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override {
        r = background[0], g = background[1], b = background[2], a = background[3];
    }
    int GetTextAlignment() const override { return alignment; }
    int GetLineBreak() const override { return lineBreak; }
    int GetTextDirection() const override { return direction; }
    double GetFontOutline(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override {
        r = outline[0], g = outline[1], b = outline[2], a = outline[3];
        return outlineWidth;
    }

    double size;
    double outlineWidth = 0.0;
    Color outline{0, 0, 0, 0};
    int style = 0;
    double kerning = NAN;
    Color foreground{255, 255, 255, 255};
    Color background{0, 0, 0, 0};
    int alignment = 0;
    int lineBreak = 0;
    int direction = 0;
};

class TestBitmap : public CSubtitleGraphicsBitmap {
public:
    TestBitmap(CByteArray* bytes, int width, int stride, int height, Box box)
        : bytes(bytes), width(width), stride(stride), height(height), box(box) {}
    ~TestBitmap() override { ReleaseReference(bytes); }
    void GetBitmap(uint32_t& format, int& w, int& s, int& h, CByteArray*& out) const override {
        format = FourCharCode("BGRA"), w = width, s = stride, h = height, out = AddReference(bytes);
    }
    void GetRectangle(double& x, double& y, double& w, double& h) const override {
        x = box.x, y = box.y, w = box.w, h = box.h;
    }
    CByteArray* bytes;
    int width, stride, height;
    Box box;
};

class TestRegion : public CSubtitleGraphicsRegion {
public:
    TestRegion(Color color, Box box) : color(color), background(box), foreground(box) {}
    ~TestRegion() override {
        for (auto* s : strings) s->Release();
        for (auto* b : bitmaps) b->Release();
    }
    void SetBackground(Color c, Box box) { color = c, background = box; }
    // Holds one more reference to the string.
    void AddString(const RObject<CSubtitleGraphicsString>& string) {
        strings.push_back(AddReference(static_cast<CSubtitleGraphicsString*>(string)));
    }
    int GetStringCount() const override { return static_cast<int>(strings.size()); }
    CSubtitleGraphicsString* GetString(int i) const override { return AddReference(strings.at(i)); }
    CString* GetText() const override { return new CString(""); }
    int GetBitmapCount() const override { return static_cast<int>(bitmaps.size()); }
    CSubtitleGraphicsBitmap* GetBitmap(int i) const override { return AddReference(bitmaps.at(i)); }
    void GetBackgroundRectangle(double& x, double& y, double& w, double& h) const override {
        x = background.x, y = background.y, w = background.w, h = background.h;
    }
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override {
        r = color[0], g = color[1], b = color[2], a = color[3];
    }
    void GetForegroundRectangle(double& x, double& y, double& w, double& h) const override {
        x = foreground.x, y = foreground.y, w = foreground.w, h = foreground.h;
    }
    int GetTextAlignment() const override { return alignment; }
    int GetTextOverflow() const override { return overflow; }
    int GetTextProgression() const override { return progression; }

    Color color;
    Box background, foreground;
    int alignment = 0;
    int overflow = 0;
    int progression = 0;
    std::vector<CSubtitleGraphicsString*> strings; // owned
    std::vector<CSubtitleGraphicsBitmap*> bitmaps; // owned
};

class TestCanvas : public CSubtitleGraphicsCanvas {
public:
    TestCanvas(int width, int height) : width(width), height(height) {}
    ~TestCanvas() override {
        for (auto* r : regions) r->Release();
    }
    // Takes over the reference of a new region, or adds one to a held one.
    void Add(TestRegion* region) { regions.push_back(region); }
    void Add(const RObject<TestRegion>& region) { regions.push_back(AddReference(static_cast<TestRegion*>(region))); }
    void GetDimensions(int& w, int& h) const override { w = width, h = height; }
    int GetRegionCount() const override { return static_cast<int>(regions.size()); }
    CSubtitleGraphicsRegion* GetRegion(int i) const override { return AddReference(regions.at(i)); }
    int width, height;
    std::vector<TestRegion*> regions;
};

struct Bgra {
    // A constructor of its own: not every compiler builds aggregates from parentheses.
    Bgra() = default;
    Bgra(int blue, int green, int red, int alpha) : b(blue), g(green), r(red), a(alpha) {}
    int b = 0, g = 0, r = 0, a = 0;
    bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const Bgra& p) {
    return os << "BGRA(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

// A copy of a drawn picture (premultiplied BGRA).
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;

    static Picture Copy(const unsigned char* data, int stride, int width, int height) {
        Picture p;
        if (data == nullptr) return p;
        p.width = width, p.height = height;
        p.bytes.resize(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) std::memcpy(&p.bytes[static_cast<size_t>(y) * width * 4], data + static_cast<ptrdiff_t>(y) * stride, width * 4);
        return p;
    }
    Bgra At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1, -1};
        const uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    int CountInk(int x, int y, int w, int h) const {
        int n = 0;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col)
                if (At(col, row).a > 0) ++n;
        return n;
    }
    // The bounding box of pixels with alpha above 64; right and bottom exclusive.
    bool InkBounds(int& left, int& top, int& right, int& bottom, int threshold = 64) const {
        left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y).a > threshold) {
                    left = std::min(left, x), right = std::max(right, x + 1);
                    top = std::min(top, y), bottom = std::max(bottom, y + 1);
                }
        return right >= 0;
    }
    // Whether some fully opaque pixel has this colour (within 8).
    bool HasColor(int r, int g, int b) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Bgra p = At(x, y);
                if (p.a == 255 && std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8) return true;
            }
        return false;
    }
    // Opaque pixels of a colour (within 8) in a box.
    int CountColor(int x, int y, int w, int h, int r, int g, int b) const {
        int n = 0;
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col) {
                const Bgra p = At(col, row);
                if (p.a == 255 && std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8 && std::abs(p.b - b) <= 8) ++n;
            }
        return n;
    }
};

} // namespace Orvelle::Kiv::SubtitleGraphicsTest
