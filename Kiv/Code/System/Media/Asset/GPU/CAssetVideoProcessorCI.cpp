#include "Media/Asset/GPU/CAssetVideoProcessorCI.h"

#include "Media/Asset/GPU/GpuPictures.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"
#include "coreimage/ciContext.h"
#include "coreimage/ciFilter.h"
#include "coreimage/ciVideo.h"
#include "corevideo/pxPool.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

namespace {

ciImageRef Apply(const char* name, std::initializer_list<std::pair<const char*, ciValue>> values) {
    std::unique_ptr<ciFilter> filter = ciFilter::Create(name);
    if (filter == nullptr) return nullptr;
    for (const auto& [key, value] : values)
        filter->SetValue(key, value);
    return filter->OutputImage();
}

// The picture turned: flips, then quarter turns counter-clockwise.
struct Orientation {
    bool horizontal;
    bool vertical;
    bool quarter; // one more quarter turn after the flips
};

Orientation Orient(int degrees, bool horizontal, bool vertical) {
    int turns = ((degrees / 90) % 4 + 4) % 4;
    // A half turn is both flips.
    if (turns >= 2) {
        horizontal = !horizontal;
        vertical = !vertical;
        turns -= 2;
    }
    return {horizontal, vertical, turns == 1};
}

// The crop of the picture as insets of the turned picture.
Rectangle<int> OrientInsets(Rectangle<int> insets, const Orientation& o) {
    if (o.vertical) std::swap(insets.top, insets.bottom);
    if (o.horizontal) std::swap(insets.left, insets.right);
    // Counter-clockwise: the top edge becomes the left one, the left the bottom.
    if (o.quarter) insets = Rectangle<int>(insets.right, insets.left, insets.top, insets.bottom);
    return insets;
}

bool Any(const Rectangle<int>& r) {
    return r.top != 0 || r.bottom != 0 || r.left != 0 || r.right != 0;
}

} // namespace

CAssetVideoProcessorCI* CAssetVideoProcessorCI::Create() {
    CAssetVideoProcessorCI* made = new CAssetVideoProcessorCI();
    made->colorSpace = kciGenericRGB;
    return made;
}

CAssetVideoProcessorCI::~CAssetVideoProcessorCI() {
    ReleaseGraphics();
}

void CAssetVideoProcessorCI::DeleteTextures(std::vector<unsigned>& textures) {
    if (textures.empty() || context == nullptr) return;
    oglContext* before = oglContext::Current();
    oglContext::SetCurrent(context);
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    oglContext::SetCurrent(before);
    textures.clear();
}

bool CAssetVideoProcessorCI::HasProcessing() {
    return processingMode == 1 || CAssetVideoProcessorIPP::HasProcessing();
}

int CAssetVideoProcessorCI::SetSharedContext(oglContext* value) {
    if (begun) return RESULT_BAD_ORDER_ERROR;
    shared = value;
    return 0;
}

int CAssetVideoProcessorCI::SetColorSpace(const char* name) {
    if (begun) return RESULT_BAD_ORDER_ERROR;
    colorSpace = name != nullptr ? name : kciGenericRGB;
    return 0;
}

int CAssetVideoProcessorCI::GetTargetSampleCI(CVideoSample*& picture, ciImageRef& image) {
    picture = nullptr;
    image = nullptr;
    if (processingMode != 1 || kept.empty()) return RESULT_BAD_ORDER_ERROR;
    const int result = GetTargetSample(picture);
    if (result < 0) return result;
    DeleteTextures(handedOut);
    image = std::move(kept.front().image);
    handedOut = std::move(kept.front().textures);
    kept.pop_front();
    return 0;
}

void CAssetVideoProcessorCI::ReleaseGraphics() {
    for (KeptImage& waiting : kept)
        DeleteTextures(waiting.textures);
    kept.clear();
    DeleteTextures(handedOut);
    if (context != nullptr) {
        oglContext* before = oglContext::Current();
        oglContext::SetCurrent(context);
        images.reset();
        oglContext::SetCurrent(before == context ? nullptr : before);
        oglContext::Destroy(context);
        context = nullptr;
    }
    if (pbuffer != nullptr) oglPbuffer::Destroy(pbuffer);
    pbuffer = nullptr;
    if (format != nullptr) oglPixelFormat::Destroy(format);
    format = nullptr;
    pxPoolRelease(pool);
    pool = nullptr;
}

