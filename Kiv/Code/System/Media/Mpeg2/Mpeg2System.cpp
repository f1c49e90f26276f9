#include "Media/Mpeg2/Mpeg2System.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CStream.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Ids that never start a unit in a transport stream's PES payload.
bool IsForeignToTransport(unsigned int id) {
    switch (id) {
    case 0xBA: // pack header
    case 0xBB: // system header
    case 0xBC: // program stream map
    case 0xBE: // padding
    case 0xBF: // private stream 2
    case 0xF0: // ECM
    case 0xF1: // EMM
    case 0xF2: // DSM-CC
    case 0xFF: // program stream directory
        return true;
    default:
        return false;
    }
}

// Ids of program stream packets whose payload is kept as it stands.
bool IsSupplementary(unsigned int id) {
    return id == 0xBF || id == 0xF0 || id == 0xF1 || id == 0xF2 || id == 0xF8 || id == 0xFF;
}

} // namespace

CMpeg2CodingUnit::CMpeg2CodingUnit(unsigned int type) : CObject(type) {}

CMpeg2CodingUnit::~CMpeg2CodingUnit() = default;

int CMpeg2CodingUnit::SetPosition(long long value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMpeg2CodingUnit::Read(CStream* stream, unsigned int streamType) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::BigEndian);
    return Read(&reader, streamType);
}

int CMpeg2CodingUnit::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    return Write(&writer);
}

int CMpeg2CodingUnit::Read(CStream* stream, unsigned int streamType, CMpeg2CodingUnit*& unit) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char prefix[3];
    int count = stream->Read(prefix, 3);
    if (count < 0) return count;
    if (count < 3 || prefix[0] != 0 || prefix[1] != 0 || prefix[2] != 1) return RESULT_OK;
    const int id = stream->ReadByte();
    if (id < 0) return RESULT_OK;

    CMpeg2CodingUnit* made = nullptr;
    if (streamType == kMpeg2TransportStreamType) {
        if (IsForeignToTransport(id)) {
            Console::SystemLog(
                1, "CMpeg2CodingUnit::Read: unexpected coding unit: 0x%02x in transport stream context\n",
                id);
            return RESULT_UNEXPECTED;
        }
        made = new CMpeg2ElementaryPacket(static_cast<unsigned char>(id));
    } else if (streamType == kMpeg2ProgramStreamType) {
        if (id <= 0xB8) {
            Console::SystemLog(
                1, "CMpeg2CodingUnit::Read: unexpected coding unit: 0x%02x in program stream context\n", id);
            return RESULT_UNEXPECTED;
        }
        if (id == 0xB9)
            made = new CMpeg2ProgramStreamEnd();
        else if (id == 0xBA)
            made = new CMpeg2ProgramStreamPackHeader();
        else if (id == 0xBB)
            made = new CMpeg2ProgramStreamSystemHeader();
        else if (id == 0xBC)
            made = new CMpeg2ProgramStreamMap();
        else if (id == 0xBE)
            made = new CMpeg2PaddingPacket();
        else if (IsSupplementary(id))
            made = new CMpeg2SupplementaryPacket(static_cast<unsigned char>(id));
        else
            made = new CMpeg2ElementaryPacket(static_cast<unsigned char>(id));
    } else {
        Console::SystemLog(1, "CMpeg2CodingUnit::Read: unsupported stream type '%s'\n",
                           FourString(streamType).c_str());
        return RESULT_NOT_SUPPORTED;
    }

    const int64_t position = stream->GetPosition();
    if (position >= 4) made->SetPosition(position - 4);
    if (made->Read(stream, streamType) < 0) {
        // A unit whose body does not parse is dropped, not reported.
        made->Release();
        return RESULT_OK;
    }
    unit = made;
    return RESULT_OK;
}

CMpeg2PaddingPacket::CMpeg2PaddingPacket(unsigned short length)
    : CMpeg2CodingUnit(FourCharCode("padp")), length(length) {}

CMpeg2PaddingPacket::~CMpeg2PaddingPacket() = default;

int CMpeg2PaddingPacket::Read(CBinaryReader* reader, unsigned int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&length);
    if (result < 0) return result;
    result = reader->Skip(length);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2PaddingPacket::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char start[4] = {0, 0, 1, 0xBE};
    int result = writer->WriteBytes(start, 4);
    if (result < 0) return result;
    if ((result = writer->WriteInt16(length)) < 0) return result;
    unsigned char fill[256];
    for (unsigned char& byte : fill)
        byte = 0xFF;
    for (int left = length; left > 0;) {
        const int n = left < 256 ? left : 256;
        if ((result = writer->WriteBytes(fill, n)) < 0) return result;
        left -= n;
    }
    return RESULT_OK;
}

CMpeg2SupplementaryPacket::CMpeg2SupplementaryPacket(unsigned char unitType)
    : CMpeg2CodingUnit(FourCharCode("dark")), unitType(unitType) {}

CMpeg2SupplementaryPacket::~CMpeg2SupplementaryPacket() {
    ReleaseReference(data);
}

int CMpeg2SupplementaryPacket::GetLength() {
    return 6 + (data != nullptr ? data->GetLength() : 0);
}

int CMpeg2SupplementaryPacket::Read(CBinaryReader* reader, unsigned int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned short length = 0;
    int result = reader->ReadInt16(&length);
    if (result < 0) return result;
    CByteArray* bytes = new CByteArray(length);
    if (length > 0 && (result = reader->ReadBytes(bytes->GetData(), length)) < 0) {
        bytes->Release();
        return result;
    }
    ReleaseReference(data);
    data = bytes;
    return RESULT_OK;
}

int CMpeg2SupplementaryPacket::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char start[4] = {0, 0, 1, unitType};
    int result = writer->WriteBytes(start, 4);
    if (result < 0) return result;
    const int length = data != nullptr ? data->GetLength() : 0;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(length))) < 0) return result;
    if (length > 0 && (result = writer->WriteBytes(data->GetData(), length)) < 0) return result;
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
