#pragma once

#include "Media/Subtitle/SubtitleGraphics.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CByteArray;
class CDvbSubtitleColorDefinition;
class CDvbSubtitleDisplayDefinition;
class CDvbSubtitleGraphicsBitmap;
class CDvbSubtitleGraphicsCanvas;
class CDvbSubtitleGraphicsRegion;
class CDvbSubtitleObjectData;
class CDvbSubtitlePageComposition;
class CDvbSubtitleProperties;
class CDvbSubtitleRegionComposition;
class CMpeg2DvbSubtitleDisplaySet;

// A decoded object placed in a region: 'BGRA' words, row after row, shared
// between copies.
class CDvbSubtitleGraphicsBitmap : public CSubtitleGraphicsBitmap {
public:
    CDvbSubtitleGraphicsBitmap(CDvbSubtitleGraphicsCanvas* canvas, CDvbSubtitleGraphicsRegion* region);
    ~CDvbSubtitleGraphicsBitmap() override;

    void GetBitmap(uint32_t& format, int& width, int& stride, int& height, CByteArray*& bytes) const override;
    void GetRectangle(double& x, double& y, double& width, double& height) const override;

    // Decodes the object at the region's depth and colours and places it.
    int SetObjectData(CDvbSubtitleObjectData* object);
    CDvbSubtitleGraphicsBitmap* Copy(CDvbSubtitleGraphicsCanvas* canvas,
                                     CDvbSubtitleGraphicsRegion* region) const;

private:
    CDvbSubtitleGraphicsCanvas* canvas;
    CDvbSubtitleGraphicsRegion* region;
    int width = 0, height = 0;
    CByteArray* pixels = nullptr;
    double x = 0, y = 0, w = 0, h = 0;
};

// One region of the page: its current composition, colours and bitmaps.
class CDvbSubtitleGraphicsRegion : public CSubtitleGraphicsRegion {
public:
    explicit CDvbSubtitleGraphicsRegion(CDvbSubtitleGraphicsCanvas* canvas);
    ~CDvbSubtitleGraphicsRegion() override;

    int GetStringCount() const override { return 0; }
    CSubtitleGraphicsString* GetString(int) const override { return nullptr; }
    CString* GetText() const override { return nullptr; }
    int GetBitmapCount() const override;
    CSubtitleGraphicsBitmap* GetBitmap(int index) const override;
    void GetBackgroundRectangle(double& x, double& y, double& width, double& height) const override;
    void GetBackgroundColor(uint8_t& r, uint8_t& g, uint8_t& b, uint8_t& a) const override;
    void GetForegroundRectangle(double& x, double& y, double& width, double& height) const override;

    // With a reference for the caller.
    CDvbSubtitleRegionComposition* GetRegionComposition() const;
    CDvbSubtitleColorDefinition* GetColorDefinition() const;
    uint8_t GetIdentifier() const;

    int SetRegionComposition(CDvbSubtitleRegionComposition* composition);
    // Taken only when its id is the region's CLUT id.
    int SetColorDefinition(CDvbSubtitleColorDefinition* definition);
    // Takes the definition (null: the default table) without computing the background again.
    void UseColorDefinition(CDvbSubtitleColorDefinition* definition);
    int AddObjectData(CDvbSubtitleObjectData* object);
    int SetRectangle();
    int SetFillColor();
    int AddBitmap(CDvbSubtitleGraphicsBitmap* bitmap);
    // The region's colour table of count words: its CLUT or the default one.
    int GetTable(uint32_t* table, int count) const;
    CDvbSubtitleGraphicsRegion* Copy(CDvbSubtitleGraphicsCanvas* canvas) const;

private:
    CDvbSubtitleGraphicsCanvas* canvas;
    CDvbSubtitleRegionComposition* composition = nullptr;
    CDvbSubtitleColorDefinition* colors = nullptr;
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    double x = 0, y = 0, w = 0, h = 0;
    CList<CDvbSubtitleGraphicsBitmap>* bitmaps;
};

// The page of a DVB subtitle service as display sets build it up, and the
// scene that draws it on a picture of the given size.
class CDvbSubtitleGraphicsCanvas : public CSubtitleGraphicsCanvas {
public:
    CDvbSubtitleGraphicsCanvas(int width, int height, CDvbSubtitleProperties* properties);
    ~CDvbSubtitleGraphicsCanvas() override;

    void GetDimensions(int& width, int& height) const override;
    int GetRegionCount() const override;
    CSubtitleGraphicsRegion* GetRegion(int index) const override;

    // With a reference for the caller.
    CList<CDvbSubtitleGraphicsRegion>* GetRegions() const;
    CDvbSubtitleDisplayDefinition* GetDisplayDefinition() const;
    CDvbSubtitlePageComposition* GetPageComposition() const;

    // Applies the segments of the service's pages in order; the first error
    // ends the set and what came before it stays applied.
    int AddDisplaySet(CMpeg2DvbSubtitleDisplaySet* set);
    // A frozen snapshot (the caller's reference).
    CDvbSubtitleGraphicsCanvas* Copy() const;

    int SetDisplayDefinition(CDvbSubtitleDisplayDefinition* definition);
    int SetPageComposition(CDvbSubtitlePageComposition* page);
    int SetRegionComposition(CDvbSubtitleRegionComposition* composition);
    int SetColorDefinition(CDvbSubtitleColorDefinition* definition);
    int AddObjectData(CDvbSubtitleObjectData* object);

    // Output pixels per display pixel.
    void GetScale(double& sx, double& sy) const;
    // The display window's corner, (0, 0) without one.
    void GetWindowOrigin(double& x, double& y) const;
    // The last CLUT definition of the id, with a reference for the caller; null when none came.
    CDvbSubtitleColorDefinition* GetColorDefinition(uint8_t id) const;

private:
    int width, height;
    CDvbSubtitleProperties* properties;
    CDvbSubtitleDisplayDefinition* display = nullptr;
    CDvbSubtitlePageComposition* page = nullptr;
    CList<CDvbSubtitleGraphicsRegion>* regions;
    // The CLUT definitions received, one per id: a region takes its table
    // whether the definition came before or after the region's composition.
    CList<CDvbSubtitleColorDefinition>* colors;
};

} // namespace Orvelle::Kiv
