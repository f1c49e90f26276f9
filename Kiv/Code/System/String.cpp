#include "String.h"

namespace Orvelle::Kiv {

namespace {

CString* NewString(const char* text) {
    return new CString(text);
}
CString* NewString(const wchar_t* text) {
    return new CString(text);
}

} // namespace

String::String(const char* text) : String(NewString(text)) {}

String::String(const wchar_t* text) : String(NewString(text)) {}

String String::FromObject(CString* pointer) {
    Object<CString> view;
    view.Object<CString>::FromObject(pointer);
    return String(static_cast<CString*>(view));
}

} // namespace Orvelle::Kiv
