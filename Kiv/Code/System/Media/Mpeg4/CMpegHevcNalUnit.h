#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;

// One H.265 NAL unit as stored: the two header bytes first, emulation-prevention
// bytes included, without start code or length field.
class CMpegHevcNalUnit : public CObject {
public:
    static constexpr int MaximumLength = 67108864;

    CMpegHevcNalUnit();
    ~CMpegHevcNalUnit() override;

    // The next Annex B unit from the stream's position up to end (the stream's
    // length in the first form). Result 0 and no unit when no complete unit is
    // there yet; atEnd says that the data ends at end. On error the out
    // argument may hold a unit that the caller releases.
    static int Read(CMemoryStream* stream, bool atEnd, CMpegHevcNalUnit*& out);
    static int Read(CMemoryStream* stream, int end, bool atEnd, CMpegHevcNalUnit*& out);
    // A unit at position from a start code and count bytes, start code included.
    static int Read(CStream* stream, long long position, int count, CMpegHevcNalUnit*& out);

    // Replaces the buffer with the next length bytes of the stream.
    int Read(CStream* stream, int length);

    long long GetPosition() const { return position; }
    int SetPosition(long long value);

    unsigned char GetUnitType() const { return (header[0] >> 1) & 0x3F; }
    unsigned char GetLayerId() const {
        return static_cast<unsigned char>((header[0] & 1) << 5 | header[1] >> 3);
    }
    unsigned char GetTemporalIdPlus1() const { return header[1] & 7; }
    int SetUnitType(unsigned char type);

    bool IsVideoCodingLayer() const { return GetUnitType() < 32; }
    bool IsIntraRandomAccessPoint() const { return GetUnitType() >= 16 && GetUnitType() <= 23; }
    // True when this unit begins a new access unit.
    bool IsAccessUnitDelimiter() const;

    // The buffer with a reference for the caller, or null.
    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* buffer);
    // Bytes in the buffer (0 without one).
    int GetLength() const;

    // The RBSP: the bytes after the header without emulation prevention.
    int GetPayload(RObject<CByteArray>& out) const;
    // The buffer rebuilt as the header bytes and the RBSP with emulation prevention.
    int SetPayload(CByteArray* payload);

private:
    long long position = -1;
    unsigned char header[2] = {0x00, 0x01};
    CByteArray* buffer = nullptr;
};

} // namespace Orvelle::Kiv
