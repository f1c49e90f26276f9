#include "clPicture_graphics.h"

#include "clDrawContext.h"
#include "clFont.h"
#include "clMacText.h"
#include "clPicture.h"
#include "clPictureMacData.h"

#include "graphics/grContext.h"
#include "graphics/grImage.h"

#include "zBuffer.h"
#include "zFSPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

void release_store(void* info) {
    delete static_cast<std::shared_ptr<clPictureMacData>*>(info);
}

// An inclusive rectangle as the layer's top-left rectangle.
grRect layer_rect(const zRect& r) {
    grRect out;
    out.x = static_cast<float>(r.left);
    out.y = static_cast<float>(r.top);
    out.width = static_cast<float>(static_cast<long long>(r.right) - r.left + 1);
    out.height = static_cast<float>(static_cast<long long>(r.bottom) - r.top + 1);
    return out;
}

bool is_drawable(const grRect& r) {
    return r.width > 0 && r.height > 0;
}

} // namespace

// Where drawing goes: into the held file-form image (its own pixels, or the
// store's pixels when it was made over them), else the drawing context.
class clPicture_cocoa::Target {
public:
    explicit Target(clPicture_cocoa& picture) {
        if (picture.fAppKitImage) {
            fOwned = grContextCreateForImage(picture.fAppKitImage);
            fContext = fOwned;
        } else {
            fContext = picture.ensure_context();
        }
    }
    ~Target() { grContextRelease(fOwned); }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    grContext* Get() const { return fContext; }

private:
    grContext* fContext = nullptr;
    grContext* fOwned = nullptr;
};

clPicture_cocoa::clPicture_cocoa() = default;

clPicture_cocoa::~clPicture_cocoa() {
    release_all();
}

void clPicture_cocoa::release_all() {
    grContextRelease(fContext);
    fContext = nullptr;
    grImageRelease(fAppKitImage);
    fAppKitImage = nullptr;
    grImageRelease(fImage);
    fImage = nullptr;
    fStore.reset();
    fLocked = false;
}

grImage* clPicture_cocoa::make_store_image() {
    if (!fStore) return nullptr;
    return grImageCreateWithPixels(fStore->Pixels(), fStore->Width(), fStore->Height(), fStore->RowBytes(),
                                   release_store, new std::shared_ptr<clPictureMacData>(fStore));
}

bool clPicture_cocoa::ensure_pixel_store() {
    if (fStore) return true;
    if (!fAppKitImage) return false;
    grImage* shown = grImageRetain(fAppKitImage);
    int width = Width();
    int height = Height();
    if (Create(width, height, 0, nullptr, fScale) != 0) {
        // No pixel form could be made: the picture keeps what it showed.
        if (!fAppKitImage)
            fAppKitImage = shown;
        else
            grImageRelease(shown);
        return false;
    }
    grContext* context =
        grContextCreateBitmap(fStore->Pixels(), fStore->Width(), fStore->Height(), fStore->RowBytes());
    if (context) {
        grContextScaleCTM(context, fScale, fScale);
        grRect all{0, 0, static_cast<float>(width), static_cast<float>(height)};
        grContextDrawImage(context, all, shown);
        grContextRelease(context);
    }
    grImageRelease(shown);
    return true;
}

grContext* clPicture_cocoa::ensure_context() {
    if (fContext) return fContext;
    if (!ensure_pixel_store()) return nullptr;
    // Drawing goes through the file-form image while one is held.
    if (fAppKitImage) return nullptr;
    fContext = grContextCreateBitmap(fStore->Pixels(), fStore->Width(), fStore->Height(), fStore->RowBytes());
    if (fContext && fScale != 1.0f) grContextScaleCTM(fContext, fScale, fScale);
    return fContext;
}

int clPicture_cocoa::ReadFromFile(const char* path) {
    // Everything goes, so no pixels of the former picture outlive the read.
    release_all();
    fAppKitImage = grImageCreateFromFile(path);
    return fAppKitImage ? 0 : -1;
}

