#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvelle::Kiv {

// Avid compression identifiers and the formats they stand for. A look-up
// uses the first row with a matching identifier.
class AvidCompression {
public:
    struct Identifier {
        int32_t id;
        uint32_t format;           // the Avid format code ('AVdn', 'AVin', ...)
        uint32_t equivalentFormat; // the ordinary format code of the same coding
        const char* detail;
    };

    static constexpr size_t IdentifierCount = 62;
    static const Identifier identifiers[IdentifierCount];

    // The Avid format code; 0 when the identifier is unknown.
    static unsigned GetFormat(unsigned id);
    // The equivalent format code; 0 when the identifier is unknown.
    static unsigned GetEquivalentFormat(unsigned id);
    // The detail text; null when the identifier is unknown.
    static const char* GetDetail(unsigned id);
};

} // namespace Orvelle::Kiv
