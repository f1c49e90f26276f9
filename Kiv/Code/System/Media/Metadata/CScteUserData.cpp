#include "Media/Metadata/CScteUserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CBitStream.h"
#include "CByteArray.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "Console.h"
#include "Media/ByteReads.h"
#include "Media/CVideoProperties.h"
#include "Media/Metadata/CC608Metadata.h"
#include "Media/Metadata/CC708Caption.h"
#include "Media/Metadata/CDarkMetadataElement.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t Field1 = FourCharCode("c618");
constexpr uint32_t Field2 = FourCharCode("c628");
constexpr uint16_t Scte20Identifier = 0x0381;
constexpr int EntryBits = 26;
// Identifier, cc_count and non_real_time_video_count.
constexpr int FixedBits = 16 + 5 + 4;

bool IsPair(const CMetadataElement* element) {
    return element != nullptr && (element->GetType() == Field1 || element->GetType() == Field2);
}

uint8_t Reversed(uint8_t value) {
    uint8_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (value & (1 << i)) out |= static_cast<uint8_t>(0x80 >> i);
    return out;
}

} // namespace

CScteUserData::CScteUserData(uint32_t typeId)
    : CMpeg2UserData(typeId), children(new CList<CMetadataElement>()) {}

CScteUserData::~CScteUserData() {
    ReleaseReference(children);
}

CList<CMetadataElement>* CScteUserData::GetElements() {
    auto* list = new CList<CMetadataElement>();
    list->AddRange(children);
    return list;
}

int CScteUserData::AddElement(CMetadataElement* element) {
    if (!IsPair(element)) return RESULT_NOT_SUPPORTED;
    return children->Add(element) < 0 ? RESULT_ERROR : RESULT_OK;
}

bool CScteUserData::RemoveElement(CMetadataElement* element) {
    if (element == nullptr) return false;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        if (child.ObjectPointer() != element) continue;
        children->Remove(i);
        return true;
    }
    return false;
}

int CScteUserData::Extract(uint32_t typeId, CMetadataElement*& out) {
    for (int i = 0; i < children->GetCount(); ++i) {
        CMetadataElement* child = children->Get(i);
        if (child != nullptr && child->GetType() == typeId) {
            out = child;
            return RESULT_OK;
        }
        ReleaseReference(child);
    }
    return RESULT_OK;
}

int CScteUserData::GetLength() {
    int length = 0;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        const int body = child->GetLength();
        if (body < 0) return body;
        length += 8 + body;
    }
    return length;
}

int CScteUserData::Read(CBinaryReader* reader, int count) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    children->Clear();
    while (count > 0) {
        uint32_t type = 0;
        int32_t length = 0;
        int result = reader->ReadFour(&type);
        if (result < 0) return result;
        if ((result = reader->ReadInt32(&length)) < 0) return result;
        count -= 8;
        RObject<CMetadataElement> child;
        if (type == Field1 || type == Field2)
            child = new CC608Metadata(type);
        else if (type == NonRealTimeVideoType)
            child = new CDarkMetadataElement(type);
        if (child == nullptr) {
            Console::SystemLog(2, "CScteUserData::Read: unknown type\n");
            return RESULT_ERROR;
        }
        // The record's length bounds the child: a child that reads less or
        // more never moves where the next record starts.
        CByteArray* bytes = nullptr;
        if ((result = ByteReads::ReadNewArray(reader, length, bytes)) < 0) return result;
        RObject<CByteArray> body = bytes;
        if ((result = child->Read(body.ObjectPointer())) < 0) return result;
        if (child->GetLength() != length)
            Console::SystemLog(2, "CScteUserData::Read: length is inconsistent\n");
        count -= length;
        if (children->Add(child.ObjectPointer()) < 0) return RESULT_ERROR;
    }
    return RESULT_OK;
}

int CScteUserData::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        int result = writer->WriteFour(child->GetType());
        if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(child->GetLength()));
        if (result >= 0) result = child->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CScteUserData::GetNativeLength() {
    int bits = FixedBits + 7;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        if (IsPair(child.ObjectPointer()))
            bits += EntryBits;
        else if (child->GetType() == NonRealTimeVideoType)
            bits += 8 * child->GetLength();
    }
    return bits / 8;
}

