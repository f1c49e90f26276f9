#pragma once

#include "Media/Metadata/CMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMetadata;
class CMpeg1VideoAccessUnit;
class CMpeg1VideoCodingUnit;
class CMpeg2VideoAccessUnit;
class CMpeg2VideoCodingUnit;
class CVideoProperties;

// The base of the kinds of MPEG-1 and MPEG-2 video user data (start code
// 00 00 01 B2 in front of the first slice). The first bytes of a unit (its
// signature) name the kind; each kind parses and writes one unit.
class CMpeg2UserData : public CMetadataElement {
public:
    static constexpr unsigned char UserDataStartCode = 0xB2;

    explicit CMpeg2UserData(uint32_t typeId);

    // Embeds this element into the sample's MPEG-2 access unit; nothing for
    // other formats, RESULT_NOT_IMPLEMENTED when the sample does not hold a
    // parsed access unit.
    int Attach(CMediaProperties* properties, CMediaSample* sample) override;
    // Places this element's unit before every first slice, dropping the
    // units of the same kind, and raises the rate and buffer size of the
    // sequence headers for the captions the properties ask for; the access
    // unit changes only on success.
    virtual int Attach(CMediaProperties* properties, CMpeg2VideoAccessUnit* unit);
    // Each kind fills the user-data unit with its bytes.
    virtual int Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) = 0;
    // Each kind parses one user-data unit.
    virtual int Detach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) = 0;
    using CMetadataElement::Detach;

    // Splits the user data of the sample's access unit into the collection.
    static int Detach(CMediaProperties* properties, CMediaSample* sample, CMetadata* metadata);
    // The user-data units before the first slice, each to the element of its
    // kind; the first error ends the walk.
    static int Detach(CMediaProperties* properties, CMpeg2VideoAccessUnit* unit, CMetadata* metadata);
    // The same over the units of an MPEG-1 picture, each taken as an MPEG-2 unit.
    static int Detach(CMediaProperties* properties, CMpeg1VideoAccessUnit* unit, CMetadata* metadata);
    // One user-data unit to a new element (the caller's; null when the
    // signature names no kind). RESULT_ARGUMENT_OUT_OF_RANGE for another unit
    // type or properties that are not video.
    static int Detach(CMediaProperties* properties, CMpeg2VideoCodingUnit* unit, CMetadataElement*& out);
    static int Detach(CMediaProperties* properties, CMpeg1VideoCodingUnit* unit, CMetadataElement*& out);
    // The kind a unit's signature names, 0 when none.
    static int GetTypeFromCodingUnit(CMpeg2VideoCodingUnit* unit, uint32_t& type);
};

} // namespace Orvelle::Kiv
