#pragma once

#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryMetadata;
class CByteArray;
class CContainerDataReference;
class CTimeCode;
class CTimeCodeMetadata;

// 'lxft': the time code of one frame of an LXF file, as an 'ltc ' element.
class CLxfTimeCodeMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxft");

    explicit CLxfTimeCodeMetadata(const CTimeCode& timeCode);
    ~CLxfTimeCodeMetadata() override;

    // The 'ltc ' element (reference added).
    CTimeCodeMetadata* GetElement() const;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CTimeCodeMetadata* element;
};

// 'lxfa': the VBI bytes of one LXF video packet. Indexing records where they
// lie; the reader's video metadata read loads them, and decoding turns the
// lines' ancillary packets into the held 'anc ' element.
class CLxfAncillaryMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxfa");

    CLxfAncillaryMetadata();
    ~CLxfAncillaryMetadata() override;

    // With a reference added, or null.
    CContainerDataReference* GetDataReference() const { return AddReference(reference); }
    int SetDataReference(CContainerDataReference* value);
    // The loaded bytes with a reference added; null until read.
    CByteArray* GetData() const { return AddReference(data); }

    // The held 'anc ' element, with a reference added.
    CMetadataElement* GetElement() override;
    // 'anc ' only (replacing the held one); RESULT_NOT_IMPLEMENTED for others.
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override { return SetElement(element); }
    // The held element when asked for its type, else what it extracts.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The VBI area (a buffer data reference's bytes, else the loaded bytes)
    // to the packets of the held element; RESULT_TYPE_MISMATCH for
    // properties that are not video.
    int Decode(CMediaProperties* properties) override;
    // The packets of a VBI area of lines width bytes long into the element,
    // emptied first. Reads stop at the area's end.
    static int DecodeArea(const unsigned char* area, int length, int width, int height,
                          CAncillaryMetadata* element);

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CByteArray* data = nullptr;
    CContainerDataReference* reference = nullptr;
    CAncillaryMetadata* ancillary;
};

} // namespace Orvelle::Kiv
