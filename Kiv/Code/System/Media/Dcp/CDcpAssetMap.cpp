#include "Media/Dcp/CDcpAssetMap.h"

#include "CString.h"
#include "CXmlElement.h"
#include "Media/Dcp/DcpXml.h"
#include "Result.h"

namespace Orvelle::Kiv {

const char* const CDcpAssetMap::NamespaceUri = "http://www.smpte-ra.org/schemas/429-9/2007/AM";

namespace {

constexpr const char* kCreator = "Orvelle Media Framework Local 99.99.999999";
constexpr const char* kIssuer = "Orvelle Inc.";

} // namespace

// Chunk

CString* CDcpAssetMapChunk::GetPath() const {
    return path.SafeAcquire();
}

void CDcpAssetMapChunk::SetPath(CString* value) {
    path.SafeAcquire(value);
}

int CDcpAssetMapChunk::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "Chunk", e);
    if (result >= 0 && path != nullptr) result = DcpXml::AddText(e, "Path", path);
    if (result >= 0 && volumeIndex != nullptr)
        result = DcpXml::AddNumber(e, "VolumeIndex", volumeIndex->value);
    if (result >= 0 && offset != nullptr) result = DcpXml::AddNumber(e, "Offset", offset->value);
    if (result >= 0 && length != nullptr) result = DcpXml::AddNumber(e, "Length", length->value);
    return result < 0 ? result : RESULT_OK;
}

int CDcpAssetMapChunk::Parse(CXmlNode* element) {
    if (DcpXml::ReadText(element, "Path", path) != RESULT_OK)
        return DcpXml::Required("CDcpAssetMapChunk", "Path");
    long long number = 0;
    volumeIndex = DcpXml::ReadNumber(element, "VolumeIndex", number) == RESULT_OK
                      ? new CValue<int32_t>(static_cast<int32_t>(number))
                      : nullptr;
    offset =
        DcpXml::ReadNumber(element, "Offset", number) == RESULT_OK ? new CValue<int64_t>(number) : nullptr;
    length =
        DcpXml::ReadNumber(element, "Length", number) == RESULT_OK ? new CValue<int64_t>(number) : nullptr;
    return RESULT_OK;
}

// Asset

CDcpAssetMapAsset::CDcpAssetMapAsset() : id(new CDcpUuid()), chunks(new CList<CDcpAssetMapChunk>()) {}

void CDcpAssetMapAsset::SetAnnotationText(CString* text) {
    annotationText.SafeAcquire(text);
}

CDcpAssetMapChunk* CDcpAssetMapAsset::GetChunk(int index) const {
    return index >= 0 && index < chunks->GetCount() ? chunks->Get(index) : nullptr;
}

int CDcpAssetMapAsset::AddChunk(CDcpAssetMapChunk* chunk) {
    if (chunk == nullptr) return RESULT_ARGUMENT_NULL;
    return chunks->Add(chunk);
}

