#include "CXmlAttribute.h"

#include "CString.h"
#include "ObjectReferences.h"

namespace Orvelle::Kiv {

CXmlAttribute::CXmlAttribute()
    : CObject(FourCharCode("n=\"\"")), name(new CString("")), value(new CString("")) {}

CXmlAttribute::CXmlAttribute(const char* namespaceUri, const char* name, const char* value)
    : CObject(FourCharCode("n=\"\"")),
      namespaceUri(namespaceUri != nullptr ? new CString(namespaceUri) : nullptr),
      name(new CString(name != nullptr ? name : "")), value(new CString(value != nullptr ? value : "")) {}

CXmlAttribute::~CXmlAttribute() {
    ReleaseReference(namespaceUri);
    ReleaseReference(name);
    ReleaseReference(writtenName);
    ReleaseReference(value);
}

bool CXmlAttribute::IsNamespaceDeclaration() const {
    return name->StartsWith("xmlns");
}

CString* CXmlAttribute::GetNamespaceUri() const {
    return namespaceUri != nullptr ? CString::Clone(namespaceUri) : nullptr;
}

CString* CXmlAttribute::GetName() const {
    return CString::Clone(name);
}

CString* CXmlAttribute::GetWrittenName() const {
    return CString::Clone(writtenName != nullptr ? writtenName : name);
}

CString* CXmlAttribute::GetValue() const {
    return CString::Clone(value);
}

} // namespace Orvelle::Kiv
