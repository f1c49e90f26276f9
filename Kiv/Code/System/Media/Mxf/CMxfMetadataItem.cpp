#include "Media/Mxf/CMxfMetadataItem.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CByteArray.h"
#include "CString.h"
#include "CValueList.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace Orvelle::Kiv {

namespace {

constexpr size_t kFirstRoom = 12;

int Done(int result) {
    return result < 0 ? result : RESULT_OK;
}

// Fixed-width values: their size on disk, reading and writing.
template <typename T> constexpr uint16_t WidthOf() {
    if constexpr (std::is_same_v<T, bool>)
        return 1;
    else if constexpr (std::is_integral_v<T>)
        return sizeof(T);
    else if constexpr (std::is_same_v<T, MxfUMID>)
        return 32;
    else if constexpr (std::is_same_v<T, MxfUL> || std::is_same_v<T, MxfUUID>)
        return 16;
    else if constexpr (std::is_same_v<T, MxfVersion>)
        return 10;
    else
        return 8; // timestamp, rational, time code
}

template <typename T> int ReadOne(CBinaryReader* reader, T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        unsigned char b = 0;
        const int result = reader->ReadByte(&b);
        value = b != 0;
        return result;
    } else if constexpr (std::is_same_v<T, unsigned char>) {
        return reader->ReadByte(&value);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 2) {
        return reader->ReadInt16(&value);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
        return reader->ReadInt32(&value);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
        return reader->ReadInt64(&value);
    } else {
        return value.Read(reader);
    }
}

template <typename T> int WriteOne(CBinaryWriter* writer, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return writer->WriteByte(value ? 1 : 0);
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 1) {
        return writer->WriteByte(static_cast<uint8_t>(value));
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 2) {
        return writer->WriteInt16(static_cast<uint16_t>(value));
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
        return writer->WriteInt32(static_cast<uint32_t>(value));
    } else if constexpr (std::is_integral_v<T> && sizeof(T) == 8) {
        return writer->WriteInt64(static_cast<uint64_t>(value));
    } else {
        return value.Write(writer);
    }
}

int ReadFixedLengthLabel(CBinaryReader* reader, uint16_t length, unsigned char* bytes, const char* name) {
    if (length == 0) return RESULT_OK;
    if (length != 16) {
        Console::SystemLog(1, "%s::Read: incorrect item length: %d\n", name, static_cast<int>(length));
        return RESULT_ERROR;
    }
    return Done(reader->ReadBytes(bytes, 16));
}

// A small item goes to a big-endian writer in one write: its tag, length
// and value laid here in the bytes the field by field writes give.
constexpr size_t kLaidItemBytes = 256;

bool LaysItems(CBinaryWriter* writer) {
    return writer != nullptr && writer->GetByteOrder() == CBinary::BigEndian;
}

unsigned char* LayBig(unsigned char* at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        at[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
    return at + width;
}

template <typename T> unsigned char* LayOne(unsigned char* at, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        *at = value ? 1 : 0;
        return at + 1;
    } else if constexpr (std::is_integral_v<T>) {
        return LayBig(at, static_cast<uint64_t>(value), sizeof(T));
    } else if constexpr (std::is_same_v<T, MxfUL> || std::is_same_v<T, MxfUUID>) {
        memcpy(at, value.GetBytes(), 16);
        return at + 16;
    } else if constexpr (std::is_same_v<T, MxfUMID>) {
        memcpy(at, value.GetLabel().GetBytes(), 16);
        memcpy(at + 16, value.GetMaterial().GetBytes(), 16);
        return at + 32;
    } else if constexpr (std::is_same_v<T, MxfTimestamp>) {
        at = LayBig(at, static_cast<uint16_t>(value.year), 2);
        for (uint8_t field :
             {value.month, value.day, value.hour, value.minute, value.second, value.quarterMilliseconds})
            *at++ = field;
        return at;
    } else if constexpr (std::is_same_v<T, MxfRational>) {
        at = LayBig(at, static_cast<uint32_t>(value.numerator), 4);
        return LayBig(at, static_cast<uint32_t>(value.denominator), 4);
    } else if constexpr (std::is_same_v<T, MxfVersion>) {
        for (uint16_t field : {value.major, value.minor, value.patch, value.build, value.release})
            at = LayBig(at, field, 2);
        return at;
    } else {
        static_assert(std::is_same_v<T, MxfTimecode>);
        memcpy(at, value.bytes, 8);
        return at + 8;
    }
}

