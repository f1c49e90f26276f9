#include "Media/Mxf/CMxfOpProxyContainerReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
#include "CStream.h"
#include "CString.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Mxf/MxfContainerProperties.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg4/CMpeg4VideoAccessUnit.h"
#include "Media/Mpeg4/CMpeg4VideoDataReference.h"
#include "Media/Mpeg4/CMpeg4VisualObjectSequence.h"
#include "Media/Mxf/CMxfGenericPictureEssenceDescriptor.h"
#include "Media/Mxf/CMxfIndexTableSegment.h"
#include "Media/Mxf/CMxfMetadata.h"
#include "Media/Mxf/CMxfObjectList.h"
#include "Media/Mxf/CMxfOpProxyReader.h"
#include "Media/Mxf/CMxfPackageItem.h"
#include "Media/Mxf/CMxfPartition.h"
#include "Media/Mxf/CMxfPictureElement.h"
#include "Media/Mxf/CMxfPreface.h"
#include "Media/Mxf/CMxfSoundElement.h"
#include "Media/Mxf/MxfLabels.h"
#include "Media/PropertyKeys.h"
#include "Result.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool proxyReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CMxfOpProxyContainerReader>(
        ComponentKind::ContainerReader);

constexpr unsigned char kGroupOfVop = 0xB3;
constexpr unsigned char kVop = 0xB6;
// Sound elements of 16 MiB and more are no two seconds of A-law.
constexpr int64_t kLargestSoundElement = 1 << 24;

CValueList<uint32_t>* ListOf(uint32_t code) {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(code);
    return list;
}

// A VOP's body without the zeros after it: a VOP ends in its stuffing bits,
// never in a zero byte, so trailing zeros are the group slot's padding.
int BodyLength(CMpeg4VideoCodingUnit* unit, CByteArray* body) {
    int length = body != nullptr ? body->GetLength() : 0;
    if (unit->GetUnitType() == kVop)
        while (length > 0 && body->GetData()[length - 1] == 0)
            --length;
    return length;
}

// 00 00 01, the type and the body of each unit, in order.
RObject<CByteArray> Assemble(const std::vector<RObject<CMpeg4VideoCodingUnit>>& units) {
    int length = 0;
    for (const RObject<CMpeg4VideoCodingUnit>& unit : units) {
        RObject<CByteArray> body(unit->GetBody());
        length += 4 + BodyLength(unit, body);
    }
    RObject<CByteArray> bytes(new CByteArray(length));
    unsigned char* at = bytes->GetData();
    for (const RObject<CMpeg4VideoCodingUnit>& unit : units) {
        *at++ = 0;
        *at++ = 0;
        *at++ = 1;
        *at++ = unit->GetUnitType();
        RObject<CByteArray> body(unit->GetBody());
        const int kept = BodyLength(unit, body);
        if (kept > 0) {
            std::memcpy(at, body->GetData(), static_cast<size_t>(kept));
            at += kept;
        }
    }
    return bytes;
}

} // namespace

// Data reference

CMxfOpProxyVideoDataReference::CMxfOpProxyVideoDataReference(int64_t position, int length, int group,
                                                             int frame)
    : CContainerDataReference(TypeId, position, length), group(group), frame(frame) {}

bool CMxfOpProxyVideoDataReference::IsType(uint32_t type) {
    return type == TypeId || CContainerDataReference::IsType(type);
}

// Media readers

CMxfOpProxyMediaReader::CMxfOpProxyMediaReader(CMxfOpProxyContainerReader* owner)
    : CContainerMediaReader(owner), container(owner) {}

CMxfOpProxyVideoReader::CMxfOpProxyVideoReader(CMxfOpProxyContainerReader* owner, CMxfPictureItem* picture)
    : CMxfOpProxyMediaReader(owner), picture(AddReference(picture)) {}

CMxfOpProxyVideoReader::~CMxfOpProxyVideoReader() = default;

CVideoProperties* CMxfOpProxyVideoReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfOpProxyVideoReader::BeginIndex() {
    int result = CMxfOpProxyMediaReader::BeginIndex();
    if (result < 0) return result;
    properties = new CVideoProperties();
    RObject<CMxfPictureElement> element(picture->GetPictureElement());
    const uint32_t format = element != nullptr ? element->GetVideoFormat() : 0;
    if (format != FourCharCode("mp4v")) {
        const char text[5] = {static_cast<char>(format >> 24), static_cast<char>(format >> 16),
                              static_cast<char>(format >> 8), static_cast<char>(format), 0};
        Console::SystemLog(5, "CMxfOpProxyVideoReader::BeginIdex: unsupported format '%s'\n", text);
        return RESULT_NOT_SUPPORTED;
    }
    RObject<CMxfPartition> header(container->GetMxfReader()->GetHeaderPartition());
    RObject<CMxfObjectList> metadata(header != nullptr ? header->GetHeaderMetadata() : nullptr);
    if (metadata == nullptr) return RESULT_ERROR;
    RObject<CMxfObject> found(metadata->GetObject(CMxfCdciPictureEssenceDescriptor::kType));
    if (found == nullptr) return RESULT_ERROR;
    CByteArray* read = nullptr;
    result =
        static_cast<CMxfCdciPictureEssenceDescriptor*>(found.ObjectPointer())->GetDecoderSpecificInfo(read);
    RObject<CByteArray> info(read);
    if (result < 0) return result;
    // Without its configuration no decoder can take the pictures.
    if (info == nullptr) return RESULT_FORMAT_ERROR;
    RObject<CMpeg4VisualObjectSequence> sequence(new CMpeg4VisualObjectSequence());
    if ((result = sequence->Read(info)) < 0) return result;
    sequence->SetProfileAndLevel(0x94);
    if ((result = CMpegContainerReader::SetProperties(properties, sequence, format, 24000, 1001)) < 0)
        return result;
    if ((result = MxfContainerProperties::SetProperties(properties, element, format)) < 0) return result;
    // Without a rate of the descriptor's the frames are counted in the track's edit rate.
    const MxfRational rate = container->GetMxfReader()->GetEditRate();
    if (element->GetFrameRate().numerator <= 0 && rate.numerator > 0 && rate.denominator > 0) {
        if ((result = properties->SetTimeScale(rate.numerator)) < 0) return result;
        if ((result = properties->SetFrameDuration(rate.denominator)) < 0) return result;
    }
    const int64_t frame = properties->GetFrameDuration();
    if (frame <= 0 || container->GetDuration() > std::numeric_limits<int64_t>::max() / frame)
        return RESULT_FORMAT_ERROR;
    if ((result = properties->SetDuration(container->GetDuration() * frame)) < 0) return result;
    const int64_t scale = properties->GetTimeScale();
    const auto whole =
        static_cast<long long>(std::ceil(static_cast<double>(scale) / static_cast<double>(frame)));
    switch (whole) {
    case 30:
        groups = 6;
        framesPerGroup = 10;
        break;
    case 25:
        groups = 5;
        framesPerGroup = 10;
        break;
    case 24:
        groups = 4;
        framesPerGroup = 12;
        break;
    default:
        Console::SystemLog(5, "CMxfOpProxyVideoReader::BeginIdex: unsupported frame rate: %lld/%lld\n",
                           static_cast<long long>(scale), static_cast<long long>(frame));
        return RESULT_NOT_SUPPORTED;
    }
    cachedPosition = 0;
    cachedGroup = -1;
    cachedFrames.clear();
    return RESULT_OK;
}

