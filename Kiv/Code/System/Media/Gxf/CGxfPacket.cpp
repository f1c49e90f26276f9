#include "Media/Gxf/CGxfPacket.h"

#include "Media/Gxf/CGxfMapPacket.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CStream.h"
#include "Console.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

// A payload that claims more bytes than the stream still holds is cut short
// before anything is allocated for it.
int CheckRemaining(CStream* stream, int64_t count) {
    const int64_t length = stream->GetLength();
    if (length <= 0) return 0;
    const int64_t position = stream->GetPosition();
    if (position >= 0 && count > length - position) return RESULT_END_OF_STREAM;
    return 0;
}

int Skip(CBinaryReader& reader, int64_t count) {
    if (count <= 0) return 0;
    const int result = reader.Skip(count);
    return result < 0 ? result : 0;
}

CGxfPacket* NewPacket(uint8_t type) {
    switch (type) {
    case CGxfPacket::MapType:
        return new CGxfMapPacket();
    case CGxfPacket::MediaType:
        return new CGxfMediaPacket();
    case CGxfPacket::EosType:
        return new CGxfEosPacket();
    case CGxfPacket::FltType:
        return new CGxfFltPacket();
    case CGxfPacket::UmfType:
        return new CGxfUmfPacket();
    default:
        return new CGxfDarkPacket(type);
    }
}

// A payload held as raw bytes: read whole, or written back.
int ReadBytes(CStream* stream, int length, CByteArray*& data) {
    ReleaseReference(data);
    data = nullptr;
    if (length <= 0) return 0;
    int result = CheckRemaining(stream, length);
    if (result < 0) return result;
    CBinaryReader reader(stream, CBinary::BigEndian);
    auto* bytes = new CByteArray(length);
    result = reader.ReadBytes(bytes);
    data = bytes;
    return result < 0 ? result : 0;
}

int WriteBytes(CStream* stream, CByteArray* data) {
    if (data == nullptr || data->GetLength() == 0) return 0;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    const int result = writer.WriteBytes(data);
    return result < 0 ? result : 0;
}

} // namespace

CGxfPacket::CGxfPacket(uint32_t typeId) : CObject(typeId) {}

int CGxfPacket::Read(CStream* stream, CGxfPacket*& out) {
    out = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    for (unsigned char expected : Leader) {
        const int byte = stream->ReadByte();
        if (byte < 0) return 0;
        if (byte != expected) {
            Console::SystemLog(4, "CGxfPacket::Read: invalid packet leader\n");
            return RESULT_ERROR;
        }
    }
    const int type = stream->ReadByte();
    if (type < 0) return RESULT_ERROR;
    CGxfPacket* packet = NewPacket(static_cast<uint8_t>(type));
    out = packet;
    return packet->Read(stream);
}

int CGxfPacket::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::BigEndian);
    uint32_t packetLength = 0;
    int result = reader.ReadInt32(&packetLength);
    if (result < 0) return result;
    uint32_t reserved = 0;
    result = reader.ReadInt32(&reserved);
    if (result < 0) return result;
    for (unsigned char expected : Trailer) {
        uint8_t byte = 0;
        result = reader.ReadByte(&byte);
        if (result < 0) return result;
        if (byte != expected) {
            Console::SystemLog(1, "CGxfPacket::Read: invalid packet trailer\n");
            return RESULT_ERROR;
        }
    }
    // A length shorter than the header, or beyond what a payload can be, is no packet.
    if (packetLength < static_cast<uint32_t>(HeaderLength) || packetLength > 0x7FFFFFFFu) {
        Console::SystemLog(1, "CGxfPacket::Read: invalid packet length %u\n", packetLength);
        return RESULT_ERROR;
    }
    result = ReadPayload(stream, static_cast<int>(packetLength) - HeaderLength);
    return result < 0 ? result : 0;
}

int CGxfPacket::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    int result = writer.WriteBytes(Leader, 5);
    if (result >= 0) result = writer.WriteByte(GetPacketType());
    if (result >= 0) result = writer.WriteInt32(static_cast<uint32_t>(GetLength() + HeaderLength));
    if (result >= 0) result = writer.WriteInt32(0);
    if (result >= 0) result = writer.WriteBytes(Trailer, 2);
    if (result < 0) return result;
    result = WritePayload(stream);
    return result < 0 ? result : 0;
}

// --- media ---

CGxfMediaPacket::CGxfMediaPacket() : CGxfPacket(TypeId) {}

CGxfMediaPacket::~CGxfMediaPacket() {
    ReleaseReference(data);
}

