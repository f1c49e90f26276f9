#include "roImageOperations.h"

#include "ipp/pkColor.h"
#include "ipp/pkCopy.h"
#include "ipp/pkLanczos.h"
#include "ipp/pkPicture.h"
#include "ipp/pkYCbCr.h"
#include "moColourSpace.h"
#include "moMediaRecord.h"
#include "moYCbCrMatrix.h"
#include "zOS.h"
#include "zRect.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kErrParam = -22;
constexpr int kErrNoScaler = -28;
constexpr int kErrFormat = -2039;
constexpr int kErrScaler = -2040;

const uint8_t* In(const void* p) {
    return static_cast<const uint8_t*>(p);
}
uint8_t* Out(void* p) {
    return static_cast<uint8_t*>(p);
}

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;

// A block of bytes, null when the size is not positive or does not fit in an int.
Block Allocate(long long bytes, size_t alignment = 64) {
    if (bytes <= 0 || bytes > INT_MAX) return nullptr;
    const size_t rounded = (static_cast<size_t>(bytes) + alignment - 1) / alignment * alignment;
    return Block(static_cast<uint8_t*>(std::aligned_alloc(alignment, rounded)));
}

// One 8-bit plane resized with the three-lobe Lanczos kernel, edges extended.
int ScalePlane(const uint8_t* src, int w, int h, int srcStep, uint8_t* dst, int dw, int dh, int dstStep) {
    int specSize = 0, bufferSize = 0;
    if (pkResizeLanczosGetSize({w, h}, {dw, dh}, &specSize, &bufferSize) != pkOk) return kErrScaler;
    Block spec = Allocate(specSize), buffer = Allocate(bufferSize > 0 ? bufferSize : 1);
    if (!spec || !buffer) return kErrScaler;
    if (pkResizeLanczosInit({w, h}, {dw, dh}, spec.get(), specSize) != pkOk) return kErrScaler;
    return pkResizeLanczos(src, srcStep, dst, dstStep, spec.get(), buffer.get()) == pkOk ? 0 : kErrScaler;
}

// The conversion leaves an odd last column alone: it takes the pixel before it, as
// the scaler extends its edges, rather than whatever the memory held.
void RepeatLastPixel(uint8_t* row, int w) {
    std::memcpy(row + 4 * (w - 1), row + 4 * (w - 2), 4);
}

} // namespace

roImageOperations* roImageOperations::Factory() {
    if (zOS::GetVectorUnitCaps() & zOS::kVectorSSE2) return new roImageOperations_sse2;
    return new roImageOperations_mac;
}

int roImageOperations::ScaleFormat(const void* src, const moMediaRecord& srcFormat, void* dst,
                                   const moMediaRecord& dstFormat) {
    const int srcColour = srcFormat.ColourSpace(), dstColour = dstFormat.ColourSpace();
    const int w = srcFormat.Width(), h = srcFormat.Height(), srcRowBytes = srcFormat.BytesPerRow();
    const int dw = dstFormat.Width(), dh = dstFormat.Height(), dstRowBytes = dstFormat.BytesPerRow();
    const bool fromYUV = srcColour == static_cast<int>(moColourSpace::k2vuy);
    const bool fromRGB = srcColour == static_cast<int>(moColourSpace::krgb_);
    if (!fromYUV && !fromRGB) return kErrFormat;
    if (src == nullptr || w <= 0 || h <= 0) return kErrParam;
    // HD pictures (or ones whose format says so) are coded BT.709, as the GPU path and the encoders have
    // them.
    const bool hd709 = moYCbCrMatrix::For(static_cast<unsigned>(
                                              (fromYUV ? srcFormat : dstFormat).AsInt32(kMoYCbCrMatrix, 0)),
                                          fromYUV ? h : dh) == moYCbCrMatrix::k709;
    if (fromYUV && dstColour == static_cast<int>(moColourSpace::krgb_)) {
        if (!hd709) return ScaleYUV422ToRGB4(src, w, h, srcRowBytes, dst, dw, dh, dstRowBytes);
        if (w < 2) return kErrParam; // not one whole pixel pair
        const int rowBytes = moColourSpace::BytesPerRow(w, moColourSpace::krgb_, false);
        Block temp = Allocate(static_cast<long long>(rowBytes) * h);
        if (!temp) return kErrParam;
        pkCbYCr422ToBGRA(In(src), srcRowBytes, temp.get(), rowBytes, {w, h}, 255, pkMatrix709);
        if (w % 2 != 0)
            for (int y = 0; y < h; ++y)
                RepeatLastPixel(temp.get() + static_cast<ptrdiff_t>(rowBytes) * y, w);
        return ScaleRGB4(temp.get(), w, h, rowBytes, dst, dw, dh, dstRowBytes);
    }
    if (fromRGB && dstColour == static_cast<int>(moColourSpace::k2vuy)) {
        const int rowBytes = moColourSpace::BytesPerRow(w, moColourSpace::k2vuy, false);
        Block temp = Allocate(static_cast<long long>(rowBytes) * h);
        if (!temp) return kErrParam;
        if (hd709)
            pkBGRAToCbYCr422(In(src), srcRowBytes, temp.get(), rowBytes, {w, h}, pkMatrix709);
        else
            ConvertRGB32ToYUV422(src, w, h, srcRowBytes, temp.get(), rowBytes);
        return ScaleYUV422(temp.get(), w, h, rowBytes, dst, dw, dh, dstRowBytes);
    }
    if (fromYUV) return ScaleYUV422(src, w, h, srcRowBytes, dst, dw, dh, dstRowBytes);
    return ScaleRGB4(src, w, h, srcRowBytes, dst, dw, dh, dstRowBytes);
}

