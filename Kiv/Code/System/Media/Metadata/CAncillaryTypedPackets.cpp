#include "Media/Metadata/CAncillaryTypedPackets.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "FourString.h"
#include "Media/Metadata/CAfdBarMetadata.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CCdpMetadata.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

template <typename T> T* Held(CMetadataElement* element) {
    return dynamic_cast<T*>(element);
}

} // namespace

CAncillaryElementPacket::CAncillaryElementPacket(uint32_t typeId, const char* className)
    : CAncillaryPacket(typeId), className(className) {}

CAncillaryElementPacket::~CAncillaryElementPacket() {
    ReleaseReference(element);
}

CMetadataElement* CAncillaryElementPacket::GetElement() {
    return AddReference(element);
}

int CAncillaryElementPacket::SetElement(CMetadataElement* value) {
    if (value == nullptr || !Accepts(value->GetType())) return RESULT_NOT_SUPPORTED;
    CMetadataElement* previous = element;
    element = AddReference(value);
    ReleaseReference(previous);
    return RESULT_OK;
}

int CAncillaryElementPacket::GetLength() {
    return BaseLength + (element != nullptr ? 8 + element->GetLength() : 0);
}

int CAncillaryElementPacket::Read(CBinaryReader* reader, int count) {
    int result = CAncillaryPacket::Read(reader, count);
    if (result < 0) return result;
    // A packet stored without its element has the base body alone.
    if (count <= BaseLength) return RESULT_OK;
    uint32_t type = 0;
    int32_t length = 0;
    if ((result = reader->ReadFour(&type)) < 0) return result;
    if ((result = reader->ReadInt32(&length)) < 0) return result;
    if (!Accepts(type)) {
        Console::SystemLog(1, "%s::Read: unsupported element type '%s'\n", className,
                           FourString(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    if (length < 0 || length > count - BaseLength - 8) return RESULT_FORMAT_ERROR;
    RObject<CMetadataElement> inner = CMetadataElement::New(type);
    if ((result = inner->Read(reader, length)) < 0) return result;
    return SetElement(inner.ObjectPointer());
}

int CAncillaryElementPacket::Write(CBinaryWriter* writer) {
    int result = CAncillaryPacket::Write(writer);
    if (result < 0 || element == nullptr) return result < 0 ? result : RESULT_OK;
    if ((result = writer->WriteFour(element->GetType())) < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()))) < 0) return result;
    result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

// CEA-608

CAncillaryC608Packet::CAncillaryC608Packet()
    : CAncillaryElementPacket(FourCharCode("anc6"), "CAncillaryC608Packet") {}

bool CAncillaryC608Packet::Accepts(uint32_t type) const {
    return type == FourCharCode("c618") || type == FourCharCode("c628") || type == FourCharCode("c638");
}

int CAncillaryC608Packet::GetUserDataWords(CByteArray*& out) {
    auto* pair = Held<CC608Metadata>(element);
    uint8_t words[3] = {0, 0x80, 0x80};
    if (pair != nullptr) {
        const int line = pair->GetLine();
        if (pair->GetType() == FourCharCode("c618"))
            words[0] = static_cast<uint8_t>(line + 119);
        else if (pair->GetType() == FourCharCode("c628"))
            words[0] = static_cast<uint8_t>(line - 9);
        pair->GetData(words[1], words[2]);
    }
    out = new CByteArray(words, 3);
    return RESULT_OK;
}

int CAncillaryC608Packet::SetUserDataWords(CByteArray* words) {
    if (words == nullptr) return RESULT_ARGUMENT_NULL;
    if (words->length < 3) return RESULT_END_OF_STREAM;
    const unsigned char* w = words->GetData();
    RObject<CC608Metadata> pair =
        new CC608Metadata((w[0] & 0x80) ? FourCharCode("c618") : FourCharCode("c628"));
    pair->SetLine((w[0] & 0x1F) + 9);
    pair->SetData(w[1], w[2]);
    return SetElement(pair.ObjectPointer());
}

// Caption distribution packet

CAncillaryCdpPacket::CAncillaryCdpPacket()
    : CAncillaryElementPacket(FourCharCode("ancc"), "CAncillaryCdpPacket") {
    element = new CCdpMetadata();
}

bool CAncillaryCdpPacket::Accepts(uint32_t type) const {
    return type == FourCharCode("cdp ");
}

uint8_t CAncillaryCdpPacket::GetDataCount() const {
    auto* cdp = Held<CCdpMetadata>(element);
    return static_cast<uint8_t>(cdp != nullptr ? cdp->GetDataCount() : 0);
}

int CAncillaryCdpPacket::GetUserDataWords(CByteArray*& out) {
    auto* cdp = Held<CCdpMetadata>(element);
    if (cdp == nullptr) {
        out = new CByteArray(0);
        return RESULT_OK;
    }
    return cdp->GetUserDataWords(out);
}

int CAncillaryCdpPacket::SetUserDataWords(CByteArray* words) {
    RObject<CCdpMetadata> cdp = new CCdpMetadata();
    const int result = cdp->SetUserDataWords(words);
    if (result < 0) return result;
    return SetElement(cdp.ObjectPointer());
}

// AFD and bar data

CAncillaryAfdBarPacket::CAncillaryAfdBarPacket()
    : CAncillaryElementPacket(FourCharCode("anca"), "CAncillaryAfdBarPacket") {
    element = new CAfdBarMetadata();
}

bool CAncillaryAfdBarPacket::Accepts(uint32_t type) const {
    return type == FourCharCode("afdb");
}

int CAncillaryAfdBarPacket::GetUserDataWords(CByteArray*& out) {
    if (element == nullptr) {
        out = new CByteArray(8);
        return RESULT_OK;
    }
    return element->Write(out);
}

int CAncillaryAfdBarPacket::SetUserDataWords(CByteArray* words) {
    if (words == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CAfdBarMetadata> afdBar = new CAfdBarMetadata();
    const int result = afdBar->Read(words);
    if (result < 0) return result;
    return SetElement(afdBar.ObjectPointer());
}

// Time code

CAncillaryTimeCodePacket::CAncillaryTimeCodePacket()
    : CAncillaryElementPacket(FourCharCode("anct"), "CAncillaryTimeCodePacket") {
    element = new CTimeCodeMetadata(FourCharCode("ltc "));
}

bool CAncillaryTimeCodePacket::Accepts(uint32_t type) const {
    return type == FourCharCode("ltc ") || type == FourCharCode("vtc1") || type == FourCharCode("vtc2");
}

int CAncillaryTimeCodePacket::GetUserDataWords(CByteArray*& out) {
    auto* timeCode = Held<CTimeCodeMetadata>(element);
    uint8_t bytes[8] = {}; // F, U1, S, U2, M, U3, H, U4
    int kind = 0, line = 0;
    if (timeCode != nullptr) {
        uint8_t user[4] = {};
        timeCode->GetTimeCode(bytes[6], bytes[4], bytes[2], bytes[0]);
        timeCode->GetUserGroupData(user);
        for (int k = 0; k < 4; ++k)
            bytes[2 * k + 1] = user[k];
        const uint32_t type = timeCode->GetType();
        kind = type == FourCharCode("vtc1") ? 1 : type == FourCharCode("vtc2") ? 2 : 0;
        line = timeCode->GetVitcLine();
    }
    CByteArray* array = new CByteArray(16);
    unsigned char* w = array->GetData();
    for (int k = 0; k < 4; ++k) {
        // Each pair of bytes gives four words: both low nibbles, then both high nibbles.
        const uint8_t a = bytes[2 * k], b = bytes[2 * k + 1];
        w[4 * k + 0] = static_cast<uint8_t>(a << 4);
        w[4 * k + 1] = static_cast<uint8_t>(b << 4);
        w[4 * k + 2] = static_cast<uint8_t>(a & 0xF0);
        w[4 * k + 3] = static_cast<uint8_t>(b & 0xF0);
    }
    for (int i = 0; i < 8; ++i) {
        if ((kind >> i) & 1) w[i] |= 0x08;
        if ((line >> i) & 1) w[8 + i] |= 0x08;
    }
    out = array;
    return RESULT_OK;
}

int CAncillaryTimeCodePacket::SetUserDataWords(CByteArray* words) {
    if (words == nullptr) return RESULT_ARGUMENT_NULL;
    if (words->length < 16) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const unsigned char* w = words->GetData();
    int kind = 0;
    for (int i = 0; i < 8; ++i)
        if (w[i] & 0x08) kind |= 1 << i;
    const uint32_t type = kind == 1   ? FourCharCode("vtc1")
                          : kind == 2 ? FourCharCode("vtc2")
                                      : FourCharCode("ltc ");
    auto byteAt = [&](int k) { return static_cast<uint8_t>((w[k] >> 4) | (w[k + 2] & 0xF0)); };
    RObject<CTimeCodeMetadata> timeCode = new CTimeCodeMetadata(type);
    timeCode->SetTimeCode(byteAt(12), byteAt(8), byteAt(4), byteAt(0));
    const uint8_t user[4] = {byteAt(1), byteAt(5), byteAt(9), byteAt(13)};
    timeCode->SetUserGroupData(user);
    return SetElement(timeCode.ObjectPointer());
}

} // namespace Orvelle::Kiv
