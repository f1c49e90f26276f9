#include "grContext.h"

#include "grImagePrivate.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

struct grContext {
    struct State {
        float shadowX = 0;
        float shadowY = 0;
        float shadowBlur = 0;
        unsigned shadowColour = 0; // 0xAARRGGBB, not premultiplied; alpha 0: no shadow
        bool smoothFonts = true;
    };

    grContext() = default;
    grContext(const grContext&) = delete;
    grContext& operator=(const grContext&) = delete;
    ~grContext() {
        if (painter.isActive()) painter.end();
        target = QImage();
        grImageRelease(image);
    }

    QImage target; // over memory someone else owns; null when drawing onto a device
    int width = 0;
    int height = 0;
    std::function<QPaintDevice*(bool)> open; // set until a deferred context is opened
    QPainter painter;
    grImageRef image = nullptr; // held while the context draws into it
    State state;
    std::vector<State> saved;
};

namespace {

thread_local std::vector<grContext*> t_current;

void set_hints(grContext* context) {
    context->painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                    QPainter::TextAntialiasing);
}

// A deferred context opened on the device its owner picks; false when the
// context cannot draw.
bool ready(grContext* context, bool covered = false) {
    if (!context->open) return context->painter.isActive();
    QPaintDevice* device = std::exchange(context->open, nullptr)(covered);
    if (!device || !context->painter.begin(device)) return false;
    // A widget's painter starts with the widget's pen, background and font;
    // the drawing starts from what a painter over plain pixels starts with.
    context->painter.setPen(QPen());
    context->painter.setBackground(QBrush(Qt::white));
    context->painter.setFont(QFont());
    context->painter.setLayoutDirection(Qt::LayoutDirectionAuto);
    set_hints(context);
    return true;
}

bool begin(grContext* context) {
    if (context->target.isNull() || !context->painter.begin(&context->target)) return false;
    context->width = context->target.width();
    context->height = context->target.height();
    set_hints(context);
    return true;
}

// One pass of a moving average of 2r + 1 samples along a line; samples
// outside the line count as transparent.
void box_line(const uint8_t* src, uint8_t* dst, int count, int stride, int r) {
    const int window = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i <= r && i < count; ++i)
        sum += src[i * stride];
    for (int i = 0; i < count; ++i) {
        dst[i * stride] = static_cast<uint8_t>((sum + window / 2) / window);
        int in = i + r + 1;
        int out = i - r;
        if (in < count) sum += src[in * stride];
        if (out >= 0) sum -= src[out * stride];
    }
}

