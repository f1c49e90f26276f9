#pragma once

#include "CObject.h"

// The foundation layer's data object, declared without its header.
struct fdData;
typedef const fdData* fdDataRef;

namespace Orvelle::Kiv {

// The media library's buffer of bytes. Its length is fixed at construction;
// its memory is its own storage (allocated when first touched), caller memory
// kept alive by an owner object, or a window into another byte array.
class CByteArray : public CObject {
public:
    // An array of that length with no storage yet: nothing is allocated.
    explicit CByteArray(int length);
    // Own storage allocated and shown at once; the bytes are copied in when not null.
    CByteArray(const unsigned char* bytes, int length);
    // Shows caller memory without copying; the owner (may be null) is held
    // with a reference until the array is destroyed or re-pointed.
    CByteArray(int length, unsigned char* memory, CObject* owner);
    ~CByteArray() override;

    CByteArray(const CByteArray&) = delete;
    CByteArray& operator=(const CByteArray&) = delete;

    // Reads hexadecimal text, two digits per byte, into a new array (one
    // reference for the caller). RESULT_ARGUMENT_NULL for a null text,
    // RESULT_ARGUMENT_OUT_OF_RANGE for odd length or a non-hexadecimal
    // character; out is then not touched.
    static int FromHexString(const char* text, CByteArray*& out);
    static int FromHexString(const char* text, CByteArray** out);

    // The shown memory, allocating own storage (content not set) on first touch.
    unsigned char* GetData();
    // The byte at index of the shown memory; 0 when nothing is shown yet or
    // the index lies outside the array.
    unsigned char GetData(int index) const;
    // A new array of count bytes showing this array's bytes from offset and
    // holding a reference to this array. RESULT_INDEX_OUT_OF_RANGE when the
    // range does not lie within the array (out not touched).
    int GetData(int offset, int count, CByteArray** out);

    // Makes this array a window into source from offset.
    int SetData(CByteArray* source, int offset);
    // Shows the given memory (not owned, not copied) and lets go of the owner.
    void SetData(unsigned char* memory);

    // A new foundation data object holding a copy of the length shown bytes
    // (touched as GetData touches them), for the caller to release.
    fdDataRef ToCFData();

    // A new uninitialised block of size bytes for the caller, who frees it
    // with delete[]; null for a negative size.
    static unsigned char* AllocateInternalBuffer(int size);

    // Sets every byte to zero, allocating zeroed storage when none is shown.
    void Clear();
    // RESULT_ERROR when nothing is shown yet (nothing is allocated);
    // RESULT_ARGUMENT_OUT_OF_RANGE when the range is not within the array.
    int Clear(int offset, int count);

    bool StartsWith(const unsigned char* bytes, int count) const;
    bool Equals(const unsigned char* bytes, int count) const;
    bool Equals(CByteArray* other) const;

    // FNV-1a over the shown bytes; 0 when nothing is shown.
    int GetHashCode() const override;

    int GetLength() const { return length; }
    // Whether memory is shown (the array has been touched or pointed somewhere).
    bool IsShown() const { return data != nullptr; }

    // Number of bytes, never negative.
    const int length;

private:
    void ReleaseOwner();

    unsigned char* storage = nullptr;
    unsigned char* data = nullptr;
    CObject* owner = nullptr;
    // A window not yet touched: its data is found in the owner at this offset.
    bool pendingWindow = false;
    int windowOffset = 0;
};

} // namespace Orvelle::Kiv
