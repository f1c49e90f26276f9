#pragma once

#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryMetadata;
class CByteArray;
class CContainerDataReference;
class CTimeCode;
class CTimeCodeMetadata;

// 'lxft': the time code of one frame of an LXF file, as an 'ltc ' element.
// LXF frames carry their metadata in display order.
class CLxfTimeCodeMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxft");

    explicit CLxfTimeCodeMetadata(const CTimeCode& timeCode);
    ~CLxfTimeCodeMetadata() override;

    bool IsDisplayOrder() const override { return true; }
    // The time code element (reference added).
    CMetadataElement* GetElement() override;
    // 'ltc ', 'vtc1' or 'vtc2' replaces the held time code; RESULT_NOT_IMPLEMENTED for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    // The held time code when it is of the type; nothing otherwise.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    // The held time code's record, labelled 'ltc ' whatever its type.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CTimeCodeMetadata> element;
};

// 'lxfa': the VBI area of one LXF video packet. Indexing records where it
// lies; once its bytes are loaded, decoding turns the lines' ancillary
// packets into the held 'anc ' element.
class CLxfAncillaryMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxfa");

    CLxfAncillaryMetadata();
    ~CLxfAncillaryMetadata() override;

    // Where the area lies in the file, with a reference added, or null.
    CContainerDataReference* GetDataReference() const;
    using CMetadataElement::GetDataReference;

    bool IsDisplayOrder() const override { return true; }
    // The held 'anc ' element, with a reference added.
    CMetadataElement* GetElement() override;
    // 'anc ' only (replacing the held one); RESULT_NOT_IMPLEMENTED for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    // The held element when asked for its type, else what it extracts.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The loaded area (a buffer data reference) to the packets of the held
    // element; RESULT_TYPE_MISMATCH for properties that are not video.
    int Decode(CMediaProperties* properties) override;
    // The packets of a VBI area of lines width bytes long into the element,
    // emptied first. Reads stop at the area's end.
    static int DecodeArea(const unsigned char* area, int length, int width, int height,
                          CAncillaryMetadata* element);

    // The held element's record.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CAncillaryMetadata> ancillary;
};

} // namespace Orvelle::Kiv
