#include "Media/Mpeg4/CMpeg4UserData.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "Console.h"
#include "Media/Mpeg4/CMpeg4HandlerReference.h"
#include "Result.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

// Reads the rest of the box (bounded by the data present) into bytes.
int ReadRest(CBinaryReader* reader, int64_t rest, std::vector<unsigned char>& bytes) {
    bytes.clear();
    if (rest <= 0) return 0;
    if (rest > 0x7FFFFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    bytes.resize(static_cast<size_t>(rest));
    return reader->ReadBytes(bytes.data(), static_cast<int>(rest));
}

int WriteVector(CBinaryWriter* writer, const std::vector<unsigned char>& bytes) {
    return bytes.empty() ? 0 : writer->WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
}

int OutOfSync(const char* name, int64_t difference) {
    Console::SystemLog(1, "%s::Read: out of sync by %lld bytes\n", name, static_cast<long long>(difference));
    return RESULT_ERROR;
}

template <typename T> void Swap(T*& slot, T* value) {
    ReleaseReference(slot);
    slot = value;
}

} // namespace

// --- key ---

CMpeg4MetadataKey::CMpeg4MetadataKey(uint32_t keyNamespace, const char* keyName) : CMpeg4Box(keyNamespace) {
    SetName(keyName);
}

CMpeg4MetadataKey::CMpeg4MetadataKey(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

uint32_t CMpeg4MetadataKey::GetSize() {
    return CMpeg4Box::GetSize() + static_cast<uint32_t>(name.size());
}

int CMpeg4MetadataKey::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    return result < 0 ? result : ReadRest(reader, GetRemaining(reader), name);
}

int CMpeg4MetadataKey::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : WriteVector(writer, name);
}

bool CMpeg4MetadataKey::HasName(const char* text) const {
    if (text == nullptr) return false;
    size_t length = strlen(text);
    return name.size() >= length && memcmp(name.data(), text, length) == 0;
}

void CMpeg4MetadataKey::SetName(const char* text) {
    name.clear();
    if (text != nullptr) name.assign(text, text + strlen(text));
}

// --- keys ---

CMpeg4MetadataKeys::CMpeg4MetadataKeys() : CMpeg4FullBox(FourCharCode("keys"), 0, 0) {}

CMpeg4MetadataKeys::CMpeg4MetadataKeys(int64_t position, uint32_t size)
    : CMpeg4FullBox(position, size, FourCharCode("keys")) {}

CMpeg4MetadataKeys::~CMpeg4MetadataKeys() {
    Clear();
}

void CMpeg4MetadataKeys::Clear() {
    for (CMpeg4MetadataKey* key : keys)
        key->Release();
    keys.clear();
}

uint32_t CMpeg4MetadataKeys::GetSize() {
    uint32_t total = CMpeg4FullBox::GetSize() + 4;
    for (CMpeg4MetadataKey* key : keys)
        total += key->GetSize();
    return total;
}

int CMpeg4MetadataKeys::Read(CBinaryReader* reader) {
    int result = CMpeg4FullBox::Read(reader);
    if (result < 0) return result;
    int32_t count = 0;
    if ((result = reader->ReadInt32(&count)) < 0) return result;
    Clear();
    for (int32_t i = 0; i < count; i++) {
        // A key cannot start at the end of the box: the count overstates the keys.
        if (reader->GetPosition() >= GetNextPosition()) return OutOfSync("CMpeg4MetadataKeys", 0);
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        auto* key = new CMpeg4MetadataKey(at, size, type);
        if ((result = key->Read(reader)) < 0) {
            key->Release();
            return result;
        }
        keys.push_back(key);
    }
    int64_t difference = reader->GetPosition() - GetNextPosition();
    return difference != 0 ? OutOfSync("CMpeg4MetadataKeys", difference) : 0;
}

int CMpeg4MetadataKeys::Write(CBinaryWriter* writer) {
    int result = CMpeg4FullBox::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(static_cast<uint32_t>(keys.size()))) < 0) return result;
    for (CMpeg4MetadataKey* key : keys) {
        if ((result = key->Write(writer)) < 0) return result;
    }
    return result;
}

int CMpeg4MetadataKeys::IndexOfKey(const char* name) const {
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i]->HasName(name)) return static_cast<int>(i);
    }
    return -1;
}

int CMpeg4MetadataKeys::AddKey(uint32_t keyNamespace, const char* name, int* index) {
    keys.push_back(new CMpeg4MetadataKey(keyNamespace, name));
    if (index != nullptr) *index = static_cast<int>(keys.size()) - 1;
    return 0;
}

