#include "Media/Dcp/CDcpPackingList.h"

#include "CByteArray.h"
#include "CString.h"
#include "CXmlElement.h"
#include "Media/Dcp/DcpXml.h"
#include "Result.h"

namespace Orvelle::Kiv {

const char* const CDcpPackingList::NamespaceUri = "http://www.smpte-ra.org/schemas/429-8/2007/PKL";

namespace {

// An optional UUID child: absent leaves the field absent; one that does not parse fails.
int ReadOptionalUuid(CXmlNode* parent, const char* name, RObject<CDcpUuid>& field) {
    RObject<CXmlElement> child(DcpXml::Child(parent, name));
    if (child == nullptr) {
        field = nullptr;
        return RESULT_OK;
    }
    RObject<CDcpUuid> value(new CDcpUuid());
    const int result = value->Parse(child.ObjectPointer());
    if (result < 0) return result;
    field = value;
    return RESULT_OK;
}

} // namespace

// Asset

CDcpPackingListAsset::CDcpPackingListAsset() : id(new CDcpUuid()) {}

void CDcpPackingListAsset::SetHash(CByteArray* bytes) {
    hash.SafeAcquire(bytes);
}

CByteArray* CDcpPackingListAsset::GetHash() const {
    return hash.SafeAcquire();
}

CString* CDcpPackingListAsset::GetType() const {
    return type.SafeAcquire();
}

void CDcpPackingListAsset::SetType(CString* text) {
    type.SafeAcquire(text);
}

void CDcpPackingListAsset::SetOriginalFileName(CString* text) {
    originalFileName.SafeAcquire(text);
}

int CDcpPackingListAsset::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "Asset", e);
    if (result >= 0) result = DcpXml::AddValue(e, "Id", id);
    if (result >= 0 && annotationText != nullptr)
        result = DcpXml::AddText(e, "AnnotationText", annotationText);
    if (result >= 0 && hash != nullptr) result = DcpXml::AddBytes(e, "Hash", hash);
    if (result >= 0) result = DcpXml::AddNumber(e, "Size", size);
    if (result >= 0 && type != nullptr) result = DcpXml::AddText(e, "Type", type);
    if (result >= 0 && originalFileName != nullptr)
        result = DcpXml::AddText(e, "OriginalFileName", originalFileName);
    return result < 0 ? result : RESULT_OK;
}

int CDcpPackingListAsset::Parse(CXmlNode* element) {
    RObject<CXmlElement> child(DcpXml::Child(element, "Id"));
    if (child == nullptr) return DcpXml::Required("CDcpPackingListAsset", "Id");
    int result = id->Parse(child.ObjectPointer());
    if (result < 0) return result;
    DcpXml::ReadText(element, "AnnotationText", annotationText);
    child = DcpXml::Child(element, "Hash");
    if (child == nullptr) return DcpXml::Required("CDcpPackingListAsset", "Hash");
    hash = child->GetValueAsBase64Binary();
    long long bytes = 0;
    if (DcpXml::ReadNumber(element, "Size", bytes) != RESULT_OK)
        return DcpXml::Required("CDcpPackingListAsset", "Size");
    size = bytes;
    if (DcpXml::ReadText(element, "Type", type) != RESULT_OK)
        return DcpXml::Required("CDcpPackingListAsset", "Type");
    DcpXml::ReadText(element, "OriginalFileName", originalFileName);
    return RESULT_OK;
}

// Packing list

CDcpPackingList::CDcpPackingList()
    : id(new CDcpUuid()), issueDate(_DateTimeOffset::Now()), issuer(new CString("Orvelle Inc.")),
      creator(new CString("Orvelle Media Framework Local 99.99.999999")),
      assets(new CList<CDcpPackingListAsset>()) {}

CDcpPackingListAsset* CDcpPackingList::GetAsset(int index) const {
    return index >= 0 && index < assets->GetCount() ? assets->Get(index) : nullptr;
}

int CDcpPackingList::AddAsset(CDcpPackingListAsset* asset) {
    if (asset == nullptr) return RESULT_ARGUMENT_NULL;
    return assets->Add(asset);
}

int CDcpPackingList::Write(CXmlNode* document) {
    int result = DcpXml::AddDeclaration(document);
    RObject<CXmlElement> root;
    if (result >= 0) result = DcpXml::AddRoot(document, "PackingList", NamespaceUri, root);
    if (result >= 0) result = DcpXml::AddValue(root, "Id", id);
    if (result >= 0 && annotationText != nullptr)
        result = DcpXml::AddText(root, "AnnotationText", annotationText);
    if (result >= 0 && iconId != nullptr) result = DcpXml::AddValue(root, "IconId", iconId);
    if (result >= 0) result = DcpXml::AddDate(root, "IssueDate", issueDate);
    if (result >= 0 && issuer != nullptr) result = DcpXml::AddText(root, "Issuer", issuer);
    if (result >= 0 && creator != nullptr) result = DcpXml::AddText(root, "Creator", creator);
    if (result >= 0 && groupId != nullptr) result = DcpXml::AddValue(root, "GroupId", groupId);
    if (result >= 0) result = DcpXml::WriteItems(root, "AssetList", assets.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CDcpPackingList::Parse(CXmlNode* document) {
    RObject<CXmlElement> root(DcpXml::Child(document, "PackingList"));
    if (root == nullptr) return RESULT_ERROR;
    RObject<CXmlElement> child(DcpXml::Child(root, "Id"));
    if (child == nullptr) return DcpXml::Required("CDcpPackingList", "Id");
    int result = id->Parse(child.ObjectPointer());
    if (result < 0) return result;
    DcpXml::ReadText(root, "AnnotationText", annotationText);
    result = ReadOptionalUuid(root, "IconId", iconId);
    if (result < 0) return result;
    if (DcpXml::ReadDate(root, "IssueDate", issueDate) != RESULT_OK)
        return DcpXml::Required("CDcpPackingList", "IssueDate");
    if (DcpXml::ReadText(root, "Issuer", issuer) != RESULT_OK)
        return DcpXml::Required("CDcpPackingList", "Issuer");
    if (DcpXml::ReadText(root, "Creator", creator) != RESULT_OK)
        return DcpXml::Required("CDcpPackingList", "Creator");
    result = ReadOptionalUuid(root, "GroupId", groupId);
    if (result < 0) return result;
    child = DcpXml::Child(root, "AssetList");
    if (child == nullptr) return DcpXml::Required("CDcpPackingList", "AssetList");
    return DcpXml::ParseItems(child, "Asset", assets.ObjectPointer());
}

} // namespace Orvelle::Kiv
