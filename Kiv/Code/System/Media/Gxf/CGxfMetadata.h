#pragma once

#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryMetadata;
class CContainerDataReference;
class CTimeCode;
class CTimeCodeMetadata;

// 'gxft': the time code of one field of a GXF file, as an 'ltc ' element.
// GXF tracks run in display order.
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

    bool IsDisplayOrder() const override { return true; }
    // The 'ltc ' element (reference added).
    CMetadataElement* GetElement() override;
    int Insert(CMetadataElement* element) override;
    // The held time code when it is of the type; nothing otherwise.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // The held time code's record, labelled 'ltc '.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CTimeCodeMetadata> element;
};

// 'gxfa': the ancillary data of one frame of a GXF file: the packets of its
// field records (one or two) in an 'anc ' element.
class CGxfAncillaryMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("gxfa");

    explicit CGxfAncillaryMetadata(int fieldCount);
    ~CGxfAncillaryMetadata() override;

    int GetFieldCount() const { return static_cast<int>(fieldCount); }
    // The frame's field records from a little-endian reader; RESULT_ERROR
    // for a record that is not laid out as the format says. Packets read
    // before a failure stay.
    int Import(CBinaryReader* reader);
    int Import(CBinaryReader* reader, unsigned fieldNumber);
    // Empties the held element's packets.
    void ClearPackets();
    // Where the records lie in the file, with a reference added, or null.
    CContainerDataReference* GetDataReference() const;
    using CMetadataElement::GetDataReference;

    bool IsDisplayOrder() const override { return true; }
    // The 'anc ' element (reference added).
    CMetadataElement* GetElement() override;
    // 'anc ' only (replacing the held one); RESULT_NOT_IMPLEMENTED for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    // The held element when asked for its type, else what it extracts.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // Imports the loaded records (a buffer data reference) into the held element.
    int Decode(CMediaProperties* properties) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint32_t fieldCount;
    RObject<CAncillaryMetadata> ancillary;
};

} // namespace Orvelle::Kiv
