#include "Media/Asset/GPU/CVideoAssetSampleProcessor.h"

#include "Media/Asset/CAssetVideoProcessor.h"
#include "Media/Asset/CSubtitleAssetReader.h"
#include "Media/Asset/CVideoAssetSample.h"
#include "Media/Asset/GPU/GpuPictures.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Filter/VideoConverters/CVideoFormatConverter.h"
#include "Media/Filter/VideoDecompressors/CCVImageBufferDataReference.h"
#include "RObject.h"
#include "Result.h"
#include "coreimage/ciContext.h"
#include "coreimage/ciFilter.h"
#include "coreimage/ciVideo.h"
#include "corevideo/pxPool.h"
#include "gl/oglContext.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

namespace {

// One link of the chain: a filter of the registry fed the picture as its
// input image, our deinterlacer, or the subtitle laid over the picture.
struct Step {
    enum Kind { Filter, Deinterlace, Overlay };
    Kind kind = Filter;
    std::unique_ptr<ciFilter> filter;
};

struct Kept {
    ciImageRef image;
    std::vector<unsigned> textures;
};

} // namespace

struct CVideoAssetSampleProcessorAPI {
    int processingMode = 2;
    bool begun = false;
    std::unique_ptr<ciContext> images;
    oglPixelFormat* format = nullptr;
    oglContext* context = nullptr;
    oglContext* shared = nullptr;
    oglPbuffer* pbuffer = nullptr;
    int pbufferWidth = 0, pbufferHeight = 0;
    pxPool* outputPool = nullptr;
    pxPool* fieldPool = nullptr;
    std::vector<Step> chain;
    std::deque<Kept> kept;
    std::vector<unsigned> handedOut;
    RObject<CVideoProperties> outputProperties;
    int previewWidth = 0, previewHeight = 0;
    int64_t sourceRate = 0, sourceScale = 0;
    int sourceWidth = 0, sourceHeight = 0;
    int sourceFieldOrder = 0;
    int deinterlacingMode = 0;
    Rectangle<short> crop;
    int targetWidth = 0, targetHeight = 0;
    int targetFieldOrder = 0;
    int64_t targetRate = 0, targetScale = 0;
    int rotation = 0;
    bool verticalFlip = false, horizontalFlip = false;
    int resizeMode = 4;
    double fill[4] = {0, 0, 0, 1};
    Rectangle<short> cleanAperture;
    RObject<CSubtitleAssetSample> subtitle;
    // The subtitle's picture: made on the next picture, when our context is current.
    bool overlayChanged = false;
    unsigned overlayTexture = 0;
    std::string colorSpace = kciGenericRGB;
    CVideoFormatConverter* converter = nullptr;
    uint32_t converterFormat = 0;
    int converterWidth = 0, converterHeight = 0;
    std::deque<CVideoAssetSample*> queue;

    bool HasAperture() const { return cleanAperture.right != 0 && cleanAperture.bottom != 0; }
};

namespace {

std::unique_ptr<ciFilter> Make(const char* name,
                               std::initializer_list<std::pair<const char*, ciValue>> values) {
    std::unique_ptr<ciFilter> filter = ciFilter::Create(name);
    if (filter != nullptr)
        for (const auto& [key, value] : values)
            filter->SetValue(key, value);
    return filter;
}

void Add(std::vector<Step>& chain, std::unique_ptr<ciFilter> filter) {
    Step step;
    step.filter = std::move(filter);
    chain.push_back(std::move(step));
}

std::unique_ptr<ciFilter> Translate(double x, double y) {
    return Make("CIAffineTransform", {{"inputTransform", ciValue::Vector({1, 0, 0, 1, x, y})}});
}

std::unique_ptr<ciFilter> Scale(double scale, double aspect) {
    return Make("CILanczosScaleTransform",
                {{"inputScale", ciValue::Number(scale)}, {"inputAspectRatio", ciValue::Number(aspect)}});
}

std::unique_ptr<ciFilter> Crop(double x, double y, double w, double h) {
    return Make("CICrop", {{"inputRectangle", ciValue::Vector({x, y, w, h})}});
}

// The picture over the fill colour, which reaches everywhere.
std::unique_ptr<ciFilter> OverFill(const double fill[4]) {
    std::unique_ptr<ciFilter> colour = Make(
        "CIConstantColorGenerator", {{"inputColor", ciValue::Vector({fill[0], fill[1], fill[2], fill[3]})}});
    return Make(
        "CISourceOverCompositing",
        {{"inputBackgroundImage", ciValue::Image(colour != nullptr ? colour->OutputImage() : nullptr)}});
}

// 3 x 3 affine matrices as (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    // This after other: other acts on the coordinates first.
    Affine Then(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
};

Affine Translation(double x, double y) {
    return {1, 0, 0, 1, x, y};
}

Affine Scaling(double x, double y) {
    return {x, 0, 0, y, 0, 0};
}

Affine Rotation(double degrees) {
    const double r = degrees * M_PI / 180.0;
    const double c = std::round(std::cos(r) * 1e12) / 1e12, s = std::round(std::sin(r) * 1e12) / 1e12;
    return {c, s, -s, c, 0, 0};
}

ciImageRef Run(const Step& step, const ciImageRef& input) {
    if (input == nullptr) return nullptr;
    switch (step.kind) {
    case Step::Deinterlace:
        return ciDeinterlace(input);
    case Step::Overlay:
        // The filter holds the subtitle as its input image, over the picture.
        step.filter->SetValue("inputBackgroundImage", ciValue::Image(input));
        return step.filter->OutputImage();
    case Step::Filter:
        break;
    }
    step.filter->SetValue("inputImage", ciValue::Image(input));
    return step.filter->OutputImage();
}

void DeleteTextures(oglContext* context, std::vector<unsigned>& textures) {
    if (textures.empty() || context == nullptr) return;
    oglCurrentScope scope(context);
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    textures.clear();
}

} // namespace

