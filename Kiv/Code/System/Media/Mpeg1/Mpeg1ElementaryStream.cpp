#include "Media/Mpeg1/Mpeg1ElementaryStream.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

long long DecodeTimestamp(const unsigned char* b) {
    return (static_cast<long long>(b[0] & 0x0E) << 29) | (static_cast<long long>(b[1]) << 22) |
           (static_cast<long long>(b[2] >> 1) << 15) | (static_cast<long long>(b[3]) << 7) | (b[4] >> 1);
}

// Prefix '0010' and the marker bits.
void EncodeTimestamp(long long t, unsigned char* b) {
    b[0] = static_cast<unsigned char>(((t >> 29) & 0x0E) | 0x21);
    b[1] = static_cast<unsigned char>(t >> 22);
    b[2] = static_cast<unsigned char>((t >> 14) | 1);
    b[3] = static_cast<unsigned char>(t >> 7);
    b[4] = static_cast<unsigned char>((t << 1) | 1);
}

bool HasBufferField(const unsigned char* buffer) {
    return (buffer[0] & 0xC0) == 0x40;
}

} // namespace

// ---- packet

CMpeg1ElementaryPacket::CMpeg1ElementaryPacket(unsigned char streamId)
    : CMpeg1CodingUnit(FourCharCode("pesp")), streamId(streamId) {}

CMpeg1ElementaryPacket::~CMpeg1ElementaryPacket() {
    ReleaseReference(payload);
}

int CMpeg1ElementaryPacket::GetPayloadLength() const {
    return payload != nullptr ? payload->GetLength() : 0;
}

int CMpeg1ElementaryPacket::GetHeaderLength() const {
    int length = stuffingCount + (HasBufferField(buffer) ? 2 : 0);
    switch (pts[0] & 0xF0) {
    case 0x20:
        return length + 5;
    case 0x30:
        return length + 10;
    default:
        return length + 1;
    }
}

int CMpeg1ElementaryPacket::GetLength() {
    return 6 + GetHeaderLength() + GetPayloadLength();
}

long long CMpeg1ElementaryPacket::GetPresentationTimestamp() const {
    return (pts[0] & 0xE0) == 0x20 ? DecodeTimestamp(pts) : -1;
}

long long CMpeg1ElementaryPacket::GetDecodingTimestamp() const {
    return (pts[0] & 0xF0) == 0x30 ? DecodeTimestamp(dts) : GetPresentationTimestamp();
}

int CMpeg1ElementaryPacket::SetPresentationTimestamp(long long value) {
    EncodeTimestamp(value, pts);
    return RESULT_OK;
}

int CMpeg1ElementaryPacket::SetDecodingTimestamp(long long value) {
    pts[0] |= 0x30;
    EncodeTimestamp(value, dts);
    return RESULT_OK;
}

int CMpeg1ElementaryPacket::SetPayload(CByteArray* array) {
    AddReference(array);
    ReleaseReference(payload);
    payload = array;
    return RESULT_OK;
}

int CMpeg1ElementaryPacket::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t packetLength = 0;
    int result = reader->ReadInt16(&packetLength);
    if (result < 0) return result;
    int left = packetLength;
    uint8_t b = 0;
    if ((result = reader->ReadByte(&b)) < 0) return result;
    stuffingCount = 0;
    while ((b & 0x80) != 0) {
        if ((result = reader->ReadByte(&b)) < 0) return result;
        left -= 1;
        stuffingCount += 1;
    }
    buffer[0] = b;
    buffer[1] = 0;
    if (HasBufferField(buffer)) {
        if ((result = reader->ReadByte(&buffer[1])) < 0) return result;
        left -= 2;
        if ((result = reader->ReadByte(&b)) < 0) return result;
    }
    pts[0] = b;
    switch (b & 0xF0) {
    case 0x20:
        if ((result = reader->ReadBytes(pts + 1, 4)) < 0) return result;
        left -= 5;
        break;
    case 0x30:
        if ((result = reader->ReadBytes(pts + 1, 4)) < 0) return result;
        if ((result = reader->ReadBytes(dts, 5)) < 0) return result;
        left -= 10;
        break;
    default:
        // 0x0F, and also a byte that fits no field: it is a header byte of
        // this packet, never a payload byte taken from beyond it.
        left -= 1;
        break;
    }
    CByteArray* bytes = nullptr;
    if (left > 0 && payloadStepped) {
        int64_t here = 0;
        int64_t length = 0;
        if ((result = reader->Seek(0, CStream::Current, &here)) < 0 ||
            (result = reader->Seek(0, CStream::End, &length)) < 0)
            return result;
        const bool held = here + left <= length;
        if ((result = reader->Seek(held ? here + left : here, CStream::Begin)) < 0) return result;
        if (held) {
            SetPayload(nullptr);
            return RESULT_OK;
        }
    }
    if (left > 0) {
        bytes = new CByteArray(left);
        result = reader->ReadBytes(bytes);
    }
    SetPayload(bytes);
    ReleaseReference(bytes);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg1ElementaryPacket::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char start[4] = {0, 0, 1, streamId};
    int result = writer->WriteBytes(start, 4);
    if (result < 0) return result;
    const int packetLength = GetLength() - 6;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(packetLength > 0xFFFF ? 0 : packetLength))) < 0)
        return result;
    for (int i = 0; i < stuffingCount; i++)
        if ((result = writer->WriteByte(0xFF)) < 0) return result;
    if (HasBufferField(buffer) && (result = writer->WriteBytes(buffer, 2)) < 0) return result;
    unsigned char fields[10];
    int count = 1;
    switch (pts[0] & 0xF0) {
    case 0x20:
    case 0x30:
        for (int i = 0; i < 5; i++) {
            fields[i] = pts[i];
            fields[5 + i] = dts[i];
        }
        if ((pts[0] & 0xF0) == 0x30) {
            fields[5] = static_cast<unsigned char>((dts[0] & 0x0F) | 0x10);
            count = 10;
        } else {
            count = 5;
        }
        break;
    default:
        fields[0] = 0x0F;
        break;
    }
    if ((result = writer->WriteBytes(fields, count)) < 0) return result;
    if (payload != nullptr && (result = writer->WriteBytes(payload)) < 0) return result;
    return RESULT_OK;
}

