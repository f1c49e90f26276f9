#include "Media/Ttml/TtmlDocument.h"

#include "CString.h"
#include "CXmlAttribute.h"
#include "CXmlCharacterData.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "CXmlText.h"
#include "Media/Ttml/TtmlNodeList.h"
#include "Media/Ttml/TtmlValues.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

namespace Orvelle::Kiv {

const char* const CTtmlDocument::NamespaceUri = "http://www.w3.org/ns/ttml";
const char* const CTtmlDocument::NamespaceUriParameter = "http://www.w3.org/ns/ttml#parameter";
const char* const CTtmlDocument::NamespaceUriStyling = "http://www.w3.org/ns/ttml#styling";
const char* const CSmpteTtmlDocument::NamespaceUri2010 =
    "http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt";
const char* const CSmpteTtmlDocument::NamespaceUri2013 =
    "http://www.smpte-ra.org/schemas/2052-1/2013/smpte-tt";
const char* const CSmpteTtmlDocument::NamespaceUri2010C608 =
    "http://www.smpte-ra.org/schemas/2052-1/2010/smpte-tt#cea608";
const char* const CSmpteTtmlDocument::NamespaceUri2013C608 =
    "http://www.smpte-ra.org/schemas/2052-1/2013/smpte-tt#cea608";
const char* const CSmpteTtmlDocument::NamespaceUri2013C708 =
    "http://www.smpte-ra.org/schemas/2052-1/2013/smpte-tt#cea708";

namespace {

struct KindName {
    uint32_t kind;
    const char* name;
    // The kind AddElement wants as parent: 0 for any, ~0 when it cannot make the kind.
    uint32_t parent;
};

constexpr uint32_t NotCreatable = ~0u;

const KindName kKinds[] = {
    {CTtmlElement::KindTt, "tt", NotCreatable},
    {CTtmlElement::KindHead, "head", CTtmlElement::KindTt},
    {CTtmlElement::KindStyling, "styling", CTtmlElement::KindHead},
    {CTtmlElement::KindStyle, "style", CTtmlElement::KindStyling},
    {CTtmlElement::KindLayout, "layout", CTtmlElement::KindHead},
    {CTtmlElement::KindRegion, "region", CTtmlElement::KindLayout},
    {CTtmlElement::KindBody, "body", CTtmlElement::KindTt},
    {CTtmlElement::KindDiv, "div", NotCreatable},
    {CTtmlElement::KindP, "p", CTtmlElement::KindDiv},
    {CTtmlElement::KindSpan, "span", CTtmlElement::KindP},
    {CTtmlElement::KindBr, "br", NotCreatable},
    {CTtmlElement::KindSet, "set", NotCreatable},
    {CTtmlElement::KindMetadata, "metadata", 0},
};

const char* LocalName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// The namespace of the recommendation, then those of its drafts that
// distribution-format documents still declare.
const char* const kTimedTextNamespaces[] = {"http://www.w3.org/ns/ttml", "http://www.w3.org/2006/10/ttaf1",
                                            "http://www.w3.org/2006/04/ttaf1"};

// An element of the timed-text vocabulary: in one of its namespaces, or in none
// (documents that declare nothing).
bool InTimedTextVocabulary(const CXmlElement* element) {
    RObject<CString> uri = element->GetNamespaceUri();
    return uri == nullptr || uri->IsNullOrEmpty() || CTtmlDocument::IsTimedTextNamespace(uri);
}

// An attribute of one of the vocabulary's parameter or styling namespaces:
// the recommendation's first, then the drafts' (which named styling "#style").
CString* VocabularyAttribute(const CXmlElement* element, const char* current, const char* const* suffixes,
                             const char* name) {
    if (CString* value = element->GetAttribute(current, name)) return value;
    for (size_t i = 1; i < std::size(kTimedTextNamespaces); ++i)
        for (const char* const* suffix = suffixes; *suffix != nullptr; ++suffix) {
            const std::string uri = std::string(kTimedTextNamespaces[i]) + *suffix;
            if (CString* value = element->GetAttribute(uri.c_str(), name)) return value;
        }
    return nullptr;
}

const char* const kStylingSuffixes[] = {"#styling", "#style", nullptr};
const char* const kParameterSuffixes[] = {"#parameter", nullptr};

CString* ParameterAttribute(const CXmlElement* element, const char* name) {
    return VocabularyAttribute(element, CTtmlDocument::NamespaceUriParameter, kParameterSuffixes, name);
}

// Past white space, comments, processing instructions and a document type;
// false when the bytes end first.
bool SkipProlog(const unsigned char*& at, const unsigned char* end) {
    auto startsWith = [&](const char* text) {
        const size_t length = std::strlen(text);
        return static_cast<size_t>(end - at) >= length && std::memcmp(at, text, length) == 0;
    };
    auto skipPast = [&](const char* text) {
        const size_t length = std::strlen(text);
        for (; static_cast<size_t>(end - at) >= length; ++at)
            if (std::memcmp(at, text, length) == 0) {
                at += length;
                return true;
            }
        return false;
    };
    for (;;) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
            ++at;
        if (at == end) return false;
        if (startsWith("<!--")) {
            if (!skipPast("-->")) return false;
        } else if (startsWith("<?")) {
            if (!skipPast("?>")) return false;
        } else if (startsWith("<!DOCTYPE")) {
            if (!skipPast(">")) return false;
        } else {
            return true;
        }
    }
}

// Some node below the element is of the language.
bool HoldsLanguage(const CTtmlElement* element, const CString* wanted) {
    RObject<CList<CTtmlNode>> children = element->GetChildren();
    return AnyChild(children, [wanted](CTtmlNode* child) {
        RObject<CString> language = child->GetLanguage();
        if (CString::Equals(language, wanted)) return true;
        return child->IsType(CTtmlElement::XmlElementType) &&
               HoldsLanguage(static_cast<CTtmlElement*>(child), wanted);
    });
}

const CTtmlNodeList* List(const CList<CTtmlNode>* children) {
    return static_cast<const CTtmlNodeList*>(children);
}

} // namespace

