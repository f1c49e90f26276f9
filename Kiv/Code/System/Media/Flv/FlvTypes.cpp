#include "Media/Flv/FlvTypes.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "Console.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Reads three bytes, most significant first, into bits 16-23, 8-15 and 0-7.
int ReadFlvUInt24(CBinaryReader* reader, uint32_t& value) {
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint8_t byte = 0;
        const int result = reader->ReadByte(&byte);
        if (result < 0) return result;
        value |= static_cast<uint32_t>(byte) << shift;
    }
    return 0;
}

} // namespace

CFlvHeader::CFlvHeader() : CObject(0) {}

int CFlvHeader::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    for (const char expected : {'F', 'L', 'V'}) {
        uint8_t byte = 0;
        const int result = reader->ReadByte(&byte);
        if (result < 0) return result;
        if (byte != static_cast<uint8_t>(expected)) return RESULT_ERROR;
    }
    int result = reader->ReadByte(&version);
    if (result >= 0) result = reader->ReadByte(&flags);
    if (result >= 0) result = reader->ReadInt32(&bodyPosition);
    if (result < 0) return result;
    Console::SystemLog(5, "CFlvHeader::Read: version: %hhx, flags: %hhx\n", version, flags);
    return 0;
}

int CFlvHeader::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (const uint8_t byte : {uint8_t('F'), uint8_t('L'), uint8_t('V'), version, flags}) {
        const int result = writer->WriteByte(byte);
        if (result < 0) return result;
    }
    bodyPosition = WrittenBodyPosition;
    const int result = writer->WriteInt32(bodyPosition);
    return result < 0 ? result : 0;
}

CFlvTag::CFlvTag(unsigned char tagType) : CObject(0), tagType(tagType) {}

int CFlvTag::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    dataSize = 0;
    uint32_t size = 0;
    int result = ReadFlvUInt24(reader, size);
    dataSize = static_cast<int>(size);
    if (result < 0) return result;
    uint32_t stamp = 0;
    result = ReadFlvUInt24(reader, stamp);
    uint8_t extended = 0;
    if (result >= 0) result = reader->ReadByte(&extended);
    timeStamp = static_cast<int>(stamp | static_cast<uint32_t>(extended) << 24);
    if (result < 0) return result;
    // The stream id is always zero.
    uint8_t ignored[3];
    if ((result = reader->ReadBytes(ignored, 3)) < 0) return result;
    return ReadData(reader);
}

int CFlvTag::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    // DataSize has 24 bits: a larger payload cannot be framed, and a cut
    // size would break the chain for every reader.
    const int size = GetDataSize();
    if (size < 0 || size > MaximumDataSize) return RESULT_ARGUMENT_OUT_OF_RANGE;
    dataSize = size;
    // The eleven header bytes go out in one write: type, DataSize, Timestamp
    // with its extension byte, and a zero stream id.
    const auto length = static_cast<uint32_t>(size);
    const auto stamp = static_cast<uint32_t>(timeStamp);
    const unsigned char header[HeaderSize] = {tagType,
                                              static_cast<unsigned char>(length >> 16),
                                              static_cast<unsigned char>(length >> 8),
                                              static_cast<unsigned char>(length),
                                              static_cast<unsigned char>(stamp >> 16),
                                              static_cast<unsigned char>(stamp >> 8),
                                              static_cast<unsigned char>(stamp),
                                              static_cast<unsigned char>(stamp >> 24),
                                              0,
                                              0,
                                              0};
    const int result = writer->WriteBytes(header, HeaderSize);
    if (result < 0) return result;
    return WriteData(writer);
}

} // namespace Orvelle::Kiv
