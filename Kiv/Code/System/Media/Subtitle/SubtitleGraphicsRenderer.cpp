#include "Media/Subtitle/SubtitleGraphicsRenderer.h"

#include "CByteArray.h"
#include "CString.h"
#include "Media/CGraphicsContext.h"
#include "Media/CGraphicsSurface.h"
#include "Media/CVideoProperties.h"
#include "Media/Subtitle/SubtitleGraphics.h"
#include "Media/Subtitle/SubtitleGraphicsString.h"
#include "Media/Subtitle/SubtitleText.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

CSubtitleGraphicsRenderer::CSubtitleGraphicsRenderer(CGraphicsContext* context)
    : CObject(0), context(AddReference(context)) {}

CSubtitleGraphicsRenderer::~CSubtitleGraphicsRenderer() {
    ReleaseReference(surface);
    ReleaseReference(context);
}

int CSubtitleGraphicsRenderer::Draw(CSubtitleGraphicsCanvas* canvas) {
    if (canvas == nullptr) return RESULT_NULL_POINTER;
    canvas->GetDimensions(width, height);
    BeginDrawing();
    const int count = canvas->GetRegionCount();
    for (int index = 0; index < count; ++index) {
        RObject<CSubtitleGraphicsRegion> region = canvas->GetRegion(index);
        if (region == nullptr) continue;
        DrawBackground(region);
        const int bitmaps = region->GetBitmapCount();
        for (int b = 0; b < bitmaps; ++b) {
            RObject<CSubtitleGraphicsBitmap> bitmap = region->GetBitmap(b);
            if (bitmap != nullptr) DrawBitmap(bitmap);
        }
        DrawText(region);
    }
    EndDrawing();
    return 0;
}

CGraphicsSurface* CSubtitleGraphicsRenderer::GetSurface() const { return AddReference(surface); }

CSubtitleGraphicsRenderer_CoreGraphics::CSubtitleGraphicsRenderer_CoreGraphics(CGraphicsContext* context)
    : CSubtitleGraphicsRenderer(context) {}

CSubtitleGraphicsRenderer_CoreGraphics::~CSubtitleGraphicsRenderer_CoreGraphics() { ReleaseSurface(); }

void CSubtitleGraphicsRenderer_CoreGraphics::ReleaseSurface() {
    if (surface != nullptr) {
        if (bitmapReady) surface->Unlock();
        surface->Release();
        surface = nullptr;
    }
    bitmapReady = false;
}

int CSubtitleGraphicsRenderer_CoreGraphics::CreateSurface() {
    if (bitmapReady) return 0;
    if (context == nullptr) return RESULT_NULL_POINTER;
    if (width <= 0 || height <= 0 || width > MaximumDimension || height > MaximumDimension)
        return RESULT_NOT_SUPPORTED;
    RObject<CVideoProperties> properties = new CVideoProperties();
    int result = properties->SetFormat(FourCharCode("BGRA"));
    if (result >= 0) result = properties->SetWidth(width);
    if (result >= 0) result = properties->SetHeight(height);
    if (result < 0) return result;
    ReleaseSurface();
    CGraphicsSurface* made = nullptr;
    result = context->CreateSurface(properties, made);
    if (result < 0 || made == nullptr) return result < 0 ? result : RESULT_NULL_POINTER;
    surface = made;
    result = surface->Lock();
    if (result < 0) {
        ReleaseReference(surface);
        surface = nullptr;
        return result;
    }
    bitmapReady = true;
    unsigned char* data = surface->GetData();
    const int stride = surface->GetStride();
    const int length = surface->GetLength();
    if (data == nullptr || stride < width * 4 || static_cast<long long>(stride) * height > length) {
        ReleaseSurface();
        return RESULT_NULL_POINTER;
    }
    std::memset(data, 0, static_cast<size_t>(length));
    return 0;
}

int CSubtitleGraphicsRenderer_CoreGraphics::BeginDrawing() {
    ReleaseSurface();
    return 0;
}

int CSubtitleGraphicsRenderer_CoreGraphics::EndDrawing() { return 0; }

