#include "zBuffer.h"

#include <cstring>
#include <new>

namespace {

unsigned char* AlignUp32(unsigned char* p) {
    return reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(p) + 31) & ~uintptr_t(31));
}

} // namespace

zBuffer::zBuffer(unsigned size, unsigned flags) {
    ResizeTo(size, flags & ~kKeepContents);
}

zBuffer::zBuffer(void* data, unsigned size, bool own) {
    SetData(data, size, own);
}

zBuffer::~zBuffer() {
    FreeOwned();
}

void zBuffer::FreeOwned() {
    delete[] fAllocation;
    fAllocation = nullptr;
}

zBuffer& zBuffer::operator=(const zBuffer& other) {
    if (this == &other) return *this;
    // The source stays the owner; freeing what we owned avoids a silent leak.
    if (fAllocation != other.fAllocation) FreeOwned();
    fAllocation = nullptr;
    fData = other.fData;
    fSize = other.fSize;
    return *this;
}

void zBuffer::SetData(void* data, unsigned size, bool own) {
    unsigned char* p = static_cast<unsigned char*>(data);
    if (p != fAllocation) FreeOwned();
    fAllocation = own ? p : nullptr;
    fData = p;
    fSize = p ? size : 0;
}

void zBuffer::MakeEmpty() {
    FreeOwned();
    fData = nullptr;
    fSize = 0;
}

int zBuffer::ResizeTo(unsigned size, unsigned flags) {
    if (size == 0) {
        MakeEmpty();
        return 0;
    }
    const bool align = flags & kAlign32;
    bool realloc = size > fSize;
    if (align && (!fAllocation || fData != AlignUp32(fAllocation))) realloc = true;
    if (!(flags & kNoShrink) && fSize >= size + 64u) realloc = true;
    if (realloc) {
        // Sizes come from outside (file lengths, network headers): a failed
        // allocation is reported, never thrown across the library boundary.
        unsigned char* block = new (std::nothrow) unsigned char[align ? size_t(size) + 32 : size_t(size)];
        if (!block) return -1;
        unsigned char* data = align ? AlignUp32(block) : block;
        if ((flags & kKeepContents) && fData && fSize) memcpy(data, fData, fSize < size ? fSize : size);
        FreeOwned();
        fAllocation = block;
        fData = data;
    }
    fSize = size;
    return 0;
}

int zBuffer::SetAndCopyData(const void* src, unsigned len, unsigned flags) {
    if (src && len && fData && src >= fData && static_cast<const unsigned char*>(src) < fData + fSize) {
        // Copying from our own bytes: a reallocation would free the source first.
        zBuffer copy;
        copy.SetAndCopyData(src, len, 0);
        return SetAndCopyData(copy.fData, len, flags);
    }
    int rc = ResizeTo(len, flags & ~kKeepContents);
    if (rc == 0 && len) {
        if (src)
            memcpy(fData, src, len);
        else
            memset(fData, 0, len);
    }
    return rc;
}

void zBuffer::CopyAndOwn(zBuffer& other) {
    if (this == &other) return;
    if (fAllocation != other.fAllocation) FreeOwned();
    fAllocation = other.fAllocation;
    fData = other.fData;
    fSize = other.fSize;
    other.fAllocation = nullptr;
}

unsigned short zBuffer::Checksum() const {
    unsigned short sum = 0;
    if (!fData) return 0;
    for (unsigned i = 0; i + 1 < fSize; i += 2)
        sum ^= (unsigned short)(fData[i] | (fData[i + 1] << 8));
    return sum;
}

void zBuffer::Print(const char*) const {}
