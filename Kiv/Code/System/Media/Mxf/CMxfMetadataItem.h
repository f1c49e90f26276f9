#pragma once
// The items of a local set: a 2-byte local tag, a 2-byte length and a value,
// one class per value type. Values are big-endian on disk.
#include "CList.h"
#include "CObject.h"
#include "Media/Mxf/MxfTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;
class CString;
template <typename T> class CValueList;

class CMxfMetadataItem : public CObject {
public:
    virtual uint16_t GetLength() = 0;
    // length is the item's local length from the file.
    virtual int Read(CBinaryReader* reader, uint16_t length) = 0;
    // Tag, GetLength and the value.
    virtual int Write(CBinaryWriter* writer);
    bool Equals(uint16_t tag) const { return localTag == tag; }
    // The value's true size, which Write refuses above 65,535 bytes.
    virtual size_t GetValueSize() { return GetLength(); }

    uint16_t GetTag() const { return localTag; }

protected:
    CMxfMetadataItem(uint32_t type, uint16_t tag) : CObject(type), localTag(tag) {}

private:
    uint16_t localTag;
};

// Value bytes kept as read, for tags the set does not know.
class CMxfDarkMetadataItem : public CMxfMetadataItem {
public:
    static constexpr uint32_t kType = 0x64726B69; // "drki"
    explicit CMxfDarkMetadataItem(uint16_t tag) : CMxfMetadataItem(kType, tag) {}
    ~CMxfDarkMetadataItem() override;
    uint16_t GetLength() override;
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;
    CByteArray* GetValue() const;
    // Holds value (a reference added; null: no bytes).
    void SetValue(CByteArray* value);

private:
    CByteArray* value = nullptr;
};

// A fixed-width value: T is read and written by MxfItemCodec<T>.
template <typename T> class CMxfValueItem : public CMxfMetadataItem {
public:
    T GetValue() const { return value; }
    void SetValue(const T& v) { value = v; }
    uint16_t GetLength() override;
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;

protected:
    CMxfValueItem(uint32_t type, uint16_t tag, const T& v = T()) : CMxfMetadataItem(type, tag), value(v) {}
    T value;
};

#define MXF_VALUE_ITEM(Name, T, Code)                                                                        \
    class Name : public CMxfValueItem<T> {                                                                   \
    public:                                                                                                  \
        static constexpr uint32_t kType = Code;                                                              \
        explicit Name(uint16_t tag) : CMxfValueItem<T>(kType, tag) {}                                        \
        Name(uint16_t tag, const T& v) : CMxfValueItem<T>(kType, tag, v) {}                                  \
    };
MXF_VALUE_ITEM(CMxfBooleanItem, bool, 0x626C6E69)           // "blni"
MXF_VALUE_ITEM(CMxfByteItem, unsigned char, 0x75303869)     // "u08i"
MXF_VALUE_ITEM(CMxfInt16Item, short, 0x69313669)            // "i16i"
MXF_VALUE_ITEM(CMxfUInt16Item, unsigned short, 0x75313669)  // "u16i"
MXF_VALUE_ITEM(CMxfInt32Item, int, 0x69333269)              // "i32i"
MXF_VALUE_ITEM(CMxfUInt32Item, unsigned int, 0x75333269)    // "u32i"
MXF_VALUE_ITEM(CMxfInt64Item, long long, 0x69363469)        // "i64i"
MXF_VALUE_ITEM(CMxfTimestampItem, MxfTimestamp, 0x74696D69) // "timi"
MXF_VALUE_ITEM(CMxfRationalItem, MxfRational, 0x72617469)   // "rati"
#undef MXF_VALUE_ITEM

// A new item holds 32 zero bytes, not a fresh UMID.
class CMxfUMIDItem : public CMxfValueItem<MxfUMID> {
public:
    static constexpr uint32_t kType = 0x6D696469; // "midi"
    explicit CMxfUMIDItem(uint16_t tag) : CMxfValueItem<MxfUMID>(kType, tag) {
        value.Set(MxfUL(), MxfUUID());
    }
};

// UL and UUID items read a local length of 0 (nothing) or 16.
class CMxfULItem : public CMxfValueItem<MxfUL> {
public:
    static constexpr uint32_t kType = 0x6D756C69; // "muli"
    explicit CMxfULItem(uint16_t tag) : CMxfValueItem<MxfUL>(kType, tag) {}
    int Read(CBinaryReader* reader, uint16_t length) override;
};

class CMxfUUIDItem : public CMxfValueItem<MxfUUID> {
public:
    static constexpr uint32_t kType = 0x75696469; // "uidi"
    explicit CMxfUUIDItem(uint16_t tag) : CMxfValueItem<MxfUUID>(kType, tag) {}
    CMxfUUIDItem(uint16_t tag, const MxfUUID& v) : CMxfValueItem<MxfUUID>(kType, tag, v) {}
    int Read(CBinaryReader* reader, uint16_t length) override;
};

// Read and written only; a local length other than 10 is skipped with a warning.
class CMxfVersionItem : public CMxfValueItem<MxfVersion> {
public:
    static constexpr uint32_t kType = 0x76657269; // "veri"
    explicit CMxfVersionItem(uint16_t tag) : CMxfValueItem<MxfVersion>(kType, tag) {}
    int Read(CBinaryReader* reader, uint16_t length) override;
};

