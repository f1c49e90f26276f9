#include "Media/Mxf/CMxfOp1aContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CContainerDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mxf/CMxfDescriptiveMetadata.h"
#include "Media/Mxf/CMxfElement.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOp1aReader.h"
#include "Media/Mxf/CMxfPackageItem.h"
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

[[maybe_unused]] const bool op1aReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMxfOp1aContainerReader>(ComponentKind::ContainerReader);

// Items of one content package looked at before the package counts as damaged.
constexpr int kMaximumPackageItems = 128;
// Bytes of each buffer of the index thread's stream: a few keys and lengths.
constexpr int kIndexCacheSize = 1024;
// An ADTS header without its CRC.
constexpr int kAdtsHeader = 7;
// A sound element of 16 MiB and more is no edit unit of AAC frames.
constexpr int64_t kLargestSoundElement = 1 << 24;

// The OP1a label with any qualifiers.
const MxfUL kProbeOp1a{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01,
                       0x0D, 0x01, 0x02, 0x01, 0x01, 0x01, 0xFF, 0x00};

CValueList<uint32_t>* ListOf(std::initializer_list<uint32_t> codes) {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t code : codes)
        list->AddValue(code);
    return list;
}

bool IsPcm(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("sowt") ||
           format == FourCharCode("in24") || format == FourCharCode("42ni");
}

} // namespace

// Media readers

CMxfOp1aMediaReader::CMxfOp1aMediaReader(CMxfOp1aContainerReader* owner)
    : CContainerMediaReader(owner), container(owner) {}

CMxfOp1aVideoReader::CMxfOp1aVideoReader(CMxfOp1aContainerReader* owner, CMxfPictureItem* picture,
                                         CMxfDataItem* data)
    : CMxfOp1aMediaReader(owner), picture(AddReference(picture)), data(AddReference(data)),
      pictureNumber(picture->GetElementTrackNumber()),
      dataNumber(data != nullptr ? data->GetElementTrackNumber() : 0) {}

CMxfOp1aVideoReader::~CMxfOp1aVideoReader() = default;

CVideoProperties* CMxfOp1aVideoReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfOp1aVideoReader::BeginIndex() {
    int result = CMxfOp1aMediaReader::BeginIndex();
    if (result < 0) return result;
    RObject<CMxfPictureElement> element(picture->GetPictureElement());
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    MxfRational rate = element->GetSampleRate();
    if (rate.numerator <= 0 || rate.denominator <= 0) rate = container->GetPackageReader()->GetEditRate();
    if (rate.numerator <= 0 || rate.denominator <= 0) return RESULT_ERROR;
    sampleDuration = rate.denominator;
    const int64_t count = container->GetPackageReader()->GetDuration();
    RObject<CMxfObjectList> metadata(container->GetPackageReader()->GetHeaderMetadata());
    CVideoProperties* made = nullptr;
    result = MxfContainerProperties::NewVideoProperties(
        element, metadata, rate, 0,
        [this](CByteArray*& read) { return container->ReadSample(0, pictureNumber, read); }, made);
    properties = made;
    if (result < 0) return result;
    if (count > std::numeric_limits<int64_t>::max() / sampleDuration) return RESULT_OVERFLOW;
    result = properties->SetDuration(static_cast<int64_t>(sampleDuration) * (count > 0 ? count : 0));
    return result < 0 ? result : RESULT_OK;
}

