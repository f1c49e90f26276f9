#include "Media/Metadata/CEsiUserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CAncillaryMetadata.h"
#include "Media/Metadata/CAncillaryPacket.h"
#include "Media/Metadata/CAncillaryTypedPackets.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Ltc = FourCharCode("ltc ");
constexpr int WordBits = 22;

struct Kind {
    uint8_t id;
    uint32_t type;
};
constexpr Kind kKinds[] = {{0x01, FourCharCode("esvp")}, {0x02, FourCharCode("eshp")},
                           {0x03, FourCharCode("est1")}, {0x04, FourCharCode("est2")},
                           {0x05, FourCharCode("espo")}, {0x06, FourCharCode("esvi")},
                           {0x07, FourCharCode("esad")}, {0x08, FourCharCode("eshd")},
                           {0x80, FourCharCode("escf")}, {0xFF, FourCharCode("esud")}};

bool IsPacket(uint32_t type) {
    return type == FourCharCode("anc6") || type == FourCharCode("anc_") || type == FourCharCode("anca") ||
           type == FourCharCode("ancc");
}

std::string EsiTypeText(uint32_t type) {
    return std::string{char(type >> 24), char(type >> 16), char(type >> 8), char(type)};
}

// Bytes of the reader into a new array, checked against what it holds first.
int ReadArray(CBinaryReader* reader, int count, RObject<CByteArray>& out) {
    CByteArray* raw = nullptr;
    const int result = ByteReads::ReadNewArray(reader, count, raw);
    if (result < 0) return result;
    out = raw;
    return RESULT_OK;
}

} // namespace

// ---- sections

CEsiSection::CEsiSection(uint32_t typeId, uint8_t sectionId)
    : CMetadataElement(typeId), sectionId(sectionId) {}

CEsiSection* CEsiSection::Create(uint8_t sectionId) {
    for (const Kind& kind : kKinds) {
        if (kind.id != sectionId) continue;
        if (sectionId == 0x03 || sectionId == 0x04) return new CEsiTimeCodeSection(kind.type, sectionId);
        switch (sectionId) {
        case 0x01:
            return new CEsiVPhaseSection();
        case 0x02:
            return new CEsiHPhaseSection();
        case 0x05:
            return new CEsiPictureOrderSection();
        case 0x06:
            return new CEsiVideoIndexSection();
        case 0x07:
            return new CEsiAncillaryDataSection();
        case 0x08:
            return new CEsiHistoryDataSection();
        case 0x80:
            return new CEsiControlFlagsSection();
        default:
            return new CEsiUserDataSection();
        }
    }
    return nullptr;
}

CEsiSection* CEsiSection::CreateOfType(uint32_t typeId) {
    for (const Kind& kind : kKinds)
        if (kind.type == typeId) return Create(kind.id);
    return nullptr;
}

