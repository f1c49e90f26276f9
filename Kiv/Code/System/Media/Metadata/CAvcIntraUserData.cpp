#include "Media/Metadata/CAvcIntraUserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "FourString.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSei.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

#define AVCI_TRY(expression)                                                                                 \
    do {                                                                                                     \
        const int avciResult = (expression);                                                                 \
        if (avciResult < 0) return avciResult;                                                               \
    } while (0)

namespace Orvelle::Kiv {

namespace {

constexpr int UnregisteredType = 5;
// The UUID and the four-character indicator.
constexpr int HeaderLength = 20;
constexpr unsigned char TimeCodeTag = 0x13;
constexpr unsigned char UserBitsTag = 0x14;
constexpr unsigned char Fill = 0xFF;
// Written in the byte of each packet record that readers pass over.
constexpr unsigned char VancRecordReserved = 0x00;

// The UUID and indicator as they open a message payload.
void WriteHeader(unsigned char* bytes, const char* indicator) {
    RObject<CMemoryStream> stream(new CMemoryStream(16));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    writer->WriteGuid(CSeiMetadata::AvcIntraIdentifier);
    std::memcpy(bytes, stream->GetData(), 16);
    std::memcpy(bytes + 16, indicator, 4);
}

bool IsAvcIntra(CVideoProperties* properties) {
    return properties != nullptr && VideoFormat::IsFormat(properties->GetFormat(), FourCharCode("AVCI"));
}

// Replaces the messages that open with the header by a new one holding the bytes.
int ReplaceMessages(CMpeg4AvcAccessUnit* unit, const unsigned char* bytes, int length) {
    RObject<CMpeg4AvcSeiMessage> message(new CMpeg4AvcSeiMessage());
    AVCI_TRY(message->SetPayloadType(UnregisteredType));
    RObject<CByteArray> payload(new CByteArray(bytes, length));
    AVCI_TRY(message->SetPayload(payload));
    AVCI_TRY(unit->RemoveSeiMessages(UnregisteredType, bytes, HeaderLength));
    return unit->InsertSeiMessage(message);
}

// A bounds-checked walk over a message payload.
struct PayloadCursor {
    explicit PayloadCursor(CMpeg4AvcSeiMessage* message) : payload(message->GetPayload()) {
        if (payload != nullptr) {
            data = payload->GetData();
            length = payload->GetLength();
        }
    }
    int Take(unsigned char* out, int count) {
        if (count < 0 || length - position < count) return RESULT_END_OF_STREAM;
        if (count > 0) std::memcpy(out, data + position, count);
        position += count;
        return RESULT_OK;
    }
    int Take(unsigned char& out) { return Take(&out, 1); }
    int Skip() {
        unsigned char ignored = 0;
        return Take(ignored);
    }

