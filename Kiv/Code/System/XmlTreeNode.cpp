#include "XmlTreeNode.h"

namespace Orvelle::Kiv {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNamespaceDeclaration(std::string_view name) {
    return name == "xmlns" || (name.size() > 6 && name.substr(0, 6) == "xmlns:");
}

} // namespace

void XmlTreeNode::Release() {
    if (--references > 0) return;
    std::vector<XmlTreeNode*> dying{this};
    while (!dying.empty()) {
        XmlTreeNode* node = dying.back();
        dying.pop_back();
        for (XmlTreeNode* child : node->children) {
            child->parent = nullptr;
            if (--child->references == 0) dying.push_back(child);
        }
        delete node;
    }
}

bool XmlTreeNode::Append(XmlTreeNode* child) {
    if (child == nullptr || child->parent != nullptr || child->kind == Document) return false;
    if (kind != Document && kind != Element) return false;
    // A child without children of its own cannot be an ancestor of this node,
    // which keeps building long chains cheap.
    if (child == this) return false;
    if (!child->children.empty()) {
        for (const XmlTreeNode* node = parent; node != nullptr; node = node->parent) {
            if (node == child) return false;
        }
    }
    child->AddRef();
    child->parent = this;
    children.push_back(child);
    return true;
}

const std::string* XmlTreeNode::FindAttribute(std::string_view name) const {
    for (const Attribute& attribute : attributes) {
        if (attribute.first == name) return &attribute.second;
    }
    return nullptr;
}

void XmlTreeNode::SetAttribute(std::string_view name, std::string_view value) {
    for (Attribute& attribute : attributes) {
        if (attribute.first == name) {
            attribute.second = std::string(value);
            return;
        }
    }
    attributes.emplace_back(std::string(name), std::string(value));
}

std::string XmlTreeNode::JoinedText() const {
    std::string joined;
    for (const XmlTreeNode* child : children) {
        if (child->kind == Text) joined += child->text;
    }
    return joined;
}

bool XmlTreeNode::EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::string XmlTreeNode::DeclarationName(std::string_view name) {
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos) return "xmlns";
    return "xmlns:" + std::string(name.substr(0, colon));
}

const std::string* XmlTreeNode::FindNamespaceUri(const XmlTreeNode* node, std::string_view declarationName) {
    if (node == nullptr || node->kind != Element) return nullptr;
    for (; node != nullptr && node->kind == Element; node = node->parent) {
        for (const Attribute& attribute : node->attributes) {
            if (EqualsIgnoreCase(attribute.first, declarationName)) return &attribute.second;
        }
    }
    return nullptr;
}

const std::string* XmlTreeNode::FindDeclaration(const XmlTreeNode* node, std::string_view namespaceUri) {
    for (; node != nullptr; node = node->parent) {
        for (const Attribute& attribute : node->attributes) {
            // Only declarations count: an ordinary attribute whose value
            // happens to be the URI must not lend its name as a prefix.
            if (IsNamespaceDeclaration(attribute.first) && EqualsIgnoreCase(attribute.second, namespaceUri))
                return &attribute.first;
        }
    }
    return nullptr;
}

std::string XmlTreeNode::QualifiedName(const XmlTreeNode* node, const std::string* namespaceUri,
                                       std::string_view localName) {
    if (namespaceUri == nullptr) return std::string(localName);
    const std::string* declaration = FindDeclaration(node, *namespaceUri);
    if (declaration == nullptr) return std::string(localName);
    const size_t colon = declaration->find(':');
    if (colon == std::string::npos) return std::string(localName);
    return declaration->substr(colon + 1) + ":" + std::string(localName);
}

std::string XmlTreeNode::BaseName(bool hasNamespaceUri, std::string_view name) {
    if (!hasNamespaceUri) return std::string(name);
    const size_t colon = name.find(':');
    return std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
}

} // namespace Orvelle::Kiv
