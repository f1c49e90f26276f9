#include "clPicture_common.h"

#include "zBuffer.h"
#include "zCritical.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

clPicture_common::clPicture_common() : fCritical(zCritical::Factory(1)) {}

clPicture_common::~clPicture_common() {
    delete fCritical;
}

void clPicture_common::SetUniqueID(const char* id) {
    fUniqueID = id;
}

int clPicture_common::Copy(clPicture_common& source) {
    if (&source == this) return 0;
    unsigned* from = nullptr;
    unsigned fromRowBytes = 0;
    int result = source.LockPixels(&from, &fromRowBytes);
    if (result != 0) return result;
    int fromWidth = 0, fromHeight = 0, width = 0, height = 0;
    source.GetPixelSize(&fromWidth, &fromHeight);
    source.GetBounds(&width, &height);
    result = Create(width, height, static_cast<int>(fromRowBytes), nullptr, source.fScale);
    unsigned* to = nullptr;
    unsigned toRowBytes = 0;
    if (result == 0) result = LockPixels(&to, &toRowBytes);
    if (result == 0) {
        int toWidth = 0, toHeight = 0;
        GetPixelSize(&toWidth, &toHeight);
        size_t rowCopy = static_cast<size_t>(std::min(fromWidth, toWidth)) * 4;
        int rows = std::min(fromHeight, toHeight);
        if (toRowBytes == fromRowBytes && toWidth == fromWidth && rows == fromHeight) {
            memcpy(to, from, static_cast<size_t>(fromRowBytes) * rows);
        } else {
            for (int y = 0; y < rows; ++y)
                memcpy(reinterpret_cast<unsigned char*>(to) + static_cast<size_t>(y) * toRowBytes,
                       reinterpret_cast<unsigned char*>(from) + static_cast<size_t>(y) * fromRowBytes,
                       rowCopy);
        }
        UnlockPixels();
    }
    source.UnlockPixels();
    return result;
}

int clPicture_common::ToPixelBuffer(zBuffer& buffer, unsigned* rowBytes) {
    if (rowBytes) *rowBytes = 0;
    unsigned* pixels = nullptr;
    unsigned stride = 0;
    if (LockPixels(&pixels, &stride) != 0) return -1;
    int width = 0, height = 0;
    GetPixelSize(&width, &height);
    size_t size = static_cast<size_t>(stride) * static_cast<size_t>(height);
    int result = -1;
    if (size <= 0xFFFFFFFFu && buffer.ResizeTo(static_cast<unsigned>(size), zBuffer::kAlign32) == 0) {
        if (size) memcpy(buffer.GetData(), pixels, size);
        result = 0;
    }
    UnlockPixels();
    if (result == 0 && rowBytes) *rowBytes = stride;
    return result;
}

namespace {

inline float clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

inline uint32_t to_byte(float c) {
    return static_cast<uint32_t>(static_cast<int>(c * 255.0f + 0.5f));
}

} // namespace

int clPicture_common::AdjustHSV(float hue, float saturation, float value, float) {
    unsigned* pixels = nullptr;
    unsigned stride = 0;
    int result = LockPixels(&pixels, &stride);
    if (result != 0) return result;
    int width = 0, height = 0;
    GetPixelSize(&width, &height);
    const float hueShift = hue * (1.0f / 60.0f);
    const float satShift = saturation * 0.01f;
    const float valShift = value * 0.01f;
    for (int y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) +
                                                    static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x];
            if (p == 0) continue;
            float r = ((p >> 16) & 0xFF) / 255.0f;
            float g = ((p >> 8) & 0xFF) / 255.0f;
            float b = (p & 0xFF) / 255.0f;
            float max = std::max(r, std::max(g, b));
            float min = std::min(r, std::min(g, b));
            if (max == min) continue;
            float span = max - min;
            float h;
            if (r == min)
                h = 3.0f - (g - b) / span;
            else if (g == min)
                h = 5.0f - (b - r) / span;
            else
                h = 1.0f - (r - g) / span;
            float s = span / max;
            float v = max;
            h = std::clamp(h + hueShift, 0.0f, 6.0f);
            s = clamp01(s + satShift);
            v = clamp01(v + valShift);
            int i = static_cast<int>(h);
            float f = h - static_cast<float>(i);
            float pp = v * (1.0f - s);
            float q = v * (1.0f - f * s);
            float t = v * (1.0f - (1.0f - f) * s);
            float nr, ng, nb;
            switch (i) {
            case 1:
                nr = q, ng = v, nb = pp;
                break;
            case 2:
                nr = pp, ng = v, nb = t;
                break;
            case 3:
                nr = pp, ng = q, nb = v;
                break;
            case 4:
                nr = t, ng = pp, nb = v;
                break;
            case 5:
                nr = v, ng = pp, nb = q;
                break;
            default: // 0 and 6
                nr = v, ng = t, nb = pp;
                break;
            }
            row[x] = (p & 0xFF000000u) | (to_byte(nr) << 16) | (to_byte(ng) << 8) | to_byte(nb);
        }
    }
    return UnlockPixels();
}

