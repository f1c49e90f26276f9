#pragma once

#include "CList.h"
#include "Media/Mpeg2/Mpeg2System.h"
#include "RObject.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CStream;

class CByteArray;
class CMemoryStream;
class CMpeg2DvdSubstream;

// A PES packet: the header fields as they stand on the wire, the DVD
// substream header of a private stream 1 packet in a program stream, and the
// payload. Private data rides beside the packet for the transport packetiser.
class CMpeg2ElementaryPacket : public CMpeg2CodingUnit {
public:
    // Low byte of the flags word.
    static constexpr unsigned short FlagPts = 0x80;
    static constexpr unsigned short FlagDts = 0x40;
    static constexpr unsigned short FlagEscr = 0x20;
    static constexpr unsigned short FlagEsRate = 0x10;
    static constexpr unsigned short FlagTrickMode = 0x08;
    static constexpr unsigned short FlagCopyInfo = 0x04;
    static constexpr unsigned short FlagCrc = 0x02;
    static constexpr unsigned short FlagExtension = 0x01;
    static constexpr unsigned short FlagDataAlignment = 0x0400;
    // The extension flags byte.
    static constexpr unsigned char ExtensionPrivateData = 0x80;
    static constexpr unsigned char ExtensionPackHeader = 0x40;
    static constexpr unsigned char ExtensionSequenceCounter = 0x20;
    static constexpr unsigned char ExtensionPstdBuffer = 0x10;
    static constexpr unsigned char ExtensionField2 = 0x01;

    explicit CMpeg2ElementaryPacket(unsigned char streamId);
    ~CMpeg2ElementaryPacket() override;

    unsigned int GetUnitType() override { return streamId; }
    int GetLength() override { return GetPacketLength() + 6; }
    using CMpeg2CodingUnit::Read;
    using CMpeg2CodingUnit::Write;
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CBinaryWriter* writer) override;

    unsigned char GetStreamIdentifier() const { return streamId; }
    // PES_packet_length that the packet would carry (may exceed 16 bits).
    int GetPacketLength();
    // PES_header_data_length from the flags and the stuffing count.
    unsigned char GetHeaderDataLength() const;

    unsigned short GetFlags() const { return flags; }
    void SetFlags(unsigned short value) { flags = value; }
    unsigned char GetExtensionFlags() const { return extensionFlags; }
    void SetExtensionFlags(unsigned char value) { extensionFlags = value; }
    unsigned char GetStuffingCount() const { return stuffingCount; }
    void SetStuffingCount(unsigned char count) { stuffingCount = count; }
    void SetDataAlignmentIndicator(bool on);
    bool GetDataAlignmentIndicator() const { return (flags & FlagDataAlignment) != 0; }

    // 33-bit 90 kHz values; -1 when absent. The decoding timestamp falls back
    // on the presentation timestamp.
    long long GetPresentationTimestamp() const;
    int SetPresentationTimestamp(long long value);
    long long GetDecodingTimestamp() const;
    int SetDecodingTimestamp(long long value);

    unsigned char GetSubstreamIdentifier() const;
    // With a reference for the caller, or null.
    CMpeg2DvdSubstream* GetSubstream() const;
    // Holds the header (null clears it).
    void SetSubstream(CMpeg2DvdSubstream* substream);

    CByteArray* GetPayload() const { return AddReference(payload); }
    int SetPayload(CByteArray* array);
    CByteArray* GetPrivateData() const { return AddReference(privateData); }
    int SetPrivateData(CByteArray* array);
    // The payload's length, 0 without one.
    int GetPayloadLength() const;

    // Fields kept as on the wire.
    const unsigned char* GetPtsBytes() const { return pts; }
    const unsigned char* GetDtsBytes() const { return dts; }
    const unsigned char* GetEscrBytes() const { return escr; }
    const unsigned char* GetEsRateBytes() const { return esRate; }
    unsigned char GetTrickMode() const { return trickMode; }
    unsigned char GetCopyInfo() const { return copyInfo; }
    unsigned short GetPreviousCrc() const { return previousCrc; }
    const unsigned char* GetPrivateDataBytes() const { return pesPrivateData; }
    unsigned char GetPackFieldLength() const { return packFieldLength; }
    const unsigned char* GetPackField() const { return packField; }
    unsigned short GetSequenceCounter() const { return sequenceCounter; }
    unsigned short GetPstdBuffer() const { return pstdBuffer; }
    unsigned char GetExtension2Length() const { return extension2Length; }
    const unsigned char* GetExtension2() const { return extension2; }

    // Decodes five timestamp bytes as on the wire; stores a value the same way.
    static long long DecodeTimestamp(const unsigned char* bytes);
    static void EncodeTimestamp(long long value, unsigned char* bytes);