int CScteUserData::Attach(CVideoProperties* properties, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const int length = GetNativeLength() + 6;
    // Field orders 1 and 3 put the second field first.
    const int order = properties != nullptr ? (properties->GetFieldOrder() & ~2) : -3;
    RObject<CBitStream> bits = new CBitStream(8 * length);
    int entries = 0;
    RObject<CMetadataElement> nonRealTime;
    for (int i = 0; i < children->GetCount(); ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        if (IsPair(child.ObjectPointer())) ++entries;
        if (child->GetType() == NonRealTimeVideoType) nonRealTime = child;
    }
    int result = bits->Write(16, Scte20Identifier);
    if (result >= 0) result = bits->Write(5, static_cast<uint32_t>(entries & 0x1F));
    for (int i = 0; i < children->GetCount() && result >= 0; ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        auto* pair = dynamic_cast<CC608Metadata*>(child.ObjectPointer());
        if (pair == nullptr || !IsPair(pair)) continue;
        const bool first = pair->GetType() == Field1;
        const uint32_t field = (first != (order == 1)) ? 1 : 2;
        uint8_t a = 0, b = 0;
        pair->GetData(a, b);
        result = bits->Write(2, 0);
        if (result >= 0) result = bits->Write(2, field);
        if (result >= 0) result = bits->Write(5, static_cast<uint32_t>(pair->GetLine() - 10) & 0x1F);
        if (result >= 0) result = bits->Write(8, Reversed(a));
        if (result >= 0) result = bits->Write(8, Reversed(b));
        if (result >= 0) result = bits->Write(true);
    }
    if (result < 0) return result;
    if (nonRealTime != nullptr) {
        CByteArray* raw = nullptr;
        if ((result = nonRealTime->Write(raw)) < 0) return result;
        RObject<CByteArray> payload = raw;
        for (int i = 0; i + 1 < payload->length && result >= 0; ++i)
            result = bits->Write(8, payload->GetData()[i]);
        if (result < 0) return result;
    }
    RObject<CByteArray> bytes = bits->GetBuffer();
    if (bytes == nullptr || bytes->length != length) return RESULT_ERROR;
    unit->SetUnitType(UserDataStartCode);
    result = unit->SetBuffer(bytes.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CScteUserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CByteArray> bytes = unit->GetBuffer();
    if (bytes == nullptr) bytes = new CByteArray(0);
    RObject<CBitStream> bits = new CBitStream(bytes.ObjectPointer());
    uint16_t identifier = 0;
    int result = bits->Read(16, &identifier);
    if (result < 0) return result;
    if (identifier != Scte20Identifier) {
        Console::SystemLog(1, "CScteUserData::Detach: unsupported SCTE identifier\n");
        return RESULT_NOT_SUPPORTED;
    }
    uint8_t count = 0;
    if ((result = bits->Read(5, &count)) < 0) return result;
    for (int i = 0; i < count; ++i) {
        uint8_t skipped = 0, field = 0, line = 0, a = 0, b = 0;
        bool marker = false;
        if ((result = bits->Read(2, &skipped)) < 0 || (result = bits->Read(2, &field)) < 0 ||
            (result = bits->Read(5, &line)) < 0 || (result = bits->Read(8, &a)) < 0 ||
            (result = bits->Read(8, &b)) < 0 || (result = bits->Read(&marker)) < 0)
            return result;
        if (field != 1 && field != 2) continue;
        RObject<CC608Metadata> pair = new CC608Metadata(field == 1 ? Field1 : Field2);
        if ((result = pair->SetLine(line + 10)) < 0) return result;
        if ((result = pair->SetData(Reversed(a), Reversed(b))) < 0) return result;
        if ((result = AddElement(pair.ObjectPointer())) < 0) return result;
    }
    const int start = bits->GetPosition();
    uint8_t nonRealTimeCount = 0;
    if ((result = bits->Read(4, &nonRealTimeCount)) < 0) return result;
    if (nonRealTimeCount == 0) return RESULT_OK;
    // The bits from the count on, whole bytes and the last few in a byte of their own.
    const int total = bits->GetLength();
    if ((result = bits->SetPosition(start)) < 0) return result;
    const int size = (total - start + 7) / 8;
    RObject<CByteArray> payload = new CByteArray(size);
    payload->Clear();
    for (int i = 0; i + 1 < size; ++i)
        if ((result = bits->Read(8, payload->GetData() + i)) < 0) return result;
    const int left = total - bits->GetPosition();
    if (left > 0 && (result = bits->Read(left, payload->GetData() + size - 1)) < 0) return result;
    RObject<CMetadataElement> nonRealTime = new CDarkMetadataElement(NonRealTimeVideoType);
    if ((result = nonRealTime->Read(payload.ObjectPointer())) < 0) return result;
    return children->Add(nonRealTime.ObjectPointer()) < 0 ? RESULT_ERROR : RESULT_OK;
}

// ---- SCTE 21

CScte21UserData::CScte21UserData() : CScteUserData(FourCharCode("sc21")) {}

int CScte21UserData::GetLength() {
    return RESULT_NOT_IMPLEMENTED;
}

int CScte21UserData::Detach(CVideoProperties*, CMpeg2VideoCodingUnit*) {
    return RESULT_NOT_IMPLEMENTED;
}

int CScte21UserData::Attach(CVideoProperties*, CMpeg2VideoCodingUnit* unit) {
    if (unit == nullptr) return RESULT_ARGUMENT_NULL;
    const int count = children->GetCount();
    RObject<CByteArray> bytes = new CByteArray(3 * count + 8);
    bytes->Clear();
    RObject<CMemoryStream> stream = new CMemoryStream(bytes.ObjectPointer());
    RObject<CBinaryWriter> writer = new CBinaryWriter(stream.ObjectPointer(), CBinary::BigEndian);
    int result = writer->WriteFour(FourCharCode("GA94"));
    if (result >= 0) result = writer->WriteByte(3);
    if (result >= 0) result = writer->WriteByte(static_cast<uint8_t>((count & 0x1F) | 0xC0));
    if (result >= 0) result = writer->WriteByte(0xFF);
    for (int i = 0; i < count && result >= 0; ++i) {
        RObject<CMetadataElement> child = children->Get(i);
        auto* pair = dynamic_cast<CC608Metadata*>(child.ObjectPointer());
        if (pair == nullptr) {
            result = RESULT_NOT_SUPPORTED;
            break;
        }
        RObject<CC708Caption> triple = new CC708Caption(pair);
        triple->SetValid(true);
        result = triple->Write(writer.ObjectPointer());
    }
    if (result >= 0) result = writer->WriteByte(0xFF);
    if (result < 0) return result;
    unit->SetUnitType(UserDataStartCode);
    result = unit->SetBuffer(bytes.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

} // namespace Orvelle::Kiv
