#pragma once

#include "Media/CContainerDataReference.h"
#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CTimeCode;
class CTimeCodeMetadata;

// 'gxft': the time code of one field of a GXF file, as an 'ltc ' element.
class CGxfTimeCodeMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxft");

    CGxfTimeCodeMetadata();
    explicit CGxfTimeCodeMetadata(const CTimeCode& timeCode);
    ~CGxfTimeCodeMetadata() override;

    // One 8-byte time code entry: a time digit in the low and a user-bit
    // group in the high nibble of each byte, frame units first. The second
    // field of a frame carries the field mark.
    int Import(CBinaryReader* reader, bool secondField);
    // The 'ltc ' element (reference added).
    CTimeCodeMetadata* GetElement() const;

    // The 'ltc ' element's body.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CTimeCodeMetadata* element;
};

// 'gxfa': the ancillary data of one frame of a GXF file, its field records
// as stored, and where they lie in the file.
class CGxfAncillaryMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxfa");

    CGxfAncillaryMetadata(int fieldCount, int fieldLength);
    ~CGxfAncillaryMetadata() override;

    int GetFieldCount() const { return fieldCount; }
    int GetFieldLength() const { return fieldLength; }
    // Reads the field records of the frame.
    int Import(CBinaryReader* reader);
    // Drops the imported records; the data reference says where they are.
    void ClearPackets();
    // The imported records with a reference added; null when none are held.
    CByteArray* GetData() const { return AddReference(data); }
    // With a reference added, or null.
    CContainerDataReference* GetDataReference() const { return AddReference(reference); }
    int SetDataReference(CContainerDataReference* value);

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    int fieldCount;
    int fieldLength;
    CByteArray* data = nullptr;
    CContainerDataReference* reference = nullptr;
};

} // namespace Orvelle::Kiv