CMpeg4MetadataKey* CMpeg4MetadataKeys::GetKey(int index) const {
    return index >= 0 && index < GetCount() ? keys[static_cast<size_t>(index)] : nullptr;
}

// --- data ---

CMpeg4MetadataValue::CMpeg4MetadataValue() : CMpeg4Box(FourCharCode("data")) {}

CMpeg4MetadataValue::CMpeg4MetadataValue(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("data")) {}

CMpeg4MetadataValue::~CMpeg4MetadataValue() {
    ReleaseReference(bytes);
}

uint32_t CMpeg4MetadataValue::GetSize() {
    return CMpeg4Box::GetSize() + 8 + (bytes != nullptr ? static_cast<uint32_t>(bytes->GetLength()) : 0);
}

CByteArray* CMpeg4MetadataValue::GetBytes() const {
    return AddReference(bytes);
}

void CMpeg4MetadataValue::SetValue(uint32_t type, CByteArray* value) {
    typeIndicator = type;
    Swap(bytes, AddReference(value));
}

int CMpeg4MetadataValue::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    if ((result = reader->ReadInt32(&typeIndicator)) < 0) return result;
    if ((result = reader->ReadInt32(&locale)) < 0) return result;
    std::vector<unsigned char> rest;
    if ((result = ReadRest(reader, GetRemaining(reader), rest)) < 0) return result;
    Swap(bytes, rest.empty() ? nullptr : new CByteArray(rest.data(), static_cast<int>(rest.size())));
    return result;
}

int CMpeg4MetadataValue::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if ((result = writer->WriteInt32(typeIndicator)) < 0) return result;
    if ((result = writer->WriteInt32(locale)) < 0) return result;
    return bytes != nullptr ? writer->WriteBytes(bytes) : result;
}

// --- item ---

CMpeg4MetadataItem::CMpeg4MetadataItem(int keyIndex, CMpeg4MetadataValue* value)
    : CMpeg4Box(static_cast<uint32_t>(keyIndex + 1)), value(AddReference(value)) {}

CMpeg4MetadataItem::CMpeg4MetadataItem(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

CMpeg4MetadataItem::~CMpeg4MetadataItem() {
    ReleaseReference(value);
}

uint32_t CMpeg4MetadataItem::GetSize() {
    return CMpeg4Box::GetSize() + (value != nullptr ? value->GetSize() : 0);
}

int CMpeg4MetadataItem::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    int64_t at = 0;
    uint32_t size = 0;
    uint32_t type = 0;
    if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
    if (type != FourCharCode("data")) return RESULT_UNEXPECTED;
    Swap(value, new CMpeg4MetadataValue(at, size));
    return value->Read(reader);
}

int CMpeg4MetadataItem::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 || value == nullptr ? result : value->Write(writer);
}

// --- ilst ---

CMpeg4MetadataItemList::CMpeg4MetadataItemList() : CMpeg4Box(FourCharCode("ilst")) {}

CMpeg4MetadataItemList::CMpeg4MetadataItemList(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("ilst")) {}

CMpeg4MetadataItemList::~CMpeg4MetadataItemList() {
    Clear();
}

void CMpeg4MetadataItemList::Clear() {
    for (CMpeg4MetadataItem* item : items)
        item->Release();
    items.clear();
}

uint32_t CMpeg4MetadataItemList::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    for (CMpeg4MetadataItem* item : items)
        total += item->GetSize();
    return total;
}

int CMpeg4MetadataItemList::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    Clear();
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (type == FourCharCode("skip")) {
            if ((result = CMpeg4SkipBox::Skip(at, size, type, reader)) < 0) return result;
            continue;
        }
        auto* item = new CMpeg4MetadataItem(at, size, type);
        if ((result = item->Read(reader)) < 0) {
            item->Release();
            return result;
        }
        items.push_back(item);
    }
    int64_t difference = reader->GetPosition() - GetNextPosition();
    return difference != 0 ? OutOfSync("CMpeg4MetadataItemList", difference) : 0;
}

int CMpeg4MetadataItemList::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    for (CMpeg4MetadataItem* item : items) {
        if ((result = item->Write(writer)) < 0) return result;
    }
    return result;
}

CMpeg4MetadataItem* CMpeg4MetadataItemList::GetItem(int keyIndex) const {
    for (CMpeg4MetadataItem* item : items) {
        if (item->GetBoxType() == static_cast<uint32_t>(keyIndex + 1)) return AddReference(item);
    }
    return nullptr;
}

