#pragma once

#include <QImage>

#include <atomic>

#include "graphics/grImage.h"

// What an image is inside the layer. The pixels are always a QImage in
// Format_ARGB32_Premultiplied, which is 0xAARRGGBB in host order: on this
// little-endian machine exactly the bytes blue, green, red, alpha.
struct grImage {
    grImage() = default;
    grImage(const grImage&) = delete;
    grImage& operator=(const grImage&) = delete;
    ~grImage() {
        // The pixels go first: they may show the memory the release frees.
        pixels = QImage();
        if (release) release(releaseInfo);
    }

    std::atomic<int> refs{1};
    QImage pixels;
    float pointWidth = 0;
    float pointHeight = 0;
    bool interpolate = true;
    grReleaseFunction release = nullptr;
    void* releaseInfo = nullptr;
};

class QPainter;
class QRectF;
// True when the image drawn into area through the painter lands on whole
// device pixels at its own size: smoothing then changes no pixel of it.
bool grIsPixelCopy(const QPainter& painter, const QRectF& area, const QImage& image);

// 72 dpi, what encoded files say so they read back one point per pixel.
constexpr int kgr72DotsPerMeter = 2835;

// Limits every size the layer accepts: a side, and the bytes of one picture.
constexpr int kgrMaxSide = 1 << 15;
constexpr long long kgrMaxBytes = 1LL << 30;

inline bool grSizeIsSane(int width, int height, long long rowBytes) {
    return grImageSizeIsSane(width, height, rowBytes);
}