int CAssetVideoProcessorCI::GetFinalOutputDimensions(int& width, int& height) const {
    if (previewWidth > 0 && previewHeight > 0) {
        width = previewWidth;
        height = previewHeight;
    } else {
        width = targetWidth - cleanAperture.left - cleanAperture.right;
        height = targetHeight - cleanAperture.top - cleanAperture.bottom;
    }
    return width > 0 && height > 0 ? 0 : RESULT_ARGUMENT_OUT_OF_RANGE;
}

int CAssetVideoProcessorCI::Begin() {
    if (cleanAperture.top < 0 || cleanAperture.bottom < 0 || cleanAperture.left < 0 ||
        cleanAperture.right < 0 || int64_t{cleanAperture.left} + cleanAperture.right >= targetWidth ||
        int64_t{cleanAperture.top} + cleanAperture.bottom >= targetHeight)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = GetFinalOutputDimensions(finalWidth, finalHeight);
    if (result < 0) return result;
    result = CAssetVideoProcessorIPP::Begin();
    if (result < 0) return result;
    ReleaseGraphics();
    oglContext* before = oglContext::Current();
    format = oglPixelFormat::Choose({});
    context = format != nullptr ? oglContext::Create(format, shared) : nullptr;
    pbuffer = oglPbuffer::Create(finalWidth, finalHeight, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    pool = pxPoolCreate(0, pxPoolSurfaces);
    if (context != nullptr && pbuffer != nullptr && context->SetPbuffer(pbuffer, 0) &&
        oglContext::SetCurrent(context))
        images = ciContext::Create(context, format);
    if (images == nullptr) {
        oglContext::SetCurrent(before);
        ReleaseGraphics();
        CAssetVideoProcessorIPP::End();
        return RESULT_ERROR;
    }
    oglContext::SetCurrent(before);
    return 0;
}

int CAssetVideoProcessorCI::End() {
    ReleaseGraphics();
    return CAssetVideoProcessorIPP::End();
}

int CAssetVideoProcessorCI::ProcessSample(CVideoSample* picture, int field) {
    if (images == nullptr) return RESULT_BAD_ORDER_ERROR;
    CVideoSample* prepared = nullptr;
    // Deinterlacing is ours, on the graphics processor.
    int result = PrepareSample(picture, field, prepared, false);
    RObject<CVideoSample> current(prepared);
    if (result < 0) return result;
    const int w = inputProperties->GetWidth();
    const int h = inputProperties->GetHeight();
    const Orientation orientation = Orient(rotation, horizontalFlip, verticalFlip);
    const int ow = orientation.quarter ? h : w;
    const int oh = orientation.quarter ? w : h;
    Region source{}, destination{};
    result = ComputeGeometry(ow, oh, OrientInsets(crop, orientation), targetWidth, targetHeight, resizeMode,
                             source, destination);
    if (result < 0) return result;
    if (overlay != nullptr && (overlayWidth <= 0 || overlayHeight <= 0)) return RESULT_BAD_ORDER_ERROR;
    RObject<CLockedDataReference> locked(current->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int inStride = locked->GetStride() > 0 ? locked->GetStride() : 4 * w;
    if (inStride < 4 * w || inStride % 4 != 0 || int64_t{inStride} * (h - 1) + 4 * w > locked->GetLength())
        return RESULT_BAD_ORDER_ERROR;

    oglContext* before = oglContext::Current();
    oglContext::SetCurrent(context);
    std::vector<unsigned> textures;
    // The world's y axis points up: a rectangle of rows from the top is turned over.
    auto flip = [](double y, double height, double extent) { return extent - y - height; };
    const double wt = targetWidth, ht = targetHeight;
    const unsigned pictureTexture = UploadPicture(locked->GetData(), inStride, w, h);
    // The bytes are in the texture: the picture's lock goes before contexts change again, so that
    // no context's lock is taken while it is held (a context held by a caller is taken before it).
    locked = nullptr;
    textures.push_back(pictureTexture);
    ciImageRef image =
        MatchColors(ciImage::WithTexture(pictureTexture, w, h, true), ColorSpaceOf(picture), colorSpace);
    if (deinterlacingMode == 1) image = ciDeinterlaceBlend(image);
    if (deinterlacingMode == 2 && image != nullptr) {
        // The field's rows counted from the top, as world rows from the bottom.
        image = Apply("CIDeinterlaceBlend", {{"inputImage", ciValue::Image(image)},
                                             {"inputField", ciValue::Number((h - 1 - field) % 2)}});
    }
    if (image != nullptr && (orientation.horizontal || orientation.vertical || orientation.quarter)) {
        // x' = a x + c y + tx, y' = b x + d y + ty: the flips, then a quarter
        // turn (x, y) -> (h - y, x) that keeps the picture at the origin.
        double a = orientation.horizontal ? -1 : 1, b = 0, c = 0, d = orientation.vertical ? -1 : 1;
        double tx = orientation.horizontal ? w : 0, ty = orientation.vertical ? h : 0;
        if (orientation.quarter) {
            const double a2 = -b, c2 = -d, tx2 = h - ty;
            b = a;
            d = c;
            ty = tx;
            a = a2;
            c = c2;
            tx = tx2;
        }
        image = Apply("CIAffineTransform", {{"inputImage", ciValue::Image(image)},
                                            {"inputTransform", ciValue::Vector({a, b, c, d, tx, ty})}});
    }
    if (image != nullptr && source.width > 0 && source.height > 0 && destination.width > 0 &&
        destination.height > 0) {
        // Every pass costs a full-frame draw on the software device: none that changes nothing.
        if (source.x != 0 || source.y != 0 || source.width != ow || source.height != oh)
            image = Apply("CICrop", {{"inputImage", ciValue::Image(image)},
                                     {"inputRectangle",
                                      ciValue::Vector({double(source.x), flip(source.y, source.height, oh),
                                                       double(source.width), double(source.height)})}});
        if (image != nullptr && (source.width != destination.width || source.height != destination.height)) {
            const double scale = double(destination.height) / source.height;
            const double aspect = (double(destination.width) / source.width) / scale;
            image = Apply("CILanczosScaleTransform", {{"inputImage", ciValue::Image(image)},
                                                      {"inputScale", ciValue::Number(scale)},
                                                      {"inputAspectRatio", ciValue::Number(aspect)}});
        }
        if (image != nullptr) {
            const ciRect at = image->Extent();
            const double tx = destination.x - at.x;
            const double ty = flip(destination.y, destination.height, ht) - at.y;
            if (tx != 0 || ty != 0)
                image =
                    Apply("CIAffineTransform", {{"inputImage", ciValue::Image(image)},
                                                {"inputTransform", ciValue::Vector({1, 0, 0, 1, tx, ty})}});
        }
    } else {
        image = nullptr;
    }
    // The fill colour only where the picture leaves part of the target, as
    // the CPU processor fills only the bands around it.
    const bool covers = destination.x == 0 && destination.y == 0 && destination.width == targetWidth &&
                        destination.height == targetHeight;
    ciImageRef frame = covers ? image : nullptr;
    if (frame == nullptr) {
        frame = Apply("CIConstantColorGenerator",
                      {{"inputColor", ciValue::Vector({fill[0], fill[1], fill[2], fill[3]})}});
        frame = Apply("CICrop", {{"inputImage", ciValue::Image(frame)},
                                 {"inputRectangle", ciValue::Vector({0, 0, wt, ht})}});
        if (image != nullptr)
            frame = Apply("CISourceOverCompositing", {{"inputImage", ciValue::Image(image)},
                                                      {"inputBackgroundImage", ciValue::Image(frame)}});
    }
    if (overlay != nullptr && frame != nullptr) {
        if (overlay->Lock() < 0) {
            overlay->Unlock();
            result = RESULT_BAD_ORDER_ERROR;
        } else {
            const int overStride = overlay->GetStride() > 0 ? overlay->GetStride() : 4 * overlayWidth;
            const bool whole =
                overlay->GetData() != nullptr && overStride >= 4 * overlayWidth && overStride % 4 == 0 &&
                int64_t{overStride} * (overlayHeight - 1) + 4 * overlayWidth <= overlay->GetLength();
            if (whole) {
                const unsigned overTexture =
                    UploadPicture(overlay->GetData(), overStride, overlayWidth, overlayHeight);
                textures.push_back(overTexture);
                ciImageRef over = ciImage::WithTexture(overTexture, overlayWidth, overlayHeight, true);
                // A subtitle drawn for another frame size is scaled onto the target.
                if (overlayWidth != targetWidth || overlayHeight != targetHeight) {
                    const double scale = ht / overlayHeight;
                    over = Apply("CILanczosScaleTransform",
                                 {{"inputImage", ciValue::Image(over)},
                                  {"inputScale", ciValue::Number(scale)},
                                  {"inputAspectRatio", ciValue::Number((wt / overlayWidth) / scale)}});
                    if (over != nullptr) {
                        const ciRect at = over->Extent();
                        over = Apply("CIAffineTransform",
                                     {{"inputImage", ciValue::Image(over)},
                                      {"inputTransform", ciValue::Vector({1, 0, 0, 1, -at.x, -at.y})}});
                        over = Apply("CICrop", {{"inputImage", ciValue::Image(over)},
                                                {"inputRectangle", ciValue::Vector({0, 0, wt, ht})}});
                    }
                }
                if (over != nullptr)
                    frame =
                        Apply("CISourceOverCompositing", {{"inputImage", ciValue::Image(over)},
                                                          {"inputBackgroundImage", ciValue::Image(frame)}});
                else
                    result = RESULT_ERROR;
            } else {
                result = RESULT_BAD_ORDER_ERROR;
            }
            overlay->Unlock();
        }
    }
    // The clean aperture, then the preview size, of the target frame.
    double cw = wt, ch = ht;
    if (frame != nullptr && Any(cleanAperture)) {
        cw = wt - cleanAperture.left - cleanAperture.right;
        ch = ht - cleanAperture.top - cleanAperture.bottom;
        frame =
            Apply("CICrop", {{"inputImage", ciValue::Image(frame)},
                             {"inputRectangle", ciValue::Vector({double(cleanAperture.left),
                                                                 double(cleanAperture.bottom), cw, ch})}});
        frame = Apply("CIAffineTransform",
                      {{"inputImage", ciValue::Image(frame)},
                       {"inputTransform", ciValue::Vector({1, 0, 0, 1, -double(cleanAperture.left),
                                                           -double(cleanAperture.bottom)})}});
    }
    if (frame != nullptr && (finalWidth != cw || finalHeight != ch)) {
        const double scale = finalHeight / ch;
        frame = Apply("CILanczosScaleTransform",
                      {{"inputImage", ciValue::Image(frame)},
                       {"inputScale", ciValue::Number(scale)},
                       {"inputAspectRatio", ciValue::Number((finalWidth / cw) / scale)}});
    }
    const double fw = finalWidth, fh = finalHeight;
    CVideoSample* made = nullptr;
    if (processingMode == 1) {
        if (result >= 0 && frame == nullptr) result = RESULT_ERROR;
        if (result >= 0) {
            // The image and the textures it reads wait for the caller.
            glFlush();
            kept.push_back({frame, std::move(textures)});
            textures.clear();
            oglContext::SetCurrent(before);
            made = new CVideoSample(0, 0, 0);
            RObject<CVideoSample> produced(made);
            result = CopyMetadata(current, made);
            if (result < 0) {
                DeleteTextures(kept.back().textures);
                kept.pop_back();
                return result;
            }
            // A picture lost to the full queue takes its image with it.
            if (Enqueue(produced) < 0) {
                DeleteTextures(kept.back().textures);
                kept.pop_back();
            }
            return 0;
        }
    } else if (result >= 0 && frame != nullptr) {
        context->BindDrawable();
        glViewport(0, 0, finalWidth, finalHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, fw, 0, fh, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!images->DrawImage(frame, 0, 0, {0, 0, fw, fh})) result = RESULT_ERROR;
    } else if (result >= 0) {
        result = RESULT_ERROR;
    }
    pxBuffer* buffer = nullptr;
    if (result >= 0) result = ReadDrawable(pool, finalWidth, finalHeight, colorSpace, buffer);
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
    oglContext::SetCurrent(before);
    if (result < 0) return result;
    RObject<CMediaSampleDataReference> reference(OutputReference(buffer, inputProperties));
    pxBufferRelease(buffer);
    made = new CVideoSample(0, 0, 0);
    RObject<CVideoSample> produced(made);
    result = CopyMetadata(current, made);
    if (result >= 0) result = made->SetDataReference(reference);
    if (result < 0) return result;
    Enqueue(produced);
    return 0;
}

} // namespace Orvelle::Kiv
