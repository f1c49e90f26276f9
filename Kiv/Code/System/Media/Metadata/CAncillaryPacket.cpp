#include "Media/Metadata/CAncillaryPacket.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CAncillaryTypedPackets.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <bit>

namespace Orvelle::Kiv {

namespace {

constexpr int MaxUserDataWords = 255;

} // namespace

CAncillaryPacket::CAncillaryPacket(uint32_t typeId) : CMetadataElement(typeId) {}

int CAncillaryPacket::Create(uint8_t did, uint8_t sdid, uint8_t, CByteArray* userData, uint16_t,
                             CAncillaryPacket*& out) {
    RObject<CAncillaryPacket> packet;
    if (did == 0x41 && sdid == 0x05)
        packet = new CAncillaryAfdBarPacket();
    else if (did == 0x60 && sdid == 0x60)
        packet = new CAncillaryTimeCodePacket();
    else if (did == 0x61 && sdid == 0x01)
        packet = new CAncillaryCdpPacket();
    else if (did == 0x61 && sdid == 0x02)
        packet = new CAncillaryC608Packet();
    else
        packet = new CAncillaryDarkPacket(did, sdid);
    const int result = packet->SetUserDataWords(userData);
    if (result < 0) return result;
    out = packet.SafeAcquire();
    return RESULT_OK;
}

int CAncillaryPacket::CreateFromDid(CByteArray* bytes, CAncillaryPacket*& out) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream = new CMemoryStream(bytes);
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian);
    uint8_t header[3];
    int result = reader->ReadBytes(header, 3);
    if (result < 0) return result;
    CByteArray* words = nullptr;
    result = ByteReads::ReadNewArray(reader.ObjectPointer(), header[2], words);
    if (result < 0) return result;
    RObject<CByteArray> userData = words;
    uint8_t checksum = 0;
    result = reader->ReadByte(&checksum);
    if (result < 0) return result;
    return Create(header[0], header[1], header[2], userData.ObjectPointer(), checksum, out);
}

int CAncillaryPacket::CreateFromAdf(CByteArray* bytes, CAncillaryPacket*& out) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    if (bytes->length < 3) return RESULT_END_OF_STREAM;
    static const unsigned char flag[3] = {0x00, 0xFF, 0xFF};
    if (!bytes->StartsWith(flag, 3)) return RESULT_UNEXPECTED;
    CByteArray* rest = nullptr;
    const int result = bytes->GetData(3, bytes->length - 3, &rest);
    if (result < 0) return result;
    RObject<CByteArray> packet = rest;
    return CreateFromDid(packet.ObjectPointer(), out);
}

int CAncillaryPacket::SetLineNumber(int number) {
    if (number < 0 || number > MaxLineNumber) return RESULT_ARGUMENT_OUT_OF_RANGE;
    line = static_cast<uint16_t>((line & 0xC000) | number);
    return RESULT_OK;
}

int CAncillaryPacket::SetLineType(int code) {
    if (code < 0 || code > MaxLineType) return RESULT_ARGUMENT_OUT_OF_RANGE;
    line = static_cast<uint16_t>((line & 0x3FFF) | (code << 14));
    return RESULT_OK;
}

uint16_t CAncillaryPacket::AddParity(uint8_t byte) {
    const bool odd = (std::popcount(byte) & 1) != 0;
    return static_cast<uint16_t>(byte | (odd ? 0x100 : 0x200));
}

int CAncillaryPacket::GetPacket(uint8_t& did, uint8_t& sdid, uint8_t& dc, CByteArray*& userData,
                                uint16_t& checksum) {
    CByteArray* words = nullptr;
    const int result = GetUserDataWords(words);
    if (result < 0) return result;
    did = GetDataIdentifier();
    sdid = GetDataBlockNumber();
    dc = GetDataCount();
    uint16_t sum = static_cast<uint16_t>(AddParity(did) + AddParity(sdid) + AddParity(dc));
    if (words != nullptr) {
        const unsigned char* bytes = words->GetData();
        for (int i = 0; i < words->length; ++i)
            sum = static_cast<uint16_t>(sum + AddParity(bytes[i]));
    }
    checksum = static_cast<uint16_t>((sum & 0x1FF) | ((sum & 0x100) ? 0 : 0x200));
    userData = words;
    return RESULT_OK;
}