int CMxfOpProxyVideoReader::AddPictureElement(int64_t position) {
    const int share = kElementSize / (groups * framesPerGroup);
    const int duration = static_cast<int>(properties->GetFrameDuration());
    for (int g = 0; g < groups; ++g) {
        for (int f = 0; f < framesPerGroup; ++f) {
            if (container->GetFrameCount() >= container->GetDuration()) return RESULT_OK;
            RObject<CVideoSample> sample(new CVideoSample(f == 0 ? 0 : 1, duration, 0));
            RObject<CMxfOpProxyVideoDataReference> reference(
                new CMxfOpProxyVideoDataReference(position, share, g, f));
            int result = sample->SetDataReference(reference);
            if (result < 0) return result;
            RObject<CMetadata> metadata(new CMetadata());
            RObject<CMetadataElement> code(new CMxfTimeCodeMetadata(container->NextTimeCode()));
            metadata->AddElement(code);
            sample->SetMetadata(metadata);
            if ((result = AddSample(sample)) < 0) return result;
            container->CountFrame();
        }
    }
    return RESULT_OK;
}

int CMxfOpProxyVideoReader::ReadGroup(CStream* stream, int64_t position, int group) {
    cachedFrames.clear();
    cachedPosition = position;
    cachedGroup = group;
    int result = stream->Seek(position, CStream::Begin);
    if (result < 0) return result;
    MxfUL key;
    int64_t length = 0;
    if ((result = CMxfObject::ReadKeyAndLength(stream, key, length)) < 0) return result;
    if (!(key == MXF_GC_MPEG_CLOSED_GOP_PICTURE_ELEMENT)) {
        Console::SystemLog(1, "CMxfOpProxyContainerReader::ReadVideoData: incorrect element UL\n");
        return RESULT_ERROR;
    }
    if (length != kElementSize) {
        Console::SystemLog(1, "CMxfOpProxyContainerReader::ReadVideoData: incorrect element length\n");
        return RESULT_ERROR;
    }
    const int size = kElementSize / groups;
    RObject<CByteArray> bytes(new CByteArray(size));
    if ((result = CContainerReader::ReadData(stream, stream->GetPosition() + int64_t{group} * size, bytes)) <
        0)
        return result;
    RObject<CMemoryStream> memory(new CMemoryStream(bytes));
    std::vector<RObject<CMpeg4VideoCodingUnit>> units;
    for (bool first = true;; first = false) {
        CMpeg4VideoCodingUnit* made = nullptr;
        if ((result = CMpeg4VideoCodingUnit::Read(memory, true, made)) < 0) return result;
        RObject<CMpeg4VideoCodingUnit> unit(made);
        if (first && (unit == nullptr || unit->GetUnitType() != kGroupOfVop)) {
            Console::SystemLog(
                1, "CMxfOpProxyContainerReader::ReadVideoData: expected group_of_vop_start_code (0xb3)\n");
            return RESULT_ERROR;
        }
        if (unit == nullptr) break;
        if (first) {
            units.push_back(unit);
            continue;
        }
        if (unit->GetUnitType() != kVop) {
            Console::SystemLog(1,
                               "CMxfOpProxyContainerReader::ReadVideoData: expected vop_start_code (0xb6)\n");
            return RESULT_ERROR;
        }
        units.push_back(unit);
        // The frame's units without the slot's padding.
        RObject<CByteArray> frame(Assemble(units));
        RObject<CMpeg4VideoAccessUnit> access(new CMpeg4VideoAccessUnit());
        if ((result = access->Read(frame, frame->GetLength())) < 0) return result;
        cachedFrames.push_back(access);
        units.clear();
    }
    return RESULT_OK;
}

int CMxfOpProxyVideoReader::ReadFrame(CStream* stream, CMxfOpProxyVideoDataReference* reference,
                                      CMpeg4VideoAccessUnit*& unit) {
    unit = nullptr;
    CObject::CAutoLock lock(stream);
    if (reference->GetPosition() != cachedPosition || reference->GetGroup() != cachedGroup) {
        if (reference->GetGroup() < 0 || reference->GetGroup() >= groups) return RESULT_ARGUMENT_OUT_OF_RANGE;
        const int result = ReadGroup(stream, reference->GetPosition(), reference->GetGroup());
        if (result < 0) {
            // A group that failed is read again when asked again.
            cachedGroup = -1;
            cachedFrames.clear();
            return result;
        }
    }
    const int frame = reference->GetFrame();
    if (frame < 0 || frame >= static_cast<int>(cachedFrames.size())) return RESULT_INDEX_OUT_OF_RANGE;
    unit = cachedFrames[static_cast<size_t>(frame)].SafeAcquire();
    return RESULT_OK;
}

