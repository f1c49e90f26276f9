#pragma once

#include "CObject.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;
class CStream;

// One NAL unit as stored: its header bytes first (one for H.264, two for
// H.265), emulation-prevention bytes included, without start code or length
// field. The codecs' unit classes say what the header means.
class CNalUnit : public CObject {
public:
    static constexpr int MaximumLength = 67108864;

    ~CNalUnit() override;

    // Replaces the buffer with the next length bytes of the stream.
    int Read(CStream* stream, int length);

    int64_t GetPosition() const { return position; }
    int SetPosition(int64_t value);

    bool HasFourByteStartCode() const { return fourByteStartCode; }
    void SetFourByteStartCode(bool value) { fourByteStartCode = value; }

    // The buffer with a reference for the caller, or null.
    CByteArray* GetBuffer() const;
    int SetBuffer(CByteArray* buffer);
    // Bytes in the buffer (0 without one).
    int GetLength() const;

    // The RBSP: the bytes after the header without emulation prevention.
    int GetPayload(RObject<CByteArray>& out) const;
    // The buffer rebuilt as the header bytes and the RBSP with emulation prevention.
    int SetPayload(CByteArray* payload);

protected:
    CNalUnit(uint32_t type, int headerLength, unsigned char first, unsigned char second);

    // The stream's length as an end for the Annex B readers.
    static int EndOf(CMemoryStream* stream);
    // Finds the next complete Annex B unit from the stream's position up to
    // end: its start code at start, its end at next. 1 when found, 0 when no
    // complete unit is there yet (atEnd: the data ends at end).
    // With scanned, the search for the unit's end begins that far past the
    // position, and a unit not yet complete leaves there how far it got.
    static int FindUnit(CMemoryStream* stream, int end, bool atEnd, int64_t& start, int64_t& next,
                        int64_t* scanned = nullptr);
    // Reads the unit found by FindUnit, start code first.
    int ReadUnit(CMemoryStream* stream, int64_t start, int64_t next);
    // Puts the header bytes back into the buffer after they changed.
    void StoreHeader();

    unsigned char header[2];
    CByteArray* buffer = nullptr;

private:
    const int headerLength;
    int64_t position = -1;
    bool fourByteStartCode = false;
};

} // namespace Orvelle::Kiv
