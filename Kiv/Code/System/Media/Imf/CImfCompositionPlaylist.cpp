#include "Media/Imf/CImfCompositionPlaylist.h"

#include "CString.h"
#include "CXmlDocument.h"
#include "CXmlElement.h"
#include "Media/Dcp/DcpXml.h"
#include "Result.h"

namespace Orvelle::Kiv {

const char* const CImfCompositionPlaylist::NamespaceUri3 = "http://www.smpte-ra.org/schemas/2067-3/2013";
const char* const CImfCompositionPlaylist::NamespaceUri2 = "http://www.smpte-ra.org/schemas/2067-2/2013";

namespace {

// A required UUID child read into the field; logged with the class when missing.
int ReadUuid(CXmlNode* parent, const char* className, const char* name, CDcpUuid* field) {
    RObject<CXmlElement> child(DcpXml::Child(parent, name));
    if (child == nullptr) return DcpXml::Required(className, name);
    return field->Parse(child.ObjectPointer());
}

int ReadRational(CXmlNode* parent, const char* className, const char* name, RObject<CDcpRational32>& field) {
    RObject<CXmlElement> child(DcpXml::Child(parent, name));
    if (child == nullptr) return DcpXml::Required(className, name);
    RObject<CDcpRational32> value(new CDcpRational32());
    const int result = value->Parse(child.ObjectPointer());
    if (result < 0) return result;
    field = value;
    return RESULT_OK;
}

template <typename T> void ReadOptionalNumber(CXmlNode* parent, const char* name, RObject<CValue<T>>& field) {
    long long value = 0;
    field =
        DcpXml::ReadNumber(parent, name, value) == RESULT_OK ? new CValue<T>(static_cast<T>(value)) : nullptr;
}

// Every child element of the list with the name qualified for the namespace
// in the document's scope, read as a new Item and appended.
template <typename Item, typename Base>
int ParseQualified(CXmlElement* list, const char* namespaceUri, const char* name, CList<Base>* items) {
    RObject<CList<CXmlElement>> elements(list->GetChildElements(namespaceUri, name));
    for (int i = 0; elements != nullptr && i < elements->GetCount(); ++i) {
        RObject<CXmlElement> element(elements->Get(i));
        RObject<Item> item(new Item());
        const int result = item->Parse(static_cast<CXmlNode*>(element.ObjectPointer()));
        if (result < 0) return result;
        items->Add(item);
    }
    return RESULT_OK;
}

} // namespace

// Content version

CImfContentVersion::CImfContentVersion() : id(new CDcpUuid()), labelText(new CString("Label")) {}

int CImfContentVersion::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "ContentVersion", e);
    if (result >= 0) result = DcpXml::AddValue(e, "Id", id);
    if (result >= 0 && labelText != nullptr) result = DcpXml::AddText(e, "LabelText", labelText);
    return result < 0 ? result : RESULT_OK;
}

int CImfContentVersion::Parse(CXmlNode* element) {
    const int result = ReadUuid(element, "CImfContentVersion", "Id", id);
    if (result < 0) return result;
    if (DcpXml::ReadText(element, "LabelText", labelText) != RESULT_OK)
        return DcpXml::Required("CImfContentVersion", "LabelText");
    return RESULT_OK;
}

// Composition time code

int CImfCompositionTimecode::Write(CXmlNode* parent) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(parent, "CompositionTimecode", e);
    CTimeCode code = timeCode;
    char text[CTimeCode::TextLength];
    code.ToString(text, ';');
    if (result >= 0) result = DcpXml::AddBoolean(e, "TimecodeDropFrame", code.IsDropFrame());
    if (result >= 0) result = DcpXml::AddNumber(e, "TimecodeRate", code.GetModulus());
    if (result >= 0) result = DcpXml::AddText(e, "TimecodeStartAddress", text);
    return result < 0 ? result : RESULT_OK;
}

