#include "Media/Metadata/CA53UserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/ByteReads.h"
#include "Media/Metadata/CAfdMetadata.h"
#include "Media/Metadata/CBarMetadata.h"
#include "Media/Metadata/CC708Metadata.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Ga94 = FourCharCode("GA94");
constexpr uint32_t Dtg1 = FourCharCode("DTG1");
constexpr uint8_t AfdPresent = 0x41;
constexpr uint8_t AfdAbsent = 0x01;

// Replaces held with element (a reference added); the old one is released.
template <typename T> void Hold(T*& held, T* element) {
    T* added = AddReference(element);
    ReleaseReference(held);
    held = added;
}

// Writes an element as a record: type id, length, body.
int WriteRecord(CBinaryWriter* writer, CMetadataElement* element) {
    int result = writer->WriteFour(element->GetType());
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(element->GetLength()))) < 0) return result;
    result = element->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

// Reads a record's head; the type must be the one expected.
int ReadRecordHead(CBinaryReader* reader, uint32_t expected, int32_t& length) {
    uint32_t type = 0;
    int result = reader->ReadFour(&type);
    if (result < 0) return result;
    if (type != expected) return RESULT_NOT_SUPPORTED;
    return reader->ReadInt32(&length);
}

// "GA94" and its type code; logs under the class name on a mismatch.
int ReadGa94Head(CBinaryReader* reader, uint8_t expectedCode, const char* className) {
    uint32_t identifier = 0;
    int result = reader->ReadFour(&identifier);
    if (result < 0) return result;
    if (identifier != Ga94) {
        Console::SystemLog(1, "%s::ReadUserData: expected 'GA94'\n", className);
        return RESULT_ERROR;
    }
    uint8_t code = 0;
    if ((result = reader->ReadByte(&code)) < 0) return result;
    if (code != expectedCode) {
        Console::SystemLog(1, "%s::ReadUserData: incorrect type code %d, expected %d\n", className, code,
                           expectedCode);
        return RESULT_NOT_SUPPORTED;
    }
    return RESULT_OK;
}

} // namespace

// ---- common

CA53UserData::CA53UserData(uint32_t typeId) : CMpeg2UserData(typeId) {}

int CA53UserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = GetUserDataLength();
    if (length < 0) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> bytes = new CByteArray(length);
    bytes->Clear();
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian);
    int result = WriteUserData(writer.ObjectPointer());
    if (result < 0) return result;
    unit->SetUnitType(UserDataStartCode);
    result = unit->SetBuffer(bytes.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CA53UserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr) bytes = new CByteArray(0);
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryReader> reader = new CBinaryReader(stream.ObjectPointer(), CBinary::BigEndian);
    const int result = ReadUserData(reader.ObjectPointer(), bytes->length);
    return result < 0 ? result : RESULT_OK;
}

// ---- captions

CA53C708UserData::CA53C708UserData() : CA53UserData(FourCharCode("a53c")), block(new CC708Metadata()) {}

CA53C708UserData::~CA53C708UserData() {
    ReleaseReference(block);
}

CMetadataElement* CA53C708UserData::GetElement() {
    return AddReference(block);
}

int CA53C708UserData::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CC708Metadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("c708")) return RESULT_NOT_SUPPORTED;
    Hold(block, value);
    return RESULT_OK;
}

int CA53C708UserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (block != nullptr && block->GetType() == typeId) out = AddReference(block);
    return RESULT_OK;
}

int CA53C708UserData::Merge(CMetadataElement* other) {
    auto* captions = dynamic_cast<CA53C708UserData*>(other);
    if (captions == nullptr || captions->GetType() != GetType()) return RESULT_TYPE_MISMATCH;
    return Merge(captions);
}

int CA53C708UserData::Merge(CA53C708UserData* other) {
    if (other == nullptr) return RESULT_ARGUMENT_NULL;
    const int result = block->Merge(other->block);
    return result < 0 ? result : RESULT_OK;
}

int CA53C708UserData::GetLength() {
    return 8 + block->GetLength();
}

int CA53C708UserData::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t length = 0;
    int result = ReadRecordHead(reader, block->GetType(), length);
    if (result < 0) return result;
    result = block->Read(reader, length);
    return result < 0 ? result : RESULT_OK;
}

int CA53C708UserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    return WriteRecord(writer, block);
}

int CA53C708UserData::GetUserDataLength() {
    return block->GetLength() + 6;
}

int CA53C708UserData::ReadUserData(CBinaryReader* reader, int length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadGa94Head(reader, TypeCode, "CA53C708UserData");
    if (result < 0) return result;
    // The closing marker byte is left unread.
    result = block->Read(reader, length - 5);
    return result < 0 ? result : RESULT_OK;
}

int CA53C708UserData::WriteUserData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteFour(Ga94);
    if (result < 0) return result;
    if ((result = writer->WriteByte(TypeCode)) < 0) return result;
    if ((result = block->Write(writer)) < 0) return result;
    result = writer->WriteByte(0xFF);
    return result < 0 ? result : RESULT_OK;
}

// ---- bar data

CA53BarUserData::CA53BarUserData() : CA53UserData(FourCharCode("a53b")), bar(new CBarMetadata()) {}

CA53BarUserData::~CA53BarUserData() {
    ReleaseReference(bar);
}

CMetadataElement* CA53BarUserData::GetElement() {
    return AddReference(bar);
}

