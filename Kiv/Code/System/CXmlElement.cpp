#include "CXmlElement.h"

#include "CBase64Decoder.h"
#include "CBase64Encoder.h"
#include "CByteArray.h"
#include "CString.h"
#include "CXmlAttribute.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "XmlTreeNode.h"

#include <cstdio>
#include <string>

namespace Orvelle::Kiv {

namespace {

CString* NewString(const std::string& text) {
    return new CString(text.c_str(), static_cast<int>(text.size()));
}

} // namespace

CXmlElement::CXmlElement(XmlTreeNode* node) : CXmlNode(FourCharCode("<n/>"), node) {}

CString* CXmlElement::GetWrittenName() const {
    return NewString(node->text);
}

CString* CXmlElement::GetName() const {
    const std::string& written = node->text;
    if (written.find(':') != std::string::npos &&
        XmlTreeNode::FindNamespaceUri(node, XmlTreeNode::DeclarationName(written)) != nullptr)
        return NewString(XmlTreeNode::BaseName(true, written));
    return NewString(written);
}

CString* CXmlElement::GetNamespaceUri() const {
    const std::string* uri = XmlTreeNode::FindNamespaceUri(node, XmlTreeNode::DeclarationName(node->text));
    return uri != nullptr ? NewString(*uri) : nullptr;
}

CString* CXmlElement::GetAttribute(const char* name) const {
    if (name == nullptr || node->kind != XmlTreeNode::Element) return nullptr;
    const std::string* value = node->FindAttribute(name);
    return value != nullptr ? NewString(*value) : nullptr;
}

CString* CXmlElement::GetAttribute(const CString* name) const {
    return GetAttribute(CString::GetChars(name));
}

CString* CXmlElement::GetAttribute(const char* namespaceUri, const char* localName) const {
    if (localName == nullptr) return nullptr;
    const std::string uri = namespaceUri != nullptr ? namespaceUri : "";
    return GetAttribute(
        XmlTreeNode::QualifiedName(node, namespaceUri != nullptr ? &uri : nullptr, localName).c_str());
}

CList<CXmlAttribute>* CXmlElement::GetAttributes() const {
    auto* list = new CList<CXmlAttribute>();
    for (const XmlTreeNode::Attribute& attribute : node->attributes) {
        const std::string* uri =
            XmlTreeNode::FindNamespaceUri(node, XmlTreeNode::DeclarationName(attribute.first));
        const std::string name = XmlTreeNode::BaseName(uri != nullptr, attribute.first);
        RObject<CXmlAttribute> made = new CXmlAttribute(uri != nullptr ? uri->c_str() : nullptr, name.c_str(),
                                                        attribute.second.c_str());
        made->writtenName = NewString(attribute.first);
        list->Add(made);
    }
    return list;
}

int CXmlElement::SetAttributeText(const char* name, const char* value) {
    if (node->kind != XmlTreeNode::Element) return RESULT_ERROR;
    if (name == nullptr || value == nullptr) return RESULT_ARGUMENT_NULL;
    node->SetAttribute(name, value);
    return RESULT_OK;
}

int CXmlElement::SetAttribute(const CString* name, const CString* value) {
    return SetAttributeText(CString::GetChars(name), CString::GetChars(value));
}

int CXmlElement::SetAttribute(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return SetAttributeText(name, value);
    // Through strings, so that what is stored is well-formed UTF-8.
    RObject<CString> checkedName = new CString(name);
    RObject<CString> checkedValue = new CString(value);
    return SetAttributeText(checkedName->GetChars(), checkedValue->GetChars());
}

int CXmlElement::SetAttribute(const char* name, const CString* value) {
    if (name == nullptr) return SetAttributeText(name, CString::GetChars(value));
    RObject<CString> checkedName = new CString(name);
    return SetAttributeText(checkedName->GetChars(), CString::GetChars(value));
}

int CXmlElement::SetAttribute(const char* namespaceUri, const char* localName, const char* value) {
    if (localName == nullptr) return RESULT_ARGUMENT_NULL;
    const std::string uri = namespaceUri != nullptr ? namespaceUri : "";
    const std::string name =
        XmlTreeNode::QualifiedName(node, namespaceUri != nullptr ? &uri : nullptr, localName);
    return SetAttribute(name.c_str(), value);
}

int CXmlElement::SetAttribute(const char* namespaceUri, const char* localName, const CString* value) {
    if (localName == nullptr) return RESULT_ARGUMENT_NULL;
    const std::string uri = namespaceUri != nullptr ? namespaceUri : "";
    const std::string name =
        XmlTreeNode::QualifiedName(node, namespaceUri != nullptr ? &uri : nullptr, localName);
    return SetAttribute(name.c_str(), value);
}

int CXmlElement::SetAttribute(CXmlAttribute* attribute) {
    if (attribute == nullptr) return RESULT_ARGUMENT_NULL;
    return SetAttribute(CString::GetChars(attribute->namespaceUri), CString::GetChars(attribute->name),
                        static_cast<const CString*>(attribute->value));
}

CString* CXmlElement::GetValue() const {
    return NewString(node->JoinedText());
}

int CXmlElement::AppendText(const char* text) {
    XmlTreeNode* child = new XmlTreeNode(XmlTreeNode::Text, text);
    const bool appended = node->Append(child);
    child->Release();
    if (!appended) return RESULT_ERROR;
    node->empty = false;
    return RESULT_OK;
}

int CXmlElement::SetValue(const CString* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    return AppendText(text->GetChars());
}

int CXmlElement::SetValue(const char* text) {
    if (text == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> made = new CString(text);
    return SetValue(static_cast<const CString*>(made));
}

int CXmlElement::SetValue(bool value) {
    return AppendText(value ? "true" : "false");
}

int CXmlElement::SetValue(int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return AppendText(text);
}

int CXmlElement::SetValue(long long value) {
    char text[24];
    snprintf(text, sizeof text, "%lld", value);
    return AppendText(text);
}

int CXmlElement::SetValue(CByteArray* bytes) {
    if (bytes == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> encoded = CBase64Encoder::Encode(bytes, false, CBase64Encoder::Standard);
    if (encoded == nullptr) return RESULT_NULL_POINTER;
    return SetValue(static_cast<const CString*>(encoded));
}

bool CXmlElement::GetValueAsBoolean(bool defaultValue) const {
    const std::string text = node->JoinedText();
    if (XmlTreeNode::EqualsIgnoreCase(text, "true")) return true;
    if (XmlTreeNode::EqualsIgnoreCase(text, "false")) return false;
    return defaultValue;
}

int CXmlElement::GetValueAsInt32(int defaultValue) const {
    RObject<CString> text = GetValue();
    return text->IsNullOrEmpty() ? defaultValue : text->ToInt();
}

long long CXmlElement::GetValueAsInt64(long long defaultValue) const {
    RObject<CString> text = GetValue();
    return text->IsNullOrEmpty() ? defaultValue : text->ToInt64();
}

CByteArray* CXmlElement::GetValueAsBase64Binary() const {
    RObject<CString> text = GetValue();
    return CBase64Decoder::Decode(text, CBase64Encoder::Standard);
}

} // namespace Orvelle::Kiv