int CMpeg4MetadataItemList::AddItem(int keyIndex, uint32_t type, CByteArray* bytes) {
    auto* value = new CMpeg4MetadataValue();
    value->SetValue(type, bytes);
    items.push_back(new CMpeg4MetadataItem(keyIndex, value));
    value->Release();
    return 0;
}

// --- meta ---

CMpeg4Metadata::CMpeg4Metadata()
    : CMpeg4Box(FourCharCode("meta")), handler(new CMpeg4HandlerReference(FourCharCode("mdta"))),
      keys(new CMpeg4MetadataKeys()), items(new CMpeg4MetadataItemList()) {}

CMpeg4Metadata::CMpeg4Metadata(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("meta")) {}

CMpeg4Metadata::~CMpeg4Metadata() {
    ReleaseReference(handler);
    ReleaseReference(keys);
    ReleaseReference(items);
}

uint32_t CMpeg4Metadata::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    if (handler != nullptr) total += handler->GetSize();
    if (keys != nullptr) total += keys->GetSize();
    if (items != nullptr) total += items->GetSize();
    return total;
}

int CMpeg4Metadata::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (type == FourCharCode("hdlr")) {
            Swap(handler, new CMpeg4HandlerReference(at, size));
            result = handler->Read(reader);
        } else if (type == FourCharCode("keys")) {
            Swap(keys, new CMpeg4MetadataKeys(at, size));
            result = keys->Read(reader);
        } else if (type == FourCharCode("ilst")) {
            Swap(items, new CMpeg4MetadataItemList(at, size));
            result = items->Read(reader);
        } else {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        }
        if (result < 0) return result;
    }
    return CheckEnd(reader, "CMpeg4Metadata");
}

int CMpeg4Metadata::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (handler != nullptr && (result = handler->Write(writer)) < 0) return result;
    if (keys != nullptr && (result = keys->Write(writer)) < 0) return result;
    if (items != nullptr && (result = items->Write(writer)) < 0) return result;
    return result;
}

int CMpeg4Metadata::AddItem(const char* key, uint32_t type, CByteArray* bytes) {
    if (bytes == nullptr) return 0;
    if (keys == nullptr) keys = new CMpeg4MetadataKeys();
    if (items == nullptr) items = new CMpeg4MetadataItemList();
    int index = keys->IndexOfKey(key);
    if (index < 0) keys->AddKey(FourCharCode("mdta"), key, &index);
    return items->AddItem(index, type, bytes);
}

int CMpeg4Metadata::GetItem(const char* key, int32_t* type, CByteArray** bytes) const {
    if (type != nullptr) *type = -1;
    if (bytes != nullptr) *bytes = nullptr;
    if (keys == nullptr || items == nullptr) return 0;
    int index = keys->IndexOfKey(key);
    if (index < 0) return 0;
    CMpeg4MetadataItem* item = items->GetItem(index);
    if (item == nullptr) return 0;
    CMpeg4MetadataValue* value = item->GetValue();
    if (value != nullptr) {
        if (type != nullptr) *type = static_cast<int32_t>(value->GetTypeIndicator());
        if (bytes != nullptr) *bytes = value->GetBytes();
    }
    item->Release();
    return 0;
}

// --- user data items ---

CMpeg4UserDataItem::CMpeg4UserDataItem(uint32_t type) : CMpeg4Box(type) {}

CMpeg4UserDataItem::CMpeg4UserDataItem(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4Box(position, size, type) {}

uint32_t CMpeg4UserDataItem::GetSize() {
    return CMpeg4Box::GetSize() + static_cast<uint32_t>(bytes.size());
}

int CMpeg4UserDataItem::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    return result < 0 ? result : ReadRest(reader, GetRemaining(reader), bytes);
}

int CMpeg4UserDataItem::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : WriteVector(writer, bytes);
}

CMpeg4UserDataTextItem::CMpeg4UserDataTextItem(uint32_t type) : CMpeg4UserDataItem(type) {}

CMpeg4UserDataTextItem::CMpeg4UserDataTextItem(int64_t position, uint32_t size, uint32_t type)
    : CMpeg4UserDataItem(position, size, type) {}

uint32_t CMpeg4UserDataTextItem::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    for (const _Language& entry : entries)
        total += 4 + static_cast<uint32_t>(entry.text.size());
    return total;
}