CMxfOpProxyAudioReader::CMxfOpProxyAudioReader(CMxfOpProxyContainerReader* owner, CMxfSoundItem* sound)
    : CMxfOpProxyMediaReader(owner), sound(AddReference(sound)) {}

CMxfOpProxyAudioReader::~CMxfOpProxyAudioReader() = default;

CAudioProperties* CMxfOpProxyAudioReader::GetProperties() const {
    return properties.SafeAcquire();
}

int CMxfOpProxyAudioReader::BeginIndex() {
    int result = CMxfOpProxyMediaReader::BeginIndex();
    if (result < 0) return result;
    properties = new CAudioProperties();
    queued = 0;
    RObject<CMxfSoundElement> element(sound->GetSoundElement());
    if (element == nullptr || element->GetAudioFormat() != FourCharCode("alaw")) return RESULT_NOT_SUPPORTED;
    const MxfRational edit = container->GetMxfReader()->GetEditRate();
    const MxfRational rate = element->GetAudioSampleRate();
    if (edit.numerator == 0 || rate.denominator == 0) return RESULT_ERROR;
    if (edit.numerator < 0 || edit.denominator <= 0 || rate.numerator <= 0 || rate.denominator < 0)
        return RESULT_FORMAT_ERROR;
    const int channels = static_cast<int>(element->GetChannelCount());
    if (channels <= 0 || channels > 64) return RESULT_FORMAT_ERROR;
    if ((result = MxfContainerProperties::SetProperties(properties, element, FourCharCode("alaw"))) < 0)
        return result;
    const int64_t frames = container->GetDuration();
    const __int128 samples = static_cast<__int128>(edit.denominator) * rate.numerator *
                             (frames > 0 ? frames : 0) /
                             (static_cast<__int128>(edit.numerator) * rate.denominator);
    if (samples > std::numeric_limits<int64_t>::max()) return RESULT_OVERFLOW;
    if ((result = properties->SetDuration(static_cast<int64_t>(samples))) < 0) return result;
    // The samples that go with one package's two seconds of whole frames.
    const auto whole = static_cast<int64_t>(
        std::ceil(static_cast<double>(edit.numerator) / static_cast<double>(edit.denominator)));
    packetsPerPackage =
        static_cast<int64_t>(static_cast<__int128>(2) * edit.denominator * rate.numerator * whole /
                             (static_cast<__int128>(edit.numerator) * rate.denominator));
    return RESULT_OK;
}

int CMxfOpProxyAudioReader::AddSoundElement(int64_t position) {
    const int64_t left = properties->GetDuration() - queued;
    const int64_t packets = std::min(packetsPerPackage, left);
    if (packets <= 0) return RESULT_OK;
    const int64_t bytes = packets * properties->GetBytesPerPacket();
    if (bytes > kLargestSoundElement) return RESULT_FORMAT_ERROR;
    // Packets of one frame each, as the properties say.
    RObject<CAudioSample> sample(new CAudioSample(static_cast<int>(packets), 1));
    RObject<CContainerDataReference> reference(
        new CContainerDataReference(position, static_cast<int>(bytes)));
    int result = sample->SetDataReference(reference);
    if (result >= 0) result = AddSample(sample);
    if (result < 0) return result;
    queued += packets;
    return RESULT_OK;
}

// Container reader

CMxfOpProxyContainerReader::CMxfOpProxyContainerReader() : CMxfContainerReader(ComponentID) {}

CMxfOpProxyContainerReader::~CMxfOpProxyContainerReader() {
    StopThread();
}

int ContainerReaderInventory::AddMxfOpProxyContainerReader(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CMxfOpProxyContainerReader>(name);
}

void CMxfOpProxyContainerReader::StopThread() {
    if (thread == nullptr) return;
    SetReady(false);
    thread->Join();
    thread = nullptr;
}