// ---- Parameters

int CTtmlParameters::SetWidth(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    width = value;
    return RESULT_OK;
}

int CTtmlParameters::SetHeight(int value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    height = value;
    return RESULT_OK;
}

int CTtmlParameters::SetTiming(int64_t scale, int64_t duration, int rate, int subRate, bool drop) {
    if (scale <= 0 || duration <= 0 || rate <= 0 || subRate <= 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    timeScale = scale;
    frameDuration = duration;
    frameRate = rate;
    subFrameRate = subRate;
    dropMode = drop;
    return RESULT_OK;
}

// ---- Nodes

CTtmlNode::CTtmlNode(uint32_t type, CTtmlElement* parentElement) : CObject(type), parent(parentElement) {}

CTtmlNode::~CTtmlNode() {
    ReleaseReference(language);
}

CString* CTtmlNode::GetLanguage() const {
    return AddReference(language);
}

int CTtmlNode::GetLanguages(CList<CString>*) {
    if (parent == nullptr) return RESULT_NULL_POINTER;
    ReleaseReference(language);
    language = AddReference(parent->language);
    return RESULT_OK;
}

CString* CTtmlNode::GetRegionIdentifier() {
    return parent != nullptr ? parent->GetRegionIdentifier() : nullptr;
}

CString* CTtmlNode::GetInlineStyleValue(const char* name) {
    return parent != nullptr ? parent->GetInlineStyleValue(name) : nullptr;
}

CString* CTtmlNode::GetReferentialStyleValue(const char* name) {
    return parent != nullptr ? parent->GetReferentialStyleValue(name) : nullptr;
}

CString* CTtmlNode::GetNestedStyleValue(const char* name) {
    return parent != nullptr ? parent->GetNestedStyleValue(name) : nullptr;
}

CTtmlElement* CTtmlNode::GetStyle(const CString* identifier) {
    return parent != nullptr ? parent->GetStyle(identifier) : nullptr;
}

CTtmlElement* CTtmlNode::GetRegion(const CString* identifier) {
    return parent != nullptr ? parent->GetRegion(identifier) : nullptr;
}

int CTtmlNode::Read() {
    return RESULT_OK;
}

CString* CTtmlNode::GetStyleValue(const char* name) {
    CString* value = GetInlineStyleValue(name);
    if (value == nullptr) value = GetReferentialStyleValue(name);
    if (value == nullptr) value = GetNestedStyleValue(name);
    return value;
}

CTtmlText::CTtmlText(CXmlText* xmlText, CTtmlElement* parentElement)
    : CTtmlNode(Kind, parentElement), IXmlText(xmlText) {}

CString* CTtmlText::GetText() const {
    return text->GetText();
}

int CTtmlText::Write(const CString* wanted, int64_t from, int64_t to, CXmlElement* xmlParent) {
    if (!CString::Equals(language, wanted) || begin >= to || from >= end) return RESULT_OK;
    RObject<CString> value = text->GetText();
    RObject<CXmlText> made = xmlParent->CreateText(value);
    if (made == nullptr) return RESULT_NULL_POINTER;
    return xmlParent->AddChildNode(made);
}

CTtmlCharacterData::CTtmlCharacterData(CXmlCharacterData* xmlData, CTtmlElement* parentElement)
    : CTtmlNode(Kind, parentElement), IXmlCharacterData(xmlData) {}

CString* CTtmlCharacterData::GetText() const {
    return data->GetText();
}

int CTtmlCharacterData::Write(const CString* wanted, int64_t from, int64_t to, CXmlElement* xmlParent) {
    if (!CString::Equals(language, wanted) || begin >= to || from >= end) return RESULT_OK;
    RObject<CString> value = data->GetText();
    RObject<CXmlCharacterData> made = xmlParent->CreateCharacterData(value);
    if (made == nullptr) return RESULT_NULL_POINTER;
    return xmlParent->AddChildNode(made);
}

// ---- Elements

CTtmlElement::CTtmlElement(uint32_t kind, CXmlElement* xmlElement, CTtmlElement* parentElement)
    : CTtmlNode(kind, parentElement), IXmlElement(xmlElement), children(new CTtmlNodeList()) {}

CTtmlElement::~CTtmlElement() {
    children->Release();
}

bool CTtmlElement::IsType(uint32_t type) {
    return type == XmlElementType || type == GetType();
}

uint32_t CTtmlElement::KindOfName(const char* localName) {
    if (localName == nullptr) return KindDark;
    for (const KindName& entry : kKinds)
        if (std::strcmp(entry.name, localName) == 0) return entry.kind;
    return KindDark;
}

CList<CTtmlNode>* CTtmlElement::GetChildren() const {
    return AddReference(children);
}

CTtmlElement* CTtmlElement::GetElement(uint32_t kind) const {
    for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next)
        if (node->element->IsType(XmlElementType) && node->element->GetType() == kind)
            return AddReference(static_cast<CTtmlElement*>(node->element));
    return nullptr;
}

