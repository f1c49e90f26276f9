#include "Media/Mxf/CMxfOp1bInternalContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "Result.h"

#include <climits>
#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool op1bInternalReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMxfOp1bInternalContainerReader>(
        ComponentKind::ContainerReader);

uint32_t DataContainerOf(CMxfOp1bInternalPackage* data) {
    return data != nullptr ? MxfContainerProperties::DataContainerOf(data->GetEssenceContainer()) : 0;
}

} // namespace

// Media readers

CMxfOp1bInternalMediaReader::CMxfOp1bInternalMediaReader(CMxfOp1bInternalContainerReader* owner,
                                                         CMxfOp1bInternalPackage* track)
    : container(owner), package(AddReference(track)) {}

CMxfOp1bInternalMediaReader::~CMxfOp1bInternalMediaReader() = default;

int CMxfOp1bInternalMediaReader::BeginIndex() {
    position = 0;
    return RESULT_OK;
}

CMxfOp1bInternalVideoReader::CMxfOp1bInternalVideoReader(CMxfOp1bInternalContainerReader* owner,
                                                         CMxfOp1bInternalPackage* picture,
                                                         CMxfOp1bInternalPackage* dataTrack)
    : CMxfOp1bInternalMediaReader(owner, picture), data(AddReference(dataTrack)) {}

CMxfOp1bInternalVideoReader::~CMxfOp1bInternalVideoReader() = default;

CVideoProperties* CMxfOp1bInternalVideoReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfOp1bInternalVideoReader::BeginIndex() {
    int result = CMxfOp1bInternalMediaReader::BeginIndex();
    if (result < 0) return result;
    duration = package->GetDuration();
    RObject<CMxfPictureElement> element(package->GetPictureElement());
    auto readFirst = [this](CByteArray*& bytes) {
        return container->ReadEditUnit(package->GetIndexStream(), package->GetBodyStream(), 0, bytes);
    };
    // H.264, JPEG 2000 and MPEG-2 describe themselves to their decoder from the header metadata.
    RObject<CMxfObjectList> metadata(container->GetPackageReader()->GetHeaderMetadata());
    CVideoProperties* made = nullptr;
    result = MxfContainerProperties::NewVideoProperties(element, metadata, package->GetEditRate(), duration,
                                                        readFirst, made);
    properties = made;
    return result;
}

int CMxfOp1bInternalVideoReader::ReadSample(CVideoSample*& sample) {
    sample = nullptr;
    if (position >= duration) return RESULT_OK;
    MxfIndexEntry entry;
    int64_t at = 0, size = 0;
    int result = container->LocateEditUnit(package->GetIndexStream(), package->GetBodyStream(), position,
                                           entry, at, size);
    if (result < 0) return result;
    if (size < 0 || size > INT_MAX) return RESULT_FORMAT_ERROR;
    const int type = entry.Flags & 0x30;
    const int pictureType = type == 0x00 ? 0 : type == 0x20 ? 1 : 2;
    const int frame = static_cast<int>(properties->GetFrameDuration());
    const int reorder = entry.ReorderOffset == MxfIndexEntry::kNotReordered ? 0 : entry.ReorderOffset;
    RObject<CVideoSample> made(new CVideoSample(pictureType, frame, frame * reorder));
    RObject<CContainerDataReference> reference(new CContainerDataReference(at, static_cast<int>(size)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> code(new CMxfTimeCodeMetadata(container->GetCurrentTimeCode()));
    metadata->AddElement(code);
    const uint32_t kind = DataContainerOf(data);
    if (kind != 0) {
        MxfIndexEntry carriedEntry;
        if ((result = container->LocateEditUnit(data->GetIndexStream(), data->GetBodyStream(), position,
                                                carriedEntry, at, size)) < 0)
            return result;
        if (size < 0 || size > INT_MAX) return RESULT_FORMAT_ERROR;
        MxfContainerProperties::AddCarriedMetadata(metadata, kind, at, static_cast<int>(size));
    }
    made->SetMetadata(metadata);
    ++position;
    container->AdvanceTimeCode();
    sample = made.SafeAcquire();
    return RESULT_OK;
}

CMxfOp1bInternalAudioReader::CMxfOp1bInternalAudioReader(CMxfOp1bInternalContainerReader* owner,
                                                         CMxfOp1bInternalPackage* sound)
    : CMxfOp1bInternalMediaReader(owner, sound) {}

CMxfOp1bInternalAudioReader::~CMxfOp1bInternalAudioReader() = default;

CAudioProperties* CMxfOp1bInternalAudioReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfOp1bInternalAudioReader::BeginIndex() {
    int result = CMxfOp1bInternalMediaReader::BeginIndex();
    if (result < 0) return result;
    editUnit = 0;
    RObject<CMxfSoundElement> element(package->GetSoundElement());
    CAudioProperties* made = nullptr;
    result = MxfContainerProperties::NewAudioProperties(element, package->GetEditRate(),
                                                        package->GetDuration(), made, duration);
    properties = made;
    return result;
}

int CMxfOp1bInternalAudioReader::ReadSample(CAudioSample*& sample) {
    sample = nullptr;
    // Edit units count separately from sample frames: a frame-wrapped edit
    // unit holds many frames, a clip-wrapped one of this index just one.
    if (position >= duration || editUnit >= package->GetDuration()) return RESULT_OK;
    MxfIndexEntry entry;
    int64_t at = 0, size = 0;
    int result = container->LocateEditUnit(package->GetIndexStream(), package->GetBodyStream(), editUnit,
                                           entry, at, size);
    if (result < 0) return result;
    const int64_t packets = size / properties->GetBytesPerFrame();
    // An edit unit shorter than one sample frame would never move the track on.
    if (packets <= 0 || size > INT_MAX) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(packets), 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(at, static_cast<int>(packets * properties->GetBytesPerFrame())));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    position += packets;
    ++editUnit;
    sample = made.SafeAcquire();
    return RESULT_OK;
}

// Container reader

CMxfOp1bInternalContainerReader::CMxfOp1bInternalContainerReader() : CMxfContainerReader(ComponentID) {}

CMxfOp1bInternalContainerReader::~CMxfOp1bInternalContainerReader() = default;

int ContainerReaderInventory::AddMxfOp1bInternalContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMxfOp1bInternalContainerReader>(name);
}

