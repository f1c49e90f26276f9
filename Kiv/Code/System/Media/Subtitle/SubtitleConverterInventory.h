#pragma once

#include <cstdint>

namespace Orvelle::Kiv {

class CSubtitleConverter;
class CSubtitleProperties;
template <typename T> class CList;

// The registered subtitle converters that accept given input.
class CSubtitleConverterInventory {
public:
    // A new list of fresh converters whose Evaluate scores the properties
    // above 0: higher scores first, equal scores in registration order.
    static CList<CSubtitleConverter>* GetValidComponents(const CSubtitleProperties* properties);
};

// The subtitle and caption formats the library knows by name.
class SubtitleFormat {
public:
    // The display name, or null for a format not in the table.
    static const char* GetName(uint32_t format);
    // The format itself when it is in the table, else 0.
    static uint32_t GetEquivalentFormat(uint32_t format);
    // The format an alias stands for ('png ' is drawn as 'bmap'), the format
    // itself for the others, 0 outside the table.
    static uint32_t GetCanonicalFormat(uint32_t format);
};

} // namespace Orvelle::Kiv
