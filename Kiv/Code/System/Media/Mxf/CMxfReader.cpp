#include "Media/Mxf/CMxfReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <cinttypes>
#include <limits>

namespace Orvelle::Kiv {

int MxfReadPartition(CStream* stream, int64_t offset, CMxfPartition*& partition) {
    partition = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    if (offset < 0) return RESULT_FORMAT_ERROR;
    int result = stream->Seek(offset, CStream::Begin);
    if (result < 0) return result;
    MxfUL key;
    result = key.Read(stream);
    if (result < 0) return result;
    if (result != 16) return RESULT_END_OF_STREAM;
    RObject<CMxfObject> object(CMxfObject::Create(key));
    if (object == nullptr || object->GetType() != CMxfPartition::kType) return RESULT_FORMAT_ERROR;
    result = object->Read(stream);
    if (result < 0) return result;
    RObject<CMxfPartition> pack(static_cast<CMxfPartition*>(AddReference(object.ObjectPointer())));
    // Fill that aligns what follows to the grid.
    for (;;) {
        const int64_t at = stream->GetPosition();
        MxfUL next;
        if (next.Read(stream) != 16 || !MXF_ANY_FILL.Matches(next)) {
            result = stream->Seek(at, CStream::Begin);
            if (result < 0) return result;
            break;
        }
        RObject<CMxfFill> fill(new CMxfFill(next));
        result = fill->Read(stream);
        if (result < 0) return result;
    }
    const int64_t count = pack->GetHeaderByteCount();
    if (count > 0) {
        // The count is the file's word: it must fit in what is left.
        const int64_t left = stream->GetLength() - stream->GetPosition();
        if (count > left || count > kMxfMaximumFillLength) return RESULT_FORMAT_ERROR;
        RObject<CByteArray> bytes(new CByteArray(static_cast<int>(count)));
        result = MxfReadFully(stream, bytes->GetData(), bytes->GetLength());
        if (result < 0) return result;
        RObject<CMxfObjectList> metadata(pack->GetHeaderMetadata());
        result = metadata->Read(bytes);
        if (result < 0) return result;
    }
    partition = AddReference(pack.ObjectPointer());
    return RESULT_OK;
}

CMxfReader::CMxfReader()
    : essenceContainers(new CValueList<MxfUL>()), descriptiveMetadataSchemes(new CValueList<MxfUL>()) {}

CMxfReader::~CMxfReader() {
    // The chain's links are plain pointers; nothing to undo beyond the holds.
    essenceContainers->Release();
    descriptiveMetadataSchemes->Release();
}

namespace {

void CopyLabels(CValueList<MxfUL>* to, CValueList<MxfUL>* from) {
    to->Clear();
    for (int i = 0; i < from->GetCount(); ++i) {
        MxfUL label;
        if (from->GetValue(i, label) >= 0) to->AddValue(label);
    }
}

// Header and index areas above this are refused, whatever the file says.
constexpr int64_t kMaximumAreaBytes = 0x40000000;
// A random index pack longer than this is not taken for one.
constexpr int64_t kMaximumRandomIndexBytes = 0x1FFFF;
// An essence element longer than this is not taken for one.
constexpr int64_t kMaximumElementBytes = 0x1000000;

const char* KindName(const CMxfPartition* partition) {
    const int kind = partition->GetKind();
    return CMxfPartition::PartitionKind[kind >= 0 && kind <= 4 ? kind : 0];
}

} // namespace

void CMxfReader::CopyReaderState(const CMxfReader& other) {
    headerPartition = other.headerPartition;
    footerPartition = other.footerPartition;
    bodyPartitions = other.bodyPartitions;
    randomIndex = other.randomIndex;
    descriptiveMetadata = other.descriptiveMetadata;
    nextReadPosition = other.nextReadPosition;
    CopyLabels(essenceContainers, other.essenceContainers);
    CopyLabels(descriptiveMetadataSchemes, other.descriptiveMetadataSchemes);
    materialPackage = other.materialPackage;
    startingTimeCode = other.startingTimeCode;
    runIn = other.runIn;
}

void CMxfSinglePackageReader::CopyReaderState(const CMxfSinglePackageReader& other) {
    CMxfReader::CopyReaderState(other);
    filePackage = other.filePackage;
    editRate = other.editRate;
    duration = other.duration;
    indexSid = other.indexSid;
    bodySid = other.bodySid;
}

CMxfPartition* CMxfReader::GetHeaderPartition() const {
    return AddReference(headerPartition.ObjectPointer());
}

CMxfPartition* CMxfReader::GetFooterPartition() const {
    return AddReference(footerPartition.ObjectPointer());
}

CMxfRandomIndex* CMxfReader::GetRandomIndex() const {
    return AddReference(randomIndex.ObjectPointer());
}

CMxfDescriptiveMetadata* CMxfReader::GetDescriptiveMetadata() const {
    return AddReference(descriptiveMetadata.ObjectPointer());
}

CValueList<MxfUL>* CMxfReader::GetEssenceContainers() const {
    return AddReference(essenceContainers);
}

CValueList<MxfUL>* CMxfReader::GetDescriptiveMetadataSchemes() const {
    return AddReference(descriptiveMetadataSchemes);
}

CMxfObjectList* CMxfReader::GetHeaderMetadata() const {
    return headerPartition != nullptr ? headerPartition->GetHeaderMetadata() : nullptr;
}

CMxfObjectList* CMxfReader::GetPackageMetadata() const {
    if (footerPartition != nullptr && footerPartition->GetHeaderByteCount() > 0)
        return footerPartition->GetHeaderMetadata();
    if (headerPartition != nullptr && headerPartition->GetHeaderByteCount() > 0)
        return headerPartition->GetHeaderMetadata();
    return nullptr;
}

int CMxfReader::ReadHeaderMetadata(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    int result = ReadHeaderPartition(stream);
    if (result >= 0) result = ReadRandomIndex(stream);
    if (result >= 0) result = ReadFooterPartition(stream);
    if (result < 0) return result;
    RObject<CMxfPreface> preface(
        static_cast<CMxfPreface*>(headerPartition->GetHeaderObject(CMxfPreface::kType)));
    if (preface == nullptr) {
        Console::SystemLog(1, "CMxfReader::Read: missing preface\n");
        return RESULT_ERROR;
    }
    essenceContainers->Clear();
    descriptiveMetadataSchemes->Clear();
    // Both lists are optional in a Preface.
    result = preface->GetEssenceContainers(essenceContainers);
    if (result >= 0) result = preface->GetDescriptiveMetadataSchemes(descriptiveMetadataSchemes);
    if (result < 0) return result;
    result = GetMaterialPackage();
    return result < 0 ? result : RESULT_OK;
}

int CMxfReader::ReadHeaderPartition(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    headerPartition = nullptr;
    nextReadPosition = runIn;
    int result = stream->Seek(runIn, CStream::Begin);
    if (result < 0) return result;
    CMxfPartition* read = nullptr;
    result = ReadPartition(stream, read);
    RObject<CMxfPartition> partition(read);
    if (result < 0) return result;
    if (partition->GetKind() != 2) {
        Console::SystemLog(1, "CMxfReader::ReadHeaderPartition: expected header partition, found %s\n",
                           KindName(partition));
        return RESULT_ERROR;
    }
    nextReadPosition = stream->GetPosition();
    headerPartition = partition;
    return ReorderIndexTable(partition->GetIndexStream());
}

int CMxfReader::ReadRandomIndex(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    randomIndex = nullptr;
    int32_t timeout = 0;
    int result = stream->Control(CStream::ControlGetReadTimeout, sizeof timeout,
                                 reinterpret_cast<unsigned char*>(&timeout));
    // A stream without read time-outs (memory, pipes of whole files) is not growing.
    if (result == RESULT_NOT_SUPPORTED)
        timeout = 0;
    else if (result < 0)
        return result;
    // A file still being written has no pack at its end yet.
    if (timeout > 0) return RESULT_OK;
    const int64_t total = stream->GetLength();
    if (total < 4) return RESULT_OK;
    if ((result = stream->Seek(total - 4, CStream::Begin)) < 0) return result;
    unsigned char tail[4] = {};
    if ((result = MxfReadFully(stream, tail, 4)) < 0) return result;
    const int64_t overall = (int64_t{tail[0]} << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3];
    if (overall < 20 || overall > kMaximumRandomIndexBytes || overall > total) return RESULT_OK;
    if ((result = stream->Seek(total - overall, CStream::Begin)) < 0) return result;
    MxfUL key;
    if ((result = key.Read(stream)) < 0) return result;
    if (result != 16 || !MXF_RANDOM_INDEX.Matches(key)) return RESULT_OK;
    if ((result = stream->Seek(total - overall, CStream::Begin)) < 0) return result;
    RObject<CMxfRandomIndex> pack(new CMxfRandomIndex());
    randomIndex = pack;
    result = pack->ReadKey(stream);
    if (result >= 0) result = pack->Read(stream);
    return result < 0 ? result : RESULT_OK;
}

int CMxfReader::ReadFooterPartition(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    footerPartition = nullptr;
    int result = 0;
    if (randomIndex != nullptr) {
        // Entry 0 is the header partition.
        for (int i = randomIndex->GetPartitionCount() - 1; i >= 1 && footerPartition == nullptr; --i) {
            const int64_t offset = randomIndex->GetOffset(i);
            if (offset < 0 || offset > std::numeric_limits<int64_t>::max() - runIn)
                return RESULT_FORMAT_ERROR;
            if ((result = stream->Seek(runIn + offset, CStream::Begin)) < 0) return result;
            CMxfPartition* read = nullptr;
            result = ReadPartition(stream, read);
            RObject<CMxfPartition> partition(read);
            if (result < 0) return result;
            if (partition->GetKind() == 4) footerPartition = partition;
        }
    }
    const int64_t footer = headerPartition != nullptr ? headerPartition->GetFooterPartition() : 0;
    if (footerPartition == nullptr && footer > 0 && footer < stream->GetLength() - runIn) {
        if ((result = stream->Seek(runIn + footer, CStream::Begin)) < 0) return result;
        CMxfPartition* read = nullptr;
        result = ReadPartition(stream, read);
        RObject<CMxfPartition> partition(read);
        if (result < 0) return result;
        if (partition->GetKind() != 4) {
            Console::SystemLog(1, "CMxfReader::ReadFooterPartition: expected footer partition, found %s\n",
                               KindName(partition));
            return RESULT_ERROR;
        }
        footerPartition = partition;
    }
    if (footerPartition == nullptr) return RESULT_OK;
    result = LinkPartitions();
    if (result >= 0) result = ReorderIndexTable(footerPartition->GetIndexStream());
    return result < 0 ? result : RESULT_OK;
}

int CMxfReader::ReadPartition(CStream* stream, CMxfPartition*& partition) {
    partition = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUL key;
    int result = key.Read(stream);
    if (result < 0) return result;
    if (result != 16) return RESULT_END_OF_STREAM;
    if (!MXF_ANY_PARTITION.Matches(key)) {
        Console::SystemLog(1, "CMxfReader::ReadPartition: expected partition pack\n");
        return RESULT_ERROR;
    }
    if (MXF_RANDOM_INDEX.Matches(key)) {
        Console::SystemLog(1, "CMxfReader::ReadPartition: unexpected random index pack\n");
        return RESULT_ERROR;
    }
    return ReadPartition(stream, key, partition);
}

int CMxfReader::ReadObjects(CStream* stream, int64_t count, CMxfObjectList* list, const char* method) {
    if (count == 0) return RESULT_OK;
    if (count < 0 || count > kMaximumAreaBytes) {
        Console::SystemLog(1, "%s: byte count too large: %lld\n", method, static_cast<long long>(count));
        return RESULT_ERROR;
    }
    // A count past the end of the file is a cut file: refused before any allocation.
    if (count > stream->GetLength() - stream->GetPosition()) return RESULT_END_OF_STREAM;
    RObject<CByteArray> bytes(new CByteArray(static_cast<int>(count)));
    int result = MxfReadFully(stream, bytes->GetData(), bytes->GetLength());
    if (result < 0) return result;
    result = list->Read(bytes);
    return result < 0 ? result : RESULT_OK;
}

int CMxfReader::ReadPartition(CStream* stream, const MxfUL& key, CMxfPartition*& partition) {
    partition = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfPartition> pack(new CMxfPartition(key));
    partition = AddReference(pack.ObjectPointer());
    int result = pack->Read(stream);
    if (result < 0) return result;
    if (MXF_ANY_FOOTER_PARTITION.Matches(key) && pack->GetHeaderByteCount() == 0 &&
        pack->GetIndexByteCount() == 0)
        return RESULT_OK;
    // One optional fill item: the header byte count starts behind it.
    MxfUL next;
    result = next.Read(stream);
    if (result < 0) return result;
    if (result == 16 && MXF_ANY_FILL.Matches(next)) {
        int64_t length = 0;
        if ((result = CMxfObject::ReadLength(stream, length)) < 0) return result;
        if (length < 0 || length > stream->GetLength() - stream->GetPosition()) return RESULT_END_OF_STREAM;
        if ((result = stream->Seek(length, CStream::Current)) < 0) return result;
    } else {
        Console::SystemLog(
            5, "CMxfReader::ReadPartition: expected fill UL following partition pack, rewinding...\n");
        if ((result = stream->Seek(-static_cast<int64_t>(result), CStream::Current)) < 0) return result;
    }
    RObject<CMxfObjectList> metadata(pack->GetHeaderMetadata());
    result = ReadObjects(stream, pack->GetHeaderByteCount(), metadata, "CMxfReader::ReadHeaderMetadata");
    if (result < 0) return result;
    RObject<CMxfObjectList> index(pack->GetIndexTable());
    result = ReadObjects(stream, pack->GetIndexByteCount(), index, "CMxfReader::ReadIndexTable");
    if (result < 0) return result;
    if (pack->GetBodyStream() == 0) return RESULT_OK;
    RObject<CMxfEssenceContainer> container(NewEssenceContainer());
    if (container == nullptr) container = CMxfEssenceContainer::Create(pack);
    if (container == nullptr) {
        Console::SystemLog(1,
                           "CMxfReader::ReadPartition: unable to create essence container for body SID %d\n",
                           static_cast<int>(pack->GetBodyStream()));
        return RESULT_ERROR;
    }
    pack->SetEssenceContainer(container);
    // The header partition's essence may not have begun yet: a clip key is
    // only read where there is one.
    result = container->Read(stream);
    return result < 0 ? result : RESULT_OK;
}

int CMxfReader::ReadNextPartition(CStream* stream, CMxfPartition*& partition) {
    partition = nullptr;
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfPartition> read;
    int result = 0;
    if (randomIndex != nullptr) {
        int64_t at = -1;
        for (int i = 0; i < randomIndex->GetPartitionCount(); ++i) {
            const int64_t offset = randomIndex->GetOffset(i);
            if (offset < 0 || offset > std::numeric_limits<int64_t>::max() - runIn) continue;
            if (offset + runIn >= nextReadPosition) {
                at = offset + runIn;
                break;
            }
        }
        if (at < 0) return RESULT_OK;
        if ((result = stream->Seek(at, CStream::Begin)) < 0) return result;
        CMxfPartition* found = nullptr;
        result = ReadPartition(stream, found);
        read = found;
        if (result < 0) return result;
        // Always forward, so a pack that lies about its place cannot bring the search back.
        nextReadPosition = std::max(stream->GetPosition(), at + 1);
    } else {
        for (;;) {
            if ((result = stream->Seek(nextReadPosition, CStream::Begin)) < 0) return result;
            MxfUL key;
            result = key.Read(stream);
            if (result < 0) return result;
            if (result != 16) return RESULT_END_OF_STREAM;
            if (MXF_ANY_BODY_PARTITION.Matches(key) || MXF_ANY_FOOTER_PARTITION.Matches(key)) {
                CMxfPartition* found = nullptr;
                result = ReadPartition(stream, key, found);
                read = found;
                if (result < 0) return result;
                nextReadPosition = stream->GetPosition();
                break;
            }
            int64_t length = 0;
            if ((result = CMxfObject::ReadLength(stream, length)) < 0) return result;
            if (length < 0 || length > stream->GetLength() - stream->GetPosition())
                return RESULT_END_OF_STREAM;
            nextReadPosition = stream->GetPosition() + length;
            if (MXF_RANDOM_INDEX.Matches(key)) return RESULT_OK;
        }
    }
    switch (read->GetKind()) {
    case 4:
        if (footerPartition == nullptr) footerPartition = read;
        break;
    case 3:
        bodyPartitions.push_back(read);
        break;
    case 2:
        Console::SystemLog(1, "CMxfReader::ReadPartition: unexpected header partition\n");
        return RESULT_ERROR;
    default:
        Console::SystemLog(1, "CMxfReader::ReadPartition: unrecognized partition type %d\n", read->GetKind());
        return RESULT_ERROR;
    }
    partition = AddReference(read.ObjectPointer());
    result = LinkPartitions();
    if (result >= 0) result = ReorderIndexTable(read->GetIndexStream());
    return result < 0 ? result : RESULT_OK;
}

int CMxfReader::LinkPartitions() {
    if (headerPartition == nullptr) {
        Console::SystemLog(1, "CMxfReader::LinkPartitions: missing header partition\n");
        return RESULT_ERROR;
    }
    CMxfPartition* previous = headerPartition;
    previous->SetNextPartition(nullptr);
    for (RObject<CMxfPartition>& body : bodyPartitions) {
        body->SetNextPartition(nullptr);
        if (previous->GetThisPartition() != body->GetPreviousPartition()) {
            Console::SystemLog(
                1, "CMxfReader::LinkPartitions: broken partition chain from %lld:%lld to %lld:%lld",
                static_cast<long long>(previous->GetPreviousPartition()),
                static_cast<long long>(previous->GetThisPartition()),
                static_cast<long long>(body->GetPreviousPartition()),
                static_cast<long long>(body->GetThisPartition()));
            return RESULT_ERROR;
        }
        previous->SetNextPartition(body);
        previous = body;
    }
    if (footerPartition != nullptr) {
        footerPartition->SetNextPartition(nullptr);
        if (previous->GetThisPartition() == footerPartition->GetPreviousPartition())
            previous->SetNextPartition(footerPartition);
    }
    return RESULT_OK;
}

int CMxfReader::ReorderIndexTable(CMxfIndexEntryArrayItem* previous, CMxfIndexEntryArrayItem* current,
                                  CMxfIndexEntryArrayItem* next) {
    if (current == nullptr) return RESULT_ARGUMENT_NULL;
    const int nP = previous != nullptr ? previous->GetCount() : 0;
    const int nC = current->GetCount();
    const int nN = next != nullptr ? next->GetCount() : 0;
    for (int i = 0; i < nC; ++i) {
        const int t = current->Get(i).TemporalOffset;
        const int j = i + t;
        MxfIndexEntry* target = nullptr;
        if (j < 0) {
            if (previous == nullptr) {
                Console::SystemLog(2, "CMxfReader::ReorderIndexTable: index entry references non-existent "
                                      "previous table segment\n");
                continue;
            }
            if (nP + j < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
            target = &previous->Get(nP + j);
        } else if (j < nC) {
            target = &current->Get(j);
        } else {
            if (next == nullptr) {
                Console::SystemLog(2, "CMxfReader::ReorderIndexTable: index entry references non-exsistent "
                                      "subsequent table segment\n");
                continue;
            }
            if (j - nC >= nN) return RESULT_ARGUMENT_OUT_OF_RANGE;
            target = &next->Get(j - nC);
        }
        const int before = target->TemporalOffset;
        target->ReorderOffset = static_cast<int8_t>(-t);
        if (before == 0 && t != 0) {
            Console::SystemLog(2,
                               "CMxfReader::ReorderIndexTable: repaired invalid entry (storage offset 0, "
                               "display offset %d)\n",
                               -t);
            target->TemporalOffset = 1;
            if (t < 0) {
                const int k = i + t + 1;
                if (k < 0 || k >= nC) return RESULT_ARGUMENT_OUT_OF_RANGE;
                current->Get(k).ReorderOffset = -1;
            }
        }
    }
    return RESULT_OK;
}

int CMxfReader::ReorderIndexTable(uint32_t indexSid) {
    if (indexSid == 0) return RESULT_OK;
    RObject<CMxfIndexTableSegment> window[4];
    auto step = [&window]() -> int {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = nullptr;
        if (window[1] == nullptr) return RESULT_OK;
        bool reordered = false;
        int result = window[1]->IsReordered(reordered);
        if (result < 0 || reordered) return result < 0 ? result : RESULT_OK;
        RObject<CMxfIndexEntryArrayItem> arrays[3];
        for (int k = 0; k < 3; ++k)
            if (window[k] != nullptr && (result = window[k]->GetIndexEntryArray(arrays[k])) < 0)
                return result;
        return ReorderIndexTable(arrays[0], arrays[1], arrays[2]);
    };
    int result = RESULT_OK;
    for (RObject<CMxfPartition> p(headerPartition.SafeAcquire()); p != nullptr; p = p->GetNextPartition()) {
        if (p->GetIndexStream() != indexSid) continue;
        RObject<CMxfObjectList> index(p->GetIndexTable());
        for (int i = 0; i < index->GetCount(); ++i) {
            RObject<CMxfObject> object(index->Get(i));
            if (object->GetType() != CMxfIndexTableSegment::kType) continue;
            window[3] = RObject<CMxfIndexTableSegment>(
                static_cast<CMxfIndexTableSegment*>(AddReference(object.ObjectPointer())));
            if ((result = step()) < 0) return result;
        }
    }
    return step();
}

int CMxfReader::GetIndexTableSegment(uint32_t indexSid, int64_t editUnit, CMxfIndexTableSegment*& segment,
                                     MxfIndexEntry& entry) {
    segment = nullptr;
    if (editUnit < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    entry = MxfIndexEntry();
    entry.ReorderOffset = 0;
    entry.Flags = 0x80;
    int64_t accumulated = 0;
    for (RObject<CMxfPartition> p(headerPartition.SafeAcquire()); p != nullptr; p = p->GetNextPartition()) {
        if (indexSid != 0 ? p->GetIndexStream() != indexSid : p->GetIndexStream() == 0) continue;
        RObject<CMxfObjectList> index(p->GetIndexTable());
        for (int i = 0; i < index->GetCount(); ++i) {
            RObject<CMxfObject> object(index->Get(i));
            if (!MXF_INDEX_TABLE_SEGMENT.Matches(object->GetKey()) ||
                object->GetType() != CMxfIndexTableSegment::kType)
                continue;
            auto* candidate = static_cast<CMxfIndexTableSegment*>(object.ObjectPointer());
            unsigned int byteCount = 0;
            int count = 0;
            int result = candidate->GetEditUnitByteCount(byteCount);
            if (result >= 0) result = candidate->GetIndexEntryCount(count);
            if (result < 0) return result;
            if (byteCount == 0 && count == 0) continue;
            long long start = 0, length = 0;
            if ((result = candidate->GetStartPosition(start)) < 0) return result;
            if ((result = candidate->GetDuration(length)) < 0) return result;
            if (start < 0 || editUnit < start) continue;
            if (length > 0 && editUnit - start >= length) {
                // Constant-rate segments wholly before the edit unit add their bytes.
                if (byteCount != 0) {
                    const __int128 sum =
                        static_cast<__int128>(accumulated) + static_cast<__int128>(length) * byteCount;
                    if (sum > std::numeric_limits<int64_t>::max()) return RESULT_ARGUMENT_OUT_OF_RANGE;
                    accumulated = static_cast<int64_t>(sum);
                }
                continue;
            }
            if (byteCount != 0) {
                const __int128 sum =
                    static_cast<__int128>(accumulated) + static_cast<__int128>(editUnit - start) * byteCount;
                if (sum > std::numeric_limits<int64_t>::max()) return RESULT_ARGUMENT_OUT_OF_RANGE;
                entry.StreamOffset = static_cast<int64_t>(sum);
                segment = AddReference(candidate);
                return RESULT_OK;
            }
            bool fields = false;
            if (length > 0 && (result = candidate->IsFieldIndexed(fields)) < 0) return result;
            const int64_t number = fields ? (editUnit - start) * 2 : editUnit - start;
            if (number >= count) return RESULT_ARGUMENT_OUT_OF_RANGE;
            if ((result = candidate->GetIndexEntryValue(static_cast<int>(number), entry)) < 0) return result;
            // Not yet reordered: the entries that tell lie in a segment not read yet.
            if (entry.ReorderOffset == MxfIndexEntry::kNotReordered) return RESULT_OK;
            if (fields) entry.ReorderOffset = static_cast<int8_t>(entry.ReorderOffset / 2);
            segment = AddReference(candidate);
            return RESULT_OK;
        }
    }
    return RESULT_OK;
}

int CMxfReader::GetBodyPartition(uint32_t bodySid, const MxfIndexEntry& entry, CMxfPartition*& partition) {
    partition = nullptr;
    if (entry.StreamOffset < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CMxfPartition> answer;
    bool closed = false;
    for (RObject<CMxfPartition> p(headerPartition.SafeAcquire()); p != nullptr; p = p->GetNextPartition()) {
        if (p->GetKind() == 4) {
            closed = true;
            break;
        }
        if (p->GetBodyStream() != bodySid) continue;
        if (entry.StreamOffset < p->GetBodyOffset()) {
            closed = true;
            break;
        }
        answer = p;
    }
    // Without the end of the chain, a later body partition may still hold the offset.
    if (!closed && answer != nullptr && answer->GetKind() == 3) answer = nullptr;
    partition = answer.SafeAcquire();
    return RESULT_OK;
}

namespace {

int EssencePosition(CMxfPartition* partition, const MxfIndexEntry& entry, int64_t& position,
                    const char* message) {
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) {
        Console::SystemLog(1, message, static_cast<long long>(partition->GetThisPartition()));
        return RESULT_ERROR;
    }
    position = entry.StreamOffset - partition->GetBodyOffset() + container->GetEssencePosition();
    return RESULT_OK;
}

} // namespace

int CMxfReader::GetIndexEntry(uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                              CMxfIndexTableSegment*& segment, MxfIndexEntry& entry, int64_t& position) {
    int result = GetIndexTableSegment(indexSid, editUnit, segment, entry);
    if (result < 0) return result;
    if (segment == nullptr) {
        Console::SystemLog(
            1, "CMxfReader::GetIndexEntry: no table segment for index stream %d, edit unit %lld\n",
            static_cast<int>(indexSid), static_cast<long long>(editUnit));
        return RESULT_END_OF_STREAM;
    }
    CMxfPartition* found = nullptr;
    result = GetBodyPartition(bodySid, entry, found);
    RObject<CMxfPartition> partition(found);
    if (result < 0) return result;
    if (partition == nullptr) {
        Console::SystemLog(1, "CMxfReader::GetIndexEntry: no partition for body stream %d, offset %lld\n",
                           static_cast<int>(bodySid), static_cast<long long>(entry.StreamOffset));
        return RESULT_ERROR;
    }
    return EssencePosition(partition, entry, position,
                           "CMxfReader::GetIndexEntry: missing essence container for partition %lld\n");
}

int CMxfReader::ReadBodyPartitionsUntil(CStream* stream, bool& more) {
    CMxfPartition* read = nullptr;
    const int result = ReadNextPartition(stream, read);
    more = read != nullptr;
    ReleaseReference(read);
    return result;
}

int CMxfReader::ReadIndexEntry(CStream* stream, uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                               MxfIndexEntry& entry, int64_t& position) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CObject::CAutoLock lock(stream);
    for (;;) {
        CMxfIndexTableSegment* found = nullptr;
        int result = GetIndexTableSegment(indexSid, editUnit, found, entry);
        RObject<CMxfIndexTableSegment> segment(found);
        if (result < 0) return result;
        if (segment != nullptr) break;
        bool more = false;
        if ((result = ReadBodyPartitionsUntil(stream, more)) < 0) return result;
        if (!more) return RESULT_END_OF_STREAM;
    }
    for (;;) {
        CMxfPartition* found = nullptr;
        int result = GetBodyPartition(bodySid, entry, found);
        RObject<CMxfPartition> partition(found);
        if (result < 0) return result;
        if (partition != nullptr)
            return EssencePosition(partition, entry, position,
                                   "CMxfReader::ReadIndexEntry: no essence container for partition %lld\n");
        bool more = false;
        if ((result = ReadBodyPartitionsUntil(stream, more)) < 0) return result;
        if (!more) return RESULT_END_OF_STREAM;
    }
}

int CMxfReader::ReadIndexEntry(CStream* stream, uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                               MxfIndexEntry& entry, int64_t& position, int64_t& size) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CObject::CAutoLock lock(stream);
    int result = ReadIndexEntry(stream, indexSid, bodySid, editUnit, entry, position);
    if (result < 0) return result;
    CMxfIndexTableSegment* foundSegment = nullptr;
    MxfIndexEntry again;
    if ((result = GetIndexTableSegment(indexSid, editUnit, foundSegment, again)) < 0) return result;
    RObject<CMxfIndexTableSegment> segment(foundSegment);
    CMxfPartition* foundPartition = nullptr;
    if ((result = GetBodyPartition(bodySid, entry, foundPartition)) < 0) return result;
    RObject<CMxfPartition> partition(foundPartition);
    if (segment == nullptr || partition == nullptr) return RESULT_ERROR;
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) return RESULT_ERROR;
    if (container->GetType() == CMxfClipEssenceContainer::kType) {
        unsigned int byteCount = 0;
        if ((result = segment->GetEditUnitByteCount(byteCount)) < 0) return result;
        if (byteCount != 0) {
            // Constant-size edit units are counted, not looked up: in a file
            // that is not growing, one that starts at or past the clip's end
            // is not in the file, whatever duration the header states.
            int32_t timeout = 0;
            const bool growing = stream->Control(CStream::ControlGetReadTimeout, sizeof timeout,
                                                 reinterpret_cast<unsigned char*>(&timeout)) >= 0 &&
                                 timeout > 0;
            const int64_t end =
                partition->GetBodyOffset() +
                static_cast<CMxfClipEssenceContainer*>(container.ObjectPointer())->GetLength();
            if (!growing && entry.StreamOffset >= end) {
                Console::SystemLog(
                    1, "CMxfReader::ReadIndexEntry: edit unit %lld lies past the end of its clip\n",
                    static_cast<long long>(editUnit));
                return RESULT_END_OF_STREAM;
            }
            size = byteCount;
            return RESULT_OK;
        }
        CMxfIndexTableSegment* nextSegment = nullptr;
        MxfIndexEntry next;
        if ((result = GetIndexTableSegment(indexSid, editUnit + 1, nextSegment, next)) < 0 &&
            result != RESULT_ARGUMENT_OUT_OF_RANGE)
            return result;
        RObject<CMxfIndexTableSegment> held(nextSegment);
        if (held != nullptr)
            size = next.StreamOffset - entry.StreamOffset;
        else
            size = partition->GetBodyOffset() +
                   static_cast<CMxfClipEssenceContainer*>(container.ObjectPointer())->GetLength() -
                   entry.StreamOffset;
        if (size < 0) return RESULT_ERROR;
        return RESULT_OK;
    }
    if (container->GetType() != CMxfUnitEssenceContainer::kType) {
        Console::SystemLog(1, "CMxfReader::ReadIndexEntry: unsupport essence container type\n");
        return RESULT_NOT_SUPPORTED;
    }
    if ((result = stream->Seek(position, CStream::Begin)) < 0) return result;
    MxfUL key;
    if ((result = key.Read(stream)) < 0) return result;
    if (result != 16 || !MXF_GC_ANY_ESSENCE_ELEMENT.Matches(key)) {
        Console::SystemLog(1, "CMxfReader::ReadIndexEntry: invalid essence element key @ %lld\n",
                           static_cast<long long>(stream->GetPosition()));
        return RESULT_ERROR;
    }
    int64_t length = 0;
    if ((result = CMxfObject::ReadLength(stream, length)) < 0) return result;
    if (static_cast<uint64_t>(length) >= static_cast<uint64_t>(kMaximumElementBytes + 1)) {
        Console::SystemLog(1, "CMxfReader::ReadIndexEntry: invalid essence element length @ %lld\n",
                           static_cast<long long>(stream->GetPosition()));
        return RESULT_ERROR;
    }
    size = length;
    position = stream->GetPosition();
    return RESULT_OK;
}

