#pragma once

#include <cstdint>

// Boyer-Moore-Horspool search for one fixed pattern of 1 to 255 bytes; with
// any other pattern every search fails. The pattern is not copied.
class cBoyerMoore {
public:
    static constexpr int kMaxPattern = 255;

    cBoyerMoore(const void* pattern, int length);

    // Offset of the first occurrence of the pattern in the data, or -1.
    int FindIn(const void* data, int length) const;

private:
    const unsigned char* fPattern;
    int fLength;
    uint32_t fShift[256];
};
