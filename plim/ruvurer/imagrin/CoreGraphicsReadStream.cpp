#include "CoreGraphicsReadStream.h"

#include "CoreGraphicsMovie.h"
#include "graphics/grImage.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "zFileStream.h"
#include "zTime.h"

#include <cstring>

CoreGraphicsReadStream::CoreGraphicsReadStream(CoreGraphicsMovie& movie) : fMovie(movie) {
    fMovie.AddRef();
    fEncodedFormat.SetInt32(kMoType, static_cast<int>(kMoVideo));
    fEncodedFormat.SetInt32(kMoWidth, movie.Width());
    fEncodedFormat.SetInt32(kMoHeight, movie.Height());
    fEncodedFormat.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::krgba));
    fDisplayFormat = fEncodedFormat;
}

CoreGraphicsReadStream::~CoreGraphicsReadStream() {
    fMovie.Release();
}

long long CoreGraphicsReadStream::SampleForTime(long long) const {
    const int64_t now = zTime::MicroNow();
    // A picture on another machine is never looked at again.
    if (fMovie.IsLocal() && now - fLastCheck.load() > kCheckIntervalMicros) {
        fLastCheck = now;
        fSample = static_cast<int64_t>(zFileStream::LastModificationTime(fMovie.Path()));
    }
    const int64_t sample = fSample.load();
    return sample > 0 ? sample : 1;
}

int CoreGraphicsReadStream::SetFormat(const moMediaRecord& format) {
    fDisplayFormat = format;
    return 0;
}

int CoreGraphicsReadStream::CanOutputFormat(moMediaRecord& format, bool) const {
    const int width = format.Width(), height = format.Height();
    const unsigned colour = static_cast<unsigned>(format.ColourSpace());
    if (width != 0 && width != fEncodedFormat.Width()) return -1;
    if (height != 0 && height != fEncodedFormat.Height()) return -1;
    return colour == moColourSpace::krgb_ || colour == moColourSpace::krgba ? 0 : -1;
}

int CoreGraphicsReadStream::ReadSample(void* buffer, unsigned size, unsigned*, int) {
    grImage* image = fMovie.ReadImage();
    if (!image) return -1;
    const int width = grImageGetWidth(image), height = grImageGetHeight(image);
    fEncodedFormat.SetInt32(kMoWidth, width);
    fEncodedFormat.SetInt32(kMoHeight, height);
    if (fDisplayFormat.Width() != width || fDisplayFormat.Height() != height) {
        // The picture changed size on disk: the caller meets the new size.
        fSample = -1;
        fLastCheck = -1;
        grImageRelease(image);
        return kErrSizeChanged;
    }
    const long long rowBytes =
        fDisplayFormat.BytesPerRow() > 0 ? fDisplayFormat.BytesPerRow() : static_cast<long long>(width) * 4;
    // The buffer must hold every row the format describes.
    if (!buffer || rowBytes < static_cast<long long>(width) * 4 ||
        (size != 0 && rowBytes * height > static_cast<long long>(size))) {
        grImageRelease(image);
        return -1;
    }
    // The picture's pixels are already premultiplied blue, green, red, alpha
    // bytes, top row first: drawn at full size they are copied row by row.
    int sourceRowBytes = 0;
    const unsigned char* pixels = grImageGetPixels(image, &sourceRowBytes);
    auto* out = static_cast<unsigned char*>(buffer);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = out + rowBytes * y;
        std::memcpy(row, pixels + static_cast<long long>(sourceRowBytes) * y, static_cast<size_t>(width) * 4);
        std::memset(row + static_cast<size_t>(width) * 4, 0, static_cast<size_t>(rowBytes - width * 4LL));
    }
    grImageRelease(image);
    return 0;
}
