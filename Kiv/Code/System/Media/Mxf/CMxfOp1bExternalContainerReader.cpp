#include "Media/Mxf/CMxfOp1bExternalContainerReader.h"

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
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfOp1bReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/PropertyKeys.h"
#include "Media/Video/VideoFormat.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool op1bExternalReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMxfOp1bExternalContainerReader>(
        ComponentKind::ContainerReader);

} // namespace

CMxfOp1bExternalContainerReader::CMxfOp1bExternalContainerReader() : CMxfContainerReader(ComponentID) {}

CMxfOp1bExternalContainerReader::~CMxfOp1bExternalContainerReader() = default;

int ContainerReaderInventory::AddMxfOp1bExternalContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMxfOp1bExternalContainerReader>(name);
}

int CMxfOp1bExternalContainerReader::Validate(CStream* probe) {
    return MxfContainerProperties::ProbeOp1b(probe, true);
}

CValueList<uint32_t>* CMxfOp1bExternalContainerReader::GetVideoFormats() {
    return MxfContainerProperties::NewVideoFormats();
}

CValueList<uint32_t>* CMxfOp1bExternalContainerReader::GetAudioFormats() {
    return MxfContainerProperties::NewAudioFormats();
}

int CMxfOp1bExternalContainerReader::OpenPackage(CMxfOp1bExternalPackage* package, CMxfOp1aReader* file,
                                                 RObject<CStream>& opened) {
    if (package == nullptr || file == nullptr) return RESULT_ARGUMENT_NULL;
    RObject<CString> location(package->GetLocation());
    if (location == nullptr) return RESULT_ARGUMENT_NULL;
    // Locators written on other systems may separate folders with backslashes.
    RObject<CString> name(location->Replace('\\', '/'));
    CStream* made = nullptr;
    int result = OpenStream(name, made);
    opened = made;
    if (result < 0) return result;
    result = file->ReadHeaderMetadata(opened);
    return result < 0 ? result : RESULT_OK;
}

int CMxfOp1bExternalContainerReader::BeginIndex() {
    video = nullptr;
    audio.clear();
    const int result = BeginMedia();
    if (result < 0) {
        // A track whose file cannot be read leaves no media half offered.
        video = nullptr;
        audio.clear();
    }
    return result;
}

int CMxfOp1bExternalContainerReader::BeginMedia() {
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    stream = opened;
    if (result < 0) return result;
    reader = new CMxfOp1bExternalReader();
    if ((result = reader->ReadHeaderMetadata(stream)) < 0) return result;
    timeCode = reader->GetStartingTimeCode();
    RObject<CMxfOp1bExternalPackage> picture(reader->GetPictureTrack());
    RObject<CMxfOp1bExternalPackage> data(reader->GetDataTrack());
    if (picture != nullptr && (result = BeginVideo(picture, data)) < 0) return result;
    for (int i = 0; i < reader->GetSoundTrackCount(); ++i) {
        RObject<CMxfOp1bExternalPackage> sound(reader->GetSoundTrack(i));
        RObject<Audio> track(new Audio());
        if ((result = BeginAudio(sound, *track)) < 0) return result;
        audio.push_back(track);
    }
    return MxfContainerProperties::SetContainerProperties(this, reader, timeCode,
                                                          video == nullptr ? 0 : video->dataContainer);
}

int CMxfOp1bExternalContainerReader::EndIndex() {
    return RESULT_OK;
}

int CMxfOp1bExternalContainerReader::BeginVideo(CMxfOp1bExternalPackage* picture,
                                                CMxfOp1bExternalPackage* data) {
    video = new Video();
    Video& v = *video;
    RObject<CMxfOp1aPictureReader> file(new CMxfOp1aPictureReader());
    v.reader = RObject<CMxfOp1aReader>(AddReference(static_cast<CMxfOp1aReader*>(file.ObjectPointer())));
    int result = OpenPackage(picture, file, v.stream);
    if (result < 0) return result;
    if (data != nullptr) {
        RObject<CMxfOp1aDataReader> dataFile(new CMxfOp1aDataReader());
        v.data.reader =
            RObject<CMxfOp1aReader>(AddReference(static_cast<CMxfOp1aReader*>(dataFile.ObjectPointer())));
        if ((result = OpenPackage(data, dataFile, v.data.stream)) < 0) return result;
        v.dataContainer = MxfContainerProperties::DataContainerOf(dataFile->GetEssenceContainer());
    }
    v.timeCode = file->GetStartingTimeCode();
    v.duration = file->GetDuration();
    RObject<CMxfPictureElement> element(file->GetPictureElement());
    auto readFirst = [&v, &file, this](CByteArray*& bytes) {
        bytes = nullptr;
        MxfIndexEntry entry;
        int64_t position = 0, size = 0;
        int read = file->ReadIndexEntry(v.stream, 0, entry, position, size);
        if (read < 0) return read;
        // One edit unit of 16 MiB or more is no picture to describe a stream by.
        if (size < 0 || size >= (1 << 24)) return RESULT_FORMAT_ERROR;
        RObject<CByteArray> first(new CByteArray(static_cast<int>(size)));
        if ((read = ReadData(v.stream, position, first)) < 0) return read;
        bytes = first.SafeAcquire();
        return RESULT_OK;
    };
    // H.264, JPEG 2000 and MPEG-2 describe themselves to their decoder from the picture file's header
    // metadata.
    RObject<CMxfObjectList> metadata(file->GetHeaderMetadata());
    CVideoProperties* made = nullptr;
    result = MxfContainerProperties::NewVideoProperties(element, metadata, file->GetEditRate(), v.duration,
                                                        readFirst, made);
    v.properties = made;
    return result;
}

