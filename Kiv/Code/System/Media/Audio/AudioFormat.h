#pragma once

#include <cstddef>

#include "Media/FormatAliasTable.h"

namespace Orvelle::Kiv {

// The built-in table of audio format codes, walked like the video table.
// Codes 0x6D73nnnn ("ms" and a tag) and 0x4F56nnnn carry a Windows wave
// format tag in their low half.
class AudioFormat {
public:
    using Format = FormatAlias;

    static constexpr size_t FormatCount = 158;
    static const FormatAlias formats[FormatCount];

    static const char* GetName(unsigned code);
    static unsigned GetEquivalentFormat(unsigned code);
    static unsigned GetCategoricalFormat(unsigned code);
    static unsigned GetCanonicalFormat(unsigned code);
};

} // namespace Orvelle::Kiv
