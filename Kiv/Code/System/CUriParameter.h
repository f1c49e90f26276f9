#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;

// One name=value pair of a query. Names and values are kept as written: no
// escape is replaced or added here.
class CUriParameter : public CObject {
public:
    // Both copied as they are; no value leaves the value absent.
    CUriParameter(const char* name, const char* value);
    // The value is trimmed of white space; no value leaves it absent.
    CUriParameter(const char* name, const CString* value);
    // The name is held with a reference; the value is trimmed.
    CUriParameter(CString* name, const CString* value);
    ~CUriParameter() override;

    CUriParameter(const CUriParameter&) = delete;
    CUriParameter& operator=(const CUriParameter&) = delete;

    // The held strings with a reference for the caller; null when absent.
    CString* GetName() const;
    CString* GetValue() const;
    // The value read as a number (0x hexadecimal, leading 0 octal); the default without a value.
    int GetValueAsInt32(int defaultValue) const;
    // The name equals the given one, ignoring case.
    bool Equals(const char* name) const;

    // Borrowed views for the collection.
    const CString* PeekName() const { return name; }
    const CString* PeekValue() const { return value; }

private:
    CString* name;
    CString* value;
};

} // namespace Orvelle::Kiv