    RObject<CByteArray> payload;
    const unsigned char* data = nullptr;
    int length = 0;
    int position = 0;
};

// Checks the UUID, then the indicator, logging under the kind's name.
int ReadHeader(PayloadCursor& cursor, const char* indicator, const char* name) {
    unsigned char expected[HeaderLength];
    WriteHeader(expected, indicator);
    unsigned char got[16];
    AVCI_TRY(cursor.Take(got, 16));
    if (std::memcmp(got, expected, 16) != 0) {
        Console::SystemLog(1, "%s::Detach: unsupported GUID\n", name);
        return RESULT_NOT_SUPPORTED;
    }
    AVCI_TRY(cursor.Take(got, 4));
    if (std::memcmp(got, expected + 16, 4) != 0) {
        Console::SystemLog(1, "%s::Detach: unsupported type indicator\n", name);
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

// The held element's stored form: type id, length, body.
int WriteHeld(CBinaryWriter* writer, CMetadataElement* held) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    AVCI_TRY(writer->WriteFour(held->GetType()));
    AVCI_TRY(writer->WriteInt32(static_cast<uint32_t>(held->GetLength())));
    const int result = held->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

int ReadHeld(CBinaryReader* reader, int count, CMetadataElement* held, const char* name) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t type = 0;
    int32_t length = 0;
    AVCI_TRY(reader->ReadFour(&type));
    AVCI_TRY(reader->ReadInt32(&length));
    if (type != held->GetType()) {
        Console::SystemLog(1, "%s::Read: unsupported element type '%s'\n", name, FourString(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    if (length < 0 || length > count - 8) return RESULT_END_OF_STREAM;
    const int result = held->Read(reader, length);
    return result < 0 ? result : RESULT_OK;
}

template <typename T> void Replace(T*& held, T* value) {
    T* previous = held;
    held = AddReference(value);
    ReleaseReference(previous);
}

} // namespace

// ---- CAvcIntraUmidUserData

CAvcIntraUmidUserData::CAvcIntraUmidUserData()
    : CAvcIntraUserData(FourCharCode("avc1")), timeCode(new CTimeCodeMetadata(FourCharCode("ltc "))) {}

CAvcIntraUmidUserData::~CAvcIntraUmidUserData() {
    ReleaseReference(timeCode);
}

CMetadataElement* CAvcIntraUmidUserData::GetElement() {
    return AddReference(timeCode);
}

int CAvcIntraUmidUserData::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CTimeCodeMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("ltc ")) return RESULT_NOT_IMPLEMENTED;
    Replace(timeCode, value);
    return RESULT_OK;
}

int CAvcIntraUmidUserData::Insert(CMetadataElement* element) {
    return SetElement(element);
}

int CAvcIntraUmidUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId != timeCode->GetType()) return RESULT_NOT_SUPPORTED;
    ReleaseReference(out);
    out = AddReference(timeCode);
    return RESULT_OK;
}

int CAvcIntraUmidUserData::GetLength() {
    return 8 + timeCode->GetLength();
}

int CAvcIntraUmidUserData::Read(CBinaryReader* reader, int count) {
    return ReadHeld(reader, count, timeCode, "CAvcIntraUmidUserData");
}

int CAvcIntraUmidUserData::Write(CBinaryWriter* writer) {
    return WriteHeld(writer, timeCode);
}

void CAvcIntraUmidUserData::WritePayload(unsigned char (&payload)[PayloadLength]) const {
    std::memset(payload, Fill, PayloadLength);
    WriteHeader(payload, "UMID");
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
    timeCode->GetTimeCode(hours, minutes, seconds, frames);
    uint8_t user[4] = {};
    timeCode->GetUserGroupData(user);
    const unsigned char blocks[16] = {TimeCodeTag, Fill, frames,  seconds, Fill, minutes, hours,   Fill,
                                      UserBitsTag, Fill, user[0], user[1], Fill, user[2], user[3], Fill};
    std::memcpy(payload + HeaderLength, blocks, sizeof blocks);
    // Five tagged blocks follow; everything after them stays fill.
    const unsigned char tags[5] = {0x60, 0x63, 0x64, 0x62, 0x63};
    for (int i = 0; i < 5; ++i)
        payload[36 + 8 * i] = tags[i];
}

int CAvcIntraUmidUserData::Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) {
    if (!IsAvcIntra(properties)) return RESULT_OK;
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char payload[PayloadLength];
    WritePayload(payload);
    return ReplaceMessages(unit, payload, PayloadLength);
}

int CAvcIntraUmidUserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    PayloadCursor cursor(message);
    AVCI_TRY(ReadHeader(cursor, "UMID", "CAvcIntraUmidUserData"));
    unsigned char block[8];
    AVCI_TRY(cursor.Take(block[0]));
    if (block[0] != TimeCodeTag) return RESULT_UNEXPECTED;
    AVCI_TRY(cursor.Take(block + 1, 7));
    AVCI_TRY(timeCode->SetTimeCode(block[6], block[5], block[3], block[2]));
    AVCI_TRY(cursor.Take(block[0]));
    if (block[0] != UserBitsTag) return RESULT_UNEXPECTED;
    AVCI_TRY(cursor.Take(block + 1, 7));
    const uint8_t user[4] = {block[2], block[3], block[5], block[6]};
    return timeCode->SetUserGroupData(user);
}

// ---- CAvcIntraVancUserData

CAvcIntraVancUserData::CAvcIntraVancUserData()
    : CAvcIntraUserData(FourCharCode("avc2")), ancillary(new CAncillaryMetadata()) {}

CAvcIntraVancUserData::~CAvcIntraVancUserData() {
    ReleaseReference(ancillary);
}

CMetadataElement* CAvcIntraVancUserData::GetElement() {
    return AddReference(ancillary);
}

int CAvcIntraVancUserData::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CAncillaryMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("anc ")) return RESULT_NOT_SUPPORTED;
    Replace(ancillary, value);
    return RESULT_OK;
}

