#include "Media/Mxf/CMxfPartition.h"

#include "CBinaryReader.h"
#include "CBinaryWriter.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

namespace Orvelle::Kiv {

const char* const CMxfPartition::PartitionKind[5] = {"unknown", "unknown", "header", "body", "footer"};
const char* const CMxfPartition::PartitionStatus[5] = {
    "unknown", "open and incomplete", "closed and incomplete", "open and complete", "closed and complete"};

CMxfPartition::CMxfPartition(const MxfUL& key)
    : CMxfGroup(kType, key), operationalPattern(MXF_OPERATIONAL_PATTERN_1A_MULTITRACK),
      essenceContainers(new CValueList<MxfUL>()), headerMetadata(new CMxfObjectList()),
      indexTable(new CMxfObjectList()) {}

CMxfPartition::~CMxfPartition() {
    if (next != nullptr) next->Release();
    essenceContainers->Release();
    headerMetadata->Release();
    indexTable->Release();
    if (essenceContainer != nullptr) essenceContainer->Release();
}

CMxfEssenceContainer* CMxfPartition::GetEssenceContainer() const {
    return AddReference(essenceContainer);
}

void CMxfPartition::SetEssenceContainer(CMxfEssenceContainer* container) {
    CMxfEssenceContainer* old = essenceContainer;
    essenceContainer = AddReference(container);
    if (old != nullptr) old->Release();
}

CMxfPartition* CMxfPartition::GetNextPartition() const {
    return AddReference(next);
}

void CMxfPartition::SetNextPartition(CMxfPartition* partition) {
    CMxfPartition* old = next;
    next = AddReference(partition);
    if (old != nullptr) old->Release();
}

CValueList<MxfUL>* CMxfPartition::GetEssenceContainers() const {
    return AddReference(essenceContainers);
}

int CMxfPartition::SetEssenceContainers(CValueList<MxfUL>* labels) {
    essenceContainers->Clear();
    if (labels == nullptr) return RESULT_OK;
    for (int i = 0; i < labels->GetCount(); ++i) {
        MxfUL label;
        int result = labels->GetValue(i, label);
        if (result >= 0) result = essenceContainers->AddValue(label);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

CMxfObjectList* CMxfPartition::GetHeaderMetadata() const {
    return AddReference(headerMetadata);
}

CMxfObject* CMxfPartition::GetHeaderObject(uint32_t type) const {
    return headerMetadata->GetObject(type);
}

CMxfObjectList* CMxfPartition::GetIndexTable() const {
    return AddReference(indexTable);
}

int64_t CMxfPartition::GetLength() {
    return 88 + 16 * static_cast<int64_t>(essenceContainers->GetCount());
}

int CMxfPartition::ReadValue(CBinaryReader* reader) {
    if (reader == nullptr) return RESULT_ARGUMENT_NULL;
    const int kind = key.GetByte(14), status = key.GetByte(15);
    Console::SystemLog(5, "CMxfPartition::Read: %s partition, status is %s\n",
                       PartitionKind[kind <= 4 ? kind : 0], PartitionStatus[status <= 4 ? status : 0]);
    int result = reader->ReadInt16(&majorVersion);
    if (result >= 0) result = reader->ReadInt16(&minorVersion);
    if (result >= 0) result = reader->ReadInt32(&keyAlignmentGrid);
    if (result < 0) return result;
    Console::SystemLog(5, "CMxfPartition::Read: major: %d, minor: %d, KAG: %d\n", majorVersion, minorVersion,
                       static_cast<int>(keyAlignmentGrid));
    result = reader->ReadInt64(&thisPartition);
    if (result >= 0) result = reader->ReadInt64(&previousPartition);
    if (result >= 0) result = reader->ReadInt64(&footerPartition);
    if (result < 0) return result;
    Console::SystemLog(5, "CMxfPartition::Read: this: %lld, previous: %lld, footer: %lld\n",
                       static_cast<long long>(thisPartition), static_cast<long long>(previousPartition),
                       static_cast<long long>(footerPartition));
    result = reader->ReadInt64(&headerByteCount);
    if (result >= 0) result = reader->ReadInt64(&indexByteCount);
    if (result < 0) return result;
    Console::SystemLog(5, "CMxfPartition::Read: header size: %lld, index size: %lld\n",
                       static_cast<long long>(headerByteCount), static_cast<long long>(indexByteCount));
    result = reader->ReadInt32(&indexSid);
    if (result >= 0) result = reader->ReadInt64(&bodyOffset);
    if (result >= 0) result = reader->ReadInt32(&bodySid);
    if (result < 0) return result;
    Console::SystemLog(5, "CMxfPartition::Read: index SID: %d, body SID: %d\n", static_cast<int>(indexSid),
                       static_cast<int>(bodySid));
    result = operationalPattern.Read(reader);
    if (result < 0) return result;
    int32_t count = 0;
    uint32_t labelSize = 0;
    result = reader->ReadInt32(&count);
    if (result >= 0) result = reader->ReadInt32(&labelSize);
    // The label size plays no part: every label is 16 bytes. The count is
    // the file's word; labels are taken while the value holds them.
    for (int32_t i = 0; i < count && result >= 0; ++i) {
        MxfUL label;
        result = label.Read(reader);
        if (result >= 0) result = essenceContainers->AddValue(label);
    }
    return result;
}

int CMxfPartition::WriteValue(CBinaryWriter* writer) {
    if (writer == nullptr) return RESULT_ARGUMENT_NULL;
    int result = writer->WriteInt16(majorVersion);
    if (result >= 0) result = writer->WriteInt16(minorVersion);
    if (result >= 0) result = writer->WriteInt32(keyAlignmentGrid);
    for (int64_t field :
         {thisPartition, previousPartition, footerPartition, headerByteCount, indexByteCount}) {
        if (result < 0) return result;
        result = writer->WriteInt64(static_cast<uint64_t>(field));
    }
    if (result >= 0) result = writer->WriteInt32(indexSid);
    if (result >= 0) result = writer->WriteInt64(static_cast<uint64_t>(bodyOffset));
    if (result >= 0) result = writer->WriteInt32(bodySid);
    if (result >= 0) result = operationalPattern.Write(writer);
    if (result >= 0) result = writer->WriteInt32(static_cast<uint32_t>(essenceContainers->GetCount()));
    if (result >= 0) result = writer->WriteInt32(16);
    for (int i = 0; i < essenceContainers->GetCount() && result >= 0; ++i) {
        MxfUL label;
        result = essenceContainers->GetValue(i, label);
        if (result >= 0) result = label.Write(writer);
    }
    return result;
}

} // namespace Orvelle::Kiv