// The same moving average down every column at once, a row at a time, so the
// pass walks memory in order instead of striding down one column after another.
void box_columns(const uint8_t* src, uint8_t* dst, int w, int h, int r) {
    const int window = 2 * r + 1;
    std::vector<int> sum(static_cast<size_t>(w), 0);
    for (int i = 0; i <= r && i < h; ++i) {
        const uint8_t* row = src + static_cast<size_t>(i) * w;
        for (int x = 0; x < w; ++x)
            sum[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* out = dst + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<uint8_t>((sum[x] + window / 2) / window);
        const int in = y + r + 1;
        const int gone = y - r;
        if (in < h) {
            const uint8_t* row = src + static_cast<size_t>(in) * w;
            for (int x = 0; x < w; ++x)
                sum[x] += row[x];
        }
        if (gone >= 0) {
            const uint8_t* row = src + static_cast<size_t>(gone) * w;
            for (int x = 0; x < w; ++x)
                sum[x] -= row[x];
        }
    }
}

// Three box passes each way come close to a Gaussian of deviation sigma:
// boxes of two neighbouring odd widths, mixed so the variances add up.
void blur_alpha(std::vector<uint8_t>& plane, int w, int h, float sigma) {
    if (sigma < 0.5f) return;
    const int n = 3;
    const double variance = 12.0 * sigma * sigma;
    int lower = static_cast<int>(std::floor(std::sqrt(variance / n + 1.0)));
    if (lower % 2 == 0) --lower;
    const int upper = lower + 2;
    const double mixIdeal = (variance - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
    const int mix = static_cast<int>(std::lround(mixIdeal));
    std::vector<uint8_t> scratch(plane.size());
    for (int pass = 0; pass < n; ++pass) {
        const int r = ((pass < mix ? lower : upper) - 1) / 2;
        if (r < 1) continue;
        for (int y = 0; y < h; ++y)
            box_line(plane.data() + static_cast<size_t>(y) * w, scratch.data() + static_cast<size_t>(y) * w,
                     w, 1, r);
        box_columns(scratch.data(), plane.data(), w, h, r);
    }
}

// Draws through a layer and lays the layer's shadow beneath it.
void draw_with_shadow(grContext* context, const grRect* bounds, const std::function<void(QPainter&)>& draw) {
    QPainter& painter = context->painter;
    const grContext::State& s = context->state;
    const QTransform toDevice = painter.combinedTransform();
    const QRect device(0, 0, context->width, context->height);
    const float sigma = std::max(0.0f, s.shadowBlur) / 2.0f;
    const int margin = static_cast<int>(std::ceil(3.0f * sigma)) + 1;
    const int dx = static_cast<int>(std::lround(s.shadowX));
    const int dy = static_cast<int>(std::lround(s.shadowY));

    QRect region = device;
    if (bounds) {
        QRectF user(bounds->x, bounds->y, bounds->width, bounds->height);
        region = toDevice.mapRect(user).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    region.adjust(-margin, -margin, margin, margin);
    // Only what can reach the pixels: the content itself, or its shadow.
    QRect reach = device.united(device.translated(-dx, -dy)).adjusted(-margin, -margin, margin, margin);
    region = region.intersected(reach);
    if (region.isEmpty() || static_cast<long long>(region.width()) * region.height() > kgrMaxBytes / 4)
        return;

    QImage layer(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(0);
    {
        QPainter inner(&layer);
        inner.setRenderHints(painter.renderHints());
        inner.setFont(painter.font());
        inner.setTransform(toDevice * QTransform::fromTranslate(-region.x(), -region.y()));
        draw(inner);
    }

    const int w = region.width();
    const int h = region.height();
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(row[x] >> 24);
    }
    blur_alpha(alpha, w, h, sigma);
    QImage shadow(region.size(), QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull()) return;
    const unsigned ca = s.shadowColour >> 24;
    const unsigned cr = (s.shadowColour >> 16) & 0xFF;
    const unsigned cg = (s.shadowColour >> 8) & 0xFF;
    const unsigned cb = s.shadowColour & 0xFF;
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            unsigned a = (alpha[static_cast<size_t>(y) * w + x] * ca + 127) / 255;
            row[x] = (a << 24) | (((cr * a + 127) / 255) << 16) | (((cg * a + 127) / 255) << 8) |
                     ((cb * a + 127) / 255);
        }
    }

    // The clip stays where it was set, in device pixels.
    painter.save();
    painter.resetTransform();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(region.x() + dx, region.y() + dy), shadow);
    painter.drawImage(region.topLeft(), layer);
    painter.restore();
}

} // namespace

grContext* grContextCreateBitmap(void* pixels, int width, int height, int rowBytes) {
    if (!pixels || !grSizeIsSane(width, height, rowBytes)) return nullptr;
    grContext* context = new grContext;
    context->target =
        QImage(static_cast<uchar*>(pixels), width, height, rowBytes, QImage::Format_ARGB32_Premultiplied);
    if (!begin(context)) {
        delete context;
        return nullptr;
    }
    return context;
}

grContext* grContextCreateForImage(grImageRef image) {
    if (!image || image->pixels.isNull()) return nullptr;
    grContext* context = new grContext;
    context->image = grImageRetain(image);
    int rowBytes = 0;
    unsigned char* pixels = grImageGetPixels(image, &rowBytes);
    context->target = QImage(pixels, image->pixels.width(), image->pixels.height(), rowBytes,
                             QImage::Format_ARGB32_Premultiplied);
    if (!begin(context)) {
        delete context;
        return nullptr;
    }
    // Draws in the image's points.
    if (image->pointWidth > 0 && image->pointHeight > 0)
        context->painter.scale(image->pixels.width() / image->pointWidth,
                               image->pixels.height() / image->pointHeight);
    return context;
}

grContext* grContextCreateDeferred(int width, int height, std::function<QPaintDevice*(bool)> open) {
    if (!open || !grSizeIsSane(width, height, 4LL * width)) return nullptr;
    grContext* context = new grContext;
    context->width = width;
    context->height = height;
    context->open = std::move(open);
    return context;
}

void grContextRelease(grContext* context) {
    delete context;
}

int grContextGetWidth(grContext* context) {
    return context ? context->width : 0;
}

int grContextGetHeight(grContext* context) {
    return context ? context->height : 0;
}

void grContextSaveGState(grContext* context) {
    if (!context || !ready(context)) return;
    context->painter.save();
    context->saved.push_back(context->state);
}

void grContextRestoreGState(grContext* context) {
    if (!context || context->saved.empty() || !ready(context)) return;
    context->painter.restore();
    context->state = context->saved.back();
    context->saved.pop_back();
}