int CImfCompositionTimecode::Parse(CXmlNode* element) {
    RObject<CXmlElement> drop(DcpXml::Child(element, "TimecodeDropFrame"));
    if (drop == nullptr) return DcpXml::Required("CImfCompositionTimecode", "TimecodeDropFrame");
    long long rate = 0;
    if (DcpXml::ReadNumber(element, "TimecodeRate", rate) != RESULT_OK)
        return DcpXml::Required("CImfCompositionTimecode", "TimecodeRate");
    RObject<CString> start;
    if (DcpXml::ReadText(element, "TimecodeStartAddress", start) != RESULT_OK)
        return DcpXml::Required("CImfCompositionTimecode", "TimecodeStartAddress");
    // A time code needs a positive rate to count frames by.
    if (rate <= 0 || rate > 1000) return RESULT_FORMAT_ERROR;
    CTimeCode code;
    code.Initialize(rate, 1, static_cast<int>(rate), drop->GetValueAsBoolean(false));
    code.FromString(start);
    timeCode = code;
    return RESULT_OK;
}

// Resources

CImfResource::CImfResource(uint32_t type)
    : CObject(type), id(new CDcpUuid()), editRate(new CDcpRational32(30000, 1001)) {}

int CImfResource::WriteFields(CXmlElement* e) {
    int result = e->SetAttribute(CXmlDocument::XsiNamespaceUri, "type", "TrackFileResourceType");
    if (result >= 0) result = DcpXml::AddValue(e, "Id", id);
    if (result >= 0 && annotation != nullptr) result = DcpXml::AddText(e, "Annotation", annotation);
    if (result >= 0) result = DcpXml::AddValue(e, "EditRate", editRate);
    if (result >= 0) result = DcpXml::AddNumber(e, "IntrinsicDuration", intrinsicDuration);
    if (result >= 0 && entryPoint != nullptr) result = DcpXml::AddNumber(e, "EntryPoint", entryPoint->value);
    if (result >= 0 && sourceDuration != nullptr)
        result = DcpXml::AddNumber(e, "SourceDuration", sourceDuration->value);
    if (result >= 0 && repeatCount != nullptr)
        result = DcpXml::AddNumber(e, "RepeatCount", repeatCount->value);
    return result;
}

int CImfResource::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "Resource", e);
    if (result >= 0) result = WriteFields(e);
    return result < 0 ? result : RESULT_OK;
}

int CImfResource::Parse(CXmlNode* element) {
    int result = ReadUuid(element, "CImfResource", "Id", id);
    if (result < 0) return result;
    DcpXml::ReadText(element, "Annotation", annotation);
    result = ReadRational(element, "CImfResource", "EditRate", editRate);
    if (result < 0) return result;
    long long duration = 0;
    if (DcpXml::ReadNumber(element, "IntrinsicDuration", duration) != RESULT_OK)
        return DcpXml::Required("CImfResource", "IntrinsicDuration");
    intrinsicDuration = duration;
    ReadOptionalNumber(element, "EntryPoint", entryPoint);
    ReadOptionalNumber(element, "SourceDuration", sourceDuration);
    ReadOptionalNumber(element, "RepeatCount", repeatCount);
    return RESULT_OK;
}

CImfTrackFileResource::CImfTrackFileResource()
    : CImfResource(kType), sourceEncoding(new CDcpUuid()), trackFileId(new CDcpUuid()) {}

int CImfTrackFileResource::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "Resource", e);
    if (result >= 0) result = WriteFields(e);
    if (result >= 0) result = DcpXml::AddValue(e, "SourceEncoding", sourceEncoding);
    if (result >= 0) result = DcpXml::AddValue(e, "TrackFileId", trackFileId);
    return result < 0 ? result : RESULT_OK;
}

int CImfTrackFileResource::Parse(CXmlNode* element) {
    int result = CImfResource::Parse(element);
    if (result < 0) return result;
    result = ReadUuid(element, "CImfTrackFileResource", "SourceEncoding", sourceEncoding);
    if (result < 0) return result;
    return ReadUuid(element, "CImfTrackFileResource", "TrackFileId", trackFileId);
}

// Sequences

CImfSequence::CImfSequence(uint32_t type, const char* element)
    : CObject(type), elementName(element), id(new CDcpUuid()), trackId(new CDcpUuid()),
      resources(new CList<CImfResource>()) {}

CImfResource* CImfSequence::GetResource(int index) const {
    return index >= 0 && index < resources->GetCount() ? resources->Get(index) : nullptr;
}

