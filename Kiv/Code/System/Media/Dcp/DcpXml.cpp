#include "Media/Dcp/DcpXml.h"

#include "CByteArray.h"
#include "CString.h"
#include "CXmlElement.h"
#include "CXmlNode.h"
#include "CXmlProcessingInstruction.h"
#include "Console.h"
#include "Result.h"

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
