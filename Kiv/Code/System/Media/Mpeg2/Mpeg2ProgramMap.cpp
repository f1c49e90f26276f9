#include "Media/Mpeg2/Mpeg2ProgramMap.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "Console.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "RObject.h"
#include "Result.h"

#include <vector>

namespace Orvelle::Kiv {

namespace {

// Reads descriptors while count bytes of the loop are left. Each is parsed
// from its own bytes: one that does not parse as its tag says is passed over,
// so the stream it describes stays readable without it, and one whose length
// runs past the loop ends the loop there. The reader (which may not seek: a
// section's bytes pass its CRC) stands at the end of the loop afterwards.
int ReadDescriptors(CBinaryReader* reader, int count, CList<CMpeg2ProgramDescriptor>* list,
                    const char* owner) {
    int left = count;
    std::vector<unsigned char> bytes;
    while (left > 0) {
        uint8_t header[2] = {0, 0};
        int result = reader->ReadBytes(header, left < 2 ? left : 2);
        if (result < 0) return result;
        if (left < 2 || 2 + header[1] > left) {
            Console::SystemLog(2, "%s: descriptor 0x%02x overruns its loop (%d bytes, %d left): loop cut\n",
                               owner, header[0], left < 2 ? 2 : 2 + header[1], left);
            if (left <= 2) return RESULT_OK;
            bytes.resize(static_cast<size_t>(left - 2));
            result = reader->ReadBytes(bytes.data(), left - 2);
            return result < 0 ? result : RESULT_OK;
        }
        bytes.assign({header[0], header[1]});
        bytes.resize(2u + header[1]);
        if (header[1] > 0 && (result = reader->ReadBytes(bytes.data() + 2, header[1])) < 0) return result;
        left -= 2 + header[1];
        RObject<CMemoryStream> own(new CMemoryStream(static_cast<int>(bytes.size()), bytes.data()));
        CBinaryReader parse(own, CBinary::BigEndian);
        CMpeg2ProgramDescriptor* descriptor = nullptr;
        result = CMpeg2ProgramDescriptor::Read(&parse, descriptor);
        RObject<CMpeg2ProgramDescriptor> held(descriptor);
        if (result < 0 || descriptor == nullptr) {
            Console::SystemLog(2, "%s: descriptor 0x%02x of %d bytes does not parse: passed over\n", owner,
                               header[0], header[1]);
            continue;
        }
        list->Add(descriptor);
    }
    return RESULT_OK;
}

unsigned short SumLengths(CList<CMpeg2ProgramDescriptor>* list) {
    int sum = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpeg2ProgramDescriptor> descriptor(list->Get(i));
        if (descriptor != nullptr) sum += descriptor->GetLength();
    }
    return static_cast<unsigned short>(sum);
}

CMpeg2ProgramDescriptor* FindTag(CList<CMpeg2ProgramDescriptor>* list, unsigned char tag) {
    for (int i = 0; i < list->GetCount(); ++i) {
        CMpeg2ProgramDescriptor* descriptor = list->Get(i);
        if (descriptor != nullptr && descriptor->GetDescriptorTag() == tag) return descriptor;
        ReleaseReference(descriptor);
    }
    return nullptr;
}

int WriteDescriptors(CBinaryWriter* writer, CList<CMpeg2ProgramDescriptor>* list) {
    for (int i = 0; i < list->GetCount(); ++i) {
        RObject<CMpeg2ProgramDescriptor> descriptor(list->Get(i));
        if (descriptor == nullptr) continue;
        const int result = descriptor->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace

// ---- entry

CMpeg2ProgramMapElement::CMpeg2ProgramMapElement()
    : CObject(0), descriptors(new CList<CMpeg2ProgramDescriptor>()) {}

CMpeg2ProgramMapElement::~CMpeg2ProgramMapElement() {
    descriptors->Release();
}

void CMpeg2ProgramMapElement::ResetDescriptors() {
    descriptors->ResetCursor();
}

bool CMpeg2ProgramMapElement::MoveNextDescriptor() {
    return descriptors->MoveCursor();
}

int CMpeg2ProgramMapElement::GetCurrentDescriptor(CMpeg2ProgramDescriptor*& descriptor) {
    return descriptors->GetCursor()->GetCurrent(&descriptor);
}

CMpeg2ProgramDescriptor* CMpeg2ProgramMapElement::GetDescriptor(unsigned char tag) const {
    return FindTag(descriptors, tag);
}

int CMpeg2ProgramMapElement::AddDescriptor(CMpeg2ProgramDescriptor* descriptor) {
    return descriptors->Add(descriptor);
}

unsigned short CMpeg2ProgramMapElement::GetDescriptorLength() const {
    return SumLengths(descriptors);
}

int CMpeg2ProgramMapElement::Read(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&streamType);
    if (result < 0) return result;
    if ((result = reader->ReadInt16(&pidWord)) < 0) return result;
    uint16_t infoLength = 0;
    if ((result = reader->ReadInt16(&infoLength)) < 0) return result;
    return ReadDescriptors(reader, infoLength & 0x3FF, descriptors, "CMpeg2ProgramMapElement::Read");
}

int CMpeg2ProgramMapElement::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(streamType);
    if (result < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(pidWord | 0xE000))) < 0) return result;
    if ((result = writer->WriteInt16(static_cast<uint16_t>(GetDescriptorLength() | 0xF000))) < 0)
        return result;
    return WriteDescriptors(writer, descriptors);
}

