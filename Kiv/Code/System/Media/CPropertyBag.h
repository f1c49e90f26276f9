#pragma once

#include "CByteArray.h"
#include "CDictionary.h"
#include "CString.h"
#include "Result.h"

#include <cstring>
#include <type_traits>

namespace Orvelle::Kiv {

class IProperties;

// Renders the value stored under key as a new string (one reference, the
// caller's). A negative result is a failure and produces no text.
using PropertyGetter = int (*)(const IProperties* properties, const char* key, CString*& text);

// One row of a class's accessor table: a known key, its display name and the
// function that shows its value. A row whose key is null ends the table.
struct PropertyAccessor {
    const char* key;
    const char* description;
    PropertyGetter getter;
    const void* reserved = nullptr;
    int type = 0;
};

// The open set of named settings that media properties, samples, metadata,
// filters and containers carry beside their typed fields: byte arrays under
// string keys, kept in insertion order. Typed values have one fixed layout:
//   boolean        1 byte, 0 false, anything else true
//   integers       their own width, host byte order
//   four-char code 4 bytes, first character first
//   text           the UTF-8 bytes, no terminating zero
//   byte array     the array itself, shared, not copied
//
// It is a secondary base (the object derives from CObject first) and takes no
// lock: a bag is set up by the thread that owns its object.
//
// A class that keeps some keys in members of its own overrides the two byte
// operations, answers its keys with GetMemberProperty / SetMemberProperty and
// hands every other key to the base. Such an override hides the other
// GetProperty / SetProperty overloads: add `using IProperties::GetProperty;`
// and `using IProperties::SetProperty;` to the class.
class IProperties {
public:
    IProperties() = default;
    // Shares other's key/value pairs (the same arrays); pairs without a value
    // are left out. A null other gives an empty bag.
    explicit IProperties(const IProperties* other);
    virtual ~IProperties();

    IProperties(const IProperties&) = delete;
    IProperties& operator=(const IProperties&) = delete;

    // Copies the stored bytes into buffer and returns their number; 0 when
    // the key is absent (buffer untouched). A null buffer asks for the stored
    // length; a length below it gives RESULT_ARGUMENT_OUT_OF_RANGE and copies
    // nothing.
    virtual int GetProperty(const char* key, int length, unsigned char* buffer) const;
    // Stores a copy of length bytes.
    virtual int SetProperty(const char* key, int length, const unsigned char* bytes);
    // The class's accessor table, or null.
    virtual const PropertyAccessor* GetPropertyAccessors() const;

    // The dictionary with a reference for the caller; null while nothing was ever stored.
    CDictionary<CString, CByteArray>* GetProperties() const;
    int GetPropertyCount() const;
    // The index-th key with a reference, or null outside the bag.
    CString* GetPropertyName(int index) const;

    // The stored array with a reference for the caller, or null.
    CByteArray* GetProperty(const char* key) const;
    CByteArray* GetProperty(CString* key) const;
    // Stores value (a reference added; null allowed). An existing key keeps
    // its place; a new one goes to the end.
    int SetProperty(const char* key, CByteArray* value);
    int SetProperty(CString* key, CByteArray* value);
    // 0 whether or not the key was there.
    int RemoveProperty(const char* key);
    // Stores every pair of other in order, values without arrays included;
    // stops at the first failure and returns it.
    int SetProperties(const IProperties* other);
    // Empties the bag; the dictionary itself stays.
    void ClearProperties();

    // Four-character codes, first character first. An absent key leaves code as it was.
    int GetFourProperty(const char* key, unsigned int& code) const;
    int SetFourProperty(const char* key, unsigned int code);

