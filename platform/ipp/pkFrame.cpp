#include "ipp/pkFrame.h"

#include "ipp/pkLanczos.h"

#include <cstring>
#include <vector>

namespace {

bool Fits(int step, int rowBytes) {
    return rowBytes > 0 && step >= rowBytes;
}

} // namespace

int pkSetC4(uint32_t value, uint8_t* dst, int dstStep, pkSize size) {
    if (dst == nullptr) return pkErrNull;
    if (size.width <= 0 || size.height <= 0) return pkErrSize;
    if (!Fits(dstStep, size.width * 4)) return pkErrStride;
    for (int y = 0; y < size.height; y++) {
        uint8_t* row = dst + static_cast<int64_t>(y) * dstStep;
        for (int x = 0; x < size.width; x++)
            memcpy(row + 4 * x, &value, 4);
    }
    return pkOk;
}

int pkResizeLanczosC4(const uint8_t* src, int srcStep, pkSize srcSize, uint8_t* dst, int dstStep,
                      pkSize dstSize) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (srcSize.width <= 0 || srcSize.height <= 0 || dstSize.width <= 0 || dstSize.height <= 0)
        return pkErrSize;
    if (!Fits(srcStep, srcSize.width * 4) || !Fits(dstStep, dstSize.width * 4)) return pkErrStride;
    int specSize = 0;
    int bufferSize = 0;
    int status = pkResizeLanczosGetSize(srcSize, dstSize, &specSize, &bufferSize);
    if (status != pkOk) return status;
    std::vector<uint32_t> spec(static_cast<size_t>(specSize + 3) / 4);
    status = pkResizeLanczosInit(srcSize, dstSize, spec.data(), specSize);
    if (status != pkOk) return status;
    std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize));
    const size_t srcPlane = static_cast<size_t>(srcSize.width) * srcSize.height;
    const size_t dstPlane = static_cast<size_t>(dstSize.width) * dstSize.height;
    std::vector<uint8_t> in(srcPlane);
    std::vector<uint8_t> out(4 * dstPlane);
    for (int c = 0; c < 4; c++) {
        for (int y = 0; y < srcSize.height; y++) {
            const uint8_t* row = src + static_cast<int64_t>(y) * srcStep + c;
            uint8_t* plane = in.data() + static_cast<size_t>(y) * srcSize.width;
            for (int x = 0; x < srcSize.width; x++)
                plane[x] = row[4 * x];
        }
        status = pkResizeLanczos(in.data(), srcSize.width, out.data() + c * dstPlane, dstSize.width,
                                 spec.data(), buffer.data());
        if (status != pkOk) return status;
    }
    for (int y = 0; y < dstSize.height; y++) {
        uint8_t* row = dst + static_cast<int64_t>(y) * dstStep;
        const size_t at = static_cast<size_t>(y) * dstSize.width;
        for (int x = 0; x < dstSize.width; x++)
            for (int c = 0; c < 4; c++)
                row[4 * x + c] = out[c * dstPlane + at + x];
    }
    return pkOk;
}

int pkDeinterlaceTriangle(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size,
                          int centre) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (size.width <= 0 || size.height <= 0 || centre < 0 || centre > 256) return pkErrSize;
    if (!Fits(srcStep, size.width) || !Fits(dstStep, size.width)) return pkErrStride;
    const int side = (256 - centre) / 2;
    const int middle = 256 - 2 * side;
    for (int y = 0; y < size.height; y++) {
        const uint8_t* row = src + static_cast<int64_t>(y) * srcStep;
        const uint8_t* above = y > 0 ? row - srcStep : row;
        const uint8_t* below = y + 1 < size.height ? row + srcStep : row;
        uint8_t* out = dst + static_cast<int64_t>(y) * dstStep;
        for (int x = 0; x < size.width; x++)
            out[x] = static_cast<uint8_t>((above[x] * side + row[x] * middle + below[x] * side + 128) >> 8);
    }
    return pkOk;
}

int pkAverage(const uint8_t* a, const uint8_t* b, uint8_t* dst, int length) {
    if (a == nullptr || b == nullptr || dst == nullptr) return pkErrNull;
    if (length <= 0) return pkErrSize;
    for (int i = 0; i < length; i++)
        dst[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
    return pkOk;
}
