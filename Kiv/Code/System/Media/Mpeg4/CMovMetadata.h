#pragma once

#include "Media/CTimeCode.h"
#include "Media/Metadata/CMetadataElement.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSampleDataReference;
class CVideoProperties;

// A time-code or caption element of a QuickTime movie: which frame of the
// covering time-code or caption sample it belongs to, and a reference to the
// sample's bytes, in the file until the reader loads them.
class CMovMetadataElement : public CMetadataElement {
public:
    CMovMetadataElement(uint32_t typeId, int frameOffset);
    ~CMovMetadataElement() override;

    int GetFrameOffset() const { return frameOffset; }
    // With a reference added, or null.
    CMediaSampleDataReference* GetDataReference() const { return AddReference(data); }
    // Holds the reference (null lets go of the bytes).
    int SetDataReference(CMediaSampleDataReference* reference);

    // The bytes held in memory; 0 while they are still in the file.
    int GetLength() override;
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

protected:
    // True once the bytes are loaded (not a reference into the file).
    bool InMemory() const;
    // Borrowed.
    CMediaSampleDataReference* GetData() const { return data; }

private:
    int frameOffset;
    CMediaSampleDataReference* data = nullptr;
};

// 'movt': the time code of a frame, from the frame number stored in the
// time-code sample plus the frame's offset into that sample.
class CMovTimeCodeMetadata : public CMovMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("movt");

    CMovTimeCodeMetadata(int frameOffset, const CTimeCode& timeCode);

    // Reads the loaded 4 bytes as a big-endian frame number; RESULT_NULL_POINTER
    // before they are loaded, RESULT_FORMAT_ERROR for fewer than 4.
    int Decode(CVideoProperties* properties);
    const CTimeCode& GetTimeCode() const { return timeCode; }

private:
    CTimeCode timeCode;
};

// 'mov6': CEA-608 caption bytes of a QuickTime caption track sample.
class CMovC608Metadata : public CMovMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("mov6");
    explicit CMovC608Metadata(int frameOffset) : CMovMetadataElement(TypeId, frameOffset) {}
};

// 'movc': a CEA-708 caption distribution packet of a QuickTime caption track sample.
class CMovCdpMetadata : public CMovMetadataElement {
public:
    static constexpr uint32_t TypeId = FourCharCode("movc");
    CMovCdpMetadata() : CMovMetadataElement(TypeId, 0) {}
};

} // namespace Orvelle::Kiv