CVideoAssetSampleProcessor::CVideoAssetSampleProcessor()
    : CObject(FourCharCode("vasp")), api(std::make_unique<CVideoAssetSampleProcessorAPI>()) {}

CVideoAssetSampleProcessor::~CVideoAssetSampleProcessor() {
    End();
    ReleaseResources();
}

// --- parameters ---

int CVideoAssetSampleProcessor::SetSourceDimensions(int width, int height) {
    if (width <= 0 || height <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->sourceWidth = width;
    api->sourceHeight = height;
    return 0;
}

int CVideoAssetSampleProcessor::GetSourceDimensions(int& width, int& height) const {
    width = api->sourceWidth;
    height = api->sourceHeight;
    return 0;
}

int CVideoAssetSampleProcessor::SetSourceFrameRate(int64_t rate, int64_t scale) {
    if (rate <= 0 || scale <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->sourceRate = rate;
    api->sourceScale = scale;
    return 0;
}

int CVideoAssetSampleProcessor::GetSourceFrameRate(int64_t& rate, int64_t& scale) const {
    rate = api->sourceRate;
    scale = api->sourceScale;
    return 0;
}

int CVideoAssetSampleProcessor::SetTargetFrameRate(int64_t rate, int64_t scale) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->targetRate = rate;
    api->targetScale = scale;
    return 0;
}

int CVideoAssetSampleProcessor::GetTargetFrameRate(int64_t& rate, int64_t& scale) const {
    rate = api->targetRate;
    scale = api->targetScale;
    return 0;
}

int CVideoAssetSampleProcessor::SetSourceFieldOrder(int order) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->sourceFieldOrder = order;
    return 0;
}

int CVideoAssetSampleProcessor::GetSourceFieldOrder(int& order) const {
    order = api->sourceFieldOrder;
    return 0;
}

int CVideoAssetSampleProcessor::SetTargetFieldOrder(int order) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->targetFieldOrder = order;
    return 0;
}

int CVideoAssetSampleProcessor::GetTargetFieldOrder(int& order) const {
    order = api->targetFieldOrder;
    return 0;
}

int CVideoAssetSampleProcessor::SetDeinterlacingMode(int mode) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->deinterlacingMode = mode;
    return 0;
}

int CVideoAssetSampleProcessor::GetDeinterlacingMode(int& mode) const {
    mode = api->deinterlacingMode;
    return 0;
}

int CVideoAssetSampleProcessor::SetCrop(Rectangle<short> edges) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->crop = edges;
    return 0;
}

int CVideoAssetSampleProcessor::GetCrop(Rectangle<short>& edges) const {
    edges = api->crop;
    return 0;
}