int WriteLaid(CBinaryWriter* writer, const unsigned char* laid, const unsigned char* end) {
    return Done(writer->WriteBytes(laid, static_cast<int>(end - laid)));
}

} // namespace

int CMxfMetadataItem::Write(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    // A value that does not fit the 16-bit local length cannot be written.
    if (GetValueSize() > 0xFFFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
    const int result = writer->WriteInt16(localTag);
    if (result < 0) return result;
    return Done(writer->WriteInt16(GetLength()));
}

CMxfDarkMetadataItem::~CMxfDarkMetadataItem() {
    if (value != nullptr) value->Release();
}

uint16_t CMxfDarkMetadataItem::GetLength() {
    return value != nullptr ? static_cast<uint16_t>(value->GetLength()) : 0;
}

CByteArray* CMxfDarkMetadataItem::GetValue() const {
    return AddReference(value);
}

void CMxfDarkMetadataItem::SetValue(CByteArray* bytes) {
    CByteArray* held = AddReference(bytes);
    if (value != nullptr) value->Release();
    value = held;
}

int CMxfDarkMetadataItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    CByteArray* bytes = new CByteArray(length);
    const int result = length > 0 ? reader->ReadBytes(bytes->GetData(), length) : 0;
    if (value != nullptr) value->Release();
    value = bytes;
    return Done(result);
}

int CMxfDarkMetadataItem::Write(CBinaryWriter* writer) {
    const int result = CMxfMetadataItem::Write(writer);
    if (result < 0 || value == nullptr || value->GetLength() == 0) return result;
    return Done(writer->WriteBytes(value->GetData(), value->GetLength()));
}

template <typename T> uint16_t CMxfValueItem<T>::GetLength() {
    return WidthOf<T>();
}

template <typename T> int CMxfValueItem<T>::Read(CBinaryReader* reader, uint16_t) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    return Done(ReadOne(reader, value));
}

template <typename T> int CMxfValueItem<T>::Write(CBinaryWriter* writer) {
    if (LaysItems(writer) && GetValueSize() == WidthOf<T>() && GetLength() == WidthOf<T>()) {
        unsigned char laid[4 + WidthOf<T>()];
        unsigned char* at = LayBig(laid, GetTag(), 2);
        at = LayBig(at, WidthOf<T>(), 2);
        return WriteLaid(writer, laid, LayOne(at, value));
    }
    const int result = CMxfMetadataItem::Write(writer);
    if (result < 0) return result;
    return Done(WriteOne(writer, value));
}

template class CMxfValueItem<bool>;
template class CMxfValueItem<unsigned char>;
template class CMxfValueItem<short>;
template class CMxfValueItem<unsigned short>;
template class CMxfValueItem<int>;
template class CMxfValueItem<unsigned int>;
template class CMxfValueItem<long long>;
template class CMxfValueItem<MxfUMID>;
template class CMxfValueItem<MxfTimestamp>;
template class CMxfValueItem<MxfRational>;
template class CMxfValueItem<MxfUL>;
template class CMxfValueItem<MxfUUID>;
template class CMxfValueItem<MxfVersion>;

int CMxfULItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    return ReadFixedLengthLabel(reader, length, value.GetBytes(), "CMxfULItem");
}

int CMxfUUIDItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    unsigned char bytes[16] = {};
    const int result = ReadFixedLengthLabel(reader, length, bytes, "CMxfUUIDItem");
    if (result >= 0 && length == 16)
        value = MxfUUID(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                        bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return result;
}

int CMxfVersionItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    if (length == 10) return Done(value.Read(reader));
    const int result = reader->Skip(length);
    if (result < 0) return result;
    Console::SystemLog(2, "CMxfVersionItem::Read: tag: %04x length: %d != sizeof (MxfVersion)\n", GetTag(),
                       static_cast<int>(length));
    return RESULT_OK;
}

