#include "gnSnapshotBuffer.h"

int gnSnapshotBuffer::Configure(int width, int height, int rowBytes, uint32_t colorSpace) {
    fWidth = width;
    fHeight = height;
    fRowBytes = rowBytes;
    fColorSpace = colorSpace;
    return 0;
}

namespace {

int grow(zBuffer& pixels, int rowBytes, int height) {
    if (rowBytes <= 0 || height <= 0) return 0;
    const unsigned long long need = static_cast<unsigned long long>(rowBytes) * unsigned(height);
    if (need > 0xFFFFFFFFull) return -1;
    if (pixels.GetSize() >= need) return 0;
    return pixels.ResizeTo(unsigned(need), zBuffer::kKeepContents);
}

} // namespace

int gnSnapBuff_x11::Configure(int width, int height, int rowBytes, uint32_t colorSpace) {
    gnSnapshotBuffer::Configure(width, height, rowBytes, colorSpace);
    return grow(fPixels, rowBytes, height);
}

int gnSnapBuff_mouse::Configure(int width, int height, int rowBytes, uint32_t colorSpace) {
    gnSnapshotBuffer::Configure(width, height, rowBytes, colorSpace);
    return grow(fPixels, rowBytes, height);
}

unsigned int gnSnapBuff_mouse::Size() {
    const unsigned long long rows =
        static_cast<unsigned long long>(fRowBytes > 0 ? fRowBytes : 0) * unsigned(fHeight > 0 ? fHeight : 0);
    return rows < fPixels.GetSize() ? unsigned(rows) : fPixels.GetSize();
}
