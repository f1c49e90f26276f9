#include "Media/Mpeg1/Mpeg1System.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CStream.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Mpeg1/Mpeg1ElementaryStream.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

int WriteStartCode(CBinaryWriter* writer, unsigned char code) {
    const unsigned char start[4] = {0, 0, 1, code};
    return writer->WriteBytes(start, 4);
}

} // namespace

// ---- coding unit

CMpeg1CodingUnit::CMpeg1CodingUnit(unsigned int type) : CObject(type) {}

CMpeg1CodingUnit::~CMpeg1CodingUnit() = default;

int CMpeg1CodingUnit::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryReader reader(stream, CBinary::BigEndian);
    return Read(&reader);
}

int CMpeg1CodingUnit::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CBinaryWriter writer(stream, CBinary::BigEndian);
    return Write(&writer);
}

int CMpeg1CodingUnit::Read(CStream* stream, RObject<CMpeg1CodingUnit>& unit) {
    return Read(stream, unit, true);
}

int CMpeg1CodingUnit::Read(CStream* stream, RObject<CMpeg1CodingUnit>& unit, bool payloads) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    static constexpr int prefix[3] = {0, 0, 1};
    for (int expected : prefix)
        if (stream->ReadByte() != expected) return RESULT_OK;
    const int code = stream->ReadByte();
    if (code < 0) return RESULT_OK;
    if (code < 0xB8) return RESULT_ERROR;

    CMpeg1CodingUnit* made;
    switch (code) {
    case 0xB9:
        made = new CMpeg1SystemStreamEnd();
        break;
    case 0xBA:
        made = new CMpeg1SystemStreamPackHeader();
        break;
    case 0xBB:
        made = new CMpeg1SystemStreamSystemHeader();
        break;
    case 0xBE:
        made = new CMpeg1PaddingPacket();
        break;
    default: {
        auto* packet = new CMpeg1ElementaryPacket(static_cast<unsigned char>(code));
        packet->SetPayloadStepped(!payloads);
        made = packet;
        break;
    }
    }
    unit = made;
    made->position = stream->GetPosition() - 4;
    return made->Read(stream);
}

// ---- pack header

CMpeg1SystemStreamPackHeader::CMpeg1SystemStreamPackHeader() : CMpeg1CodingUnit(FourCharCode("psph")) {}

CMpeg1SystemStreamPackHeader::~CMpeg1SystemStreamPackHeader() = default;

int CMpeg1SystemStreamPackHeader::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadBytes(bytes, 5);
    if (result < 0) return result;
    if ((bytes[0] & 0xF0) != 0x20) {
        Console::SystemLog(1, "CMpeg1SystemStreamPackHeader::Read: not an MPEG-1 pack header\n");
        return RESULT_NOT_SUPPORTED;
    }
    result = reader->ReadBytes(bytes + 5, 3);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg1SystemStreamPackHeader::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = WriteStartCode(writer, 0xBA);
    if (result < 0) return result;
    result = writer->WriteBytes(bytes, 8);
    return result < 0 ? result : RESULT_OK;
}

long long CMpeg1SystemStreamPackHeader::GetSystemClockReference() const {
    const long long scr = (static_cast<long long>(bytes[0] & 0x0E) << 29) |
                          (static_cast<long long>(bytes[1]) << 22) |
                          (static_cast<long long>(bytes[2] >> 1) << 15) |
                          (static_cast<long long>(bytes[3]) << 7) | (bytes[4] >> 1);
    return scr * 300;
}

// ---- system header

CMpeg1SystemStreamSystemHeader::CMpeg1SystemStreamSystemHeader()
    : CMpeg1CodingUnit(FourCharCode("pssh")), streams(new CValueList<Stream>()) {}

CMpeg1SystemStreamSystemHeader::~CMpeg1SystemStreamSystemHeader() {
    streams->Release();
}

int CMpeg1SystemStreamSystemHeader::GetLength() {
    return 12 + 3 * streams->GetCount();
}

int CMpeg1SystemStreamSystemHeader::GetStreamCount() const {
    return streams->GetCount();
}

int CMpeg1SystemStreamSystemHeader::GetStreamIdentifier(int index, unsigned char& id) const {
    Stream stream{};
    const int result = streams->GetValue(index, stream);
    if (result < 0) return result;
    id = stream.streamId;
    return RESULT_OK;
}

int CMpeg1SystemStreamSystemHeader::GetStream(int index, Stream& stream) const {
    return streams->GetValue(index, stream);
}

int CMpeg1SystemStreamSystemHeader::AddStream(const Stream& stream) {
    return streams->AddValue(stream);
}

int CMpeg1SystemStreamSystemHeader::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t headerLength = 0;
    int result = reader->ReadInt16(&headerLength);
    if (result < 0) return result;
    if ((result = reader->ReadBytes(bytes, 6)) < 0) return result;
    streams->Clear();
    int left = headerLength - 6;
    while (left > 0) {
        unsigned char entry[3];
        if ((result = reader->ReadBytes(entry, 3)) < 0) return result;
        const Stream stream{entry[0], static_cast<unsigned short>((entry[1] << 8) | entry[2])};
        if ((result = streams->AddValue(stream)) < 0) return result;
        left -= 3;
    }
    if (left < 0)
        Console::SystemLog(2, "CMpeg1SystemStreamSystemHeader::Read: header_length is %d bytes short\n",
                           -left);
    return RESULT_OK;
}

int CMpeg1SystemStreamSystemHeader::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = WriteStartCode(writer, 0xBB);
    if (result < 0) return result;
    const int count = streams->GetCount();
    if ((result = writer->WriteInt16(static_cast<uint16_t>(3 * count + 6))) < 0) return result;
    if ((result = writer->WriteBytes(bytes, 6)) < 0) return result;
    for (int i = 0; i < count; i++) {
        Stream stream{};
        if ((result = streams->GetValue(i, stream)) < 0) return result;
        const unsigned char entry[3] = {stream.streamId, static_cast<unsigned char>(stream.bufferBound >> 8),
                                        static_cast<unsigned char>(stream.bufferBound)};
        if ((result = writer->WriteBytes(entry, 3)) < 0) return result;
    }
    return RESULT_OK;
}

// ---- padding packet

CMpeg1PaddingPacket::CMpeg1PaddingPacket(unsigned short length)
    : CMpeg1CodingUnit(FourCharCode("padp")), length(length) {}

CMpeg1PaddingPacket::~CMpeg1PaddingPacket() = default;

int CMpeg1PaddingPacket::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&length);
    if (result < 0) return result;
    if ((result = reader->Skip(length)) < 0) return result;
    // A seek may pass the end of the stream: a cut padding packet is a truncated unit.
    const int64_t end = reader->GetLength();
    return end >= 0 && reader->GetPosition() > end ? RESULT_END_OF_STREAM : RESULT_OK;
}

int CMpeg1PaddingPacket::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = WriteStartCode(writer, 0xBE);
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

// ---- end code

CMpeg1SystemStreamEnd::CMpeg1SystemStreamEnd() : CMpeg1CodingUnit(FourCharCode("pend")) {}

CMpeg1SystemStreamEnd::~CMpeg1SystemStreamEnd() = default;

int CMpeg1SystemStreamEnd::Read(CBinaryReader* reader) {
    return reader == nullptr ? RESULT_ARGUMENT_NULL : RESULT_OK;
}

int CMpeg1SystemStreamEnd::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = WriteStartCode(writer, 0xB9);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