int CDcpAssetMapAsset::Write(CXmlNode* list) {
    RObject<CXmlElement> e;
    int result = DcpXml::AddElement(list, "Asset", e);
    if (result >= 0) result = DcpXml::AddValue(e, "Id", id);
    if (result >= 0 && annotationText != nullptr)
        result = DcpXml::AddText(e, "AnnotationText", annotationText);
    if (result >= 0 && packingList != nullptr && packingList->value)
        result = DcpXml::AddText(e, "PackingList", "true");
    if (result >= 0) result = DcpXml::WriteItems(e, "ChunkList", chunks.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CDcpAssetMapAsset::Parse(CXmlNode* element) {
    RObject<CXmlElement> child(DcpXml::Child(element, "Id"));
    if (child == nullptr) return DcpXml::Required("CDcpAssetMapAsset", "Id");
    int result = id->Parse(child.ObjectPointer());
    if (result < 0) return result;
    DcpXml::ReadText(element, "AnnotationText", annotationText);
    RObject<CString> flag;
    packingList = DcpXml::ReadText(element, "PackingList", flag) == RESULT_OK
                      ? new CValue<bool>(!flag->EqualsIgnoreCase("false"))
                      : nullptr;
    child = DcpXml::Child(element, "ChunkList");
    if (child == nullptr) return DcpXml::Required("CDcpAssetMapAsset", "ChunkList");
    return DcpXml::ParseItems(child, "Chunk", chunks.ObjectPointer());
}

// Asset map

CDcpAssetMap::CDcpAssetMap()
    : id(new CDcpUuid()), creator(new CString(kCreator)), issuer(new CString(kIssuer)),
      issueDate(_DateTimeOffset::Now()), assets(new CList<CDcpAssetMapAsset>()) {}

void CDcpAssetMap::SetAnnotationText(CString* text) {
    annotationText.SafeAcquire(text);
}

CDcpAssetMapAsset* CDcpAssetMap::GetAsset(int index) const {
    return index >= 0 && index < assets->GetCount() ? assets->Get(index) : nullptr;
}

int CDcpAssetMap::AddAsset(CDcpAssetMapAsset* asset) {
    if (asset == nullptr) return RESULT_ARGUMENT_NULL;
    return assets->Add(asset);
}

CDcpAssetMapAsset* CDcpAssetMap::GetPackingList() const {
    for (int i = 0; i < assets->GetCount(); ++i) {
        RObject<CDcpAssetMapAsset> asset(assets->Get(i));
        RObject<CValue<bool>> flag(asset->GetPackingList());
        if (flag != nullptr && flag->value) return asset.SafeAcquire();
    }
    return nullptr;
}

int CDcpAssetMap::Write(CXmlNode* document) {
    int result = DcpXml::AddDeclaration(document);
    RObject<CXmlElement> root;
    if (result >= 0) result = DcpXml::AddRoot(document, "AssetMap", NamespaceUri, root);
    if (result >= 0) result = DcpXml::AddValue(root, "Id", id);
    if (result >= 0 && annotationText != nullptr)
        result = DcpXml::AddText(root, "AnnotationText", annotationText);
    if (result >= 0 && creator != nullptr) result = DcpXml::AddText(root, "Creator", creator);
    if (result >= 0) result = DcpXml::AddNumber(root, "VolumeCount", volumeCount);
    if (result >= 0) result = DcpXml::AddDate(root, "IssueDate", issueDate);
    if (result >= 0 && issuer != nullptr) result = DcpXml::AddText(root, "Issuer", issuer);
    if (result >= 0) result = DcpXml::WriteItems(root, "AssetList", assets.ObjectPointer());
    return result < 0 ? result : RESULT_OK;
}

int CDcpAssetMap::Parse(CXmlNode* document) {
    RObject<CXmlElement> root(DcpXml::Child(document, "AssetMap"));
    if (root == nullptr) return RESULT_ERROR;
    RObject<CXmlElement> child(DcpXml::Child(root, "Id"));
    if (child == nullptr) return DcpXml::Required("CDcpAssetMap", "Id");
    int result = id->Parse(child.ObjectPointer());
    if (result < 0) return result;
    DcpXml::ReadText(root, "AnnotationText", annotationText);
    if (DcpXml::ReadText(root, "Creator", creator) != RESULT_OK)
        return DcpXml::Required("CDcpAssetMap", "Creator");
    long long count = 0;
    if (DcpXml::ReadNumber(root, "VolumeCount", count) != RESULT_OK)
        return DcpXml::Required("CDcpAssetMap", "VolumeCount");
    volumeCount = static_cast<int32_t>(count);
    if (DcpXml::ReadDate(root, "IssueDate", issueDate) != RESULT_OK)
        return DcpXml::Required("CDcpAssetMap", "IssueDate");
    if (DcpXml::ReadText(root, "Issuer", issuer) != RESULT_OK)
        return DcpXml::Required("CDcpAssetMap", "Issuer");
    child = DcpXml::Child(root, "AssetList");
    if (child == nullptr) return DcpXml::Required("CDcpAssetMap", "AssetList");
    return DcpXml::ParseItems(child, "Asset", assets.ObjectPointer());
}

} // namespace Orvelle::Kiv