private:
    unsigned char streamId;
    unsigned short flags = 0x8000;
    unsigned char pts[5] = {};
    unsigned char dts[5] = {};
    unsigned char escr[6] = {};
    unsigned char esRate[3] = {};
    unsigned char trickMode = 0;
    unsigned char copyInfo = 0;
    unsigned short previousCrc = 0;
    unsigned char extensionFlags = 0;
    unsigned char pesPrivateData[16] = {};
    unsigned char packFieldLength = 0;
    unsigned char packField[255] = {};
    unsigned short sequenceCounter = 0;
    unsigned short pstdBuffer = 0;
    unsigned char extension2Length = 0;
    unsigned char extension2[127] = {};
    unsigned char stuffingCount = 0;
    CMpeg2DvdSubstream* substream = nullptr;
    CByteArray* payload = nullptr;
    CByteArray* privateData = nullptr;
};

// One access unit of an elementary stream with its timestamps and its place
// in the file: the position of the PES packet in which it begins and its
// offset in that packet's payload.
class CMpeg2MediaSample : public CObject {
public:
    explicit CMpeg2MediaSample(unsigned int type);
    ~CMpeg2MediaSample() override;

    // Whether the sample may start a stream: here, whether it has a PTS.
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
    CByteArray* GetPrivateData() const { return AddReference(privateData); }
    int SetPrivateData(CByteArray* array);
    long long GetPosition() const { return position; }
    int SetPosition(long long value);
    int GetOffset() const { return offset; }
    int SetOffset(int value);

    // a - b for 33-bit timestamps that may have wrapped between them.
    static long long SubtractTimestamp(long long a, long long b);

private:
    long long pts = -1;
    long long dts = -1;
    CByteArray* privateData = nullptr;
    long long position = -1;
    int offset = 0;
};

// The two-way converter of one elementary stream: PES packets in, samples
// out (assembly), and samples in, PES packets out (fragmentation). A null
// entry in either list marks the end of the stream.
class CMpeg2ElementaryStream : public CObject {
public:
    explicit CMpeg2ElementaryStream(unsigned int type);
    ~CMpeg2ElementaryStream() override;

    virtual bool CanAssemble(CMpeg2ElementaryPacket* packet);
    virtual int Assemble(bool final) = 0;
    virtual bool CanFragment(CMpeg2MediaSample* sample);
    virtual int Fragment() = 0;

    unsigned char GetStreamIdentifier() const { return streamId; }
    // Private stream 1 and the audio and video ids only.
    int SetStreamIdentifier(unsigned char id);
    unsigned char GetSubstreamIdentifier() const { return substreamId; }
    int SetSubstreamIdentifier(unsigned char id);

    // Queues a packet (null: the end) and assembles when the kind says so.
    int AssemblePacket(CMpeg2ElementaryPacket* packet);
    // Queues a sample (null: the end) and fragments when the kind says so.
    int FragmentSample(CMpeg2MediaSample* sample);

    void ResetSamples() { samples->ResetCursor(); }
    bool NextSample() { return samples->MoveCursor(); }
    // The current sample with a reference for the caller; null at an end marker.
    CMpeg2MediaSample* GetSample() { return samples->GetCursor()->GetCurrent(); }
    void ClearSamples() { samples->Clear(); }
    int GetSampleCount() const { return samples->GetCount(); }

    void ResetPackets() { packets->ResetCursor(); }
    bool NextPacket() { return packets->MoveCursor(); }
    CMpeg2ElementaryPacket* GetPacket() { return packets->GetCursor()->GetCurrent(); }
    void ClearPackets() { packets->Clear(); }

protected:
    // For the kinds: borrowed lists.
    CList<CMpeg2ElementaryPacket>* GetPacketList() const { return packets; }
    CList<CMpeg2MediaSample>* GetSampleList() const { return samples; }

private:
    unsigned char streamId = 0;
    unsigned char substreamId = 0;
    CList<CMpeg2ElementaryPacket>* packets;
    CList<CMpeg2MediaSample>* samples;
};

