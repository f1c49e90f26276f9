#include "Media/Mxf/CMxfOpAtomContainerReader.h"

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
#include "Media/Container/CContainerContext.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfGenericSoundEssenceDescriptor.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOpAtomReader.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Result.h"

#include <climits>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool atomReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMxfOpAtomContainerReader>(ComponentKind::ContainerReader);

bool IsPcm(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("sowt") ||
           format == FourCharCode("in24") || format == FourCharCode("42ni");
}

// The elements the package made for its tracks: the video reader is its
// picture track, every audio reader one of its sound tracks.
RObject<CMxfPictureElement> PictureElement(CMxfOpAtomReader* reader) {
    return RObject<CMxfPictureElement>(static_cast<CMxfOpAtomPictureReader*>(reader)->GetPictureElement());
}

RObject<CMxfSoundElement> SoundElement(CMxfOpAtomReader* reader) {
    return RObject<CMxfSoundElement>(static_cast<CMxfOpAtomSoundReader*>(reader)->GetSoundElement());
}

} // namespace

CMxfOpAtomContainerReader::CMxfOpAtomContainerReader() : CMxfContainerReader(ComponentID) {}

CMxfOpAtomContainerReader::~CMxfOpAtomContainerReader() = default;

int ContainerReaderInventory::AddMxfOpAtomContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMxfOpAtomContainerReader>(name);
}

int CMxfOpAtomContainerReader::Validate(CStream* probe) {
    if (probe == nullptr) return 0;
    MxfUL key;
    if (key.Read(probe) != 16 || !MXF_ANY_PARTITION.Matches(key) || MXF_RANDOM_INDEX.Matches(key)) return 0;
    RObject<CMxfPartition> partition(new CMxfPartition(key));
    if (partition->Read(probe) < 0) return 0;
    return MXF_ANY_OPERATIONAL_PATTERN_ATOM.Matches(partition->GetOperationalPattern()) ? 128 : 0;
}

CValueList<uint32_t>* CMxfOpAtomContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code : {FourCharCode("avc1"), FourCharCode("AVdn"), FourCharCode("h264"),
                          FourCharCode("mp2v"), FourCharCode("mjp2")})
        list->AddValue(code);
    return list;
}

CValueList<uint32_t>* CMxfOpAtomContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code :
         {FourCharCode("sowt"), FourCharCode("twos"), FourCharCode("42ni"), FourCharCode("in24")})
        list->AddValue(code);
    return list;
}

bool CMxfOpAtomContainerReader::IsReady() {
    return true;
}

int CMxfOpAtomContainerReader::BeginIndex() {
    package = new CMxfOpAtomReaderPackage();
    video = nullptr;
    audio.clear();
    RObject<CContainerContext> context(GetContext());
    if (context == nullptr) return RESULT_BAD_ORDER_ERROR;
    context->ResetFiles();
    while (context->MoveNextFile()) {
        RObject<CString> name(context->GetCurrentFileName());
        CStream* opened = nullptr;
        int result = OpenStream(name, opened);
        RObject<CStream> stream(opened);
        if (result < 0) return result;
        if ((result = package->Read(stream)) < 0) return result;
    }
    RObject<CMxfOpAtomPictureReader> picture(package->GetPictureTrack());
    if (picture != nullptr) {
        video = new Video();
        video->reader =
            RObject<CMxfOpAtomReader>(AddReference(static_cast<CMxfOpAtomReader*>(picture.ObjectPointer())));
        RObject<CMxfOpAtomDataReader> data(package->GetDataTrack());
        if (data != nullptr)
            video->data.reader =
                RObject<CMxfOpAtomReader>(AddReference(static_cast<CMxfOpAtomReader*>(data.ObjectPointer())));
        const int result = BeginVideo();
        if (result < 0) return result;
    }
    for (int i = 0; i < package->GetSoundTrackCount(); ++i) {
        RObject<CMxfOpAtomSoundReader> sound(package->GetSoundTrack(i));
        RObject<Audio> track(new Audio());
        track->reader =
            RObject<CMxfOpAtomReader>(AddReference(static_cast<CMxfOpAtomReader*>(sound.ObjectPointer())));
        const int result = BeginAudio(*track);
        if (result < 0) return result;
        audio.push_back(track);
    }
    return RESULT_OK;
}

