#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;

// The AC-3 specific box ('dac3'): the decoder configuration of an AC-3 track
// in MP4 and QuickTime files, as a box, as its three payload bytes (the
// decoder-specific info) or taken from the head of a sync frame.
class CMpeg4Ac3SpecificBox : public CMpeg4Box {
public:
    static constexpr uint32_t TypeId = FourCharCode("dac3");
    // Nominal bit rates in bit/s by bit_rate_code.
    static const int BitRate[19];

    CMpeg4Ac3SpecificBox();
    // The fields in the order of the payload, so a box can be written as a brace list.
    CMpeg4Ac3SpecificBox(int fscod, int bsid, int bsmod, int acmod, int lfeon, int bitRateCode);
    CMpeg4Ac3SpecificBox(int64_t position, uint32_t size);
    // The fields are copied; the copy is a new box of its own.
    CMpeg4Ac3SpecificBox(const CMpeg4Ac3SpecificBox& other);
    CMpeg4Ac3SpecificBox& operator=(const CMpeg4Ac3SpecificBox& other);

    // 48000, 44100, 32000, or 0 for the reserved code 3.
    int GetSampleRate() const;
    int GetSampleRateCode() const { return fscod; }
    // 32000, 44100 or 48000; RESULT_NOT_SUPPORTED otherwise.
    int SetSampleRate(int rate);
    int SetSampleRateCode(uint8_t value);
    int GetBitStreamIdentifier() const { return bsid; }
    int SetBitStreamIdentifier(uint8_t value);
    int GetBitStreamMode() const { return bsmod; }
    int SetBitStreamMode(uint8_t value);
    int GetAudioCodingMode() const { return acmod; }
    int SetAudioCodingMode(uint8_t value);
    bool GetLowFrequencyEffectsOn() const { return lfeon != 0; }
    int SetLowFrequencyEffectsOn(bool value);
    int GetBitRateCode() const { return bitRateCode; }
    int SetBitRateCode(uint8_t value);
    // The table entry of the code; RESULT_FORMAT_ERROR for a rate not in the table.
    int GetBitRate() const;
    int SetBitRate(int rate);
    // Full-bandwidth channels of the coding mode, and the LFE channel.
    int GetChannels() const;

    int GetDecoderSpecificInfo(CByteArray*& out) const;
    int SetDecoderSpecificInfo(CByteArray* bytes);
    // From the syncinfo and bsi at the head of an AC-3 sync frame.
    int Extract(const unsigned char* bytes, int length);
    int Extract(CByteArray* bytes);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Full-bandwidth channels by acmod (0 for values above 7).
    static int FullBandwidthChannels(int acmod);
    // count bits (at most 32) at the bit position (bit 0 is the top bit of byte 0), advancing it.
    static int GetUnsignedValue(CByteArray* bytes, int& position, int count, uint32_t& value);

    // Public for the readers that fill them directly; the setters check ranges.
    int fscod = 0;
    int bsid = 8;
    int bsmod = 0;
    int acmod = 2;
    int lfeon = 0;
    int bitRateCode = 0;
};

// The E-AC-3 specific box ('dec3'): the data rate and one record per
// independent substream.
class CMpeg4Ec3SpecificBox : public CMpeg4Box {
public:
    static constexpr uint32_t TypeId = FourCharCode("dec3");

    struct Substream {
        uint8_t fscod = 0;
        uint8_t bsid = 0;
        uint8_t bsmod = 0;
        uint8_t acmod = 0;
        uint8_t lfeon = 0;
        uint8_t num_dep_sub = 0;
        uint16_t chan_loc = 0;
    };

    CMpeg4Ec3SpecificBox();
    CMpeg4Ec3SpecificBox(int64_t position, uint32_t size);

    // kbit/s.
    uint16_t GetDataRate() const { return dataRate; }
    // Independent substreams less one.
    int GetIndependentSubstreamCount() const { return numIndSub + 1; }
    // RESULT_ARGUMENT_OUT_OF_RANGE for an index beyond num_ind_sub.
    int GetSampleRate(int index, int& rate) const;
    int GetAudioCodingMode(int index, int& value) const;
    int GetChannels(int index, int& count) const;
    // The channels of the programme that independent substream index leads:
    // its own and the locations chan_loc says its dependent substreams add
    // (7.1 is 5.1 and the Lrs/Rrs pair). With labels, the first capacity of
    // their channel labels in the stream's order: the coding mode's channels
    // (L, C, R, surrounds), LFE, then the added locations by chan_loc bit.
    int GetProgrammeChannels(int index, int& count, int* labels = nullptr, int capacity = 0) const;
    int GetSubstream(int index, Substream& out) const;
    int SetSubstream(int index, const Substream& value);
    int SetDataRate(uint16_t value);
    int SetIndependentSubstreamCount(int count);

    int GetDecoderSpecificInfo(CByteArray*& out) const;
    int SetDecoderSpecificInfo(CByteArray* bytes);
    // From the syncinfo and bsi of the E-AC-3 sync frames of one access unit:
    // the first frame's independent substream, then the substreams that
    // follow it up to the next frame of independent substream 0 (dependent
    // ones counted with their custom channel map's locations).
    int Extract(const unsigned char* bytes, int length);
    int Extract(CByteArray* bytes);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    int PayloadLength() const;

    uint16_t dataRate = 0;
    uint8_t numIndSub = 0;
    Substream substreams[8];
};

} // namespace Orvelle::Kiv
