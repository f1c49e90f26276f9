#include "Media/Metadata/CCdpMetadata.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CChecksumStream.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/Metadata/CCdpSection.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint16_t CdpIdentifier = 0x9669;
constexpr int HeaderLength = 7;
constexpr int FooterLength = 4;

// The sections that go into a packet, in packet order: the first of each
// fixed kind, then every future section in list order.
std::vector<RObject<CCdpSection>> PacketOrder(const CList<CCdpSection>* sections) {
    const uint32_t fixed[3] = {FourCharCode("cdpt"), FourCharCode("cdp7"), FourCharCode("cdps")};
    std::vector<RObject<CCdpSection>> order;
    for (uint32_t type : fixed) {
        for (int k = 0; k < sections->GetCount(); ++k) {
            RObject<CCdpSection> section = sections->Get(k);
            if (section != nullptr && section->GetType() == type) {
                order.push_back(section);
                break;
            }
        }
    }
    for (int k = 0; k < sections->GetCount(); ++k) {
        RObject<CCdpSection> section = sections->Get(k);
        if (section != nullptr && section->GetType() == FourCharCode("cdp_")) order.push_back(section);
    }
    return order;
}

} // namespace

CCdpMetadata::CCdpMetadata()
    : COrderedMetadataElement(FourCharCode("cdp ")), sections(new CList<CCdpSection>()) {}

CCdpMetadata::~CCdpMetadata() {
    sections->Release();
}

int CCdpMetadata::GetFrameRateCode(double rate) {
    static const double nominal[8] = {23.976, 24.0, 25.0, 29.97, 30.0, 50.0, 59.94, 60.0};
    for (int k = 0; k < 8; ++k) {
        if (std::fabs(rate - nominal[k]) < 0.01) return k + 1;
    }
    return 0;
}

int CCdpMetadata::SetFrameRateCode(int code) {
    if (code < 1 || code > 8) return RESULT_ARGUMENT_OUT_OF_RANGE;
    frameRateCode = static_cast<uint8_t>(code);
    return RESULT_OK;
}

void CCdpMetadata::SetSequenceCount(uint16_t count) {
    headerSequence = count;
    footerSequence = count;
}

int CCdpMetadata::AddSection(CCdpSection* section) {
    if (section == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = sections->Add(section);
    return result < 0 ? result : RESULT_OK;
}

int CCdpMetadata::GetSectionCount() const {
    return sections->GetCount();
}

CCdpSection* CCdpMetadata::GetSection(int index) const {
    return sections->Get(index);
}

int CCdpMetadata::AddElement(CMetadataElement* element) {
    if (element == nullptr || element->GetType() != FourCharCode("c708")) return RESULT_NOT_SUPPORTED;
    RObject<CCdpSection> section = new CCdpC708Section();
    int result = section->SetElement(element);
    if (result < 0) return result;
    result = sections->Add(section.ObjectPointer());
    if (result < 0) return result;
    flags |= 0x42;
    return RESULT_OK;
}

bool CCdpMetadata::RemoveElement(CMetadataElement* element) {
    if (element == nullptr) return false;
    for (int k = 0; k < sections->GetCount(); ++k) {
        RObject<CCdpSection> section = sections->Get(k);
        RObject<CMetadataElement> held = section != nullptr ? section->GetElement() : nullptr;
        if (held.ObjectPointer() == element) return sections->Remove(k) >= 0;
    }
    return false;
}

CList<CMetadataElement>* CCdpMetadata::GetElements() {
    auto* list = new CList<CMetadataElement>();
    for (int k = 0; k < sections->GetCount(); ++k) {
        RObject<CCdpSection> section = sections->Get(k);
        RObject<CMetadataElement> held = section != nullptr ? section->GetElement() : nullptr;
        list->Add(held.ObjectPointer());
    }
    return list;
}

int CCdpMetadata::Insert(CMetadataElement*) {
    return RESULT_OK;
}

int CCdpMetadata::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (typeId != FourCharCode("c708")) return RESULT_OK;
    for (int k = 0; k < sections->GetCount(); ++k) {
        RObject<CCdpSection> section = sections->Get(k);
        if (section == nullptr || section->GetType() != FourCharCode("cdp7")) continue;
        CMetadataElement* held = section->GetElement();
        if (held != nullptr) {
            out = held;
            return RESULT_OK;
        }
    }
    return RESULT_OK;
}

int CCdpMetadata::GetDataCount() {
    int count = HeaderLength + FooterLength;
    for (const RObject<CCdpSection>& section : PacketOrder(sections))
        count += section->GetSectionLength();
    return count;
}

