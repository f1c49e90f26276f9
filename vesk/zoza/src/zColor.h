#pragma once

// Colour of four bytes, red, green, blue and alpha in that order in memory.
// The packed forms name their bytes from the most significant one down.
class zColor {
public:
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;

    // Opaque black.
    zColor() = default;
    zColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255)
        : red(r), green(g), blue(b), alpha(a) {}
    // From 0xRRGGBBAA.
    explicit zColor(unsigned rgba) { SetRGBA(rgba); }
    zColor(const zColor& other) = default;
    zColor& operator=(const zColor& other) = default;
    bool operator==(const zColor& other) const = default;

    void Set(unsigned char r, unsigned char g, unsigned char b, unsigned char a);

    unsigned RGBA() const;
    unsigned ARGB() const;
    unsigned ABGR() const;
    unsigned BGRA() const;
    // The bytes in memory order read as one little-endian word (0xAABBGGRR).
    unsigned PlatformUInt32() const;
    // The setters answer the value they were given.
    unsigned SetRGBA(unsigned v);
    unsigned SetARGB(unsigned v);
    unsigned SetABGR(unsigned v);
    unsigned SetBGRA(unsigned v);

    // alpha * mean(red, green, blue), from 0 to 1.
    float Brightness() const;
    // Hue in degrees, saturation and value from 0 to 1.
    void GetHSV(float& hue, float& saturation, float& value) const;
    // Alpha is left as it is.
    void SetHSV(float hue, float saturation, float value);
    void Print() const;
};
