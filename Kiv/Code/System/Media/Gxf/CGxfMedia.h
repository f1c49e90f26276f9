#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CGxfAncillaryMetadata;
class CGxfTimeCodeMetadata;

// The data of one time code media packet: a time code for each of 504
// fields, those the validity bitmap marks invalid left empty.
class CGxfTimeCodeMedia : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxtc");
    static constexpr int EntryCount = 504;
    static constexpr int EntryLength = 8;
    static constexpr int DataLength = 4096;

    CGxfTimeCodeMedia();
    ~CGxfTimeCodeMedia() override;

    int Read(CByteArray* data);
    // From slot index on, stepping by step, the first filled slot (reference
    // added); index is left one step past it. Null once index passes the last slot.
    CGxfTimeCodeMetadata* GetNextElement(int& index, int step);

private:
    CGxfTimeCodeMetadata* entries[EntryCount] = {};
};

// The data of one ancillary media packet: a RIFF-style header naming the
// format, then the field records of each frame.
class CGxfAncillaryMedia : public CObject {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxan");
    static constexpr int MaximumElements = 14;
    // Where the first element begins in the packet's data.
    static constexpr int HeaderLength = 52;

    CGxfAncillaryMedia();
    ~CGxfAncillaryMedia() override;

    // RESULT_ERROR for a header that is not the expected one.
    int Read(CByteArray* data);

    int GetFormatIndex() const { return formatIndex; }
    // The format's field length, fields per element and elements per packet; 0 for an unknown format.
    int GetFieldLength() const;
    int GetFieldCount() const;
    int GetElementCount() const;
    // With a reference added; null outside the elements or for an empty slot.
    CGxfAncillaryMetadata* GetElement(int index) const;
    // Element index (reference added, may be null) and index moved on;
    // null without change outside the elements.
    CGxfAncillaryMetadata* GetNextElement(int& index);

    static int GetFieldLength(int formatIndex);
    static int GetFieldCount(int formatIndex);
    static int GetElementCount(int formatIndex);

private:
    void Clear();

    int32_t formatIndex = -1;
    CGxfAncillaryMetadata* elements[MaximumElements] = {};
};

} // namespace Orvelle::Kiv
