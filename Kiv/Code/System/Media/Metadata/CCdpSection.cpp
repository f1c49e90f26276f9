#include "Media/Metadata/CCdpSection.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CC708Metadata.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

// Passes over count bytes, so a record body always ends where its length says.
int Skip(CBinaryReader* reader, int count) {
    unsigned char scratch[64];
    while (count > 0) {
        const int step = count < 64 ? count : 64;
        const int result = reader->ReadBytes(scratch, step);
        if (result < 0) return result;
        count -= step;
    }
    return RESULT_OK;
}

int WriteArray(CBinaryWriter* writer, CByteArray* bytes) {
    if (bytes == nullptr || bytes->length == 0) return RESULT_OK;
    const int result = writer->WriteBytes(bytes);
    return result < 0 ? result : RESULT_OK;
}

} // namespace

CCdpSection::CCdpSection(uint32_t typeId) : CObject(typeId) {}

CMetadataElement* CCdpSection::GetElement() {
    return nullptr;
}

int CCdpSection::SetElement(CMetadataElement*) {
    return RESULT_OK;
}

CCdpSection* CCdpSection::New(uint32_t typeId) {
    switch (typeId) {
    case FourCharCode("cdpt"):
        return new CCdpTimeCodeSection();
    case FourCharCode("cdp7"):
        return new CCdpC708Section();
    case FourCharCode("cdps"):
        return new CCdpCcsdSection();
    case FourCharCode("cdp_"):
        return new CCdpDarkSection();
    default:
        return nullptr;
    }
}

// Time code.

CCdpTimeCodeSection::CCdpTimeCodeSection() : CCdpSection(FourCharCode("cdpt")) {}

void CCdpTimeCodeSection::GetTimeCode(uint8_t (&bytes)[4]) const {
    for (int k = 0; k < 4; ++k)
        bytes[k] = timeCode[k];
}

void CCdpTimeCodeSection::SetTimeCode(const uint8_t (&bytes)[4]) {
    for (int k = 0; k < 4; ++k)
        timeCode[k] = bytes[k];
}

int CCdpTimeCodeSection::ReadSection(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = reader->ReadBytes(timeCode, 4);
    return result < 0 ? result : RESULT_OK;
}

int CCdpTimeCodeSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(TimeCodeId);
    if (result < 0) return result;
    result = writer->WriteBytes(timeCode, 4);
    return result < 0 ? result : RESULT_OK;
}

int CCdpTimeCodeSection::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 4) return RESULT_FORMAT_ERROR;
    const int result = ReadSection(reader);
    return result < 0 ? result : Skip(reader, count - 4);
}

int CCdpTimeCodeSection::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = writer->WriteBytes(timeCode, 4);
    return result < 0 ? result : RESULT_OK;
}

// cc_data.

CCdpC708Section::CCdpC708Section() : CCdpSection(FourCharCode("cdp7")) {}

CCdpC708Section::~CCdpC708Section() {
    ReleaseReference(element);
}

CMetadataElement* CCdpC708Section::GetElement() {
    return AddReference(static_cast<CMetadataElement*>(element));
}

int CCdpC708Section::SetElement(CMetadataElement* value) {
    auto* block = dynamic_cast<CC708Metadata*>(value);
    if (block == nullptr || value->GetType() != FourCharCode("c708")) return RESULT_NOT_SUPPORTED;
    AddReference(block);
    ReleaseReference(element);
    element = block;
    return RESULT_OK;
}

int CCdpC708Section::CaptionCount() const {
    return element != nullptr ? element->GetCaptionCount() : 0;
}

int CCdpC708Section::GetSectionLength() {
    return CaptionCount() * 3 + 2;
}

int CCdpC708Section::ReadSection(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t countByte = 0;
    int result = reader->ReadByte(&countByte);
    if (result < 0) return result;
    if (element == nullptr) element = new CC708Metadata();
    element->ClearCaptions();
    for (int k = 0; k < (countByte & 0x1F); ++k) {
        RObject<CC708Caption> caption = new CC708Caption();
        result = caption->Read(reader);
        if (result < 0) return result;
        result = element->AddCaption(caption.ObjectPointer());
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CCdpC708Section::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    const int count = CaptionCount();
    int result = writer->WriteByte(CcDataId);
    if (result < 0) return result;
    // A block never holds more than 31 triplets, so the count fits its five bits.
    result = writer->WriteByte(static_cast<uint8_t>((count & 0x1F) | 0xE0));
    if (result < 0) return result;
    for (int k = 0; k < count; ++k) {
        RObject<CC708Caption> caption = element->GetCaption(k);
        result = caption->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CCdpC708Section::GetLength() {
    return element != nullptr ? 8 + element->GetLength() : 0;
}

int CCdpC708Section::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    // A section without a block writes an empty record.
    if (count == 0) {
        ReleaseReference(element);
        element = nullptr;
        return RESULT_OK;
    }
    if (count < 8) return RESULT_NOT_SUPPORTED;
    uint32_t type = 0;
    uint32_t length = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    if (type != FourCharCode("c708")) return RESULT_NOT_SUPPORTED;
    result = reader->ReadInt32(&length);
    if (result < 0) return result;
    if (length > static_cast<uint32_t>(count - 8)) return RESULT_FORMAT_ERROR;
    CByteArray* raw = nullptr;
    result = ByteReads::ReadNewArray(reader, static_cast<int>(length), raw);
    if (result < 0) return result;
    RObject<CByteArray> body = raw;
    RObject<CC708Metadata> block = new CC708Metadata();
    result = block->CMetadataElement::Read(body.ObjectPointer());
    if (result < 0) return result;
    result = SetElement(block.ObjectPointer());
    if (result < 0) return result;
    return Skip(reader, count - 8 - static_cast<int>(length));
}

int CCdpC708Section::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (element == nullptr) return RESULT_OK;
    int result = writer->WriteFour(element->GetType());
    if (result < 0) return result;
    result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()));
    if (result < 0) return result;
    return element->Write(writer);
}

