#pragma once
// The asset map of a package ("ASSETMAP.xml"): every asset's UUID with the
// chunks (paths relative to the package folder) that hold it, and the flag
// that marks the packing list.
#include "CList.h"
#include "CObject.h"
#include "CValue.h"
#include "CXmlSerialization.h"
#include "Media/Dcp/CDcpUuid.h"
#include "RObject.h"
#include "_DateTimeOffset.h"

namespace Orvelle::Kiv {

class CString;

class CDcpAssetMapChunk : public CObject, public CXmlSerialization {
public:
    CString* GetPath() const; // reference added; null when absent
    void SetPath(CString* path);
    void SetVolumeIndex(int32_t value) { volumeIndex = new CValue<int32_t>(value); }
    void SetOffset(int64_t value) { offset = new CValue<int64_t>(value); }
    void SetLength(int64_t value) { length = new CValue<int64_t>(value); }
    CValue<int64_t>* GetLength() const { return length.SafeAcquire(); }

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    // Writes a "Chunk" element under the list element given.
    int Write(CXmlNode* list) override;
    // Reads the "Chunk" element given.
    int Parse(CXmlNode* element) override;

private:
    RObject<CString> path;
    RObject<CValue<int32_t>> volumeIndex;
    RObject<CValue<int64_t>> offset, length;
};

class CDcpAssetMapAsset : public CObject, public CXmlSerialization {
public:
    CDcpAssetMapAsset();

    _Guid GetIdentifier() const { return id->GetValue(); }
    void SetIdentifier(const _Guid& value) { id->SetValue(value); }
    void SetAnnotationText(CString* text);
    // Absent until set or read.
    CValue<bool>* GetPackingList() const { return packingList.SafeAcquire(); }
    void SetPackingList(bool value) { packingList = new CValue<bool>(value); }
    int GetChunkCount() const { return chunks->GetCount(); }
    CDcpAssetMapChunk* GetChunk(int index) const; // reference added; null out of range
    int AddChunk(CDcpAssetMapChunk* chunk);

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* list) override;
    int Parse(CXmlNode* element) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotationText;
    RObject<CValue<bool>> packingList;
    RObject<CList<CDcpAssetMapChunk>> chunks;
};

class CDcpAssetMap : public CObject, public CXmlSerialization {
public:
    static const char* const NamespaceUri;

    CDcpAssetMap();

    _Guid GetIdentifier() const { return id->GetValue(); }
    void SetAnnotationText(CString* text);
    int GetAssetCount() const { return assets->GetCount(); }
    CDcpAssetMapAsset* GetAsset(int index) const; // reference added; null out of range
    int AddAsset(CDcpAssetMapAsset* asset);
    // The first asset flagged as the packing list (reference added); null when none is.
    CDcpAssetMapAsset* GetPackingList() const;

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* document) override;
    int Parse(CXmlNode* document) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotationText;
    RObject<CString> creator;
    int32_t volumeCount = 1;
    RObject<CString> issuer;
    _DateTimeOffset issueDate;
    RObject<CList<CDcpAssetMapAsset>> assets;
};

} // namespace Orvelle::Kiv
