#include "Media/Dfxp/CDfxpElement.h"

#include "CList.h"
#include "CListEnumerator.h"
#include "CString.h"
#include "CXmlAttribute.h"
#include "CXmlElement.h"
#include "Media/Dfxp/CDfxpData.h"
#include "Media/Dfxp/CDfxpBody.h"
#include "Media/Dfxp/CDfxpDiv.h"
#include "Media/Dfxp/CDfxpElementAttribute.h"
#include "Media/Dfxp/CDfxpBr.h"
#include "Media/Dfxp/CDfxpHead.h"
#include "Media/Dfxp/CDfxpLayout.h"
#include "Media/Dfxp/CDfxpMetadata.h"
#include "Media/Dfxp/CDfxpRegion.h"
#include "Media/Dfxp/CDfxpSet.h"
#include "Media/Dfxp/CDfxpSpan.h"
#include "Media/Dfxp/CDfxpStyle.h"
#include "Media/Dfxp/CDfxpStyling.h"
#include "Media/Dfxp/CDfxpTtmActor.h"
#include "Media/Dfxp/CDfxpTtmAgent.h"
#include "Media/Dfxp/CDfxpTtmCopyright.h"
#include "Media/Dfxp/CDfxpTtmDesc.h"
#include "Media/Dfxp/CDfxpTtmName.h"
#include "Media/Dfxp/CDfxpTtmTitle.h"
#include "Media/Dfxp/CDfxpTtpExtension.h"
#include "Media/Dfxp/CDfxpTtpExtensions.h"
#include "Media/Dfxp/CDfxpTtpFeature.h"
#include "Media/Dfxp/CDfxpTtpFeatures.h"
#include "Media/Dfxp/CDfxpTtpProfile.h"
#include "Media/Dfxp/CDfxpP.h"
#include "Media/Dfxp/CDfxpText.h"
#include "Media/Dfxp/CDfxpTt.h"
#include "ObjectReferences.h"
#include "RObject.h"

#include <cstring>
#include <string>
#include <vector>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t XmlElementType = FourCharCode("<n/>");
constexpr uint32_t XmlTextType = FourCharCode(">t</");

struct FactoryEntry {
    const char* localName;
    CDfxpElement* (*create)();
};

template <typename T> CDfxpElement* Make() {
    return new T();
}

// In matching order; the object type of each class is its row number.
const FactoryEntry Factory[] = {
    {"set", &Make<CDfxpSet>},
    {"body", &Make<CDfxpBody>},
    {"div", &Make<CDfxpDiv>},
    {"p", &Make<CDfxpP>},
    {"span", &Make<CDfxpSpan>},
    {"br", &Make<CDfxpBr>},
    {"tt", &Make<CDfxpTt>},
    {"head", &Make<CDfxpHead>},
    {"layout", &Make<CDfxpLayout>},
    {"region", &Make<CDfxpRegion>},
    {"metadata", &Make<CDfxpMetadata>},
    {"actor", &Make<CDfxpTtmActor>},
    {"agent", &Make<CDfxpTtmAgent>},
    {"copyright", &Make<CDfxpTtmCopyright>},
    {"desc", &Make<CDfxpTtmDesc>},
    {"name", &Make<CDfxpTtmName>},
    {"title", &Make<CDfxpTtmTitle>},
    {"profile", &Make<CDfxpTtpProfile>},
    {"features", &Make<CDfxpTtpFeatures>},
    {"feature", &Make<CDfxpTtpFeature>},
    {"extensions", &Make<CDfxpTtpExtensions>},
    {"extension", &Make<CDfxpTtpExtension>},
    {"styling", &Make<CDfxpStyling>},
    {"style", &Make<CDfxpStyle>},
};