int CImfSequence::AddResource(CImfResource* resource) {
    if (resource == nullptr) return RESULT_ARGUMENT_NULL;
    return resources->Add(resource);
}

int CImfSequence::Write(CXmlNode* list) {
    if (list == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CXmlElement> e(list->CreateElement(CImfCompositionPlaylist::NamespaceUri2, elementName, nullptr));
    if (e == nullptr) return RESULT_NULL_POINTER;
    int result = list->AddChildElement(e);
    if (result >= 0) result = DcpXml::AddValue(e, "Id", id);
    if (result >= 0) result = DcpXml::AddValue(e, "TrackId", trackId);
    if (result >= 0) result = DcpXml::WriteItems(e, "ResourceList", resources.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CImfSequence::Parse(CXmlNode* element) {
    int result = ReadUuid(element, "CImfSequence", "Id", id);
    if (result < 0) return result;
    // A sequence without a track id keeps the one it has.
    RObject<CXmlElement> child(DcpXml::Child(element, "TrackId"));
    if (child != nullptr) {
        result = trackId->Parse(child.ObjectPointer());
        if (result < 0) return result;
    }
    child = DcpXml::Child(element, "ResourceList");
    if (child == nullptr) return DcpXml::Required("CImfSequence", "ResourceList");
    resources->Clear();
    RObject<CList<CXmlElement>> items(child->GetChildElements("Resource"));
    for (int i = 0; items != nullptr && i < items->GetCount(); ++i) {
        RObject<CXmlElement> item(items->Get(i));
        RObject<CImfTrackFileResource> resource(new CImfTrackFileResource());
        result = resource->Parse(static_cast<CXmlNode*>(item.ObjectPointer()));
        if (result < 0) return result;
        resources->Add(resource);
    }
    return RESULT_OK;
}

// Segment

CImfSegment::CImfSegment() : id(new CDcpUuid()), sequences(new CList<CImfSequence>()) {}

CImfSequence* CImfSegment::GetSequence(int index) const {
    return index >= 0 && index < sequences->GetCount() ? sequences->Get(index) : nullptr;
}

int CImfSegment::AddSequence(CImfSequence* sequence) {
    if (sequence == nullptr) return RESULT_ARGUMENT_NULL;
    return sequences->Add(sequence);
}

int CImfSegment::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "Segment", e);
    if (result >= 0) result = DcpXml::AddValue(e, "Id", id);
    if (result >= 0 && annotation != nullptr) result = DcpXml::AddText(e, "Annotation", annotation);
    if (result >= 0) result = DcpXml::WriteItems(e, "SequenceList", sequences.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CImfSegment::Parse(CXmlNode* element) {
    int result = ReadUuid(element, "CImfSegment", "Id", id);
    if (result < 0) return result;
    DcpXml::ReadText(element, "Annotation", annotation);
    RObject<CXmlElement> list(DcpXml::Child(element, "SequenceList"));
    if (list == nullptr) return DcpXml::Required("CImfSegment", "SequenceList");
    sequences->Clear();
    result = ParseQualified<CImfMainImageSequence>(list, CImfCompositionPlaylist::NamespaceUri2,
                                                   "MainImageSequence", sequences.ObjectPointer());
    if (result < 0) return result;
    return ParseQualified<CImfMainAudioSequence>(list, CImfCompositionPlaylist::NamespaceUri2,
                                                 "MainAudioSequence", sequences.ObjectPointer());
}

// Playlist

CImfCompositionPlaylist::CImfCompositionPlaylist()
    : id(new CDcpUuid()), issueDate(_DateTimeOffset::Now()), issuer(new CString("Orvelle Inc.")),
      creator(new CString("Orvelle Media Framework Local 99.99.999999")),
      contentOriginator(new CString("Orvelle Inc.")), contentTitle(new CString("Title")),
      versions(new CList<CImfContentVersion>()), editRate(new CDcpRational32()),
      segments(new CList<CImfSegment>()) {}

CImfSegment* CImfCompositionPlaylist::GetSegment(int index) const {
    return index >= 0 && index < segments->GetCount() ? segments->Get(index) : nullptr;
}

int CImfCompositionPlaylist::AddSegment(CImfSegment* segment) {
    if (segment == nullptr) return RESULT_ARGUMENT_NULL;
    return segments->Add(segment);
}

int CImfCompositionPlaylist::AddContentVersion(CImfContentVersion* version) {
    if (version == nullptr) return RESULT_ARGUMENT_NULL;
    return versions->Add(version);
}

int CImfCompositionPlaylist::Write(CXmlNode* document) {
    int result = DcpXml::AddDeclaration(document);
    RObject<CXmlElement> root;
    if (result >= 0) result = DcpXml::AddElement(document, "CompositionPlaylist", root);
    if (result >= 0) result = root->SetAttribute("xmlns", NamespaceUri3);
    if (result >= 0) result = root->SetAttribute("xmlns:imf", NamespaceUri2);
    if (result >= 0) result = root->SetAttribute("xmlns:xsi", CXmlDocument::XsiNamespaceUri);
    if (result >= 0) result = DcpXml::AddValue(root, "Id", id);
    if (result >= 0 && annotation != nullptr) result = DcpXml::AddText(root, "Annotation", annotation);
    if (result >= 0) result = DcpXml::AddDate(root, "IssueDate", issueDate);
    if (result >= 0 && issuer != nullptr) result = DcpXml::AddText(root, "Issuer", issuer);
    if (result >= 0 && creator != nullptr) result = DcpXml::AddText(root, "Creator", creator);
    if (result >= 0 && contentOriginator != nullptr)
        result = DcpXml::AddText(root, "ContentOriginator", contentOriginator);
    if (result >= 0 && contentTitle != nullptr) result = DcpXml::AddText(root, "ContentTitle", contentTitle);
    if (result >= 0 && contentKind != nullptr) result = DcpXml::AddText(root, "ContentKind", contentKind);
    if (result >= 0) result = DcpXml::WriteItems(root, "ContentVersionList", versions.ObjectPointer());
    if (result >= 0 && timecode != nullptr)
        result = timecode->Write(static_cast<CXmlNode*>(root.ObjectPointer()));
    if (result >= 0) result = DcpXml::AddValue(root, "EditRate", editRate);
    if (result >= 0) result = DcpXml::WriteItems(root, "SegmentList", segments.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CImfCompositionPlaylist::Parse(CXmlNode* document) {
    RObject<CXmlElement> root(DcpXml::Child(document, "CompositionPlaylist"));
    if (root == nullptr) return RESULT_ERROR;
    constexpr const char* kClass = "CImfCompositionPlaylist";
    int result = ReadUuid(root, kClass, "Id", id);
    if (result < 0) return result;
    DcpXml::ReadText(root, "Annotation", annotation);
    if (DcpXml::ReadDate(root, "IssueDate", issueDate) != RESULT_OK)
        return DcpXml::Required(kClass, "IssueDate");
    DcpXml::ReadText(root, "Issuer", issuer);
    DcpXml::ReadText(root, "Creator", creator);
    DcpXml::ReadText(root, "ContentOriginator", contentOriginator);
    if (DcpXml::ReadText(root, "ContentTitle", contentTitle) != RESULT_OK)
        return DcpXml::Required(kClass, "ContentTitle");
    DcpXml::ReadText(root, "ContentKind", contentKind);
    RObject<CXmlElement> child(DcpXml::Child(root, "ContentVersionList"));
    versions->Clear();
    if (child != nullptr) {
        result = DcpXml::ParseItems(child, "ContentVersion", versions.ObjectPointer());
        if (result < 0) return result;
    }
    child = DcpXml::Child(root, "CompositionTimecode");
    timecode = nullptr;
    if (child != nullptr) {
        RObject<CImfCompositionTimecode> code(new CImfCompositionTimecode());
        result = code->Parse(static_cast<CXmlNode*>(child.ObjectPointer()));
        if (result < 0) return result;
        timecode = code;
    }
    result = ReadRational(root, kClass, "EditRate", editRate);
    if (result < 0) return result;
    child = DcpXml::Child(root, "SegmentList");
    if (child == nullptr) return DcpXml::Required(kClass, "SegmentList");
    segments->Clear();
    return ParseQualified<CImfSegment>(child, NamespaceUri3, "Segment", segments.ObjectPointer());
}

} // namespace Orvelle::Kiv
