#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "Rational.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CLxfExtendedField;
class CStream;

// One packet of an LXF file: a little-endian header opened by "LEITCH" and
// two zero bytes (60 bytes in version 0, 72 in version 1), then a payload
// placed by the header-size field. Packets are only read.
class CLxfPacket : public CObject {
public:
    static constexpr unsigned char Signature[8] = {'L', 'E', 'I', 'T', 'C', 'H', 0, 0};
    static constexpr int VideoType = 0;
    static constexpr int AudioType = 1;
    static constexpr int HeaderType = 2;

    explicit CLxfPacket(uint32_t typeId) : CObject(typeId) {}

    // Bytes from the packet's first byte to the next packet.
    virtual int GetLength() = 0;
    // The header from offset 20 on (the reader stands there), then what the
    // packet kind reads of its payload; the stream ends at the next packet
    // for video and audio packets.
    virtual int Read(CBinaryReader* reader);
    // Packets are only read: RESULT_NOT_IMPLEMENTED.
    virtual int Write(CBinaryWriter* writer);

    // One packet from the stream's position. out receives the packet made
    // (the caller's reference) also when reading it failed after its type
    // was known. RESULT_UNEXPECTED for a wrong signature, RESULT_ERROR for
    // an unknown version or type, RESULT_END_OF_STREAM for a short read.
    static int Read(CStream* stream, CLxfPacket*& out);

    // File offset of the signature.
    int64_t GetPosition() const { return position; }
    int GetVersion() const { return version; }
    int GetHeaderSize() const { return headerSize; }
    int64_t GetFirstTime() const { return firstTime; }
    int64_t GetSecondTime() const { return secondTime; }

protected:
    // The header's version-dependent time width.
    int ReadTime(CBinaryReader* reader, int64_t& value);
    int SkipTo(CBinaryReader* reader, int64_t position);

    int64_t position = 0;
    int version = 0;
    int headerSize = 0;
    int32_t word20 = 0;
    int64_t firstTime = 0;
    int64_t secondTime = 0;

};

// The clip header: coding, rates, picture size, duration, start time code
// and the extended fields.
class CLxfSegmentPacket : public CLxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxfs");
    static constexpr int HeaderDataSize = 120;
    static constexpr int FieldCount = 256;

    CLxfSegmentPacket() : CLxfPacket(TypeId) {}
    ~CLxfSegmentPacket() override;

    int GetLength() override;
    int Read(CBinaryReader* reader) override;

    // The field of that type with a reference added, or null.
    CLxfExtendedField* GetExtendedField(int fieldType) const;
    uint8_t GetTimeCodeType() const { return timeCodeType; }
    // The start time code, still packed BCD.
    void GetStartTimeCode(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames) const;
    uint32_t GetVideoFormatWord() const { return videoFormat; }
    int32_t GetHeaderDataSize() const { return headerDataSize; }
    int32_t GetExtendedFieldBytes() const { return extendedFieldBytes; }

    // What the header says of the video; each gives 0 or RESULT_ERROR.
    int GetVideoFormat(uint32_t& format) const;
    int GetFrameRate(Rational<int>& rate) const;
    int GetDuration(Rational<int64_t>& duration) const;
    int GetImageDimensions(int& width, int& height, Rational<int>& pixelAspectRatio) const;
    // 1 progressive, 2 top field first, 3 bottom field first.
    int GetFieldOrder(int& fieldOrder) const;
    // Horizontal factor in the high nibble, vertical in the low; 0 unknown.
    int GetChromaSubsampling(int& subsampling) const;

private:
    int GetFieldUnit(Rational<int64_t>& unit) const;

    int32_t headerDataSize = 0;
    int32_t extendedFieldBytes = 0;
    uint8_t startTimeCode[4] = {};
    uint8_t timeCodeType = 0;
    uint32_t videoFormat = 0;
    CLxfExtendedField* fields[FieldCount] = {};
};

// One coded frame, with optional leading and VBI data before it.
class CLxfVideoPacket : public CLxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxfv");

    CLxfVideoPacket() : CLxfPacket(TypeId) {}

    int GetLength() override;
    int Read(CBinaryReader* reader) override;

    int GetFormat() const { return videoFormat & 0x0F; }
    // Mbit/s.
    int GetBitRate() const;
    // 3 a B picture, 2 a P picture, 0 and 1 an I picture.
    int GetPictureType() const { return (videoFormat >> 22) & 0x03; }
    uint32_t GetVideoDataSize() const { return videoDataSize; }
    int64_t GetVideoDataPosition() const { return GetVbiDataPosition() + vbiDataSize; }
    uint32_t GetVbiDataSize() const { return vbiDataSize; }
    int64_t GetVbiDataPosition() const { return position + headerSize + leadingDataSize; }
    uint32_t GetLeadingDataSize() const { return leadingDataSize; }

private:
    uint32_t videoFormat = 0;
    uint32_t videoDataSize = 0;
    uint32_t vbiDataSize = 0;
    uint32_t leadingDataSize = 0;
};

// The same span of every audio track, the tracks one after another.
class CLxfAudioPacket : public CLxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("lxfp");

    CLxfAudioPacket() : CLxfPacket(TypeId) {}

    int GetLength() override;
    int Read(CBinaryReader* reader) override;

    int GetSampleSize() const { return audioFormat & 0x3F; }
    int GetTrackCount() const;
    uint32_t GetTrackMask() const { return trackMask; }
    int GetTrackDataSize() const { return trackDataSize; }
    int64_t GetTrackDataPosition(int track) const;
    // Asked only once the sample size is known to be valid.
    int GetAudioFrames() const;

private:
    uint32_t audioFormat = 0;
    uint32_t trackMask = 0;
    int32_t trackDataSize = 0;
};

// The bit-rate code (bits 14-21 of a video format word) in Mbit/s.
int LxfBitRate(uint32_t videoFormatWord);

} // namespace Orvelle::Kiv