// ---- section

CMpeg2ProgramMapSection::CMpeg2ProgramMapSection(unsigned short programNumber)
    : programNumber(programNumber), descriptors(new CList<CMpeg2ProgramDescriptor>()),
      elements(new CList<CMpeg2ProgramMapElement>()) {}

CMpeg2ProgramMapSection::~CMpeg2ProgramMapSection() {
    descriptors->Release();
    elements->Release();
}

void CMpeg2ProgramMapSection::SetVersionNumber(unsigned char number) {
    version = static_cast<unsigned char>((version & 0xC1) | (number & 0x1F) << 1);
}

void CMpeg2ProgramMapSection::SetCurrentNextIndicator(bool current) {
    version = static_cast<unsigned char>(current ? version | 1 : version & ~1);
}

unsigned short CMpeg2ProgramMapSection::GetDescriptorLength() const {
    return SumLengths(descriptors);
}

int CMpeg2ProgramMapSection::GetElementLength() const {
    int sum = 0;
    for (int i = 0; i < elements->GetCount(); ++i) {
        RObject<CMpeg2ProgramMapElement> element(elements->Get(i));
        if (element != nullptr) sum += 5 + element->GetDescriptorLength();
    }
    return sum;
}

int CMpeg2ProgramMapSection::GetLength() {
    return 13 + GetDescriptorLength() + GetElementLength() + 3;
}

int CMpeg2ProgramMapSection::AddDescriptor(CMpeg2ProgramDescriptor* descriptor) {
    return descriptors->Add(descriptor);
}

CMpeg2ProgramDescriptor* CMpeg2ProgramMapSection::GetDescriptor(unsigned char tag) const {
    return FindTag(descriptors, tag);
}

void CMpeg2ProgramMapSection::ResetElements() {
    elements->ResetCursor();
}

bool CMpeg2ProgramMapSection::NextElement() {
    return elements->MoveCursor();
}

CMpeg2ProgramMapElement* CMpeg2ProgramMapSection::GetElement() {
    return elements->GetCursor()->GetCurrent();
}

int CMpeg2ProgramMapSection::GetElementCount() const {
    return elements->GetCount();
}

int CMpeg2ProgramMapSection::AddElement(RObject<CMpeg2ProgramMapElement>& element) {
    element = new CMpeg2ProgramMapElement();
    return elements->Add(element);
}

int CMpeg2ProgramMapSection::Read(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2ProgramInformationStream> checked(new CMpeg2ProgramInformationStream(stream));
    CBinaryReader reader(checked, CBinary::BigEndian);
    uint8_t id = 0;
    int result = reader.ReadByte(&id);
    if (result < 0) return result;
    if (id != 2) {
        // Not a program map section: kept as constructed, under its program number.
        Console::SystemLog(4, "CMpeg2ProgramMapSection::Read: incorrect table_id: %d\n", id);
        return RESULT_OK;
    }
    tableId = id;
    uint16_t word = 0;
    if ((result = reader.ReadInt16(&word)) < 0) return result;
    const int sectionLength = word & 0x0FFF;
    if ((result = reader.ReadInt16(&programNumber)) < 0) return result;
    if ((result = reader.ReadByte(&version)) < 0) return result;
    if ((result = reader.ReadByte(&sectionNumber)) < 0) return result;
    if ((result = reader.ReadByte(&lastSectionNumber)) < 0) return result;
    if ((result = reader.ReadInt16(&pcrPidWord)) < 0) return result;
    if ((result = reader.ReadInt16(&word)) < 0) return result;
    const int infoLength = word & 0x0FFF;
    if (9 + infoLength > sectionLength) {
        Console::SystemLog(
            1, "CMpeg2ProgramMapSection::Read: program_info_length %d exceeds section_length %d\n",
            infoLength, sectionLength);
        return RESULT_FORMAT_ERROR;
    }
    int left = sectionLength - 9 - infoLength;
    if ((result = ReadDescriptors(&reader, infoLength, descriptors, "CMpeg2ProgramMapSection::Read")) < 0)
        return result;
    while (left > 4) {
        RObject<CMpeg2ProgramMapElement> element(new CMpeg2ProgramMapElement());
        const int64_t before = reader.GetPosition();
        if ((result = element->Read(&reader)) < 0) return result;
        elements->Add(element);
        const int used = static_cast<int>(reader.GetPosition() - before);
        if (used > left - 4) {
            Console::SystemLog(1, "CMpeg2ProgramMapSection::Read: stream entry overruns the section\n");
            return RESULT_FORMAT_ERROR;
        }
        left -= used;
    }
    uint32_t crc = 0;
    if ((result = reader.ReadInt32(&crc)) < 0) return result;
    if (checked->GetCrc() != 0) {
        Console::SystemLog(4, "CMpeg2ProgramMapSection::Read: CRC verification failed\n");
        return RESULT_ERROR;
    }
    return RESULT_OK;
}