// ---- media sample

CMpeg1MediaSample::CMpeg1MediaSample(unsigned int type) : CObject(type) {}

CMpeg1MediaSample::~CMpeg1MediaSample() = default;

bool CMpeg1MediaSample::IsReference() {
    return true;
}

int CMpeg1MediaSample::Read(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    return Read(static_cast<CStream*>(stream), array->GetLength());
}

int CMpeg1MediaSample::Read(CMemoryStream*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CMpeg1MediaSample::Write(CByteArray* array) {
    if (array == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(array));
    return Write(static_cast<CStream*>(stream));
}

int CMpeg1MediaSample::SetPresentationTimestamp(long long value) {
    pts = value;
    return RESULT_OK;
}

int CMpeg1MediaSample::SetDecodingTimestamp(long long value) {
    dts = value;
    return RESULT_OK;
}

int CMpeg1MediaSample::SetPosition(long long value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    position = value;
    return RESULT_OK;
}

int CMpeg1MediaSample::SetOffset(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    offset = value;
    return RESULT_OK;
}

// ---- elementary stream

CMpeg1ElementaryStream::CMpeg1ElementaryStream(unsigned int type)
    : CObject(type), packets(new CList<CMpeg1ElementaryPacket>()), samples(new CList<CMpeg1MediaSample>()) {}

CMpeg1ElementaryStream::~CMpeg1ElementaryStream() {
    packets->Release();
    samples->Release();
}

bool CMpeg1ElementaryStream::CanAssemble(CMpeg1ElementaryPacket*) {
    return true;
}

bool CMpeg1ElementaryStream::CanFragment(CMpeg1MediaSample*) {
    return true;
}

int CMpeg1ElementaryStream::SetStreamIdentifier(unsigned char id) {
    if (id != 0xBD && (id < 0xC0 || id > 0xEF)) return RESULT_ARGUMENT_OUT_OF_RANGE;
    streamId = id;
    return RESULT_OK;
}

int CMpeg1ElementaryStream::AssemblePacket(CMpeg1ElementaryPacket* packet) {
    if (packet != nullptr) {
        const int result = packets->Add(packet);
        if (result < 0) return result;
        return CanAssemble(packet) ? Assemble(false) : RESULT_OK;
    }
    const int result = Assemble(true);
    if (result < 0) return result;
    const int added = samples->Add(nullptr);
    return added < 0 ? added : RESULT_OK;
}

// ---- payload window

CMpeg1ElementaryPacketPayload::CMpeg1ElementaryPacketPayload()
    : CObject(0), packets(new CList<CMpeg1ElementaryPacket>()) {}

CMpeg1ElementaryPacketPayload::~CMpeg1ElementaryPacketPayload() {
    packets->Release();
}

int CMpeg1ElementaryPacketPayload::AddPacket(CMpeg1ElementaryPacket* packet) {
    const int result = packets->Add(packet);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg1ElementaryPacketPayload::Begin(RObject<CMemoryStream>& stream) {
    if (parseOffset == -1) return RESULT_BAD_ORDER_ERROR;
    long long total = 0;
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        RObject<CMpeg1ElementaryPacket> packet(packets->GetCursor()->GetCurrent());
        if (packet != nullptr) total += packet->GetPayloadLength();
    }
    if (total > 0x7FFFFFFF) return RESULT_OVERFLOW;
    stream = new CMemoryStream(static_cast<int>(total));
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        RObject<CMpeg1ElementaryPacket> packet(packets->GetCursor()->GetCurrent());
        CByteArray* bytes = packet != nullptr ? packet->PeekPayload() : nullptr;
        if (bytes == nullptr || bytes->GetLength() == 0) continue;
        const int result = stream->Write(bytes);
        if (result < 0) return result;
    }
    const int result = stream->Seek(parseOffset, CStream::Begin);
    if (result >= 0) parseOffset = -1;
    return result;
}

int CMpeg1ElementaryPacketPayload::GetCurrentPacket(long long position,
                                                    RObject<CMpeg1ElementaryPacket>& packet, int& offset) {
    long long left = position;
    packets->ResetCursor();
    while (packets->MoveCursor()) {
        packet = packets->GetCursor()->GetCurrent();
        const int length = packet != nullptr ? packet->GetPayloadLength() : 0;
        if (left < length) {
            offset = static_cast<int>(left);
            return RESULT_OK;
        }
        left -= length;
    }
    packet = nullptr;
    return RESULT_END_OF_STREAM;
}

int CMpeg1ElementaryPacketPayload::End(CMemoryStream* stream) {
    if (parseOffset != -1) return RESULT_BAD_ORDER_ERROR;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    long long offset = stream->GetPosition();
    parseOffset = offset;
    while (packets->GetCount() > 0) {
        RObject<CMpeg1ElementaryPacket> first(packets->Get(0));
        const int length = first != nullptr ? first->GetPayloadLength() : 0;
        if (offset < length) break;
        const int result = packets->Remove(0);
        if (result < 0) return result;
        offset -= length;
        parseOffset = offset;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
