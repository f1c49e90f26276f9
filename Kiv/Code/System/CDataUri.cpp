#include "CDataUri.h"

#include "CString.h"
#include "ObjectReferences.h"
#include "RObject.h"

namespace Orvelle::Kiv {

CDataUri::CDataUri(const char* text) : CObject(0), text(new CString(text != nullptr ? text : "")) {}

CDataUri::CDataUri(CString* text)
    : CObject(0), text(text != nullptr ? AddReference(text) : new CString("")) {}

CDataUri::~CDataUri() {
    ReleaseReference(text);
}

CString* CDataUri::GetMediaType() const {
    const int colon = text->IndexOf(':');
    if (colon < 0) return nullptr;
    const int comma = text->IndexOf(',', colon + 1);
    if (comma < 0) return nullptr;
    if (comma == colon + 1) return new CString("text/plain;charset=US-ASCII");
    return text->Substring(colon + 1, comma - colon - 1);
}

bool CDataUri::IsMediaType(const char* type) const {
    RObject<CString> mediaType = GetMediaType();
    return mediaType != nullptr && type != nullptr && mediaType->EqualsIgnoreCase(type);
}

CString* CDataUri::GetData() const {
    const int comma = text->IndexOf(',');
    if (comma < 0) return nullptr;
    return text->Substring(comma + 1);
}

} // namespace Orvelle::Kiv
