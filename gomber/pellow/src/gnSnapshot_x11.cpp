#include "gnSnapshot_x11.h"

#include "gnSnapshotBuffer.h"
#include "scScreen.h"

#include "zBuffer.h"

#include <cstring>

gnSnapshot_x11::gnSnapshot_x11(int displayIndex) : fDisplayIndex(displayIndex) {}

int gnSnapshot_x11::do_open() {
    scRect bounds;
    if (scDisplayBounds(fDisplayIndex, &bounds) != 0) return -1;
    fDisplayRect.Set(bounds.x, bounds.y, bounds.x + bounds.width - 1, bounds.y + bounds.height - 1);
    return 0;
}

gnSnapshotBuffer* gnSnapshot_x11::NewBuffer() {
    return new gnSnapBuff_x11;
}

int gnSnapshot_x11::Grab(gnSnapshotBuffer** buffer, const zRect& request, zRect* grabbed) {
    if (!buffer) return -1;
    if (*buffer && (*buffer)->Kind() != gnSnapBuff_x11::kKind) {
        (*buffer)->Release();
        *buffer = nullptr;
    }
    if (!*buffer) *buffer = NewBuffer();
    auto* pixels = static_cast<gnSnapBuff_x11*>(*buffer);

    // Display-local: left and top from the display's corner, right and bottom
    // measured in from its far edges; then back to global coordinates.
    const zRect& d = fDisplayRect;
    const int width = d.right - d.left + 1;
    const int height = d.bottom - d.top + 1;
    const long long localLeft = (long long)request.left - d.left;
    const long long localTop = (long long)request.top - d.top;
    const long long localRight = width - 1LL - request.right;
    const long long localBottom = height - 1LL - request.bottom;
    const long long w = localRight - localLeft + 1;
    const long long h = localBottom - localTop + 1;
    const zRect g(int(localLeft + d.left), int(localTop + d.top), int(localRight + d.left),
                  int(localBottom + d.top));
    if (grabbed) *grabbed = g;
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return -1;

    const int rowBytes = int(w) * 4;
    if (pixels->Configure(int(w), int(h), rowBytes, gnSnapshotBuffer::kColorSpaceARGB) != 0) return -1;
    scRect area{g.left, g.top, int(w), int(h)};
    return scGrab(area, pixels->Pixels().GetData(), rowBytes, true) == 0 ? 0 : -1;
}

int gnSnapshot_x11::MouseInfo(zRect& rect, zBuffer& pixels, int& rowBytes, int& colorSpace) {
    scCursorImage cursor;
    if (scCursor(&cursor) != 0) return -1;
    // A cursor without one visible pixel is a hidden cursor: nothing to draw.
    bool visible = false;
    for (uint32_t p : cursor.pixels)
        if (p >> 24) {
            visible = true;
            break;
        }
    if (!visible) return -1;
    rowBytes = cursor.width * 4;
    colorSpace = int(gnSnapshotBuffer::kColorSpaceBGRA);
    const unsigned bytes = unsigned(rowBytes) * unsigned(cursor.height);
    if (pixels.GetSize() < bytes && pixels.ResizeTo(bytes, 0) != 0) return -1;
    // Bottom-up like the screen pictures.
    for (int row = 0; row < cursor.height; ++row)
        std::memcpy(pixels.GetData() + size_t(row) * size_t(rowBytes),
                    cursor.pixels.data() + size_t(cursor.height - 1 - row) * size_t(cursor.width),
                    size_t(rowBytes));
    const int left = cursor.x - cursor.hotX;
    const int top = cursor.y - cursor.hotY;
    rect.Set(left, top, left + cursor.width - 1, top + cursor.height - 1);
    return 0;
}