int CMpeg2ProgramMapSection::Write(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMpeg2ProgramInformationStream> checked(new CMpeg2ProgramInformationStream(stream));
    CBinaryWriter writer(checked, CBinary::BigEndian);
    const int sectionLength = GetLength() - 3;
    int result = writer.WriteByte(tableId);
    if (result < 0) return result;
    if ((result = writer.WriteInt16(static_cast<uint16_t>(sectionLength | 0xB000))) < 0) return result;
    if ((result = writer.WriteInt16(programNumber)) < 0) return result;
    if ((result = writer.WriteByte(version)) < 0) return result;
    if ((result = writer.WriteByte(sectionNumber)) < 0) return result;
    if ((result = writer.WriteByte(lastSectionNumber)) < 0) return result;
    if ((result = writer.WriteInt16(pcrPidWord)) < 0) return result;
    if ((result = writer.WriteInt16(static_cast<uint16_t>(GetDescriptorLength() | 0xF000))) < 0)
        return result;
    if ((result = WriteDescriptors(&writer, descriptors)) < 0) return result;
    for (int i = 0; i < elements->GetCount(); ++i) {
        RObject<CMpeg2ProgramMapElement> element(elements->Get(i));
        if (element != nullptr && (result = element->Write(&writer)) < 0) return result;
    }
    if ((result = writer.WriteInt32(checked->GetCrc())) < 0) return result;
    return RESULT_OK;
}

// ---- table

CMpeg2ProgramMapTable::CMpeg2ProgramMapTable(unsigned short pid)
    : CMpeg2ProgramInformationTable(pid), sections(new CList<CMpeg2ProgramMapSection>()) {}

CMpeg2ProgramMapTable::~CMpeg2ProgramMapTable() {
    sections->Release();
}

void CMpeg2ProgramMapTable::ResetSections() {
    sections->ResetCursor();
}

bool CMpeg2ProgramMapTable::NextSection() {
    return sections->MoveCursor();
}

CMpeg2ProgramMapSection* CMpeg2ProgramMapTable::GetSection() {
    return sections->GetCursor()->GetCurrent();
}

int CMpeg2ProgramMapTable::GetSectionCount() const {
    return sections->GetCount();
}

void CMpeg2ProgramMapTable::ClearSections() {
    sections->Clear();
}

int CMpeg2ProgramMapTable::AddSection(CMpeg2ProgramMapSection* section) {
    if (section == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CMpeg2ProgramMapSection> held(sections->Get(i));
        if (held != nullptr && held->GetProgramNumber() == section->GetProgramNumber())
            return sections->Set(i, section);
    }
    return sections->Add(section);
}

bool CMpeg2ProgramMapTable::ContainsProgram(unsigned short programNumber) const {
    for (int i = 0; i < sections->GetCount(); ++i) {
        RObject<CMpeg2ProgramMapSection> held(sections->Get(i));
        if (held != nullptr && held->GetProgramNumber() == programNumber) return true;
    }
    return false;
}

int CMpeg2ProgramMapTable::AssembleSection() {
    RObject<CStream> stream;
    int result = CMpeg2ProgramInformationTable::AssembleSection(stream);
    if (result < 0) return result;
    if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
    RObject<CMpeg2ProgramMapSection> section(new CMpeg2ProgramMapSection(0));
    if ((result = section->Read(stream)) < 0) return result;
    return AddSection(section);
}

int CMpeg2ProgramMapTable::Fragment(CMpeg2ProgramMapSection* section) {
    if (section == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> stream(new CMemoryStream(section->GetLength()));
    int result = section->Write(stream);
    if (result < 0) return result;
    if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
    return FragmentSection(stream);
}

int CMpeg2ProgramMapTable::Fragment() {
    ResetSections();
    while (NextSection()) {
        RObject<CMpeg2ProgramMapSection> section(GetSection());
        const int result = Fragment(section);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
