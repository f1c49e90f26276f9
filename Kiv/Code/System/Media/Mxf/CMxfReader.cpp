#include "Media/Mxf/CMxfReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CValueList.h"
#include "Console.h"
#include "Media/Mxf/CMxfFill.h"
#include "Media/Mxf/CMxfGenericPackage.h"
#include "Media/Mxf/CMxfGenericTrack.h"
#include "Media/Mxf/CMxfStructuralComponent.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfRandomIndex.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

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

} // namespace

void CMxfReader::CopyReaderState(const CMxfReader& other) {
    headerPartition = other.headerPartition;
    footerPartition = other.footerPartition;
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

CValueList<MxfUL>* CMxfReader::GetEssenceContainers() const {
    return AddReference(essenceContainers);
}

CValueList<MxfUL>* CMxfReader::GetDescriptiveMetadataSchemes() const {
    return AddReference(descriptiveMetadataSchemes);
}

CMxfObjectList* CMxfReader::GetHeaderMetadata() const {
    if (footerPartition != nullptr && footerPartition->GetHeaderByteCount() > 0)
        return footerPartition->GetHeaderMetadata();
    if (headerPartition != nullptr && headerPartition->GetHeaderByteCount() > 0)
        return headerPartition->GetHeaderMetadata();
    return nullptr;
}

int CMxfReader::ReadHeaderMetadata(CStream* stream) {
    if (stream == nullptr) return RESULT_ARGUMENT_NULL;
    CMxfPartition* header = nullptr;
    int result = MxfReadPartition(stream, runIn, header);
    if (result < 0) return result;
    headerPartition = header;
    // The footer: where the header says, else the last partition the random
    // index pack lists. Offsets count from the header partition.
    int64_t footerOffset = headerPartition->GetFooterPartition();
    if (footerOffset <= 0) {
        RObject<CMxfRandomIndex> rip(new CMxfRandomIndex());
        if (rip->ReadFromEnd(stream) >= 0 && rip->GetPartitionCount() > 1)
            footerOffset = rip->GetOffset(rip->GetPartitionCount() - 1);
    }
    footerPartition = nullptr;
    if (footerOffset > 0) {
        CMxfPartition* footer = nullptr;
        if (MxfReadPartition(stream, runIn + footerOffset, footer) >= 0 && footer->GetKind() == 4)
            footerPartition = footer;
        else if (footer != nullptr)
            footer->Release();
    }
    RObject<CMxfObjectList> metadata(GetHeaderMetadata());
    RObject<CMxfPreface> preface(metadata != nullptr
                                     ? static_cast<CMxfPreface*>(metadata->GetObject(CMxfPreface::kType))
                                     : nullptr);
    if (preface == nullptr) {
        Console::SystemLog(1, "CMxfReader::Read: missing preface\n");
        return RESULT_ERROR;
    }
    essenceContainers->Clear();
    descriptiveMetadataSchemes->Clear();
    // Both lists are optional in a Preface.
    preface->GetEssenceContainers(essenceContainers);
    preface->GetDescriptiveMetadataSchemes(descriptiveMetadataSchemes);
    result = GetMaterialPackage();
    return result < 0 ? result : RESULT_OK;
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

int CMxfReader::ReadTimeCodeTracks(CMxfObjectList* metadata, CMxfMaterialPackage* package, const char* method) {
    char text[64];
    int count = 0;
    int result = package->GetTrackCount(count);
    if (result < 0) return result;
    for (int i = 0; i < count; ++i) {
        MxfUUID trackUid;
        result = package->GetTrack(i, trackUid);
        if (result < 0) return result;
        RObject<CMxfTimelineTrack> track = RObject<CMxfTimelineTrack>(static_cast<CMxfTimelineTrack*>(metadata->GetMetadataSet(CMxfTimelineTrack::kType, trackUid)));
        if (track == nullptr) continue;
        unsigned int trackId = 0;
        MxfUUID sequenceUid;
        result = track->GetTrack(trackId);
        if (result >= 0) result = track->GetSequence(sequenceUid);
        if (result < 0) return result;
        RObject<CMxfSequence> sequence = RObject<CMxfSequence>(static_cast<CMxfSequence*>(metadata->GetMetadataSet(CMxfSequence::kType, sequenceUid)));
        if (sequence == nullptr) {
            Console::SystemLog(2, "%s: missing sequence %s\n", method, sequenceUid.ToString(text, sizeof text));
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

} // namespace Orvelle::Kiv