int CMxfOpProxyContainerReader::Validate(CStream* probe) {
    if (probe == nullptr) return 0;
    int result = probe->Seek(CMxfOpProxyReader::kRunIn, CStream::Begin);
    if (result < 0) return result;
    MxfUL key;
    result = key.Read(probe);
    if (result < 0) return result;
    if (result != 16 || !MXF_ANY_PARTITION.Matches(key) || MXF_RANDOM_INDEX.Matches(key)) return 0;
    RObject<CMxfPartition> partition(new CMxfPartition(key));
    if ((result = partition->Read(probe)) < 0) return result;
    return partition->GetOperationalPattern() == MXF_OPERATIONAL_PATTERN_PD_PROXY ? 256 : 0;
}

CValueList<uint32_t>* CMxfOpProxyContainerReader::GetVideoFormats() {
    return ListOf(FourCharCode("mp4v"));
}

CValueList<uint32_t>* CMxfOpProxyContainerReader::GetAudioFormats() {
    return ListOf(FourCharCode("alaw"));
}

int CMxfOpProxyContainerReader::BeginIndex() {
    StopThread();
    video = nullptr;
    audio.clear();
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    stream = opened;
    if (result < 0) return result;
    reader = new CMxfOpProxyReader();
    if ((result = reader->ReadHeaderMetadata(stream)) < 0) return result;
    timeCode = reader->GetStartingTimeCode();
    duration = reader->GetDuration();
    frames = 0;
    RObject<CMxfPictureItem> picture(reader->GetPictureItem());
    // The walk counts frames: a file without pictures has nothing to walk by.
    if (picture == nullptr) return RESULT_NOT_SUPPORTED;
    video = new CMxfOpProxyVideoReader(this, picture);
    if ((result = video->BeginIndex()) < 0) return result;
    for (int i = 0; i < reader->GetSoundItemCount() && i < kMaximumAudioTracks; ++i) {
        RObject<CMxfSoundItem> sound(reader->GetSoundItem(i));
        RObject<CMxfOpProxyAudioReader> track(new CMxfOpProxyAudioReader(this, sound));
        if ((result = track->BeginIndex()) < 0) return result;
        audio.push_back(track);
    }
    if ((result = MxfContainerProperties::SetContainerProperties(this, reader, timeCode, 0)) < 0)
        return result;
    SetReady(true);
    thread = new CThread(&CMxfOpProxyContainerReader::IndexThread);
    result = thread->Start(this);
    return result < 0 ? result : RESULT_OK;
}

int CMxfOpProxyContainerReader::EndIndex() {
    SetReady(false);
    int first = 0;
    if (thread != nullptr) {
        thread->Join();
        first = CThread::ConvertThreadResultToResult(thread->GetResult());
        thread = nullptr;
    }
    return EndMedia(first > 0 ? 0 : first);
}

void* CMxfOpProxyContainerReader::IndexThread(void* argument) {
    auto* container = static_cast<CMxfOpProxyContainerReader*>(argument);
    Console::SystemLog(5, "CMxfOpProxyContainerReader::ReadIndex: thread started\n");
    int policy = 0, priority = 0;
    int result = container->thread->GetPriority(policy, priority);
    if (result >= 0) result = container->thread->SetPriority(policy, CThread::GetMinimumPriority(policy));
    if (result >= 0) result = container->AddContentPackages();
    // A queue refused because the reader is closing is a stop, not a failure.
    if (result < 0 && !container->IsReady()) result = RESULT_OK;
    // Logged before the end marks: a consumer that took one may change the
    // console at once, and the thread must be done with it by then.
    Console::SystemLog(5, "CMxfOpProxyContainerReader::ReadIndex: thread exiting with result: %d (%s)\n",
                       result, StringConstantForResult(result));
    // The end marks go out whatever happened, so no reader waits for more.
    if (container->video != nullptr) container->video->AddSample(nullptr);
    for (RObject<CMxfOpProxyAudioReader>& track : container->audio)
        track->AddSample(nullptr);
    return CThread::ConvertResultToThreadResult(result);
}

