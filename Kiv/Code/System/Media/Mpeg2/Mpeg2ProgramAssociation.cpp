#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Result.h"

namespace Orvelle::Kiv {

// ---- element

CMpeg2ProgramAssociationElement::CMpeg2ProgramAssociationElement(unsigned short programNumber,
                                                                 unsigned short pid)
    : CObject(0), programNumber(programNumber), pidWord(static_cast<unsigned short>(pid | 0xE000)) {}

CMpeg2ProgramAssociationElement::~CMpeg2ProgramAssociationElement() = default;

int CMpeg2ProgramAssociationElement::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadInt16(&programNumber);
    if (result < 0) return result;
    result = reader->ReadInt16(&pidWord);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2ProgramAssociationElement::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteInt16(programNumber);
    if (result < 0) return result;
    result = writer->WriteInt16(pidWord);
    return result < 0 ? result : RESULT_OK;
}

// ---- section

CMpeg2ProgramAssociationSection::CMpeg2ProgramAssociationSection()
    : elements(new CList<CMpeg2ProgramAssociationElement>()) {}

CMpeg2ProgramAssociationSection::~CMpeg2ProgramAssociationSection() {
    elements->Release();
}

int CMpeg2ProgramAssociationSection::GetSectionLength() const {
    return 9 + 4 * elements->GetCount();
}

void CMpeg2ProgramAssociationSection::SetVersionNumber(unsigned char number) {
    version = static_cast<unsigned char>((version & 0xC1) | (number & 0x1F) << 1);
}

void CMpeg2ProgramAssociationSection::SetCurrentNextIndicator(bool current) {
    version = static_cast<unsigned char>(current ? version | 1 : version & ~1);
}

int CMpeg2ProgramAssociationSection::AddElement(CMpeg2ProgramAssociationElement* element) {
    return elements->Add(element);
}

CMpeg2ProgramAssociationElement* CMpeg2ProgramAssociationSection::GetElement(unsigned short pid) const {
    for (int i = 0; i < elements->GetCount(); ++i) {
        CMpeg2ProgramAssociationElement* element = elements->Get(i);
        if (element != nullptr && element->GetProgramNumber() != 0 && element->GetPacketIdentifier() == pid)
            return element;
        ReleaseReference(element);
    }
    return nullptr;
}

int CMpeg2ProgramAssociationSection::GetElementCount() const {
    return elements->GetCount();
}

CMpeg2ProgramAssociationElement* CMpeg2ProgramAssociationSection::GetElementAt(int index) const {
    return elements->Get(index);
}

int CMpeg2ProgramAssociationSection::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2ProgramInformationStream> checked(new CMpeg2ProgramInformationStream(stream));
    CBinaryReader reader(checked, CBinary::BigEndian);
    int result = reader.ReadByte(&tableId);
    if (result < 0) return result;
    if (tableId != 0)
        Console::SystemLog(4, "CMpeg2ProgramAssociationSection::Read: incorrect table_id: %d\n", tableId);
    uint16_t word = 0;
    if ((result = reader.ReadInt16(&word)) < 0) return result;
    int left = word & 0x0FFF;
    if ((result = reader.ReadInt16(&transportStreamId)) < 0) return result;
    if ((result = reader.ReadByte(&version)) < 0) return result;
    if ((result = reader.ReadByte(&sectionNumber)) < 0) return result;
    if ((result = reader.ReadByte(&lastSectionNumber)) < 0) return result;
    left -= 5;
    while (left >= 5) {
        RObject<CMpeg2ProgramAssociationElement> element(new CMpeg2ProgramAssociationElement());
        if ((result = element->Read(&reader)) < 0) return result;
        elements->Add(element);
        left -= 4;
    }
    uint32_t crc = 0;
    if ((result = reader.ReadInt32(&crc)) < 0) return result;
    if (checked->GetCrc() != 0) {
        Console::SystemLog(4, "CMpeg2ProgramAssociationSection::Read: CRC verification failed\n");
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int CMpeg2ProgramAssociationSection::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2ProgramInformationStream> checked(new CMpeg2ProgramInformationStream(stream));
    CBinaryWriter writer(checked, CBinary::BigEndian);
    int result = writer.WriteByte(tableId);
    if (result < 0) return result;
    if ((result = writer.WriteInt16(static_cast<uint16_t>(GetSectionLength() | 0xB000))) < 0) return result;
    if ((result = writer.WriteInt16(transportStreamId)) < 0) return result;
    if ((result = writer.WriteByte(version)) < 0) return result;
    if ((result = writer.WriteByte(sectionNumber)) < 0) return result;
    if ((result = writer.WriteByte(lastSectionNumber)) < 0) return result;
    for (int i = 0; i < elements->GetCount(); ++i) {
        RObject<CMpeg2ProgramAssociationElement> element(elements->Get(i));
        if (element != nullptr && (result = element->Write(&writer)) < 0) return result;
    }
    if ((result = writer.WriteInt32(checked->GetCrc())) < 0) return result;
    return RESULT_OK;
}

