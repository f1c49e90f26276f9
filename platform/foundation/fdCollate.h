#pragma once

#include <cstdint>

// Unicode text comparison that can ignore case, diacritics, character width
// and composed versus decomposed forms.

enum fdCollateOptions : unsigned {
    fdCollateCaseInsensitive = 1,
    fdCollateDiacriticInsensitive = 2,
    fdCollateWidthInsensitive = 4,
    fdCollateComposeInsensitive = 8,
};

// 0 when the two UTF-16 texts are equivalent under the options, else a
// negative or positive order (code-point order of their folded forms).
int fdCollateCompare(const uint16_t* a, long aCount, const uint16_t* b, long bCount, unsigned options);
