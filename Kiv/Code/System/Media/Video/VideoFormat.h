#pragma once

#include <cstddef>

#include "Media/FormatAliasTable.h"

namespace Orvelle::Kiv {

// The built-in table of video format codes: every known code with the code
// it stands for and its display name. Walking the aliases gives a code's
// equivalent (first named), categorical (family) and canonical (root) format.
class VideoFormat {
public:
    using Format = FormatAlias;

    static constexpr size_t FormatCount = 579;
    static const FormatAlias formats[FormatCount];

    static const char* GetName(unsigned code);
    static unsigned GetEquivalentFormat(unsigned code);
    static unsigned GetCategoricalFormat(unsigned code);
    static unsigned GetCanonicalFormat(unsigned code);
    // True when format is code itself or any code on code's alias chain
    // (so IsFormat(f, f) holds even for a code the table does not know).
    static bool IsFormat(unsigned code, unsigned format);
};

} // namespace Orvelle::Kiv
