#pragma once

#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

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
// lie; the reader's video metadata read loads them.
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

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CByteArray* data = nullptr;
    CContainerDataReference* reference = nullptr;
};

} // namespace Orvelle::Kiv