int CMxfOp1aVideoReader::ReadSample(const MxfIndexEntry& entry, int64_t package) {
    RObject<CMxfElement> element(picture->GetElement());
    // A package without this track's element gives no picture.
    if (element == nullptr) return RESULT_OK;
    if (element->GetLength() > INT_MAX) return RESULT_FORMAT_ERROR;
    const int type = (entry.Flags >> 4) & 3;
    const int pictureType = type == 0 ? 0 : type == 2 ? 1 : 2;
    int duration = static_cast<int>(properties->GetFrameDuration());
    int structure = 0;
    if (sampleDuration < duration) {
        // One field per edit unit.
        switch (properties->GetFieldOrder()) {
        case 1:
            return RESULT_ERROR;
        case 2:
            structure = package % 2 == 0 ? 1 : 2;
            break;
        case 3:
            structure = package % 2 == 0 ? 2 : 1;
            break;
        default:
            return RESULT_NOT_SUPPORTED;
        }
        duration = sampleDuration;
    }
    RObject<CVideoSample> sample(new CVideoSample(pictureType, duration, duration * entry.ReorderOffset));
    if (structure != 0) sample->SetPictureStructure(structure);
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(element->GetEssencePosition(), static_cast<int>(element->GetLength())));
    int result = sample->SetDataReference(reference);
    if (result < 0) return result;
    RObject<CMetadata> metadata(new CMetadata());
    RObject<CMetadataElement> code(new CMxfTimeCodeMetadata(container->GetCurrentTimeCode()));
    metadata->AddElement(code);
    CMxfElement* system = container->GetSystemElement();
    if (system != nullptr && system->GetLength() <= INT_MAX) {
        RObject<CMxfSystemItemTimeCode> item(new CMxfSystemItemTimeCode(system->GetKey()));
        RObject<CContainerDataReference> bytes(
            new CContainerDataReference(system->GetEssencePosition(), static_cast<int>(system->GetLength())));
        item->SetDataReference(bytes);
        metadata->AddElement(item);
    }
    RObject<CMxfElement> dataElement(data != nullptr ? data->GetElement() : nullptr);
    const uint32_t kind = container->GetDataContainer();
    if (dataElement != nullptr && dataElement->GetLength() <= INT_MAX && kind != 0) {
        MxfContainerProperties::AddCarriedMetadata(metadata, kind, dataElement->GetEssencePosition(),
                                                   static_cast<int>(dataElement->GetLength()));
    }
    sample->SetMetadata(metadata);
    result = AddSample(sample);
    return result < 0 ? result : RESULT_OK;
}

CMxfOp1aAudioReader::CMxfOp1aAudioReader(CMxfOp1aContainerReader* owner, CMxfSoundItem* sound)
    : CMxfOp1aMediaReader(owner), sound(AddReference(sound)), number(sound->GetElementTrackNumber()) {}

CMxfOp1aAudioReader::CMxfOp1aAudioReader(CMxfOp1aContainerReader* owner, CMxfSoundElement* element)
    : CMxfOp1aMediaReader(owner), clip(AddReference(element)), number(element->GetElementTrackNumber()) {}

CMxfOp1aAudioReader::~CMxfOp1aAudioReader() = default;

CAudioProperties* CMxfOp1aAudioReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfOp1aAudioReader::BeginIndex() {
    int result = CMxfOp1aMediaReader::BeginIndex();
    if (result < 0) return result;
    RObject<CMxfSoundElement> element(clip != nullptr ? clip.SafeAcquire() : sound->GetSoundElement());
    if (element == nullptr) return RESULT_NOT_SUPPORTED;
    clipUnit = 0;
    const uint32_t format = element->GetAudioFormat();
    const bool aac = format == FourCharCode("ADTS") || format == FourCharCode("mp4a");
    if (!IsPcm(format) && format != FourCharCode("331m") && !aac) return RESULT_NOT_SUPPORTED;
    // A clip holds PCM frames one after the other.
    if (clip != nullptr && !IsPcm(format)) return RESULT_NOT_SUPPORTED;
    const MxfRational rate = container->GetPackageReader()->GetEditRate();
    const MxfRational sampleRate = element->GetAudioSampleRate();
    if (rate.numerator <= 0 || rate.denominator <= 0 || sampleRate.numerator <= 0 ||
        sampleRate.denominator <= 0)
        return RESULT_ERROR;
    properties = new CAudioProperties();
    if (aac && (result = SetAacProperties()) < 0) return result;
    if (!aac) {
        const int bits = static_cast<int>(element->GetBitsPerSample());
        const int channels = static_cast<int>(element->GetChannelCount());
        if (bits <= 0 || bits > 32 || channels <= 0 || channels > 64) return RESULT_FORMAT_ERROR;
    }
    if ((result = MxfContainerProperties::SetProperties(properties, element,
                                                        aac ? FourCharCode("mp4a") : format)) < 0)
        return result;
    const int64_t count = container->GetPackageReader()->GetDuration();
    const __int128 samples = static_cast<__int128>(rate.denominator) * sampleRate.numerator *
                             (count > 0 ? count : 0) /
                             (static_cast<__int128>(rate.numerator) * sampleRate.denominator);
    if (samples > std::numeric_limits<int64_t>::max()) return RESULT_OVERFLOW;
    result = properties->SetDuration(static_cast<int64_t>(samples));
    return result < 0 ? result : RESULT_OK;
}