// Makes one aligned PES packet of the stream's id per sample, timed as the
// sample and holding its bytes, into packets; then clears samples.
int PackSamples(CMpeg2ElementaryStream* stream, CList<CMpeg2MediaSample>* samples,
                CList<CMpeg2ElementaryPacket>* packets);

// The payloads of queued PES packets seen as one run of bytes, so that a
// kind can parse samples that cross packet boundaries. Between Begin and End
// the window stream stands where the parse goes; End drops the packets whose
// bytes are all consumed and keeps the offset into the first one left.
class CMpeg2ElementaryPacketPayload : public CObject {
public:
    CMpeg2ElementaryPacketPayload();
    ~CMpeg2ElementaryPacketPayload() override;

    int AddPacket(CMpeg2ElementaryPacket* packet);
    int Begin(RObject<CMemoryStream>& stream);
    // The packet holding the window offset and the offset in its payload;
    // the packet out is emptied when the offset lies beyond the window.
    int GetPacket(long long windowOffset, RObject<CMpeg2ElementaryPacket>& packet, int& packetOffset);
    int End(CMemoryStream* stream);

    int GetPacketCount() const { return packets->GetCount(); }
    long long GetMark() const { return mark; }

private:
    CList<CMpeg2ElementaryPacket>* packets;
    long long mark = 0;
    // The window's bytes: the payloads of the packets held, from front on.
    // A packet's payload is copied in once, when the window first opens after
    // it came; the bytes of packets let go stay before front until the
    // buffer is compacted.
    std::vector<unsigned char> bytes;
    size_t front = 0;
    // How many of the first packets held have their payload in the buffer.
    int copied = 0;
};

// What the end of a file shows of one stream's presentation, from its last PES
// packets given in file order: the latest PTS among the last 16 that carry
// one (a picture shown last may have been sent a few before the last), and
// the payload bytes of the last two of those and of the packets after each.
class CMpeg2PresentationEnd {
public:
    // A PES packet of the stream: its PTS (-1 without one) and payload bytes.
    void Add(long long pts, long long bytes);
    bool IsKnown() const { return !recent.empty(); }
    // Whether a PTS goes on from this stretch of presentation: no further
    // back than pictures are reordered, no further on than a gap can be.
    // Else a new time base begins (recordings joined).
    bool Continues(long long pts) const;
    // The earliest PTS given (-1 before any).
    long long GetEarliest() const { return earliest; }
    // In the time scale, from reference (90 kHz) to the end of the last
    // packet, which holds one picture (video) or as many frames of frame
    // ticks as its bytes make at the rate of the packet before it, or of
    // frameBytes a frame without one; -1 when nothing is known.
    int64_t Span(long long reference, int64_t timeScale, bool video, int64_t frame,
                 long long frameBytes) const;

    // Reads the end of a file for count streams: scan(from, ends) adds what
    // the file shows from that position to its end. The window is doubled
    // from 512 KB until every stream is known, at most to the last 30 % of
    // the file (or all of a short one); the stream is put back where it stood.
    template <typename Scan>
    static int Measure(CStream* stream, size_t count, std::vector<CMpeg2PresentationEnd>& ends, Scan scan) {
        struct Adapter : Scanner {
            explicit Adapter(Scan& scan) : scan(scan) {}
            int Read(long long from, std::vector<CMpeg2PresentationEnd>& found) override {
                return scan(from, found);
            }
            Scan& scan;
        } adapter(scan);
        return MeasureWith(stream, count, ends, adapter);
    }

private:
    struct Scanner {
        virtual ~Scanner() = default;
        virtual int Read(long long from, std::vector<CMpeg2PresentationEnd>& ends) = 0;
    };
    static int MeasureWith(CStream* stream, size_t count, std::vector<CMpeg2PresentationEnd>& ends,
                           Scanner& scanner);

    std::vector<long long> recent;
    long long lastBytes = 0, previousBytes = 0;
    long long earliest = -1, latest = -1;
};

} // namespace Orvelle::Kiv