void clPicture_common::do_justification(int flags, zPoint& point, const zRect& box, int width, int height) {
    if (flags & kJustRight) point.x = box.right - width;
    if (flags & kJustLeft) point.x = box.left;
    if (flags & kJustBottom) point.y = box.bottom - height;
    if (flags & kJustTop) point.y = box.top;
    if (flags & kJustVCenter) point.y = box.top + (box.bottom - height - box.top + 1) / 2;
    if (flags & kJustHCenter) point.x = box.left + (box.right - width - box.left + 1) / 2;
}

bool clPicture_common::buildRubberImageRects(const zRect& box, int direction, int mode, zRect* sources,
                                             zRect* destinations, int* count) {
    if (count) *count = 0;
    if (!sources || !destinations || !count) return false;
    const int W = Width();
    const int H = Height();
    if (W <= 0 || H <= 0) return false;
    const int g = W - 1, h = H - 1, r = g / 2, l = h / 2;
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    int n = 0;
    auto put = [&](zRect s, zRect d) {
        sources[n] = s;
        destinations[n] = d;
        ++n;
    };
    if (direction == 'v' && mode == 'c') {
        if (H % 2 == 0) return false;
        put(zRect(0, 0, g, l - 1), zRect(L, T, L + g, T + l - 1));
        put(zRect(0, l, g, l), zRect(L, T + l, L + g, B - l));
        put(zRect(0, H - l, g, h), zRect(L, B - l + 1, L + g, B));
    } else if (direction == 'v' && mode == 'e') {
        if (H != 1) return false;
        put(zRect(0, 0, g, 0), zRect(0, 0, g, B));
    } else if (direction == 'h' && mode == 'c') {
        if (W % 2 == 0) return false;
        put(zRect(0, 0, r - 1, h), zRect(L, T, L + r - 1, T + h));
        put(zRect(r, 0, r, h), zRect(L + r, T, R - r, T + h));
        put(zRect(W - r, 0, g, h), zRect(R - r + 1, T, R, T + h));
    } else if (direction == 'h' && mode == 'e') {
        if (W == 1) {
            put(zRect(0, 0, 0, h), zRect(0, 0, R, h));
        } else {
            const int w = (R - W - L + 3) / 2;
            put(zRect(0, 0, 0, h), zRect(0, 0, w - 1, h));
            put(zRect(1, 0, W - 2, h), zRect(w, 0, W + w - 3, h));
            // The right edge repeats the column before the last one.
            put(zRect(W - 2, 0, W - 2, h), zRect(W + w - 2, 0, R, h));
        }
    } else if (direction == 'c') {
        const int sx[3][2] = {{0, r - 1}, {r, r}, {r + 1, g}};
        const int sy[3][2] = {{0, l - 1}, {l, l}, {l + 1, h}};
        const int dx[3][2] = {{L, L + r - 1}, {L + r, R - r}, {R - r + 1, R}};
        const int dy[3][2] = {{T, T + l - 1}, {T + l, B - l}, {B - l + 1, B}};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                put(zRect(sx[col][0], sy[row][0], sx[col][1], sy[row][1]),
                    zRect(dx[col][0], dy[row][0], dx[col][1], dy[row][1]));
    } else {
        return false;
    }
    *count = n;
    return true;
}
