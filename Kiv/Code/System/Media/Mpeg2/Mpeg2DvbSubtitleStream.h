#pragma once

#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;

// One subtitling segment of a DVB subtitle PES data field: its type, the page
// it belongs to and its data bytes as they stand.
class CMpeg2DvbSubtitleSegment : public CObject {
public:
    CMpeg2DvbSubtitleSegment();
    // A segment over the given data (reference added; null for none).
    CMpeg2DvbSubtitleSegment(uint8_t type, uint16_t page, CByteArray* data);
    ~CMpeg2DvbSubtitleSegment() override;

    uint8_t GetSegmentType() const { return segmentType; }
    uint16_t GetPageIdentifier() const { return pageId; }
    // The data bytes with a reference for the caller; null for an empty segment.
    CByteArray* GetSegmentData() const;
    // The data's length, 0 without data.
    int GetDataLength() const;

    // Reads the segment from just after its sync byte.
    int Read(CBinaryReader* reader);
    // Writes the sync byte, the header and the data.
    int Write(CBinaryWriter* writer);

private:
    uint8_t segmentType = 0;
    uint16_t pageId = 0;
    CByteArray* data = nullptr;
};

// The segments of one PES data field, in stream order.
class CMpeg2DvbSubtitleDisplaySet : public CObject {
public:
    static constexpr uint8_t DataIdentifier = 0x20;
    static constexpr uint8_t SyncByte = 0x0F;
    static constexpr uint8_t EndMarker = 0xFF;

    CMpeg2DvbSubtitleDisplaySet();
    ~CMpeg2DvbSubtitleDisplaySet() override;

    // The list itself with a reference for the caller.
    CList<CMpeg2DvbSubtitleSegment>* GetSegments() const;
    // Bytes of the PES data field that Write makes.
    int GetLength() const;
    // Parses a PES data field; what follows the end marker is not kept.
    int Read(CByteArray* bytes);
    // A new array holding the PES data field (the caller's reference, handed
    // over before writing starts).
    int Write(CByteArray*& bytes);

private:
    CList<CMpeg2DvbSubtitleSegment>* segments;
};

// One display set carried by one PES packet ('dvbs').
class CMpeg2DvbSubtitleSample : public CMpeg2MediaSample {
public:
    CMpeg2DvbSubtitleSample();
    ~CMpeg2DvbSubtitleSample() override;

    // With a reference for the caller; null when none is held.
    CMpeg2DvbSubtitleDisplaySet* GetDisplaySet() const;
    int SetDisplaySet(CMpeg2DvbSubtitleDisplaySet* set);

    int GetLength() override;
    using CMpeg2MediaSample::Read;
    using CMpeg2MediaSample::Write;
    // Parses length bytes of a PES data field into a new display set.
    int Read(CStream* stream, int length) override;
    // Writes the display set's PES data field.
    int Write(CStream* stream) override;

private:
    CMpeg2DvbSubtitleDisplaySet* displaySet = nullptr;
};

// DVB subtitles in private stream 1: every PES packet holds exactly one
// display set, and every display set fills one PES packet.
class CMpeg2DvbSubtitleStream : public CMpeg2ElementaryStream {
public:
    CMpeg2DvbSubtitleStream();
    ~CMpeg2DvbSubtitleStream() override;

    int Assemble(bool final) override;
    int Fragment() override;
};

} // namespace Orvelle::Kiv