int roImageOperations::ScaleYUV422ToRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dw,
                                         int dh, int dstRowBytes) {
    if (w < 2) return kErrParam; // not one whole pixel pair
    const int rowBytes = moColourSpace::BytesPerRow(w, moColourSpace::krgb_, false);
    Block temp = Allocate(static_cast<long long>(rowBytes) * h);
    if (!temp) return kErrParam;
    ConvertYUV422ToRGB32(src, w, h, srcRowBytes, temp.get(), rowBytes);
    if (w % 2 != 0)
        for (int y = 0; y < h; ++y)
            RepeatLastPixel(temp.get() + static_cast<ptrdiff_t>(rowBytes) * y, w);
    return ScaleRGB4(temp.get(), w, h, rowBytes, dst, dw, dh, dstRowBytes);
}

int roImageOperations::DoubleRGB4(const void* src, int w, int h, int srcRowBytes, void* dst,
                                  int dstRowBytes) {
    return ScaleRGB4(src, w, h, srcRowBytes, dst, 2 * w, 2 * h, dstRowBytes);
}

int roImageOperations::ScaleRGB4(const void*, int, int, int, void*, int, int, int) {
    return kErrNoScaler;
}

int roImageOperations::ScaleYUV422(const void*, int, int, int, void*, int, int, int) {
    return kErrNoScaler;
}

void roImageOperations::Deinterlace_YUV422(const void* src, void* dst, int w, int h, int srcRowBytes,
                                           int dstRowBytes) {
    pkAverageRows(In(src), srcRowBytes, Out(dst), dstRowBytes, 2 * w, h, false);
}

int roImageOperations::ConvertYUV422ToPlanar(const void* src, int w, int h, int srcRowBytes, void* y,
                                             void* cr, void* cb, int yRowBytes, int crRowBytes,
                                             int cbRowBytes) {
    if (src == nullptr) return kErrParam;
    uint8_t* const planes[3] = {Out(y), Out(cb), Out(cr)};
    const int steps[3] = {yRowBytes, cbRowBytes, crRowBytes};
    // Whole pairs: a lone last pixel has no chroma of its own in the source.
    pkSplit422(In(src), srcRowBytes, pkOrderUYVY, planes, steps, {w & ~1, h});
    return 0;
}

int roImageOperations::ConvertPlanarToYUV422(const void* y, const void* cr, const void* cb, int yRowBytes,
                                             int crRowBytes, int cbRowBytes, void* dst, int w, int h,
                                             int dstRowBytes) {
    const uint8_t* const planes[3] = {In(y), In(cb), In(cr)};
    const int steps[3] = {yRowBytes, cbRowBytes, crRowBytes};
    pkJoin422(planes, steps, Out(dst), dstRowBytes, pkOrderUYVY, {w & ~1, h});
    return 0;
}

int roImageOperations::ConvertYUV422ToRGB32(const void* src, int w, int h, int srcRowBytes, void* dst,
                                            int dstRowBytes) {
    pkCbYCr422ToBGRA(In(src), srcRowBytes, Out(dst), dstRowBytes, {w, h}, 255);
    return 0;
}