int CEsiSection::RemoveMarkers(CByteArray* marked, CByteArray*& payload) {
    if (marked == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBitStream> in(new CBitStream(marked));
    const int words = std::max(0, (in->GetLength() - 1) / (WordBits + 1));
    RObject<CBitStream> out(new CBitStream(std::max(words * WordBits, 8)));
    bool bit = false;
    int result = in->GetLength() > 0 ? in->Read(&bit) : RESULT_OK;
    if (result < 0) return result;
    if (in->GetLength() > 0 && !bit)
        Console::SystemLog(2, "CEsiSection::RemoveMarkers: missing start marker bit\n");
    while (in->GetLength() - in->GetPosition() >= WordBits + 1) {
        uint32_t word = 0;
        if ((result = in->Read(WordBits, &word)) < 0) return result;
        if ((result = out->Write(WordBits, word)) < 0) return result;
        if ((result = in->Read(&bit)) < 0) return result;
        if (!bit) Console::SystemLog(2, "CEsiSection::RemoveMarkers: missing payload marker bit\n");
    }
    payload = out->ToByteArray();
    return payload != nullptr ? RESULT_OK : RESULT_ERROR;
}

int CEsiSection::InsertMarkers(CByteArray* payload, int words, CByteArray*& marked) {
    if (payload == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CBitStream> in(new CBitStream(payload));
    RObject<CBitStream> out(new CBitStream(8 * MarkedLength(words)));
    int result = out->Write(true);
    for (int i = 0; i < words && result >= 0 && in->GetLength() - in->GetPosition() >= WordBits; ++i) {
        uint32_t word = 0;
        result = in->Read(WordBits, &word);
        if (result >= 0) result = out->Write(WordBits, word);
        if (result >= 0) result = out->Write(true);
    }
    while (result >= 0 && out->GetPosition() % 8 != 0)
        result = out->Write(false);
    if (result < 0) return result;
    RObject<CByteArray> written(out->ToByteArray());
    // Words the payload did not hold stay zero, so the length is always the count's.
    RObject<CByteArray> sized(new CByteArray(MarkedLength(words)));
    sized->Clear();
    memcpy(sized->GetData(), written->GetData(), std::min(written->length, sized->length));
    marked = sized.SafeAcquire();
    return RESULT_OK;
}

// ---- time code

CEsiTimeCodeSection::CEsiTimeCodeSection(uint32_t typeId, uint8_t sectionId)
    : CEsiSection(typeId, sectionId), timeCode(new CTimeCodeMetadata(Ltc)) {}

CEsiTimeCodeSection::CEsiTimeCodeSection(uint32_t typeId, uint8_t sectionId, CTimeCodeMetadata* element)
    : CEsiSection(typeId, sectionId), timeCode(AddReference(element)) {}

CEsiTimeCodeSection::~CEsiTimeCodeSection() {
    ReleaseReference(timeCode);
}

CMetadataElement* CEsiTimeCodeSection::GetElement() {
    return AddReference(static_cast<CMetadataElement*>(timeCode));
}

int CEsiTimeCodeSection::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CTimeCodeMetadata*>(element);
    if (value == nullptr || value->GetType() != Ltc) return RESULT_NOT_SUPPORTED;
    AddReference(value);
    ReleaseReference(timeCode);
    timeCode = value;
    return RESULT_OK;
}

int CEsiTimeCodeSection::GetLength() {
    return timeCode != nullptr ? timeCode->GetLength() : 0;
}

int CEsiTimeCodeSection::Read(CBinaryReader* reader, int count) {
    if (timeCode == nullptr) timeCode = new CTimeCodeMetadata(Ltc);
    return timeCode->Read(reader, count);
}

int CEsiTimeCodeSection::Write(CBinaryWriter* writer) {
    return timeCode != nullptr ? timeCode->Write(writer) : RESULT_OK;
}

int CEsiTimeCodeSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t time[4] = {}, user[4] = {};
    if (timeCode != nullptr) {
        timeCode->GetTimeCode(time[3], time[2], time[1], time[0]);
        timeCode->GetUserGroupData(user);
    }
    RObject<CBitStream> bits(new CBitStream(72));
    int result = bits->Write(8, time[0]);
    if (result >= 0) result = bits->Write(8, time[1]);
    if (result >= 0) result = bits->Write(true);
    if (result >= 0) result = bits->Write(8, time[2]);
    if (result >= 0) result = bits->Write(8, time[3]);
    if (result >= 0) result = bits->Write(true);
    if (result >= 0) result = bits->Write(16, static_cast<uint32_t>(user[0] << 8 | user[1]));
    if (result >= 0) result = bits->Write(true);
    if (result >= 0) result = bits->Write(16, static_cast<uint32_t>(user[2] << 8 | user[3]));
    if (result >= 0) result = bits->Write(true);
    if (result >= 0) result = bits->Write(4, 0);
    if (result < 0) return result;
    RObject<CByteArray> bytes(bits->ToByteArray());
    result = writer->WriteBytes(bytes->GetData(), 9);
    return result < 0 ? result : RESULT_OK;
}

