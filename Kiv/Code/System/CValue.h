#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <cstring>

namespace Orvelle::Kiv {

// A plain value boxed as an object, so that it can be a list element or a hash key.
template <typename T> class CValue : public CObject {
public:
    explicit CValue(const T& value) : CObject(FourCharCode("vu<>")), value(value) {}

    // Hash over the value's bytes in memory order. The right shifts are
    // arithmetic (the sign is copied in), which stored hashes depend on.
    int GetHashCode() const override {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        uint32_t h = 0;
        for (size_t i = 0; i < sizeof(T); ++i) {
            h += bytes[i];
            h *= 1025u;
            h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 6);
        }
        h *= 9u;
        h ^= static_cast<uint32_t>(static_cast<int32_t>(h) >> 11);
        h *= 32769u;
        return static_cast<int32_t>(h);
    }

    bool Equals(const CValue<T>* other) const {
        if (other == nullptr) return false;
        if constexpr (requires(const T& a, const T& b) { a == b; })
            return value == other->value;
        else
            return memcmp(&value, &other->value, sizeof(T)) == 0;
    }

    T value;
};

} // namespace Orvelle::Kiv