int roImageOperations::ConvertRGB32ToYUV422(const void* src, int w, int h, int srcRowBytes, void* dst,
                                            int dstRowBytes) {
    pkBGRAToCbYCr422(In(src), srcRowBytes, Out(dst), dstRowBytes, {w, h});
    return 0;
}

void roImageOperations::FillRGB32(void* dst, int w, int h, int rowBytes, uint32_t colour) {
    pkFillWord(colour, Out(dst), rowBytes, {w, h});
}

void roImageOperations::CopyBuffer(const void* src, int srcRowBytes, int w, int h, int bytesPerPixel,
                                   void* dst, int dstRowBytes, bool flip) {
    if (src == nullptr || dst == nullptr || h <= 0) return;
    if (srcRowBytes == dstRowBytes && !flip) {
        if (dstRowBytes > 0)
            pkCopyBlock(In(src), Out(dst), static_cast<size_t>(h) * static_cast<size_t>(dstRowBytes));
        return;
    }
    const long long rowBytes = static_cast<long long>(w) * bytesPerPixel;
    if (rowBytes <= 0 || rowBytes > INT_MAX) return;
    const uint8_t* first = flip ? In(src) + static_cast<ptrdiff_t>(srcRowBytes) * (h - 1) : In(src);
    pkCopyRows(first, flip ? -srcRowBytes : srcRowBytes, Out(dst), dstRowBytes, static_cast<int>(rowBytes),
               h);
}

void roImageOperations::SimpleBlit(const void* src, int srcRowBytes, int, int, const zRect& srcRect,
                                   void* dst, int dstRowBytes, int, int, const zRect& dstRect) {
    const int rows = srcRect.bottom - srcRect.top + 1, columns = srcRect.right - srcRect.left + 1;
    if (src == nullptr || dst == nullptr || rows <= 0 || columns <= 0) return;
    const int srcStep = srcRowBytes / 4 * 4, dstStep = dstRowBytes / 4 * 4;
    const uint8_t* from = In(src) + static_cast<ptrdiff_t>(srcStep) * srcRect.top + 4LL * srcRect.left;
    uint8_t* to = Out(dst) + static_cast<ptrdiff_t>(dstStep) * dstRect.top + 4LL * dstRect.left;
    pkBlitAlphaOverWords(from, srcStep, to, dstStep, {columns, rows});
}

void roImageOperations::SimpleBlit_ARGB_on_YUV422(const void* src, int srcRowBytes, int w, int h,
                                                  const zRect& srcRect, void* dst, int dstRowBytes, int, int,
                                                  const zRect& dstRect) {
    if (src == nullptr || dst == nullptr) return;
    const uint8_t* from = In(src) + static_cast<ptrdiff_t>(srcRowBytes) * srcRect.top + 4LL * srcRect.left;
    uint8_t* to = Out(dst) + static_cast<ptrdiff_t>(dstRowBytes) * dstRect.top + 2LL * dstRect.left;
    pkBlitAlphaOn422(from, srcRowBytes, to, dstRowBytes, {w, h});
}

roImageOperations_mac::~roImageOperations_mac() {
    std::free(m_outputBuffer);
    std::free(m_formatBlock);
    delete m_horizontalFilter;
    delete m_verticalFilter;
}

namespace {

// The checks of the plane and pixel scalers, in the order they answer.
long CheckScaleBuffers(const roImageBuffer& source, const roImageBuffer& destination, int bytesPerPixel) {
    if (source.data == nullptr || destination.data == nullptr) return kroScaleNullPointerArgument;
    for (const roImageBuffer* b : {&source, &destination})
        if (b->width == 0 || b->height == 0 || b->width > INT_MAX / 4 || b->height > INT_MAX)
            return kroScaleInvalidParameter;
    for (const roImageBuffer* b : {&source, &destination})
        if (b->rowBytes < size_t(b->width) * bytesPerPixel || b->rowBytes > INT_MAX)
            return kroScaleRoiLargerThanInputBuffer;
    return kroScaleNoError;
}

pkSize SizeOf(const roImageBuffer& b) {
    return {static_cast<int>(b.width), static_cast<int>(b.height)};
}

} // namespace