// 16-bit code units and a zero terminator; none at all for no string.
class CMxfStringItem : public CMxfMetadataItem {
public:
    static constexpr uint32_t kType = 0x73747269; // "stri"
    explicit CMxfStringItem(uint16_t tag) : CMxfMetadataItem(kType, tag) {}
    ~CMxfStringItem() override;
    uint16_t GetLength() override;
    size_t GetValueSize() override;
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;
    CString* GetValue() const;
    void SetValue(const char* utf8);
    void SetValue(CString* string);

private:
    CString* value = nullptr;
};

// Arrays and batches: element count, element size, the elements.
template <typename T> class CMxfArrayItem : public CMxfMetadataItem {
public:
    int GetCount() const { return static_cast<int>(values.size()); }
    uint16_t GetLength() override;
    size_t GetValueSize() override;
    int Read(CBinaryReader* reader, uint16_t length) override;
    int Write(CBinaryWriter* writer) override;

protected:
    CMxfArrayItem(uint32_t type, uint16_t tag, const char* name) : CMxfMetadataItem(type, tag), name(name) {}
    const char* name;
    std::vector<T> values;
};

class CMxfByteArrayItem : public CMxfArrayItem<unsigned char> {
public:
    static constexpr uint32_t kType = 0x75386169; // "u8ai"
    explicit CMxfByteArrayItem(uint16_t tag) : CMxfArrayItem(kType, tag, "CMxfByteArrayItem") {}
    void Add(unsigned char v) { values.push_back(v); }
};

class CMxfInt32ArrayItem : public CMxfArrayItem<int> {
public:
    static constexpr uint32_t kType = 0x69333261; // "i32a"
    explicit CMxfInt32ArrayItem(uint16_t tag) : CMxfArrayItem(kType, tag, "CMxfInt32ArrayItem") {}
    int Get(int i) const { return i >= 0 && i < GetCount() ? values[static_cast<size_t>(i)] : 0; }
    void Add(int v) { values.push_back(v); }
};

class CMxfUInt32ArrayItem : public CMxfArrayItem<unsigned int> {
public:
    static constexpr uint32_t kType = 0x75333261; // "u32a"
    explicit CMxfUInt32ArrayItem(uint16_t tag) : CMxfArrayItem(kType, tag, "CMxfUInt32ArrayItem") {}
};

class CMxfULBatchItem : public CMxfArrayItem<MxfUL> {
public:
    static constexpr uint32_t kType = 0x756C6269; // "ulbi"
    explicit CMxfULBatchItem(uint16_t tag) : CMxfArrayItem(kType, tag, "CMxfULBatchItem") {}
    MxfUL Get(int i) const { return i >= 0 && i < GetCount() ? values[static_cast<size_t>(i)] : MxfUL(); }
    int AddRange(CValueList<MxfUL>* labels);
    void Clear() { values.clear(); }
};

class CMxfUUIDBatchItem : public CMxfArrayItem<MxfUUID> {
public:
    static constexpr uint32_t kType = 0x69646269; // "idbi"
    explicit CMxfUUIDBatchItem(uint16_t tag) : CMxfArrayItem(kType, tag, "CMxfUUIDBatchItem") {}
    MxfUUID Get(int i) const { return i >= 0 && i < GetCount() ? values[static_cast<size_t>(i)] : MxfUUID(); }
    void Add(const MxfUUID& v) { values.push_back(v); }
};

class CMxfTimecodeArrayItem : public CMxfArrayItem<MxfTimecode> {
public:
    static constexpr uint32_t kType = 0x746D6169; // "tmai"
    explicit CMxfTimecodeArrayItem(uint16_t tag) : CMxfArrayItem(kType, tag, "CMxfTimecodeArrayItem") {}
    int Get(int i, MxfTimecode& out) const;
};

// A set's items in writing order, held by reference. The items sit side by
// side, so that finding one by its tag, sizing and writing a set walk one
// array; a set is built and dropped several times for each file.
class CMxfMetadataItemList : public CObject {
public:
    CMxfMetadataItemList();
    ~CMxfMetadataItemList() override;
    CMxfMetadataItemList(const CMxfMetadataItemList&) = delete;
    CMxfMetadataItemList& operator=(const CMxfMetadataItemList&) = delete;

    // Appends the item, adding a reference.
    int Add(CMxfMetadataItem* item);
    int GetCount() const { return static_cast<int>(items.size()); }
    // The item at index with a reference; null outside the range.
    CMxfMetadataItem* Get(int index) const;
    void Clear();

    // The first item with the tag (a reference for the caller), or null.
    CMxfMetadataItem* GetItem(uint16_t tag);
    // The same without a reference: the list keeps the item.
    CMxfMetadataItem* FindItem(uint16_t tag) const;
    // Tag and length fields plus values of every item.
    int64_t GetSize();
    int Write(CBinaryWriter* writer);

private:
    std::vector<CMxfMetadataItem*> items;
};

} // namespace Orvelle::Kiv