int CVideoAssetSampleProcessor::SetRotation(int degrees, bool horizontalFlip, bool verticalFlip) {
    if (degrees % 90 != 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->rotation = degrees;
    api->horizontalFlip = horizontalFlip;
    api->verticalFlip = verticalFlip;
    return 0;
}

int CVideoAssetSampleProcessor::GetRotation(int& degrees, bool& horizontalFlip, bool& verticalFlip) const {
    degrees = api->rotation;
    horizontalFlip = api->horizontalFlip;
    verticalFlip = api->verticalFlip;
    return 0;
}

int CVideoAssetSampleProcessor::SetTargetDimensions(int width, int height) {
    if (width <= 0 || height <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->targetWidth = width;
    api->targetHeight = height;
    return 0;
}

int CVideoAssetSampleProcessor::GetTargetDimensions(int& width, int& height) const {
    width = api->targetWidth;
    height = api->targetHeight;
    return 0;
}

int CVideoAssetSampleProcessor::SetResizeMode(int mode, double red, double green, double blue, double alpha) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->resizeMode = mode;
    api->fill[0] = red;
    api->fill[1] = green;
    api->fill[2] = blue;
    api->fill[3] = alpha;
    return 0;
}

int CVideoAssetSampleProcessor::GetResizeMode(int& mode, double& red, double& green, double& blue,
                                              double& alpha) const {
    mode = api->resizeMode;
    red = api->fill[0];
    green = api->fill[1];
    blue = api->fill[2];
    alpha = api->fill[3];
    return 0;
}

int CVideoAssetSampleProcessor::SetCleanAperture(Rectangle<short> edges) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->cleanAperture = edges;
    return 0;
}

int CVideoAssetSampleProcessor::GetCleanAperture(Rectangle<short>& edges) const {
    edges = api->cleanAperture;
    return 0;
}

int CVideoAssetSampleProcessor::SetPreviewDimensions(int width, int height) {
    if (width <= 0 || height <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->previewWidth = width;
    api->previewHeight = height;
    return 0;
}

int CVideoAssetSampleProcessor::GetPreviewDimensions(int& width, int& height) const {
    width = api->previewWidth;
    height = api->previewHeight;
    return 0;
}

int CVideoAssetSampleProcessor::SetProcessingMode(int mode) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->processingMode = mode;
    return 0;
}

int CVideoAssetSampleProcessor::GetProcessingMode(int& mode) const {
    mode = api->processingMode;
    return 0;
}

int CVideoAssetSampleProcessor::SetSharedContext(oglContext* context) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    if (context != api->shared) ReleaseResources();
    api->shared = context;
    return 0;
}

int CVideoAssetSampleProcessor::SetColorSpace(const char* name) {
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    api->colorSpace = name != nullptr ? name : kciGenericRGB;
    return 0;
}

const char* CVideoAssetSampleProcessor::GetColorSpace() const {
    return api->colorSpace.c_str();
}

int CVideoAssetSampleProcessor::SetReinterlacingMode(int) {
    return RESULT_NOT_IMPLEMENTED;
}

int CVideoAssetSampleProcessor::GetReinterlacingMode(int&) const {
    return RESULT_NOT_IMPLEMENTED;
}

int CVideoAssetSampleProcessor::SetSubtitleSample(CSubtitleAssetSample* subtitle) {
    if (subtitle == api->subtitle.ObjectPointer()) return 0;
    api->subtitle = AddReference(subtitle);
    api->overlayChanged = true;
    return 0;
}

void CVideoAssetSampleProcessor::GetFinalOutputDimensions(int& width, int& height) const {
    if (api->previewWidth > 0 && api->previewHeight > 0) {
        width = api->previewWidth;
        height = api->previewHeight;
    } else if (api->HasAperture()) {
        width = api->cleanAperture.right - api->cleanAperture.left;
        height = api->cleanAperture.bottom - api->cleanAperture.top;
    } else {
        width = api->targetWidth;
        height = api->targetHeight;
    }
}

int CVideoAssetSampleProcessor::GetWillPassthroughState(bool* value) const {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    if (!api->begun) return RESULT_BAD_ORDER_ERROR;
    *value = api->chain.empty();
    return 0;
}

// --- resources and the chain ---

void CVideoAssetSampleProcessor::ReleaseResources() {
    CVideoAssetSampleProcessorAPI& s = *api;
    for (Kept& waiting : s.kept)
        DeleteTextures(s.context, waiting.textures);
    s.kept.clear();
    DeleteTextures(s.context, s.handedOut);
    if (s.overlayTexture != 0) {
        std::vector<unsigned> overlay{s.overlayTexture};
        DeleteTextures(s.context, overlay);
        s.overlayTexture = 0;
        s.overlayChanged = true;
    }
    if (s.context != nullptr) {
        oglContext* before = oglContext::Current();
        oglContext::SetCurrent(s.context);
        s.chain.clear();
        s.images.reset();
        oglContext::SetCurrent(before == s.context ? nullptr : before);
        oglContext::Destroy(s.context);
        s.context = nullptr;
    }
    if (s.pbuffer != nullptr) oglPbuffer::Destroy(s.pbuffer);
    s.pbuffer = nullptr;
    if (s.format != nullptr) oglPixelFormat::Destroy(s.format);
    s.format = nullptr;
    pxPoolRelease(s.outputPool);
    s.outputPool = nullptr;
    pxPoolRelease(s.fieldPool);
    s.fieldPool = nullptr;
}

