#include "GrabbetSource.h"

#include "GrabbetUtil.h"
#include "GrabbetWindowManager.h"
#include "KivcoreVideoUtil.h"
#include "corevideo/pxSurface.h"
#include "scScreen.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <vector>

namespace MC {

namespace {

uint64_t monotonicMicros() {
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

} // namespace

struct GrabbetSource::Stream {
    uint32_t display = 0;
    double x = 0, y = 0, width = 0, height = 0;
    int outputWidth = 0, outputHeight = 0;
    bool showCursor = false;
    // Surfaces handed out in turn; one the host still uses is skipped.
    pxSurface* surfaces[3] = {nullptr, nullptr, nullptr};
    ~Stream() {
        for (pxSurface* s : surfaces)
            pxSurfaceRelease(s);
    }
};

GrabbetSource::GrabbetSource(const std::string& id) : fId(id) {}

GrabbetSource::~GrabbetSource() {
    stop();
    joinThread();
    delete fStream;
    {
        std::lock_guard<std::mutex> hold(fObserverLock);
        fObservers.clear();
    }
    pxSurfaceRelease(fWindowSurface);
}

bool GrabbetSource::showsCursor() const {
    return fHasCursorProperty && fShowCursor;
}

void GrabbetSource::registerObserver(GrabbetObserver* observer) {
    std::lock_guard<std::mutex> hold(fObserverLock);
    fObservers.push_back(observer);
}

void GrabbetSource::removeObserver(GrabbetObserver* observer) {
    std::lock_guard<std::mutex> hold(fObserverLock);
    auto found = std::find(fObservers.begin(), fObservers.end(), observer);
    if (found != fObservers.end()) fObservers.erase(found);
}

bool GrabbetSource::setCaptureDisplay(uint32_t display) {
    if (!(fHasCursorProperty || fHasRectProperty) || fFrameWidth == 0 || fFrameHeight == 0) return false;
    fDisplay = display;
    fWindow = 0;
    return true;
}

bool GrabbetSource::setCaptureFrame(float x, float y, float width, float height) {
    fFrameX = x;
    fFrameY = y;
    fFrameWidth = width;
    fFrameHeight = height;
    fHasRectProperty = true;
    fWindow = 0;
    return true;
}

zRect GrabbetSource::getCaptureFrame() const {
    return zRect(int(fFrameX), int(fFrameY), int(fFrameX + fFrameWidth - 1), int(fFrameY + fFrameHeight - 1));
}

bool GrabbetSource::setCaptureWindow(int window, int64_t interval) {
    if (window == 0) return false;
    fWindow = window;
    fFrameInterval = interval;
    return true;
}

bool GrabbetSource::setShowCursor(bool show) {
    fShowCursor = show;
    fHasCursorProperty = true;
    return true;
}

bool GrabbetSource::setOutputSize(float width, float height) {
    fOutputWidth = width;
    fOutputHeight = height;
    return true;
}

void GrabbetSource::joinThread() {
    if (fThread.joinable()) fThread.join();
}

bool GrabbetSource::start() {
    if (fRunning.load()) return true;
    joinThread();
    {
        std::lock_guard<std::mutex> hold(fStopLock);
        fStopAsked = false;
    }
    if (fWindow != 0) {
        fWindowContext.window = fWindow;
        fWindowContext.outputWidth = fOutputWidth;
        fWindowContext.outputHeight = fOutputHeight;
        fWindowContext.showCursor = showsCursor();
        fWindowCapture = true;
        fRunning.store(true);
        fThread = std::thread([this] { windowLoop(); });
        return true;
    }
    if (!fStream) {
        if (fOutputWidth == 0 || fOutputHeight == 0) {
            fOutputWidth = fFrameWidth;
            fOutputHeight = fFrameHeight;
        }
        scRect display;
        if (!screenFromDisplayID(fDisplay, &display) || !(fOutputWidth >= 1 && fOutputWidth <= kMaximumSide) ||
            !(fOutputHeight >= 1 && fOutputHeight <= kMaximumSide) || !(fFrameWidth >= 1 && fFrameWidth <= kMaximumSide) ||
            !(fFrameHeight >= 1 && fFrameHeight <= kMaximumSide) || std::abs(fFrameX) > kMaximumSide * 8.0 ||
            std::abs(fFrameY) > kMaximumSide * 8.0) {
            if (fFrameWidth > kMaximumSide || fFrameHeight > kMaximumSide || fOutputWidth > kMaximumSide ||
                fOutputHeight > kMaximumSide)
                GRABBET_LOG(4, "Capture Rectangle Too Large=%dx%d\n", int(fFrameWidth), int(fFrameHeight));
            fRunning.store(false);
            return false;
        }
        auto* stream = new Stream;
        stream->display = fDisplay;
        stream->x = fFrameX + display.x;
        stream->y = fFrameY + display.y;
        stream->width = fFrameWidth;
        stream->height = fFrameHeight;
        stream->outputWidth = int(fOutputWidth);
        stream->outputHeight = int(fOutputHeight);
        stream->showCursor = showsCursor();
        fStream = stream;
    }
    fWindowCapture = false;
    fRunning.store(true);
    Stream* stream = fStream;
    fThread = std::thread([this, stream] { displayLoop(stream); });
    return true;
}

bool GrabbetSource::stop() {
    {
        std::lock_guard<std::mutex> hold(fStopLock);
        fStopAsked = true;
    }
    fStopSignal.notify_all();
    // No frame reaches an observer after this returns.
    joinThread();
    fRunning.store(false);
    if (fWindowCapture) {
        fWindowCapture = false;
        return false;
    }
    if (!fStream) return false;
    delete fStream;
    fStream = nullptr;
    return true;
}

void GrabbetSource::deliver(int width, int height, uint64_t timeStamp, pxSurface* surface) {
    // The list changes only at construction and destruction, after the capture stopped.
    for (GrabbetObserver* observer : fObservers)
        if (observer) observer->receivedScreenFrame(width, height, timeStamp, surface);
}

namespace {

bool intersects(const scRect& a, const scRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// What changed on the screen since the last frame, as the server reports it.
struct ChangeWatch {
    scRect area;
    std::atomic<bool> changed{true};
    static void report(void* client, const scRect* areas, int count) {
        auto* self = static_cast<ChangeWatch*>(client);
        for (int i = 0; i < count; ++i)
            if (intersects(areas[i], self->area)) {
                self->changed.store(true);
                return;
            }
    }
};

} // namespace

void GrabbetSource::displayLoop(Stream* stream) {
    const int w = int(stream->width), h = int(stream->height);
    std::vector<uint32_t> grabbed(size_t(w) * size_t(h));
    scCursorImage cursor;
    size_t turn = 0;
    const scRect area{int(stream->x), int(stream->y), w, h};
    // Frames come as the screen changes, at most at the frame rate; without change reports, at every tick.
    ChangeWatch watch;
    watch.area = area;
    const bool watching = scWatchChanges(ChangeWatch::report, &watch) == 0;
    // The cursor is no part of the screen's pictures: its moves are looked for at every tick.
    scRect lastCursor{0, 0, 0, 0};
    unsigned long lastSerial = 0;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(fStopLock);
            if (fStopSignal.wait_until(hold, next, [this] { return fStopAsked; })) break;
        }
        next += std::chrono::microseconds(kFrameInterval);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        bool changed = !watching || watch.changed.exchange(false);
        const bool haveCursor = stream->showCursor && scCursor(&cursor) == 0;
        if (stream->showCursor) {
            const scRect now{haveCursor ? cursor.x - cursor.hotX : 0, haveCursor ? cursor.y - cursor.hotY : 0,
                             haveCursor ? cursor.width : 0, haveCursor ? cursor.height : 0};
            const bool moved = now.x != lastCursor.x || now.y != lastCursor.y || now.width != lastCursor.width ||
                               now.height != lastCursor.height || (haveCursor && cursor.serial != lastSerial);
            if (moved && (intersects(now, area) || intersects(lastCursor, area))) changed = true;
            lastCursor = now;
            if (haveCursor) lastSerial = cursor.serial;
        }
        if (!changed) continue;
        if (scGrab(area, grabbed.data(), w * 4, false) != 0) {
            watch.changed.store(true);
            continue;
        }
        if (haveCursor)
            drawCursor(grabbed.data(), w, h, w, cursor.pixels.data(), cursor.width, cursor.height,
                       cursor.x - cursor.hotX - area.x, cursor.y - cursor.hotY - area.y, 1.0);
        // The next surface the host is not holding; a new one when all are held.
        pxSurface* surface = nullptr;
        for (size_t tries = 0; tries < 3 && !surface; ++tries) {
            pxSurface*& slot = stream->surfaces[(turn + tries) % 3];
            if (!slot && pxSurfaceCreate(stream->outputWidth, stream->outputHeight, pxFormatBGRA, &slot) != 0)
                slot = nullptr;
            if (slot && !pxSurfaceIsInUse(slot)) {
                surface = slot;
                turn = (turn + tries + 1) % 3;
            }
        }
        if (!surface || pxSurfaceLock(surface, 0, nullptr) != 0) {
            watch.changed.store(true); // tried again at the next tick
            continue;
        }
        auto* base = static_cast<uint32_t*>(pxSurfaceGetBaseAddress(surface));
        const int rowWords = pxSurfaceGetBytesPerRow(surface) / 4;
        if (stream->outputWidth == w && stream->outputHeight == h) {
            Orvelle::Kiv::KivcoreVideoUtil::FastCopyRGB32(grabbed.data(), w, h, w * 4, base, rowWords * 4);
        } else {
            scalePicture(grabbed.data(), w, h, base, stream->outputWidth, stream->outputHeight, rowWords);
        }
        pxSurfaceUnlock(surface, 0, nullptr);
        deliver(stream->outputWidth, stream->outputHeight, monotonicMicros(), surface);
    }
    if (watching) scUnwatchChanges(ChangeWatch::report, &watch);
}

void GrabbetSource::windowLoop() {
    std::vector<uint32_t> picture;
    scCursorImage cursor;
    auto next = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(fStopLock);
            if (fStopSignal.wait_until(hold, next, [this] { return fStopAsked; })) break;
        }
        next += std::chrono::microseconds(kFrameInterval);
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;
        // The lists stay whole for the whole tick.
        GrabbetRefreshHold lists;
        GrabbetWindow* window = GrabbetWindowManager::getWindow(fWindowContext.window);
        int width = 0, height = 0;
        if (!window || !window->createWindowScreenShot(picture, width, height)) continue;
        scRect bounds;
        if (fWindowContext.showCursor && scCursor(&cursor) == 0 &&
            scWindowBounds(static_cast<unsigned long>(static_cast<uint32_t>(fWindowContext.window)), &bounds) == 0 &&
            bounds.width > 0) {
            // Only when the pointer is on the display that shows the window.
            const GrabbetGlobalRect b{double(bounds.x), double(bounds.y), double(bounds.width), double(bounds.height)};
            const GrabbetGlobalRect pointer{double(cursor.x), double(cursor.y), 1, 1};
            GrabbetDisplay* windowDisplay = GrabbetWindowManager::displayForRect(b);
            if (windowDisplay && GrabbetWindowManager::displayForRect(pointer) == windowDisplay) {
                const double scale = double(width) / double(bounds.width);
                drawCursor(picture.data(), width, height, width, cursor.pixels.data(), cursor.width, cursor.height,
                           (cursor.x - bounds.x - cursor.hotX) * scale, (cursor.y - bounds.y - cursor.hotY) * scale,
                           scale);
            }
        }
        pxSurface* surface = copyPixelsToSurface(picture.data(), width, height, fWindowSurface);
        if (!surface) continue;
        fWindowSurface = surface;
        deliver(int(fWindowContext.outputWidth), int(fWindowContext.outputHeight), monotonicMicros(), surface);
    }
}

} // namespace MC