int clPicture_cocoa::WriteToFile(const char* path, unsigned) {
    if (!path) return -1;
    const char* extension = zFSPath::GetExtension(path, -1);
    grImageFileType type = grImageFilePNG;
    if (extension && strcmp(extension, "jpg") == 0)
        type = grImageFileJPEG;
    else if (extension && strcmp(extension, "gif") == 0)
        type = grImageFileGIF;
    grImage* image = GetImageRef();
    if (!image) return -1;
    int result = grImageWriteToFile(image, type, path);
    grImageRelease(image);
    return result;
}

int clPicture_cocoa::ReadFromBuffer(const void* bytes, unsigned length) {
    if (fAppKitImage) {
        release_all();
        return -1;
    }
    release_all();
    fImage = grImageCreateFromJPEGData(bytes, length);
    return fImage ? 0 : -1;
}

int clPicture_cocoa::WriteToBuffer(zBuffer& buffer, const char* type, unsigned) {
    grImageFileType fileType = grImageFilePNG;
    if (type && strcmp(type, "jpg") == 0)
        fileType = grImageFileJPEG;
    else if (type && strcmp(type, "gif") == 0)
        fileType = grImageFileGIF;
    else if (type && strcmp(type, "pic") == 0)
        fileType = grImageFileBMP;
    else if (type && strcmp(type, "j2k") == 0)
        fileType = grImageFileJPEG2000;
    grImage* image = GetImageRef();
    if (!image) return -1;
    std::string bytes;
    int result = grImageEncode(image, fileType, &bytes);
    grImageRelease(image);
    if (result != 0 || bytes.size() > 0xFFFFFFFFu) return -1;
    return buffer.SetAndCopyData(bytes.data(), static_cast<unsigned>(bytes.size()), 0) == 0 ? 0 : -1;
}

int clPicture_cocoa::GetBounds(int* width, int* height) {
    if (width && height) {
        *width = Width();
        *height = Height();
    }
    return 0;
}

int clPicture_cocoa::Width() {
    if (fAppKitImage) {
        float w = 0;
        grImageGetSize(fAppKitImage, &w, nullptr);
        return static_cast<int>(w);
    }
    if (fStore) return static_cast<int>(static_cast<float>(fStore->Width()) / fScale);
    return 0;
}

int clPicture_cocoa::Height() {
    if (fAppKitImage) {
        float h = 0;
        grImageGetSize(fAppKitImage, nullptr, &h);
        return static_cast<int>(h);
    }
    if (fStore) return static_cast<int>(static_cast<float>(fStore->Height()) / fScale);
    return 0;
}

int clPicture_cocoa::GetPixelSize(int* width, int* height) {
    if (width) *width = fStore ? fStore->Width() : 0;
    if (height) *height = fStore ? fStore->Height() : 0;
    return fStore ? 0 : -1;
}

int clPicture_cocoa::Create(int width, int height, int rowBytes, void* pixels, float scale) {
    if (width <= 0 || height <= 0 || rowBytes < 0 || !(scale > 0.0f) || !std::isfinite(scale)) return -1;
    double pixelWidth = std::trunc(static_cast<double>(width) * scale);
    double pixelHeight = std::trunc(static_cast<double>(height) * scale);
    if (pixelWidth < 1 || pixelHeight < 1 || pixelWidth > 1e6 || pixelHeight > 1e6) return -1;
    const int pw = static_cast<int>(pixelWidth);
    const int ph = static_cast<int>(pixelHeight);
    long long stride = rowBytes;
    if (stride == 0) {
        // Whole 32-bit words, never less than the pixels need.
        stride = static_cast<long long>(static_cast<double>(width) * 4.0 * scale);
        stride = std::max((stride + 3) & ~3LL, static_cast<long long>(pw) * 4);
    }
    if (!grImageSizeIsSane(pw, ph, stride)) return -1;
    release_all();
    fScale = scale;
    fStore = std::make_shared<clPictureMacData>(pixels, pw, ph, static_cast<int>(stride));
    if (!fStore->Pixels()) {
        fStore.reset();
        return -1;
    }
    fImage = make_store_image();
    if (!fImage) {
        release_all();
        return -1;
    }
    return 0;
}

