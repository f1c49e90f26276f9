#pragma once

#include "CStream.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CMpeg2TransportPacket;

// Passes reads and writes to another stream and runs the section CRC-32
// (polynomial 0x04C11DB7, preset all ones, most significant bit first, no
// reflection, no final inversion) over every byte that goes by. Over a whole
// intact section, CRC field included, the register ends at 0.
class CMpeg2ProgramInformationStream : public CStream {
public:
    explicit CMpeg2ProgramInformationStream(CStream* inner);
    ~CMpeg2ProgramInformationStream() override;

    bool CanRead() override;
    bool CanSeek() override;
    bool CanWrite() override;
    int64_t GetLength() override;
    int SetLength(int64_t length) override;
    int64_t GetAvailableLength() override;
    int64_t GetPosition() override;
    int Read(unsigned char* data, int count) override;
    int Read(CByteArray* array) override;
    int ReadByte() override;
    // A section is checked in one pass: seeking is not supported.
    int Seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr) override;
    int Write(const unsigned char* data, int count) override;
    int Write(CByteArray* array) override;
    using CStream::Write;
    int WriteByte(unsigned char value) override;
    int Flush() override;
    int Close() override;

    uint32_t GetCrc() const { return crc; }
    // Feeds bytes into the CRC without reading or writing them.
    void ComputeCrc(const unsigned char* data, int count);

    static uint32_t UpdateCrc(uint32_t crc, const unsigned char* data, int count);

private:
    CStream* inner;
    uint32_t crc = 0xFFFFFFFF;
};

// One section of a program information table.
class CMpeg2ProgramInformationSection : public CObject {
public:
    explicit CMpeg2ProgramInformationSection(uint32_t type = 0);
    ~CMpeg2ProgramInformationSection() override;

    // table_id to CRC_32, in bytes.
    virtual int GetLength() = 0;
    virtual int Read(CStream* stream) = 0;
    virtual int Write(CStream* stream) = 0;
};

// A table carried on one PID: collects the transport packets of a section,
// rebuilds its bytes for the concrete table to parse, and cuts sections back
// into transport packets.
class CMpeg2ProgramInformationTable : public CObject {
public:
    explicit CMpeg2ProgramInformationTable(unsigned short pid);
    ~CMpeg2ProgramInformationTable() override;

    virtual void ResetSections() = 0;
    virtual bool NextSection() = 0;
    virtual void ClearSections() = 0;
    virtual int Fragment() = 0;
    // Parses the section whose bytes the collected packets hold and keeps it.
    virtual int AssembleSection() = 0;

    unsigned short GetPacketIdentifier() const { return pid; }

    // Takes one packet of the table's PID.
    int Assemble(CMpeg2TransportPacket* packet);
    // Whether the collected packets hold a whole section.
    int CanAssembleSection(bool& complete);
    // The section bytes of the collected packets in a new memory stream.
    int AssembleSection(RObject<CStream>& stream);
    // Cuts one section (the stream from its position) into packets.
    int FragmentSection(CStream* section);

    void ResetPackets();
    bool NextPacket();
    // The current packet with a reference for the caller, or null.
    CMpeg2TransportPacket* GetPacket();
    void ClearPackets();
    int GetPacketCount() const;

private:
    unsigned short pid;
    unsigned char counter = 255;
    CList<CMpeg2TransportPacket>* packets;
};

} // namespace Orvelle::Kiv
