#pragma once

#include "CObject.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CStream;
template <typename T> class CValueList;

// One start-code unit of an MPEG-1 system stream: 00 00 01, a code byte and a body.
class CMpeg1CodingUnit : public CObject {
public:
    explicit CMpeg1CodingUnit(unsigned int type);
    ~CMpeg1CodingUnit() override;

    // The code byte after 00 00 01.
    virtual unsigned int GetUnitType() = 0;
    // The whole unit in bytes as stored, start code included.
    virtual int GetLength() = 0;
    // The body after the four start-code bytes, big-endian.
    virtual int Read(CStream* stream);
    virtual int Read(CBinaryReader* reader) = 0;
    // The whole unit, start code included.
    virtual int Write(CStream* stream);
    virtual int Write(CBinaryWriter* writer) = 0;

    // Reads the unit that starts at the stream's position. Anything but a start
    // code there (or the end of the stream): 0 and no unit, without searching
    // on. A code below 0xB8: RESULT_ERROR. Otherwise the unit's own read result;
    // the unit is handed out even when its body failed to read.
    static int Read(CStream* stream, RObject<CMpeg1CodingUnit>& unit);
    // Without payloads an elementary packet's payload bytes are stepped over
    // where the stream holds them all, not read: for a pass that only wants
    // the pack and system headers. The stream ends up where a full read leaves it.
    static int Read(CStream* stream, RObject<CMpeg1CodingUnit>& unit, bool payloads);

    // File offset of the first start-code byte; -1 before the unit was read.
    long long GetPosition() const { return position; }

private:
    long long position = -1;
};

// Pack header: the system clock reference and the mux rate as stored.
class CMpeg1SystemStreamPackHeader : public CMpeg1CodingUnit {
public:
    CMpeg1SystemStreamPackHeader();
    ~CMpeg1SystemStreamPackHeader() override;

    unsigned int GetUnitType() override { return 0xBA; }
    int GetLength() override { return 12; }
    using CMpeg1CodingUnit::Read;
    using CMpeg1CodingUnit::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The 33-bit clock reference in 27 MHz ticks (the 90 kHz value × 300).
    long long GetSystemClockReference() const;
    const unsigned char* GetBytes() const { return bytes; }

private:
    unsigned char bytes[8] = {};
};

// System header: the fixed bounds as stored and one entry per stream.
class CMpeg1SystemStreamSystemHeader : public CMpeg1CodingUnit {
public:
    struct Stream {
        unsigned char streamId;
        // '11', buffer bound scale and buffer size bound, as stored.
        unsigned short bufferBound;
    };

    CMpeg1SystemStreamSystemHeader();
    ~CMpeg1SystemStreamSystemHeader() override;

    unsigned int GetUnitType() override { return 0xBB; }
    int GetLength() override;
    using CMpeg1CodingUnit::Read;
    using CMpeg1CodingUnit::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetStreamCount() const;
    // The stream id of an entry; a bad index leaves id as it was.
    int GetStreamIdentifier(int index, unsigned char& id) const;
    int GetStream(int index, Stream& stream) const;
    int AddStream(const Stream& stream);
    const unsigned char* GetBytes() const { return bytes; }

private:
    unsigned char bytes[6] = {0x80, 0x00, 0x01, 0x00, 0x20, 0x7F};
    CValueList<Stream>* streams;
};

// Padding packet; its bytes are not kept.
class CMpeg1PaddingPacket : public CMpeg1CodingUnit {
public:
    explicit CMpeg1PaddingPacket(unsigned short length = 0);
    ~CMpeg1PaddingPacket() override;

    unsigned int GetUnitType() override { return 0xBE; }
    int GetLength() override { return 6 + length; }
    using CMpeg1CodingUnit::Read;
    using CMpeg1CodingUnit::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    unsigned short GetPaddingLength() const { return length; }

private:
    unsigned short length;
};

// The end code of the stream.
class CMpeg1SystemStreamEnd : public CMpeg1CodingUnit {
public:
    CMpeg1SystemStreamEnd();
    ~CMpeg1SystemStreamEnd() override;

    unsigned int GetUnitType() override { return 0xB9; }
    int GetLength() override { return 4; }
    using CMpeg1CodingUnit::Read;
    using CMpeg1CodingUnit::Write;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
};

} // namespace Orvelle::Kiv
