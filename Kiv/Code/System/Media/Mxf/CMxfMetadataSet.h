#pragma once
// The base of every local set: a KLV group whose value is a list of items
// keyed by 16-bit local tags. Getters answer 0 with the value, 1 when no item
// has the tag (the output untouched) and RESULT_TYPE_MISMATCH when an item of
// another class holds it; setters append a missing item.
#include "Media/Mxf/CMxfObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CMxfMetadataItem;
class CMxfMetadataItemList;
class CMxfPrimer;
class CString;
template <typename T> class CValueList;
template <typename T> class RObject;

class CMxfMetadataSet : public CMxfGroup {
public:
    static constexpr uint32_t kFamilyType = 0x412E3120; // "A.1 "
    static constexpr uint16_t kInstanceUidTag = 0x3C0A;
    static constexpr uint16_t kGenerationUidTag = 0x0102;

    ~CMxfMetadataSet() override;

    int64_t GetLength() override;
    using CMxfGroup::ReadValue;
    using CMxfGroup::WriteValue;
    int ReadValue(CBinaryReader* reader) override;
    int WriteValue(CBinaryWriter* writer) override;
    bool IsType(uint32_t type) override;

    // Keeps the primer of the header the set belongs to.
    virtual int GetLocalTags(CMxfPrimer* primer);
    virtual int AddLocalTags(CMxfPrimer* primer);
    // Default items of a set built in memory: the base adds an Instance UID.
    virtual int Initialize();
    // The item for a tag met while reading (a new reference).
    virtual CMxfMetadataItem* CreateItem(uint16_t tag, uint16_t length);

    int AddItem(CMxfMetadataItem* item);
    CMxfMetadataItem* GetItem(uint16_t tag);
    CMxfMetadataItemList* GetItems() const { return items; }
    MxfUUID GetInstance();

    int GetDarkItemValue(uint16_t tag, CByteArray*& value);
    // Bytes longer than an item holds: RESULT_ARGUMENT_OUT_OF_RANGE.
    int SetDarkItemValue(uint16_t tag, CByteArray* value);
    int GetBooleanItemValue(uint16_t tag, bool& value);
    int SetBooleanItemValue(uint16_t tag, bool value);
    int GetByteItemValue(uint16_t tag, unsigned char& value);
    int SetByteItemValue(uint16_t tag, unsigned char value);
    int AddByteArrayItemValue(uint16_t tag, unsigned char value);
    int SetInt16ItemValue(uint16_t tag, short value);
    int GetUInt16ItemValue(uint16_t tag, unsigned short& value);
    int SetUInt16ItemValue(uint16_t tag, unsigned short value);
    int GetInt32ItemValue(uint16_t tag, int& value);
    int SetInt32ItemValue(uint16_t tag, int value);
    int GetInt32ArrayItemValue(uint16_t tag, int index, int& value);
    int AddInt32ArrayItemValue(uint16_t tag, int value);
    int GetUInt32ItemValue(uint16_t tag, unsigned int& value);
    int SetUInt32ItemValue(uint16_t tag, unsigned int value);
    int GetInt64ItemValue(uint16_t tag, long long& value);
    int SetInt64ItemValue(uint16_t tag, long long value);
    int GetTimestampItemValue(uint16_t tag, MxfTimestamp& value);
    int SetTimestampItemValue(uint16_t tag, MxfTimestamp value);
    int GetStringItemValue(uint16_t tag, CString*& value);
    int GetStringItemValue(uint16_t tag, RObject<CString>& value);
    int SetStringItemValue(uint16_t tag, const char* value);
    int SetStringItemValue(uint16_t tag, CString* value);
    int GetRationalItemValue(uint16_t tag, MxfRational& value);
    int SetRationalItemValue(uint16_t tag, MxfRational value);
    int GetULItemValue(uint16_t tag, MxfUL& value);
    int SetULItemValue(uint16_t tag, MxfUL value);
    int GetULBatchItemValue(uint16_t tag, CValueList<MxfUL>* values);
    int SetULBatchItemValue(uint16_t tag, CValueList<MxfUL>* values);
    int GetUUIDItemValue(uint16_t tag, MxfUUID& value);
    int SetUUIDItemValue(uint16_t tag, MxfUUID value);
    // An absent batch is RESULT_NULL_POINTER here, not 1.
    int GetUUIDBatchItemCount(uint16_t tag, int& count);
    int GetUUIDBatchItemValue(uint16_t tag, int index, MxfUUID& value);
    int AddUUIDBatchItemValue(uint16_t tag, MxfUUID value);
    int GetUMIDItemValue(uint16_t tag, MxfUMID& value);
    int SetUMIDItemValue(uint16_t tag, MxfUMID value);

protected:
    CMxfMetadataSet(uint32_t type, const MxfUL& key);

    // The item of class Item under the tag: 0 with it, 1 when absent,
    // RESULT_TYPE_MISMATCH for another class.
    template <typename Item> int Find(uint16_t tag, Item*& item);
    // The same, creating and appending a missing item.
    template <typename Item> int FindOrAdd(uint16_t tag, Item*& item);

    CMxfPrimer* primer = nullptr;

private:
    CMxfMetadataItemList* items;
};

} // namespace Orvelle::Kiv
