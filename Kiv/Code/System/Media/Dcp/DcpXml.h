#pragma once
// What the library's XML documents share when they write and read their
// elements: children are appended in order and found by their written name
// ignoring case; a missing required element is logged and refused.
#include "CList.h"
#include "CXmlElement.h"
#include "RObject.h"
#include "Result.h"

namespace Orvelle::Kiv {

class CByteArray;
class CString;
class CXmlSerialization;
class _DateTimeOffset;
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

// An element written by a value object (a UUID or a rational).
int AddValue(CXmlNode* parent, const char* name, CXmlSerialization* value);
// An ISO 8601 date.
int AddDate(CXmlNode* parent, const char* name, const _DateTimeOffset& date);

// The text of the child of that name: 0 with it, 1 and null when there is none.
int ReadText(const CXmlNode* parent, const char* name, RObject<CString>& text);
// The decimal number of the child: 0 with it, 1 (value untouched) when absent.
int ReadNumber(const CXmlNode* parent, const char* name, long long& value);
// The child's date (as much of the text as fits the form): 0, or 1 when absent.
int ReadDate(const CXmlNode* parent, const char* name, _DateTimeOffset& date);

// The first child element of that written name, ignoring case; null when none.
CXmlElement* Child(const CXmlNode* parent, const char* name);
// The element's text (its text children joined; empty, never null, when it has none).
CString* Text(const CXmlElement* element);
// Logs "<class>::Parse: <name> is a required element" and answers RESULT_NULL_POINTER.
int Required(const char* className, const char* name);

// Reads the items of a list element into a list emptied first; the first
// item that fails ends the read and is left out.
template <typename Item> inline int ParseItems(CXmlElement* list, const char* name, CList<Item>* items) {
    items->Clear();
    RObject<CList<CXmlElement>> elements(list->GetChildElements(name));
    for (int i = 0; elements != nullptr && i < elements->GetCount(); ++i) {
        RObject<CXmlElement> element(elements->Get(i));
        RObject<Item> item(new Item());
        const int result = item->Parse(static_cast<CXmlNode*>(element.ObjectPointer()));
        if (result < 0) return result;
        items->Add(item);
    }
    return RESULT_OK;
}

template <typename Item> inline int WriteItems(CXmlNode* parent, const char* name, CList<Item>* items) {
    RObject<CXmlElement> list(parent != nullptr ? parent->CreateElement(name, nullptr) : nullptr);
    int result = parent != nullptr ? parent->AddChildElement(list) : RESULT_ARGUMENT_NULL;
    for (int i = 0; result >= 0 && i < items->GetCount(); ++i) {
        RObject<Item> item(items->Get(i));
        result = item->Write(static_cast<CXmlNode*>(list.ObjectPointer()));
    }
    return result;
}

} // namespace DcpXml

} // namespace Orvelle::Kiv
