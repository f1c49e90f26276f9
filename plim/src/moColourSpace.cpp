#include "moColourSpace.h"

#include <climits>

namespace {

// Raises a byte count to the next multiple of 64, or of 128. Sizes that do not
// fit in 32 bits answer 0, as an unknown format does, rather than wrapping into
// a row too short for its pixels.
int round_row(long long bytes, bool align128) {
    const long long mask = align128 ? 127 : 63;
    const long long rounded = (bytes + mask) & ~mask;
    if (rounded > INT_MAX || rounded < INT_MIN) return 0;
    return static_cast<int>(rounded);
}

} // namespace

int moColourSpace::BitsPerPixel(int format) {
    switch (static_cast<unsigned int>(format)) {
    case k2vuy:
    case kyuvs:
    case krgb6:
        return 16;
    case kRGBA:
    case krgb_:
    case krgba:
    case kabgr:
        return 32;
    case kYV12:
        return 12;
    case kgry8:
    case krgb8:
        return 8;
    case krgb2:
        return 24;
    default:
        return 0;
    }
}

bool moColourSpace::IsYUVFormat(int format) {
    const unsigned int f = static_cast<unsigned int>(format);
    return f == k2vuy || f == kYV12 || f == kyuvs;
}

int moColourSpace::BytesPerRow(int width, int format, bool align128) {
    const int bits = BitsPerPixel(format);
    if (bits == 0) return 0;
    // Division truncates toward zero, as the row arithmetic always has.
    const long long bytes = static_cast<long long>(width) * bits / 8;
    return round_row(bytes, align128);
}

int moColourSpace::BytesPerRowComponent(int width, int bytesPerPixel, bool align128) {
    return round_row(static_cast<long long>(width) * bytesPerPixel, align128);
}