int clPicture_cocoa::LockPixels(unsigned** pixels, unsigned* rowBytes) {
    if (!pixels) return -1;
    if (!ensure_pixel_store()) return -1;
    fLocked = true;
    *pixels = reinterpret_cast<unsigned*>(fStore->Pixels());
    if (rowBytes) *rowBytes = static_cast<unsigned>(fStore->RowBytes());
    return 0;
}

int clPicture_cocoa::UnlockPixels() {
    fLocked = false;
    if (fStore && fImage) {
        grImageRelease(fImage);
        fImage = make_store_image();
    }
    return 0;
}

int clPicture_cocoa::DrawPicture(clPicture* source, const zRect& rect, float) {
    if (!source || !ensure_pixel_store()) return -1;
    grImage* image = source->GetImageRef();
    if (!image) return -1;
    if (source == this) {
        // Drawing a picture into itself reads what it writes: draw a copy.
        grImage* copy = grImageCreateCopy(image);
        grImageRelease(image);
        image = copy;
        if (!image) return -1;
    }
    Target target(*this);
    int result = -1;
    if (target.Get()) {
        grRect area = layer_rect(rect);
        if (is_drawable(area)) grContextDrawImage(target.Get(), area, image);
        result = 0;
    }
    grImageRelease(image);
    return result;
}

int clPicture_cocoa::DrawColor(const zColor& colour, const zRect& rect, bool shadow) {
    if (!fAppKitImage && !fStore) return -1;
    grRect area = layer_rect(rect);
    if (fAppKitImage) {
        if (area.width <= 0 && area.height <= 0) return 0;
        Target target(*this);
        if (!target.Get()) return -1;
        // The window layer's usual shadow: up and to the right, a little blurred.
        if (shadow) grContextSetShadow(target.Get(), 2.0f, -2.0f, 2.0f, 0xB4000000u);
        grContextFillRect(target.Get(), area, colour.ARGB());
        return 0;
    }
    grContext* context = ensure_context();
    if (!context) return -1;
    grContextFillRect(context, area, colour.ARGB());
    return 0;
}

clDrawContext* clPicture_cocoa::BorrowDrawContext() {
    grContext* context = ensure_context();
    if (!context) return nullptr;
    // The layer's contexts already draw from the top-left corner.
    grContextSaveGState(context);
    return new clDrawContext(context);
}

void clPicture_cocoa::ReturnDrawContext(clDrawContext* context) {
    if (!context) return;
    grContextRestoreGState(context->Context());
    delete context;
}

int clPicture_cocoa::CreateFromPictureWithDropShadow(clPicture& source, zColor& background, float offset,
                                                     float blur) {
    int width = 0, height = 0;
    int result = source.GetBounds(&width, &height);
    if (result != 0) return result;
    // Held before this picture lets go of its own: the source may be this picture.
    grImage* shown = source.GetImageRef();
    release_all();
    const float d = offset + blur;
    result = Create(width + static_cast<int>(std::floor(d)), height + static_cast<int>(std::floor(d)), 0,
                    nullptr, 1.0f);
    if (result != 0) {
        grImageRelease(shown);
        return result;
    }
    grImageRelease(GetNSImageRef());
    Target target(*this);
    if (target.Get()) {
        grRect all{0, 0, static_cast<float>(Width()), static_cast<float>(Height())};
        grContextFillRect(target.Get(), all, background.ARGB());
        if (shown) {
            // The source sits in the top-left corner and its shadow falls into
            // the margin to the right and below.
            grContextSetShadow(target.Get(), offset, offset, blur, 0x55000000u);
            grContextDrawImage(target.Get(),
                               grRect{0, 0, static_cast<float>(width), static_cast<float>(height)}, shown);
        }
    }
    grImageRelease(shown);
    return 0;
}

grImage* clPicture_cocoa::GetImageRef() {
    return grImageRetain(fAppKitImage ? fAppKitImage : fImage);
}

grImage* clPicture_cocoa::GetNSImageRef() {
    if (fAppKitImage) return grImageRetain(fAppKitImage);
    if (!fStore || !fImage) return nullptr;
    grImage* made = make_store_image();
    if (!made) return nullptr;
    grImageSetSize(made, static_cast<float>(Width()), static_cast<float>(Height()));
    fAppKitImage = made;
    grImageRelease(fImage);
    fImage = nullptr;
    return grImageRetain(fAppKitImage);
}

