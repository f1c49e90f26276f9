#pragma once

#include "CObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
template <typename T> class CList;
class CMpeg2ElementaryPacket;
class CMpeg2ProgramMapElement;
class CMpeg2ProgramMapSection;
class CMemoryStream;
class CStream;

// One 188-byte transport packet: the header word and control byte as on the
// wire, the adaptation field's fields, and the payload.
class CMpeg2TransportPacket : public CObject {
public:
    static constexpr int PacketSize = 188;
    static constexpr int MaxPayload = 184;
    static constexpr unsigned short NullPid = 0x1FFF;

    // Header word.
    static constexpr unsigned short TransportError = 0x8000;
    static constexpr unsigned short PayloadStart = 0x4000;
    static constexpr unsigned short Priority = 0x2000;
    // Control byte.
    static constexpr unsigned char ScramblingMask = 0xC0;
    static constexpr unsigned char AdaptationField = 0x20;
    static constexpr unsigned char PayloadPresent = 0x10;
    // Adaptation field flags.
    static constexpr unsigned char Discontinuity = 0x80;
    static constexpr unsigned char RandomAccess = 0x40;
    static constexpr unsigned char StreamPriority = 0x20;
    static constexpr unsigned char PcrFlag = 0x10;
    static constexpr unsigned char OpcrFlag = 0x08;
    static constexpr unsigned char SplicingPoint = 0x04;
    static constexpr unsigned char PrivateDataFlag = 0x02;
    static constexpr unsigned char ExtensionFlag = 0x01;
    // Adaptation field extension flags.
    static constexpr unsigned char LtwFlag = 0x80;
    static constexpr unsigned char PiecewiseRateFlag = 0x40;
    static constexpr unsigned char SeamlessSpliceFlag = 0x20;

    CMpeg2TransportPacket();
    ~CMpeg2TransportPacket() override;

    // The next packet from the stream's position, skipping the 4-byte prefix
    // of 192-byte packets; at most 188 bytes are tried. The packet out (the
    // caller's reference) is left empty when none is found.
    static int Read(CStream* stream, CMpeg2TransportPacket*& packet);
    // The first sync byte from the stream's position byte by byte, forward or
    // backward, and the packet parsed there (forward).
    static int Read(CStream* stream, bool backward, CMpeg2TransportPacket*& packet);
    // As the forward search, parsing into reuse (cleared first) instead of a
    // new packet: packet is then reuse with a reference added.
    static int Read(CStream* stream, CMpeg2TransportPacket* reuse, CMpeg2TransportPacket*& packet);
    // As the forward search, parsing into the packet given (cleared first) and
    // adding no reference: found says whether it now holds a packet.
    static int ReadInto(CStream* stream, CMpeg2TransportPacket* into, bool& found);
    // As ReadInto on a memory stream that shows length bytes of data and
    // stands at at: a whole packet at at is parsed without the stream, which
    // only the search past a packet that does not parse moves. at then stands
    // where the stream's position would. A packet parsed so shows its payload
    // where it lies in data: whoever hands the packet on calls Keep before
    // those bytes change.
    static int ReadInto(CMemoryStream* stream, const unsigned char* data, int64_t length, int64_t& at,
                        CMpeg2TransportPacket* into, bool& found);
    // Every field back to a new packet's.
    void Clear();
    // A payload shown where it lies in the bytes it was parsed from becomes
    // the packet's own.
    void Keep();

    // Parses a packet whose sync byte has just been read.
    int Read(CStream* stream);
    // Writes one 188-byte packet.
    int Write(CStream* stream);

    long long GetPosition() const { return position; }
    // For a packet parsed from a copy of the file's bytes: its place in the file.
    void SetPosition(long long value) { position = value; }
    unsigned short GetHeader() const { return header; }
    unsigned char GetControl() const { return control; }
    bool GetPayloadStartIndicator() const { return (header & PayloadStart) != 0; }
    void SetPayloadStartIndicator(bool on);
    unsigned short GetPacketIdentifier() const { return header & 0x1FFF; }
    void SetPacketIdentifier(unsigned short pid);
    int GetAdaptationFieldControl() const { return (control >> 4) & 3; }
    void SetAdaptationFieldControl(int value);
    unsigned char GetContinuityCounter() const { return control & 0x0F; }
    void SetContinuityCounter(unsigned char counter);
    int GetScramblingControl() const { return (control >> 6) & 3; }