int CMpeg4UserDataTextItem::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    entries.clear();
    int64_t end = GetNextPosition();
    while (reader->GetPosition() < end) {
        uint16_t length = 0;
        uint16_t language = 0;
        if ((result = reader->ReadInt16(&length)) < 0) return result;
        if ((result = reader->ReadInt16(&language)) < 0) return result;
        if (length == 0) {
            Console::SystemLog(2, "CMpeg4UserDataTextItem::Read: skipped empty language entry\n");
            continue;
        }
        int64_t left = std::max<int64_t>(GetRemaining(reader), 0);
        if (length > left) {
            Console::SystemLog(2, "CMpeg4UserDataTextItem::Read: adjusting text size from %d to %d\n", length,
                               static_cast<int>(left));
            length = static_cast<uint16_t>(left);
        }
        _Language entry{language, {}};
        if ((result = ReadRest(reader, length, entry.text)) < 0) return result;
        // An entry cut to nothing is as empty as one of length 0.
        if (!entry.text.empty()) entries.push_back(std::move(entry));
    }
    if (reader->GetPosition() > end) {
        Console::SystemLog(1, "CMpeg4UserDataTextItem::Read: out of sync by %lld bytes\n",
                           static_cast<long long>(reader->GetPosition() - end));
        return reader->Seek(end, CStream::Begin);
    }
    return result;
}

int CMpeg4UserDataTextItem::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    for (const _Language& entry : entries) {
        if ((result = writer->WriteInt16(static_cast<uint16_t>(entry.text.size()))) < 0) return result;
        if ((result = writer->WriteInt16(entry.language)) < 0) return result;
        if ((result = WriteVector(writer, entry.text)) < 0) return result;
    }
    return result;
}

int CMpeg4UserDataTextItem::GetLanguage(int index, uint16_t* language, CByteArray** text) const {
    if (index < 0 || index >= GetLanguageCount()) return RESULT_INDEX_OUT_OF_RANGE;
    const _Language& entry = entries[static_cast<size_t>(index)];
    if (language != nullptr) *language = entry.language;
    if (text != nullptr) *text = new CByteArray(entry.text.data(), static_cast<int>(entry.text.size()));
    return 0;
}

int CMpeg4UserDataTextItem::AddLanguage(uint16_t language, CByteArray* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    // A text entry's length is 16 bits: longer text is cut.
    int length = std::min(text->GetLength(), 65535);
    const unsigned char* data = length > 0 ? text->GetData() : nullptr;
    entries.push_back({language, std::vector<unsigned char>(data, data + length)});
    return 0;
}

// --- Velocity proxy ---

CMpeg4VelocityProxySignature::CMpeg4VelocityProxySignature(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("sign")) {}

int CMpeg4VelocityProxySignature::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0 || (result = reader->ReadInt32(&value)) < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4VelocityProxySignature::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : writer->WriteInt32(value);
}

CMpeg4VelocityProxyUmid::CMpeg4VelocityProxyUmid(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("umid")) {}

int CMpeg4VelocityProxyUmid::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0 || (result = reader->ReadBytes(umid, sizeof umid)) < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4VelocityProxyUmid::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : writer->WriteBytes(umid, sizeof umid);
}

CMpeg4VelocityProxyMetadata::CMpeg4VelocityProxyMetadata(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("mtdt")) {}

int CMpeg4VelocityProxyMetadata::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0 || (result = reader->ReadBytes(fields, sizeof fields)) < 0) return result;
    return reader->Seek(GetNextPosition(), CStream::Begin);
}

int CMpeg4VelocityProxyMetadata::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    return result < 0 ? result : writer->WriteBytes(fields, sizeof fields);
}

CMpeg4VelocityProxyUserDataItem::CMpeg4VelocityProxyUserDataItem(int64_t position, uint32_t size)
    : CMpeg4UserDataItem(position, size, FourCharCode("vpdt")) {}

CMpeg4VelocityProxyUserDataItem::~CMpeg4VelocityProxyUserDataItem() {
    ReleaseReference(signature);
    ReleaseReference(umid);
    ReleaseReference(metadata);
}

uint32_t CMpeg4VelocityProxyUserDataItem::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    if (signature != nullptr) total += signature->GetSize();
    if (umid != nullptr) total += umid->GetSize();
    if (metadata != nullptr) total += metadata->GetSize();
    return total;
}

