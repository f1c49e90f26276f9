#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

// Counting helpers for the collections: every stored element carries one
// reference, null elements carry none. Going through CObject also covers
// classes that derive from it virtually.
template <typename T> inline T* AddReference(T* object) {
    if (object != nullptr) static_cast<const CObject*>(object)->AddRef();
    return object;
}

template <typename T> inline void ReleaseReference(T* object) {
    if (object != nullptr) static_cast<const CObject*>(object)->Release();
}

// A four-character code from its text, first character in the most significant byte.
constexpr uint32_t FourCharCode(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

} // namespace Orvelle::Kiv
