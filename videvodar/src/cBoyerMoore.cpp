#include "cBoyerMoore.h"

cBoyerMoore::cBoyerMoore(const void* pattern, int length)
    : fPattern(static_cast<const unsigned char*>(pattern)), fLength(length) {
    if (!fPattern || fLength < 1 || fLength > kMaxPattern) {
        fPattern = nullptr;
        fLength = 0;
    }
    for (uint32_t& shift : fShift)
        shift = uint32_t(fLength);
    for (int i = 0; i + 1 < fLength; ++i)
        fShift[fPattern[i]] = uint32_t(fLength - 1 - i);
}

int cBoyerMoore::FindIn(const void* data, int length) const {
    if (!fPattern || !data || length < fLength) return -1;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const int last = fLength - 1;
    // 64-bit position: the last shift may step past a length near the int limit.
    for (long long end = last; end < length; end += fShift[bytes[end]]) {
        int i = 0;
        while (i < fLength && bytes[end - i] == fPattern[last - i])
            ++i;
        if (i == fLength) return int(end - last);
    }
    return -1;
}
