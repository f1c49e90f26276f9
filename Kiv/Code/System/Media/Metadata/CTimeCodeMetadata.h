#pragma once

#include "Media/Metadata/COrderedMetadataElement.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMetadataDeformatter;
class CTimeCode;

// One SMPTE 12M time code of a sample ('ltc ', 'vtc1' or 'vtc2'), kept as the
// standard's time and binary-group bytes: packed BCD with its flag bits (the
// drop-frame flag is bit 6 of the frames byte).
class CTimeCodeMetadata : public COrderedMetadataElement {
public:
    explicit CTimeCodeMetadata(uint32_t typeId);

    // The line of a vertical-interval time code (low five bits of the line byte).
    int GetVitcLine() const { return vitcLine & 0x1F; }

    // The four time bytes exactly as stored, flag bits included.
    void GetTimeCode(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames) const;
    int SetTimeCode(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames);
    // The time bytes as a time code of that rate, drop-frame when bit 6 of
    // the frames byte says so. From a modulus of 40 the frames digits count
    // frame pairs and bit 7 of the seconds byte tells which frame of the pair.
    CTimeCode GetTimeCode(int64_t timeScale, int64_t frameDuration, int modulus) const;
    // Overwrites the four time bytes from the value (pairs from a modulus of 40, as above).
    int SetTimeCode(const CTimeCode& value);
    // User-group bytes 1 to 4: groups 2k+1 in the low and 2k+2 in the high nibble of byte k.
    void GetUserGroupData(uint8_t (&groups)[4]) const;
    int SetUserGroupData(const uint8_t (&groups)[4]);

    // Body: the line byte, frames, seconds, minutes, hours, the four user-group bytes.
    int GetLength() override { return 9; }
    using COrderedMetadataElement::Read;
    using COrderedMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override;
    int Write(CBinaryWriter* writer) override;

    // Fills the time and user-group bytes from the 8-byte SMPTE 12M codeword
    // (least significant data bit first); the line byte is left as it was.
    // RESULT_ARGUMENT_OUT_OF_RANGE for fewer than 8 bytes, nothing changed.
    int ReadSmpte12M(CByteArray* codeword);
    // A new 8-byte array holding the codeword (the caller's reference).
    int WriteSmpte12M(CByteArray*& out) const;
    int WriteSmpte12M(CBinaryWriter* writer) const;

    // Registers how a time code is taken out of the container and codec
    // elements that carry one, first source first.
    static int AddDeformatterActions(CMetadataDeformatter* deformatter);

private:
    void EncodeSmpte12M(uint8_t (&codeword)[8]) const;

    uint8_t vitcLine = 0;
    // Frames, seconds, minutes, hours.
    uint8_t time[4] = {};
    uint8_t user[4] = {};
};

} // namespace Orvelle::Kiv