namespace {

SubtitleText::Picture PictureOf(CGraphicsSurface* surface, int width, int height) {
    SubtitleText::Picture picture;
    picture.data = surface->GetData();
    picture.width = width;
    picture.height = height;
    picture.stride = surface->GetStride();
    return picture;
}

SubtitleText::Style StyleOf(CSubtitleGraphicsString* string) {
    SubtitleText::Style style;
    RObject<CString> family = string->GetFontFamily();
    if (family != nullptr) style.family = family->GetChars();
    style.size = string->GetFontSize() * 0.9;
    style.fontStyle = string->GetFontStyle();
    style.baseline = string->GetFontBaseline();
    const double kerning = string->GetFontKerning();
    style.kerning = std::isnan(kerning) ? 0.0 : kerning;
    uint8_t* o = style.outline;
    style.outlineWidth = string->GetFontOutline(o[0], o[1], o[2], o[3]);
    uint8_t* f = style.foreground;
    string->GetForegroundColor(f[0], f[1], f[2], f[3]);
    uint8_t* b = style.background;
    string->GetBackgroundColor(b[0], b[1], b[2], b[3]);
    const int alignment = string->GetTextAlignment();
    style.alignment = alignment == 1 || alignment == 2 ? alignment : 0;
    style.indent = string->GetIndent();
    const int lineBreak = string->GetLineBreak();
    style.lineBreak = lineBreak == 0 || lineBreak == 2 ? lineBreak : 1;
    style.lineHeight = string->GetLineHeight();
    const int direction = string->GetTextDirection();
    style.direction = direction >= 1 && direction <= 4 ? direction : 0;
    return style;
}

} // namespace

int CSubtitleGraphicsRenderer_CoreGraphics::DrawBackground(CSubtitleGraphicsRegion* region) {
    if (region == nullptr) return RESULT_NULL_POINTER;
    if (CreateSurface() < 0) return 0;
    double x = 0, y = 0, w = 0, h = 0;
    region->GetBackgroundRectangle(x, y, w, h);
    uint8_t color[4] = {0, 0, 0, 0};
    region->GetBackgroundColor(color[0], color[1], color[2], color[3]);
    SubtitleText::FillRectangle(PictureOf(surface, width, height), x, y, w, h, color);
    return 0;
}

int CSubtitleGraphicsRenderer_CoreGraphics::DrawBitmap(CSubtitleGraphicsBitmap* bitmap) {
    if (bitmap == nullptr) return RESULT_NULL_POINTER;
    if (CreateSurface() < 0) return 0;
    uint32_t format = 0;
    int w = 0, stride = 0, h = 0;
    CByteArray* bytes = nullptr;
    bitmap->GetBitmap(format, w, stride, h, bytes);
    RObject<CByteArray> held = bytes;
    if (bytes == nullptr || w <= 0 || h <= 0 || stride < w * 4 ||
        static_cast<long long>(stride) * (h - 1) + w * 4LL > bytes->GetLength())
        return 0;
    double x = 0, y = 0, rw = 0, rh = 0;
    bitmap->GetRectangle(x, y, rw, rh);
    SubtitleText::DrawImage(PictureOf(surface, width, height), bytes->GetData(), w, stride, h, x, y, rw, rh);
    return 0;
}

int CSubtitleGraphicsRenderer_CoreGraphics::DrawText(CSubtitleGraphicsRegion* region) {
    if (region == nullptr) return RESULT_NULL_POINTER;
    if (CreateSurface() < 0) return 0;
    std::vector<SubtitleText::Run> runs;
    const int count = region->GetStringCount();
    for (int index = 0; index < count; ++index) {
        RObject<CSubtitleGraphicsString> string = region->GetString(index);
        if (string == nullptr) continue;
        RObject<CString> text = string->GetString();
        if (CString::IsNullOrEmpty(text)) continue;
        runs.push_back({text->GetChars(), StyleOf(string)});
    }
    if (runs.empty()) return 0;
    double x = 0, y = 0, w = 0, h = 0;
    region->GetForegroundRectangle(x, y, w, h);
    const int progression = region->GetTextProgression();
    const bool overflow = region->GetTextOverflow() != 0;
    const bool vertical = progression == 1 || progression == 2;
    // Horizontal lines break at the rectangle's width, vertical ones at its height.
    SubtitleText::TextBlock block(runs, vertical ? h : w,
                                  vertical ? static_cast<SubtitleText::Progression>(progression)
                                           : SubtitleText::Horizontal);
    double sw = 0, sh = 0;
    block.GetSize(sw, sh);
    double blockWidth, blockHeight;
    if (!vertical) {
        blockWidth = w > sw ? w : (overflow ? sw : w);
        blockHeight = sh;
    } else {
        blockWidth = sw;
        blockHeight = h > sh ? h : (overflow ? sh : h);
    }
    const int alignment = region->GetTextAlignment();
    if (alignment == 1) {
        x += w - blockWidth;
        y += h - blockHeight;
    } else if (alignment == 2) {
        x += (w - blockWidth) * 0.5;
        y += (h - blockHeight) * 0.5;
    }
    block.Draw(PictureOf(surface, width, height), x, y, blockWidth, blockHeight);
    return 0;
}

} // namespace Orvelle::Kiv
