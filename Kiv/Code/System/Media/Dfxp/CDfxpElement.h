#pragma once

#include "Media/Dfxp/CDfxpNode.h"

namespace Orvelle::Kiv {

class CDfxpElementAttribute;
class CXmlAttribute;
template <typename T> class CList;

// An element of a caption document: its children in document order and its
// attributes in document order (duplicates kept). Read and written the
// generic way unless a subclass says otherwise: every attribute and every
// known child kept, and on output written whenever the parent is.
class CDfxpElement : public CDfxpNode {
public:
    CDfxpElement();
    ~CDfxpElement() override;

    // A new element of the class the local name (the piece after the last
    // ':') names, or null for any other name.
    static CDfxpElement* Create(CString* name);

    void GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                   long long end) override;
    void Read(CDfxpElement* parent, CXmlNode* node, CDfxpData* data) override;

    // The element's attributes, each under its name as written in the
    // document; the element's namespace declarations are noted in data.
    void SetAttributes(CXmlElement* element, CDfxpData* data);
    // Appends an attribute; one already present stays, the new one follows.
    void AddAttribute(CString* name, CString* value);
    // The value of the first attribute whose name without prefix is name
    // (case-sensitive), reference added; null when none.
    CString* GetAttributeIgnoreNameSpace(const char* name);
    void AddChild(CDfxpNode* child);
    // With a reference added.
    CList<CDfxpNode>* GetChildren();
    CList<CDfxpElementAttribute>* GetAttributes();

protected:
    // A new element of this element's name, not attached, holding the
    // attributes but those named exactly "begin", "end" and "dur".
    CXmlElement* CreateOutput(CXmlElement* parent);
    // Copies the attributes but those named exactly "begin", "end" and "dur".
    void CopyAttributes(CXmlElement* element);
    // GetSample on every child under element; true when any wrote content.
    bool WriteChildren(CDfxpData* data, CXmlElement* element, long long start, long long end);
    // Reads one XML child: text becomes a text node when keepText, an element
    // goes through the factory. The node added (reference added), or null.
    CDfxpNode* ReadChild(CXmlNode* child, CDfxpData* data, bool keepText);
    // A new node of the class, read from the XML child and appended.
    template <typename T> T* ReadChildAs(CXmlNode* child, CDfxpData* data) {
        T* made = new T();
        made->Read(this, child, data);
        AddChild(made);
        return made;
    }

    static bool IsXmlElement(CXmlNode* node);
    static bool IsXmlText(CXmlNode* node);
    static const char* NameOfType(int type);

private:
    CList<CDfxpNode>* children;
    CList<CDfxpElementAttribute>* attributes;
};

// An element class that differs from the generic element only in its name
// and object type.
template <int Type> class CDfxpNamedElement : public CDfxpElement {
public:
    int GetObjectType() override { return Type; }
    CString* GetName() override;
};

} // namespace Orvelle::Kiv
