#include "CXmlNode.h"

#include "CString.h"
#include "CXmlAttribute.h"
#include "CXmlCharacterData.h"
#include "CXmlComment.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "CXmlProcessingInstruction.h"
#include "CXmlText.h"
#include "Console.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"
#include "XmlTreeNode.h"

#include <string>

namespace Orvelle::Kiv {

namespace {

CString* NewString(const std::string& text) {
    return new CString(text.c_str(), static_cast<int>(text.size()));
}

// The text of an optional string as a std::string pointer (null stays null).
struct OptionalText {
    explicit OptionalText(const CString* s)
        : present(s != nullptr), text(s != nullptr ? s->GetChars() : "") {}
    explicit OptionalText(const char* s) : present(s != nullptr), text(s != nullptr ? s : "") {}
    const std::string* Get() const { return present ? &text : nullptr; }
    bool present;
    std::string text;
};

} // namespace

CXmlNode::CXmlNode(uint32_t type, XmlTreeNode* node) : CObject(type), node(node) {}

CXmlNode::~CXmlNode() {
    if (node != nullptr) node->Release();
}

CXmlNode* CXmlNode::Wrap(XmlTreeNode* tree) {
    if (tree == nullptr) return nullptr;
    tree->AddRef();
    switch (tree->kind) {
    case XmlTreeNode::Document:
        return new CXmlDocument(tree);
    case XmlTreeNode::Element:
        return new CXmlElement(tree);
    case XmlTreeNode::ProcessingInstruction:
        return new CXmlProcessingInstruction(tree);
    case XmlTreeNode::Comment:
        return new CXmlComment(tree);
    case XmlTreeNode::Text:
        return new CXmlText(tree);
    case XmlTreeNode::CharacterData:
        return new CXmlCharacterData(tree);
    }
    tree->Release();
    return nullptr;
}

CList<CXmlNode>* CXmlNode::GetChildNodes() const {
    auto* list = new CList<CXmlNode>();
    if (node == nullptr) return list;
    for (XmlTreeNode* child : node->children) {
        RObject<CXmlNode> wrapped = Wrap(child);
        if (wrapped != nullptr) list->Add(wrapped);
    }
    return list;
}

int CXmlNode::AddChildNode(CXmlNode* child) {
    if (child == nullptr || child->node == nullptr) return RESULT_ARGUMENT_NULL;
    if (node == nullptr || !node->Append(child->node)) {
        Console::SystemLog(1, "CXmlNode::AddChildNode: the node cannot take this child (it has a parent, "
                              "is a document or an ancestor, or the node takes no children)");
        return RESULT_ERROR;
    }
    if (node->kind == XmlTreeNode::Element) node->empty = false;
    return RESULT_OK;
}

int CXmlNode::AddChildElement(CXmlElement* child) {
    return AddChildNode(child);
}

CXmlElement* CXmlNode::GetChildElement(const char* name) const {
    if (node == nullptr || name == nullptr) return nullptr;
    for (XmlTreeNode* child : node->children) {
        if (child->kind == XmlTreeNode::Element && XmlTreeNode::EqualsIgnoreCase(child->text, name))
            return static_cast<CXmlElement*>(Wrap(child));
    }
    return nullptr;
}

CXmlElement* CXmlNode::GetChildElement(const CString* name) const {
    return GetChildElement(CString::GetChars(name));
}

CList<CXmlElement>* CXmlNode::GetChildElements(const char* name) const {
    auto* list = new CList<CXmlElement>();
    if (node == nullptr || name == nullptr) return list;
    for (XmlTreeNode* child : node->children) {
        if (child->kind == XmlTreeNode::Element && XmlTreeNode::EqualsIgnoreCase(child->text, name)) {
            RObject<CXmlNode> element = Wrap(child);
            list->Add(static_cast<CXmlElement*>(element.ObjectPointer()));
        }
    }
    return list;
}

CList<CXmlElement>* CXmlNode::GetChildElements(const CString* name) const {
    return GetChildElements(CString::GetChars(name));
}

CList<CXmlElement>* CXmlNode::GetChildElements(const char* namespaceUri, const char* localName) const {
    if (localName == nullptr) return new CList<CXmlElement>();
    const OptionalText uri(namespaceUri);
    return GetChildElements(XmlTreeNode::QualifiedName(node, uri.Get(), localName).c_str());
}

CXmlElement* CXmlNode::CreateElement(const char* name, CList<CXmlAttribute>* attributes) const {
    if (name == nullptr) return nullptr;
    XmlTreeNode* element = new XmlTreeNode(XmlTreeNode::Element, name);
    element->empty = true;
    const int count = attributes != nullptr ? attributes->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        RObject<CXmlAttribute> attribute = attributes->Get(i);
        if (attribute == nullptr) continue;
        const OptionalText uri(attribute->namespaceUri);
        element->SetAttribute(XmlTreeNode::QualifiedName(node, uri.Get(), CString::GetChars(attribute->name)),
                              CString::GetChars(attribute->value));
    }
    // The new object adopts the tree node's only reference.
    return new CXmlElement(element);
}