size_t roImageOperations_mac::scale_buffer_size(const roImageBuffer& source, const roImageBuffer& destination,
                                                int channels) {
    if (source.width == 0 || source.height == 0 || destination.width == 0 || destination.height == 0 ||
        source.width > INT_MAX / 4 || destination.width > INT_MAX / 4 || source.height > INT_MAX ||
        destination.height > INT_MAX)
        return 0;
    int specSize = 0, bufferSize = 0;
    if (pkResizeLanczosGetSize(SizeOf(source), SizeOf(destination), &specSize, &bufferSize) != pkOk) return 0;
    if (channels == 4 &&
        pkResizeLanczosC4GetBufferSize(SizeOf(source), SizeOf(destination), &bufferSize) != pkOk)
        return 0;
    // The weights (64-byte aligned inside the space) then the kernel's work rows.
    return (static_cast<size_t>(specSize) + 63) / 64 * 64 + 64 + static_cast<size_t>(bufferSize);
}

void roImageOperations_mac::KeepFilter(ResampleFilter*& filter, float scale, unsigned flags) {
    if (filter != nullptr && filter->scale == scale) return;
    delete filter;
    filter = new ResampleFilter{scale, flags, ++m_filtersMade};
}

void roImageOperations_mac::check_resample_filters(const roImageBuffer& source,
                                                   const roImageBuffer& destination, unsigned flags) {
    if (source.width == 0 || source.height == 0) return; // no scale to keep a filter for
    KeepFilter(m_horizontalFilter, static_cast<float>(destination.width) / static_cast<float>(source.width),
               flags);
    KeepFilter(m_verticalFilter, static_cast<float>(destination.height) / static_cast<float>(source.height),
               flags);
}

namespace {

// The kernel's weights and work rows for a scaler call: in temp, or in a block
// of its own when temp is null.
struct ScaleSpace {
    Block own;
    uint8_t* spec = nullptr;
    uint8_t* work = nullptr;
};

long PrepareScale(const roImageBuffer& source, const roImageBuffer& destination, int channels, void* temp,
                  ScaleSpace& space) {
    const size_t bytes = roImageOperations_mac::scale_buffer_size(source, destination, channels);
    if (bytes == 0 || bytes > INT_MAX) return kroScaleInvalidParameter;
    if (temp == nullptr) {
        space.own = Allocate(static_cast<long long>(bytes));
        if (!space.own) return kroScaleMemoryAllocationError;
        temp = space.own.get();
    }
    int specSize = 0, unused = 0;
    if (pkResizeLanczosGetSize(SizeOf(source), SizeOf(destination), &specSize, &unused) != pkOk)
        return kroScaleInvalidParameter;
    space.spec = Out(temp) + (64 - reinterpret_cast<uintptr_t>(temp) % 64) % 64;
    space.work = space.spec + (static_cast<size_t>(specSize) + 63) / 64 * 64;
    return pkResizeLanczosInit(SizeOf(source), SizeOf(destination), space.spec, specSize) == pkOk
               ? kroScaleNoError
               : kroScaleInvalidParameter;
}

} // namespace

long roImageOperations_mac::scale_planar(const roImageBuffer& source, const roImageBuffer& destination,
                                         void* temp, unsigned flags) {
    if (long e = CheckScaleBuffers(source, destination, 1)) return e;
    check_resample_filters(source, destination, flags);
    ScaleSpace space;
    if (long e = PrepareScale(source, destination, 1, temp, space)) return e;
    const int status =
        pkResizeLanczos(In(source.data), static_cast<int>(source.rowBytes), Out(destination.data),
                        static_cast<int>(destination.rowBytes), space.spec, space.work);
    return status == pkOk ? kroScaleNoError : kroScaleInvalidParameter;
}

long roImageOperations_mac::scale_rgba(const roImageBuffer& source, const roImageBuffer& destination,
                                       void* temp, unsigned flags) {
    if (long e = CheckScaleBuffers(source, destination, 4)) return e;
    check_resample_filters(source, destination, flags);
    ScaleSpace space;
    if (long e = PrepareScale(source, destination, 4, temp, space)) return e;
    struct Rows {
        const uint8_t* src;
        size_t step, width;
    } rows{In(source.data), source.rowBytes, source.width};
    const pkRowSource copy = [](void* context, int y, uint8_t* row) {
        const Rows& r = *static_cast<const Rows*>(context);
        pkCopyBlock(r.src + r.step * static_cast<size_t>(y), row, 4 * r.width);
    };
    const int status = pkResizeLanczosC4(copy, &rows, Out(destination.data),
                                         static_cast<int>(destination.rowBytes), space.spec, space.work);
    return status == pkOk ? kroScaleNoError : kroScaleInvalidParameter;
}

