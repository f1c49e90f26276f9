#pragma once

#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include <cstdint>

#include <vector>

namespace Orvelle::Kiv {

class CMpeg2ElementaryPacketPayload;
class CMpeg2VideoAccessUnit;

// One MPEG-2 video access unit ('mpgv'): the headers that lead into the
// picture, the picture and its slices, held as their coding units.
class CMpeg2VideoSample : public CMpeg2MediaSample {
public:
    // With an empty access unit.
    CMpeg2VideoSample();
    // The coding units of the bytes (none when they hold no start code).
    CMpeg2VideoSample(const unsigned char* bytes, int length);
    // From bytes whose start codes a scanner already found (offsets, in order);
    // with measureSlices the slices are measured, not kept (see
    // CMpeg2VideoAccessUnit::ReadMeasured).
    CMpeg2VideoSample(const unsigned char* bytes, int length, const std::vector<int>& starts,
                      bool measureSlices = false);
    ~CMpeg2VideoSample() override;

    // A PTS, a sequence header, a GOP header and slice 1: a decoder can
    // start here.
    bool IsReference() override;
    // The access unit's written length.
    int GetLength() override;
    using CMpeg2MediaSample::Write;
    // The access unit parsed from the bytes (its units replaced).
    int Read(CByteArray* array) override;
    int Read(CMemoryStream* stream) override;
    int Read(CStream* stream, int length) override;
    // The access unit's units with their start codes.
    int Write(CStream* stream) override;

    // The access unit with a reference for the caller.
    CMpeg2VideoAccessUnit* GetAccessUnit() const;
    // Whether a unit with the start code (its last byte) is in the access unit.
    bool ContainsCodingUnit(unsigned char code) const;
    // 1 I, 2 P, 3 B; 0 without a picture header.
    int GetPictureCodingType() const;

    CMpeg2VideoSample(const CMpeg2VideoSample&) = delete;
    CMpeg2VideoSample& operator=(const CMpeg2VideoSample&) = delete;

private:
    CMpeg2VideoAccessUnit* unit;
};

// Cuts the PES payloads of an MPEG-2 video stream into access units: a new
// one begins at a sequence header, GOP header or picture start code once the
// current one holds a picture; a sequence end code closes the current one
// and is dropped.
// A packet's timestamps go to the first picture whose start code begins in
// it. Each access unit carries the position of the PES packet in which its
// first byte lies and its offset there.
class CMpeg2VideoStream : public CMpeg2ElementaryStream {
public:
    CMpeg2VideoStream();
    ~CMpeg2VideoStream() override;

    bool CanAssemble(CMpeg2ElementaryPacket* packet) override;
    int Assemble(bool final) override;
    int Fragment() override;

    // Whether the access units keep their slices' bytes, as a reader of a
    // picture's bytes needs, or only measure them, as an index does that
    // reads the headers and notes where each picture lies. Kept unless set.
    void SetKeepsSlices(bool keep) { keepsSlices = keep; }
    bool KeepsSlices() const { return keepsSlices; }

private:
    int Emit(const unsigned char* data, long long start, long long end, long long picture);

    CMpeg2ElementaryPacketPayload* payload;
    CMpeg2ElementaryPacket* timedPacket = nullptr;
    long long lastPts = -1;
    // Relative to the payload's mark: where the scan goes on and where the
    // current access unit's picture start code stands (-1: none yet).
    long long scanned = 0;
    long long picture = -1;
    bool open = false;
    bool keepsSlices = true;
    // The start codes of the current access unit, from its first byte.
    std::vector<int> starts;
};

} // namespace Orvelle::Kiv