int CVideoAssetSampleProcessor::CreateResources() {
    CVideoAssetSampleProcessorAPI& s = *api;
    int width = 0, height = 0;
    GetFinalOutputDimensions(width, height);
    if (width <= 0 || height <= 0 || width > pxMaximumSide || height > pxMaximumSide)
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    s.outputProperties = new CVideoProperties();
    s.outputProperties->SetFormat(0);
    s.outputProperties->SetWidth(width);
    s.outputProperties->SetHeight(height);
    if (s.images == nullptr) {
        s.format = oglPixelFormat::Choose({});
        s.context = s.format != nullptr ? oglContext::Create(s.format, s.shared) : nullptr;
        if (s.context != nullptr) s.images = ciContext::Create(s.context, s.format);
        if (s.images == nullptr) {
            ReleaseResources();
            return RESULT_BAD_ORDER_ERROR;
        }
    }
    // The drawable follows the final size from one Begin to the next.
    if (s.pbuffer == nullptr || s.pbufferWidth != width || s.pbufferHeight != height) {
        oglPbuffer* made = oglPbuffer::Create(width, height, GL_TEXTURE_RECTANGLE, GL_RGBA, 0);
        if (made == nullptr || !s.context->SetPbuffer(made, 0)) {
            if (made != nullptr) oglPbuffer::Destroy(made);
            return RESULT_BAD_ORDER_ERROR;
        }
        if (s.pbuffer != nullptr) oglPbuffer::Destroy(s.pbuffer);
        s.pbuffer = made;
        s.pbufferWidth = width;
        s.pbufferHeight = height;
    }
    if (s.outputPool == nullptr) s.outputPool = pxPoolCreate(0, pxPoolSurfaces);
    return s.outputPool != nullptr ? 0 : RESULT_BAD_ORDER_ERROR;
}