int CMxfOpProxyContainerReader::AddContentPackages() {
    // An index of constant-size content packages answers for any of them: in
    // a file that is complete, one that does not lie wholly in the file is
    // past its end (a file cut short, or a duration longer than the file).
    int32_t timeout = 0;
    const bool growing = stream->Control(CStream::ControlGetReadTimeout, sizeof timeout,
                                         reinterpret_cast<unsigned char*>(&timeout)) >= 0 &&
                         timeout > 0;
    for (int64_t package = 0; frames < duration; ++package) {
        CMxfIndexTableSegment* found = nullptr;
        MxfIndexEntry entry;
        int64_t position = 0;
        int result = reader->GetIndexEntry(package, found, entry, position);
        RObject<CMxfIndexTableSegment> segment(found);
        if (result < 0) return result;
        if (segment == nullptr) return RESULT_END_OF_STREAM;
        unsigned int size = 0;
        if ((result = segment->GetEditUnitByteCount(size)) < 0) return result;
        if (!growing && size > 0 && position + static_cast<int64_t>(size) > stream->GetLength()) {
            Console::SystemLog(
                1,
                "CMxfOpProxyContainerReader::AddContentPackages: content package %lld ends past the file\n",
                static_cast<long long>(package));
            return RESULT_END_OF_STREAM;
        }
        int deltas = 0;
        if ((result = segment->GetDeltaEntryCount(deltas)) < 0) return result;
        // The package's first element, its picture, then its sounds in order.
        if (deltas < 2 + static_cast<int>(audio.size())) return RESULT_FORMAT_ERROR;
        MxfDeltaEntry delta;
        if ((result = segment->GetDeltaEntryValue(1, delta)) < 0) return result;
        if ((result = video->AddPictureElement(position + delta.ElementDelta)) < 0) return result;
        for (size_t k = 0; k < audio.size(); ++k) {
            if ((result = segment->GetDeltaEntryValue(static_cast<int>(k) + 2, delta)) < 0) return result;
            if ((result = audio[k]->AddSoundElement(position + delta.ElementDelta)) < 0) return result;
        }
    }
    return RESULT_OK;
}

int CMxfOpProxyContainerReader::ReadVideoData(int media, CContainerDataReference* reference,
                                              CMemoryDataReference*& out) {
    out = nullptr;
    if (media != 0 || video == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(CMxfOpProxyVideoDataReference::TypeId)) return RESULT_TYPE_MISMATCH;
    CMpeg4VideoAccessUnit* read = nullptr;
    const int result = video->ReadFrame(stream, static_cast<CMxfOpProxyVideoDataReference*>(reference), read);
    RObject<CMpeg4VideoAccessUnit> unit(read);
    if (result < 0) return result;
    out = new CMpeg4VideoDataReference(unit);
    return RESULT_OK;
}

int CMxfOpProxyContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                              CMemoryDataReference*& out) {
    out = nullptr;
    if (media < 0 || media >= GetAudioMediaCount()) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    CAutoLock lock(stream);
    int result = stream->Seek(reference->GetPosition(), CStream::Begin);
    if (result < 0) return result;
    MxfUL key;
    int64_t length = 0;
    if ((result = CMxfObject::ReadKeyAndLength(stream, key, length)) < 0) return result;
    if (!MXF_GC_ALAW_CUSTOM_SOUND_ELEMENT.Matches(key)) {
        Console::SystemLog(1, "CMxfOpProxyContainerReader::ReadAudioData: incorrect element UL\n");
        return RESULT_ERROR;
    }
    if (length < reference->GetLength()) {
        Console::SystemLog(1, "CMxfOpProxyContainerReader::ReadAudioData: incorrect element length\n");
        return RESULT_ERROR;
    }
    RObject<CByteArray> bytes(new CByteArray(reference->GetLength()));
    if ((result = ReadData(stream, stream->GetPosition(), bytes)) < 0) return result;
    out = new CBufferDataReference(bytes);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