int CMxfOp1aAudioReader::SetAacProperties() {
    // The first edit unit's first ADTS header describes the stream.
    CByteArray* read = nullptr;
    int result = container->ReadSample(0, number, read);
    RObject<CByteArray> bytes(read);
    if (result < 0 || bytes == nullptr) return result;
    const int length =
        bytes->GetLength() >= kAdtsHeader ? CMpeg2AacSample::GetFrameLength(bytes->GetData()) : 0;
    if (length <= 0 || length > bytes->GetLength()) return RESULT_FORMAT_ERROR;
    RObject<CMpeg2AacSample> frame(new CMpeg2AacSample(bytes->GetData(), length));
    result = CMpegContainerReader::SetProperties(properties, frame);
    return result < 0 ? result : RESULT_OK;
}

int CMxfOp1aAudioReader::ReadAdtsFrames(int64_t position, int64_t length) {
    if (length > kLargestSoundElement) return RESULT_FORMAT_ERROR;
    RObject<CByteArray> value(new CByteArray(static_cast<int>(length)));
    int result = CContainerReader::ReadData(container->GetStream(), position, value);
    if (result < 0) return result;
    const unsigned char* bytes = value->GetData();
    for (int at = 0; at + kAdtsHeader <= value->GetLength();) {
        const int frame = CMpeg2AacSample::GetFrameLength(bytes + at);
        // Without a CRC the header is seven bytes, with one nine.
        const int header = (bytes[at + 1] & 1) != 0 ? kAdtsHeader : kAdtsHeader + 2;
        if (frame <= header || frame > value->GetLength() - at) break;
        RObject<CAudioSample> sample(new CAudioSample(1, 1024));
        RObject<CContainerDataReference> reference(
            new CContainerDataReference(position + at + header, frame - header));
        sample->SetDataReference(reference);
        if ((result = AddSample(sample)) < 0) return result;
        at += frame;
    }
    return RESULT_OK;
}

int CMxfOp1aAudioReader::ReadClipSample(bool& done) {
    const int64_t units = container->GetPackageReader()->GetDuration();
    done = clipUnit >= units;
    if (done) return RESULT_OK;
    int64_t position = 0, size = 0;
    int result = container->LookUpClip(clipUnit, position, size);
    if (result < 0) return result;
    const int bytesPerFrame = properties->GetBytesPerFrame();
    const int rate = properties->GetSampleRate();
    if (bytesPerFrame <= 0 || rate <= 0) return RESULT_FORMAT_ERROR;
    int64_t frames = size / bytesPerFrame;
    int64_t step = 1;
    const MxfRational edit = container->GetPackageReader()->GetEditRate();
    RObject<CMxfSoundElement> element(clip.SafeAcquire());
    const MxfRational sampleRate = element->GetAudioSampleRate();
    if (edit.numerator == sampleRate.numerator && edit.denominator == sampleRate.denominator) {
        // Edit units of one sample frame each: a run of up to a second at once.
        frames = std::min<int64_t>(rate, units - clipUnit);
        step = frames;
    }
    // An edit unit shorter than one frame would never move the track on.
    if (frames <= 0 || frames * bytesPerFrame > INT_MAX) return RESULT_FORMAT_ERROR;
    RObject<CAudioSample> sample(new CAudioSample(static_cast<int>(frames), 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(frames * bytesPerFrame)));
    sample->SetDataReference(reference);
    if ((result = AddSample(sample)) < 0) return result;
    clipUnit += step;
    done = clipUnit >= units;
    return RESULT_OK;
}

