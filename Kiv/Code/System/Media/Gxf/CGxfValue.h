#pragma once

#include "CObject.h"
#include "ObjectReferences.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CBinaryReader;
class CBinaryWriter;
class CByteArray;

// One tagged value of a MAP packet: tag, length byte, data.
class CGxfValue : public CObject {
public:
    CGxfValue(uint32_t typeId, uint8_t tag);

    uint8_t GetTag() const { return tag; }
    // Bytes of data as the value writes them.
    virtual int GetLength() = 0;
    // The length byte and the data; the tag was read before.
    virtual int Read(CBinaryReader* reader) = 0;
    // Tag, length byte and data.
    virtual int Write(CBinaryWriter* writer) = 0;

    // Reads the tag and makes the value of its class; a tag that no class
    // serves is kept as its raw bytes (CGxfDarkValue).
    static int Read(CBinaryReader* reader, CGxfValue*& out);

protected:
    int WriteHeader(CBinaryWriter* writer);

private:
    uint8_t tag;
};

// Text with its terminating zero (tags 0x40, 0x48 to 0x4C, 0x4F).
class CGxfStringValue : public CGxfValue {
public:
    explicit CGxfStringValue(uint8_t tag, const char* text = nullptr);
    ~CGxfStringValue() override;

    // Null without text.
    const char* GetText() const { return text; }
    // Text length plus one; 0 without text.
    int GetLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    void SetText(const char* bytes, int count);

    char* text = nullptr;
};

// Unsigned 32-bit big-endian (tags 0x41 to 0x46, 0x4E).
class CGxfUInt32Value : public CGxfValue {
public:
    explicit CGxfUInt32Value(uint8_t tag, uint32_t value = 0);
    uint32_t GetValue() const { return value; }
    int GetLength() override { return 4; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint32_t value;
};

// Signed 32-bit big-endian (tags 0x50 to 0x52).
class CGxfInt32Value : public CGxfValue {
public:
    explicit CGxfInt32Value(uint8_t tag, int32_t value = 0);
    int32_t GetValue() const { return value; }
    int GetLength() override { return 4; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    int32_t value;
};

// Unsigned 64-bit big-endian (tag 0x47).
class CGxfUInt64Value : public CGxfValue {
public:
    explicit CGxfUInt64Value(uint8_t tag, uint64_t value = 0);
    uint64_t GetValue() const { return value; }
    int GetLength() override { return 8; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint64_t value;
};

// Eight raw bytes in stored order (tag 0x4D).
class CGxfBinaryValue : public CGxfValue {
public:
    explicit CGxfBinaryValue(uint8_t tag, const uint8_t* bytes = nullptr);
    const uint8_t* GetBytes() const { return bytes; }
    int GetLength() override { return 8; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    uint8_t bytes[8] = {};
};

// A value of a tag without a class: its bytes as they stand.
class CGxfDarkValue : public CGxfValue {
public:
    explicit CGxfDarkValue(uint8_t tag);
    ~CGxfDarkValue() override;
    // Null before reading or when empty.
    CByteArray* GetData() const { return data; }
    int GetLength() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

private:
    CByteArray* data = nullptr;
};

} // namespace Orvelle::Kiv
