#include "GrabbetUtil.h"

#include "KivcoreVideoUtil.h"
#include "corevideo/pxSurface.h"
#include "scScreen.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace MC {

uint32_t displayIDFromIndex(int index) {
    return index < 0 ? 0 : scDisplayID(index);
}

int indexFromDisplayID(uint32_t id) {
    if (id == 0) return -1;
    const int count = scDisplayCount();
    for (int i = 0; i < count; ++i)
        if (scDisplayID(i) == id) return i;
    return -1;
}

bool screenFromDisplayID(uint32_t id, scRect* frame) {
    const int index = indexFromDisplayID(id);
    return index >= 0 && frame && scDisplayBounds(index, frame) == 0;
}

pxSurface* copyPixelsToSurface(const uint32_t* pixels, int width, int height, pxSurface* surface) {
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    pxSurface* target = surface;
    if (!target || pxSurfaceGetWidth(target) != width || pxSurfaceGetHeight(target) != height) {
        target = nullptr;
        if (pxSurfaceCreate(width, height, pxFormatBGRA, &target) != 0 || !target) return nullptr;
    }
    if (pxSurfaceLock(target, 0, nullptr) != 0) {
        if (target != surface) pxSurfaceRelease(target);
        return nullptr;
    }
    auto* base = static_cast<unsigned char*>(pxSurfaceGetBaseAddress(target));
    const int rowBytes = pxSurfaceGetBytesPerRow(target);
    Orvelle::Kiv::KivcoreVideoUtil::FastCopyRGB32(pixels, width, height, width * 4, base, rowBytes);
    pxSurfaceUnlock(target, 0, nullptr);
    if (target != surface) pxSurfaceRelease(surface);
    return target;
}

void scalePicture(const uint32_t* from, int fromWidth, int fromHeight, uint32_t* to, int toWidth, int toHeight,
                  int toRowWords) {
    if (!from || !to || fromWidth <= 0 || fromHeight <= 0 || toWidth <= 0 || toHeight <= 0) return;
    for (int y = 0; y < toHeight; ++y) {
        const uint32_t* row = from + size_t(int64_t(y) * fromHeight / toHeight) * size_t(fromWidth);
        uint32_t* out = to + size_t(y) * size_t(toRowWords);
        for (int x = 0; x < toWidth; ++x)
            out[x] = row[int64_t(x) * fromWidth / toWidth];
    }
}

void drawCursor(uint32_t* picture, int width, int height, int rowWords, const uint32_t* cursor, int cursorWidth,
                int cursorHeight, double x, double y, double scale) {
    if (!picture || !cursor || cursorWidth <= 0 || cursorHeight <= 0 || scale <= 0) return;
    const int drawnWidth = std::max(1, int(cursorWidth * scale + 0.5));
    const int drawnHeight = std::max(1, int(cursorHeight * scale + 0.5));
    const int left = int(x < 0 ? x - 0.5 : x + 0.5), top = int(y < 0 ? y - 0.5 : y + 0.5);
    for (int dy = std::max(0, -top); dy < drawnHeight && top + dy < height; ++dy) {
        const int sy = std::min(cursorHeight - 1, int(dy / scale));
        uint32_t* row = picture + size_t(top + dy) * size_t(rowWords);
        for (int dx = std::max(0, -left); dx < drawnWidth && left + dx < width; ++dx) {
            const int sx = std::min(cursorWidth - 1, int(dx / scale));
            const uint32_t c = cursor[size_t(sy) * size_t(cursorWidth) + size_t(sx)];
            const uint32_t alpha = c >> 24;
            if (alpha == 0) continue;
            uint32_t& p = row[left + dx];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // Premultiplied source over the picture.
                const uint32_t s = (c >> shift) & 0xFF, d = (p >> shift) & 0xFF;
                out |= std::min(255u, s + d * (255 - alpha) / 255) << shift;
            }
            p = out;
        }
    }
}

// ---- log throttle ----

namespace {

struct LogState {
    std::recursive_mutex lock;
    std::map<std::string, LogCount>* table = nullptr;
    HVP_LogCallback callback = nullptr;
    void* context = nullptr;
    int maximum = 0;
    int minimum = 0;
    int net = 0;
};

LogState* gLog = nullptr;

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int LogCount::logCount(double now) {
    // Seconds back from now to the creation: negative, growing in size with time.
    const double t = created - now;
    if (lastTime != 0 && t - lastTime < -5) count = 0;
    lastTime = t;
    return count++;
}

void initializeGrabbetLogging() {
    if (!gLog) gLog = new LogState;
}

void shutdownGrabbetLogging() {
    if (!gLog) return;
    setLog(nullptr, nullptr, 0, 0);
    delete gLog;
    gLog = nullptr;
}

void setLog(HVP_LogCallback callback, void* context, int maximum, int minimum) {
    if (!gLog) return;
    std::lock_guard<std::recursive_mutex> hold(gLog->lock);
    delete gLog->table;
    gLog->table = nullptr;
    if (callback && context) {
        gLog->table = new std::map<std::string, LogCount>;
        gLog->callback = callback;
        gLog->context = context;
        gLog->maximum = maximum;
        gLog->minimum = minimum;
        gLog->net = maximum - minimum;
    } else {
        gLog->callback = nullptr;
        gLog->context = nullptr;
        gLog->maximum = gLog->minimum = gLog->net = 0;
    }
}

void _aux_log(int level, int line, const char* file, const char* format, ...) {
    if (!gLog || !format) return;
    char message[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    const char* name = file ? std::strrchr(file, '/') : nullptr;
    name = name ? name + 1 : (file ? file : "");
    char key[300];
    std::snprintf(key, sizeof key, "%s:%u", name, unsigned(line));
    std::lock_guard<std::recursive_mutex> hold(gLog->lock);
    if (!gLog->table || !gLog->callback) return;
    const double now = monotonicSeconds();
    auto found = gLog->table->find(key);
    if (found == gLog->table->end()) {
        LogCount fresh;
        fresh.created = now;
        found = gLog->table->emplace(key, fresh).first;
    }
    const int n = found->second.logCount(now);
    if (n > gLog->maximum) {
        found->second.count = gLog->minimum;
        char marked[340];
        std::snprintf(marked, sizeof marked, "%s x %d", key, gLog->net);
        gLog->callback(gLog->context, level, "%s    %s", marked, message);
    } else if (n < gLog->minimum) {
        gLog->callback(gLog->context, level, "%s    %s", key, message);
    }
}

} // namespace MC