int CA53BarUserData::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CBarMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("bar ")) return RESULT_NOT_SUPPORTED;
    Hold(bar, value);
    return RESULT_OK;
}

int CA53BarUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (bar != nullptr && bar->GetType() == typeId) out = AddReference(bar);
    return RESULT_OK;
}

int CA53BarUserData::GetLength() {
    return 8 + bar->GetLength();
}

int CA53BarUserData::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t length = 0;
    int result = ReadRecordHead(reader, bar->GetType(), length);
    if (result < 0) return result;
    result = bar->Read(reader, length);
    return result < 0 ? result : RESULT_OK;
}

int CA53BarUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    return WriteRecord(writer, bar);
}

int CA53BarUserData::GetUserDataLength() {
    return bar->GetLength() + 5;
}

int CA53BarUserData::ReadUserData(CBinaryReader* reader, int length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadGa94Head(reader, TypeCode, "CA53BarUserData");
    if (result < 0) return result;
    result = bar->Read(reader, length - 5);
    return result < 0 ? result : RESULT_OK;
}

int CA53BarUserData::WriteUserData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteFour(Ga94);
    if (result < 0) return result;
    if ((result = writer->WriteByte(TypeCode)) < 0) return result;
    result = bar->Write(writer);
    return result < 0 ? result : RESULT_OK;
}

// ---- AFD

CA53AfdUserData::CA53AfdUserData() : CA53UserData(FourCharCode("a53a")), afd(new CAfdMetadata()) {}

CA53AfdUserData::~CA53AfdUserData() {
    ReleaseReference(afd);
}

CMetadataElement* CA53AfdUserData::GetElement() {
    return AddReference(afd);
}

int CA53AfdUserData::SetElement(CMetadataElement* element) {
    auto* value = dynamic_cast<CAfdMetadata*>(element);
    if (value == nullptr || value->GetType() != FourCharCode("afd ")) return RESULT_NOT_IMPLEMENTED;
    Hold(afd, value);
    return RESULT_OK;
}

int CA53AfdUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    if (afd != nullptr && afd->GetType() == typeId) out = AddReference(afd);
    return RESULT_OK;
}

int CA53AfdUserData::GetLength() {
    return afd != nullptr ? 8 + afd->GetLength() : 0;
}

int CA53AfdUserData::Read(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    int32_t length = 0;
    int result = ReadRecordHead(reader, FourCharCode("afd "), length);
    if (result < 0) return result;
    RObject<CAfdMetadata> value = new CAfdMetadata();
    if ((result = value->Read(reader, length)) < 0) return result;
    Hold(afd, value.ObjectPointer());
    return RESULT_OK;
}

int CA53AfdUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    if (afd == nullptr) return RESULT_OK;
    return WriteRecord(writer, afd);
}

int CA53AfdUserData::GetUserDataLength() {
    return afd != nullptr ? 6 : 5;
}

int CA53AfdUserData::ReadUserData(CBinaryReader* reader, int) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    uint32_t identifier = 0;
    int result = reader->ReadFour(&identifier);
    if (result < 0) return result;
    if (identifier != Dtg1) {
        Console::SystemLog(1, "CA53AfdUserData::ReadUserData: expected 'DTG1'\n");
        return RESULT_ERROR;
    }
    uint8_t flags = 0;
    if ((result = reader->ReadByte(&flags)) < 0) return result;
    ReleaseReference(afd);
    afd = nullptr;
    if ((flags & 0x40) == 0) return RESULT_OK;
    uint8_t format = 0;
    if ((result = reader->ReadByte(&format)) < 0) return result;
    RObject<CAfdMetadata> value = new CAfdMetadata();
    value->SetActiveFormat(format & 0x0F);
    afd = value.SafeAcquire();
    return RESULT_OK;
}

int CA53AfdUserData::WriteUserData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteFour(Dtg1);
    if (result < 0) return result;
    if ((result = writer->WriteByte(afd != nullptr ? AfdPresent : AfdAbsent)) < 0) return result;
    if (afd != nullptr) result = writer->WriteByte(static_cast<uint8_t>(0xF0 | afd->GetActiveFormat()));
    return result < 0 ? result : RESULT_OK;
}

// ---- other identifiers

CA53DarkUserData::CA53DarkUserData() : CA53UserData(FourCharCode("a53_")) {}

CA53DarkUserData::~CA53DarkUserData() {
    ReleaseReference(bytes);
}

CByteArray* CA53DarkUserData::GetUserDataBytes() const {
    return AddReference(bytes);
}

int CA53DarkUserData::GetUserDataLength() {
    return 4 + (bytes != nullptr ? bytes->length : 0);
}

int CA53DarkUserData::ReadUserData(CBinaryReader* reader, int length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (length < 4) return RESULT_END_OF_STREAM;
    uint32_t value = 0;
    int result = reader->ReadInt32(&value);
    if (result < 0) return result;
    // A claimed length beyond the bytes at hand fails before anything is allocated.
    CByteArray* raw = nullptr;
    if ((result = ByteReads::ReadNewArray(reader, length - 4, raw)) < 0) return result;
    RObject<CByteArray> read = raw;
    identifier = value;
    Hold(bytes, read.ObjectPointer());
    return RESULT_OK;
}

int CA53DarkUserData::WriteUserData(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteInt32(identifier);
    if (result < 0) return result;
    if (bytes != nullptr && bytes->length > 0) result = writer->WriteBytes(bytes->GetData(), bytes->length);
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
