#pragma once
// The metadata elements an MXF reader attaches to each picture and an MXF
// writer turns into essence: the time code of the time code track ('mxft'),
// the time code of a content package's system item ('mxfs'), and the SMPTE
// 436 ANC ('mxfa') and VBI ('mxfv') frame elements of a data track.
#include "Media/Metadata/CMetadataElement.h"
#include "Media/Mxf/MxfTypes.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CAncillaryMetadata;
class CTimeCode;
class CTimeCodeMetadata;
class CVbiMetadata;

// The base of the time code kinds: one held time code element. MXF
// content packages carry their metadata in display order.
class CMxfHeldTimeCode : public CMetadataElement {
public:
    bool IsDisplayOrder() const override { return true; }
    CMetadataElement* GetElement() override; // reference added, null when none
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

protected:
    CMxfHeldTimeCode(uint32_t typeId, const char* readMessage);
    ~CMxfHeldTimeCode() override;
    RObject<CTimeCodeMetadata> element;
    const char* readMessage;
};

class CMxfTimeCodeMetadata : public CMxfHeldTimeCode {
public:
    static constexpr uint32_t TypeId = FourCharCode("mxft");
    explicit CMxfTimeCodeMetadata(const CTimeCode& timeCode);
};

class CMxfSystemItemTimeCode : public CMxfHeldTimeCode {
public:
    static constexpr uint32_t TypeId = FourCharCode("mxfs");
    explicit CMxfSystemItemTimeCode(const MxfUL& key);
    const MxfUL& GetKey() const { return key; }
    // Parses the system item's value (its buffer data reference) into a 'vtc1' element.
    int Decode(CMediaProperties* properties) override;

private:
    MxfUL key;
};

class CMxfAncillaryMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("mxfa");
    CMxfAncillaryMetadata();
    ~CMxfAncillaryMetadata() override;

    bool IsDisplayOrder() const override { return true; }

    CMetadataElement* GetElement() override; // the 'anc ' element, reference added
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The frame element in the buffer data reference, to and from the packets.
    int Decode(CMediaProperties* properties) override;
    int Encode(CMediaProperties* properties) override;
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CAncillaryMetadata> element;
};

class CMxfVbiMetadata : public CMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("mxfv");
    CMxfVbiMetadata();
    ~CMxfVbiMetadata() override;

    bool IsDisplayOrder() const override { return true; }

    CMetadataElement* GetElement() override; // the 'vbi ' element, reference added
    int SetElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The frame element in the buffer data reference, to and from the lines;
    // decoding needs the picture height.
    int Decode(CMediaProperties* properties) override;
    int Encode(CMediaProperties* properties) override;
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CVbiMetadata> element;
};

} // namespace Orvelle::Kiv
