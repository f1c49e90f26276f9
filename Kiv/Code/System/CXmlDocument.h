#pragma once

#include "CXmlNode.h"

namespace Orvelle::Kiv {

class CByteArray;

// An XML document. Parsing leaves out text that is only white space, never
// loads anything from outside (no network, no external entities or DTDs) and
// refuses documents that declare entities; a document that cannot be read is
// reported in the system log.
class CXmlDocument : public CXmlNode {
public:
    // The namespace of the W3C XML Schema instance attributes (xsi:type).
    static const char* const XsiNamespaceUri;

    // A new empty document (UTF-8).
    static CXmlDocument* Create();
    // Parses the array's bytes; null when they are not well-formed XML.
    static CXmlDocument* CreateWithBytes(CByteArray* bytes);
    // Parses a file's bytes; null when it cannot be opened, read or parsed.
    static CXmlDocument* CreateWithFileAtPath(const char* path);

    // The document as UTF-8 XML text (nodes in document order, attributes in
    // their order, no declaration or indentation of its own); null when it
    // cannot be written as well-formed XML (an invalid name, a character XML
    // cannot carry, "--" in a comment, "?>" in a processing instruction).
    CByteArray* GetBytes() const;

private:
    explicit CXmlDocument(XmlTreeNode* node);

    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