int CEsiTimeCodeSection::ReadSection(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes;
    int result = ReadArray(reader, 9, bytes);
    if (result < 0) return result;
    RObject<CBitStream> bits(new CBitStream(bytes.ObjectPointer()));
    uint8_t time[4] = {}, user[4] = {};
    bool marker = false;
    result = bits->Read(8, &time[0]);
    if (result >= 0) result = bits->Read(8, &time[1]);
    if (result >= 0) result = bits->Read(&marker);
    if (result >= 0) result = bits->Read(8, &time[2]);
    if (result >= 0) result = bits->Read(8, &time[3]);
    if (result >= 0) result = bits->Read(&marker);
    if (result >= 0) result = bits->Read(8, &user[0]);
    if (result >= 0) result = bits->Read(8, &user[1]);
    if (result >= 0) result = bits->Read(&marker);
    if (result >= 0) result = bits->Read(8, &user[2]);
    if (result >= 0) result = bits->Read(8, &user[3]);
    if (result < 0) return result;
    if (timeCode == nullptr) timeCode = new CTimeCodeMetadata(Ltc);
    if ((result = timeCode->SetTimeCode(time[3], time[2], time[1], time[0])) < 0) return result;
    result = timeCode->SetUserGroupData(user);
    return result < 0 ? result : RESULT_OK;
}

// ---- ancillary data

CEsiAncillaryDataSection::CEsiAncillaryDataSection() : CEsiSection(FourCharCode("esad"), 0x07) {}

CEsiAncillaryDataSection::~CEsiAncillaryDataSection() {
    ReleaseReference(packet);
}

CMetadataElement* CEsiAncillaryDataSection::GetElement() {
    return AddReference(static_cast<CMetadataElement*>(packet));
}

int CEsiAncillaryDataSection::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CAncillaryPacket*>(element);
    if (value == nullptr || !IsPacket(value->GetType())) return RESULT_NOT_SUPPORTED;
    AddReference(value);
    ReleaseReference(packet);
    packet = value;
    return RESULT_OK;
}

int CEsiAncillaryDataSection::GetLength() {
    return packet != nullptr ? 8 + packet->GetLength() : 0;
}

int CEsiAncillaryDataSection::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    ReleaseReference(packet);
    packet = nullptr;
    uint32_t type = 0;
    int32_t length = 0;
    int result = reader->ReadFour(&type);
    if (result >= 0) result = reader->ReadInt32(&length);
    if (result < 0) return result;
    RObject<CAncillaryPacket> made;
    if (type == FourCharCode("anc6"))
        made = new CAncillaryC608Packet();
    else if (type == FourCharCode("anc_"))
        made = new CAncillaryDarkPacket();
    else if (type == FourCharCode("anca"))
        made = new CAncillaryAfdBarPacket();
    else if (type == FourCharCode("ancc"))
        made = new CAncillaryCdpPacket();
    if (made == nullptr) {
        Console::SystemLog(1, "CEsiAncillaryDataSection::Read: unsupported element type '%s'\n",
                           EsiTypeText(type).c_str());
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CByteArray> body;
    if ((result = ReadArray(reader, length, body)) < 0) return result;
    if ((result = made->Read(body.ObjectPointer())) < 0) return result;
    packet = made.SafeAcquire();
    return RESULT_OK;
}

int CEsiAncillaryDataSection::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (packet == nullptr) return RESULT_OK;
    int result = writer->WriteFour(packet->GetType());
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(packet->GetLength()));
    if (result >= 0) result = packet->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

int CEsiAncillaryDataSection::GetWordCount() const {
    return packet != nullptr ? (packet->GetDataCount() * 8 + 77) / WordBits : 0;
}

int CEsiAncillaryDataSection::GetSectionLength() {
    if (packet == nullptr) return 5;
    return MarkedLength(GetWordCount()) + 4;
}

int CEsiAncillaryDataSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (packet == nullptr) return RESULT_OK;
    const int words = GetWordCount();
    CByteArray* raw = nullptr;
    int result = packet->GetPacketFromAdf(raw);
    if (result < 0) return result;
    RObject<CByteArray> adf(raw);
    RObject<CByteArray> payload(new CByteArray((words * WordBits + 21) >> 3));
    payload->Clear();
    memcpy(payload->GetData(), adf->GetData(), std::min(adf->length, payload->length));
    CByteArray* markedRaw = nullptr;
    if ((result = InsertMarkers(payload.ObjectPointer(), words, markedRaw)) < 0) return result;
    RObject<CByteArray> marked(markedRaw);
    result = writer->WriteInt16(static_cast<uint16_t>(packet->GetLineNumber()));
    if (result >= 0) result = writer->WriteInt16(static_cast<uint16_t>(words));
    if (result >= 0) result = writer->WriteBytes(marked.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CEsiAncillaryDataSection::ReadSection(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t line = 0, words = 0;
    int result = reader->ReadInt16(&line);
    if (result >= 0) result = reader->ReadInt16(&words);
    if (result < 0) return result;
    RObject<CByteArray> marked;
    if ((result = ReadArray(reader, MarkedLength(words), marked)) < 0) return result;
    CByteArray* raw = nullptr;
    if ((result = RemoveMarkers(marked.ObjectPointer(), raw)) < 0) return result;
    RObject<CByteArray> adf(raw);
    CAncillaryPacket* made = nullptr;
    if ((result = CAncillaryPacket::CreateFromAdf(adf.ObjectPointer(), made)) < 0) return result;
    RObject<CAncillaryPacket> held(made);
    if ((result = held->SetLineNumber(line & 0x3FFF)) < 0) return result;
    ReleaseReference(packet);
    packet = held.SafeAcquire();
    return RESULT_OK;
}

// ---- values

int CEsiValueSection::GetPayload(CByteArray*& out) {
    RObject<CByteArray> array(new CByteArray(GetSectionLength()));
    RObject<CMemoryStream> stream(new CMemoryStream(array.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian));
    const int result = WriteSection(writer.ObjectPointer());
    if (result < 0) return result;
    out = array.SafeAcquire();
    return RESULT_OK;
}

int CEsiVPhaseSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteInt16(static_cast<uint16_t>(phase));
    return result < 0 ? result : RESULT_OK;
}

int CEsiVPhaseSection::ReadSection(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint16_t value = 0;
    const int result = reader->ReadInt16(&value);
    if (result < 0) return result;
    phase = static_cast<int16_t>(value);
    return RESULT_OK;
}

int CEsiByteSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteByte(value);
    return result < 0 ? result : RESULT_OK;
}

int CEsiByteSection::ReadSection(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->ReadByte(&value);
    return result < 0 ? result : RESULT_OK;
}

int CEsiPictureOrderSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(values[0]);
    if (result >= 0 && (values[0] & 0x80) != 0) result = writer->WriteByte(values[1]);
    return result < 0 ? result : RESULT_OK;
}

int CEsiPictureOrderSection::ReadSection(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&values[0]);
    if (result >= 0 && (values[0] & 0x80) != 0) result = reader->ReadByte(&values[1]);
    return result < 0 ? result : RESULT_OK;
}

CEsiWordsSection::~CEsiWordsSection() {
    ReleaseReference(bytes);
}

int CEsiWordsSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = WriteHeader(writer);
    RObject<CByteArray> payload(bytes != nullptr ? AddReference(bytes) : new CByteArray(0));
    CByteArray* raw = nullptr;
    if (result >= 0) result = InsertMarkers(payload.ObjectPointer(), words, raw);
    RObject<CByteArray> marked(raw);
    if (result >= 0) result = writer->WriteBytes(marked.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CEsiWordsSection::ReadSection(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadHeader(reader);
    if (result < 0) return result;
    RObject<CByteArray> marked;
    if ((result = ReadArray(reader, MarkedLength(words), marked)) < 0) return result;
    CByteArray* raw = nullptr;
    if ((result = RemoveMarkers(marked.ObjectPointer(), raw)) < 0) return result;
    ReleaseReference(bytes);
    bytes = raw;
    return RESULT_OK;
}

int CEsiVideoIndexSection::WriteHeader(CBinaryWriter* writer) {
    int result = writer->WriteInt16(index);
    if (result >= 0) result = writer->WriteByte(static_cast<uint8_t>(words));
    return result;
}

int CEsiVideoIndexSection::ReadHeader(CBinaryReader* reader) {
    uint8_t n = 0;
    int result = reader->ReadInt16(&index);
    if (result >= 0) result = reader->ReadByte(&n);
    words = n;
    return result;
}

int CEsiHistoryDataSection::WriteHeader(CBinaryWriter* writer) {
    return writer->WriteBytes(header, 3);
}

int CEsiHistoryDataSection::ReadHeader(CBinaryReader* reader) {
    // The first header byte carries a flag in bit 7 and the top bits of the
    // word count; the other two its lower bytes.
    const int result = reader->ReadBytes(header, 3);
    words = (header[0] & 0x7F) << 16 | header[1] << 8 | header[2];
    return result;
}

CEsiUserDataSection::~CEsiUserDataSection() {
    ReleaseReference(bytes);
}

int CEsiUserDataSection::GetSectionLength() {
    return bytes != nullptr ? bytes->length : 0;
}

int CEsiUserDataSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = bytes != nullptr ? writer->WriteBytes(bytes) : RESULT_OK;
    return result < 0 ? result : RESULT_OK;
}

int CEsiUserDataSection::ReadSection(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> rest;
    const int result = ReadArray(reader, std::max(count, 0), rest);
    if (result < 0) return result;
    ReleaseReference(bytes);
    bytes = rest.SafeAcquire();
    return RESULT_OK;
}

// ---- the element

CEsiUserData::CEsiUserData() : CMpeg2UserData(TypeId), sections(new CList<CEsiSection>()) {}

CEsiUserData::~CEsiUserData() {
    ReleaseReference(sections);
}

CEsiSection* CEsiUserData::GetSection(int index) const {
    return sections->Get(index);
}

int CEsiUserData::GetSectionCount() const {
    return sections->GetCount();
}

CList<CMetadataElement>* CEsiUserData::GetElements() {
    auto* list = new CList<CMetadataElement>();
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        RObject<CMetadataElement> element(section->GetElement());
        if (element != nullptr) list->Add(element.ObjectPointer());
    }
    return list;
}

int CEsiUserData::AddElement(CMetadataElement* element) {
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    if (element->GetType() == FourCharCode("anc ")) return RESULT_OK;
    auto* code = dynamic_cast<CTimeCodeMetadata*>(element);
    if (code == nullptr || code->GetType() != Ltc) return RESULT_NOT_SUPPORTED;
    RObject<CEsiSection> section(new CEsiTimeCodeSection(FourCharCode("est1"), 0x03, code));
    return sections->Add(section.ObjectPointer()) < 0 ? RESULT_ERROR : RESULT_OK;
}

bool CEsiUserData::RemoveElement(CMetadataElement* element) {
    if (element == nullptr) return false;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        RObject<CMetadataElement> held(section->GetElement());
        if (held.ObjectPointer() != element) continue;
        sections->Remove(i);
        return true;
    }
    return false;
}

int CEsiUserData::Insert(CMetadataElement* element) {
    if (element == nullptr) return RESULT_OK;
    if (element->GetType() == FourCharCode("anc ")) {
        RObject<CEsiAncillaryDataSection> section(new CEsiAncillaryDataSection());
        return section->SetElement(element);
    }
    if (element->GetType() != Ltc) return RESULT_OK;
    RObject<CEsiTimeCodeSection> section(new CEsiTimeCodeSection(FourCharCode("est1"), 0x03));
    const int result = section->SetElement(element);
    if (result < 0) return result;
    return sections->Add(section.ObjectPointer()) < 0 ? RESULT_ERROR : RESULT_OK;
}

int CEsiUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    const bool first = typeId == Ltc || typeId == FourCharCode("vtc1");
    const bool second = typeId == FourCharCode("vtc2");
    const bool packets = typeId == FourCharCode("anc ");
    if (!first && !second && !packets) return RESULT_OK;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        const uint32_t type = section->GetType();
        if ((first && type == FourCharCode("est1")) || (second && type == FourCharCode("est2"))) {
            out = section->GetElement();
            return RESULT_OK;
        }
        if (packets && type == FourCharCode("esad")) {
            RObject<CMetadataElement> packet(section->GetElement());
            if (packet == nullptr) continue;
            if (out == nullptr) out = new CAncillaryMetadata();
            const int result = out->AddElement(packet.ObjectPointer());
            if (result < 0) return result;
        }
    }
    return RESULT_OK;
}

int CEsiUserData::GetLength() {
    int length = 0;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        length += 8 + section->GetLength();
    }
    return length;
}

int CEsiUserData::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    sections->Clear();
    while (count > 0) {
        uint32_t type = 0;
        int32_t length = 0;
        int result = reader->ReadFour(&type);
        if (result >= 0) result = reader->ReadInt32(&length);
        if (result < 0) return result;
        if (length < 0) return RESULT_FORMAT_ERROR;
        count -= 8;
        RObject<CEsiSection> section(CEsiSection::CreateOfType(type));
        if (section == nullptr) return RESULT_NOT_SUPPORTED;
        // The record's length bounds the section whatever it reads.
        RObject<CByteArray> body;
        if ((result = ReadArray(reader, length, body)) < 0) return result;
        if ((result = section->Read(body.ObjectPointer())) < 0) return result;
        if (sections->Add(section.ObjectPointer()) < 0) return RESULT_ERROR;
        count -= length;
    }
    return RESULT_OK;
}

int CEsiUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        int result = writer->WriteFour(section->GetType());
        if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(section->GetLength()));
        if (result >= 0) result = section->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CEsiUserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    int size = 2;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        size += 1 + section->GetSectionLength();
    }
    RObject<CByteArray> bytes(new CByteArray(size));
    bytes->Clear();
    RObject<CMemoryStream> stream(new CMemoryStream(bytes.ObjectPointer()));
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian));
    int result = writer->WriteInt16(0x0001);
    for (int i = 0; i < sections->GetCount() && result >= 0; ++i) {
        RObject<CEsiSection> section = sections->Get(i);
        result = writer->WriteByte(section->GetSectionId());
        if (result >= 0) result = section->WriteSection(writer.ObjectPointer());
    }
    if (result < 0) return result;
    unit->SetUnitType(UserDataStartCode);
    result = unit->SetBuffer(bytes.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CEsiUserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr) bytes = new CByteArray(0);
    int left = bytes->length;
    RObject<CMemoryStream> stream(new CMemoryStream(bytes.ObjectPointer()));
    RObject<CBinaryReader> reader(new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian));
    uint16_t identifier = 0;
    int result = reader->ReadInt16(&identifier);
    if (result < 0) return result;
    if (identifier != 0x0001) {
        Console::SystemLog(1, "CEsiUserData::Detach: unsupported SMPTE ST328 identifier\n");
        return RESULT_NOT_SUPPORTED;
    }
    left -= 2;
    sections->Clear();
    while (left > 0) {
        uint8_t id = 0;
        if ((result = reader->ReadByte(&id)) < 0) return result;
        left -= 1;
        RObject<CEsiSection> section(CEsiSection::Create(id));
        if (section == nullptr) return RESULT_OK;
        if ((result = section->ReadSection(reader.ObjectPointer(), left)) < 0) return result;
        if (sections->Add(section.ObjectPointer()) < 0) return RESULT_ERROR;
        // What the section read, not the length it would write again: a packet
        // sent in more words than it needs would shift every section after it.
        left = bytes->length - static_cast<int>(reader->GetPosition());
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
