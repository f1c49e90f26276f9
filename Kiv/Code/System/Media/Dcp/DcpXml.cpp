#include "Media/Dcp/DcpXml.h"

#include "CByteArray.h"
#include "CString.h"
#include "CXmlElement.h"
#include "CXmlNode.h"
#include "CXmlProcessingInstruction.h"
#include "CXmlSerialization.h"
#include "Console.h"
#include "Result.h"
#include "_DateTimeOffset.h"

#include <cerrno>
#include <cstdlib>

namespace Orvelle::Kiv::DcpXml {

int AddDeclaration(CXmlNode* document) {
    if (document == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CXmlProcessingInstruction> declaration(
        document->CreateProcessingInstruction("version=\"1.0\" encoding=\"utf-8\""));
    return document->AddChildNode(declaration);
}

int AddElement(CXmlNode* parent, const char* name, RObject<CXmlElement>& element) {
    if (parent == nullptr) return RESULT_ARGUMENT_NULL;
    element = parent->CreateElement(name, nullptr);
    if (element == nullptr) return RESULT_NULL_POINTER;
    return parent->AddChildElement(element);
}

int AddRoot(CXmlNode* document, const char* name, const char* namespaceUri, RObject<CXmlElement>& root) {
    int result = AddElement(document, name, root);
    if (result >= 0) result = root->SetAttribute("xmlns", namespaceUri);
    return result;
}

int AddText(CXmlNode* parent, const char* name, const CString* text) {
    RObject<CXmlElement> element;
    const int result = AddElement(parent, name, element);
    if (result < 0) return result;
    return element->SetValue(text);
}

int AddText(CXmlNode* parent, const char* name, const char* text) {
    RObject<CXmlElement> element;
    const int result = AddElement(parent, name, element);
    if (result < 0) return result;
    return element->SetValue(text);
}

int AddNumber(CXmlNode* parent, const char* name, long long value) {
    RObject<CXmlElement> element;
    const int result = AddElement(parent, name, element);
    if (result < 0) return result;
    return element->SetValue(value);
}

int AddBoolean(CXmlNode* parent, const char* name, bool value) {
    return AddText(parent, name, value ? "true" : "false");
}

int AddBytes(CXmlNode* parent, const char* name, CByteArray* bytes) {
    RObject<CXmlElement> element;
    const int result = AddElement(parent, name, element);
    if (result < 0) return result;
    return element->SetValue(bytes);
}

int AddValue(CXmlNode* parent, const char* name, CXmlSerialization* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CXmlElement> element;
    const int result = AddElement(parent, name, element);
    return result < 0 ? result : value->Write(element.ObjectPointer());
}

int AddDate(CXmlNode* parent, const char* name, const _DateTimeOffset& date) {
    char text[_DateTimeOffset::ISO8601Length + 1] = {};
    date.ToString('O', text);
    return AddText(parent, name, text);
}

int ReadText(const CXmlNode* parent, const char* name, RObject<CString>& text) {
    RObject<CXmlElement> element(Child(parent, name));
    text = Text(element);
    return element != nullptr ? RESULT_OK : 1;
}

int ReadNumber(const CXmlNode* parent, const char* name, long long& value) {
    RObject<CString> text;
    if (ReadText(parent, name, text) != RESULT_OK) return 1;
    errno = 0;
    const long long number = std::strtoll(text->GetChars(), nullptr, 10);
    value = errno == 0 ? number : 0;
    return RESULT_OK;
}

int ReadDate(const CXmlNode* parent, const char* name, _DateTimeOffset& date) {
    RObject<CString> text;
    if (ReadText(parent, name, text) != RESULT_OK) return 1;
    date.Parse('O', text);
    return RESULT_OK;
}

CXmlElement* Child(const CXmlNode* parent, const char* name) {
    return parent != nullptr ? parent->GetChildElement(name) : nullptr;
}

CString* Text(const CXmlElement* element) {
    if (element == nullptr) return nullptr;
    CString* text = element->GetValue();
    return text != nullptr ? text : new CString("");
}

int Required(const char* className, const char* name) {
    Console::SystemLog(1, "%s::Parse: <%s> is a required element\n", className, name);
    return RESULT_NULL_POINTER;
}

} // namespace Orvelle::Kiv::DcpXml
