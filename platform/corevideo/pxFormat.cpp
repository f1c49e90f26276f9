#include "corevideo/pxFormat.h"

namespace {

struct FormatInfo {
    uint32_t format;
    int planeCount;
    // Per plane: horizontal and vertical subsampling shift of the plane's
    // samples, and bytes per sample group of the plane.
    int shiftX[pxMaximumPlanes];
    int shiftY[pxMaximumPlanes];
    int bytesPerSample[pxMaximumPlanes];
};

const FormatInfo kFormats[] = {
    {pxFormatBGRA, 1, {0}, {0}, {4}},
    {pxFormatRGBA, 1, {0}, {0}, {4}},
    // 4:2:2 packed: a pair of pixels takes 4 bytes.
    {pxFormat2vuy, 1, {1}, {0}, {4}},
    {pxFormatYuvs, 1, {1}, {0}, {4}},
    // v210 rows are whole blocks of 48 pixels in 128 bytes (worked out below).
    {pxFormatV210, 1, {0}, {0}, {0}},
    {pxFormat420v, 2, {0, 1}, {0, 1}, {1, 2}},
    {pxFormat420f, 2, {0, 1}, {0, 1}, {1, 2}},
    {pxFormatX420, 2, {0, 1}, {0, 1}, {2, 4}},
    {pxFormatY420, 3, {0, 1, 1}, {0, 1, 1}, {1, 1, 1}},
    {pxFormatF420, 3, {0, 1, 1}, {0, 1, 1}, {1, 1, 1}},
    {pxFormatV410, 1, {0}, {0}, {4}},
    {pxFormatY416, 1, {0}, {0}, {8}},
    {pxFormat32ARGB, 1, {0}, {0}, {4}},
    {pxFormat24RGB, 1, {0}, {0}, {3}},
};

const FormatInfo* Find(uint32_t format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

int64_t Subsampled(int64_t size, int shift) {
    return (size + (int64_t{1} << shift) - 1) >> shift;
}

int64_t MinimumRow(const FormatInfo& info, int plane, int width) {
    if (info.format == pxFormatV210) return (static_cast<int64_t>(width) + 47) / 48 * 128;
    return Subsampled(width, info.shiftX[plane]) * info.bytesPerSample[plane];
}

int64_t RoundUp(int64_t value, int64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

bool pxFormatIsKnown(uint32_t format) {
    return Find(format) != nullptr;
}

bool pxFormatIsPlanar(uint32_t format) {
    const FormatInfo* info = Find(format);
    return info != nullptr && info->planeCount > 1;
}

int pxFormatGetPlaneCount(uint32_t format) {
    const FormatInfo* info = Find(format);
    return info != nullptr ? info->planeCount : 0;
}

int64_t pxFormatGetMinimumBytesPerRow(uint32_t format, int plane, int width) {
    const FormatInfo* info = Find(format);
    if (info == nullptr || plane < 0 || plane >= info->planeCount || width < 1 || width > pxMaximumSide)
        return 0;
    return MinimumRow(*info, plane, width);
}

int pxFormatGetLayout(uint32_t format, int width, int height, int rowAlignment, pxLayout* out) {
    const FormatInfo* info = Find(format);
    if (info == nullptr) return pxErrUnsupportedFormat;
    if (out == nullptr || width < 1 || height < 1 || width > pxMaximumSide || height > pxMaximumSide ||
        rowAlignment < 1 || rowAlignment > 4096 || (rowAlignment & (rowAlignment - 1)) != 0)
        return pxErrInvalidArgument;
    pxLayout layout{};
    layout.planeCount = info->planeCount;
    int64_t offset = 0;
    for (int plane = 0; plane < info->planeCount; ++plane) {
        const int64_t row = RoundUp(MinimumRow(*info, plane, width), rowAlignment);
        const int64_t rows = Subsampled(height, info->shiftY[plane]);
        offset = RoundUp(offset, rowAlignment);
        // Sides are bounded, so these products stay far inside 64 bits.
        if (row > pxMaximumDataSize || offset + row * rows > pxMaximumDataSize) return pxErrInvalidArgument;
        // A packed format's single plane is as wide as the picture.
        const int64_t samples = info->planeCount == 1 ? width : Subsampled(width, info->shiftX[plane]);
        layout.planes[plane] = {static_cast<int>(samples), static_cast<int>(rows), static_cast<int>(row),
                                static_cast<size_t>(offset)};
        offset += row * rows;
    }
    layout.dataSize = static_cast<size_t>(offset);
    *out = layout;
    return pxOK;
}