int CVideoAssetSampleProcessor::Begin() {
    CVideoAssetSampleProcessorAPI& s = *api;
    if (api->begun) return RESULT_BAD_ORDER_ERROR;
    if (s.sourceWidth <= 0 || s.sourceHeight <= 0 || s.targetWidth <= 0 || s.targetHeight <= 0)
        return RESULT_BAD_ORDER_ERROR;
    const Rectangle<short>& c = s.crop;
    const bool cropped = c.right != 0 || c.bottom != 0;
    // Edges left unset are the picture's own.
    const int right = c.right != 0 ? c.right : s.sourceWidth;
    const int bottom = c.bottom != 0 ? c.bottom : s.sourceHeight;
    if (cropped && (c.left < 0 || c.top < 0 || right - c.left <= 0 || bottom - c.top <= 0 ||
                    right - c.left > s.sourceWidth || bottom - c.top > s.sourceHeight ||
                    right > s.sourceWidth || bottom > s.sourceHeight))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    const Rectangle<short>& a = s.cleanAperture;
    if (s.HasAperture() && (a.left < 0 || a.top < 0 || a.right - a.left <= 0 || a.bottom - a.top <= 0 ||
                            a.right > s.targetWidth || a.bottom > s.targetHeight))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    int result = CreateResources();
    if (result < 0) return result;

    std::vector<Step> chain;
    double w = s.sourceWidth, h = s.sourceHeight;
    const double wt = s.targetWidth, ht = s.targetHeight;
    // 1. Deinterlacing; field pictures are half height and stretched back.
    if (s.deinterlacingMode == 1) {
        Step step;
        step.kind = Step::Deinterlace;
        chain.push_back(std::move(step));
    } else if (s.deinterlacingMode == 2) {
        Add(chain, Make("CIAffineTransform", {{"inputTransform", ciValue::Vector({1, 0, 0, 2, 0, 0})}}));
    }
    // 2. Crop, its edges counted from the top left of the picture.
    if (cropped && (right - c.left != s.sourceWidth || bottom - c.top != s.sourceHeight)) {
        const double y = s.sourceHeight - bottom;
        Add(chain, Crop(c.left, y, right - c.left, bottom - c.top));
        if (c.left != 0 || y != 0) Add(chain, Translate(-c.left, -y));
        w = right - c.left;
        h = bottom - c.top;
    }
    // 3. Orientation: flips of the turned picture, after a counter-clockwise
    // quarter turn; half turns are both flips.
    int turns = ((s.rotation / 90) % 4 + 4) % 4;
    bool vertical = s.verticalFlip, horizontal = s.horizontalFlip;
    if (turns >= 2) {
        vertical = !vertical;
        horizontal = !horizontal;
        turns -= 2;
    }
    if (turns == 1) std::swap(w, h);
    if (vertical || horizontal || turns == 1) {
        Affine t;
        if (vertical) t = t.Then(Translation(0, h)).Then(Scaling(1, -1));
        if (horizontal) t = t.Then(Translation(w, 0)).Then(Scaling(-1, 1));
        if (turns == 1) t = t.Then(Translation(w, 0)).Then(Rotation(90));
        Add(chain, Make("CIAffineTransform",
                        {{"inputTransform", ciValue::Vector({t.a, t.b, t.c, t.d, t.tx, t.ty})}}));
    }
    // 4. Into the target frame.
    if (w != wt || h != ht) {
        if (s.resizeMode == 1) {
            Add(chain, Translate(std::floor(wt / 2 - w / 2), std::floor(ht / 2 - h / 2)));
            Add(chain, OverFill(s.fill));
            Add(chain, Crop(0, 0, wt, ht));
        } else {
            const double aspect = w / h;
            double sw = wt, sh = ht, x = 0, y = 0;
            if (s.resizeMode == 3) {
                if (wt > ht) {
                    sh = std::trunc(wt / aspect);
                    if (sh >= ht) {
                        sw = wt;
                        y = std::floor((ht - sh) / 2);
                    } else {
                        sw = std::trunc(ht * aspect);
                        sh = ht;
                        x = std::floor((wt - sw) / 2);
                    }
                } else {
                    sw = std::trunc(ht * aspect);
                    if (sw >= wt) {
                        sh = ht;
                        x = std::floor((wt - sw) / 2);
                    } else {
                        sh = std::trunc(wt / aspect);
                        sw = wt;
                        y = std::floor((ht - sh) / 2);
                    }
                }
            } else if (s.resizeMode == 2) {
                sh = std::trunc(wt / aspect);
                if (sh > ht) {
                    sw = std::trunc(ht * aspect);
                    sh = ht;
                    x = std::floor((wt - sw) / 2);
                } else {
                    sw = wt;
                    y = std::floor((ht - sh) / 2);
                }
            }
            Add(chain, Scale(sh / h, (sw / w) / (sh / h)));
            if (x != 0 || y != 0) {
                Add(chain, Translate(x, y));
                Add(chain, OverFill(s.fill));
            }
            if (s.resizeMode == 3) Add(chain, Crop(0, 0, wt, ht));
        }
        w = wt;
        h = ht;
    }
    // 5. The clean aperture of the target frame, from its top left.
    if (s.HasAperture()) {
        const double y = ht - a.bottom;
        Add(chain, Crop(a.left, y, a.right - a.left, a.bottom - a.top));
        if (a.left != 0 || y != 0) Add(chain, Translate(-a.left, -y));
        w = a.right - a.left;
        h = a.bottom - a.top;
    }
    // 6. The preview size.
    if (s.previewWidth > 0 && s.previewHeight > 0 && (s.previewWidth != w || s.previewHeight != h)) {
        const double py = s.previewHeight / h, px = s.previewWidth / w;
        Add(chain, Scale(py, px / py));
    }
    for (const Step& step : chain)
        if (step.kind == Step::Filter && step.filter == nullptr) return RESULT_BAD_ORDER_ERROR;
    {
        oglCurrentScope scope(s.context);
        s.chain = std::move(chain);
    }
    // 7. The subtitle is laid over again from the next picture on.
    s.overlayChanged = s.subtitle != nullptr;
    s.begun = true;
    return 0;
}

int CVideoAssetSampleProcessor::End() {
    CVideoAssetSampleProcessorAPI& s = *api;
    s.begun = false;
    if (s.context != nullptr) {
        oglCurrentScope scope(s.context);
        s.chain.clear();
    }
    for (CVideoAssetSample* waiting : s.queue)
        waiting->Release();
    s.queue.clear();
    for (Kept& waiting : s.kept)
        DeleteTextures(s.context, waiting.textures);
    s.kept.clear();
    pxPoolRelease(s.outputPool);
    s.outputPool = nullptr;
    pxPoolRelease(s.fieldPool);
    s.fieldPool = nullptr;
    s.outputProperties = nullptr;
    if (s.converter != nullptr) {
        s.converter->End();
        s.converter->Release();
        s.converter = nullptr;
    }
    return 0;
}

// --- pictures ---

int CVideoAssetSampleProcessor::AddSourceSample(CVideoAssetSample* sample, CSubtitleAssetSample* subtitle) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (!api->begun) return RESULT_BAD_ORDER_ERROR;
    if (api->deinterlacingMode == 2) {
        const int result = CreateAndEnqueueSampleField(sample, subtitle, 0);
        return result < 0 ? result : CreateAndEnqueueSampleField(sample, subtitle, 1);
    }
    return CreateAndEnqueueSample(sample, subtitle, 0);
}