// Names written to fragments, by object type.
const char* const OutputNames[] = {
    nullptr,
    "set",
    "body",
    "div",
    "p",
    "span",
    "br",
    "tt",
    "head",
    "layout",
    "region",
    "metadata",
    "ttm:actor",
    "ttm:agent",
    "ttm:copyright",
    "ttm:desc",
    "ttm:name",
    "ttm:title",
    "ttp:profile",
    "ttp:features",
    "ttp:feature",
    "ttp:extensions",
    "ttp:extension",
    "styling",
    "style",
};

const char* LocalName(const char* name) {
    const char* colon = strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

bool IsTimingName(const CString* name) {
    return CString::Equals(name, "begin") || CString::Equals(name, "end") || CString::Equals(name, "dur");
}


} // namespace

template <int Type> CString* CDfxpNamedElement<Type>::GetName() {
    return new CString(NameOfType(Type));
}

template class CDfxpNamedElement<CDfxpNode::TypeSet>;
template class CDfxpNamedElement<CDfxpNode::TypeSpan>;
template class CDfxpNamedElement<CDfxpNode::TypeBr>;
template class CDfxpNamedElement<CDfxpNode::TypeHead>;
template class CDfxpNamedElement<CDfxpNode::TypeLayout>;
template class CDfxpNamedElement<CDfxpNode::TypeRegion>;
template class CDfxpNamedElement<CDfxpNode::TypeMetadata>;
template class CDfxpNamedElement<CDfxpNode::TypeTtmActor>;
template class CDfxpNamedElement<CDfxpNode::TypeTtmAgent>;
template class CDfxpNamedElement<CDfxpNode::TypeTtmCopyright>;
template class CDfxpNamedElement<CDfxpNode::TypeTtmDesc>;
template class CDfxpNamedElement<CDfxpNode::TypeTtmName>;
template class CDfxpNamedElement<CDfxpNode::TypeTtmTitle>;
template class CDfxpNamedElement<CDfxpNode::TypeTtpProfile>;
template class CDfxpNamedElement<CDfxpNode::TypeTtpFeatures>;
template class CDfxpNamedElement<CDfxpNode::TypeTtpFeature>;
template class CDfxpNamedElement<CDfxpNode::TypeTtpExtensions>;
template class CDfxpNamedElement<CDfxpNode::TypeTtpExtension>;
template class CDfxpNamedElement<CDfxpNode::TypeStyling>;
template class CDfxpNamedElement<CDfxpNode::TypeStyle>;

CDfxpElement::CDfxpElement()
    : children(new CList<CDfxpNode>()), attributes(new CList<CDfxpElementAttribute>()) {}

CDfxpElement::~CDfxpElement() {
    ReleaseReference(children);
    ReleaseReference(attributes);
}

const char* CDfxpElement::NameOfType(int type) {
    if (type <= 0 || type >= static_cast<int>(sizeof(OutputNames) / sizeof(OutputNames[0]))) return "";
    return OutputNames[type];
}

CDfxpElement* CDfxpElement::Create(CString* name) {
    const char* chars = CString::GetChars(name);
    if (chars == nullptr) return nullptr;
    const char* local = LocalName(chars);
    for (const FactoryEntry& entry : Factory) {
        if (strcmp(entry.localName, local) == 0) return entry.create();
    }
    return nullptr;
}

bool CDfxpElement::IsXmlElement(CXmlNode* node) {
    return node != nullptr && node->GetType() == XmlElementType;
}

bool CDfxpElement::IsXmlText(CXmlNode* node) {
    return node != nullptr && node->GetType() == XmlTextType;
}

void CDfxpElement::SetAttributes(CXmlElement* element, CDfxpData* data) {
    if (element == nullptr || data == nullptr) return;
    RObject<CList<CXmlAttribute>> list(element->GetAttributes());
    if (list == nullptr) return;
    // Attributes keep their names as written, prefixes and all.
    RObject<CListEnumerator<CXmlAttribute>> walk(list->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CXmlAttribute> attribute;
        walk->GetCurrent(attribute);
        RObject<CString> name(attribute->GetWrittenName());
        if (name == nullptr) continue;
        RObject<CString> value(attribute->GetValue());
        AddAttribute(name, value);
    }
}