int CTtmlElement::GetElements(uint32_t kind, CList<CTtmlElement>*& elements) const {
    elements = new CList<CTtmlElement>();
    for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next)
        if (node->element->IsType(XmlElementType) && node->element->GetType() == kind)
            elements->Add(static_cast<CTtmlElement*>(node->element));
    return RESULT_OK;
}

CTtmlElement* CTtmlElement::GetElement(uint32_t kind, const CString* identifier) const {
    for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next) {
        if (!node->element->IsType(XmlElementType) || node->element->GetType() != kind) continue;
        auto* child = static_cast<CTtmlElement*>(node->element);
        if (child->HasIdentifier(identifier)) return AddReference(child);
    }
    return nullptr;
}

CTtmlElement* CTtmlElement::GetElement(const char* namespaceUri, const char* name) const {
    for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next) {
        if (!node->element->IsType(XmlElementType)) continue;
        auto* child = static_cast<CTtmlElement*>(node->element);
        if (child->IsNamed(namespaceUri, name)) return AddReference(child);
    }
    return nullptr;
}

bool CTtmlElement::IsNamed(const char* namespaceUri, const char* name) const {
    RObject<CString> uri = element->GetNamespaceUri();
    if (uri == nullptr || namespaceUri == nullptr || name == nullptr) return false;
    if (!uri->EqualsIgnoreCase(namespaceUri)) return false;
    RObject<CString> written = element->GetName();
    RObject<CString> local = new CString(LocalName(written->GetChars()));
    return local->EqualsIgnoreCase(name);
}

bool CTtmlElement::HasIdentifier(const CString* identifier) const {
    RObject<CString> id = element->GetAttribute("xml:id");
    if (id == nullptr) return CString::Equals(identifier, "anonymous");
    return CString::Equals(id, identifier);
}

CTtmlElement* CTtmlElement::NewElement(CXmlElement* xmlElement) {
    RObject<CString> written = xmlElement->GetName();
    // A "p" or "span" of another vocabulary is not timed text.
    const uint32_t kind =
        InTimedTextVocabulary(xmlElement) ? KindOfName(LocalName(written->GetChars())) : KindDark;
    return new CTtmlElement(kind, xmlElement, kind == KindDark ? parent : this);
}

