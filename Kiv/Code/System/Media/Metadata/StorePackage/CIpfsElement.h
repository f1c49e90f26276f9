#pragma once

#include "Media/Metadata/StorePackage/CIpfsNode.h"

namespace Orvelle::Kiv {

template <typename T> class CList;
class CIpfsAttr;
class CIpfsLocales;
class CString;

// An element of a store package document: attributes in order (names kept
// unique by SetAttribute) and child nodes in order. Subclasses give the name.
class CIpfsElement : public CIpfsNode {
public:
    CIpfsElement();
    ~CIpfsElement() override;

    // A new element for the name: the class of that exact (case-sensitive)
    // store element name, or a generic element of the name; never null.
    static CIpfsElement* Create(CString* name);

    // The element name, with a reference for the caller.
    virtual CString* GetName() = 0;

    // Appends the node (a reference is added; null is ignored).
    void AddChildNode(CIpfsNode* node);
    // The lists themselves, with a reference for the caller.
    CList<CIpfsNode>* GetChildNodes();
    CList<CIpfsAttr>* GetAttributes();
    // The first child element of that exact name (the first child element at
    // all for a null name), with a reference for the caller; null when none.
    CIpfsElement* GetElement(CString* name);

    // An attribute of the same name (exact comparison) gets the value in
    // place; otherwise the attribute is appended. RESULT_ARGUMENT_NULL for
    // a missing name or value.
    int SetAttribute(const char* name, const char* value);
    int SetAttribute(CString* name, CString* value);

    // Appends an "attribute" child element (name attribute and text value),
    // not an XML attribute.
    void AddAttribute(const char* name, const char* value);
    // Both append a generic element of the name holding one text node.
    void AddTextElement(const char* name, const char* text);
    void AddGenericElement(const char* name, const char* text);
    // All four append a text node: earlier text stays.
    void SetText(const char* text);
    void SetText(CString* text);
    void AddText(const char* text);
    void AddText(CString* text);
    void AddComment(const char* text);
    void AddComment(CString* text);
    // Appends a new "locales" element; the caller releases the one returned.
    CIpfsLocales* AddLocales();

    int GetNodeType() override;
    CXmlNode* GetXmlNode() override;

protected:
    // Appends a new, empty element of the class; the caller releases it.
    template <typename T> T* AppendNew() {
        T* element = new T();
        AddChildNode(element);
        return element;
    }
    // Appends a generic element of the name holding one text node and an
    // attribute when attributeName is given; the caller releases it.
    CIpfsElement* AppendTextElement(const char* name, const char* text, const char* attributeName,
                                    const char* attributeValue);

private:
    CList<CIpfsNode>* childNodes;
    CList<CIpfsAttr>* attributes;
};

} // namespace Orvelle::Kiv