void CDfxpElement::AddAttribute(CString* name, CString* value) {
    RObject<CDfxpElementAttribute> attribute(new CDfxpElementAttribute(name, value));
    attributes->Add(attribute);
}

CString* CDfxpElement::GetAttributeIgnoreNameSpace(const char* name) {
    if (name == nullptr) return nullptr;
    RObject<CListEnumerator<CDfxpElementAttribute>> walk(attributes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CDfxpElementAttribute> attribute;
        walk->GetCurrent(attribute);
        RObject<CString> written(attribute->GetName());
        const char* chars = CString::GetChars(written);
        if (chars != nullptr && strcmp(LocalName(chars), name) == 0) return attribute->GetValue();
    }
    return nullptr;
}

void CDfxpElement::AddChild(CDfxpNode* child) {
    if (child != nullptr) children->Add(child);
}

CList<CDfxpNode>* CDfxpElement::GetChildren() {
    return AddReference(children);
}

CList<CDfxpElementAttribute>* CDfxpElement::GetAttributes() {
    return AddReference(attributes);
}

void CDfxpElement::Read(CDfxpElement*, CXmlNode* node, CDfxpData* data) {
    if (!IsXmlElement(node)) return;
    SetAttributes(static_cast<CXmlElement*>(node), data);
    RObject<CList<CXmlNode>> nodes(node->GetChildNodes());
    if (nodes == nullptr) return;
    RObject<CListEnumerator<CXmlNode>> walk(nodes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CXmlNode> child;
        walk->GetCurrent(child);
        RObject<CDfxpNode> added(ReadChild(child, data, true));
    }
}

CDfxpNode* CDfxpElement::ReadChild(CXmlNode* child, CDfxpData* data, bool keepText) {
    if (IsXmlText(child)) {
        if (!keepText) return nullptr;
        CDfxpText* text = new CDfxpText();
        text->Read(this, child, data);
        AddChild(text);
        return text;
    }
    if (!IsXmlElement(child)) return nullptr;
    RObject<CString> name(static_cast<CXmlElement*>(child)->GetName());
    CDfxpElement* made = Create(name);
    if (made == nullptr) return nullptr;
    made->Read(this, child, data);
    AddChild(made);
    return made;
}

CXmlElement* CDfxpElement::CreateOutput(CXmlElement* parent) {
    RObject<CString> name(GetName());
    CXmlElement* element = parent->CreateElement(name, nullptr);
    if (element != nullptr) CopyAttributes(element);
    return element;
}

void CDfxpElement::CopyAttributes(CXmlElement* element) {
    RObject<CListEnumerator<CDfxpElementAttribute>> walk(attributes->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CDfxpElementAttribute> attribute;
        walk->GetCurrent(attribute);
        RObject<CString> attributeName(attribute->GetName());
        if (IsTimingName(attributeName)) continue;
        RObject<CString> value(attribute->GetValue());
        element->SetAttribute(attributeName, value);
    }
}

bool CDfxpElement::WriteChildren(CDfxpData* data, CXmlElement* element, long long start, long long end) {
    bool any = false;
    RObject<CListEnumerator<CDfxpNode>> walk(children->GetEnumerator());
    while (walk->MoveNext()) {
        RObject<CDfxpNode> child;
        walk->GetCurrent(child);
        bool produced = false;
        child->GetSample(data, element, &produced, start, end);
        any = any || produced;
    }
    return any;
}

void CDfxpElement::GetSample(CDfxpData* data, CXmlElement* parent, bool* produced, long long start,
                             long long end) {
    if (produced != nullptr) *produced = false;
    if (parent == nullptr) return;
    RObject<CXmlElement> element(CreateOutput(parent));
    if (element == nullptr) return;
    parent->AddChildElement(element);
    WriteChildren(data, element, start, end);
}

} // namespace Orvelle::Kiv
