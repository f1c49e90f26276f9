#include "Media/Metadata/StorePackage/CIpfsElement.h"

#include "CList.h"
#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "Media/Metadata/StorePackage/CIpfsAttr.h"
#include "Media/Metadata/StorePackage/CIpfsComment.h"
#include "Media/Metadata/StorePackage/CIpfsElements.h"
#include "Media/Metadata/StorePackage/CIpfsGenericElement.h"
#include "Media/Metadata/StorePackage/CIpfsText.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cstring>

namespace Orvelle::Kiv {

namespace {

struct FactoryEntry {
    const char* name;
    CIpfsElement* (*create)();
};

template <typename T> CIpfsElement* Make() {
    return new T();
}

// The store element names with a class of their own. "rating" is not among
// them: a rating read from a document is a generic element.
const FactoryEntry Factory[] = {
    {"package", &Make<CIpfsPackage>},
    {"video", &Make<CIpfsVideo>},
    {"assets", &Make<CIpfsAssets>},
    {"asset", &Make<CIpfsAsset>},
    {"data_file", &Make<CIpfsDataFile>},
    {"artwork_file", &Make<CIpfsArtworkFile>},
    {"attribute", &Make<CIpfsAttribute>},
    {"cast", &Make<CIpfsCast>},
    {"cast_member", &Make<CIpfsCastMember>},
    {"crew", &Make<CIpfsCrew>},
    {"crew_member", &Make<CIpfsCrewMember>},
    {"roles", &Make<CIpfsRoles>},
    {"chapters", &Make<CIpfsChapters>},
    {"chapter", &Make<CIpfsChapter>},
    {"timecode_format", &Make<CIpfsTimecodeFormat>},
    {"titles", &Make<CIpfsTitles>},
    {"title", &Make<CIpfsTitle>},
    {"genres", &Make<CIpfsGenres>},
    {"ratings", &Make<CIpfsRatings>},
    {"locales", &Make<CIpfsLocales>},
    {"locale", &Make<CIpfsLocale>},
    {"products", &Make<CIpfsProducts>},
    {"product", &Make<CIpfsProduct>},
    {"regions", &Make<CIpfsRegions>},
    {"region", &Make<CIpfsRegion>},
    {"territories", &Make<CIpfsTerritories>},
};

} // namespace

CIpfsElement::CIpfsElement() : childNodes(new CList<CIpfsNode>()), attributes(new CList<CIpfsAttr>()) {}

CIpfsElement::~CIpfsElement() {
    childNodes->Release();
    attributes->Release();
}

CIpfsElement* CIpfsElement::Create(CString* name) {
    for (const FactoryEntry& entry : Factory) {
        if (CString::Equals(name, entry.name)) return entry.create();
    }
    return new CIpfsGenericElement(name);
}

void CIpfsElement::AddChildNode(CIpfsNode* node) {
    if (node != nullptr) childNodes->Add(node);
}

CList<CIpfsNode>* CIpfsElement::GetChildNodes() {
    return AddReference(childNodes);
}

CList<CIpfsAttr>* CIpfsElement::GetAttributes() {
    return AddReference(attributes);
}

CIpfsElement* CIpfsElement::GetElement(CString* name) {
    for (int i = 0; i < childNodes->GetCount(); ++i) {
        RObject<CIpfsNode> child = childNodes->Get(i);
        if (child == nullptr || child->GetNodeType() != NodeTypeElement) continue;
        auto* element = static_cast<CIpfsElement*>(child.ObjectPointer());
        RObject<CString> childName = element->GetName();
        if (name == nullptr || CString::Equals(childName.ObjectPointer(), name)) return AddReference(element);
    }
    return nullptr;
}

int CIpfsElement::SetAttribute(const char* name, const char* value) {
    if (name == nullptr || value == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> nameString = new CString(name);
    RObject<CString> valueString = new CString(value);
    return SetAttribute(nameString.ObjectPointer(), valueString.ObjectPointer());
}

int CIpfsElement::SetAttribute(CString* name, CString* value) {
    if (name == nullptr || value == nullptr) return RESULT_ARGUMENT_NULL;
    for (int i = 0; i < attributes->GetCount(); ++i) {
        RObject<CIpfsAttr> attribute = attributes->Get(i);
        RObject<CString> existing = attribute->GetName();
        if (CString::Equals(existing.ObjectPointer(), name)) {
            attribute->SetValue(value);
            return RESULT_OK;
        }
    }
    RObject<CIpfsAttr> attribute = new CIpfsAttr(name, value);
    attributes->Add(attribute);
    return RESULT_OK;
}

void CIpfsElement::AddAttribute(const char* name, const char* value) {
    RObject<CIpfsAttribute> attribute = new CIpfsAttribute(name, value);
    AddChildNode(attribute);
}

CIpfsElement* CIpfsElement::AppendTextElement(const char* name, const char* text, const char* attributeName,
                                              const char* attributeValue) {
    auto* element = new CIpfsGenericElement(name);
    if (attributeName != nullptr) element->SetAttribute(attributeName, attributeValue);
    if (text != nullptr) element->AddText(text);
    AddChildNode(element);
    return element;
}

void CIpfsElement::AddTextElement(const char* name, const char* text) {
    RObject<CIpfsElement> element = AppendTextElement(name, text != nullptr ? text : "", nullptr, nullptr);
}

void CIpfsElement::AddGenericElement(const char* name, const char* text) {
    AddTextElement(name, text);
}

void CIpfsElement::SetText(const char* text) {
    AddText(text);
}

void CIpfsElement::SetText(CString* text) {
    AddText(text);
}

void CIpfsElement::AddText(const char* text) {
    RObject<CIpfsText> node = new CIpfsText(text);
    AddChildNode(node);
}

void CIpfsElement::AddText(CString* text) {
    RObject<CIpfsText> node = new CIpfsText(text);
    AddChildNode(node);
}

void CIpfsElement::AddComment(const char* text) {
    RObject<CIpfsComment> node = new CIpfsComment(text);
    AddChildNode(node);
}

void CIpfsElement::AddComment(CString* text) {
    RObject<CIpfsComment> node = new CIpfsComment(text);
    AddChildNode(node);
}

CIpfsLocales* CIpfsElement::AddLocales() {
    return AppendNew<CIpfsLocales>();
}

int CIpfsElement::GetNodeType() {
    return NodeTypeElement;
}

CXmlNode* CIpfsElement::GetXmlNode() {
    RObject<CXmlDocument> document = CXmlDocument::Create();
    RObject<CString> name = GetName();
    RObject<CXmlElement> element = document->CreateElement(name.ObjectPointer(), nullptr);
    if (element == nullptr) return nullptr;
    for (int i = 0; i < attributes->GetCount(); ++i) {
        RObject<CIpfsAttr> attribute = attributes->Get(i);
        RObject<CString> attributeName = attribute->GetName();
        RObject<CString> attributeValue = attribute->GetValue();
        element->SetAttribute(attributeName.ObjectPointer(), attributeValue.ObjectPointer());
    }
    for (int i = 0; i < childNodes->GetCount(); ++i) {
        RObject<CIpfsNode> child = childNodes->Get(i);
        RObject<CXmlNode> rendered = child->GetXmlNode();
        // A child that cannot be rendered fails the whole element rather than
        // going missing from what is written.
        if (rendered == nullptr || element->AddChildNode(rendered) != RESULT_OK) return nullptr;
    }
    return element.SafeAcquire();
}

} // namespace Orvelle::Kiv