int CMxfOp1bExternalContainerReader::BeginAudio(CMxfOp1bExternalPackage* sound, Audio& a) {
    RObject<CMxfOp1aSoundReader> file(new CMxfOp1aSoundReader());
    a.reader = RObject<CMxfOp1aReader>(AddReference(static_cast<CMxfOp1aReader*>(file.ObjectPointer())));
    int result = OpenPackage(sound, file, a.stream);
    if (result < 0) return result;
    RObject<CMxfSoundElement> element(file->GetSoundElement());
    CAudioProperties* made = nullptr;
    result = MxfContainerProperties::NewAudioProperties(element, file->GetEditRate(), file->GetDuration(),
                                                        made, a.duration);
    a.properties = made;
    if (result < 0) return result;
    a.sampleRate = element->GetAudioSampleRate().numerator;
    return RESULT_OK;
}

int CMxfOp1bExternalContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    sample = nullptr;
    if (media != 0 || video == nullptr) return RESULT_NULL_POINTER;
    Video& v = *video;
    if (v.position >= v.duration) return RESULT_OK;
    MxfIndexEntry entry;
    int64_t position = 0, size = 0;
    int result = v.reader->ReadIndexEntry(v.stream, v.position, entry, position, size);
    if (result < 0) return result;
    if (size < 0 || size > INT_MAX) return RESULT_FORMAT_ERROR;
    const int type = entry.Flags & 0x30;
    const int pictureType = type == 0x00 ? 0 : type == 0x20 ? 1 : 2;
    const int frame = static_cast<int>(v.properties->GetFrameDuration());
    const int reorder = entry.ReorderOffset == MxfIndexEntry::kNotReordered ? 0 : entry.ReorderOffset;
    RObject<CVideoSample> made(new CVideoSample(pictureType, frame, frame * reorder));
    RObject<CContainerDataReference> reference(new CContainerDataReference(position, static_cast<int>(size)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> code(new CMxfTimeCodeMetadata(v.timeCode));
    metadata->AddElement(code);
    if (v.data.reader != nullptr && v.dataContainer != 0) {
        int64_t at = 0, length = 0;
        if ((result = v.data.reader->ReadIndexEntry(v.data.stream, v.position, entry, at, length)) < 0)
            return result;
        if (length < 0 || length > INT_MAX) return RESULT_FORMAT_ERROR;
        MxfContainerProperties::AddCarriedMetadata(metadata, v.dataContainer, at, static_cast<int>(length));
    }
    made->SetMetadata(metadata);
    ++v.position;
    ++v.timeCode;
    sample = made.SafeAcquire();
    return RESULT_OK;
}

int CMxfOp1bExternalContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                                   CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return CContainerReader::ReadVideoData(video->stream, video->properties, reference, out);
}

int CMxfOp1bExternalContainerReader::ReadVideoMetadata(int media, uint32_t,
                                                       CContainerDataReference* reference,
                                                       CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr || video->data.stream == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(video->data.stream, reference, out);
}

int CMxfOp1bExternalContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    sample = nullptr;
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    Audio& a = *audio[static_cast<size_t>(media)];
    if (a.position >= a.duration) return RESULT_OK;
    MxfIndexEntry entry;
    int64_t position = 0, size = 0;
    int result = a.reader->ReadIndexEntry(a.stream, a.editUnit, entry, position, size);
    if (result < 0) return result;
    const int bytesPerFrame = a.properties->GetBytesPerFrame();
    int64_t packets = size / bytesPerFrame;
    const bool perFrame = packets == 1;
    if (perFrame) {
        // An index of one edit unit per sample frame: up to a second read as one block.
        packets = std::min<int64_t>(a.sampleRate, a.duration - a.position);
    }
    // An edit unit shorter than one sample frame would never move the track on.
    if (packets <= 0 || packets * bytesPerFrame > INT_MAX) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(packets), 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(packets * bytesPerFrame)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    a.position += packets;
    // Edit units count apart from sample frames: a frame-wrapped one holds many.
    a.editUnit += perFrame ? packets : 1;
    sample = made.SafeAcquire();
    return RESULT_OK;
}

int CMxfOp1bExternalContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                                   CMemoryDataReference*& out) {
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(audio[static_cast<size_t>(media)]->stream, reference, out);
}

} // namespace Orvelle::Kiv
