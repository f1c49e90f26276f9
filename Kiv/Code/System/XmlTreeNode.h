#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

// One node of the XML tree behind the CXml classes. Nodes are reference
// counted: every wrapper object holds one reference and a node holds one on
// each of its children; the parent link is not counted and is cleared when
// the parent goes. A tree is used by one thread at a time.
//
// Names are kept as written (prefix included): namespaces are resolved by
// prefix text on demand, never at parse time.
struct XmlTreeNode {
    enum Kind : int {
        Document = 1,
        Element = 2,
        ProcessingInstruction = 4,
        Comment = 5,
        Text = 6,
        CharacterData = 7,
    };

    using Attribute = std::pair<std::string, std::string>;

    XmlTreeNode(Kind kind, std::string text) : kind(kind), text(std::move(text)) {}

    XmlTreeNode(const XmlTreeNode&) = delete;
    XmlTreeNode& operator=(const XmlTreeNode&) = delete;

    void AddRef() { ++references; }
    // Frees the node when this was the last reference, and with it every
    // child no one else holds (without recursion, however deep the tree).
    void Release();

    // Appends as the last child, with a reference. Refused (false) for a
    // child that has a parent, is a document, is this node or one of its
    // ancestors, or when this node is neither a document nor an element.
    bool Append(XmlTreeNode* child);

    // Attributes in writing order; setting an existing name keeps its place.
    const std::string* FindAttribute(std::string_view name) const;
    void SetAttribute(std::string_view name, std::string_view value);

    // The text children joined in document order.
    std::string JoinedText() const;

    // Namespace resolution by prefix text (names and URIs compared ignoring case).
    // "xmlns" for a name without ':', else "xmlns:" and the part before the first ':'.
    static std::string DeclarationName(std::string_view name);
    // The value of the first attribute of that name on the element or its
    // nearest element ancestor that has one; null when none, and at once for
    // a node that is not an element.
    static const std::string* FindNamespaceUri(const XmlTreeNode* node, std::string_view declarationName);
    // The name of the first namespace declaration whose value is the URI, on
    // the node or its nearest ancestor that has one; null when none.
    static const std::string* FindDeclaration(const XmlTreeNode* node, std::string_view namespaceUri);
    // "p:local" when the URI is declared in scope as xmlns:p, the local name otherwise.
    static std::string QualifiedName(const XmlTreeNode* node, const std::string* namespaceUri,
                                     std::string_view localName);
    // With a URI the part of the name after its first ':', else the whole name.
    static std::string BaseName(bool hasNamespaceUri, std::string_view name);
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b);

    Kind kind;
    // Element name, processing-instruction target, or the character data.
    std::string text;
    // Processing-instruction data.
    std::string data;
    std::vector<Attribute> attributes;
    // Written in the empty-element form.
    bool empty = false;
    std::vector<XmlTreeNode*> children;
    XmlTreeNode* parent = nullptr;

private:
    ~XmlTreeNode() = default;

    int references = 1;
};

} // namespace Orvelle::Kiv