CMxfStringItem::~CMxfStringItem() {
    if (value != nullptr) value->Release();
}

uint16_t CMxfStringItem::GetLength() {
    return static_cast<uint16_t>(GetValueSize());
}

size_t CMxfStringItem::GetValueSize() {
    return value != nullptr ? 2 * static_cast<size_t>(value->GetLength()) + 2 : 0;
}

CString* CMxfStringItem::GetValue() const {
    return AddReference(value);
}

void CMxfStringItem::SetValue(const char* utf8) {
    CString* old = value;
    value = utf8 != nullptr ? new CString(utf8) : nullptr;
    if (old != nullptr) old->Release();
}

void CMxfStringItem::SetValue(CString* string) {
    CString* old = value;
    value = AddReference(string);
    if (old != nullptr) old->Release();
}

int CMxfStringItem::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int units = length / 2;
    std::vector<wchar_t> text(static_cast<size_t>(units) + 1, 0);
    for (int i = 0; i < units; ++i) {
        uint16_t unit = 0;
        const int result = reader->ReadInt16(&unit);
        if (result < 0) return result;
        text[static_cast<size_t>(i)] = static_cast<wchar_t>(unit);
    }
    SetValue(static_cast<CString*>(nullptr));
    value = new CString(text.data());
    return RESULT_OK;
}

int CMxfStringItem::Write(CBinaryWriter* writer) {
    const size_t size = GetValueSize();
    if (LaysItems(writer) && 4 + size <= kLaidItemBytes) {
        unsigned char laid[kLaidItemBytes];
        unsigned char* at = LayBig(laid, GetTag(), 2);
        at = LayBig(at, GetLength(), 2);
        if (value != nullptr) {
            const wchar_t* text = value->GetWChars();
            for (int i = 0; i < value->GetLength(); ++i)
                at = LayBig(
                    at, static_cast<uint32_t>(text[i]) > 0xFFFF ? 0xFFFD : static_cast<uint16_t>(text[i]), 2);
            at = LayBig(at, 0, 2);
        }
        return WriteLaid(writer, laid, at);
    }
    int result = CMxfMetadataItem::Write(writer);
    if (result < 0 || value == nullptr) return result;
    const wchar_t* text = value->GetWChars();
    for (int i = 0; i < value->GetLength() && result >= 0; ++i)
        // One 16-bit unit per character: a character beyond them goes out as U+FFFD.
        result = writer->WriteInt16(static_cast<uint32_t>(text[i]) > 0xFFFF ? 0xFFFD
                                                                            : static_cast<uint16_t>(text[i]));
    if (result >= 0) result = writer->WriteInt16(0);
    return Done(result);
}

template <typename T> uint16_t CMxfArrayItem<T>::GetLength() {
    return static_cast<uint16_t>(GetValueSize());
}

template <typename T> size_t CMxfArrayItem<T>::GetValueSize() {
    return 8 + WidthOf<T>() * values.size();
}

template <typename T> int CMxfArrayItem<T>::Read(CBinaryReader* reader, uint16_t length) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    constexpr bool isTimecode = std::is_same_v<T, MxfTimecode>;
    constexpr bool isBatch = std::is_same_v<T, MxfUL> || std::is_same_v<T, MxfUUID>;
    if (isBatch && length < 8) {
        // Too short for its own count and size: the batch holds nothing and
        // ends where its local length says, not inside the next item.
        Console::SystemLog(2, "%s::Read: item length %d holds no batch\n", name, static_cast<int>(length));
        return Done(reader->Skip(length));
    }
    int32_t count = 0;
    uint32_t size = 0;
    int result = reader->ReadInt32(&count);
    if (result >= 0) result = reader->ReadInt32(&size);
    if (result < 0) return result;
    if (!isTimecode && !isBatch && count <= 0) return RESULT_OK;
    if ((isTimecode || count > 0) && size != WidthOf<T>()) {
        Console::SystemLog(1, "%s::Read: incorrect element size: %ld\n", name, static_cast<long>(size));
        return RESULT_ERROR;
    }
    if constexpr (isBatch) {
        int64_t left = static_cast<int64_t>(length) - 8;
        if (count != left / 16)
            Console::SystemLog(2, "%s::Read: element count is %d should be %ld\n", name, count,
                               static_cast<long>(left / 16));
        for (int32_t i = 0; i < count && left >= 16; ++i, left -= 16) {
            T element;
            result = ReadOne(reader, element);
            if (result < 0) return result;
            values.push_back(element);
        }
        if (left > 0) return Done(reader->Skip(left));
        return RESULT_OK;
    } else {
        for (int32_t i = 0; i < count; ++i) {
            T element{};
            result = ReadOne(reader, element);
            if (result < 0) return result;
            values.push_back(element);
        }
        return RESULT_OK;
    }
}

