#pragma once

#include <cstdint>

// A sized byte block. It either owns its allocation or refers to memory owned
// elsewhere, and it resizes by an explicit policy of flags.
class zBuffer {
public:
    enum : unsigned {
        kKeepContents = 1, // copy min(old, new) bytes into a new allocation
        kAlign32 = 2,      // the data start lies on a 32-byte boundary
        kNoShrink = 4      // never reallocate merely to shrink
    };

    explicit zBuffer(unsigned size = 0, unsigned flags = 0);
    zBuffer(void* data, unsigned size, bool own);
    ~zBuffer();

    // Joins two buffers on the same bytes: this one refers to them without
    // owning them, the source keeps ownership. What this buffer owned before is freed.
    zBuffer& operator=(const zBuffer& other);
    // Copy construction would leave two owners or a silent dangling view; use
    // operator= or CopyAndOwn to say which one is meant.
    zBuffer(const zBuffer&) = delete;

    // Adopts existing memory; frees what this buffer owned first.
    void SetData(void* data, unsigned size, bool own);
    void MakeEmpty();

    // 0; -1 when the memory cannot be had (the buffer is then unchanged).
    int ResizeTo(unsigned size, unsigned flags);
    int SetAndCopyData(const void* src, unsigned len, unsigned flags);
    // Takes over the other buffer's size, data and ownership; the other keeps
    // its view but no longer owns. What this buffer owned before is freed.
    void CopyAndOwn(zBuffer& other);

    unsigned short Checksum() const;
    void Print(const char* label) const;

    unsigned char* GetData() const { return fData; }
    unsigned GetSize() const { return fSize; }
    bool OwnsData() const { return fAllocation != nullptr; }

private:
    void FreeOwned();

    unsigned char* fAllocation = nullptr; // what this buffer frees, or null
    unsigned char* fData = nullptr;       // start of the contents
    uint32_t fSize = 0;                   // count of valid bytes
};