int CTtmlElement::AddElement(uint32_t kind, CTtmlElement*& made) {
    made = nullptr;
    const KindName* entry = nullptr;
    for (const KindName& candidate : kKinds)
        if (candidate.kind == kind) entry = &candidate;
    if (entry == nullptr || entry->parent == NotCreatable) return RESULT_NOT_SUPPORTED;
    if (entry->parent != 0 && entry->parent != GetKind()) return RESULT_NOT_SUPPORTED;
    RObject<CXmlElement> xmlElement = element->CreateElement(entry->name, nullptr);
    if (xmlElement == nullptr) return RESULT_NULL_POINTER;
    const int result = element->AddChildElement(xmlElement);
    if (ResultFailed(result)) return result;
    made = new CTtmlElement(kind, xmlElement, this);
    return RESULT_OK;
}

int CTtmlElement::Read() {
    RObject<CList<CXmlNode>> nodes = element->GetChildNodes();
    children->Clear();
    const bool dropsText = GetKind() == KindBody || GetKind() == KindDiv;
    // Walked in order: a list reached by index is walked from its head for each one, and a body
    // holds as many paragraphs as the captions have cues.
    RObject<CListEnumerator<CXmlNode>> each = nodes->GetEnumerator();
    while (each->MoveNext()) {
        RObject<CXmlNode> xmlNode;
        each->GetCurrent(xmlNode);
        RObject<CTtmlNode> node;
        if (xmlNode->IsType(FourCharCode("<![C")))
            node = new CTtmlCharacterData(static_cast<CXmlCharacterData*>(xmlNode.ObjectPointer()), this);
        else if (xmlNode->IsType(XmlElementType))
            node = NewElement(static_cast<CXmlElement*>(xmlNode.ObjectPointer()));
        else if (xmlNode->IsType(FourCharCode(">t</")) && !dropsText)
            node = new CTtmlText(static_cast<CXmlText*>(xmlNode.ObjectPointer()), this);
        if (node == nullptr) continue;
        const int result = node->Read();
        if (ResultFailed(result)) return result;
        children->Add(node);
    }
    return RESULT_OK;
}

CString* CTtmlElement::GetStylingAttribute(const char* name) const {
    return VocabularyAttribute(element, CTtmlDocument::NamespaceUriStyling, kStylingSuffixes, name);
}

int CTtmlElement::GetLanguages(CList<CString>* languages) {
    ReleaseReference(language);
    language = element->GetAttribute("xml:lang");
    if (language != nullptr) {
        if (languages->IndexOf(language) < 0) languages->Add(language);
    } else if (parent != nullptr) {
        language = AddReference(parent->language);
    } else {
        language = new CString("");
        languages->Add(language);
    }
    for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next) {
        const int result = node->element->GetLanguages(languages);
        if (ResultFailed(result)) return result;
    }
    return RESULT_OK;
}

CString* CTtmlElement::GetRegionIdentifier() {
    CString* region = element->GetAttribute("region");
    if (region != nullptr) return region;
    return CTtmlNode::GetRegionIdentifier();
}

int CTtmlElement::Write(const CString* wanted, int64_t from, int64_t to, CXmlElement* xmlParent) {
    const uint32_t kind = GetKind();
    // A div of another language still carries the paragraphs of this one
    // (a root without a language around paragraphs that name theirs).
    if ((kind == KindBr || kind == KindDiv || kind == KindP || kind == KindSpan) &&
        !CString::Equals(language, wanted) && !HoldsLanguage(this, wanted))
        return RESULT_OK;
    if (begin >= to || (end <= from && (parent == nullptr || !parent->sequential))) return RESULT_OK;
    RObject<CString> uri = element->GetNamespaceUri();
    if (uri != nullptr && (uri->Equals(CSmpteTtmlDocument::NamespaceUri2010) ||
                           uri->Equals(CSmpteTtmlDocument::NamespaceUri2013)))
        return RESULT_OK;
    RObject<CString> written = element->GetName();
    RObject<CList<CXmlAttribute>> attributes = element->GetAttributes();
    RObject<CXmlElement> copy =
        xmlParent->CreateElement(CString::GetChars(uri), LocalName(written->GetChars()), attributes);
    if (copy == nullptr) return RESULT_NULL_POINTER;
    int result = xmlParent->AddChildElement(copy);
    if (ResultFailed(result)) return result;
    const ChildTimes* index = sequential ? nullptr : Indexed();
    if (index == nullptr) {
        for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next) {
            result = node->element->Write(wanted, from, to, copy);
            if (ResultFailed(result)) return result;
        }
        return RESULT_OK;
    }
    // Outside a sequence, a child that ends by from or begins at or after to
    // writes nothing: those are passed over.
    const auto& maxEnd = index->maxEndSoFar;
    for (size_t i = std::upper_bound(maxEnd.begin(), maxEnd.end(), from) - maxEnd.begin();
         i < index->nodes.size() && index->minBeginFromHere[i] < to; ++i) {
        result = index->nodes[i]->Write(wanted, from, to, copy);
        if (ResultFailed(result)) return result;
    }
    return RESULT_OK;
}