    unsigned char GetAdaptationFlags() const { return adaptationFlags; }
    // Sets the flags and marks the adaptation field present.
    void SetAdaptationFlags(unsigned char flags);
    // 27 MHz: base * 300 + extension; -1 without a PCR.
    long long GetProgramClockReference() const;
    // Sets the PCR flag and the bytes from a base (90 kHz) and extension.
    void SetProgramClockReference(long long base, int extension);
    const unsigned char* GetPcrBytes() const { return pcr; }
    const unsigned char* GetOpcrBytes() const { return opcr; }
    unsigned char GetSpliceCountdown() const { return spliceCountdown; }
    unsigned char GetPrivateDataLength() const { return privateDataLength; }
    const unsigned char* GetPrivateData() const { return privateData; }
    // Sets the private data flag; RESULT_ARGUMENT_OUT_OF_RANGE beyond 182 bytes.
    int SetPrivateData(const unsigned char* data, int count);
    unsigned char GetExtensionFlags() const { return extensionFlags; }

    // adaptation_field_length the fields imply.
    unsigned char GetAdaptationFieldLength() const;
    int GetPayloadLength() const { return (control & PayloadPresent) ? payloadLength : 0; }
    const unsigned char* GetPayloadData() const { return shown != nullptr ? shown : payload; }
    // Room left for payload.
    int GetAvailableLength() const;
    // Appends payload; RESULT_ARGUMENT_OUT_OF_RANGE (nothing added) when the
    // bytes do not fit in the packet.
    int AddPayloadData(unsigned char byte);
    int AddPayloadData(const unsigned char* data, int count);

private:
    // The byte-wise search of ReadInto for a sync byte whose packet parses,
    // from the stream's position; tries counts the bytes already tried.
    static int Search(CStream* stream, CMpeg2TransportPacket* into, bool& found, int tries);
    // Parses the packet after its sync byte from the available bytes; at is
    // how far the parse got.
    // With inPlace the payload is shown where it lies in bytes, not copied.
    int Parse(const unsigned char* bytes, int available, int& at, bool inPlace = false);
    unsigned char ExtensionLength() const;
    // The bytes the flagged adaptation fields take, flags byte included.
    int FieldsLength() const;

    unsigned short header = NullPid;
    unsigned char control = PayloadPresent;
    long long position = -1;
    unsigned char adaptationFlags = 0;
    unsigned char pcr[6] = {};
    unsigned char opcr[6] = {};
    unsigned char spliceCountdown = 0;
    unsigned char privateDataLength = 0;
    unsigned char privateData[183]; // valid up to privateDataLength
    unsigned char extensionFlags = 0;
    unsigned short ltw = 0;
    unsigned char piecewiseRate[3] = {};
    unsigned char seamlessSplice[5] = {};
    unsigned char payloadLength = 0;
    unsigned char payload[MaxPayload]; // valid up to payloadLength
    // The payload where it lies in the bytes the packet was parsed from; null
    // when payload holds it.
    const unsigned char* shown = nullptr;
};

// The converter of one PID between transport packets and PES packets.
class CMpeg2TransportStream : public CObject {
public:
    static constexpr int MaxPesBytes = 64 * 1024 * 1024;

    // The element is required; the section (for the PCR PID) only for Fragment.
    CMpeg2TransportStream(CMpeg2ProgramMapSection* section, CMpeg2ProgramMapElement* element);
    ~CMpeg2TransportStream() override;

    unsigned char GetStreamType() const;
    unsigned short GetPacketIdentifier() const;

    // Collects the packets of one PES; a PES comes out when the next one
    // starts or at the flush (null). A PES longer than MaxPesBytes is dropped.
    int Assemble(CMpeg2TransportPacket* packet);
    void ResetElementaryPackets();
    bool NextElementaryPacket();
    CMpeg2ElementaryPacket* GetElementaryPacket();
    int GetElementaryPacket(CMpeg2ElementaryPacket*& packet);
    void ClearElementaryPackets();
    int GetElementaryPacketCount() const;

    // Cuts a PES packet into transport packets (null: an end marker).
    int Fragment(CMpeg2ElementaryPacket* packet);
    void ResetTransportPackets();
    bool NextTransportPacket();
    CMpeg2TransportPacket* GetTransportPacket();
    int GetTransportPacketsCount() const;
    void ClearTransportPackets();

    // 90 kHz ticks taken from the decoding timestamp to make the PCR written.
    long long pcrOffset = 0;

    struct SpareBuffers;

private:
    int BuildElementaryPacket();

    CMpeg2ProgramMapSection* section;
    CMpeg2ProgramMapElement* element;
    unsigned char counter = 255;
    // The payload bytes of the PES being assembled, and the position of its
    // first packet: packets are not held, so the reader can take them back.
    std::vector<unsigned char> pesBytes;
    // The buffers of PES packets let go, collected into again: a new buffer
    // for every PES packet cost more than the copy into it.
    std::shared_ptr<SpareBuffers> spare;
    long long pesPosition = -1;
    bool pesStarted = false;
    // Whether the last packet gathered was filled out with stuffing, as a
    // multiplexer ends a PES packet of no stated length.
    bool pesStuffed = false;
    CList<CMpeg2TransportPacket>* transportPackets;
    CList<CMpeg2ElementaryPacket>* elementaryPackets;
};

} // namespace Orvelle::Kiv