// Service information.

CCdpCcsdSection::CCdpCcsdSection() : CCdpSection(FourCharCode("cdps")) {}

CCdpCcsdSection::~CCdpCcsdSection() {
    ReleaseReference(content);
}

CByteArray* CCdpCcsdSection::GetContent() const {
    return AddReference(content);
}

int CCdpCcsdSection::SetContent(CByteArray* value) {
    if (value != nullptr) {
        if (value->length < 1 || value->length != (value->GetData()[0] & 0x0F) * 7 + 1)
            return RESULT_FORMAT_ERROR;
    }
    AddReference(value);
    ReleaseReference(content);
    content = value;
    return RESULT_OK;
}

int CCdpCcsdSection::GetSectionLength() {
    // An empty section still writes its information byte (no services).
    return content != nullptr ? content->length + 1 : 2;
}

int CCdpCcsdSection::ReadSection(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t info = 0;
    int result = reader->ReadByte(&info);
    if (result < 0) return result;
    const int count = (info & 0x0F) * 7;
    RObject<CByteArray> bytes = new CByteArray(count + 1);
    bytes->GetData()[0] = info;
    if (count > 0) {
        result = reader->ReadBytes(bytes->GetData() + 1, count);
        if (result < 0) return result;
    }
    ReleaseReference(content);
    content = bytes.SafeAcquire();
    return RESULT_OK;
}

int CCdpCcsdSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(ServiceInfoId);
    if (result < 0) return result;
    if (content == nullptr) {
        result = writer->WriteByte(0);
        return result < 0 ? result : RESULT_OK;
    }
    return WriteArray(writer, content);
}

int CCdpCcsdSection::GetLength() {
    return content != nullptr ? content->length : 0;
}

int CCdpCcsdSection::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    CByteArray* raw = nullptr;
    int result = ByteReads::ReadNewArray(reader, count, raw);
    if (result < 0) return result;
    RObject<CByteArray> bytes = raw;
    return SetContent(count > 0 ? bytes.ObjectPointer() : nullptr);
}

int CCdpCcsdSection::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    return WriteArray(writer, content);
}

// Future sections.

CCdpDarkSection::CCdpDarkSection(uint8_t id) : CCdpSection(FourCharCode("cdp_")), sectionId(id) {}

CCdpDarkSection::~CCdpDarkSection() {
    ReleaseReference(bytes);
}

CByteArray* CCdpDarkSection::GetBytes() const {
    return AddReference(bytes);
}

int CCdpDarkSection::SetBytes(CByteArray* value) {
    if (value != nullptr && value->length > 255) return RESULT_ARGUMENT_OUT_OF_RANGE;
    AddReference(value);
    ReleaseReference(bytes);
    bytes = value;
    return RESULT_OK;
}

int CCdpDarkSection::GetSectionLength() {
    return (bytes != nullptr ? bytes->length : 0) + 2;
}

int CCdpDarkSection::ReadSection(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint8_t length = 0;
    int result = reader->ReadByte(&length);
    if (result < 0) return result;
    CByteArray* raw = nullptr;
    result = ByteReads::ReadNewArray(reader, length, raw);
    if (result < 0) return result;
    RObject<CByteArray> read = raw;
    return SetBytes(read.ObjectPointer());
}

int CCdpDarkSection::WriteSection(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(sectionId);
    if (result < 0) return result;
    result = writer->WriteByte(static_cast<uint8_t>(bytes != nullptr ? bytes->length : 0));
    if (result < 0) return result;
    return WriteArray(writer, bytes);
}

int CCdpDarkSection::GetLength() {
    return GetSectionLength();
}

int CCdpDarkSection::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (count < 2 || count - 2 > 255) return RESULT_FORMAT_ERROR;
    uint8_t id = 0;
    uint8_t length = 0;
    int result = reader->ReadByte(&id);
    if (result < 0) return result;
    result = reader->ReadByte(&length);
    if (result < 0) return result;
    // Another id would end or break the packet when written back.
    if (id < FirstFutureId || id > LastFutureId) return RESULT_FORMAT_ERROR;
    CByteArray* raw = nullptr;
    result = ByteReads::ReadNewArray(reader, count - 2, raw);
    if (result < 0) return result;
    RObject<CByteArray> read = raw;
    sectionId = id;
    return SetBytes(read.ObjectPointer());
}

int CCdpDarkSection::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteByte(sectionId);
    if (result < 0) return result;
    result = writer->WriteByte(static_cast<uint8_t>(bytes != nullptr ? bytes->length : 0));
    if (result < 0) return result;
    return WriteArray(writer, bytes);
}

} // namespace Orvelle::Kiv
