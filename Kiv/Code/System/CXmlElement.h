#pragma once

#include "CXmlNode.h"

namespace Orvelle::Kiv {

class CByteArray;

// An element: its name as written, its attributes in writing order and its
// children. Its value is the text of its text children.
class CXmlElement : public CXmlNode {
public:
    // The local name when the prefix is declared in scope, else the name as written.
    CString* GetName() const;
    // The name as it stands in the document, prefix and all.
    CString* GetWrittenName() const;
    // The URI declared in scope for the element's prefix (the default
    // declaration "xmlns" for an unprefixed name); null when none.
    CString* GetNamespaceUri() const;

    // The value of the attribute whose name as written is exactly the name; null when none.
    CString* GetAttribute(const char* name) const;
    CString* GetAttribute(const CString* name) const;
    CString* GetAttribute(const char* namespaceUri, const char* localName) const;
    // One new attribute per attribute, in order, with the namespace URI in
    // scope for its prefix, its base name and its name as written.
    CList<CXmlAttribute>* GetAttributes() const;

    // Sets the attribute; an existing name keeps its place, a new one is
    // written last. RESULT_ARGUMENT_NULL for a missing name or value.
    int SetAttribute(const CString* name, const CString* value);
    int SetAttribute(const char* name, const char* value);
    int SetAttribute(const char* name, const CString* value);
    int SetAttribute(const char* namespaceUri, const char* localName, const char* value);
    int SetAttribute(const char* namespaceUri, const char* localName, const CString* value);
    int SetAttribute(CXmlAttribute* attribute);

    // The text children joined in document order (empty when none).
    CString* GetValue() const;
    // Appends a text child (earlier ones stay). RESULT_ARGUMENT_NULL for no text.
    int SetValue(const CString* text);
    int SetValue(const char* text);
    int SetValue(bool value);
    int SetValue(int value);
    int SetValue(long long value);
    // Base64 with the standard alphabet, no line breaks.
    int SetValue(CByteArray* bytes);

    // "true" or "false" ignoring case, else the default.
    bool GetValueAsBoolean(bool defaultValue) const;
    // The default for empty text; otherwise the number the text starts with
    // (0x hexadecimal, leading 0 octal), 0 when it is not a number.
    int GetValueAsInt32(int defaultValue) const;
    long long GetValueAsInt64(long long defaultValue) const;
    // The bytes of the Base64 text (standard alphabet); null when they cannot be had.
    CByteArray* GetValueAsBase64Binary() const;

private:
    explicit CXmlElement(XmlTreeNode* node);
    int SetAttributeText(const char* name, const char* value);
    int AppendText(const char* text);

    friend class CXmlNode;
};

} // namespace Orvelle::Kiv
