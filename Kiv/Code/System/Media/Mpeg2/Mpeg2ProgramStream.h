#pragma once

#include "Media/Mpeg2/Mpeg2System.h"

#include <cstdint>

namespace Orvelle::Kiv {

template <typename T> class CList;
class CMpeg2DvdSubstream;
class CMpeg2ProgramDescriptor;

// A pack header (0xBA) of an MPEG-2 program stream. The clock reference and
// mux rate are kept as their wire bytes; the stuffing bytes are not kept.
class CMpeg2ProgramStreamPackHeader : public CMpeg2CodingUnit {
public:
    CMpeg2ProgramStreamPackHeader();
    ~CMpeg2ProgramStreamPackHeader() override;

    unsigned int GetUnitType() override { return 0xBA; }
    int GetLength() override { return 14 + (stuffing & 7); }
    using CMpeg2CodingUnit::Read;
    using CMpeg2CodingUnit::Write;
    // Refuses the MPEG-1 form with RESULT_NOT_SUPPORTED.
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CBinaryWriter* writer) override;

    // Looks for the next pack start code from the stream's position, one byte
    // at a time, forwards or backwards, and reads the header found there. 0
    // with the header out left empty when there is none.
    static int Read(CStream* stream, bool backward, CMpeg2ProgramStreamPackHeader*& header);

    // base × 300 + extension, in 27 MHz ticks.
    long long GetSystemClockReference() const;
    int SetSystemClockReference(long long value);
    int GetProgramMuxRate() const;
    int GetStuffingLength() const { return stuffing & 7; }

    const unsigned char* GetClockBytes() const { return scr; }

private:
    unsigned char scr[6] = {0x44, 0x00, 0x04, 0x00, 0x04, 0x01};
    unsigned char muxRate[3] = {0x00, 0x00, 0x03};
    unsigned char stuffing = 0;
};

// A system header (0xBB): the bounds as their wire bytes and one record per
// stream with its decoder buffer bound.
class CMpeg2ProgramStreamSystemHeader : public CMpeg2CodingUnit {
public:
    struct StreamRecord {
        unsigned char streamId;
        unsigned short bufferWord;
    };

    CMpeg2ProgramStreamSystemHeader();
    ~CMpeg2ProgramStreamSystemHeader() override;

    unsigned int GetUnitType() override { return 0xBB; }
    int GetLength() override { return 12 + 3 * count; }
    using CMpeg2CodingUnit::Read;
    using CMpeg2CodingUnit::Write;
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CBinaryWriter* writer) override;

    int GetStreamCount() const { return count; }
    // The buffer bound of a record in bytes.
    int GetStreamBufferBound(int index, int& bound) const;
    int GetStreamIdentifier(int index, unsigned char& id) const;
    // bufferWord: '11', the scale bit and the 13-bit bound.
    int AddStream(unsigned char streamId, unsigned short bufferWord);

    const unsigned char* GetRateBytes() const { return rate; }
    const unsigned char* GetBoundBytes() const { return bounds; }

private:
    // At most (65535 - 6) / 3 records fit a header.
    static constexpr int MaxStreams = 21843;

    unsigned char rate[3] = {0x80, 0x00, 0x01};
    unsigned char bounds[3] = {0x00, 0x20, 0x7F};
    int count = 0;
    StreamRecord* streams = nullptr;
    int capacity = 0;
};

// One entry of a program stream map: stream_type, elementary_stream_id and
// descriptors, plus the DVD substream the entry stands for (not on the wire).
class CMpeg2ElementaryStreamMap : public CObject {
public:
    CMpeg2ElementaryStreamMap();
    ~CMpeg2ElementaryStreamMap() override;

    unsigned char GetStreamType() const { return streamType; }
    void SetStreamType(unsigned char value) { streamType = value; }
    unsigned char GetStreamIdentifier() const { return streamId; }
    void SetStreamIdentifier(unsigned char value) { streamId = value; }

    // With a reference for the caller, or null.
    CMpeg2DvdSubstream* GetSubstream() const;
    // Holds the substream; null clears it.
    void SetSubstream(CMpeg2DvdSubstream* value);
    // The substream's id, 0 without one.
    unsigned char GetSubstreamIdentifier() const;

    int GetElementaryStreamInfoLength() const;
    // 0 always; the descriptor out holds the first one of the tag (with a
    // reference) or null.
    int GetDescriptor(unsigned char tag, CMpeg2ProgramDescriptor*& descriptor) const;
    int AddDescriptor(CMpeg2ProgramDescriptor* descriptor);

    int Read(CBinaryReader* reader);
    int Write(CBinaryWriter* writer);

private:
    unsigned char streamType = 0;
    unsigned char streamId = 0;
    CMpeg2DvdSubstream* substream = nullptr;
    CList<CMpeg2ProgramDescriptor>* descriptors;
};

// A program stream map (0xBC), read and written with its CRC_32, which
// covers the start code. A CRC that does not match is not held against it.
class CMpeg2ProgramStreamMap : public CMpeg2CodingUnit {
public:
    CMpeg2ProgramStreamMap();
    ~CMpeg2ProgramStreamMap() override;

    unsigned int GetUnitType() override { return 0xBC; }
    int GetLength() override;
    // Feeds the start code (already consumed) into the CRC first.
    int Read(CStream* stream, unsigned int streamType) override;
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CStream* stream) override;
    int Write(CBinaryWriter* writer) override;

    void ResetStreams();
    bool MoveNextStream();
    // The current entry with a reference for the caller, or null.
    CMpeg2ElementaryStreamMap* GetCurrentStream();
    int AddStream(CMpeg2ElementaryStreamMap* entry);
    int GetStreamCount() const;
    // The entry at index with a reference for the caller, or null.
    CMpeg2ElementaryStreamMap* GetStream(int index) const;
    int AddDescriptor(CMpeg2ProgramDescriptor* descriptor);

    int GetProgramStreamInfoLength() const;
    int GetElementaryStreamMapLength() const;
    const unsigned char* GetFlagBytes() const { return flags; }
    unsigned int GetCrc() const { return crc; }

private:
    int WriteBody(CBinaryWriter* writer);

    unsigned char flags[2] = {0xC0, 0xFF};
    CList<CMpeg2ProgramDescriptor>* descriptors;
    CList<CMpeg2ElementaryStreamMap>* entries;
    unsigned int crc = 0;
};

// The program end code (0xB9).
class CMpeg2ProgramStreamEnd : public CMpeg2CodingUnit {
public:
    CMpeg2ProgramStreamEnd();
    ~CMpeg2ProgramStreamEnd() override;

    unsigned int GetUnitType() override { return 0xB9; }
    int GetLength() override { return 4; }
    using CMpeg2CodingUnit::Read;
    using CMpeg2CodingUnit::Write;
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CBinaryWriter* writer) override;
};

} // namespace Orvelle::Kiv
