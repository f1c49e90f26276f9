#pragma once

#include "CList.h"
#include "CObject.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CString;
class CXmlAttribute;
class CXmlCharacterData;
class CXmlComment;
class CXmlElement;
class CXmlProcessingInstruction;
class CXmlText;
struct XmlTreeNode;

// A node of an XML document. Every node object wraps one node of the tree
// and keeps it alive; several objects may wrap the same tree node, and every
// accessor makes a new one. Names are kept as written (p:name); namespaces
// are resolved by prefix text, looking for declarations from a node upwards.
// Objects, strings and lists returned carry one reference for the caller.
class CXmlNode : public CObject {
public:
    ~CXmlNode() override;

    CXmlNode(const CXmlNode&) = delete;
    CXmlNode& operator=(const CXmlNode&) = delete;

    // Elements, processing instructions, comments, texts and character-data
    // sections among the children, in document order (an empty list when none).
    CList<CXmlNode>* GetChildNodes() const;
    // Appends the child's tree node as the last child; an element parent is
    // no longer written in the empty-element form. RESULT_ARGUMENT_NULL for no
    // child; RESULT_ERROR when the child already has a parent, is a document,
    // is this node or one of its ancestors, or this node takes no children
    // (only documents and elements do).
    int AddChildNode(CXmlNode* child);
    int AddChildElement(CXmlElement* child);

    // The first child element whose name as written equals the name, ignoring case.
    CXmlElement* GetChildElement(const char* name) const;
    CXmlElement* GetChildElement(const CString* name) const;
    // All such child elements in document order.
    CList<CXmlElement>* GetChildElements(const char* name) const;
    CList<CXmlElement>* GetChildElements(const CString* name) const;
    // By the name GetQualifiedName makes in this node's scope.
    CList<CXmlElement>* GetChildElements(const char* namespaceUri, const char* localName) const;

    // New, unattached nodes. An element is written in the empty-element form
    // until it gets children; its attributes take the names GetQualifiedName
    // makes in this node's scope. Null for a missing name or text.
    CXmlElement* CreateElement(const char* name, CList<CXmlAttribute>* attributes) const;
    CXmlElement* CreateElement(const CString* name, CList<CXmlAttribute>* attributes) const;
    CXmlElement* CreateElement(const char* namespaceUri, const char* localName,
                               CList<CXmlAttribute>* attributes) const;
    // A processing instruction with the target "xml": the declaration when
    // added to a document as its first child.
    CXmlProcessingInstruction* CreateProcessingInstruction(const char* data) const;
    CXmlComment* CreateComment(const char* text) const;
    CXmlText* CreateText(const CString* text) const;
    CXmlCharacterData* CreateCharacterData(const CString* text) const;

    // Namespace functions (results are new strings; null where none).
    // "xmlns" for a name without ':', else "xmlns:" and its prefix.
    static CString* GetXmlNamespace(const CString* name);
    // The value of the declaration of that name on the node or its nearest
    // ancestor element that has one; null at once for a node that is not an element.
    static CString* GetNamespaceUri(const CXmlNode* node, const CString* declarationName);
    // The reverse: the name of the nearest declaration whose value is the URI.
    static CString* GetXmlNamespace(const CXmlNode* node, const CString* namespaceUri);
    // "p:local" when the URI is declared as xmlns:p in the node's scope, else the local name.
    static CString* GetQualifiedName(const CXmlNode* node, const CString* namespaceUri,
                                     const CString* localName);
    // With a URI the part of the name after its first ':', else the whole name.
    static CString* GetBaseName(const CString* namespaceUri, const CString* name);

protected:
    // Adopts one reference of the tree node.
    CXmlNode(uint32_t type, XmlTreeNode* node);

    // A new object of the class that fits the node's kind (a reference is added).
    static CXmlNode* Wrap(XmlTreeNode* node);
    static XmlTreeNode* TreeOf(const CXmlNode* node) { return node != nullptr ? node->node : nullptr; }

    XmlTreeNode* node;

    friend class CXmlDocument;
    friend class CXmlElement;
};

} // namespace Orvelle::Kiv