int CVideoAssetSampleProcessor::CreateAndEnqueueSampleField(CVideoAssetSample* sample,
                                                            CSubtitleAssetSample* subtitle, int field) {
    CVideoAssetSampleProcessorAPI& s = *api;
    if (field > 1 || field < 0) return RESULT_BAD_ORDER_ERROR;
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    pxBuffer* frame = sample->GetPixelBuffer();
    if (frame == nullptr) return RESULT_BAD_ORDER_ERROR;
    const uint32_t pixelFormat = pxBufferGetPixelFormat(frame);
    const int width = pxBufferGetWidth(frame), height = pxBufferGetHeight(frame);
    if (s.fieldPool == nullptr) s.fieldPool = pxPoolCreate(0, pxPoolSurfaces);
    pxBuffer* half = nullptr;
    if (height < 2 || s.fieldPool == nullptr ||
        pxPoolCreateBuffer(s.fieldPool, width, height / 2, pixelFormat, &half) != pxOK) {
        pxBufferRelease(frame);
        return RESULT_BAD_ORDER_ERROR;
    }
    int result = 0;
    if (pxBufferIsPlanar(frame) || pxBufferLockBaseAddress(frame, pxLockReadOnly) != pxOK) {
        result = RESULT_BAD_ORDER_ERROR;
    } else {
        if (pxBufferLockBaseAddress(half, 0) == pxOK) {
            const auto* from = static_cast<const unsigned char*>(pxBufferGetBaseAddress(frame));
            auto* to = static_cast<unsigned char*>(pxBufferGetBaseAddress(half));
            const int fromRow = pxBufferGetBytesPerRow(frame), toRow = pxBufferGetBytesPerRow(half);
            const size_t length = static_cast<size_t>(std::min(fromRow, toRow));
            for (int y = field, row = 0; y < height && row < height / 2; y += 2, ++row)
                memcpy(to + int64_t{row} * toRow, from + int64_t{y} * fromRow, length);
            pxBufferUnlockBaseAddress(half, 0);
        } else {
            result = RESULT_BAD_ORDER_ERROR;
        }
        pxBufferUnlockBaseAddress(frame, pxLockReadOnly);
    }
    pxBufferRelease(frame);
    if (result < 0) {
        pxBufferRelease(half);
        return result;
    }
    CVideoSample* source = nullptr;
    sample->GetVideoSample(source);
    RObject<CVideoSample> sourceHeld(source);
    RObject<CVideoSample> picture(new CVideoSample(0, 0, 0));
    if (source != nullptr) CAssetVideoProcessor::CopyMetadata(source, picture);
    const int duration = source != nullptr ? source->GetDuration() : 0;
    if (field == 0) {
        picture->SetDuration(duration / 2);
    } else {
        picture->SetTime(picture->GetTime() + duration / 2);
        picture->SetDuration(duration - duration / 2);
    }
    RObject<CVideoProperties> sourceProperties(sample->GetProperties());
    RObject<CVideoProperties> properties(sourceProperties != nullptr ? new CVideoProperties(sourceProperties)
                                                                     : new CVideoProperties());
    if (pixelFormat == pxFormat2vuy)
        properties->SetFormat(FourCharCode("UYVY"));
    else if (sourceProperties == nullptr || properties->GetFormat() == 0)
        properties->SetFormat(FourCharCode("BGRA"));
    properties->SetWidth(width);
    properties->SetHeight(height / 2);
    RObject<CCVImageBufferDataReference> payload(new CCVImageBufferDataReference(half));
    pxBufferRelease(half);
    picture->SetDataReference(payload);
    RObject<CVideoAssetSample> fieldSample(new CVideoAssetSample());
    const int number = sample->GetFrameNumber();
    fieldSample->SetVideoSample(properties, picture,
                                number == CVideoAssetSample::NoFrameNumber ? number : 2 * number + field,
                                sample->GetTrackIndex(), false);
    return CreateAndEnqueueSample(fieldSample, subtitle, field);
}

int CVideoAssetSampleProcessor::CreateAndEnqueueSample(CVideoAssetSample* sample,
                                                       CSubtitleAssetSample* subtitle, int field) {
    CVideoAssetSample* made = nullptr;
    const int result = CreateNewSampleThroughPipeline(sample, subtitle, field, made);
    if (result < 0) {
        ReleaseReference(made);
        return result;
    }
    if (made == nullptr) return RESULT_BAD_ORDER_ERROR;
    // A full queue loses the picture, as the other processors do.
    if (static_cast<int>(api->queue.size()) >= QueueCapacity) {
        made->Release();
        if (api->processingMode == 1 && !api->kept.empty()) {
            DeleteTextures(api->context, api->kept.back().textures);
            api->kept.pop_back();
        }
        return 0;
    }
    api->queue.push_back(made);
    return 0;
}

