#include "gnRegionMath.h"

namespace gnRegionMath {

zRect CorrectedFocusRect(zRect rect, const zRect& display) {
    const int width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
    const int maxWidth = display.right - display.left + 1, maxHeight = display.bottom - display.top + 1;
    if (width < 2 || width > maxWidth) rect.right = rect.left + (display.right - display.left);
    if (height < 2 || height > maxHeight) rect.bottom = rect.top + (display.bottom - display.top);
    return rect;
}

zRect ScreenRegionRect(bool hasGrabber, const zRect& display, const zRect& preset) {
    if (!hasGrabber) return zRect(0, 0, 1024, 1024);
    const int width = preset.right - preset.left + 1, height = preset.bottom - preset.top + 1;
    if (preset.Intersects(display) && width >= 11 && height >= 11 && !(preset == display)) return preset;
    zRect centred(0, 0, 799, 599);
    centred.CenterInParent(display);
    return centred;
}

ChooserRect ToChooser(const zRect& region, int screenHeight) {
    ChooserRect out;
    out.x = float(region.left);
    out.width = float(region.right - region.left + 1);
    out.height = float(region.bottom - region.top + 1);
    out.y = float(screenHeight) - out.height - float(region.top);
    return out;
}

bool FromChooser(const ChooserRect& chosen, const zRect& display, zRect* region) {
    const int x = int(chosen.x), y = int(chosen.y), width = int(chosen.width), height = int(chosen.height);
    if (width == 0 || height == 0 || !region) return false;
    const int displayHeight = display.bottom + 1 - display.top;
    region->left = x;
    region->top = displayHeight - height - y;
    region->right = (width & 1) ? region->left + width : region->left + width - 1;
    region->bottom = displayHeight - y - 1;
    return true;
}

int SwitchAnswer(bool boxOn, bool otherBoxOn) {
    if (boxOn) return 1;
    return otherBoxOn ? 0 : -1;
}

} // namespace gnRegionMath
