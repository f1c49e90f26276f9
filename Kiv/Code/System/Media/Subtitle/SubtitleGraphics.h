#pragma once

#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CString;
class CSubtitleGraphicsBitmap;
class CSubtitleGraphicsRegion;
class CSubtitleGraphicsString;

// A format-neutral subtitle scene: a canvas of a fixed pixel size holding
// regions, each with text strings and ready-made bitmaps. Coordinates are
// canvas pixels, origin top-left, y downwards; colours are 8-bit red, green,
// blue and alpha (255 opaque). Getters that hand out objects add a reference
// for the caller.
class CSubtitleGraphicsCanvas : public CObject {
public:
    CSubtitleGraphicsCanvas() : CObject(0) {}

    virtual void GetDimensions(int& width, int& height) const = 0;
    virtual int GetRegionCount() const = 0;
    virtual CSubtitleGraphicsRegion* GetRegion(int index) const = 0;
};

// One box of a scene.
class CSubtitleGraphicsRegion : public CObject {
public:
    CSubtitleGraphicsRegion() : CObject(0) {}

    virtual int GetStringCount() const = 0;
    virtual CSubtitleGraphicsString* GetString(int index) const = 0;
    // The region's plain text, for extraction rather than drawing.
    virtual CString* GetText() const = 0;
    virtual int GetBitmapCount() const = 0;
    virtual CSubtitleGraphicsBitmap* GetBitmap(int index) const = 0;
    // The box filled with the background colour.
    virtual void GetBackgroundRectangle(double& x, double& y, double& width, double& height) const = 0;
    virtual void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const = 0;
    // The box text is laid out in.
    virtual void GetForegroundRectangle(double& x, double& y, double& width, double& height) const = 0;
    // 0 horizontal lines top to bottom; 1 vertical lines right to left; 2 left to right.
    virtual int GetTextProgression() const { return 0; }
    // 0 top-left, 1 bottom-right, 2 centred.
    virtual int GetTextAlignment() const { return 0; }
    // Whether text may grow beyond the foreground rectangle.
    virtual int GetTextOverflow() const { return 0; }
};

// A ready-made picture placed in a region, scaled to its rectangle. The
// bytes are 8-bit BGRA with straight alpha.
class CSubtitleGraphicsBitmap : public CObject {
public:
    CSubtitleGraphicsBitmap() : CObject(0) {}

    // The base leaves the out-parameters alone.
    virtual void GetBitmap(uint32_t& /*format*/, int& /*width*/, int& /*stride*/, int& /*height*/,
                           CByteArray*& /*bytes*/) const {}
    virtual void GetRectangle(double& /*x*/, double& /*y*/, double& /*width*/, double& /*height*/) const {}
};

} // namespace Orvelle::Kiv