// ---- Document

CTtmlDocument::CTtmlDocument(CXmlDocument* xmlDocument, CXmlElement* root)
    : CTtmlElement(KindTt, root, nullptr), IXmlDocument(xmlDocument) {}

CTtmlDocument::~CTtmlDocument() = default;

bool CTtmlDocument::IsTimedTextNamespace(const CString* uri) {
    if (uri == nullptr) return false;
    for (const char* known : kTimedTextNamespaces)
        if (uri->Equals(known)) return true;
    return false;
}

bool CTtmlDocument::StartsWithRoot(const unsigned char* bytes, size_t length) {
    const unsigned char* at = bytes;
    const unsigned char* end = bytes + length;
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) at += 3;
    if (!SkipProlog(at, end) || *at != '<') return false;
    // The root's name, with or without a prefix, up to white space or the end of the tag.
    const unsigned char* name = ++at;
    while (at < end && *at != ' ' && *at != '\t' && *at != '\r' && *at != '\n' && *at != '>' && *at != '/')
        ++at;
    if (at == end) return false;
    const unsigned char* local = name;
    for (const unsigned char* c = name; c < at; ++c)
        if (*c == ':') local = c + 1;
    return at - local == 2 && local[0] == 't' && local[1] == 't';
}

int CTtmlDocument::Create(CXmlDocument* xmlDocument, CTtmlDocument*& ttml) {
    ttml = nullptr;
    if (xmlDocument == nullptr) return RESULT_NULL_POINTER;
    // The root by its name in its namespace: a prefix of the document's choosing may stand before it.
    RObject<CXmlElement> root;
    RObject<CList<CXmlNode>> nodes = xmlDocument->GetChildNodes();
    RObject<CListEnumerator<CXmlNode>> each = nodes->GetEnumerator();
    while (root == nullptr && each->MoveNext()) {
        RObject<CXmlNode> node;
        each->GetCurrent(node);
        if (!node->IsType(XmlElementType)) continue;
        auto* element = static_cast<CXmlElement*>(node.ObjectPointer());
        RObject<CString> name = element->GetName();
        RObject<CString> local = new CString(LocalName(name->GetChars()));
        if (local->EqualsIgnoreCase("tt") && InTimedTextVocabulary(element)) root = AddReference(element);
    }
    if (root == nullptr) return RESULT_ERROR;
    ttml = new CTtmlDocument(xmlDocument, root);
    return ttml->Read();
}

CString* CTtmlDocument::GetRegionIdentifier() {
    return new CString("anonymous");
}

CTtmlElement* CTtmlDocument::GetHeadChild(uint32_t kind, uint32_t childKind, const CString* identifier) {
    RObject<CTtmlElement> head = GetElement(KindHead);
    if (head == nullptr) return nullptr;
    RObject<CTtmlElement> holder = head->GetElement(kind);
    if (holder == nullptr) return nullptr;
    return holder->GetElement(childKind, identifier);
}

CTtmlElement* CTtmlDocument::GetStyle(const CString* identifier) {
    return GetHeadChild(KindStyling, KindStyle, identifier);
}

CTtmlElement* CTtmlDocument::GetRegion(const CString* identifier) {
    return GetHeadChild(KindLayout, KindRegion, identifier);
}

int CTtmlDocument::GetLanguages(CList<CString>*& languages) {
    languages = new CList<CString>();
    return CTtmlElement::GetLanguages(languages);
}