int CMxfOpAtomContainerReader::EndIndex() {
    return RESULT_OK;
}

int CMxfOpAtomContainerReader::ReadEditUnit(Track& track, int64_t editUnit, CByteArray*& bytes) {
    bytes = nullptr;
    MxfIndexEntry entry;
    int64_t position = 0, size = 0;
    int result = track.reader->ReadIndexEntry(track.stream, editUnit, entry, position, size);
    if (result < 0) return result;
    // One edit unit of 16 MiB or more is no picture to describe a stream by.
    if (size < 0 || size >= (1 << 24)) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> read(new CByteArray(static_cast<int>(size)));
    if ((result = ReadData(track.stream, position, read)) < 0) return result;
    bytes = AddReference(read.ObjectPointer());
    return RESULT_OK;
}

int CMxfOpAtomContainerReader::BeginVideo() {
    Video& v = *video;
    v.stream = RObject<CStream>(v.reader->GetStream());
    v.position = 0;
    v.timeCode = v.reader->GetStartingTimeCode();
    v.duration = v.reader->GetDuration();
    if (v.data.reader != nullptr) {
        v.data.stream = RObject<CStream>(v.data.reader->GetStream());
        const MxfUL label = v.data.reader->GetEssenceContainer();
        v.dataContainer = MXF_GC_ANC_DATA_ESSENCE_CONTAINER.Matches(label)   ? FourCharCode("ANC ")
                          : MXF_GC_VBI_DATA_ESSENCE_CONTAINER.Matches(label) ? FourCharCode("VBI ")
                                                                             : 0;
    }
    RObject<CMxfPictureElement> element = PictureElement(v.reader);
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    if (v.duration < 0) return RESULT_ERROR;
    RObject<CMxfObjectList> metadata(v.reader->GetHeaderMetadata());
    CVideoProperties* made = nullptr;
    const int result = MxfContainerProperties::NewVideoProperties(
        element, metadata, v.reader->GetEditRate(), v.duration,
        [&](CByteArray*& read) { return v.duration > 0 ? ReadEditUnit(v, 0, read) : RESULT_OK; }, made);
    v.properties = made;
    return result < 0 ? result : RESULT_OK;
}

int CMxfOpAtomContainerReader::BeginAudio(Audio& a) {
    a.stream = RObject<CStream>(a.reader->GetStream());
    a.position = 0;
    a.duration = a.reader->GetDuration();
    RObject<CMxfSoundElement> element = SoundElement(a.reader);
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    const uint32_t format = element->GetAudioFormat();
    if (!IsPcm(format)) return RESULT_NOT_SUPPORTED;
    const MxfRational rate = a.reader->GetEditRate();
    const MxfRational sampleRate = element->GetAudioSampleRate();
    const int bits = static_cast<int>(element->GetBitsPerSample());
    const int channels = static_cast<int>(element->GetChannelCount());
    if (rate.numerator <= 0 || rate.denominator <= 0 || sampleRate.numerator <= 0 ||
        sampleRate.denominator <= 0 || bits <= 0 || bits > 32 || channels <= 0 || channels > 64 ||
        a.duration < 0)
        return RESULT_FORMAT_ERROR;
    a.properties = new CAudioProperties();
    int result = MxfContainerProperties::SetProperties(a.properties, element, format);
    if (result < 0) return result;
    const __int128 samples = static_cast<__int128>(sampleRate.numerator) * rate.denominator * a.duration /
                             (static_cast<__int128>(sampleRate.denominator) * rate.numerator);
    if (samples > std::numeric_limits<int64_t>::max()) return RESULT_OVERFLOW;
    result = a.properties->SetDuration(static_cast<int64_t>(samples));
    return result < 0 ? result : RESULT_OK;
}