int CVideoAssetSampleProcessor::CreateNewSampleThroughPipeline(CVideoAssetSample* sample,
                                                               CSubtitleAssetSample* subtitle, int field,
                                                               CVideoAssetSample*& out) {
    CVideoAssetSampleProcessorAPI& s = *api;
    out = nullptr;
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    SetSubtitleSample(subtitle);
    const bool overlaid = s.overlayTexture != 0 || s.overlayChanged;
    if (field == 0 && s.chain.empty() && !overlaid && s.processingMode != 1) {
        out = AddReference(sample);
        return 0;
    }
    RObject<CVideoProperties> properties(sample->GetProperties());
    CVideoSample* video = nullptr;
    sample->GetVideoSample(video);
    RObject<CVideoSample> source(video);
    pxBuffer* buffer = sample->GetPixelBuffer();
    if (buffer == nullptr || source == nullptr) {
        pxBufferRelease(buffer);
        return RESULT_BAD_ORDER_ERROR;
    }
    const std::string space = ColorSpaceOf(buffer);
    const int width = pxBufferGetWidth(buffer), height = pxBufferGetHeight(buffer);
    // Pixels of other formats are made BGRA by the format converter first.
    RObject<CVideoSample> pixels(AddReference(video));
    if (pxBufferGetPixelFormat(buffer) != pxFormatBGRA) {
        const uint32_t format = properties != nullptr ? properties->GetFormat() : 0;
        if (properties == nullptr || format == 0) {
            pxBufferRelease(buffer);
            return RESULT_BAD_ORDER_ERROR;
        }
        if (s.converter != nullptr &&
            (s.converterFormat != format || s.converterWidth != width || s.converterHeight != height)) {
            s.converter->End();
            s.converter->Release();
            s.converter = nullptr;
        }
        if (s.converter == nullptr) {
            s.converter = new CVideoFormatConverter();
            RObject<CVideoProperties> input(new CVideoProperties(properties));
            input->SetWidth(width);
            input->SetHeight(height);
            int made = s.converter->SetInputProperties(input);
            if (made >= 0) made = s.converter->SetOutputFormat(FourCharCode("BGRA"));
            if (made >= 0) made = s.converter->Begin();
            if (made < 0) {
                s.converter->Release();
                s.converter = nullptr;
                pxBufferRelease(buffer);
                return made;
            }
            s.converterFormat = format;
            s.converterWidth = width;
            s.converterHeight = height;
        }
        CVideoSample* converted = nullptr;
        const int result = s.converter->Convert(video, converted);
        if (result < 0 || converted == nullptr) {
            ReleaseReference(converted);
            pxBufferRelease(buffer);
            return result < 0 ? result : RESULT_BAD_ORDER_ERROR;
        }
        pixels = converted;
        pxBufferRelease(buffer);
        buffer = nullptr;
    }

    oglContext* before = oglContext::Current();
    oglContext::SetCurrent(s.context);
    std::vector<unsigned> textures;
    ciImageRef image;
    {
        const unsigned char* data = nullptr;
        int stride = 0;
        int64_t length = 0;
        RObject<CLockedDataReference> locked;
        if (buffer != nullptr && pxBufferLockBaseAddress(buffer, pxLockReadOnly) == pxOK) {
            data = static_cast<const unsigned char*>(pxBufferGetBaseAddress(buffer));
            stride = pxBufferGetBytesPerRow(buffer);
            length = int64_t{stride} * height;
        } else if (buffer == nullptr) {
            locked = pixels->GetLockedDataReference();
            if (locked != nullptr) {
                data = locked->GetData();
                stride = locked->GetStride() > 0 ? locked->GetStride() : 4 * width;
                length = locked->GetLength();
            }
        }
        if (data != nullptr && stride >= 4 * width && stride % 4 == 0 &&
            int64_t{stride} * (height - 1) + 4 * width <= length) {
            textures.push_back(UploadPicture(data, stride, width, height));
            image =
                MatchColors(ciImage::WithTexture(textures.back(), width, height, true), space, s.colorSpace);
        }
        if (buffer != nullptr && data != nullptr) pxBufferUnlockBaseAddress(buffer, pxLockReadOnly);
    }
    pxBufferRelease(buffer);
    int result = image != nullptr ? 0 : RESULT_BAD_ORDER_ERROR;

    // A changed subtitle: its picture, scaled onto the target frame, laid
    // over the picture at the end of the chain.
    if (result >= 0 && s.overlayChanged) {
        s.overlayChanged = false;
        s.chain.erase(std::remove_if(s.chain.begin(), s.chain.end(),
                                     [](const Step& step) { return step.kind == Step::Overlay; }),
                      s.chain.end());
        if (s.overlayTexture != 0) glDeleteTextures(1, &s.overlayTexture);
        s.overlayTexture = 0;
        pxBuffer* drawn = s.subtitle != nullptr ? s.subtitle->CopyImageBufferRef() : nullptr;
        if (drawn != nullptr && pxBufferGetPixelFormat(drawn) == pxFormatBGRA &&
            pxBufferLockBaseAddress(drawn, pxLockReadOnly) == pxOK) {
            const int ow = pxBufferGetWidth(drawn), oh = pxBufferGetHeight(drawn);
            s.overlayTexture = UploadPicture(static_cast<const unsigned char*>(pxBufferGetBaseAddress(drawn)),
                                             pxBufferGetBytesPerRow(drawn), ow, oh);
            pxBufferUnlockBaseAddress(drawn, pxLockReadOnly);
            ciImageRef over = ciImage::WithTexture(s.overlayTexture, ow, oh, true);
            if (ow != s.targetWidth || oh != s.targetHeight) {
                std::unique_ptr<ciFilter> scale =
                    Scale(double(s.targetHeight) / oh,
                          (double(s.targetWidth) / ow) / (double(s.targetHeight) / oh));
                scale->SetValue("inputImage", ciValue::Image(over));
                over = scale->OutputImage();
            }
            Step step;
            step.kind = Step::Overlay;
            step.filter = Make("CISourceOverCompositing", {{"inputImage", ciValue::Image(over)}});
            if (over != nullptr && step.filter != nullptr) s.chain.push_back(std::move(step));
        }
        pxBufferRelease(drawn);
    }
    for (const Step& step : s.chain) {
        if (result < 0) break;
        image = Run(step, image);
        if (image == nullptr) result = RESULT_BAD_ORDER_ERROR;
    }
    // The second field's rows lie one row lower.
    if (result >= 0 && field == 1) {
        std::unique_ptr<ciFilter> down = Translate(0, -1);
        down->SetValue("inputImage", ciValue::Image(image));
        image = down->OutputImage();
    }
    int fw = 0, fh = 0;
    GetFinalOutputDimensions(fw, fh);
    RObject<CVideoSample> picture(new CVideoSample(0, 0, 0));
    if (result >= 0) result = CAssetVideoProcessor::CopyMetadata(source, picture);
    if (result >= 0 && s.processingMode == 1) {
        glFlush();
        s.kept.push_back({image, std::move(textures)});
        textures.clear();
    } else if (result >= 0) {
        s.context->BindDrawable();
        glViewport(0, 0, fw, fh);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, fw, 0, fh, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (!s.images->DrawImage(image, 0, 0, {0, 0, double(fw), double(fh)}))
            result = RESULT_BAD_ORDER_ERROR;
        pxBuffer* rendered = nullptr;
        if (result >= 0) result = ReadDrawable(s.outputPool, fw, fh, s.colorSpace, rendered);
        if (result >= 0) {
            RObject<CCVImageBufferDataReference> payload(new CCVImageBufferDataReference(rendered));
            result = picture->SetDataReference(payload);
        }
        pxBufferRelease(rendered);
    }
    if (!textures.empty()) glDeleteTextures(GLsizei(textures.size()), textures.data());
    oglContext::SetCurrent(before);
    if (result < 0) return result;
    RObject<CVideoProperties> made(properties != nullptr ? new CVideoProperties(properties)
                                                         : new CVideoProperties());
    made->SetFormat(FourCharCode("BGRA"));
    made->SetWidth(fw);
    made->SetHeight(fh);
    CVideoAssetSample* asset = new CVideoAssetSample();
    asset->SetVideoSample(made, picture, sample->GetFrameNumber(), sample->GetTrackIndex(), false);
    out = asset;
    return 0;
}

int CVideoAssetSampleProcessor::GetTargetSample(CVideoAssetSample*& sample) {
    sample = nullptr;
    if (!api->begun || api->queue.empty()) return RESULT_BAD_ORDER_ERROR;
    sample = api->queue.front();
    api->queue.pop_front();
    return 0;
}

int CVideoAssetSampleProcessor::GetTargetSample(CVideoAssetSample*& sample,
                                                std::shared_ptr<const ciImage>& image) {
    sample = nullptr;
    image = nullptr;
    if (api->processingMode != 1 || api->kept.empty()) return RESULT_BAD_ORDER_ERROR;
    const int result = GetTargetSample(sample);
    if (result < 0) return result;
    DeleteTextures(api->context, api->handedOut);
    image = std::move(api->kept.front().image);
    api->handedOut = std::move(api->kept.front().textures);
    api->kept.pop_front();
    return 0;
}

} // namespace Orvelle::Kiv
