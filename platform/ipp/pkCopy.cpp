#include "ipp/pkCopy.h"

#include "ipp/pkPrivate.h"

#include <cstdlib>
#include <cstring>

namespace {

PK_INLINE void Set16Run(uint8_t* __restrict dst, int count, uint16_t value) {
    pkU16* out = reinterpret_cast<pkU16*>(dst);
    pkLoop<32>(count, [&](int i) PK_LAMBDA { out[i] = value; });
}
PK_ROW_VARIANTS(Set16Run, (uint8_t * dst, int count, uint16_t value), (dst, count, value))

PK_INLINE void OrRow(uint8_t* image, int pixels, uint32_t bits) {
    pkU32* px = reinterpret_cast<pkU32*>(image);
    pkLoop<16>(pixels, [&](int i) PK_LAMBDA { px[i] = px[i] | bits; });
}
PK_ROW_VARIANTS(OrRow, (uint8_t * image, int pixels, uint32_t bits), (image, pixels, bits))

// The colour bytes of each pixel from the source, the fourth byte from the destination.
PK_INLINE void CopyColourRow(const uint8_t* __restrict src, uint8_t* __restrict dst, int pixels) {
    const pkU32* in = reinterpret_cast<const pkU32*>(src);
    pkU32* out = reinterpret_cast<pkU32*>(dst);
    pkLoop<16>(pixels, [&](int i) PK_LAMBDA { out[i] = (in[i] & 0x00FFFFFFu) | (out[i] & 0xFF000000u); });
}
PK_ROW_VARIANTS(CopyColourRow, (const uint8_t* src, uint8_t* dst, int pixels), (src, dst, pixels))

int CopyRows(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, int rowBytes, int height) {
    // A gap-free image on both sides is one block.
    if (srcStep == rowBytes && dstStep == rowBytes) {
        std::memcpy(dst, src, static_cast<size_t>(rowBytes) * height);
        return pkOk;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(pkRow(dst, dstStep, y), pkRow(src, srcStep, y), rowBytes);
    return pkOk;
}

} // namespace

int pkCopy(const uint8_t* src, uint8_t* dst, int len) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (len < 1) return pkErrSize;
    std::memmove(dst, src, static_cast<size_t>(len));
    return pkOk;
}

int pkZero(uint8_t* dst, int len) {
    if (dst == nullptr) return pkErrNull;
    if (len < 1) return pkErrSize;
    std::memset(dst, 0, static_cast<size_t>(len));
    return pkOk;
}

int pkSet16(uint16_t value, uint8_t* dst, int count) {
    if (dst == nullptr) return pkErrNull;
    if (count < 1) return pkErrSize;
    if ((value >> 8) == (value & 255)) {
        std::memset(dst, value & 255, static_cast<size_t>(count) * 2);
        return pkOk;
    }
    PK_PICK(Set16Run)(dst, count, value);
    return pkOk;
}

int pkCopyC1(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(src, srcStep, size.width)) return status;
    if (int status = pkCheckImage(dst, dstStep, size.width)) return status;
    return CopyRows(src, srcStep, dst, dstStep, size.width, size.height);
}

int pkCopyC4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    const int64_t rowBytes = int64_t(size.width) * 4;
    if (int status = pkCheckImage(src, srcStep, rowBytes)) return status;
    if (int status = pkCheckImage(dst, dstStep, rowBytes)) return status;
    return CopyRows(src, srcStep, dst, dstStep, static_cast<int>(rowBytes), size.height);
}

int pkOrC4I(const uint8_t value[4], uint8_t* image, int step, pkSize size) {
    if (value == nullptr || image == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    if (int status = pkCheckImage(image, step, int64_t(size.width) * 4)) return status;
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    const auto row = PK_PICK(OrRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(image, step, y), size.width, bits);
    return pkOk;
}

int pkMirrorRowsAC4(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, pkSize size) {
    if (src == nullptr || dst == nullptr) return pkErrNull;
    if (int status = pkCheckSize(size)) return status;
    const int64_t rowBytes = int64_t(size.width) * 4;
    if (int status = pkCheckImage(src, srcStep, rowBytes)) return status;
    if (int status = pkCheckImage(dst, dstStep, rowBytes)) return status;
    const auto row = PK_PICK(CopyColourRow);
    for (int y = 0; y < size.height; ++y)
        row(pkRow(src, srcStep, y), pkRow(dst, dstStep, size.height - 1 - y), size.width);
    return pkOk;
}

void* pkMalloc(int len) {
    if (len < 1) return nullptr;
    void* block = nullptr;
    return posix_memalign(&block, 64, static_cast<size_t>(len)) == 0 ? block : nullptr;
}

void pkFree(void* block) {
    std::free(block);
}