int roImageOperations_mac::Target(void*& dst, int dstRowBytes, int dh) {
    if (dst != nullptr) return 0;
    const long long bytes = static_cast<long long>(dstRowBytes) * dh;
    if (bytes > INT_MAX) return kErrParam;
    if (m_outputBuffer == nullptr || m_outputBufferSize != bytes) {
        std::free(m_outputBuffer);
        m_outputBufferSize = 0;
        m_outputBuffer = std::malloc(static_cast<size_t>(bytes));
        if (m_outputBuffer == nullptr) return kErrScaler;
        m_outputBufferSize = static_cast<int32_t>(bytes);
    }
    dst = m_outputBuffer;
    return 0;
}

int roImageOperations_mac::ScaleYUV422ToRGB4(const void* src, int w, int h, int srcRowBytes, void* dst,
                                             int dw, int dh, int dstRowBytes) {
    // The same checks, in the same order, as the converted picture meets in ScaleRGB4.
    const long long converted =
        static_cast<long long>(moColourSpace::BytesPerRow(w, moColourSpace::krgb_, false)) * h;
    if (!m_scalingEnabled || w < 2 || h <= 0 || dw <= 0 || dh <= 0 || dstRowBytes <= 0 || converted <= 0 ||
        converted > INT_MAX)
        return roImageOperations::ScaleYUV422ToRGB4(src, w, h, srcRowBytes, dst, dw, dh, dstRowBytes);
    if (int e = Target(dst, dstRowBytes, dh)) return e;
    if (dstRowBytes < 4LL * dw) return kErrParam;
    struct Rows {
        const uint8_t* src;
        int step, width;
    } rows{In(src), srcRowBytes, w};
    const pkRowSource convert = [](void* context, int y, uint8_t* row) {
        const Rows& r = *static_cast<const Rows*>(context);
        pkCbYCr422ToBGRA(r.src + static_cast<ptrdiff_t>(r.step) * y, r.step, row, 4 * r.width, {r.width, 1},
                         255);
        if (r.width % 2 != 0) RepeatLastPixel(row, r.width);
    };
    return ScaleRows(convert, &rows, w, h, dst, dw, dh, dstRowBytes);
}

int roImageOperations_mac::ScaleRows(pkRowSource source, void* context, int w, int h, void* dst, int dw,
                                     int dh, int dstRowBytes) {
    // The weights and work rows, one block kept while the sizes stay.
    const int sizes[4] = {w, h, dw, dh};
    if (m_formatBlock == nullptr || !std::equal(sizes, sizes + 4, m_formatSizes)) {
        std::free(m_formatBlock);
        m_formatBlock = nullptr;
        int specSize = 0, bufferSize = 0, unused = 0;
        if (pkResizeLanczosGetSize({w, h}, {dw, dh}, &specSize, &unused) != pkOk ||
            pkResizeLanczosC4GetBufferSize({w, h}, {dw, dh}, &bufferSize) != pkOk)
            return kErrScaler;
        m_formatSpecBytes = (specSize + 63) / 64 * 64;
        Block block = Allocate(static_cast<long long>(m_formatSpecBytes) + bufferSize);
        if (!block || pkResizeLanczosInit({w, h}, {dw, dh}, block.get(), specSize) != pkOk) return kErrScaler;
        m_formatBlock = block.release();
        std::copy(sizes, sizes + 4, m_formatSizes);
    }
    uint8_t* spec = static_cast<uint8_t*>(m_formatBlock);
    return pkResizeLanczosC4(source, context, Out(dst), dstRowBytes, spec, spec + m_formatSpecBytes) == pkOk
               ? 0
               : kErrScaler;
}

int roImageOperations_mac::ScaleRGB4(const void* src, int w, int h, int srcRowBytes, void* dst, int dw,
                                     int dh, int dstRowBytes) {
    if (src == nullptr || w <= 0 || h <= 0 || srcRowBytes <= 0 || dw <= 0 || dh <= 0 || dstRowBytes <= 0)
        return kErrParam;
    if (!m_scalingEnabled)
        return roImageOperations::ScaleRGB4(src, w, h, srcRowBytes, dst, dw, dh, dstRowBytes);
    if (int e = Target(dst, dstRowBytes, dh)) return e;
    if (srcRowBytes < 4LL * w || dstRowBytes < 4LL * dw) return kErrParam;
    // The four channels together, each with the bytes of its own plane through the Lanczos kernel.
    struct Rows {
        const uint8_t* src;
        int step, width;
    } rows{In(src), srcRowBytes, w};
    const pkRowSource copy = [](void* context, int y, uint8_t* row) {
        const Rows& r = *static_cast<const Rows*>(context);
        pkCopyBlock(r.src + static_cast<ptrdiff_t>(r.step) * y, row, 4 * static_cast<size_t>(r.width));
    };
    return ScaleRows(copy, &rows, w, h, dst, dw, dh, dstRowBytes);
}

