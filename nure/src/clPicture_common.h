#pragma once

#include "zColor.h"
#include "zPoint.h"
#include "zRect.h"
#include "zString.h"

class clDrawContext;
class clFont;
class clPicture;
class zBuffer;
class zCritical;

// The picture interface and the code every platform shares. Pixels are 32-bit
// little-endian words 0xAARRGGBB (bytes blue, green, red, alpha), rows top
// first; drawing stores premultiplied colour. Results: 0, or -1 (or the
// failing call's negative result).
class clPicture_common {
public:
    // Justification flags (the font's).
    enum : int {
        kJustLeft = 0x01,
        kJustTop = 0x02,
        kJustRight = 0x04,
        kJustBottom = 0x08,
        kJustHCenter = 0x10,
        kJustVCenter = 0x20,
    };
    // Most slices a rubber image is cut into.
    static constexpr int kMaxRubberSlices = 9;

    clPicture_common();
    clPicture_common(const clPicture_common&) = delete;
    clPicture_common& operator=(const clPicture_common&) = delete;

    virtual int ReadFromFile(const char* path) = 0;
    virtual int WriteToFile(const char* path, unsigned unused = 0) = 0;
    virtual int GetBounds(int* width, int* height) = 0;
    virtual int Width() = 0;
    virtual int Height() = 0;
    // A picture of width x height points at `scale` pixels a point, over the
    // caller's pixels or (null) a zeroed block of its own; rowBytes 0 means
    // width * 4 * scale.
    virtual int Create(int width, int height, int rowBytes, void* pixels, float scale) = 0;
    virtual int CreateFromPictureWithDropShadow(clPicture& source, zColor& background, float offset,
                                                float blur) = 0;
    virtual int LockPixels(unsigned** pixels, unsigned* rowBytes) = 0;
    virtual int UnlockPixels() = 0;
    virtual int DrawString(const char* text, int length, const clFont& font, const zPoint& at,
                           const zRect* clip, const zRect* box, bool unused, bool wrap, bool noSmoothing) = 0;
    virtual int DrawPicture(clPicture* source, const zRect& rect, float unused) = 0;
    virtual int CalculateStringSize(const char* text, const clFont& font, zRect& bounds, int wrapWidth,
                                    int wrapHeight) = 0;
    virtual int DrawColor(const zColor& colour, const zRect& rect, bool shadow) = 0;
    virtual clDrawContext* BorrowDrawContext() = 0;
    virtual void ReturnDrawContext(clDrawContext* context) = 0;
    virtual ~clPicture_common();
    // The pixel size of the pixel store (0 x 0 without one): -1 without one.
    virtual int GetPixelSize(int* width, int* height) = 0;

    // This picture becomes a copy of the source's pixels (same points, scale and rows).
    int Copy(clPicture_common& source);
    // The pixels into `buffer` (rowBytes x pixel height, 32-byte aligned): 0
    // and the row bytes, or -1 and 0.
    int ToPixelBuffer(zBuffer& buffer, unsigned* rowBytes);
    // Shifts hue (degrees), saturation and value (percent) of every coloured
    // pixel in place; grey and all-zero pixels stay. `fourth` has no effect.
    int AdjustHSV(float hue, float saturation, float value, float fourth = 0);

    // The name a picture provider caches the picture under ("" when unset).
    void SetUniqueID(const char* id);
    const char* UniqueID() const { return fUniqueID.Str(); }
    float Scale() const { return fScale; }

    // Places a width x height block in the box by the justification flags.
    static void do_justification(int flags, zPoint& point, const zRect& box, int width, int height);
    // Cuts the picture for drawing stretched into `box` (inclusive
    // rectangles): direction 'v' stretches the middle row, 'h' the middle
    // column, 'c' both (nine slices); mode 'c' stretches the middle, 'e' the
    // edges. False (and no slices) when the picture cannot be cut so.
    bool buildRubberImageRects(const zRect& box, int direction, int mode, zRect* sources, zRect* destinations,
                               int* count);

protected:
    zString fUniqueID;
    float fScale = 1.0f;
    zCritical* fCritical;
};
