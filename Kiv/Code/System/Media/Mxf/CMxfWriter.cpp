#include "Media/Mxf/CMxfWriter.h"

#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfEssenceContainer.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPhysicalDescriptor.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfPrimer.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/MxfLabels.h"
#include "ObjectReferences.h"
#include "Result.h"

#include <algorithm>

namespace Orvelle::Kiv {

namespace {

constexpr uint32_t kMaximumSetting = 0x100000;
constexpr int64_t kMaximumSegmentBytes = 65527;

// The smallest multiple of the grid strictly above size + 20: the fill that
// pads to it is never shorter than a fill item.
int64_t GridAfterFill(int64_t size, uint32_t kag) {
    if (kag == 0 || size % kag == 0) return size;
    return ((size + 20) / kag + 1) * kag;
}

struct Chain {
    int result = RESULT_OK;
    Chain& operator<<(int r) {
        if (result >= 0 && r < 0) result = r;
        return *this;
    }
};

} // namespace

// Product UID of the Identification set written into every file.
const MxfUUID CMxfWriter::ProductUid(0x4F, 0x72, 0x76, 0x65, 0x6C, 0x6C, 0x65, 0x4D, 0x58, 0x46, 0x4B, 0x69,
                                     0x76, 0x00, 0x00, 0x01);

CMxfWriter::CMxfWriter()
    : timestamp(MxfTimestamp::Now()), essenceContainers(new CValueList<MxfUL>()),
      schemes(new CValueList<MxfUL>()), header(new CMxfPartition(MXF_CLOSED_COMPLETE_HEADER_PARTITION)),
      footer(new CMxfPartition(MXF_CLOSED_COMPLETE_FOOTER_PARTITION)) {}

CMxfWriter::~CMxfWriter() {
    // Unlink the chain so that no partition outlives the writer through its neighbour.
    RObject<CMxfPartition> at(header.SafeAcquire());
    while (at != nullptr) {
        RObject<CMxfPartition> next(at->GetNextPartition());
        at->SetNextPartition(nullptr);
        at = next;
    }
}

uint16_t CMxfWriter::GetVersion() {
    if (majorVersion == 1 && minorVersion == 2) return 0x0102;
    if (majorVersion == 1 && minorVersion == 3) return 0x0103;
    return 0;
}

CString* CMxfWriter::GetMaterialName() {
    return materialName.SafeAcquire();
}

void CMxfWriter::SetMaterialName(const char* name) {
    materialName = name != nullptr ? new CString(name) : nullptr;
}

void CMxfWriter::SetMaterialName(CString* name) {
    materialName.SafeAcquire(name);
}

int CMxfWriter::SetStartingTimeCode(const CTimeCode& value) {
    startingTimeCode = value;
    return RESULT_OK;
}

int CMxfWriter::SetDuration(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    duration = value;
    return RESULT_OK;
}

int CMxfWriter::SetIndexDuration(int64_t value) {
    if (value < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    indexDuration = value;
    return RESULT_OK;
}

int CMxfWriter::GetDescriptiveMetadataSchemes(CValueList<MxfUL>*) {
    return RESULT_OK;
}

int CMxfWriter::SetKeyAlignmentGrid(uint32_t value) {
    if (value > kMaximumSetting) return RESULT_ARGUMENT_OUT_OF_RANGE;
    keyAlignmentGrid = value;
    return RESULT_OK;
}

int CMxfWriter::SetHeaderPadding(uint32_t value) {
    if (value > kMaximumSetting) return RESULT_ARGUMENT_OUT_OF_RANGE;
    headerPadding = value;
    return RESULT_OK;
}

CMxfPartition* CMxfWriter::GetHeaderPartition() const {
    return header.SafeAcquire();
}

CMxfPartition* CMxfWriter::GetFooterPartition() const {
    return footer.SafeAcquire();
}

CMxfPartition* CMxfWriter::GetBodyPartition() const {
    return header->GetNextPartition();
}

CMxfPartition* CMxfWriter::GetLatestPartition() const {
    RObject<CMxfPartition> at(header.SafeAcquire());
    for (;;) {
        RObject<CMxfPartition> next(at->GetNextPartition());
        if (next == nullptr) return at.SafeAcquire();
        at = next;
    }
}

CMxfPartition* CMxfWriter::AddBodyPartition() {
    RObject<CMxfPartition> last(GetLatestPartition());
    auto* body = new CMxfPartition(MXF_CLOSED_COMPLETE_BODY_PARTITION);
    last->SetNextPartition(body);
    return body; // the chain keeps its own reference
}

CMxfPartition* CMxfWriter::GetPreviousPartition(CMxfPartition* partition) const {
    if (partition == header.ObjectPointer()) return header.SafeAcquire();
    RObject<CMxfPartition> at(header.SafeAcquire());
    for (;;) {
        RObject<CMxfPartition> next(at->GetNextPartition());
        if (next == nullptr || next.ObjectPointer() == partition) return at.SafeAcquire();
        at = next;
    }
}

int CMxfWriter::AddHeaderMetadata(CMxfPartition* partition) {
    return AddHeaderMetadata(partition, 0);
}

int CMxfWriter::AddHeaderMetadata(CMxfPartition* partition, int64_t room) {
    if (partition == nullptr) return RESULT_ARGUMENT_NULL;
    MxfUUID generation;
    generation.Generate();
    RObject<CMxfObjectList> list(partition->GetHeaderMetadata());
    if (list == nullptr) return RESULT_NULL_POINTER;
    list->Clear();

    RObject<CMxfPrimer> primer(new CMxfPrimer());
    Chain c;
    c << primer->AddStaticTags();
    if (c.result < 0) return c.result;
    list->Add(primer);

    RObject<CMxfPreface> preface(new CMxfPreface());
    c << preface->Initialize() << preface->SetModificationDate(GetTimestamp())
      << preface->SetVersion(GetVersion()) << preface->SetOperationalPattern(GetOperationalPattern())
      << GetEssenceContainers(essenceContainers) << preface->SetEssenceContainers(essenceContainers)
      << GetDescriptiveMetadataSchemes(schemes) << preface->SetDescriptiveMetadataSchemes(schemes);
    if (c.result < 0) return c.result;
    list->Add(preface);

    RObject<CMxfIdentification> identification(new CMxfIdentification());
    c << identification->Initialize() << identification->SetReferenceGenerationUID(generation)
      << identification->SetProduct(ProductUid) << identification->SetCompanyName("Orvelle Inc.")
      << identification->SetProductName("Orvelle Media Framework - Local")
      << identification->SetVersionString("99.99.999999")
      << identification->SetModificationDate(GetTimestamp());
    if (c.result < 0) return c.result;
    list->Add(identification);
    c << preface->AddIdentification(identification->GetInstance());

    RObject<CMxfContentStorage> storage(new CMxfContentStorage());
    c << storage->Initialize();
    if (c.result < 0) return c.result;
    list->Add(storage);
    c << preface->SetContentStorage(storage->GetInstance());

    RObject<CMxfMaterialPackage> package(new CMxfMaterialPackage());
    c << package->Initialize() << package->SetPackage(GetMaterial());
    RObject<CString> name(GetMaterialName());
    if (name != nullptr) c << package->SetPackageName(name);
    c << package->SetCreationDate(GetTimestamp()) << package->SetModificationDate(GetTimestamp());
    if (c.result < 0) return c.result;
    list->Add(package);
    c << storage->AddPackage(package->GetInstance());
    c << AddSourcePackages(list, primer, storage, package);
    if (c.result < 0) return c.result;

    // Fill to the padding and the grid, so that a later build of the same
    // sizes lands on the same bytes.
    const int64_t size = list->GetSize();
    int64_t target = headerPadding != 0 ? size + headerPadding + 20 : size;
    target = GridAfterFill(target, GetKeyAlignmentGrid());
    if (room > 0) {
        if (size != room && size + 20 > room) {
            Console::SystemLog(
                1, "CMxfWriter::AddHeaderMetadata: insufficient space for header metadata (%lld bytes)\n",
                static_cast<long long>(size + 20 - room));
            return RESULT_ERROR;
        }
        target = room;
    }
    c << list->AddFill(target - size);
    if (c.result < 0) return c.result;
    partition->SetHeaderByteCount(list->GetSize());
    return RESULT_OK;
}

int CMxfWriter::AddIndexTable(CMxfPartition* partition) {
    if (partition == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfObjectList> list(partition->GetIndexTable());
    if (list == nullptr) return RESULT_NULL_POINTER;
    list->Clear();
    const int64_t count = static_cast<int64_t>(pending.size());

    // Temporal offsets: the entry shown at a stored position learns how far
    // back its picture is stored.
    for (int64_t i = 0; i < count; ++i) {
        const int8_t d = pending[static_cast<size_t>(i)].ReorderOffset;
        if (d == MxfIndexEntry::kNotReordered) continue;
        if (i + d < 0) {
            Console::SystemLog(2, "CMxfWriter::AddIndexTable: index entry references previous partition\n");
        } else if (i + d >= count) {
            Console::SystemLog(2, "CMxfWriter::AddIndexTable: index entry references subsequent partition\n");
        } else {
            pending[static_cast<size_t>(i + d)].TemporalOffset = static_cast<int8_t>(-d);
        }
    }

    size_t next = 0;
    unsigned int byteCount = 0;
    unsigned char slices = 0;
    Chain c;
    do {
        RObject<CMxfIndexTableSegment> segment(new CMxfIndexTableSegment());
        c << segment->Initialize() << segment->SetEditRate(GetEditRate())
          << segment->SetStartPosition(indexedPosition) << segment->SetDuration(0)
          << segment->SetBodyStream(GetBodyStream()) << segment->SetIndexStream(GetIndexStream());
        if (c.result < 0) return c.result;
        list->Add(segment);
        c << AddDeltaEntries(segment) << segment->GetEditUnitByteCount(byteCount)
          << segment->GetSliceCount(slices);
        if (c.result < 0) return c.result;
        if (byteCount != 0) break; // constant-size edit units: one segment says it all
        RObject<CMxfIndexEntryArrayItem> entries;
        c << segment->GetIndexEntryArray(entries);
        if (c.result < 0) return c.result;
        entries->SetSliceCount(slices);
        const int64_t fit = kMaximumSegmentBytes / entries->GetSizeOfIndexEntry();
        const int64_t n = std::min<int64_t>(count - static_cast<int64_t>(next), fit);
        c << segment->SetDuration(n);
        for (int64_t k = 0; k < n && c.result >= 0; ++k)
            c << entries->AddEntry(pending[next++]);
        if (c.result < 0) return c.result;
        indexedPosition += n;
    } while (next < pending.size());
    pending.clear();

    const int64_t size = list->GetSize();
    int64_t reserved = size;
    if (byteCount == 0 && indexDuration > 0)
        reserved = CMxfIndexTableSegment::GetSizeOfIndexTable(slices, 0, 6, indexDuration);
    if (size > reserved) {
        Console::SystemLog(
            1, "CMxfWriter::AddIndexTable: insufficient space reserved for index table (%lld bytes)\n",
            static_cast<long long>(size - reserved));
        return RESULT_ERROR;
    }
    reserved = GridAfterFill(reserved, GetKeyAlignmentGrid());
    c << list->AddFill(reserved - size);
    if (c.result < 0) return c.result;
    partition->SetIndexByteCount(list->GetSize());
    partition->SetIndexStream(GetIndexStream());
    return RESULT_OK;
}

int CMxfWriter::AddEssenceContainer(CMxfPartition* partition) {
    if (partition == nullptr) return RESULT_ARGUMENT_NULL;
    int64_t offset = 0;
    RObject<CMxfPartition> at(header.SafeAcquire());
    while (at != nullptr) {
        RObject<CMxfEssenceContainer> container(at->GetEssenceContainer());
        if (container != nullptr && at.ObjectPointer() != partition) {
            if (at->GetBodyOffset() != offset) {
                Console::SystemLog(1, "CMxfWriter::AddEssenceContainer: body offset should be: %lld\n",
                                   static_cast<long long>(offset));
                return RESULT_ERROR;
            }
            offset += container->GetSize();
        }
        at = at->GetNextPartition();
    }
    partition->SetBodyStream(GetBodyStream());
    partition->SetBodyOffset(offset);
    RObject<CMxfEssenceContainer> container(NewEssenceContainer());
    partition->SetEssenceContainer(container);
    return RESULT_OK;
}

int CMxfWriter::WritePartition(CStream* stream, CMxfPartition* partition) {
    if (stream == nullptr || partition == nullptr) return RESULT_ARGUMENT_NULL;
    partition->SetMajorVersion(GetMajorVersion());
    partition->SetMinorVersion(GetMinorVersion());
    partition->SetKeyAlignmentGrid(GetKeyAlignmentGrid());
    partition->SetThisPartition(stream->GetPosition());
    partition->SetOperationalPattern(GetOperationalPattern());
    Chain c;
    c << GetEssenceContainers(essenceContainers);
    if (c.result < 0) return c.result;
    c << partition->SetEssenceContainers(essenceContainers);
    if (partition != header.ObjectPointer()) {
        RObject<CMxfPartition> previous(
            partition == footer.ObjectPointer() ? GetLatestPartition() : GetPreviousPartition(partition));
        partition->SetPreviousPartition(previous);
    }
    partition->SetFooterPartition(footer);
    c << partition->Write(stream);
    const uint32_t kag = GetKeyAlignmentGrid();
    if (c.result >= 0 && kag != 0 && partition->GetSize() % kag != 0) {
        const int64_t gap = kag - partition->GetSize() % kag;
        if (gap < 20) return RESULT_ARGUMENT_OUT_OF_RANGE;
        RObject<CMxfFill> fill(new CMxfFill(gap));
        c << fill->Write(stream);
    }
    RObject<CMxfObjectList> headerMetadata(partition->GetHeaderMetadata());
    RObject<CMxfObjectList> index(partition->GetIndexTable());
    if (c.result >= 0 && headerMetadata != nullptr) c << headerMetadata->Write(stream);
    if (c.result >= 0 && index != nullptr) c << index->Write(stream);
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (c.result >= 0 && container != nullptr) c << container->Write(stream);
    return c.result < 0 ? c.result : RESULT_OK;
}

int CMxfWriter::WriteFill(CStream* stream, CMxfPartition* partition) {
    if (partition == nullptr) return RESULT_OK;
    RObject<CMxfEssenceContainer> container(partition->GetEssenceContainer());
    if (container == nullptr) return RESULT_OK;
    const uint32_t kag = GetKeyAlignmentGrid();
    if (kag == 0) return RESULT_OK;
    const int64_t r = container->GetSize() % kag;
    return r > 0 ? container->WriteFill(stream, kag - r) : RESULT_OK;
}

int CMxfWriter::WriteRandomIndex(CStream* stream) {
    RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
    Chain c;
    for (RObject<CMxfPartition> at(header.SafeAcquire()); at != nullptr && c.result >= 0;
         at = at->GetNextPartition())
        c << rip->AddPartition(at);
    c << rip->AddPartition(footer);
    if (c.result < 0) return c.result;
    return rip->Write(stream);
}

int CMxfWriter::AddIndexEntry(const MxfIndexEntry& entry) {
    try {
        pending.push_back(entry);
    } catch (const std::bad_alloc&) {
        return RESULT_OUT_OF_MEMORY;
    }
    return RESULT_OK;
}

int CMxfWriter::AddTimeCodeTrack(CMxfObjectList* objects, CMxfGenericPackage* package, uint32_t trackId,
                                 MxfRational editRate, int64_t length, const CTimeCode& start) {
    if (objects == nullptr || package == nullptr) return RESULT_ARGUMENT_NULL;
    // Without a duration the track runs 48 hours.
    const int64_t span = length != 0 || editRate.denominator == 0
                             ? length
                             : int64_t{editRate.numerator} * 172800 / editRate.denominator;
    RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
    RObject<CMxfSequence> sequence(new CMxfSequence());
    RObject<CMxfTimeCodeComponent> component(new CMxfTimeCodeComponent());
    Chain c;
    c << track->Initialize() << track->SetTrack(trackId) << track->SetTrackNumber(0)
      << track->SetEditRate(editRate) << sequence->Initialize()
      << sequence->SetDataDefinition(TIMECODE_12M_TRACK) << sequence->SetDuration(span)
      << component->Initialize() << component->SetDataDefinition(TIMECODE_12M_TRACK)
      << component->SetDuration(span)
      << component->SetStartingTimeCode(length != 0 ? start.GetTotalFrames() : 0)
      << component->SetDropFrame(start.IsDropFrame())
      << component->SetTimeCodeBase(static_cast<unsigned short>(start.GetModulus()))
      << track->SetSequence(sequence->GetInstance()) << package->AddTrack(track->GetInstance())
      << sequence->AddStructuralComponent(component->GetInstance());
    if (c.result < 0) return c.result;
    objects->Add(track);
    objects->Add(sequence);
    objects->Add(component);
    return RESULT_OK;
}

int CMxfWriter::AddSourceClipTrack(CMxfObjectList* objects, CMxfGenericPackage* package, uint32_t trackId,
                                   uint32_t trackNumber, const MxfUL& dataDefinition, MxfRational editRate,
                                   int64_t start, int64_t length, CMxfSourceClip*& clip) {
    if (objects == nullptr || package == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CMxfTimelineTrack> track(new CMxfTimelineTrack());
    RObject<CMxfSequence> sequence(new CMxfSequence());
    RObject<CMxfSourceClip> source(new CMxfSourceClip());
    Chain c;
    c << track->Initialize() << track->SetTrack(trackId) << track->SetTrackNumber(trackNumber)
      << track->SetEditRate(editRate) << sequence->Initialize() << sequence->SetDataDefinition(dataDefinition)
      << sequence->SetDuration(length) << source->Initialize() << source->SetDataDefinition(dataDefinition)
      << source->SetStartPosition(start) << source->SetDuration(length)
      << track->SetSequence(sequence->GetInstance()) << package->AddTrack(track->GetInstance())
      << sequence->AddStructuralComponent(source->GetInstance());
    if (c.result < 0) return c.result;
    objects->Add(track);
    objects->Add(sequence);
    objects->Add(source);
    clip = source.SafeAcquire();
    return RESULT_OK;
}

CMxfSinglePackageWriter::CMxfSinglePackageWriter() {
    fileSource.Generate();
    tapeSource.Generate();
}

CMxfSinglePackageWriter::~CMxfSinglePackageWriter() = default;

CString* CMxfSinglePackageWriter::GetFileSourceName() {
    return fileSourceName.SafeAcquire();
}

void CMxfSinglePackageWriter::SetFileSourceName(const char* name) {
    fileSourceName = name != nullptr ? new CString(name) : nullptr;
}

void CMxfSinglePackageWriter::SetFileSourceName(CString* name) {
    fileSourceName.SafeAcquire(name);
}

CString* CMxfSinglePackageWriter::GetTapeSourceName() {
    return tapeSourceName.SafeAcquire();
}

void CMxfSinglePackageWriter::SetTapeSourceName(const char* name) {
    tapeSourceName = name != nullptr ? new CString(name) : nullptr;
}

void CMxfSinglePackageWriter::SetTapeSourceName(CString* name) {
    tapeSourceName.SafeAcquire(name);
}

int CMxfSinglePackageWriter::AddSourcePackages(CMxfObjectList* objects, CMxfPrimer* primer,
                                               CMxfContentStorage* storage,
                                               CMxfMaterialPackage* materialPackage) {
    if (objects == nullptr || storage == nullptr || materialPackage == nullptr) return RESULT_ARGUMENT_NULL;
    MxfTimestamp created = GetTimestamp();
    RObject<CMxfSourcePackage> file(new CMxfSourcePackage());
    Chain c;
    c << file->Initialize() << file->SetPackage(GetFileSource());
    RObject<CString> fileName(GetFileSourceName());
    if (fileName != nullptr) c << file->SetPackageName(fileName);
    c << file->SetCreationDate(created) << file->SetModificationDate(created);
    if (c.result < 0) return c.result;
    objects->Add(file);

    RObject<CMxfSourcePackage> tape;
    RObject<CString> tapeName(GetTapeSourceName());
    if (tapeName != nullptr) {
        tape = new CMxfSourcePackage();
        RObject<CMxfTapeDescriptor> descriptor(new CMxfTapeDescriptor());
        c << tape->Initialize() << tape->SetPackage(GetTapeSource()) << tape->SetPackageName(tapeName)
          << tape->SetCreationDate(created) << tape->SetModificationDate(created)
          << storage->AddPackage(tape->GetInstance()) << descriptor->Initialize()
          << tape->SetDescriptor(descriptor->GetInstance());
        if (c.result < 0) return c.result;
        objects->Add(tape);
        objects->Add(descriptor);
    }
    c << storage->AddPackage(file->GetInstance());

    RObject<CMxfEssenceContainerData> data(new CMxfEssenceContainerData());
    c << data->Initialize() << data->SetLinkedPackage(GetFileSource()) << data->SetBodyStream(GetBodyStream())
      << data->SetIndexStream(GetIndexStream());
    if (c.result < 0) return c.result;
    objects->Add(data);
    c << storage->AddEssenceContainerData(data->GetInstance());
    if (c.result < 0) return c.result;
    return AddTracks(objects, primer, materialPackage, file, tape);
}

} // namespace Orvelle::Kiv