int roImageOperations_mac::ScaleYUV422(const void* src, int w, int h, int srcRowBytes, void* dst, int dw,
                                       int dh, int dstRowBytes) {
    if (src == nullptr || dst == nullptr || w < 2 || h <= 0 || dw < 2 || dh <= 0) return kErrParam;
    if (srcRowBytes < 2LL * (w & ~1) || dstRowBytes < 2LL * (dw & ~1)) return kErrParam;
    const int srcY = moColourSpace::BytesPerRowComponent(w, 1, true);
    const int srcC = moColourSpace::BytesPerRowComponent(w / 2, 1, true);
    const int dstY = moColourSpace::BytesPerRowComponent(dw, 1, true);
    const int dstC = moColourSpace::BytesPerRowComponent(dw / 2, 1, true);
    if (srcY == 0 || srcC == 0 || dstY == 0 || dstC == 0) return kErrParam;
    const bool halving = w == 2 * dw && h == 2 * dh && IsVectorAccelerated();

    // One page-aligned block: source Y, Cr, Cb, then destination Y, Cr, Cb.
    const long long srcBytes = (static_cast<long long>(srcY) + 2LL * srcC) * h;
    const long long dstBytes = (static_cast<long long>(dstY) + 2LL * dstC) * dh;
    Block block = Allocate(srcBytes + dstBytes, 4096);
    if (!block) return kErrScaler;
    uint8_t* sY = block.get();
    uint8_t* sCr = sY + static_cast<ptrdiff_t>(srcY) * h;
    uint8_t* sCb = sCr + static_cast<ptrdiff_t>(srcC) * h;
    uint8_t* dY = sCb + static_cast<ptrdiff_t>(srcC) * h;
    uint8_t* dCr = dY + static_cast<ptrdiff_t>(dstY) * dh;
    uint8_t* dCb = dCr + static_cast<ptrdiff_t>(dstC) * dh;

    ConvertYUV422ToPlanar(src, w, h, srcRowBytes, sY, sCr, sCb, srcY, srcC, srcC);
    if (halving) {
        halve_channel_vec(sY, w, h, srcY, dY, dstY);
        halve_channel_vec(sCr, w / 2, h, srcC, dCr, dstC);
        halve_channel_vec(sCb, w / 2, h, srcC, dCb, dstC);
    } else {
        if (int e = ScalePlane(sY, w, h, srcY, dY, dw, dh, dstY)) return e;
        if (int e = ScalePlane(sCr, w / 2, h, srcC, dCr, dw / 2, dh, dstC)) return e;
        if (int e = ScalePlane(sCb, w / 2, h, srcC, dCb, dw / 2, dh, dstC)) return e;
    }
    ConvertPlanarToYUV422(dY, dCr, dCb, dstY, dstC, dstC, dst, dw, dh, dstRowBytes);
    return 0;
}

void roImageOperations_mac::FillRGB32(void* dst, int w, int h, int rowBytes, uint32_t colour) {
    // 0xAABBGGRR to the bytes A, R, G, B in memory.
    const uint32_t a = colour >> 24, r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    pkFillWord(a | r << 8 | g << 16 | b << 24, Out(dst), rowBytes, {w, h});
}

void roImageOperations_mac::halve_channel_vec(const void*, int, int, int, void*, int) {}

void roImageOperations_sse2::Deinterlace_YUV422(const void* src, void* dst, int w, int h, int srcRowBytes,
                                                int dstRowBytes) {
    const bool aligned = (reinterpret_cast<uintptr_t>(src) | reinterpret_cast<uintptr_t>(dst)) % 16 == 0;
    if (!aligned) return roImageOperations::Deinterlace_YUV422(src, dst, w, h, srcRowBytes, dstRowBytes);
    pkAverageRows(In(src), srcRowBytes, Out(dst), dstRowBytes, 2 * w, h, true);
}

void roImageOperations_sse2::halve_channel_vec(const void* src, int w, int h, int srcRowBytes, void* dst,
                                               int dstRowBytes) {
    pkHalvePlane(In(src), srcRowBytes, {w, h}, Out(dst), dstRowBytes);
}
