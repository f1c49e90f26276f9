#pragma once

#include "Media/CMediaSampleDataReference.h"

namespace Orvelle::Kiv {

class CByteArray;
class CVideoProperties;

// Family base of every reference whose bytes live in memory ('mdr ').
class CMemoryDataReference : public CMediaSampleDataReference {
public:
    explicit CMemoryDataReference(uint32_t typeId);

    bool IsType(uint32_t type) override;

    // Wraps an array holding one video sample in the reference that suits
    // the properties' format: a pixel buffer reference for uncompressed
    // pixels with a known stride, an access-unit reference for the coded
    // formats whose maker is registered, a buffer reference otherwise.
    // Stores the new reference (one reference, the caller's) in out and
    // returns 0, or the maker's error (out untouched).
    // RESULT_ARGUMENT_NULL for null properties.
    static int Create(const CVideoProperties* properties, CByteArray* array, CMemoryDataReference*& out);
    // The extra integer has no effect.
    static int Create(const CVideoProperties* properties, CByteArray* array, int unused,
                      CMemoryDataReference*& out);

    // Makes the access-unit reference for one coded video format. format is
    // the sample's own (not canonical) format; configuration the decoder
    // configuration taken from the properties' extension (null for the
    // MPEG-1/2 video formats).
    using AccessUnitMaker = int (*)(unsigned format, CObject* configuration, CByteArray* array,
                                    CMemoryDataReference*& out);
    // Where the elementary-stream code plugs in its makers, by canonical
    // format ('h264', 'h265', 'mp1v', 'mp2v'); null removes one. For
    // 'h264' and 'h265', extensionType is the type id of the properties
    // extension that carries the decoder configuration, and getConfiguration
    // takes it out (a reference for the caller, null when absent).
    using ConfigurationGetter = CObject* (*)(CObject* extension);
    static void RegisterAccessUnitMaker(unsigned canonicalFormat, AccessUnitMaker maker,
                                        uint32_t extensionType = 0,
                                        ConfigurationGetter getConfiguration = nullptr);
};

} // namespace Orvelle::Kiv