int CMxfReader::SetStartingTimeCode(const MxfRational& rate, CMxfTimeCodeComponent* component) {
    unsigned short base = 0;
    bool dropFrame = false;
    long long start = 0;
    int result = component->GetTimeCodeBase(base);
    if (result >= 0) result = component->GetDropFrame(dropFrame);
    if (result >= 0) result = component->GetStartingTimeCode(start);
    if (result < 0) return result;
    startingTimeCode = CTimeCode(rate.numerator, rate.denominator, base, dropFrame);
    // The time code counts frames in 32 bits.
    startingTimeCode = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(start)));
    return RESULT_OK;
}

int CMxfReader::ReadTimeCodeTracks(CMxfObjectList* metadata, CMxfMaterialPackage* package,
                                   const char* method) {
    char text[64];
    int count = 0;
    int result = package->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = package->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track = RObject<CMxfTimelineTrack>(
            static_cast<CMxfTimelineTrack*>(metadata->GetMetadataSet(CMxfTimelineTrack::kType, trackUid)));
        if (track == nullptr) continue;
        unsigned int trackId = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = RObject<CMxfSequence>(
            static_cast<CMxfSequence*>(metadata->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", method,
                               sequenceUid.ToString(text, sizeof text));
            continue;
        }
        MxfUL definition;
        result = sequence->GetDataDefinition(definition);
        if (result < 0) return result;
        if (!TIMECODE_12M_TRACK.Matches(definition)) continue;
        int components = 0;
        result = sequence->GetStructuralComponentCount(components);
        if (result < 0) return result;
        RObject<CMxfTimeCodeComponent> component;
        for (int c = 0; c < components && component == nullptr; ++c) {
            MxfUUID componentUid;
            result = sequence->GetStructuralComponent(c, componentUid);
            if (result < 0) return result;
            component = static_cast<CMxfTimeCodeComponent*>(
                metadata->GetMetadataSet(CMxfTimeCodeComponent::kType, componentUid));
        }
        if (component == nullptr) {
            Console::SystemLog(2, "%s: missing time code component %s\n", method,
                               sequenceUid.ToString(text, sizeof text));
            continue;
        }
        MxfRational rate;
        result = track->GetEditRate(rate);
        if (result < 0) return result;
        result = SetStartingTimeCode(rate, component);
        if (result < 0) return result;
        char code[CTimeCode::TextLength];
        Console::SystemLog(4, "%s: time code track (%d): %s\n", method, static_cast<int>(trackId),
                           startingTimeCode.ToString(code, ';'));
    }
    return RESULT_OK;
}

int CMxfReader::ReadDescriptiveMetadata(CMxfObjectList* metadata, CMxfMaterialPackage* package,
                                        const char* method) {
    descriptiveMetadata = CMxfDescriptiveMetadata::Create(descriptiveMetadataSchemes);
    char text[64];
    int count = 0;
    int result = package->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = package->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfGenericTrack> track(static_cast<CMxfGenericTrack*>(
            metadata->GetMetadataSet(CMxfGenericTrack::kFamilyType, trackUid)));
        if (track == nullptr) continue;
        unsigned int trackId = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence(
            static_cast<CMxfSequence*>(metadata->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", method,
                               sequenceUid.ToString(text, sizeof text));
            continue;
        }
        MxfUL definition;
        result = sequence->GetDataDefinition(definition);
        if (result < 0) return result;
        if (!DESCRIPTIVE_METADATA_TRACK.Matches(definition) || descriptiveMetadata == nullptr) continue;
        result = descriptiveMetadata->GetFrameworks(metadata, sequence, startingTimeCode);
        if (result < 0) return result;
        Console::SystemLog(4, "%s: descriptive metadata track (%d)\n", method, static_cast<int>(trackId));
    }
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
