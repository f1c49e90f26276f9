#pragma once

#include "CString.h"
#include "Object.h"

namespace Orvelle::Kiv {

// Value handle of a CString.
class String : public Object<CString> {
public:
    String() : BaseObject(), Object<CString>() {}
    // Adopts the caller's reference.
    String(CString* pointer) : BaseObject(pointer), Object<CString>(pointer) {}
    // A new string of the text, owned by the handle.
    String(const char* text);
    String(const wchar_t* text);
    String(const String& other) : BaseObject(other), Object<CString>(other) {}
    ~String() override = default;

    String& operator=(CString* pointer) {
        Object<CString>::operator=(pointer);
        return *this;
    }
    String& operator=(const String& other) {
        Object<CString>::operator=(other);
        return *this;
    }

    // The text; null for an empty handle.
    operator const char*() const { return typed != nullptr ? typed->GetChars() : nullptr; }
    operator const wchar_t*() const { return typed != nullptr ? typed->GetWChars() : nullptr; }

    // A handle with a reference of its own to the string (the caller keeps its reference).
    static String FromObject(CString* pointer);
};

} // namespace Orvelle::Kiv