int CMxfOp1aAudioReader::ReadSample() {
    RObject<CMxfElement> element(sound->GetElement());
    if (element == nullptr) return RESULT_OK;
    const uint32_t format = properties->GetFormat();
    const int64_t length = element->GetLength();
    int64_t position = element->GetEssencePosition();
    if (format == FourCharCode("331m")) {
        if (length < 4 || length > INT_MAX) return RESULT_FORMAT_ERROR;
        RObject<CAudioSample> sample(new CAudioSample(1, static_cast<int>((length - 4) / 32)));
        RObject<CContainerDataReference> reference(
            new CContainerDataReference(position, static_cast<int>(length)));
        sample->SetDataReference(reference);
        const int result = AddSample(sample);
        return result < 0 ? result : RESULT_OK;
    }
    if (format == FourCharCode("mp4a")) return ReadAdtsFrames(position, length);
    if (!IsPcm(format)) return RESULT_NOT_SUPPORTED;
    const int bytesPerPacket = properties->GetBytesPerPacket();
    const int rate = properties->GetSampleRate();
    if (bytesPerPacket <= 0 || rate <= 0) return RESULT_FORMAT_ERROR;
    int64_t remaining = length / bytesPerPacket;
    while (remaining > 0) {
        // At most one second a sample.
        const int64_t k = std::min<int64_t>(remaining, rate);
        RObject<CAudioSample> sample(new CAudioSample(static_cast<int>(k), 1));
        RObject<CContainerDataReference> reference(
            new CContainerDataReference(position, static_cast<int>(k * bytesPerPacket)));
        sample->SetDataReference(reference);
        const int result = AddSample(sample);
        if (result < 0) return result;
        position += k * bytesPerPacket;
        remaining -= k;
    }
    return RESULT_OK;
}

// Container reader

CMxfOp1aContainerReader::CMxfOp1aContainerReader() : CMxfContainerReader(ComponentID) {}

CMxfOp1aContainerReader::~CMxfOp1aContainerReader() {
    StopThread();
}

int ContainerReaderInventory::AddMxfOp1aContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMxfOp1aContainerReader>(name);
}

void CMxfOp1aContainerReader::StopThread() {
    if (thread == nullptr) return;
    SetReady(false);
    thread->Join();
    thread = nullptr;
}

int CMxfOp1aContainerReader::Validate(CStream* probe) {
    if (probe == nullptr) return 0;
    MxfUL key;
    if (key.Read(probe) != 16 || !MXF_ANY_PARTITION.Matches(key) || MXF_RANDOM_INDEX.Matches(key)) return 0;
    RObject<CMxfPartition> partition(new CMxfPartition(key));
    if (partition->Read(probe) < 0) return 0;
    return kProbeOp1a.Matches(partition->GetOperationalPattern()) ? 256 : 0;
}

CValueList<uint32_t>* CMxfOp1aContainerReader::GetVideoFormats() {
    return ListOf({FourCharCode("avc1"), FourCharCode("ai5 "), FourCharCode("ai1 "), FourCharCode("AVdn"),
                   FourCharCode("h264"), FourCharCode("mp2v"), FourCharCode("mjp2")});
}

CValueList<uint32_t>* CMxfOp1aContainerReader::GetAudioFormats() {
    return ListOf({FourCharCode("sowt"), FourCharCode("twos"), FourCharCode("42ni"), FourCharCode("in24"),
                   FourCharCode("mp4a"), FourCharCode("331m")});
}

