#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CGraphicsContext;
class CGraphicsSurface;
class CSubtitleGraphicsBitmap;
class CSubtitleGraphicsCanvas;
class CSubtitleGraphicsRegion;

// Draws a subtitle scene into a 'BGRA' surface of the canvas size made by a
// graphics context: for each region its background, its bitmaps, then its
// text; later regions cover earlier ones.
class CSubtitleGraphicsRenderer : public CObject {
public:
    // Keeps the context (a reference added).
    explicit CSubtitleGraphicsRenderer(CGraphicsContext* context);
    ~CSubtitleGraphicsRenderer() override;

    virtual int BeginDrawing() = 0;
    virtual int EndDrawing() = 0;
    virtual int DrawBackground(CSubtitleGraphicsRegion* region) = 0;
    virtual int DrawText(CSubtitleGraphicsRegion* region) = 0;
    virtual int DrawBitmap(CSubtitleGraphicsBitmap* bitmap) = 0;

    // Draws the canvas; 0 even when no surface could be made.
    int Draw(CSubtitleGraphicsCanvas* canvas);
    // The surface of the last draw, a reference for the caller; null when none.
    CGraphicsSurface* GetSurface() const;

protected:
    CGraphicsContext* context;
    CGraphicsSurface* surface = nullptr;
    int width = 0;
    int height = 0;
};

// The renderer over a bitmap of the surface's bytes (premultiplied alpha,
// blue first in memory); text is laid out and drawn by the library's text
// engine.
class CSubtitleGraphicsRenderer_CoreGraphics : public CSubtitleGraphicsRenderer {
public:
    explicit CSubtitleGraphicsRenderer_CoreGraphics(CGraphicsContext* context);
    ~CSubtitleGraphicsRenderer_CoreGraphics() override;

    int BeginDrawing() override;
    int EndDrawing() override;
    int DrawBackground(CSubtitleGraphicsRegion* region) override;
    int DrawText(CSubtitleGraphicsRegion* region) override;
    int DrawBitmap(CSubtitleGraphicsBitmap* bitmap) override;

    // The largest canvas side drawn; larger canvases make no surface.
    static constexpr int MaximumDimension = 16384;

private:
    int CreateSurface();
    void ReleaseSurface();
    bool bitmapReady = false;
};

} // namespace Orvelle::Kiv
