#include "clPictureMacData.h"

#include <cstdlib>

clPictureMacData::clPictureMacData(void* pixels, int width, int height, int rowBytes)
    : fRowBytes(rowBytes), fWidth(width), fHeight(height) {
    if (pixels) {
        fPixels = static_cast<unsigned char*>(pixels);
    } else if (height > 0 && rowBytes > 0) {
        fOwned =
            static_cast<unsigned char*>(calloc(static_cast<size_t>(height), static_cast<size_t>(rowBytes)));
        fPixels = fOwned;
    }
}

clPictureMacData::~clPictureMacData() {
    free(fOwned);
}