int CAvcIntraVancUserData::Insert(CMetadataElement* element) {
    return SetElement(element);
}

int CAvcIntraVancUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId != ancillary->GetType()) return ancillary->Extract(typeId, out);
    ReleaseReference(out);
    out = AddReference(ancillary);
    return RESULT_OK;
}

int CAvcIntraVancUserData::GetLength() {
    return 8 + ancillary->GetLength();
}

int CAvcIntraVancUserData::Read(CBinaryReader* reader, int count) {
    return ReadHeld(reader, count, ancillary, "CAvcIntraVancUserData");
}

int CAvcIntraVancUserData::Write(CBinaryWriter* writer) {
    return WriteHeld(writer, ancillary);
}

int CAvcIntraVancUserData::WritePayload(CByteArray*& out) {
    int length = HeaderLength;
    ancillary->ResetPackets();
    while (ancillary->MoveNextPacket()) {
        CAncillaryPacket* raw = nullptr;
        AVCI_TRY(ancillary->GetCurrentPacket(raw));
        RObject<CAncillaryPacket> packet(raw);
        length += packet->GetDataCount() + 7;
    }
    RObject<CByteArray> bytes(new CByteArray(length));
    unsigned char* data = bytes->GetData();
    WriteHeader(data, "VANC");
    int position = HeaderLength;
    ancillary->ResetPackets();
    while (ancillary->MoveNextPacket()) {
        CAncillaryPacket* raw = nullptr;
        AVCI_TRY(ancillary->GetCurrentPacket(raw));
        RObject<CAncillaryPacket> packet(raw);
        uint8_t did = 0, sdid = 0, dc = 0;
        uint16_t checksum = 0;
        CByteArray* words = nullptr;
        AVCI_TRY(packet->GetPacket(did, sdid, dc, words, checksum));
        RObject<CByteArray> userData(words);
        // Sized by the first walk: a packet that changed since cannot overrun.
        if (length - position < dc + 7) return RESULT_UNEXPECTED;
        const int line = packet->GetLineNumber();
        data[position++] = static_cast<unsigned char>(line | 0x80);
        data[position++] = static_cast<unsigned char>(0x10 | ((line >> 7) & 0x0F));
        data[position++] = VancRecordReserved;
        data[position++] = did;
        data[position++] = sdid;
        data[position++] = dc;
        const int have = userData != nullptr ? userData->GetLength() : 0;
        for (int i = 0; i < dc; ++i)
            data[position++] = i < have ? userData->GetData()[i] : 0;
        data[position++] = static_cast<unsigned char>(checksum & 0xFF);
    }
    ReleaseReference(out);
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

int CAvcIntraVancUserData::Attach(CVideoProperties* properties, CMpeg4AvcAccessUnit* unit) {
    if (!IsAvcIntra(properties)) return RESULT_OK;
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    CByteArray* raw = nullptr;
    AVCI_TRY(WritePayload(raw));
    RObject<CByteArray> payload(raw);
    return ReplaceMessages(unit, payload->GetData(), payload->GetLength());
}

int CAvcIntraVancUserData::Detach(CVideoProperties*, CMpeg4AvcSeiMessage* message) {
    if (message == nullptr) return RESULT_ARGUMENT_NULL;
    PayloadCursor cursor(message);
    AVCI_TRY(ReadHeader(cursor, "VANC", "CAvcIntraVancUserData"));
    ancillary->ResetPackets();
    int remaining = cursor.length - HeaderLength;
    while (remaining >= 1) {
        unsigned char head[6];
        AVCI_TRY(cursor.Take(head, 3));
        if ((head[0] & head[1]) == 0xFF) return RESULT_OK;
        AVCI_TRY(cursor.Take(head + 3, 3));
        const uint8_t dc = head[5];
        RObject<CByteArray> userData(new CByteArray(dc));
        AVCI_TRY(cursor.Take(userData->GetData(), dc));
        unsigned char checksum = 0;
        AVCI_TRY(cursor.Take(checksum));
        remaining -= dc + 7;
        const int line = (head[0] & 0x80) != 0 ? ((head[1] & 0x0F) << 7) | (head[0] & 0x7F) : 0;
        const int code = (head[1] >> 4) & 1;
        AVCI_TRY(ancillary->AddPacket(line, code, head[3], head[4], dc, userData, checksum));
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