int CMpeg4VelocityProxyUserDataItem::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = 0;
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = ReadChildHeader(reader, &at, &size, &type)) < 0) return result;
        if (type == FourCharCode("sign")) {
            Swap(signature, new CMpeg4VelocityProxySignature(at, size));
            result = signature->Read(reader);
        } else if (type == FourCharCode("umid")) {
            Swap(umid, new CMpeg4VelocityProxyUmid(at, size));
            result = umid->Read(reader);
        } else if (type == FourCharCode("mtdt")) {
            Swap(metadata, new CMpeg4VelocityProxyMetadata(at, size));
            result = metadata->Read(reader);
        } else {
            result = CMpeg4SkipBox::Skip(at, size, type, reader);
        }
        if (result < 0) return result;
    }
    int64_t difference = reader->GetPosition() - GetNextPosition();
    return difference > 0 ? OutOfSync("CMpeg4VelocityProxyUserDataItem", difference) : 0;
}

int CMpeg4VelocityProxyUserDataItem::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    if (signature != nullptr && (result = signature->Write(writer)) < 0) return result;
    if (umid != nullptr && (result = umid->Write(writer)) < 0) return result;
    if (metadata != nullptr && (result = metadata->Write(writer)) < 0) return result;
    return result;
}

int CMpeg4VelocityProxyUserDataItem::GetTimeCode(uint8_t* hours, uint8_t* minutes, uint8_t* seconds,
                                                 uint8_t* frames) const {
    if (metadata == nullptr) return 0;
    const unsigned char* code = metadata->GetTimeCodeBytes();
    *frames = code[0];
    *seconds = code[1];
    *minutes = code[2];
    *hours = code[3];
    return 0;
}

// --- udta ---

CMpeg4UserData::CMpeg4UserData() : CMpeg4Box(FourCharCode("udta")) {}

CMpeg4UserData::CMpeg4UserData(int64_t position, uint32_t size)
    : CMpeg4Box(position, size, FourCharCode("udta")) {}

CMpeg4UserData::~CMpeg4UserData() {
    for (CMpeg4UserDataItem* item : items)
        item->Release();
}

uint32_t CMpeg4UserData::GetSize() {
    uint32_t total = CMpeg4Box::GetSize();
    for (CMpeg4UserDataItem* item : items)
        total += item->GetSize();
    return total;
}

int CMpeg4UserData::Read(CBinaryReader* reader) {
    int result = CMpeg4Box::Read(reader);
    if (result < 0) return result;
    while (reader->GetPosition() < GetNextPosition()) {
        int64_t at = reader->GetPosition();
        uint32_t size = 0;
        uint32_t type = 0;
        if ((result = reader->ReadInt32(&size)) < 0) return result;
        if (size == 0) return reader->Seek(GetNextPosition(), CStream::Begin);
        if ((result = reader->ReadFour(&type)) < 0) return result;
        CMpeg4UserDataItem* item = nullptr;
        if (type == FourCharCode("vpdt")) {
            item = new CMpeg4VelocityProxyUserDataItem(at, size);
        } else if (type == FourCharCode("meta")) {
            if ((result = CMpeg4SkipBox::Skip(at, size, type, reader)) < 0) return result;
            continue;
        } else if ((type >> 24) == 0xA9) {
            item = new CMpeg4UserDataTextItem(at, size, type);
        } else {
            item = new CMpeg4UserDataItem(at, size, type);
        }
        if ((result = item->Read(reader)) < 0) {
            item->Release();
            return result;
        }
        items.push_back(item);
    }
    int64_t difference = reader->GetPosition() - GetNextPosition();
    return difference > 0 ? OutOfSync("CMpeg4UserData", difference) : 0;
}

int CMpeg4UserData::Write(CBinaryWriter* writer) {
    int result = CMpeg4Box::Write(writer);
    if (result < 0) return result;
    for (CMpeg4UserDataItem* item : items) {
        if ((result = item->Write(writer)) < 0) return result;
    }
    return result;
}

CMpeg4UserDataItem* CMpeg4UserData::GetItem(uint32_t type) const {
    for (CMpeg4UserDataItem* item : items) {
        if (item->GetBoxType() == type) return AddReference(item);
    }
    return nullptr;
}

CMpeg4UserDataTextItem* CMpeg4UserData::GetTextItem(uint32_t type) const {
    for (CMpeg4UserDataItem* item : items) {
        if (item->GetBoxType() == type && item->IsTextItem()) {
            return AddReference(static_cast<CMpeg4UserDataTextItem*>(item));
        }
    }
    return nullptr;
}

int CMpeg4UserData::AddTextItem(uint32_t type, uint16_t language, CByteArray* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    auto* item = new CMpeg4UserDataTextItem(type);
    item->AddLanguage(language, text);
    items.push_back(item);
    return 0;
}

} // namespace Orvelle::Kiv
