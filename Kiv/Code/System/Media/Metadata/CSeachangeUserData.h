#pragma once

#include "Media/Metadata/CMpeg2UserData.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAncillaryMetadata;
class CBitStream;

// The line-record form a broadcast server stores VBI and VANC lines in:
// version 1, a line count, then per line its number, its byte count and
// its samples in two channels packed with marker bits. Ancillary packets
// ride in the channels behind the ancillary data flag 00 FF FF: packets of
// the luminance samples (line-type code bit 0 set) in channel 0, the
// others in channel 1. Packets of the horizontal space (code 2) are not
// carried.
class CSeachangeMetadataProcessor {
public:
    // The samples of one line, channel 0 and channel 1.
    using Channel = std::vector<uint16_t>;

    virtual ~CSeachangeMetadataProcessor();

    // Bytes of one block of 16 sample pairs before packing.
    virtual int GetYuyvBufSize() const = 0;
    // Sample pairs a line holds.
    virtual int GetLineWidth() const = 0;
    // The byte count a line record names.
    virtual int GetLineBytes() const = 0;
    // The byte a channel sample carries.
    virtual uint8_t ReadChannelByte(uint16_t sample) const = 0;
    // The packed form of a line's two channels.
    virtual int FillYuyvStream(const Channel& first, const Channel& second, CBitStream* out) const = 0;
    // Two channels of a line holding no packet.
    virtual int CreateTwoChannelBuffer(Channel& first, Channel& second) const = 0;
    // A packet's bytes, flag first, into a channel from sample at;
    // RESULT_ARGUMENT_OUT_OF_RANGE when they overrun the line.
    virtual int WriteTwoChannelBuffer(Channel& channel, int at, const unsigned char* bytes,
                                      int count) const = 0;
    // The two channels of a packed line.
    virtual int ReadTwoChannelBuffer(CBitStream* in, Channel& first, Channel& second) const = 0;

    // 1 (nothing read) for another version, a line of another byte count or
    // one shorter than its packing needs.
    int Read(CBinaryReader* reader, int count);
    // RESULT_ARGUMENT_OUT_OF_RANGE, nothing written, when the packets lie on
    // more than 31 lines, on line 0 or overrun their channel.
    int Write(CBinaryWriter* writer);
    // The lines that carry packets, in the order met, zero-terminated;
    // count is their number.
    int GetAllVancLines(uint16_t (&lines)[32], int& count);
    // One line's samples from the reader; its packets to the ancillary element.
    int GetUncompressedVBIData(CBinaryReader* reader, int line, int byteCount);
    // One line's packed samples with the packets of that line.
    int SetUncompressedVBIData(CBinaryWriter* writer, int line);

    int GetRecordLength();

protected:
    CSeachangeMetadataProcessor() = default;
    // Bytes of a line's packed samples.
    int GetPackedBytes() const { return GetLineBytes() + GetLineBytes() / 16; }
    // A line width met on reading, for a kind whose width is not fixed; false when refused.
    virtual bool AdoptLineBytes(int) { return false; }
    // Whether a data word's parity bits hold (8-bit samples carry none).
    virtual bool HasGoodParity(uint16_t) const { return true; }

    CAncillaryMetadata* ancillary = nullptr;

private:
    int ScanChannel(const Channel& channel, int line, int code);
};

// Shared element operations of the two kinds.
class CSeachangeUserData : public CMpeg2UserData, public CSeachangeMetadataProcessor {
public:
    ~CSeachangeUserData() override;

    bool IsDisplayOrder() const override { return false; }
    // The ancillary element with a reference, or null.
    CMetadataElement* GetElement() override;
    int SetElement(CMetadataElement*) override { return RESULT_NOT_IMPLEMENTED; }
    int Insert(CMetadataElement*) override { return RESULT_NOT_IMPLEMENTED; }
    int Extract(uint32_t typeId, CMetadataElement*& out) override;

    int GetLength() override { return GetRecordLength(); }
    using CMetadataElement::Read;
    using CMetadataElement::Write;
    int Read(CBinaryReader* reader, int count) override {
        return CSeachangeMetadataProcessor::Read(reader, count);
    }
    int Write(CBinaryWriter* writer) override { return CSeachangeMetadataProcessor::Write(writer); }

    // The kinds have no user-data form: nothing goes into a picture.
    int Attach(CMediaProperties*, CMediaSample*) override { return 1; }
    int Attach(CMediaProperties*, CMpeg2VideoAccessUnit*) override { return 1; }
    int Attach(CVideoProperties*, CMpeg2VideoCodingUnit*) override { return RESULT_OK; }
    int Detach(CVideoProperties*, CMpeg2VideoCodingUnit*) override { return RESULT_OK; }
    using CMpeg2UserData::Detach;

protected:
    explicit CSeachangeUserData(uint32_t typeId);
};

// 'scvb': VBI lines of 720 pairs of 8-bit samples.
class CSeachangeVbiUserData : public CSeachangeUserData {
public:
    static constexpr uint32_t TypeId = FourCharCode("scvb");
    static constexpr int Width = 720;

    CSeachangeVbiUserData();

    int GetYuyvBufSize() const override { return 32; }
    int GetLineWidth() const override { return Width; }
    int GetLineBytes() const override { return 2 * Width; }
    uint8_t ReadChannelByte(uint16_t sample) const override { return static_cast<uint8_t>(sample); }
    int FillYuyvStream(const Channel& first, const Channel& second, CBitStream* out) const override;
    int CreateTwoChannelBuffer(Channel& first, Channel& second) const override;
    int WriteTwoChannelBuffer(Channel& channel, int at, const unsigned char* bytes, int count) const override;
    int ReadTwoChannelBuffer(CBitStream* in, Channel& first, Channel& second) const override;
};

// 'scan': VANC lines of 10-bit samples. The width is the stored one, or
// taken from the first line read; a write of a width never set uses 1920.
class CSeachangeAncUserData : public CSeachangeUserData {
public:
    static constexpr uint32_t TypeId = FourCharCode("scan");
    static constexpr int DefaultWidth = 1920;

    CSeachangeAncUserData();

    // A multiple of 32 pairs (0 for none yet); RESULT_ARGUMENT_OUT_OF_RANGE otherwise.
    int SetLineWidth(int width);
    uint16_t GetStoredLineWidth() const { return width; }

    int GetYuyvBufSize() const override { return 64; }
    int GetLineWidth() const override { return width != 0 ? width : DefaultWidth; }
    int GetLineBytes() const override { return GetLineWidth() / 8 * 20; }
    uint8_t ReadChannelByte(uint16_t sample) const override { return static_cast<uint8_t>(sample & 0xFF); }
    int FillYuyvStream(const Channel& first, const Channel& second, CBitStream* out) const override;
    int CreateTwoChannelBuffer(Channel& first, Channel& second) const override;
    int WriteTwoChannelBuffer(Channel& channel, int at, const unsigned char* bytes, int count) const override;
    int ReadTwoChannelBuffer(CBitStream* in, Channel& first, Channel& second) const override;

protected:
    bool AdoptLineBytes(int byteCount) override;
    bool HasGoodParity(uint16_t sample) const override;

private:
    uint16_t width = 0;
};

} // namespace Orvelle::Kiv