template <typename T> int CMxfArrayItem<T>::Write(CBinaryWriter* writer) {
    if (LaysItems(writer) && 4 + GetValueSize() <= kLaidItemBytes) {
        unsigned char laid[kLaidItemBytes];
        unsigned char* at = LayBig(laid, GetTag(), 2);
        at = LayBig(at, GetLength(), 2);
        at = LayBig(at, static_cast<uint32_t>(values.size()), 4);
        at = LayBig(at, WidthOf<T>(), 4);
        for (const T& element : values)
            at = LayOne(at, element);
        return WriteLaid(writer, laid, at);
    }
    int result = CMxfMetadataItem::Write(writer);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(values.size()));
    if (result >= 0) result = writer->WriteInt32(WidthOf<T>());
    for (size_t i = 0; i < values.size() && result >= 0; ++i)
        result = WriteOne(writer, values[i]);
    return Done(result);
}

template class CMxfArrayItem<unsigned char>;
template class CMxfArrayItem<int>;
template class CMxfArrayItem<unsigned int>;
template class CMxfArrayItem<MxfUL>;
template class CMxfArrayItem<MxfUUID>;
template class CMxfArrayItem<MxfTimecode>;

int CMxfULBatchItem::AddRange(CValueList<MxfUL>* labels) {
    if (labels == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < labels->GetCount(); ++i) {
        MxfUL label;
        const int result = labels->GetValue(i, label);
        if (result < 0) return result;
        values.push_back(label);
    }
    return RESULT_OK;
}

int CMxfTimecodeArrayItem::Get(int i, MxfTimecode& out) const {
    if (i < 0 || i >= GetCount()) return RESULT_ARGUMENT_OUT_OF_RANGE;
    out = values[static_cast<size_t>(i)];
    return RESULT_OK;
}

CMxfMetadataItemList::CMxfMetadataItemList() : CObject(FourCharCode("li<>")) {}

CMxfMetadataItemList::~CMxfMetadataItemList() {
    Clear();
}

int CMxfMetadataItemList::Add(CMxfMetadataItem* item) {
    try {
        // Room for the items of most sets at the first one.
        if (items.empty()) items.reserve(kFirstRoom);
        items.push_back(item);
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    AddReference(item);
    return RESULT_OK;
}

CMxfMetadataItem* CMxfMetadataItemList::Get(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return AddReference(items[static_cast<size_t>(index)]);
}

void CMxfMetadataItemList::Clear() {
    for (CMxfMetadataItem* item : items)
        ReleaseReference(item);
    items.clear();
}

CMxfMetadataItem* CMxfMetadataItemList::GetItem(uint16_t tag) {
    return AddReference(FindItem(tag));
}

CMxfMetadataItem* CMxfMetadataItemList::FindItem(uint16_t tag) const {
    for (CMxfMetadataItem* item : items)
        if (item != nullptr && item->Equals(tag)) return item;
    return nullptr;
}

int64_t CMxfMetadataItemList::GetSize() {
    int64_t size = 0;
    for (CMxfMetadataItem* item : items)
        if (item != nullptr) size += 4 + item->GetLength();
    return size;
}

int CMxfMetadataItemList::Write(CBinaryWriter* writer) {
    for (CMxfMetadataItem* item : items) {
        if (item == nullptr) continue;
        const int result = item->Write(writer);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