int clPicture_cocoa::RenderToContext(grContext* context, const zRect& rect) {
    if (!context) return -1;
    grImage* image = GetImageRef();
    grRect area = layer_rect(rect);
    if (image && is_drawable(area)) grContextDrawImage(context, area, image);
    grImageRelease(image);
    return 0;
}

int clPicture_cocoa::RenderToContext(const zRect& rect) {
    return RenderToContext(grContextGetCurrent(), rect);
}

int clPicture_cocoa::draw_rubber(grContext* context, const zRect& box, int direction, int mode,
                                 float opacity) {
    if (!context) return -1;
    zRect sources[kMaxRubberSlices];
    zRect destinations[kMaxRubberSlices];
    int count = 0;
    if (!buildRubberImageRects(box, direction, mode, sources, destinations, &count)) return -1;
    grImage* image = GetImageRef();
    if (!image) return -1;
    for (int i = 0; i < count; ++i) {
        grRect from = layer_rect(sources[i]);
        grRect to = layer_rect(destinations[i]);
        if (is_drawable(from) && is_drawable(to)) grContextDrawImage(context, to, image, &from, opacity);
    }
    grImageRelease(image);
    return 0;
}

int clPicture_cocoa::DrawRubberImage(grContext* context, const zRect&, const zRect& box, int direction,
                                     int mode, float opacity) {
    return draw_rubber(context, box, direction, mode, opacity);
}

int clPicture_cocoa::DrawRubberImage(const zRect&, const zRect& box, int direction, int mode, float opacity) {
    return draw_rubber(grContextGetCurrent(), box, direction, mode, opacity);
}

int clPicture_cocoa::CalculateStringSize(const char* text, const clFont& font, zRect& bounds, int wrapWidth,
                                         int wrapHeight) {
    if (!ensure_pixel_store()) return -1;
    Target target(*this);
    if (!target.Get()) return -1;
    clMacText layout;
    return layout.StringBounds(font, text ? text : "", bounds, wrapWidth, wrapHeight);
}

int clPicture_cocoa::DrawString(const char* text, int length, const clFont& font, const zPoint& at,
                                const zRect* clip, const zRect* box, bool, bool wrap, bool noSmoothing) {
    if (!text || !*text || length == 0) return 0;
    if (!ensure_pixel_store()) return -1;
    Target target(*this);
    grContext* context = target.Get();
    if (!context) return -1;

    clMacText layout;
    zPoint point = at;
    int wrapWidth = 0;
    if (box) {
        const int boxWidth = box->right - box->left + 1;
        const int boxHeight = box->bottom - box->top + 1;
        zRect measured(0, 0, 0, 0);
        layout.StringBounds(font, text, measured, wrap ? boxWidth : 0, wrap ? boxHeight : 0);
        do_justification(font.Justification(), point, *box, measured.right - measured.left + 1,
                         measured.bottom - measured.top + 1);
        if (wrap) wrapWidth = boxWidth;
    }

    const bool shadow = font.HasShadow();
    const bool keepState = clip || shadow || noSmoothing;
    if (keepState) grContextSaveGState(context);
    if (wrap && clip && box) {
        // The clip's columns, the box's height, starting two pixels above the clip.
        grRect area;
        area.x = static_cast<float>(clip->left);
        area.y = static_cast<float>(clip->top - 2);
        area.width = static_cast<float>(clip->right - clip->left + 1);
        area.height = static_cast<float>(box->bottom - box->top + 1);
        grContextClipToRect(context, area);
    }
    if (shadow) {
        const zPoint& offset = font.ShadowOffset();
        grContextSetShadow(context, static_cast<float>(offset.x), static_cast<float>(offset.y),
                           font.ShadowBlur(), font.ShadowColor().ARGB());
    }
    if (noSmoothing) grContextSetShouldSmoothFonts(context, false);
    int result = layout.DrawString(context, font, point.x, point.y, text, length, Height(), wrapWidth);
    if (keepState) grContextRestoreGState(context);
    return result < 0 ? result : 0;
}
