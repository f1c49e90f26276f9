#include "Media/Metadata/CAncillaryMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "FourString.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

CAncillaryMetadata::CAncillaryMetadata()
    : COrderedMetadataElement(FourCharCode("anc ")), packets(new CList<CAncillaryPacket>()) {}

CAncillaryMetadata::~CAncillaryMetadata() {
    packets->Release();
}

int CAncillaryMetadata::Append(int line, int code, CAncillaryPacket* packet) {
    int result = packet->SetLineNumber(line);
    if (result < 0) return result;
    result = packet->SetLineType(code);
    if (result < 0) return result;
    return packets->Add(packet);
}

int CAncillaryMetadata::AddPacket(int line, int code, uint8_t did, uint8_t sdid, uint8_t dc,
                                  CByteArray* userData, uint16_t checksum) {
    CAncillaryPacket* made = nullptr;
    const int result = CAncillaryPacket::Create(did, sdid, dc, userData, checksum, made);
    if (result < 0) return result;
    RObject<CAncillaryPacket> packet = made;
    return Append(line, code, packet.ObjectPointer());
}

int CAncillaryMetadata::AddPacket(int line, int code, CByteArray* didForm) {
    CAncillaryPacket* made = nullptr;
    const int result = CAncillaryPacket::CreateFromDid(didForm, made);
    if (result < 0) return result;
    RObject<CAncillaryPacket> packet = made;
    return Append(line, code, packet.ObjectPointer());
}

int CAncillaryMetadata::AddAdfPacket(int line, int code, CByteArray* adfForm) {
    // Checked first, so a packet with a bad place is refused before it is parsed.
    if (line < 0 || line > CAncillaryPacket::MaxLineNumber) return RESULT_ARGUMENT_OUT_OF_RANGE;
    if (code < 0 || code > CAncillaryPacket::MaxLineType) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAncillaryPacket* made = nullptr;
    const int result = CAncillaryPacket::CreateFromAdf(adfForm, made);
    if (result < 0) return result;
    RObject<CAncillaryPacket> packet = made;
    return Append(line, code, packet.ObjectPointer());
}

int CAncillaryMetadata::AddPacket(CAncillaryPacket* packet) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    return packets->Add(packet);
}

int CAncillaryMetadata::GetPacketCount() const {
    return packets->GetCount();
}

void CAncillaryMetadata::ClearPackets() {
    packets->Clear();
}

void CAncillaryMetadata::ResetPackets() {
    packets->ResetCursor();
}

bool CAncillaryMetadata::MoveNextPacket() {
    return packets->MoveCursor();
}

int CAncillaryMetadata::GetCurrentPacket(CAncillaryPacket*& out) {
    CAncillaryPacket* packet = nullptr;
    const int result = packets->GetCursor()->GetCurrent(&packet);
    if (result < 0) return result;
    if (packet == nullptr) return RESULT_NULL_POINTER;
    out = packet;
    return RESULT_OK;
}

int CAncillaryMetadata::GetCurrentAdfPacket(int& line, int& code, CByteArray*& out) {
    CAncillaryPacket* current = nullptr;
    int result = GetCurrentPacket(current);
    if (result < 0) return result;
    RObject<CAncillaryPacket> packet = current;
    CByteArray* bytes = nullptr;
    result = packet->GetPacketFromAdf(bytes);
    if (result < 0) return result;
    line = packet->GetLineNumber();
    code = packet->GetLineType();
    out = bytes;
    return RESULT_OK;
}

int CAncillaryMetadata::GetLength() {
    int64_t total = 0;
    for (int i = 0; i < packets->GetCount(); ++i) {
        RObject<CAncillaryPacket> packet = packets->Get(i);
        if (packet != nullptr) total += 8 + packet->GetLength();
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

int CAncillaryMetadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    packets->Clear();
    int64_t left = count;
    while (left > 0) {
        uint32_t type = 0;
        int32_t length = 0;
        int result = reader->ReadFour(&type);
        if (result < 0) return result;
        if ((result = reader->ReadInt32(&length)) < 0) return result;
        if (length < 0) return RESULT_FORMAT_ERROR;
        RObject<CAncillaryPacket> packet;
        if (type == FourCharCode("anc_")) {
            packet = new CAncillaryDarkPacket();
        } else {
            Console::SystemLog(1, "CAncillaryMetadata::Read: unsupported element type '%s'\n",
                               FourString(type).c_str());
            return RESULT_NOT_SUPPORTED;
        }
        // The record's length bounds the packet's body, whatever the packet reads.
        CByteArray* bytes = nullptr;
        if ((result = ByteReads::ReadNewArray(reader, length, bytes)) < 0) return result;
        RObject<CByteArray> body = bytes;
        if ((result = packet->Read(body.ObjectPointer())) < 0) return result;
        packets->Add(packet.ObjectPointer());
        left -= static_cast<int64_t>(length) + 8;
    }
    return RESULT_OK;
}

int CAncillaryMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < packets->GetCount(); ++i) {
        RObject<CAncillaryPacket> packet = packets->Get(i);
        if (packet == nullptr) continue;
        int result = writer->WriteFour(packet->GetType());
        if (result < 0) return result;
        if ((result = writer->WriteInt32(static_cast<uint32_t>(packet->GetLength()))) < 0) return result;
        if ((result = packet->Write(writer)) < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
