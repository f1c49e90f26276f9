#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CStream;

// One packet of a GXF stream: a 16-byte header (leader, type, length,
// reserved word, trailer; big-endian) and a payload whose form the type
// decides. Reading makes the object of the packet's type.
class CGxfPacket : public CObject {
public:
    static constexpr unsigned char Leader[5] = {0x00, 0x00, 0x00, 0x00, 0x01};
    static constexpr unsigned char Trailer[2] = {0xE1, 0xE2};
    static constexpr unsigned char Padding[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    static constexpr int HeaderLength = 16;

    static constexpr uint8_t MapType = 0xBC;
    static constexpr uint8_t MediaType = 0xBF;
    static constexpr uint8_t EosType = 0xFB;
    static constexpr uint8_t FltType = 0xFC;
    static constexpr uint8_t UmfType = 0xFD;

    explicit CGxfPacket(uint32_t typeId);

    virtual uint8_t GetPacketType() = 0;
    // Payload bytes as the packet writes them.
    virtual int GetLength() = 0;
    virtual int ReadPayload(CStream* stream, int length) = 0;
    virtual int WritePayload(CStream* stream) = 0;

    // One packet from the stream's position: 0 with out set; 0 and no packet
    // when the stream ends before or inside the leader; a negative result
    // otherwise (out may then hold the packet read so far).
    static int Read(CStream* stream, CGxfPacket*& out);
    // The header from the length field on, then the payload.
    int Read(CStream* stream);
    // The header and the payload.
    int Write(CStream* stream);
};

// A packet of media data: the 16-byte media header, then the data.
class CGxfMediaPacket : public CGxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("mdia");
    static constexpr int MediaHeaderLength = 16;

    CGxfMediaPacket();
    ~CGxfMediaPacket() override;

    uint8_t GetPacketType() override { return MediaType; }
    // Data length + 16.
    int GetLength() override;
    int ReadPayload(CStream* stream, int length) override;
    int WritePayload(CStream* stream) override;

    uint8_t GetMediaType() const { return mediaType; }
    uint8_t GetTrackNumber() const { return trackNumber; }
    uint32_t GetMediaFieldNumber() const { return mediaFieldNumber; }
    // The time-line field number when flags bit 0 says it applies, else the media field number.
    uint32_t GetTimelineFieldNumber() const;
    const uint8_t* GetFieldInformation() const { return fieldInformation; }
    uint8_t GetFlags() const { return flags; }
    // Audio and time code types: first and last valid sample.
    int GetValidRange(int& first, int& last) const;
    // Bytes of the sample in the data.
    int GetSampleLength(int& length) const;
    // Where an audio sample begins in the data.
    int GetSampleOffset(int& offset) const;
    // The data with a reference added; null before reading.
    CByteArray* GetBuffer() const;
    // Stream position of the first data byte; -1 until read.
    int64_t GetPosition() const { return position; }

    // For writing.
    int SetHeader(uint8_t mediaType, uint8_t trackNumber, uint32_t mediaFieldNumber,
                  const uint8_t (&fieldInformation)[4], uint32_t timelineFieldNumber, uint8_t flags);
    int SetBuffer(CByteArray* data);

private:
    uint8_t mediaType = 0;
    uint8_t trackNumber = 0;
    uint32_t mediaFieldNumber = 0;
    uint8_t fieldInformation[4] = {};
    uint32_t timelineFieldNumber = 0;
    uint8_t flags = 0;
    int64_t position = -1;
    CByteArray* data = nullptr;
};

// The end of the stream: no payload.
class CGxfEosPacket : public CGxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("eos ");
    CGxfEosPacket() : CGxfPacket(TypeId) {}
    uint8_t GetPacketType() override { return EosType; }
    int GetLength() override { return 0; }
    int ReadPayload(CStream* stream, int length) override;
    int WritePayload(CStream*) override { return 0; }
};

// The field locator table: a value and up to 1000 offsets (little-endian).
class CGxfFltPacket : public CGxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("flt ");
    static constexpr int MaximumEntries = 1000;

    CGxfFltPacket() : CGxfPacket(TypeId) {}
    uint8_t GetPacketType() override { return FltType; }
    int GetLength() override { return count * 4 + 8; }
    int ReadPayload(CStream* stream, int length) override;
    int WritePayload(CStream* stream) override;

    uint32_t GetValue() const { return value; }
    int GetCount() const { return count; }
    uint32_t GetEntry(int index) const { return index >= 0 && index < count ? entries[index] : 0; }
    // RESULT_ARGUMENT_OUT_OF_RANGE above 1000 entries.
    int SetEntries(uint32_t value, const uint32_t* entries, int count);

private:
    uint32_t value = 0;
    int count = 0;
    uint32_t entries[MaximumEntries] = {};
};

// The UMF packet: a leading byte and the UMF data, not interpreted.
class CGxfUmfPacket : public CGxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("umf ");

    CGxfUmfPacket() : CGxfPacket(TypeId) {}
    ~CGxfUmfPacket() override;
    uint8_t GetPacketType() override { return UmfType; }
    int GetLength() override;
    int ReadPayload(CStream* stream, int length) override;
    int WritePayload(CStream* stream) override;

    uint8_t GetLeadingByte() const { return leadingByte; }
    // With a reference added; null when there is none.
    CByteArray* GetData() const;
    int SetData(uint8_t leadingByte, CByteArray* data);

private:
    uint8_t leadingByte = 0;
    CByteArray* data = nullptr;
};

// A packet of a type this reader does not know, kept as its bytes.
class CGxfDarkPacket : public CGxfPacket {
public:
    static constexpr uint32_t TypeId = FourCharCode("dark");

    explicit CGxfDarkPacket(uint8_t packetType) : CGxfPacket(TypeId), packetType(packetType) {}
    ~CGxfDarkPacket() override;
    uint8_t GetPacketType() override { return packetType; }
    int GetLength() override;
    int ReadPayload(CStream* stream, int length) override;
    int WritePayload(CStream* stream) override;
    // With a reference added; null when empty.
    CByteArray* GetData() const;
    int SetData(CByteArray* data);

private:
    uint8_t packetType;
    CByteArray* data = nullptr;
};

} // namespace Orvelle::Kiv