int CGxfMediaPacket::GetLength() {
    return (data != nullptr ? data->GetLength() : 0) + MediaHeaderLength;
}

int CGxfMediaPacket::ReadPayload(CStream* stream, int length) {
    if (length < MediaHeaderLength) {
        Console::SystemLog(1, "CGxfMediaPacket::ReadPayload: payload too short (%d)\n", length);
        return RESULT_ERROR;
    }
    CBinaryReader reader(stream, CBinary::BigEndian);
    uint8_t reserved = 0;
    int result = reader.ReadByte(&mediaType);
    if (result >= 0) result = reader.ReadByte(&trackNumber);
    if (result >= 0) result = reader.ReadInt32(&mediaFieldNumber);
    if (result >= 0) result = reader.ReadBytes(fieldInformation, 4);
    if (result >= 0) result = reader.ReadInt32(&timelineFieldNumber);
    if (result >= 0) result = reader.ReadByte(&flags);
    if (result >= 0) result = reader.ReadByte(&reserved);
    if (result < 0) return result;
    position = stream->GetPosition();
    return ReadBytes(stream, length - MediaHeaderLength, data);
}

int CGxfMediaPacket::WritePayload(CStream* stream) {
    CBinaryWriter writer(stream, CBinary::BigEndian);
    int result = writer.WriteByte(mediaType);
    if (result >= 0) result = writer.WriteByte(trackNumber);
    if (result >= 0) result = writer.WriteInt32(mediaFieldNumber);
    if (result >= 0) result = writer.WriteBytes(fieldInformation, 4);
    if (result >= 0) result = writer.WriteInt32(timelineFieldNumber);
    if (result >= 0) result = writer.WriteByte(flags);
    if (result >= 0) result = writer.WriteByte(0);
    if (result < 0) return result;
    return WriteBytes(stream, data);
}

uint32_t CGxfMediaPacket::GetTimelineFieldNumber() const {
    return (flags & 1) != 0 ? timelineFieldNumber : mediaFieldNumber;
}

