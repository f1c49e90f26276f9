#pragma once

#include "Media/Flv/FlvTypes.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CByteArray;
class CString;

// One value of a script-data tag. The type byte is written by whoever holds
// the value; Read and Write handle only the payload that follows it.
class CFlvScriptDataValue : public CObject {
public:
    enum DataType : uint8_t {
        Number = 0,
        Boolean = 1,
        String = 2,
        Object = 3,
        MovieClip = 4,
        EcmaArray = 8,
        ObjectEnd = 9,
        StrictArray = 10,
        Date = 11,
    };
    // Containers may hold containers; deeper nesting than this is refused
    // so that a crafted file cannot exhaust the stack.
    static constexpr int MaximumDepth = 64;

    explicit CFlvScriptDataValue(uint8_t dataType);

    // Reads a type byte and the value it announces. The object-end marker
    // gives no value (out null) and a non-negative result; Null, Undefined,
    // Reference and the types above Date give RESULT_ERROR. The caller owns
    // what out receives, also when its read failed.
    static int ReadValue(CBinaryReader* reader, CFlvScriptDataValue*& out);

    uint8_t GetDataType() const { return dataType; }

    // The payload size, without the type byte.
    virtual int GetSize() = 0;
    virtual int Read(CBinaryReader* reader) = 0;
    virtual int Write(CBinaryWriter* writer) = 0;
    // A text for logs; the value's own buffer, valid until the next call.
    virtual const char* ToString();

protected:
    uint8_t dataType;
};

class CFlvScriptDataDouble : public CFlvScriptDataValue {
public:
    explicit CFlvScriptDataDouble(double value = 0);

    int GetSize() override { return 8; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    const char* ToString() override;

    double GetValue() const { return value; }

private:
    double value;
    char text[32] = {};
};

class CFlvScriptDataBoolean : public CFlvScriptDataValue {
public:
    explicit CFlvScriptDataBoolean(uint8_t value = 0);

    int GetSize() override { return 1; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    const char* ToString() override;

    bool GetValue() const { return value != 0; }

private:
    uint8_t value;
};

// A String (type 2) or a MovieClip (type 4): UTF-8 bytes behind a 16-bit length.
class CFlvScriptDataString : public CFlvScriptDataValue {
public:
    explicit CFlvScriptDataString(uint8_t dataType = String);
    // A String holding the text.
    explicit CFlvScriptDataString(const char* text);
    ~CFlvScriptDataString() override;

    int GetSize() override;
    int Read(CBinaryReader* reader) override;
    // RESULT_ARGUMENT_OUT_OF_RANGE, with nothing written, for more than
    // 65,535 bytes.
    int Write(CBinaryWriter* writer) override;
    const char* ToString() override;

    // Null when nothing was read or set.
    const CString* GetText() const { return text; }

private:
    CByteArray* bytes = nullptr;
    CString* text = nullptr;
};

class CFlvScriptDataDate : public CFlvScriptDataValue {
public:
    CFlvScriptDataDate(double dateTime = 0, int16_t localOffset = 0);

    int GetSize() override { return 10; }
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
    // The local clock time in ISO 8601 with its offset from UTC.
    const char* ToString() override;

    double GetDateTime() const { return dateTime; }
    int16_t GetLocalOffset() const { return localOffset; }

private:
    double dateTime;
    int16_t localOffset;
    char text[38] = {};
};

// The named entries of an object or array, in file order; the first
// Capacity are kept, later ones are read and dropped.
class CFlvScriptDataEntries {
public:
    static constexpr int Capacity = 128;

    CFlvScriptDataEntries() = default;
    ~CFlvScriptDataEntries();
    CFlvScriptDataEntries(const CFlvScriptDataEntries&) = delete;
    CFlvScriptDataEntries& operator=(const CFlvScriptDataEntries&) = delete;

