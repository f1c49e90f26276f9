#include "Media/Asset/GPU/CAssetVideoProcessorCI.h"

#include "CByteArray.h"
#include "Media/CLockedDataReference.h"
#include "Media/CPixelBufferDataReference.h"
#include "Media/CPixelDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "RObject.h"
#include "Result.h"
#include "coreimage/ciContext.h"
#include "coreimage/ciFilter.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// A rectangle texture of BGRA rows, top row first; 0 when it cannot be made.
unsigned Upload(const unsigned char* pixels, int stride, int width, int height) {
    unsigned texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_RECTANGLE, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / 4);
    glTexImage2D(GL_TEXTURE_RECTANGLE, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    return texture;
}

ciImageRef Apply(const char* name, std::initializer_list<std::pair<const char*, ciValue>> values) {
    std::unique_ptr<ciFilter> filter = ciFilter::Create(name);
    if (filter == nullptr) return nullptr;
    for (const auto& [key, value] : values)
        filter->SetValue(key, value);
    return filter->OutputImage();
}

} // namespace

CAssetVideoProcessorCI* CAssetVideoProcessorCI::Create() {
    return new CAssetVideoProcessorCI();
}

CAssetVideoProcessorCI::~CAssetVideoProcessorCI() {
    ReleaseGraphics();
}

void CAssetVideoProcessorCI::ReleaseGraphics() {
    if (context != nullptr) {
        oglContext::SetCurrent(context);
        images.reset();
        oglContext::SetCurrent(nullptr);
        oglContext::Destroy(context);
        context = nullptr;
    }
    if (pbuffer != nullptr) oglPbuffer::Destroy(pbuffer);
    pbuffer = nullptr;
    if (format != nullptr) oglPixelFormat::Destroy(format);
    format = nullptr;
}