int CCdpMetadata::GetUserDataWords(CByteArray*& out) {
    const std::vector<RObject<CCdpSection>> order = PacketOrder(sections);
    int count = HeaderLength + FooterLength;
    for (const RObject<CCdpSection>& section : order)
        count += section->GetSectionLength();
    if (count > 255) {
        Console::SystemLog(1, "CCdpMetadata::Write: CDP length %ld > 255\n", static_cast<long>(count));
        return RESULT_ERROR;
    }
    RObject<CByteArray> bytes = new CByteArray(count);
    RObject<CMemoryStream> memory = new CMemoryStream(bytes.ObjectPointer());
    RObject<CChecksumStream> summed = new CChecksumStream(memory.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(summed.ObjectPointer(), CBinary::BigEndian);

    int result = writer->WriteInt16(CdpIdentifier);
    if (result >= 0) result = writer->WriteByte(static_cast<uint8_t>(count));
    if (result >= 0) result = writer->WriteByte(static_cast<uint8_t>((frameRateCode << 4) | 0x0F));
    if (result >= 0) result = writer->WriteByte(flags);
    if (result >= 0) result = writer->WriteInt16(headerSequence);
    if (result < 0) return result;
    for (const RObject<CCdpSection>& section : order) {
        result = section->WriteSection(writer.ObjectPointer());
        if (result < 0) return result;
    }
    result = writer->WriteByte(CCdpSection::FooterId);
    if (result >= 0) result = writer->WriteInt16(footerSequence);
    if (result < 0) return result;
    result = writer->WriteByte(static_cast<uint8_t>((256 - summed->checksum) & 0xFF));
    if (result < 0) return result;
    out = bytes.SafeAcquire();
    return RESULT_OK;
}

int CCdpMetadata::SetUserDataWords(CByteArray* words) {
    if (words == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMemoryStream> memory = new CMemoryStream(words);
    RObject<CChecksumStream> summed = new CChecksumStream(memory.ObjectPointer());
    RObject<CBinaryReader> reader = new CBinaryReader(summed.ObjectPointer(), CBinary::BigEndian);

    uint16_t identifier = 0;
    uint8_t length = 0;
    uint8_t rate = 0;
    int result = reader->ReadInt16(&identifier);
    if (result >= 0) result = reader->ReadByte(&length);
    if (result >= 0) result = reader->ReadByte(&rate);
    if (result >= 0) result = reader->ReadByte(&flags);
    if (result >= 0) result = reader->ReadInt16(&headerSequence);
    if (result < 0) return result;
    frameRateCode = static_cast<uint8_t>(rate >> 4);

    for (;;) {
        uint8_t id = 0;
        result = reader->ReadByte(&id);
        if (result < 0) return result;
        RObject<CCdpSection> section;
        if (id == CCdpSection::TimeCodeId) {
            if ((flags & 0x80) == 0)
                Console::SystemLog(2,
                                   "CCdpMetadata::Read: 'time_code_present' flag is inconsistent with "
                                   "section idenfier: %02x\n",
                                   id);
            section = new CCdpTimeCodeSection();
        } else if (id == CCdpSection::CcDataId) {
            if ((flags & 0x40) == 0)
                Console::SystemLog(2,
                                   "CCdpMetadata::Read: 'cc_data_present' flag is inconsistent with section "
                                   "idenfier: %02x\n",
                                   id);
            section = new CCdpC708Section();
        } else if (id == CCdpSection::ServiceInfoId) {
            if ((flags & 0x20) == 0)
                Console::SystemLog(2,
                                   "CCdpMetadata::Read: 'svcinfo_present' flag is inconsistent with section "
                                   "idenfier: %02x\n",
                                   id);
            section = new CCdpCcsdSection();
        } else if (id >= CCdpSection::FirstFutureId && id <= CCdpSection::LastFutureId) {
            section = new CCdpDarkSection(id);
        } else if (id == CCdpSection::FooterId) {
            uint8_t checksum = 0;
            result = reader->ReadInt16(&footerSequence);
            if (result >= 0) result = reader->ReadByte(&checksum);
            if (result < 0) return result;
            if (summed->checksum != 0)
                Console::SystemLog(2, "CCdpMetadata::Read: 'packet_checksum' is incorrect\n");
            return RESULT_OK;
        } else {
            Console::SystemLog(2, "CCdpMetadata::Read: 'future_section_id' is out of range: %02x\n", id);
            return RESULT_ERROR;
        }
        result = section->ReadSection(reader.ObjectPointer());
        if (result < 0) return result;
        sections->Add(section.ObjectPointer());
    }
}

int CCdpMetadata::GetLength() {
    int length = 6;
    for (int k = 0; k < sections->GetCount(); ++k) {
        RObject<CCdpSection> section = sections->Get(k);
        length += 8 + section->GetLength();
    }
    return length;
}

int CCdpMetadata::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = reader->ReadByte(&frameRateCode);
    if (result >= 0) result = reader->ReadInt16(&headerSequence);
    if (result >= 0) result = reader->ReadInt16(&footerSequence);
    if (result >= 0) result = reader->ReadByte(&flags);
    if (result < 0) return result;
    sections->Clear();
    count -= 6;
    while (count > 0) {
        // A section record that does not fit in what is left is not a record.
        if (count < 8) return RESULT_FORMAT_ERROR;
        uint32_t type = 0;
        uint32_t length = 0;
        result = reader->ReadFour(&type);
        if (result >= 0) result = reader->ReadInt32(&length);
        if (result < 0) return result;
        if (length > static_cast<uint32_t>(count - 8)) return RESULT_FORMAT_ERROR;
        RObject<CCdpSection> section = CCdpSection::New(type);
        if (section == nullptr) return RESULT_NOT_SUPPORTED;
        result = section->Read(reader, static_cast<int>(length));
        if (result < 0) return result;
        sections->Add(section.ObjectPointer());
        count -= static_cast<int>(length) + 8;
    }
    return RESULT_OK;
}

int CCdpMetadata::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(frameRateCode);
    if (result >= 0) result = writer->WriteInt16(headerSequence);
    if (result >= 0) result = writer->WriteInt16(footerSequence);
    if (result >= 0) result = writer->WriteByte(flags);
    if (result < 0) return result;
    for (int k = 0; k < sections->GetCount(); ++k) {
        RObject<CCdpSection> section = sections->Get(k);
        result = writer->WriteFour(section->GetType());
        if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(section->GetLength()));
        if (result >= 0) result = section->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
