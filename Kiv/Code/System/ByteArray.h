#pragma once

#include "CByteArray.h"
#include "Object.h"

namespace Orvelle::Kiv {

// Value handle of a CByteArray.
class ByteArray : public Object<CByteArray> {
public:
    ByteArray() : BaseObject(), Object<CByteArray>() {}
    // Adopts the caller's reference.
    ByteArray(CByteArray* pointer) : BaseObject(pointer), Object<CByteArray>(pointer) {}
    // A new array with a copy of the bytes.
    ByteArray(const unsigned char* bytes, int count);
    // A new array over outside memory, not copied; it holds a reference to the
    // owner's array, so the owner lives as long as the new array.
    ByteArray(int length, unsigned char* memory, const Object<CByteArray>& owner);
    ByteArray(const ByteArray& other) : BaseObject(other), Object<CByteArray>(other) {}
    ~ByteArray() override = default;

    ByteArray& operator=(CByteArray* pointer) {
        Object<CByteArray>::operator=(pointer);
        return *this;
    }
    ByteArray& operator=(const ByteArray& other) {
        Object<CByteArray>::operator=(other);
        return *this;
    }

    // The address of the bytes; null for an empty handle.
    operator unsigned char*() const { return typed != nullptr ? typed->GetData() : nullptr; }
    int GetLength() const { return typed != nullptr ? typed->GetLength() : 0; }
    unsigned char GetData(int index) const { return typed != nullptr ? typed->GetData(index) : 0; }
};

} // namespace Orvelle::Kiv