int CGxfMediaPacket::GetValidRange(int& first, int& last) const {
    switch (mediaType) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 17:
    case 18:
    case 24:
        first = fieldInformation[0] << 8 | fieldInformation[1];
        last = fieldInformation[2] << 8 | fieldInformation[3];
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMediaPacket::GetSampleLength(int& length) const {
    int first = 0;
    int last = 0;
    switch (mediaType) {
    case 9:
    case 18:
        GetValidRange(first, last);
        length = (last - first) * 3;
        return 0;
    case 10:
    case 17:
        GetValidRange(first, last);
        length = (last - first) * 2;
        return 0;
    case 11:
    case 12:
    case 20:
        length = fieldInformation[1] << 16 | fieldInformation[2] << 8 | fieldInformation[3];
        return 0;
    case 13:
    case 14:
    case 15:
    case 16:
    case 25:
    case 26:
        length = data != nullptr ? data->GetLength() : 0;
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

int CGxfMediaPacket::GetSampleOffset(int& offset) const {
    int first = 0;
    int last = 0;
    switch (mediaType) {
    case 9:
    case 18:
        GetValidRange(first, last);
        offset = first * 3;
        return 0;
    case 10:
    case 17:
        GetValidRange(first, last);
        offset = first * 2;
        return 0;
    default:
        return RESULT_NOT_SUPPORTED;
    }
}

CByteArray* CGxfMediaPacket::GetBuffer() const {
    return AddReference(data);
}

int CGxfMediaPacket::SetHeader(uint8_t type, uint8_t track, uint32_t field, const uint8_t (&information)[4],
                               uint32_t timeline, uint8_t flagBits) {
    mediaType = type;
    trackNumber = track;
    mediaFieldNumber = field;
    std::memcpy(fieldInformation, information, 4);
    timelineFieldNumber = timeline;
    flags = flagBits;
    return 0;
}

int CGxfMediaPacket::SetBuffer(CByteArray* bytes) {
    AddReference(bytes);
    ReleaseReference(data);
    data = bytes;
    return 0;
}

// --- end of stream ---

int CGxfEosPacket::ReadPayload(CStream* stream, int length) {
    // Nothing is held; bytes a writer put there anyway are passed over.
    CBinaryReader reader(stream, CBinary::BigEndian);
    return Skip(reader, length);
}

// --- field locator table ---

int CGxfFltPacket::ReadPayload(CStream* stream, int length) {
    CBinaryReader reader(stream, CBinary::LittleEndian);
    uint32_t entryCount = 0;
    int result = reader.ReadInt32(&value);
    if (result >= 0) result = reader.ReadInt32(&entryCount);
    if (result < 0) return result;
    if (entryCount > static_cast<uint32_t>(MaximumEntries)) {
        Console::SystemLog(1, "CGxfFltPacket::ReadPayload: maximum offset entries exceeded (%d > 1000)\n",
                           static_cast<int>(entryCount));
        return RESULT_ERROR;
    }
    if (static_cast<int64_t>(entryCount) * 4 + 8 > length) {
        Console::SystemLog(1, "CGxfFltPacket::ReadPayload: %u entries do not fit %d bytes\n", entryCount,
                           length);
        return RESULT_ERROR;
    }
    count = 0;
    for (uint32_t i = 0; i < entryCount; i++) {
        result = reader.ReadInt32(&entries[i]);
        if (result < 0) return result;
        count = static_cast<int>(i + 1);
    }
    return Skip(reader, static_cast<int64_t>(length) - 8 - 4 * static_cast<int64_t>(count));
}

int CGxfFltPacket::WritePayload(CStream* stream) {
    CBinaryWriter writer(stream, CBinary::LittleEndian);
    int result = writer.WriteInt32(value);
    if (result >= 0) result = writer.WriteInt32(static_cast<uint32_t>(count));
    for (int i = 0; i < count && result >= 0; i++)
        result = writer.WriteInt32(entries[i]);
    return result < 0 ? result : 0;
}

int CGxfFltPacket::SetEntries(uint32_t newValue, const uint32_t* newEntries, int newCount) {
    if (newCount < 0 || newCount > MaximumEntries || (newCount > 0 && newEntries == nullptr))
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    value = newValue;
    count = newCount;
    if (newCount > 0) std::memcpy(entries, newEntries, sizeof(uint32_t) * static_cast<size_t>(newCount));
    return 0;
}

// --- UMF ---

CGxfUmfPacket::~CGxfUmfPacket() {
    ReleaseReference(data);
}

int CGxfUmfPacket::GetLength() {
    const int n = data != nullptr ? data->GetLength() : 0;
    return n + 9 - (n + 5) % 4;
}

int CGxfUmfPacket::ReadPayload(CStream* stream, int length) {
    CBinaryReader reader(stream, CBinary::BigEndian);
    uint32_t n = 0;
    int result = reader.ReadByte(&leadingByte);
    if (result >= 0) result = reader.ReadInt32(&n);
    if (result < 0) return result;
    if (static_cast<int64_t>(n) + 5 > length) {
        Console::SystemLog(1, "CGxfUmfPacket::ReadPayload: %u bytes of data do not fit %d bytes\n", n,
                           length);
        return RESULT_ERROR;
    }
    result = ReadBytes(stream, static_cast<int>(n), data);
    if (result < 0) return result;
    return Skip(reader, static_cast<int64_t>(length) - n - 5);
}

int CGxfUmfPacket::WritePayload(CStream* stream) {
    const int n = data != nullptr ? data->GetLength() : 0;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    int result = writer.WriteByte(leadingByte);
    if (result >= 0) result = writer.WriteInt32(static_cast<uint32_t>(n));
    if (result >= 0) result = WriteBytes(stream, data);
    if (result >= 0) result = writer.WriteBytes(Padding, 4 - (n + 5) % 4);
    return result < 0 ? result : 0;
}

CByteArray* CGxfUmfPacket::GetData() const {
    return AddReference(data);
}

int CGxfUmfPacket::SetData(uint8_t byte, CByteArray* bytes) {
    leadingByte = byte;
    AddReference(bytes);
    ReleaseReference(data);
    data = bytes;
    return 0;
}

// --- unknown packet types ---

CGxfDarkPacket::~CGxfDarkPacket() {
    ReleaseReference(data);
}

int CGxfDarkPacket::GetLength() {
    return data != nullptr ? data->GetLength() : 0;
}

int CGxfDarkPacket::ReadPayload(CStream* stream, int length) {
    return ReadBytes(stream, length, data);
}

int CGxfDarkPacket::WritePayload(CStream* stream) {
    return WriteBytes(stream, data);
}

CByteArray* CGxfDarkPacket::GetData() const {
    return AddReference(data);
}

int CGxfDarkPacket::SetData(CByteArray* bytes) {
    AddReference(bytes);
    ReleaseReference(data);
    data = bytes;
    return 0;
}

} // namespace Orvelle::Kiv