CXmlElement* CXmlNode::CreateElement(const CString* name, CList<CXmlAttribute>* attributes) const {
    return CreateElement(CString::GetChars(name), attributes);
}

CXmlElement* CXmlNode::CreateElement(const char* namespaceUri, const char* localName,
                                     CList<CXmlAttribute>* attributes) const {
    if (localName == nullptr) return nullptr;
    const OptionalText uri(namespaceUri);
    return CreateElement(XmlTreeNode::QualifiedName(node, uri.Get(), localName).c_str(), attributes);
}

CXmlProcessingInstruction* CXmlNode::CreateProcessingInstruction(const char* data) const {
    if (data == nullptr) return nullptr;
    XmlTreeNode* instruction = new XmlTreeNode(XmlTreeNode::ProcessingInstruction, "xml");
    // Made through a string so that the data is well-formed UTF-8.
    RObject<CString> text = new CString(data);
    instruction->data = text->GetChars();
    return new CXmlProcessingInstruction(instruction);
}

CXmlComment* CXmlNode::CreateComment(const char* text) const {
    if (text == nullptr) return nullptr;
    RObject<CString> checked = new CString(text);
    return new CXmlComment(new XmlTreeNode(XmlTreeNode::Comment, checked->GetChars()));
}

CXmlText* CXmlNode::CreateText(const CString* text) const {
    if (text == nullptr) return nullptr;
    return new CXmlText(new XmlTreeNode(XmlTreeNode::Text, text->GetChars()));
}

CXmlCharacterData* CXmlNode::CreateCharacterData(const CString* text) const {
    if (text == nullptr) return nullptr;
    return new CXmlCharacterData(new XmlTreeNode(XmlTreeNode::CharacterData, text->GetChars()));
}

CString* CXmlNode::GetXmlNamespace(const CString* name) {
    return NewString(
        XmlTreeNode::DeclarationName(CString::GetChars(name) != nullptr ? name->GetChars() : ""));
}

CString* CXmlNode::GetNamespaceUri(const CXmlNode* node, const CString* declarationName) {
    if (declarationName == nullptr) return nullptr;
    const std::string* uri = XmlTreeNode::FindNamespaceUri(TreeOf(node), declarationName->GetChars());
    return uri != nullptr ? NewString(*uri) : nullptr;
}

CString* CXmlNode::GetXmlNamespace(const CXmlNode* node, const CString* namespaceUri) {
    if (namespaceUri == nullptr) return nullptr;
    const std::string* name = XmlTreeNode::FindDeclaration(TreeOf(node), namespaceUri->GetChars());
    return name != nullptr ? NewString(*name) : nullptr;
}

CString* CXmlNode::GetQualifiedName(const CXmlNode* node, const CString* namespaceUri,
                                    const CString* localName) {
    if (localName == nullptr) return nullptr;
    const OptionalText uri(namespaceUri);
    return NewString(XmlTreeNode::QualifiedName(TreeOf(node), uri.Get(), localName->GetChars()));
}

CString* CXmlNode::GetBaseName(const CString* namespaceUri, const CString* name) {
    if (name == nullptr) return nullptr;
    return NewString(XmlTreeNode::BaseName(namespaceUri != nullptr, name->GetChars()));
}

} // namespace Orvelle::Kiv
