#pragma once
// What the library's XML documents share when they write and read their
// elements: children are appended in order and found by their written name
// ignoring case; a missing required element is logged and refused.
#include "RObject.h"

namespace Orvelle::Kiv {

class CByteArray;
class CString;
class CXmlElement;
class CXmlNode;

namespace DcpXml {

// The declaration version="1.0" encoding="utf-8" as the node's next child.
int AddDeclaration(CXmlNode* document);
// A new element of that name appended to the parent; RESULT_NULL_POINTER
// when it cannot be made, else the result of appending it.
int AddElement(CXmlNode* parent, const char* name, RObject<CXmlElement>& element);
// The same as the root of a document, declaring its default namespace.
int AddRoot(CXmlNode* document, const char* name, const char* namespaceUri, RObject<CXmlElement>& root);
// An element holding a text (an absent text is refused with RESULT_ARGUMENT_NULL
// after the element is appended), a decimal number or "true"/"false".
int AddText(CXmlNode* parent, const char* name, const CString* text);
int AddText(CXmlNode* parent, const char* name, const char* text);
int AddNumber(CXmlNode* parent, const char* name, long long value);
int AddBoolean(CXmlNode* parent, const char* name, bool value);
int AddBytes(CXmlNode* parent, const char* name, CByteArray* bytes);

// The first child element of that written name, ignoring case; null when none.
CXmlElement* Child(const CXmlNode* parent, const char* name);
// The element's text (its text children joined; empty, never null, when it has none).
CString* Text(const CXmlElement* element);
// Logs "<class>::Parse: <name> is a required element" and answers RESULT_NULL_POINTER.
int Required(const char* className, const char* name);

} // namespace DcpXml

} // namespace Orvelle::Kiv
