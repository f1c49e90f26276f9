#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;

// One H.264 NAL unit as stored: header byte first, emulation-prevention bytes
// included, without start code or length field.
class CMpeg4AvcNalUnit : public CObject {
public:
    static constexpr int MaximumLength = 67108864;

    CMpeg4AvcNalUnit();
    ~CMpeg4AvcNalUnit() override;

    // The next Annex B unit from the stream's position up to end (the stream's
    // length in the first form). Result 0 and no unit when no complete unit is
    // there yet; atEnd says that the data ends at end. On error the out
    // argument may hold a unit that the caller releases.
    static int Read(CMemoryStream* stream, bool atEnd, CMpeg4AvcNalUnit*& out);
    static int Read(CMemoryStream* stream, int end, bool atEnd, CMpeg4AvcNalUnit*& out);

    // Replaces the buffer with the next length bytes of the stream.
    int Read(CStream* stream, int length);

    int64_t GetPosition() const { return position; }
    int SetPosition(int64_t value);

    unsigned char GetUnitType() const { return header & 0x1F; }
    bool IsVideoCodingLayer() const { return GetUnitType() >= 1 && GetUnitType() <= 5; }
    int GetReferencePictureIdcFlag() const { return (header >> 5) & 3; }
    unsigned char GetHeader() const { return header; }
    int SetUnitType(unsigned char type);

    bool HasFourByteStartCode() const { return fourByteStartCode; }
    void SetFourByteStartCode(bool value) { fourByteStartCode = value; }

    // The buffer with a reference for the caller, or null.
    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* buffer);
    // Bytes in the buffer (0 without one).
    int GetLength() const;

    // The RBSP: the bytes after the header without emulation prevention.
    int GetPayload(RObject<CByteArray>& out) const;
    // The buffer rebuilt as the header byte and the RBSP with emulation prevention.
    int SetPayload(CByteArray* payload);

private:
    int64_t position = -1;
    unsigned char header = 0;
    CByteArray* buffer = nullptr;
    bool fourByteStartCode = false;
};

} // namespace Orvelle::Kiv