void grContextScaleCTM(grContext* context, float sx, float sy) {
    if (context && ready(context)) context->painter.scale(sx, sy);
}

void grContextTranslateCTM(grContext* context, float dx, float dy) {
    if (context && ready(context)) context->painter.translate(dx, dy);
}

void grContextClipToRect(grContext* context, const grRect& rect) {
    if (!context || !ready(context)) return;
    QRectF area(rect.x, rect.y, std::max(0.0f, rect.width), std::max(0.0f, rect.height));
    context->painter.setClipRect(area, context->painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

void grContextSetShadow(grContext* context, float dx, float dy, float blur, unsigned argb) {
    if (!context) return;
    context->state.shadowX = dx;
    context->state.shadowY = dy;
    context->state.shadowBlur = blur;
    context->state.shadowColour = argb;
}

void grContextSetShouldSmoothFonts(grContext* context, bool smooth) {
    if (context) context->state.smoothFonts = smooth;
}

bool grContextShouldSmoothFonts(grContext* context) {
    return context ? context->state.smoothFonts : true;
}

void grContextDraw(grContext* context, const grRect* bounds, const std::function<void(QPainter&)>& draw) {
    if (!context || !draw || !ready(context)) return;
    if ((context->state.shadowColour >> 24) != 0) {
        draw_with_shadow(context, bounds, draw);
        return;
    }
    context->painter.save();
    draw(context->painter);
    context->painter.restore();
}

void grContextFillRect(grContext* context, const grRect& rect, unsigned argb) {
    if (!context || !(rect.width > 0) || !(rect.height > 0)) return;
    // Nothing has been drawn or moved yet: an opaque fill of it all hides
    // whatever the device held.
    const bool covered = (argb >> 24) == 0xFF && (context->state.shadowColour >> 24) == 0 && rect.x <= 0 &&
                         rect.y <= 0 && rect.x + rect.width >= float(context->width) &&
                         rect.y + rect.height >= float(context->height);
    if (!ready(context, covered)) return;
    QRectF area(rect.x, rect.y, rect.width, rect.height);
    QColor colour = QColor::fromRgba(argb);
    grContextDraw(context, &rect, [&](QPainter& p) { p.fillRect(area, colour); });
}

namespace {

bool is_whole(double v) {
    return v == std::floor(v) && std::fabs(v) < 1e9;
}

} // namespace

bool grIsPixelCopy(const QPainter& painter, const QRectF& area, const QImage& image) {
    const QTransform& m = painter.worldTransform();
    if (m.type() > QTransform::TxTranslate || image.devicePixelRatio() != 1.0) return false;
    if (const QPaintDevice* device = painter.device(); !device || device->devicePixelRatio() != 1.0)
        return false;
    return area.width() == image.width() && area.height() == image.height() && is_whole(area.x() + m.dx()) &&
           is_whole(area.y() + m.dy());
}

void grContextDrawImage(grContext* context, const grRect& rect, grImageRef image, const grRect* source,
                        float opacity) {
    if (!context || !image || image->pixels.isNull() || !(rect.width > 0) || !(rect.height > 0)) return;
    QImage shown = image->pixels;
    if (source) {
        // A part is cut out first, so smoothing never reaches across its edges.
        float sx = image->pointWidth > 0 ? image->pixels.width() / image->pointWidth : 1.0f;
        float sy = image->pointHeight > 0 ? image->pixels.height() / image->pointHeight : 1.0f;
        QRect part = QRectF(source->x * sx, source->y * sy, source->width * sx, source->height * sy)
                         .toAlignedRect()
                         .intersected(image->pixels.rect());
        if (part.isEmpty()) return;
        if (part != image->pixels.rect()) shown = image->pixels.copy(part);
    }
    QRectF area(rect.x, rect.y, rect.width, rect.height);
    bool smooth = image->interpolate;
    float fraction = std::clamp(opacity, 0.0f, 1.0f);
    grContextDraw(context, &rect, [&](QPainter& p) {
        // Smoothing only matters when pixels are resampled. A copy pixel for
        // pixel draws the same without it, and stays off the toolkit's
        // resampling path, which hands large images to worker threads.
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth && !grIsPixelCopy(p, area, shown));
        p.setOpacity(p.opacity() * fraction);
        p.drawImage(area, shown);
    });
}

void grContextPushCurrent(grContext* context) {
    t_current.push_back(context);
}

void grContextPopCurrent() {
    if (!t_current.empty()) t_current.pop_back();
}

grContext* grContextGetCurrent() {
    return t_current.empty() ? nullptr : t_current.back();
}