int CMxfOp1aContainerReader::BeginIndex() {
    StopThread();
    video = nullptr;
    audio.clear();
    dataContainer = 0;
    clips = false;
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    stream = opened;
    if (result < 0) return result;
    // The index thread walks the packages through a stream of its own, so its
    // reads of keys and lengths neither wait for the consumer's reads of whole
    // pictures nor throw away the buffers those leave. It reads nothing else,
    // so its buffers are small: a large one would copy most of each package
    // a second time. A context that hands out one stream only is shared.
    opened = nullptr;
    const int cacheSize = GetCacheSize();
    SetCacheSize(std::min(cacheSize, kIndexCacheSize));
    result = OpenStream(opened);
    SetCacheSize(cacheSize);
    indexStream = result >= 0 ? opened : AddReference(stream.ObjectPointer());
    reader = new CMxfOp1aMultitrackReader();
    if ((result = reader->ReadHeaderMetadata(stream)) < 0) return result;
    timeCode = reader->GetStartingTimeCode();
    duration = reader->GetDuration();
    packages = 0;
    RObject<CMxfPictureItem> picture(reader->GetPictureItem());
    RObject<CMxfDataItem> data(reader->GetDataItem());
    if (data != nullptr) {
        const MxfUL label = data->GetEssenceContainer();
        dataContainer = MXF_GC_ANC_DATA_ESSENCE_CONTAINER.Matches(label)   ? FourCharCode("ANC ")
                        : MXF_GC_VBI_DATA_ESSENCE_CONTAINER.Matches(label) ? FourCharCode("VBI ")
                                                                           : 0;
    }
    if (picture != nullptr) {
        video = new CMxfOp1aVideoReader(this, picture, data);
        if ((result = video->BeginIndex()) < 0) return result;
    }
    for (int i = 0; i < reader->GetSoundItemCount() && i < kMaximumAudioTracks; ++i) {
        RObject<CMxfSoundItem> sound(reader->GetSoundItem(i));
        RObject<CMxfOp1aAudioReader> track(new CMxfOp1aAudioReader(this, sound));
        if ((result = track->BeginIndex()) < 0) return result;
        audio.push_back(track);
    }
    // A sound track file: its one clip, found edit unit by edit unit through the index.
    if (reader->GetSoundClipCount() > 0) {
        if (picture != nullptr || data != nullptr || reader->GetSoundItemCount() > 0 ||
            reader->GetSoundClipCount() > 1)
            return RESULT_NOT_SUPPORTED;
        RObject<CMxfSoundElement> sound(reader->GetSoundClip(0));
        RObject<CMxfOp1aAudioReader> track(new CMxfOp1aAudioReader(this, sound));
        if ((result = track->BeginIndex()) < 0) return result;
        audio.push_back(track);
        clips = true;
    }
    char text[CTimeCode::TextLength];
    CTimeCode start = timeCode;
    start.ToString(text, start.IsDropFrame() ? ';' : ':');
    if ((result = SetProperty(ContainerProperty::TimeCode, static_cast<int>(std::strlen(text)),
                              reinterpret_cast<const unsigned char*>(text))) < 0)
        return result;
    RObject<CMxfPartition> header(reader->GetHeaderPartition());
    RObject<CMxfIdentification> identification(
        header != nullptr
            ? static_cast<CMxfIdentification*>(header->GetHeaderObject(CMxfIdentification::kType))
            : nullptr);
    if ((result = MxfContainerProperties::SetProperties(this, identification.ObjectPointer())) < 0)
        return result;
    if (dataContainer != 0) {
        if ((result = SetFourProperty(ContainerProperty::MxfDataContainer, dataContainer)) < 0) return result;
    }
    RObject<CMxfDescriptiveMetadata> descriptive(reader->GetDescriptiveMetadata());
    if ((result = MxfContainerProperties::SetProperties(this, descriptive.ObjectPointer())) < 0)
        return result;
    SetReady(true);
    thread = new CThread(&CMxfOp1aContainerReader::IndexThread);
    result = thread->Start(this);
    return result < 0 ? result : RESULT_OK;
}

int CMxfOp1aContainerReader::EndIndex() {
    SetReady(false);
    int first = 0;
    if (thread != nullptr) {
        thread->Join();
        first = CThread::ConvertThreadResultToResult(thread->GetResult());
        thread = nullptr;
    }
    return EndMedia(first > 0 ? 0 : first);
}

