#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CStream;

// The two system stream contexts, named by the stream type codes of their readers.
inline constexpr uint32_t kMpeg2TransportStreamType = FourCharCode("m2ts");
inline constexpr uint32_t kMpeg2ProgramStreamType = FourCharCode("m2ps");

// One start-code unit of an MPEG-2 system stream: 00 00 01, a stream_id and a body.
class CMpeg2CodingUnit : public CObject {
public:
    explicit CMpeg2CodingUnit(unsigned int type);
    ~CMpeg2CodingUnit() override;

    // The stream_id byte of the start code.
    virtual unsigned int GetUnitType() = 0;
    // The whole unit in bytes, start code included.
    virtual int GetLength() = 0;
    virtual int Read(CStream* stream, unsigned int streamType);
    // The body after the four start-code bytes.
    virtual int Read(CBinaryReader* reader, unsigned int streamType) = 0;
    virtual int Write(CStream* stream);
    // The whole unit, start code included.
    virtual int Write(CBinaryWriter* writer) = 0;

    // Reads one unit at the stream's position and makes the object of its
    // class for the context ('m2ts' or 'm2ps'). No start code, the end of the
    // stream or a body that does not parse: 0 with no unit. Ids foreign to the
    // context: RESULT_UNEXPECTED; another context: RESULT_NOT_SUPPORTED. The
    // unit out (caller's reference) is expected empty.
    static int Read(CStream* stream, unsigned int streamType, CMpeg2CodingUnit*& unit);

    long long GetPosition() const { return position; }
    int SetPosition(long long value);

private:
    long long position = -1;
};

// A padding packet (stream_id 0xBE); its bytes are not kept.
class CMpeg2PaddingPacket : public CMpeg2CodingUnit {
public:
    explicit CMpeg2PaddingPacket(unsigned short length = 0);
    ~CMpeg2PaddingPacket() override;

    unsigned int GetUnitType() override { return 0xBE; }
    int GetLength() override { return length + 6; }
    using CMpeg2CodingUnit::Read;
    using CMpeg2CodingUnit::Write;
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CBinaryWriter* writer) override;

private:
    unsigned short length;
};

// A packet whose payload this layer does not interpret (ECM, EMM, DSM-CC,
// directory and the like): the id and the data as they stand.
class CMpeg2SupplementaryPacket : public CMpeg2CodingUnit {
public:
    explicit CMpeg2SupplementaryPacket(unsigned char unitType);
    ~CMpeg2SupplementaryPacket() override;

    unsigned int GetUnitType() override { return unitType; }
    int GetLength() override;
    using CMpeg2CodingUnit::Read;
    using CMpeg2CodingUnit::Write;
    int Read(CBinaryReader* reader, unsigned int streamType) override;
    int Write(CBinaryWriter* writer) override;

    // The data with a reference for the caller, or null.
    CByteArray* GetData() const { return AddReference(data); }

private:
    unsigned char unitType;
    CByteArray* data = nullptr;
};

} // namespace Orvelle::Kiv
