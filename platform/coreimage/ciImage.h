#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The image graph of our filter engine. An image is an immutable recipe: a
// texture, a constant colour, or a kernel applied to input images with fixed
// uniform values. Nothing is drawn until a ciContext draws an image; kernels
// work on premultiplied RGBA, in a world whose y axis points up (texture row 0
// is y 0 unless the image is flipped). Outside its extent an image is clear.

struct ciRect {
    double x = 0, y = 0, w = 0, h = 0;

    static ciRect Infinite();
    bool IsInfinite() const;
    bool IsEmpty() const { return w <= 0 || h <= 0; }
    ciRect Intersect(const ciRect& other) const;
    ciRect Union(const ciRect& other) const;
    // The smallest rectangle of whole pixels holding this one.
    ciRect Integral() const;
};

class ciImage;
using ciImageRef = std::shared_ptr<const ciImage>;

// A filter input's value: a number, a vector (positions, rectangles, colours,
// transforms), an image, or nothing.
struct ciValue {
    enum Kind { kNone, kNumber, kVector, kImage };
    Kind kind = kNone;
    std::vector<double> v;
    ciImageRef image;

    static ciValue Number(double n) { return {kNumber, {n}, nullptr}; }
    static ciValue Vector(std::vector<double> values) { return {kVector, std::move(values), nullptr}; }
    static ciValue Image(ciImageRef i) { return {i ? kImage : kNone, {}, std::move(i)}; }
    bool IsNone() const { return kind == kNone; }
};

class ciImage {
public:
    enum Kind { kTexture, kColor, kKernel };

    // A rectangle texture of that size; flipped: texture row 0 is the top.
    static ciImageRef WithTexture(unsigned texture, int width, int height, bool flipped);
    // An image of one premultiplied colour everywhere.
    static ciImageRef WithColor(float r, float g, float b, float a);
    // A kernel over inputs, covering extent.
    static ciImageRef WithKernel(std::string kernel, const ciRect& extent,
                                 std::vector<std::pair<std::string, std::vector<float>>> uniforms,
                                 std::vector<std::pair<std::string, ciImageRef>> images);

    Kind GetKind() const { return m_kind; }
    const ciRect& Extent() const { return m_extent; }
    unsigned Texture() const { return m_texture; }
    bool Flipped() const { return m_flipped; }
    const float* Color() const { return m_color; }
    const std::string& Kernel() const { return m_kernel; }
    const std::vector<std::pair<std::string, std::vector<float>>>& Uniforms() const { return m_uniforms; }
    const std::vector<std::pair<std::string, ciImageRef>>& Images() const { return m_images; }

private:
    Kind m_kind = kTexture;
    ciRect m_extent;
    unsigned m_texture = 0;
    bool m_flipped = false;
    float m_color[4] = {0, 0, 0, 0};
    std::string m_kernel;
    std::vector<std::pair<std::string, std::vector<float>>> m_uniforms;
    std::vector<std::pair<std::string, ciImageRef>> m_images;
};
