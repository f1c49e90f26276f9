#include "Media/Metadata/CAncillaryMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CList.h"
#include "Console.h"
#include "FourString.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CAncillaryTypedPackets.h"
#include "Media/Metadata/CC608Metadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// An empty packet of a record type; null for a type that is not a packet.
CAncillaryPacket* NewPacket(uint32_t type) {
    switch (type) {
    case FourCharCode("anc_"):
        return new CAncillaryDarkPacket();
    case FourCharCode("anc6"):
        return new CAncillaryC608Packet();
    case FourCharCode("anca"):
        return new CAncillaryAfdBarPacket();
    case FourCharCode("ancc"):
        return new CAncillaryCdpPacket();
    case FourCharCode("anct"):
        return new CAncillaryTimeCodePacket();
    default:
        return nullptr;
    }
}

bool IsPacketType(uint32_t type) {
    return type == FourCharCode("anc_") || type == FourCharCode("anc6") || type == FourCharCode("anca") ||
           type == FourCharCode("ancc") || type == FourCharCode("anct");
}

} // namespace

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

int CAncillaryMetadata::GetCurrentPacket(int& line, int& code, uint8_t& did, uint8_t& sdid, uint8_t& dc,
                                         CByteArray*& userData, uint16_t& checksum) {
    bool field = false, field1 = false;
    return GetCurrentPacket(line, field, field1, code, did, sdid, dc, userData, checksum);
}

int CAncillaryMetadata::GetCurrentPacket(int& line, bool& field, bool& field1, int& code, uint8_t& did,
                                         uint8_t& sdid, uint8_t& dc, CByteArray*& userData,
                                         uint16_t& checksum) {
    CAncillaryPacket* current = nullptr;
    int result = GetCurrentPacket(current);
    if (result < 0) return result;
    RObject<CAncillaryPacket> packet = current;
    if ((result = packet->GetPacket(did, sdid, dc, userData, checksum)) < 0) return result;
    line = packet->GetLineNumber();
    code = packet->GetLineType();
    field = (packet->GetFlags() & 0x8000) != 0;
    field1 = (packet->GetFlags() & 0x4000) != 0;
    return RESULT_OK;
}

int CAncillaryMetadata::AddElement(CMetadataElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    auto* packet = dynamic_cast<CAncillaryPacket*>(element);
    if (packet == nullptr || !IsPacketType(element->GetType())) return RESULT_NOT_SUPPORTED;
    return packets->Add(packet);
}

bool CAncillaryMetadata::RemoveElement(CMetadataElement* element) {
    for (int i = 0; i < packets->GetCount(); ++i) {
        RObject<CAncillaryPacket> packet = packets->Get(i);
        if (packet.ObjectPointer() == element) return packets->Remove(i) >= 0;
    }
    return false;
}

CList<CMetadataElement>* CAncillaryMetadata::GetElements() {
    auto* list = new CList<CMetadataElement>();
    for (int i = 0; i < packets->GetCount(); ++i) {
        RObject<CAncillaryPacket> packet = packets->Get(i);
        list->Add(packet.ObjectPointer());
    }
    return list;
}

int CAncillaryMetadata::Insert(CMetadataElement* element) {
    if (element == nullptr) return RESULT_ARGUMENT_NULL;
    const uint32_t type = element->GetType();
    RObject<CAncillaryPacket> packet;
    if (type == FourCharCode("afd ")) {
        packet = new CAncillaryAfdBarPacket();
        RObject<CMetadataElement> afdBar = packet->GetElement();
        const int result = afdBar->AddElement(element);
        if (result < 0) return result;
    } else if (type == FourCharCode("c618") || type == FourCharCode("c628")) {
        packet = new CAncillaryC608Packet();
        const int result = packet->SetElement(element);
        if (result < 0) return result;
    } else if (type == FourCharCode("c708")) {
        return RESULT_NULL_POINTER;
    } else {
        return RESULT_NOT_SUPPORTED;
    }
    return packets->Add(packet.ObjectPointer());
}

int CAncillaryMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    const uint32_t afd = FourCharCode("afd "), c608 = FourCharCode("c608"), c708 = FourCharCode("c708");
    // The type a packet must hold to answer for the one asked.
    uint32_t held = typeId;
    if (typeId == afd)
        held = FourCharCode("afdb");
    else if (typeId == c608)
        held = FourCharCode("c618");
    else if (typeId == c708)
        held = FourCharCode("cdp ");
    else if (typeId != FourCharCode("c618") && typeId != FourCharCode("c628") &&
             typeId != FourCharCode("c638") && typeId != FourCharCode("ltc ") &&
             typeId != FourCharCode("vtc1") && typeId != FourCharCode("vtc2"))
        return RESULT_OK;
    ResetPackets();
    while (MoveNextPacket()) {
        CAncillaryPacket* current = nullptr;
        if (GetCurrentPacket(current) < 0) continue;
        RObject<CAncillaryPacket> packet = current;
        RObject<CMetadataElement> element = packet->GetElement();
        if (element == nullptr || element->GetType() != held) continue;
        if (typeId == afd || typeId == c708) {
            const int result = element->Extract(typeId, out);
            return result < 0 ? result : RESULT_OK;
        }
        out = element.SafeAcquire();
        return RESULT_OK;
    }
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
        RObject<CAncillaryPacket> packet = NewPacket(type);
        if (packet == nullptr) {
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