int CMxfOpAtomContainerReader::ReadVideoSample(int media, CVideoSample*& sample) {
    sample = nullptr;
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    Video& v = *video;
    if (v.position >= v.duration) return RESULT_OK;
    MxfIndexEntry entry;
    int64_t position = 0, size = 0;
    int result = v.reader->ReadIndexEntry(v.stream, v.position, entry, position, size);
    if (result < 0) return result;
    if (size > INT_MAX) return RESULT_FORMAT_ERROR;
    const int type = entry.Flags & 0x30;
    const int pictureType = type == 0x00 ? 0 : type == 0x20 ? 1 : 2;
    const int duration = static_cast<int>(v.properties->GetFrameDuration());
    const int reorder = entry.ReorderOffset == MxfIndexEntry::kNotReordered ? 0 : entry.ReorderOffset;
    RObject<CVideoSample> made(new CVideoSample(pictureType, duration, duration * reorder));
    RObject<CContainerDataReference> reference(new CContainerDataReference(position, static_cast<int>(size)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> code(new CMxfTimeCodeMetadata(v.timeCode));
    metadata->AddElement(code);
    if (v.data.reader != nullptr && v.dataContainer != 0) {
        int64_t at = 0, length = 0;
        if ((result = v.data.reader->ReadIndexEntry(v.data.stream, v.position, entry, at, length)) < 0)
            return result;
        if (length > INT_MAX) return RESULT_FORMAT_ERROR;
        MxfContainerProperties::AddCarriedMetadata(metadata, v.dataContainer, at, static_cast<int>(length));
    }
    made->SetMetadata(metadata);
    ++v.position;
    ++v.timeCode;
    sample = made.SafeAcquire();
    return RESULT_OK;
}

int CMxfOpAtomContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                             CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return CContainerReader::ReadVideoData(video->stream, video->properties, reference, out);
}

int CMxfOpAtomContainerReader::ReadVideoMetadata(int media, uint32_t, CContainerDataReference* reference,
                                                 CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr || video->data.stream == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(video->data.stream, reference, out);
}

int CMxfOpAtomContainerReader::ReadAudioSample(int media, CAudioSample*& sample) {
    sample = nullptr;
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    Audio& a = *audio[static_cast<size_t>(media)];
    if (a.position >= a.duration) return RESULT_OK;
    MxfIndexEntry entry;
    int64_t position = 0, size = 0;
    int result = a.reader->ReadIndexEntry(a.stream, a.position, entry, position, size);
    if (result < 0) return result;
    const int bytesPerFrame = a.properties->GetBytesPerFrame();
    int64_t packets = size / bytesPerFrame;
    const MxfRational rate = a.reader->GetEditRate();
    RObject<CMxfSoundElement> element = SoundElement(a.reader);
    const MxfRational sampleRate = element != nullptr ? element->GetAudioSampleRate() : MxfRational();
    const bool perSample =
        rate.numerator == sampleRate.numerator && rate.denominator == sampleRate.denominator;
    if (packets == 1 && perSample) {
        // Edit units of one sample: a run of up to a second at once.
        packets = std::min<int64_t>(sampleRate.numerator, a.duration - a.position);
        size = packets * bytesPerFrame;
    }
    // An edit unit shorter than one sample frame would never move the track on.
    if (packets <= 0 || size > INT_MAX) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> made(new CAudioSample(static_cast<int>(packets), 1));
    RObject<CContainerDataReference> reference(new CContainerDataReference(position, static_cast<int>(size)));
    if ((result = made->SetDataReference(reference)) < 0) return result;
    a.position += perSample ? packets : 1;
    sample = made.SafeAcquire();
    return RESULT_OK;
}

int CMxfOpAtomContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                             CMemoryDataReference*& out) {
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(audio[static_cast<size_t>(media)]->stream, reference, out);
}

} // namespace Orvelle::Kiv
