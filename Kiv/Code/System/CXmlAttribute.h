#pragma once

#include "CObject.h"

namespace Orvelle::Kiv {

class CString;

// One attribute as an element hands it out: the namespace URI in scope for
// its prefix (may be absent), its name (the local name, or the name as
// written when no namespace was found) and its value.
class CXmlAttribute : public CObject {
public:
    CXmlAttribute();
    CXmlAttribute(const char* namespaceUri, const char* name, const char* value);
    ~CXmlAttribute() override;

    CXmlAttribute(const CXmlAttribute&) = delete;
    CXmlAttribute& operator=(const CXmlAttribute&) = delete;

    // The name begins with "xmlns".
    bool IsNamespaceDeclaration() const;
    // New strings; the URI is null when absent.
    CString* GetNamespaceUri() const;
    CString* GetName() const;
    // The name as it stands in the document, prefix and all (the name when
    // the attribute was not read from one).
    CString* GetWrittenName() const;
    CString* GetValue() const;

private:
    CString* namespaceUri = nullptr;
    CString* name = nullptr;
    CString* writtenName = nullptr;
    CString* value = nullptr;

    friend class CXmlElement;
    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