    // Typed values in the layouts above, through the byte operations (so a
    // key kept in a member answers too). An absent key leaves value as it
    // was; a stored value shorter than the type fills its low-order bytes.
    // Text: a new string, or null when absent (result 0). Byte array: the
    // stored array with a reference, result its length.
    template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_same_v<T, CString*> ||
             std::is_same_v<T, CByteArray*>) int GetProperty(const char* key, T& value) const {
        if constexpr (std::is_same_v<T, CString*>) {
            return GetText(key, value);
        } else if constexpr (std::is_same_v<T, CByteArray*>) {
            value = GetProperty(key);
            return value != nullptr ? value->length : 0;
        } else if constexpr (std::is_same_v<T, bool>) {
            unsigned char byte = value ? 1 : 0;
            const int result = ReadFixed(key, &byte, 1);
            if (result >= 0) value = byte != 0;
            return result;
        } else {
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, &value, sizeof(T));
            const int result = ReadFixed(key, bytes, sizeof(T));
            if (result >= 0) std::memcpy(&value, bytes, sizeof(T));
            return result;
        }
    }

    // Text: the UTF-8 bytes, a null string storing a null value. Byte array:
    // as SetProperty(key, CByteArray*).
    template <typename T>
    requires(std::is_arithmetic_v<T> || std::is_same_v<T, CString*> ||
             std::is_same_v<T, CByteArray*>) int SetProperty(const char* key, T value) {
        if constexpr (std::is_same_v<T, CString*>) {
            return SetText(key, value);
        } else if constexpr (std::is_same_v<T, CByteArray*>) {
            return SetProperty(key, static_cast<CByteArray*>(value));
        } else if constexpr (std::is_same_v<T, bool>) {
            const unsigned char byte = value ? 1 : 0;
            return SetProperty(key, 1, &byte);
        } else {
            unsigned char bytes[sizeof(T)];
            std::memcpy(bytes, &value, sizeof(T));
            return SetProperty(key, static_cast<int>(sizeof(T)), bytes);
        }
    }

    // The accessor row for key (exact byte comparison), or null.
    const PropertyAccessor* GetPropertyAccessor(const char* key) const;
    // The row's display name, or key itself when there is no row.
    const char* GetPropertyDescription(const char* key) const;
    int GetPropertyType(const char* key) const;
    // A new string: "(null)" without a row, "(error)" when the row's getter
    // fails, else the getter's text (null when it made none).
    CString* GetPropertyValue(const char* key) const;

    // Getters for accessor tables. The numeric ones and GetBool start from
    // zero, so an absent key shows as "0" or "false"; a failed read is returned.
    static int GetString(const IProperties* properties, const char* key, CString*& text);
    static int GetBool(const IProperties* properties, const char* key, CString*& text);
    static int GetByte(const IProperties* properties, const char* key, CString*& text);
    static int GetUInt16(const IProperties* properties, const char* key, CString*& text);
    static int GetUInt32(const IProperties* properties, const char* key, CString*& text);

protected:
    // Exact byte comparison of a requested key with one of the class's own.
    static bool IsKey(const char* key, const char* name) {
        return key != nullptr && name != nullptr && std::strcmp(key, name) == 0;
    }

    // The byte operations of a key kept in a member: the member's exact width
    // or RESULT_ERROR (member untouched), then a copy and 0. A null buffer
    // asks for the width.
    template <typename T>
    requires std::is_arithmetic_v<T>
    static int GetMemberProperty(const T& member, int length, unsigned char* buffer) {
        if (buffer == nullptr) return static_cast<int>(sizeof(T));
        if (length != static_cast<int>(sizeof(T))) return RESULT_ERROR;
        if constexpr (std::is_same_v<T, bool>)
            buffer[0] = member ? 1 : 0;
        else
            std::memcpy(buffer, &member, sizeof(T));
        return RESULT_OK;
    }

    template <typename T>
    requires std::is_arithmetic_v<T>
    static int SetMemberProperty(T& member, int length, const unsigned char* bytes) {
        if (length != static_cast<int>(sizeof(T))) return RESULT_ERROR;
        if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
        if constexpr (std::is_same_v<T, bool>)
            member = bytes[0] != 0;
        else
            std::memcpy(&member, bytes, sizeof(T));
        return RESULT_OK;
    }

    // The same for a four-character code kept as its host value: the bytes
    // are first character first, as GetFourProperty and SetFourProperty expect.
    static int GetMemberFourProperty(unsigned int member, int length, unsigned char* buffer);
    static int SetMemberFourProperty(unsigned int& member, int length, const unsigned char* bytes);

private:
    // Reads up to size bytes through the virtual GetProperty; a shorter
    // stored value has the rest of the buffer cleared.
    int ReadFixed(const char* key, unsigned char* bytes, int size) const;
    int GetText(const char* key, CString*& text) const;
    int SetText(const char* key, CString* text);
    CDictionary<CString, CByteArray>* Dictionary();

    CDictionary<CString, CByteArray>* properties = nullptr;
};

} // namespace Orvelle::Kiv
