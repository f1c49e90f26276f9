#pragma once

#include "Media/Mkv/CMkvObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CString;

// An unsigned integer, big-endian in exactly its data size.
class CMkvUnsigned : public CMkvObject {
public:
    CMkvUnsigned(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    explicit CMkvUnsigned(uint64_t codedId);

    // Stores the value in the fewest bytes it needs (at least 1).
    void SetValue(uint64_t value);
    uint64_t GetValue() const { return value; }
    void UpdateLength();

    int Write(CStream* stream) override;
    int Read(CStream* stream, CMkvReadData* data) override;
    void Print() override;

private:
    uint64_t value = 0;
};

// A signed integer (also dates), big-endian two's complement.
class CMkvSigned : public CMkvObject {
public:
    CMkvSigned(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    explicit CMkvSigned(uint64_t codedId);

    // Refuses a value too wide for a width of 1 to 7 bytes already set.
    void SetValue(int64_t value);
    int64_t GetValue() const { return value; }
    void UpdateLength();

    int Write(CStream* stream) override;
    int Read(CStream* stream, CMkvReadData* data) override;
    void Print() override;

private:
    int64_t value = 0;
};

// An IEEE 754 float of 4 or 8 bytes; the data size fixes the precision.
class CMkvFloat : public CMkvObject {
public:
    CMkvFloat(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    CMkvFloat(uint64_t codedId, int64_t size);

    void SetValue(double value);
    void SetValue(float value);
    double GetDoubleValue() const;
    float GetSingleValue() const;

    int Write(CStream* stream) override;
    int Read(CStream* stream, CMkvReadData* data) override;
    void Print() override;

private:
    void CheckPrecision();

    double doubleValue = 0;
    float singleValue = 0;
};

// A text, ASCII or UTF-8, without terminator in the file.
class CMkvString : public CMkvObject {
public:
    CMkvString(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    explicit CMkvString(uint64_t codedId);
    ~CMkvString() override;

    void SetValue(const char* text);
    void SetValue(CString* text);
    // Owned by the element; null until set.
    const char* GetValue() const { return value; }
    // A copy (one reference, the caller's); null when unset.
    CString* GetString() const;
    void UpdateLength();

    int Write(CStream* stream) override;
    int Read(CStream* stream, CMkvReadData* data) override;
    void Print() override;

private:
    char* value = nullptr;
};

// Binary data. Read from a file, only its place is remembered (except for
// SeekID); ReadData loads the bytes.
class CMkvBinary : public CMkvObject {
public:
    CMkvBinary(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    explicit CMkvBinary(uint64_t codedId);
    ~CMkvBinary() override;

    // Holds the array and takes its size.
    void SetValue(CByteArray* bytes);
    // Holds the array; the size stays.
    void SetData(CByteArray* bytes);
    void UpdateLength();
    // With a reference for the caller; null (and a message) when not loaded.
    CByteArray* GetData() const;
    int ReadData(CStream* stream);
    // Up to 8 bytes as a big-endian number; 0 when longer or not loaded.
    uint64_t GetUnsignedValue() const;

    int Write(CStream* stream) override;
    int Read(CStream* stream, CMkvReadData* data) override;
    void Print() override;

private:
    CByteArray* data = nullptr;
};

// Filler of its data size in zero bytes.
class CMkvVoid : public CMkvObject {
public:
    CMkvVoid(CMkvEbmlVariable header, CMkvEbmlVariable length, int64_t position);
    CMkvVoid();

    int Write(CStream* stream) override;
    int Read(CStream* stream, CMkvReadData* data) override;
};

} // namespace Orvelle::Kiv
