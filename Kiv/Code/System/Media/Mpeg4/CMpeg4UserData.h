#pragma once

#include "Media/Mpeg4/CMpeg4Box.h"
#include "ObjectReferences.h"

#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CByteArray;
class CMpeg4HandlerReference;

// A key of a 'keys' box: the box type is its namespace, the payload its name.
class CMpeg4MetadataKey : public CMpeg4Box {
public:
    CMpeg4MetadataKey(uint32_t keyNamespace, const char* name);
    CMpeg4MetadataKey(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // A key matches when its bytes begin with the whole name.
    bool HasName(const char* name) const;
    void SetName(const char* name);
    const std::vector<unsigned char>& GetName() const { return name; }

private:
    std::vector<unsigned char> name;
};

// 'keys'.
class CMpeg4MetadataKeys : public CMpeg4FullBox {
public:
    CMpeg4MetadataKeys();
    CMpeg4MetadataKeys(int64_t position, uint32_t size);
    ~CMpeg4MetadataKeys() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int IndexOfKey(const char* name) const;
    int AddKey(uint32_t keyNamespace, const char* name, int* index);
    int GetCount() const { return static_cast<int>(keys.size()); }
    // Borrowed.
    CMpeg4MetadataKey* GetKey(int index) const;

private:
    void Clear();
    std::vector<CMpeg4MetadataKey*> keys;
};

// 'data': a typed value.
class CMpeg4MetadataValue : public CMpeg4Box {
public:
    CMpeg4MetadataValue();
    CMpeg4MetadataValue(int64_t position, uint32_t size);
    ~CMpeg4MetadataValue() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Shares the bytes.
    void SetValue(uint32_t type, CByteArray* bytes);
    uint32_t GetTypeIndicator() const { return typeIndicator; }
    uint32_t GetLocale() const { return locale; }
    // With a reference added, or null.
    CByteArray* GetBytes() const;

private:
    uint32_t typeIndicator = 0;
    uint32_t locale = 0;
    CByteArray* bytes = nullptr;
};

// An item of 'ilst': its box type is the key index + 1.
class CMpeg4MetadataItem : public CMpeg4Box {
public:
    CMpeg4MetadataItem(int keyIndex, CMpeg4MetadataValue* value);
    CMpeg4MetadataItem(int64_t position, uint32_t size, uint32_t type);
    ~CMpeg4MetadataItem() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Borrowed.
    CMpeg4MetadataValue* GetValue() const { return value; }

private:
    CMpeg4MetadataValue* value = nullptr;
};

// 'ilst'.
class CMpeg4MetadataItemList : public CMpeg4Box {
public:
    CMpeg4MetadataItemList();
    CMpeg4MetadataItemList(int64_t position, uint32_t size);
    ~CMpeg4MetadataItemList() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The first item of the key, with a reference added, or null.
    CMpeg4MetadataItem* GetItem(int keyIndex) const;
    int AddItem(int keyIndex, uint32_t type, CByteArray* bytes);
    int GetCount() const { return static_cast<int>(items.size()); }

private:
    void Clear();
    std::vector<CMpeg4MetadataItem*> items;
};

// 'meta' of QuickTime movies and tracks: a handler, keys and values.
class CMpeg4Metadata : public CMpeg4Box {
public:
    // For writing: an 'mdta' handler, no keys and no items.
    CMpeg4Metadata();
    CMpeg4Metadata(int64_t position, uint32_t size);
    ~CMpeg4Metadata() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // Nothing for null bytes; the key is added in 'mdta' when missing.
    int AddItem(const char* key, uint32_t type, CByteArray* bytes);
    // type -1 and bytes null unless the key has an item.
    int GetItem(const char* key, int32_t* type, CByteArray** bytes) const;
    // Borrowed.
    CMpeg4HandlerReference* GetHandler() const { return handler; }
    CMpeg4MetadataKeys* GetKeys() const { return keys; }
    CMpeg4MetadataItemList* GetItems() const { return items; }

private:
    CMpeg4HandlerReference* handler = nullptr;
    CMpeg4MetadataKeys* keys = nullptr;
    CMpeg4MetadataItemList* items = nullptr;
};

// An item of 'udta': its payload kept whole.
class CMpeg4UserDataItem : public CMpeg4Box {
public:
    CMpeg4UserDataItem(uint32_t type);
    CMpeg4UserDataItem(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    virtual bool IsTextItem() { return false; }

    const std::vector<unsigned char>& GetBytes() const { return bytes; }

protected:
    std::vector<unsigned char> bytes;
};

// A text item ('©xxx' or 'name'): entries of language and text.
class CMpeg4UserDataTextItem : public CMpeg4UserDataItem {
public:
    struct _Language {
        uint16_t language;
        std::vector<unsigned char> text;
    };

    explicit CMpeg4UserDataTextItem(uint32_t type);
    CMpeg4UserDataTextItem(int64_t position, uint32_t size, uint32_t type);

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    bool IsTextItem() override { return true; }

    int GetLanguageCount() const { return static_cast<int>(entries.size()); }
    // The entry's language and text (a new array for the caller).
    int GetLanguage(int index, uint16_t* language, CByteArray** text) const;
    // RESULT_ARGUMENT_NULL for null bytes; at most 65535 bytes are kept.
    int AddLanguage(uint16_t language, CByteArray* text);

private:
    std::vector<_Language> entries;
};

class CMpeg4VelocityProxySignature : public CMpeg4Box {
public:
    CMpeg4VelocityProxySignature(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 12; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint32_t value = 0;
};

class CMpeg4VelocityProxyUmid : public CMpeg4Box {
public:
    CMpeg4VelocityProxyUmid(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 72; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    unsigned char umid[64] = {};
};

class CMpeg4VelocityProxyMetadata : public CMpeg4Box {
public:
    CMpeg4VelocityProxyMetadata(int64_t position, uint32_t size);
    uint32_t GetSize() override { return 44; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // Frames, seconds, minutes, hours as stored (flags included).
    const unsigned char* GetTimeCodeBytes() const { return fields + 12; }

private:
    // The 36 bytes as read; only the time code at offset 12 is interpreted.
    unsigned char fields[36] = {};
};

// 'vpdt': the proxy item of user data.
class CMpeg4VelocityProxyUserDataItem : public CMpeg4UserDataItem {
public:
    CMpeg4VelocityProxyUserDataItem(int64_t position, uint32_t size);
    ~CMpeg4VelocityProxyUserDataItem() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // The four time-code bytes of 'mtdt' as stored; unchanged without one.
    int GetTimeCode(uint8_t* hours, uint8_t* minutes, uint8_t* seconds, uint8_t* frames) const;

private:
    CMpeg4VelocityProxySignature* signature = nullptr;
    CMpeg4VelocityProxyUmid* umid = nullptr;
    CMpeg4VelocityProxyMetadata* metadata = nullptr;
};

// 'udta'.
class CMpeg4UserData : public CMpeg4Box {
public:
    CMpeg4UserData();
    CMpeg4UserData(int64_t position, uint32_t size);
    ~CMpeg4UserData() override;

    uint32_t GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    // With a reference added, or null.
    CMpeg4UserDataItem* GetItem(uint32_t type) const;
    CMpeg4UserDataTextItem* GetTextItem(uint32_t type) const;
    int AddTextItem(uint32_t type, uint16_t language, CByteArray* text);
    int GetCount() const { return static_cast<int>(items.size()); }

private:
    std::vector<CMpeg4UserDataItem*> items;
};

} // namespace Orvelle::Kiv
