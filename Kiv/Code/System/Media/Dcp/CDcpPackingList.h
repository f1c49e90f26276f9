#pragma once
// The packing list of a package: every asset's UUID, hash, size and type.
// Hashes are carried, never compared with the files.
#include "CList.h"
#include "CObject.h"
#include "CXmlSerialization.h"
#include "Media/Dcp/CDcpUuid.h"
#include "RObject.h"
#include "_DateTimeOffset.h"

namespace Orvelle::Kiv {

class CByteArray;
class CString;

class CDcpPackingListAsset : public CObject, public CXmlSerialization {
public:
    CDcpPackingListAsset();

    _Guid GetIdentifier() const { return id->GetValue(); }
    void SetIdentifier(const _Guid& value) { id->SetValue(value); }
    void SetHash(CByteArray* bytes);
    CByteArray* GetHash() const; // reference added; null when absent
    int64_t GetSize() const { return size; }
    void SetSize(int64_t value) { size = value; }
    CString* GetType() const; // reference added; null when absent
    void SetType(CString* text);
    void SetOriginalFileName(CString* text);

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* list) override;
    int Parse(CXmlNode* element) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotationText;
    RObject<CByteArray> hash;
    int64_t size = 0;
    RObject<CString> type;
    RObject<CString> originalFileName;
};

class CDcpPackingList : public CObject, public CXmlSerialization {
public:
    static const char* const NamespaceUri;

    CDcpPackingList();

    _Guid GetIdentifier() const { return id->GetValue(); }
    void SetIdentifier(const _Guid& value) { id->SetValue(value); }
    void SetGroupId(CDcpUuid* group) { groupId.SafeAcquire(group); }
    CDcpUuid* GetGroupId() const { return groupId.SafeAcquire(); }
    int GetAssetCount() const { return assets->GetCount(); }
    CDcpPackingListAsset* GetAsset(int index) const; // reference added; null out of range
    int AddAsset(CDcpPackingListAsset* asset);

    using CXmlSerialization::Parse;
    using CXmlSerialization::Write;
    int Write(CXmlNode* document) override;
    int Parse(CXmlNode* document) override;

private:
    RObject<CDcpUuid> id;
    RObject<CString> annotationText;
    RObject<CDcpUuid> iconId;
    _DateTimeOffset issueDate;
    RObject<CString> issuer;
    RObject<CString> creator;
    RObject<CDcpUuid> groupId;
    RObject<CList<CDcpPackingListAsset>> assets;
};

} // namespace Orvelle::Kiv
