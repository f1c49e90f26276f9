#pragma once

#include "CList.h"
#include "Media/Mpeg1/Mpeg1System.h"
#include "RObject.h"

namespace Orvelle::Kiv {

class CByteArray;
class CMemoryStream;

// A packet of one elementary stream: the header fields as stored and the payload.
class CMpeg1ElementaryPacket : public CMpeg1CodingUnit {
public:
    explicit CMpeg1ElementaryPacket(unsigned char streamId);
    ~CMpeg1ElementaryPacket() override;

    unsigned int GetUnitType() override { return streamId; }
    // 6 + header bytes + payload bytes.
    int GetLength() override;
    using CMpeg1CodingUnit::Read;
    using CMpeg1CodingUnit::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    unsigned char GetStreamIdentifier() const { return streamId; }
    int GetStuffingCount() const { return stuffingCount; }
    void SetStuffingCount(int count) { stuffingCount = count < 0 ? 0 : count; }
    const unsigned char* GetBufferBytes() const { return buffer; }
    // The flags byte: high nibble 2 = PTS, 3 = PTS and DTS, 0x0F or below = none.
    unsigned char GetTimestampFlags() const { return pts[0]; }

    // 33-bit 90 kHz values, -1 when absent; the decoding timestamp falls back
    // on the presentation timestamp.
    long long GetPresentationTimestamp() const;
    long long GetDecodingTimestamp() const;
    int SetPresentationTimestamp(long long value);
    // Set the presentation timestamp first.
    int SetDecodingTimestamp(long long value);

    // With a reference for the caller, or null.
    CByteArray* GetPayload() const { return AddReference(payload); }
    // Borrowed, for the parsers.
    CByteArray* PeekPayload() const { return payload; }
    int SetPayload(CByteArray* array);
    // The payload's length, 0 without one.
    int GetPayloadLength() const;
    // A packet read with this set keeps no payload: its bytes are stepped over
    // when the stream holds them all (and read and dropped when it does not).
    void SetPayloadStepped(bool value) { payloadStepped = value; }

private:
    int GetHeaderLength() const;

    unsigned char streamId;
    int stuffingCount = 0;
    unsigned char buffer[2] = {};
    unsigned char pts[5] = {};
    unsigned char dts[5] = {};
    CByteArray* payload = nullptr;
    bool payloadStepped = false;
};

// One access unit or audio frame taken out of packets: its timestamps and its
// place in the file (the packet holding its first byte and the offset there).
class CMpeg1MediaSample : public CObject {
public:
    explicit CMpeg1MediaSample(unsigned int type);
    ~CMpeg1MediaSample() override;

    virtual bool IsReference();
    virtual int GetLength() = 0;
    virtual int Read(CByteArray* array);
    virtual int Read(CMemoryStream* stream);
    virtual int Read(CStream* stream, int length) = 0;
    virtual int Write(CByteArray* array);
    virtual int Write(CStream* stream) = 0;

    long long GetPresentationTimestamp() const { return pts; }
    int SetPresentationTimestamp(long long value);
    long long GetDecodingTimestamp() const { return dts; }
    int SetDecodingTimestamp(long long value);
    long long GetPosition() const { return position; }
    int SetPosition(long long value);
    int GetOffset() const { return offset; }
    int SetOffset(int value);

private:
    long long pts = -1;
    long long dts = -1;
    long long position = -1;
    int offset = 0;
};

// The parser of one elementary stream: packets in, samples out (and the
// reverse). A null entry in the sample list marks the end of the stream.
class CMpeg1ElementaryStream : public CObject {
public:
    explicit CMpeg1ElementaryStream(unsigned int type);
    ~CMpeg1ElementaryStream() override;

    virtual bool CanAssemble(CMpeg1ElementaryPacket* packet);
    virtual int Assemble(bool flush) = 0;
    virtual bool CanFragment(CMpeg1MediaSample* sample);
    virtual int Fragment() = 0;

    unsigned char GetStreamIdentifier() const { return streamId; }
    // Private stream 1 and the audio and video ids only.
    int SetStreamIdentifier(unsigned char id);

    // Queues a packet and assembles when the kind says so; null ends the stream.
    int AssemblePacket(CMpeg1ElementaryPacket* packet);

    void ResetSamples() { samples->ResetCursor(); }
    bool NextSample() { return samples->MoveCursor(); }
    // The current sample with a reference for the caller; null at the end marker.
    CMpeg1MediaSample* GetSample() { return samples->GetCursor()->GetCurrent(); }
    void ClearSamples() { samples->Clear(); }

protected:
    // Borrowed lists for the kinds.
    CList<CMpeg1ElementaryPacket>* GetPacketList() const { return packets; }
    CList<CMpeg1MediaSample>* GetSampleList() const { return samples; }

private:
    unsigned char streamId = 0;
    CList<CMpeg1ElementaryPacket>* packets;
    CList<CMpeg1MediaSample>* samples;
};

// The payloads of consecutive packets of one stream read as one run of bytes.
// Begin opens the window at the saved parse offset; End saves how far the
// parse got and drops the packets wholly consumed.
class CMpeg1ElementaryPacketPayload : public CObject {
public:
    CMpeg1ElementaryPacketPayload();
    ~CMpeg1ElementaryPacketPayload() override;

    int AddPacket(CMpeg1ElementaryPacket* packet);
    int Begin(RObject<CMemoryStream>& stream);
    // The packet that holds the byte at position of the joined payloads and
    // the offset in its payload; RESULT_END_OF_STREAM (packet emptied) beyond.
    int GetCurrentPacket(long long position, RObject<CMpeg1ElementaryPacket>& packet, int& offset);
    int End(CMemoryStream* stream);

    int GetPacketCount() const { return packets->GetCount(); }
    // -1 while open.
    long long GetParseOffset() const { return parseOffset; }

private:
    CList<CMpeg1ElementaryPacket>* packets;
    long long parseOffset = 0;
};

} // namespace Orvelle::Kiv