int CAssetVideoProcessorCI::Begin() {
    int result = CAssetVideoProcessorIPP::Begin();
    if (result < 0) return result;
    ReleaseGraphics();
    format = oglPixelFormat::Choose({});
    context = format != nullptr ? oglContext::Create(format, nullptr) : nullptr;
    pbuffer = oglPbuffer::Create(targetWidth, targetHeight, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
    if (context != nullptr && pbuffer != nullptr && context->SetPbuffer(pbuffer, 0) &&
        oglContext::SetCurrent(context))
        images = ciContext::Create(context, format);
    if (images == nullptr) {
        ReleaseGraphics();
        CAssetVideoProcessorIPP::End();
        return RESULT_ERROR;
    }
    oglContext::SetCurrent(nullptr);
    return 0;
}

int CAssetVideoProcessorCI::End() {
    ReleaseGraphics();
    return CAssetVideoProcessorIPP::End();
}

int CAssetVideoProcessorCI::ProcessSample(CVideoSample* picture, int field) {
    if (images == nullptr) return RESULT_BAD_ORDER_ERROR;
    CVideoSample* prepared = nullptr;
    int result = PrepareSample(picture, field, prepared);
    RObject<CVideoSample> current(prepared);
    if (result < 0) return result;
    Region source{}, destination{};
    result = ComputeGeometry(source, destination);
    if (result < 0) return result;
    if (overlay != nullptr && (overlayWidth != targetWidth || overlayHeight != targetHeight))
        return RESULT_BAD_ORDER_ERROR;
    RObject<CLockedDataReference> locked(current->GetLockedDataReference());
    const int w = inputProperties->GetWidth();
    const int h = inputProperties->GetHeight();
    if (locked == nullptr || locked->GetData() == nullptr) return RESULT_BAD_ORDER_ERROR;
    const int inStride = locked->GetStride() > 0 ? locked->GetStride() : 4 * w;
    if (inStride < 4 * w || inStride % 4 != 0 || int64_t{inStride} * (h - 1) + 4 * w > locked->GetLength())
        return RESULT_BAD_ORDER_ERROR;
    const int outStride = outputProperties->GetStride() > 0 ? outputProperties->GetStride() : 4 * targetWidth;
    if (outStride < 4 * targetWidth) return RESULT_BAD_ORDER_ERROR;

    oglContext::SetCurrent(context);
    std::vector<unsigned> textures;
    // The world's y axis points up: a rectangle of rows from the top is turned over.
    auto flip = [](double y, double height, double extent) { return extent - y - height; };
    const double wt = targetWidth, ht = targetHeight;
    const unsigned pictureTexture = Upload(locked->GetData(), inStride, w, h);
    textures.push_back(pictureTexture);
    ciImageRef image = ciImage::WithTexture(pictureTexture, w, h, true);
    if (source.width > 0 && source.height > 0 && destination.width > 0 && destination.height > 0) {
        image = Apply("CICrop",
                      {{"inputImage", ciValue::Image(image)},
                       {"inputRectangle", ciValue::Vector({double(source.x), flip(source.y, source.height, h),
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
            image = Apply("CIAffineTransform", {{"inputImage", ciValue::Image(image)},
                                                {"inputTransform", ciValue::Vector({1, 0, 0, 1, tx, ty})}});
        }
    } else {
        image = nullptr;
    }
    ciImageRef frame = Apply("CIConstantColorGenerator",
                             {{"inputColor", ciValue::Vector({fill[0], fill[1], fill[2], fill[3]})}});
    frame = Apply("CICrop", {{"inputImage", ciValue::Image(frame)},
                             {"inputRectangle", ciValue::Vector({0, 0, wt, ht})}});
    if (image != nullptr)
        frame = Apply("CISourceOverCompositing", {{"inputImage", ciValue::Image(image)},
                                                  {"inputBackgroundImage", ciValue::Image(frame)}});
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
                    Upload(overlay->GetData(), overStride, overlayWidth, overlayHeight);
                textures.push_back(overTexture);
                frame = Apply("CISourceOverCompositing",
                              {{"inputImage", ciValue::Image(ciImage::WithTexture(overTexture, overlayWidth,
                                                                                  overlayHeight, true))},
                               {"inputBackgroundImage", ciValue::Image(frame)}});
            } else {
                result = RESULT_BAD_ORDER_ERROR;
            }
            overlay->Unlock();
        }
    }
    CVideoSample* made = nullptr;
    RObject<CByteArray> bytes;
    if (result >= 0 && frame != nullptr) {
        context->BindDrawable();
        glViewport(0, 0, targetWidth, targetHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, wt, 0, ht, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!images->DrawImage(frame, 0, 0, {0, 0, wt, ht})) result = RESULT_ERROR;
    } else if (result >= 0) {
        result = RESULT_ERROR;
    }
    if (result >= 0) {
        const int64_t length = int64_t{outStride} * targetHeight;
        if (length > 0x7FFFFFFF) result = RESULT_ARGUMENT_OUT_OF_RANGE;
        if (result >= 0) {
            bytes = new CByteArray(static_cast<int>(length));
            std::vector<unsigned char> rows(static_cast<size_t>(targetWidth) * 4 * targetHeight);
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, targetWidth, targetHeight, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
            // The drawable's row 0 is the bottom one.
            for (int y = 0; y < targetHeight; y++)
                memcpy(bytes->GetData() + int64_t{y} * outStride,
                       &rows[static_cast<size_t>(targetHeight - 1 - y) * targetWidth * 4],
                       static_cast<size_t>(targetWidth) * 4);
        }
    }
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
    oglContext::SetCurrent(nullptr);
    if (result < 0) return result;
    RObject<CPixelBufferDataReference> reference(new CPixelBufferDataReference(bytes, outStride));
    made = new CVideoSample(0, 0, 0);
    RObject<CVideoSample> produced(made);
    result = CopyMetadata(current, made);
    if (result >= 0) result = made->SetDataReference(reference);
    if (result < 0) return result;
    Enqueue(produced);
    return 0;
}

} // namespace Orvelle::Kiv
