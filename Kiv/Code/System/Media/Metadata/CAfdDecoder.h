#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvelle::Kiv {

class CMetadata;
class CMetadataElement;

// Finds the active format description a video frame carries, in whichever
// form it came: the AFD element itself, AFD and bar data of an ancillary
// packet, A/53 or A/72 user data, or a frame's metadata collection holding
// any of them.
class CAfdDecoder {
public:
    // The four-bit AFD code (SMPTE ST 2016-1); 0 until one is known.
    typedef int ACTIVE_FORMAT_TYPE;

    // The codes that have a meaning; the others are reserved.
    static constexpr ACTIVE_FORMAT_TYPE Undefined = 0;
    static constexpr ACTIVE_FORMAT_TYPE Box16x9Top = 2;
    static constexpr ACTIVE_FORMAT_TYPE Box14x9Top = 3;
    static constexpr ACTIVE_FORMAT_TYPE BoxWiderThan16x9 = 4;
    static constexpr ACTIVE_FORMAT_TYPE FullFrame = 8;
    static constexpr ACTIVE_FORMAT_TYPE Centre4x3 = 9;
    static constexpr ACTIVE_FORMAT_TYPE Centre16x9 = 10;
    static constexpr ACTIVE_FORMAT_TYPE Centre14x9 = 11;
    static constexpr ACTIVE_FORMAT_TYPE Centre4x3Protect14x9 = 13;
    static constexpr ACTIVE_FORMAT_TYPE Centre16x9Protect14x9 = 14;
    static constexpr ACTIVE_FORMAT_TYPE Centre16x9Protect4x3 = 15;

    // Whether the code is one of the defined ones above (Undefined is not).
    static bool IsDefined(ACTIVE_FORMAT_TYPE format);

    // True with the code when the element is or carries an AFD element; false,
    // the format untouched, when it carries none or is null.
    static bool Decode(CMetadataElement* element, ACTIVE_FORMAT_TYPE& format);
    // The first element of the collection, in insertion order, that carries one.
    static bool Decode(const CMetadata* metadata, ACTIVE_FORMAT_TYPE& format);
    // A/53 AFD user data as it follows the user-data identifier: "DTG1", the
    // flag byte, and the code byte when the flag's active_format_flag is set.
    static bool DecodeUserData(const uint8_t* bytes, size_t length, ACTIVE_FORMAT_TYPE& format);
    // The eight user data bytes of an AFD and bar data ancillary packet
    // (SMPTE ST 2016-3): the AFD word first.
    static bool DecodeAncillaryData(const uint8_t* bytes, size_t length, ACTIVE_FORMAT_TYPE& format);
};

} // namespace Orvelle::Kiv