int CMxfOp1bInternalContainerReader::Validate(CStream* probe) {
    return MxfContainerProperties::ProbeOp1b(probe, false);
}

CValueList<uint32_t>* CMxfOp1bInternalContainerReader::GetVideoFormats() {
    return MxfContainerProperties::NewVideoFormats();
}

CValueList<uint32_t>* CMxfOp1bInternalContainerReader::GetAudioFormats() {
    return MxfContainerProperties::NewAudioFormats();
}

bool CMxfOp1bInternalContainerReader::IsReady() {
    return true;
}

int CMxfOp1bInternalContainerReader::BeginIndex() {
    video = nullptr;
    audio.clear();
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    stream = opened;
    if (result < 0) return result;
    reader = new CMxfOp1bInternalReader();
    if ((result = reader->ReadHeaderMetadata(stream)) < 0) return result;
    timeCode = reader->GetStartingTimeCode();
    RObject<CMxfOp1bInternalPackage> picture(reader->GetPictureTrack());
    RObject<CMxfOp1bInternalPackage> data(reader->GetDataTrack());
    if (picture != nullptr) {
        video = new CMxfOp1bInternalVideoReader(this, picture, data);
        if ((result = video->BeginIndex()) < 0) return result;
    }
    for (int i = 0; i < reader->GetSoundTrackCount() && i < kMaximumAudioTracks; ++i) {
        RObject<CMxfOp1bInternalPackage> sound(reader->GetSoundTrack(i));
        RObject<CMxfOp1bInternalAudioReader> track(new CMxfOp1bInternalAudioReader(this, sound));
        if ((result = track->BeginIndex()) < 0) return result;
        audio.push_back(track);
    }
    return MxfContainerProperties::SetContainerProperties(this, reader, timeCode, DataContainerOf(data));
}

int CMxfOp1bInternalContainerReader::EndIndex() {
    return EndMedia();
}

int CMxfOp1bInternalContainerReader::LocateEditUnit(uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                                                    MxfIndexEntry& entry, int64_t& position, int64_t& size) {
    if (reader == nullptr) return RESULT_NULL_POINTER;
    return reader->ReadIndexEntry(stream, indexSid, bodySid, editUnit, entry, position, size);
}

int CMxfOp1bInternalContainerReader::ReadEditUnit(uint32_t indexSid, uint32_t bodySid, int64_t editUnit,
                                                  CByteArray*& bytes) {
    bytes = nullptr;
    MxfIndexEntry entry;
    int64_t position = 0, size = 0;
    int result = LocateEditUnit(indexSid, bodySid, editUnit, entry, position, size);
    if (result < 0) return result;
    // One edit unit of 16 MiB or more is no picture to describe a stream by.
    if (size < 0 || size >= (1 << 24)) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> read(new CByteArray(static_cast<int>(size)));
    if ((result = ReadData(stream, position, read)) < 0) return result;
    bytes = read.SafeAcquire();
    return RESULT_OK;
}

int CMxfOp1bInternalContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    sample = nullptr;
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return video->ReadSample(sample);
}

int CMxfOp1bInternalContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                                   CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoProperties> properties(video->GetProperties());
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

int CMxfOp1bInternalContainerReader::ReadVideoMetadata(int media, uint32_t,
                                                       CContainerDataReference* reference,
                                                       CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CMxfOp1bInternalContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    sample = nullptr;
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return audio[static_cast<size_t>(media)]->ReadSample(sample);
}

int CMxfOp1bInternalContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                                   CMemoryDataReference*& out) {
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