void* CMxfOp1aContainerReader::IndexThread(void* argument) {
    auto* container = static_cast<CMxfOp1aContainerReader*>(argument);
    Console::SystemLog(5, "CMxfOp1aContainerReader::IndexThread: thread started\n");
    const int result = container->ReadIndex();
    // Before the end marks, after which a consumer may change the console.
    Console::SystemLog(5, "CMxfOp1aContainerReader::IndexThread: thread exiting with result: %d\n", result);
    if (container->video != nullptr) container->video->AddSample(nullptr);
    for (RObject<CMxfOp1aAudioReader>& reader : container->audio)
        reader->AddSample(nullptr);
    container->SetReady(false);
    return CThread::ConvertResultToThreadResult(result);
}

int CMxfOp1aContainerReader::ReadIndex() {
    int policy = 0, priority = 0;
    int result = thread->GetPriority(policy, priority);
    if (result >= 0) result = thread->SetPriority(policy, CThread::GetMinimumPriority(policy));
    if (result < 0) return result;
    if (clips) return ReadClips();
    const int64_t count = duration > 0 ? duration : std::numeric_limits<int64_t>::max();
    while (packages < count && IsReady()) {
        // A queue refused because the reader is closing is a stop, not a failure.
        if ((result = ReadContentPackage()) < 0) return IsReady() ? result : RESULT_OK;
        ++packages;
        ++timeCode;
    }
    return RESULT_OK;
}

int CMxfOp1aContainerReader::ReadContentElement(CStream* stream, int64_t& position, CMxfElement*& element) {
    element = nullptr;
    CAutoLock lock(stream);
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    RObject<CMxfElement> read(new CMxfElement(MxfUL()));
    if ((result = read->ReadKey(stream)) < 0) return result;
    if (result != 16) return RESULT_END_OF_STREAM;
    int size = 0;
    int64_t length = 0;
    if ((result = CMxfObject::ReadLength(stream, size, length)) < 0) return result;
    if (length < 0 || length > stream->GetLength() - stream->GetPosition()) return RESULT_END_OF_STREAM;
    if ((result = read->SetLength(length)) < 0 || (result = read->SetLengthSize(size)) < 0) return result;
    position = stream->GetPosition();
    element = AddReference(read.ObjectPointer());
    return RESULT_OK;
}

int CMxfOp1aContainerReader::ReadClips() {
    for (bool done = false; !done && IsReady();) {
        for (RObject<CMxfOp1aAudioReader>& track : audio) {
            bool ended = false;
            const int result = track->ReadClipSample(ended);
            // A queue refused because the reader is closing is a stop, not a failure.
            if (result < 0) return IsReady() ? result : RESULT_OK;
            done = ended;
        }
    }
    return RESULT_OK;
}

int CMxfOp1aContainerReader::LookUpClip(int64_t editUnit, int64_t& position, int64_t& size) {
    MxfIndexEntry entry;
    return LookUp(indexStream, editUnit, entry, position, size);
}

int CMxfOp1aContainerReader::LookUp(CStream* from, int64_t editUnit, MxfIndexEntry& entry, int64_t& position,
                                    int64_t& size) {
    CAutoLock lock(reader);
    return reader->ReadIndexEntry(from, editUnit, entry, position, size);
}

int CMxfOp1aContainerReader::LookUp(CStream* from, int64_t editUnit, MxfIndexEntry& entry,
                                    int64_t& position) {
    // A lookup may read body partitions into the package reader's chain: one
    // lookup at a time, whichever of the two streams it reads them from.
    CAutoLock lock(reader);
    return reader->ReadIndexEntry(from, editUnit, entry, position);
}