// ---- table

CMpeg2ProgramAssociationTable::CMpeg2ProgramAssociationTable()
    : CMpeg2ProgramInformationTable(0), sections(new CList<CMpeg2ProgramAssociationSection>()) {}

CMpeg2ProgramAssociationTable::~CMpeg2ProgramAssociationTable() {
    sections->Release();
}

void CMpeg2ProgramAssociationTable::ResetSections() {
    sections->ResetCursor();
}

bool CMpeg2ProgramAssociationTable::NextSection() {
    return sections->MoveCursor();
}

CMpeg2ProgramAssociationSection* CMpeg2ProgramAssociationTable::GetSection() {
    return sections->GetCursor()->GetCurrent();
}

int CMpeg2ProgramAssociationTable::GetSectionCount() const {
    return sections->GetCount();
}

void CMpeg2ProgramAssociationTable::ClearSections() {
    sections->Clear();
}

int CMpeg2ProgramAssociationTable::AddSection(CMpeg2ProgramAssociationSection* section) {
    if (section == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CMpeg2ProgramAssociationSection> held(sections->Get(i));
        if (held == nullptr) continue;
        if (held->GetLastSectionNumber() != section->GetLastSectionNumber()) {
            // A table of another size starts afresh.
            sections->Clear();
            return sections->Add(section);
        }
        if (held->GetSectionNumber() == section->GetSectionNumber()) return sections->Set(i, section);
    }
    return sections->Add(section);
}

CMpeg2ProgramAssociationElement* CMpeg2ProgramAssociationTable::GetElement(unsigned short pid) {
    ResetSections();
    while (NextSection()) {
        RObject<CMpeg2ProgramAssociationSection> section(GetSection());
        if (section == nullptr) continue;
        CMpeg2ProgramAssociationElement* element = section->GetElement(pid);
        if (element != nullptr) return element;
    }
    return nullptr;
}

bool CMpeg2ProgramAssociationTable::IsComplete() const {
    const int count = sections->GetCount();
    if (count == 0 || count > 256) return false;
    bool seen[256] = {};
    for (int i = 0; i < count; ++i) {
        RObject<CMpeg2ProgramAssociationSection> section(sections->Get(i));
        if (section == nullptr || section->GetLastSectionNumber() != count - 1) return false;
        const int number = section->GetSectionNumber();
        if (number >= count || seen[number]) return false;
        seen[number] = true;
    }
    return true;
}

int CMpeg2ProgramAssociationTable::AssembleSection() {
    RObject<CStream> stream;
    int result = CMpeg2ProgramInformationTable::AssembleSection(stream);
    if (result < 0) return result;
    if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
    RObject<CMpeg2ProgramAssociationSection> section(new CMpeg2ProgramAssociationSection());
    if ((result = section->Read(stream)) < 0) return result;
    return AddSection(section);
}

int CMpeg2ProgramAssociationTable::Fragment(CMpeg2ProgramAssociationSection* section) {
    if (section == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(section->GetLength()));
    int result = section->Write(stream);
    if (result < 0) return result;
    if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
    return FragmentSection(stream);
}

int CMpeg2ProgramAssociationTable::Fragment() {
    ResetSections();
    while (NextSection()) {
        RObject<CMpeg2ProgramAssociationSection> section(GetSection());
        const int result = Fragment(section);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