int CTtmlDocument::GetParameters(CTtmlParameters*& parameters) {
    parameters = new CTtmlParameters();
    RObject<CString> extent = GetStylingAttribute("extent");
    if (extent != nullptr) {
        const int space = extent->IndexOf(' ');
        if (space < 0) return RESULT_FORMAT_ERROR;
        int result = parameters->SetWidth(TtmlValues::ReadInteger(extent->GetChars()));
        if (ResultFailed(result)) return result;
        result = parameters->SetHeight(TtmlValues::ReadInteger(extent->GetChars() + space + 1));
        if (ResultFailed(result)) return result;
    }
    parameters->cellColumns = 32;
    parameters->cellRows = 15;
    RObject<CString> cells = ParameterAttribute(element, "cellResolution");
    if (cells != nullptr) {
        const int space = cells->IndexOf(' ');
        if (space < 0) return RESULT_FORMAT_ERROR;
        const int columns = TtmlValues::ReadInteger(cells->GetChars());
        const int rows = TtmlValues::ReadInteger(cells->GetChars() + space + 1);
        // Cells divide the canvas: a grid without cells has no size.
        if (columns <= 0 || rows <= 0) return RESULT_FORMAT_ERROR;
        parameters->cellColumns = columns;
        parameters->cellRows = rows;
    }
    parameters->timeBase = CTtmlParameters::TimeBaseMedia;
    RObject<CString> timeBase = ParameterAttribute(element, "timeBase");
    if (CString::Equals(timeBase, "smpte"))
        parameters->timeBase = CTtmlParameters::TimeBaseSmpte;
    else if (CString::Equals(timeBase, "clock"))
        parameters->timeBase = CTtmlParameters::TimeBaseClock;

    int64_t timeScale = 1000;
    int64_t frameDuration = 1;
    int frameRate = 1000;
    int subFrameRate = 1;
    bool dropMode = false;
    RObject<CString> tickRate = ParameterAttribute(element, "tickRate");
    if (tickRate != nullptr) timeScale = TtmlValues::ReadInteger64(tickRate->GetChars(), 0);
    RObject<CString> rate = ParameterAttribute(element, "frameRate");
    if (rate != nullptr) {
        frameRate = TtmlValues::ReadInteger(rate->GetChars());
        int64_t numerator = 1;
        int64_t denominator = 1;
        RObject<CString> multiplier = ParameterAttribute(element, "frameRateMultiplier");
        if (multiplier != nullptr) {
            const int space = multiplier->LastIndexOf(' ');
            if (space >= 1) {
                numerator = TtmlValues::ReadInteger(multiplier->GetChars());
                denominator = TtmlValues::ReadInteger(multiplier->GetChars() + space + 1);
            }
        }
        timeScale = numerator * frameRate;
        frameDuration = denominator;
        RObject<CString> drop = ParameterAttribute(element, "dropMode");
        dropMode = CString::Equals(drop, "dropNTSC");
    }
    RObject<CString> subRate = ParameterAttribute(element, "subFrameRate");
    if (subRate != nullptr) subFrameRate = TtmlValues::ReadInteger(subRate->GetChars());
    // Every time expression divides by these: a clock that cannot count is refused.
    if (ResultFailed(parameters->SetTiming(timeScale, frameDuration, frameRate, subFrameRate, dropMode)))
        return RESULT_FORMAT_ERROR;
    // The tick unit counts at the tick rate, whatever the frame rate made the time scale.
    const int64_t declaredTicks =
        tickRate != nullptr ? TtmlValues::ReadInteger64(tickRate->GetChars(), 0) : 0;
    if (declaredTicks > 0) {
        parameters->tickNumerator = timeScale;
        parameters->tickDenominator = declaredTicks;
    } else if (rate != nullptr) {
        parameters->tickNumerator = frameDuration;
        parameters->tickDenominator = subFrameRate;
    } else {
        parameters->tickNumerator = timeScale;
        parameters->tickDenominator = 1;
    }
    return RESULT_OK;
}

int CTtmlDocument::Write(const CString* wanted, int64_t from, int64_t to, CXmlDocument* target) {
    if (target == nullptr) return RESULT_NULL_POINTER;
    RObject<CXmlElement> root = target->CreateElement(NamespaceUri, "tt", nullptr);
    if (root == nullptr) return RESULT_NULL_POINTER;
    int result = target->AddChildElement(root);
    if (ResultFailed(result)) return result;
    RObject<CList<CXmlAttribute>> attributes = element->GetAttributes();
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0, count = attributes->GetCount(); i < count; ++i) {
            RObject<CXmlAttribute> attribute = attributes->Get(i);
            if (attribute->IsNamespaceDeclaration() != (pass == 0)) continue;
            result = root->SetAttribute(attribute);
            if (ResultFailed(result)) return result;
        }
    }
    for (auto* node = List(children)->GetHead(); node != nullptr; node = node->next) {
        result = node->element->Write(wanted, from, to, root);
        if (ResultFailed(result)) return result;
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
