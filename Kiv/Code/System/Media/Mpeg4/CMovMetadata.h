#pragma once

#include "Media/CTimeCode.h"
#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CC608Metadata;
class CCdpMetadata;
class CMediaSampleDataReference;
class CTimeCodeMetadata;

// A time-code or caption element of a QuickTime movie: which frame of the
// covering time-code or caption sample it belongs to. Its payload (the
// sample's bytes) is the element's data reference, in the file until the
// reader loads it; Decode parses the loaded bytes into the held elements.
// QuickTime tracks run in decode order, so none of the kinds is a
// display-order element.
class CMovMetadataElement : public CMetadataElement {
public:
    CMovMetadataElement(uint32_t typeId, int frameOffset);

    int GetFrameOffset() const { return frameOffset; }
    // The payload reference of either kind (file or memory), with a reference
    // added, or null.
    CMediaSampleDataReference* GetDataReference() const;
    using CMetadataElement::GetDataReference;

protected:
    // The loaded payload's bytes; null while they are still in the file.
    CByteArray* GetLoadedBytes(int& length) const;
    // Makes a copy of the bytes the element's payload.
    int SetLoadedBytes(const unsigned char* bytes, int length);

private:
    int frameOffset;
};

// 'movt': the time code of a frame, from the frame number stored in the
// time-code sample plus the frame's offset into that sample.
class CMovTimeCodeMetadata : public CMovMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("movt");

    CMovTimeCodeMetadata(int frameOffset, const CTimeCode& timeCode);
    ~CMovTimeCodeMetadata() override;

    // The start time code until decoded, then the decoded one.
    const CTimeCode& GetTimeCode() const { return timeCode; }

    CMetadataElement* GetElement() override;
    // The held time code, or an empty list.
    CList<CMetadataElement>* GetElements() override;
    // The held time code when it is of the type; RESULT_NULL_POINTER before decoding.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The loaded 4 bytes as a big-endian frame number, counted on from the
    // frame offset into a new 'ltc ' element; nothing without loaded bytes.
    int Decode(CMediaProperties* properties) override;

    // The held time code's record.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    CTimeCode timeCode;
    RObject<CTimeCodeMetadata> element;
};

// 'mov6': the two CEA-608 fields of a frame of a QuickTime 'c608' caption
// sample. A sample that spans several frames holds one pair per frame, so
// the frame offset is also the number of pairs to pass over.
class CMovC608Metadata : public CMovMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("mov6");

    CMovC608Metadata() : CMovC608Metadata(0) {}
    explicit CMovC608Metadata(int pairIndex);
    ~CMovC608Metadata() override;

    int GetPairIndex() const { return GetFrameOffset(); }

    // Field 1 then field 2, those held.
    CList<CMetadataElement>* GetElements() override;
    // 'c618' replaces field 1, 'c628' field 2; RESULT_NOT_SUPPORTED for others.
    int AddElement(CMetadataElement* element) override;
    bool RemoveElement(CMetadataElement* element) override;
    int Insert(CMetadataElement* element) override;
    // 'c618' and 'c628' give their field (null when absent); nothing for others.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // Fills the fields still empty from the loaded 'cdat'/'cdt2' atoms, or
    // from plain pairs where the sample is not an atom list.
    int Decode(CMediaProperties* properties) override;
    // The held fields as a caption sample, made the element's payload.
    int Encode(CMediaProperties* properties) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CC608Metadata> field1;
    RObject<CC608Metadata> field2;
};

// 'movc': the caption distribution packet of a QuickTime 'c708' caption sample.
class CMovCdpMetadata : public CMovMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("movc");

    // Holds a new empty packet.
    CMovCdpMetadata();
    // Holds the packet (a reference added).
    explicit CMovCdpMetadata(CCdpMetadata* packet);
    ~CMovCdpMetadata() override;

    // 'cdp ' gives the packet, any other type what the packet gives.
    int Extract(uint32_t typeId, CMetadataElement*& out) override;
    // The loaded 'ccdp' atom's packet into a new held packet.
    int Decode(CMediaProperties* properties) override;
    // The held packet as a caption sample, made the element's payload.
    int Encode(CMediaProperties* properties) override;

    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

private:
    RObject<CCdpMetadata> packet;
};

} // namespace Orvelle::Kiv