    int GetCount() const { return count; }
    // Borrowed; null for a strict array's names or an index out of range.
    CFlvScriptDataString* GetName(int index) const;
    CFlvScriptDataValue* GetValue(int index) const;
    // The value of the first entry so named (ASCII case ignored), with a
    // reference for the caller; null when none is.
    CFlvScriptDataValue* Find(const char* name) const;
    // Takes one reference to each; false (nothing taken) when full.
    bool Add(CFlvScriptDataString* name, CFlvScriptDataValue* value);
    // Name payload (when named), the value's type byte and its payload, per entry.
    int GetSize() const;
    int Write(CBinaryWriter* writer) const;
    // Named properties up to the end marker; the name of the end marker is
    // the empty string that precedes its type byte.
    int ReadProperties(CBinaryReader* reader);
    // The end marker: an empty name and the type byte 9.
    static int WriteEnd(CBinaryWriter* writer);

private:
    int count = 0;
    CFlvScriptDataString* names[Capacity] = {};
    CFlvScriptDataValue* values[Capacity] = {};
};

// An anonymous object (type 3): named properties up to the end marker.
class CFlvScriptDataObjectArray : public CFlvScriptDataValue {
public:
    CFlvScriptDataObjectArray();

    int GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;

    int GetCount() const { return entries.GetCount(); }
    const CFlvScriptDataEntries& GetEntries() const { return entries; }
    // With a reference for the caller, or null.
    CFlvScriptDataValue* GetValue(const char* name) { return entries.Find(name); }

private:
    CFlvScriptDataEntries entries;
};

// What the ECMA array and the strict array share: a 32-bit count ahead of
// their entries and look-up by name.
class CFlvScriptDataVariableArray : public CFlvScriptDataValue {
public:
    explicit CFlvScriptDataVariableArray(uint8_t dataType);

    int GetSize() override;
    int Write(CBinaryWriter* writer) override;

    int GetCount() const { return entries.GetCount(); }
    const CFlvScriptDataEntries& GetEntries() const { return entries; }
    // The first entry so named (ASCII case ignored), with a reference for
    // the caller; null when none is.
    CFlvScriptDataValue* GetValue(const char* name) { return entries.Find(name); }
    // Appends the pair, holding a reference to the value; RESULT_ARRAY_FULL
    // with 128 entries held.
    int AddValue(const char* name, CFlvScriptDataValue* value);

protected:
    CFlvScriptDataEntries entries;
};

class CFlvScriptDataEcmaVariableArray : public CFlvScriptDataVariableArray {
public:
    CFlvScriptDataEcmaVariableArray();

    int GetSize() override;
    // The count is only a hint: properties run to the end marker.
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
};

// Values without names, as many as the count says.
class CFlvScriptDataStrictVariableArray : public CFlvScriptDataVariableArray {
public:
    CFlvScriptDataStrictVariableArray();

    int GetSize() override;
    int Read(CBinaryReader* reader) override;
    int Write(CBinaryWriter* writer) override;
};

// A script-data tag: a method name and its argument, normally "onMetaData"
// and an ECMA array of named values.
class CFlvScriptDataTag : public CFlvTag {
public:
    CFlvScriptDataTag();
    // The named method with an empty ECMA array of arguments.
    explicit CFlvScriptDataTag(const char* method);
    ~CFlvScriptDataTag() override;

    int GetDataSize() override;
    // The values are read as they run, whatever DataSize says.
    int ReadData(CBinaryReader* reader) override;
    int WriteData(CBinaryWriter* writer) override;

    bool IsMethod(const char* method) const;
    // From ECMA and strict arrays only, with a reference for the caller; or null.
    CFlvScriptDataValue* GetArgument(const char* name) const;
    // RESULT_NULL_POINTER without arguments, RESULT_NOT_SUPPORTED when they
    // are not an array.
    int AddArgument(const char* name, double value);

    // Borrowed; null when absent.
    CFlvScriptDataValue* GetName() const { return name; }
    CFlvScriptDataValue* GetArguments() const { return arguments; }

private:
    CFlvScriptDataValue* name = nullptr;
    CFlvScriptDataValue* arguments = nullptr;
};

} // namespace Orvelle::Kiv