int CAncillaryPacket::GetPacketForm(bool withFlag, CByteArray*& out) {
    uint8_t did = 0, sdid = 0, dc = 0;
    uint16_t checksum = 0;
    CByteArray* words = nullptr;
    const int result = GetPacket(did, sdid, dc, words, checksum);
    if (result < 0) return result;
    RObject<CByteArray> userData = words;
    const int count = words != nullptr ? words->length : 0;
    const int prefix = withFlag ? 3 : 0;
    CByteArray* bytes = new CByteArray(prefix + 4 + count);
    unsigned char* p = bytes->GetData();
    if (withFlag) {
        *p++ = 0x00;
        *p++ = 0xFF;
        *p++ = 0xFF;
    }
    *p++ = did;
    *p++ = sdid;
    *p++ = dc;
    for (int i = 0; i < count; ++i)
        *p++ = words->GetData()[i];
    *p = static_cast<unsigned char>(checksum & 0xFF);
    out = bytes;
    return RESULT_OK;
}

int CAncillaryPacket::GetPacketFromDid(CByteArray*& out) {
    return GetPacketForm(false, out);
}

int CAncillaryPacket::GetPacketFromAdf(CByteArray*& out) {
    return GetPacketForm(true, out);
}

int CAncillaryPacket::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&flags);
    if (result < 0) return result;
    result = reader->ReadInt16(&line);
    return result < 0 ? result : RESULT_OK;
}

int CAncillaryPacket::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteInt16(flags);
    if (result < 0) return result;
    result = writer->WriteInt16(line);
    return result < 0 ? result : RESULT_OK;
}

CAncillaryDarkPacket::CAncillaryDarkPacket() : CAncillaryPacket(FourCharCode("anc_")) {}

CAncillaryDarkPacket::CAncillaryDarkPacket(uint8_t did, uint8_t sdid)
    : CAncillaryPacket(FourCharCode("anc_")), did(did), sdid(sdid) {}

CAncillaryDarkPacket::~CAncillaryDarkPacket() {
    ReleaseReference(userData);
}

uint8_t CAncillaryDarkPacket::GetDataCount() const {
    return static_cast<uint8_t>(userData != nullptr ? userData->length : 0);
}

int CAncillaryDarkPacket::GetUserDataWords(CByteArray*& out) {
    out = userData != nullptr ? AddReference(userData) : new CByteArray(0);
    return RESULT_OK;
}

int CAncillaryDarkPacket::SetUserDataWords(CByteArray* words) {
    if (words != nullptr && words->length > MaxUserDataWords) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CByteArray* previous = userData;
    userData = AddReference(words);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CAncillaryDarkPacket::SetElement(CMetadataElement*) {
    return RESULT_NOT_SUPPORTED;
}

int CAncillaryDarkPacket::GetLength() {
    return BaseLength + 6 + (userData != nullptr ? userData->length : 0);
}

int CAncillaryDarkPacket::Read(CBinaryReader* reader, int count) {
    int result = CAncillaryPacket::Read(reader, count);
    if (result < 0) return result;
    if ((result = reader->ReadByte(&did)) < 0) return result;
    if ((result = reader->ReadByte(&sdid)) < 0) return result;
    int32_t length = 0;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    // The data count is one byte: more words than that is not a packet.
    if (length < 0 || length > MaxUserDataWords) return RESULT_FORMAT_ERROR;
    CByteArray* words = nullptr;
    if ((result = ByteReads::ReadNewArray(reader, length, words)) < 0) return result;
    RObject<CByteArray> held = words;
    return SetUserDataWords(held.ObjectPointer());
}

int CAncillaryDarkPacket::Write(CBinaryWriter* writer) {
    int result = CAncillaryPacket::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteByte(did)) < 0) return result;
    if ((result = writer->WriteByte(sdid)) < 0) return result;
    const int length = userData != nullptr ? userData->length : 0;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(length))) < 0) return result;
    result = writer->WriteBytes(userData);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