int CMxfOp1aContainerReader::ReadContentPackage() {
    // The video reader holds both items.
    CMxfPictureItem* picture = video != nullptr ? video->GetPictureItem() : nullptr;
    CMxfDataItem* data = video != nullptr ? video->GetDataItem() : nullptr;
    int expected = (picture != nullptr ? 1 : 0) + (data != nullptr ? 1 : 0) + static_cast<int>(audio.size());
    MxfIndexEntry entry;
    int64_t position = 0;
    int result = LookUp(indexStream, packages, entry, position);
    if (result < 0) return result;
    systemElement = nullptr;
    // The elements of this package; the items keep the last one of each track.
    bool pictureFound = picture == nullptr, dataFound = data == nullptr;
    std::vector<bool> soundFound(audio.size(), false);
    for (int items = 0; expected > 0; ++items) {
        // A package that never shows its elements is damaged, not endless.
        if (items >= kMaximumPackageItems) return RESULT_FORMAT_ERROR;
        CMxfElement* read = nullptr;
        if ((result = ReadContentElement(indexStream, position, read)) < 0) return result;
        RObject<CMxfElement> element(read);
        const MxfUL& key = element->GetKey();
        position += element->GetLength();
        if (MXF_ANY_FILL.Matches(key)) continue;
        if (MXF_SDTI_CP_SYSTEM_METADATA_ELEMENT.Matches(key) ||
            MXF_GC_SYSTEM_SCHEME1_FIRST_ELEMENT.Matches(key)) {
            systemElement = element;
            continue;
        }
        const uint32_t number = element->GetTrackNumber();
        if (!pictureFound && number == video->GetPictureTrackNumber()) {
            picture->SetElement(element);
            pictureFound = true;
            --expected;
            continue;
        }
        if (!dataFound && number == video->GetDataTrackNumber()) {
            data->SetElement(element);
            dataFound = true;
            --expected;
            continue;
        }
        for (size_t k = 0; k < audio.size(); ++k) {
            if (soundFound[k] || number != audio[k]->GetTrackNumber()) continue;
            audio[k]->GetSoundItem()->SetElement(element);
            soundFound[k] = true;
            --expected;
            break;
        }
    }
    if (entry.ReorderOffset == MxfIndexEntry::kNotReordered) {
        Console::SystemLog(
            2, "CMxfOp1aContainerReader::ReadContentPackage: no display time for edit unit %lld, skipped\n",
            static_cast<long long>(packages));
        return RESULT_OK;
    }
    if (video != nullptr && (result = video->ReadSample(entry, packages)) < 0) return result;
    for (RObject<CMxfOp1aAudioReader>& track : audio)
        if ((result = track->ReadSample()) < 0) return result;
    return RESULT_OK;
}

int CMxfOp1aContainerReader::ReadSample(int64_t editUnit, uint32_t trackNumber, CByteArray*& bytes) {
    bytes = nullptr;
    if (reader == nullptr) return RESULT_NULL_POINTER;
    MxfIndexEntry entry;
    int64_t position = 0;
    int result = LookUp(stream, editUnit, entry, position);
    if (result < 0) return result;
    for (int items = 0; items < kMaximumPackageItems; ++items) {
        CMxfElement* read = nullptr;
        if ((result = ReadContentElement(stream, position, read)) < 0) return result;
        RObject<CMxfElement> element(read);
        if (element->GetTrackNumber() == trackNumber && !MXF_ANY_FILL.Matches(element->GetKey())) {
            // Pictures of 16 MiB and more are no first picture to describe a stream by.
            if (element->GetLength() >= (1 << 24)) return RESULT_FORMAT_ERROR;
            RObject<CByteArray> value(new CByteArray(static_cast<int>(element->GetLength())));
            if ((result = ReadData(stream, position, value)) < 0) return result;
            bytes = AddReference(value.ObjectPointer());
            return RESULT_OK;
        }
        position += element->GetLength();
    }
    return RESULT_OK;
}

int CMxfOp1aContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                           CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CVideoProperties> properties(video->GetProperties());
    return CContainerReader::ReadVideoData(stream, properties, reference, out);
}

int CMxfOp1aContainerReader::ReadVideoMetadata(int media, uint32_t, CContainerDataReference* reference,
                                               CMemoryDataReference*& out) {
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

int CMxfOp1aContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                           CMemoryDataReference*& out) {
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    return ReadData(stream, reference, out);
}

} // namespace Orvelle::Kiv
