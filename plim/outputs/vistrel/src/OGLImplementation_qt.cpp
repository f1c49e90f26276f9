#include "OGLImplementation_qt.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPainter>

#include <algorithm>
#include <cstring>

#include "roOGLExternalDisplay.h"
#include "roScreenSurface.h"
#include "zRect.h"
#include "zSignal.h"

OGLImplementation_cocoa::Picture::Picture() : frameSignal(zSignal::Factory()) {}

OGLImplementation_cocoa::Picture::~Picture() = default;

OGLImplementation_cocoa::OGLImplementation_cocoa()
    : m_picture(std::make_shared<Picture>()), m_surface(roMakeScreenSurface()),
      m_external(new roOGLExternalDisplay(m_picture)) {
    if (m_surface) {
        m_surface->SetFrameSink(&OGLImplementation_cocoa::frame_arrived, this);
        m_surface->SetExternalDisplay(static_cast<roXIExternalDisplay*>(m_external));
    }
}

OGLImplementation_cocoa::~OGLImplementation_cocoa() {
    // A device may still hold the surface: it presents into nothing from now on.
    if (m_surface) {
        m_surface->SetFrameSink(nullptr, nullptr);
        m_surface->SetExternalDisplay(nullptr);
        m_surface->Release();
    }
    // Its window goes with the view.
    m_external->DisableDisplay();
    m_external->Release();
}

int OGLImplementation_cocoa::QueryInterface(const char* name, void** out) {
    if (out) *out = nullptr;
    if (!m_surface) return -1;
    return m_surface->QueryInterface(name, out);
}

void OGLImplementation_cocoa::frame_arrived(void* context, const void* bgra, int width, int height,
                                            int rowBytes) {
    auto* self = static_cast<OGLImplementation_cocoa*>(context);
    if (width <= 0 || height <= 0 || rowBytes < width * 4) return;
    // The image the view showed before the current one is filled again, so a
    // frame costs no picture-sized allocation (nor, past the allocator's
    // mapping threshold, a fresh mapping and its page faults).
    std::unique_ptr<QImage> frame;
    {
        std::lock_guard<std::mutex> hold(self->m_picture->lock);
        frame = std::move(self->m_picture->spare);
    }
    if (!frame || frame->width() != width || frame->height() != height)
        frame = std::make_unique<QImage>(width, height, QImage::Format_RGB32);
    if (frame->isNull()) return; // out of memory: the view keeps its last frame
    // Copied outside the picture's lock; the rows are turned the right way up
    // here and cover the whole image, so nothing of the frame before stays.
    const auto* source = static_cast<const unsigned char*>(bgra);
    for (int y = 0; y < height; ++y)
        std::memcpy(frame->scanLine(height - 1 - y), source + static_cast<size_t>(y) * rowBytes,
                    static_cast<size_t>(width) * 4);
    {
        std::lock_guard<std::mutex> hold(self->m_picture->lock);
        self->m_picture->spare = std::move(self->m_picture->front);
        self->m_picture->front = std::move(frame);
        ++self->m_picture->frames;
    }
    FramePresented(*self->m_picture);
    self->post_repaint();
}

void OGLImplementation_cocoa::FramePresented(Picture& picture) {
    std::lock_guard<std::mutex> hold(picture.lock);
    if (picture.signalled) return;
    picture.signalled = true;
    picture.frameSignal->Signal();
}

int OGLImplementation_cocoa::AwaitFrame(Picture& picture, long long micros) {
    {
        std::lock_guard<std::mutex> hold(picture.lock);
        picture.signalled = false;
    }
    // Outside the lock: the presenting thread takes it to raise the signal.
    return picture.frameSignal->Wait(micros) == 0 ? 0 : -1;
}

QRect OGLImplementation_cocoa::VideoFrame(int width, int height, bool borders, bool shadows) {
    if (!borders) return QRect(0, 0, width, height);
    if (!shadows) return QRect(1, 1, width, height);
    return QRect(1, 1, std::max(0, width - 2), std::max(0, height - 2));
}

void OGLImplementation_cocoa::SetViewState(const zRect& frame, bool borders, bool visible) {
    if (m_surface) m_surface->SetViewState(frame, borders, visible);
}

void OGLImplementation_cocoa::Paint(Picture& picture, QPainter& painter, const QRect& area, bool viewFrame) {
    std::lock_guard<std::mutex> hold(picture.lock);
    const bool borders = viewFrame && picture.borders;
    if (borders) {
        // The frame's grey; the shadow darkens its outer edge as a soft
        // shadow under the picture would.
        static const QColor kFill = QColor::fromRgbF(0.15f, 0.15f, 0.15f, 1.0f);
        painter.fillRect(area, kFill);
        if (picture.shadows) {
            painter.setPen(QColor::fromRgbF(0.0f, 0.0f, 0.0f, 0.5f));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(area.adjusted(0, 0, -1, -1));
        }
    }
    const QRect video = VideoFrame(area.width(), area.height(), borders, picture.shadows)
                            .translated(area.topLeft())
                            .intersected(area);
    if (!picture.front) {
        painter.fillRect(video, Qt::black);
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(video, *picture.front);
}

void OGLImplementation_cocoa::post_repaint() {
    {
        std::lock_guard<std::mutex> hold(m_picture->lock);
        if (m_picture->repaintPending || (!m_picture->widget && !m_picture->external)) return;
        m_picture->repaintPending = true;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    std::weak_ptr<Picture> weak = m_picture;
    QMetaObject::invokeMethod(
        app,
        [weak] {
            std::shared_ptr<Picture> picture = weak.lock();
            if (!picture) return;
            void (*repaint)(void*) = nullptr;
            void* widget = nullptr;
            void (*repaintExternal)(void*) = nullptr;
            void* external = nullptr;
            {
                std::lock_guard<std::mutex> hold(picture->lock);
                picture->repaintPending = false;
                repaint = picture->repaint;
                widget = picture->widget;
                repaintExternal = picture->repaintExternal;
                external = picture->external;
            }
            // Widgets go on the main thread, where this runs too.
            if (repaint && widget) repaint(widget);
            if (repaintExternal && external) repaintExternal(external);
        },
        Qt::QueuedConnection);
}
