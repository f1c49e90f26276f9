#include "Media/Flv/FlvContainerReader.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CContainerDataReference.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvReader.h"
#include "Media/Flv/FlvScriptData.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/PropertyKeys.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool flvReaderAdded =
    ComponentCatalogue::AddClass<CContainerReader, CFlvContainerReader>(ComponentKind::ContainerReader);

constexpr int kFlvDefaultFrameDuration = 33;
constexpr int kFlvAudioPacketFrames = 1024;

// A file's number as an integer: truncated, held to the int64 range, NaN as 0.
int64_t FlvTruncated(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int FlvTruncatedInt(double value) {
    const int64_t whole = FlvTruncated(value);
    return whole > INT32_MAX ? INT32_MAX : whole < INT32_MIN ? INT32_MIN : static_cast<int>(whole);
}

} // namespace

// --- media readers ---

CFlvMediaReader::CFlvMediaReader(CFlvContainerReader* container)
    : CContainerMediaReader(container), container(container) {}

int CFlvMediaReader::AddLead(int64_t duration) {
    started = true;
    // A sample's duration is an int: a longer lead takes several.
    while (duration > 0) {
        const int part = duration > INT32_MAX ? INT32_MAX : static_cast<int>(duration);
        RObject<CMediaSample> gap(MakeGap(part));
        const int result = AddSample(gap);
        if (result < 0) return result;
        duration -= part;
    }
    return 0;
}

CFlvVideoReader::CFlvVideoReader(CFlvContainerReader* container, CFlvVideoTag* referenceTag)
    : CFlvMediaReader(container), pendingTag(AddReference(referenceTag)) {}

CFlvVideoReader::~CFlvVideoReader() {
    ReleaseReference(properties);
    ReleaseReference(pendingTag);
}

CVideoProperties* CFlvVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CFlvVideoReader::BeginIndex() {
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    started = false;
    RObject<CVideoProperties> made(new CVideoProperties());
    const uint8_t codec = pendingTag != nullptr ? pendingTag->GetVideoFormat() : 0;
    uint32_t format = 0;
    switch (codec) {
    case CFlvVideoTag::SorensonH263:
        format = FourCharCode("FLV1");
        break;
    case CFlvVideoTag::Avc:
        format = FourCharCode("avc1");
        break;
    case CFlvVideoTag::On2Vp6:
        format = FourCharCode("VP60");
        break;
    default:
        Console::SystemLog(1, "CFlvVideoReader::BeginIndex: unknown video format %d\n", codec);
        break;
    }
    // A frame rate that cannot give a duration of at least 1 ms counts as absent.
    const double frameRate = container->GetMetadataValue("framerate");
    int64_t frameDuration = kFlvDefaultFrameDuration;
    if (frameRate > 0) frameDuration = FlvTruncated(1000 / frameRate);
    if (frameDuration < 1) frameDuration = frameRate > 1000 ? 1 : kFlvDefaultFrameDuration;
    if ((result = made->SetDuration(FlvTruncated(container->GetMetadataValue("duration") * 1000))) < 0 ||
        (result = made->SetBitRate(FlvTruncated(container->GetMetadataValue("videodatarate") * 1000))) < 0 ||
        (result = made->SetFormat(format)) < 0 || (result = made->SetTimeScale(1000)) < 0 ||
        (result = made->SetFrameDuration(frameDuration)) < 0 ||
        (result = made->SetWidth(FlvTruncatedInt(container->GetMetadataValue("width")))) < 0 ||
        (result = made->SetHeight(FlvTruncatedInt(container->GetMetadataValue("height")))) < 0 ||
        (result = made->SetPixelAspectRatio(Rational<int>(1, 1))) < 0 ||
        (result = made->SetFieldOrder(1)) < 0)
        return result;
    if (pendingTag != nullptr && pendingTag->IsAvc() &&
        pendingTag->GetAvcPacketType() == CFlvVideoTag::AvcSequenceHeader) {
        RObject<CByteArray> record(pendingTag->GetBuffer());
        CMpeg4AvcProperties* avc = nullptr;
        if ((result = CMpeg4AvcProperties::Create(record, avc)) < 0) return result;
        RObject<CMpeg4AvcProperties> held(avc);
        if ((result = made->AddExtension(held)) < 0) return result;
    }
    {
        CAutoLock lock(container);
        ReleaseReference(properties);
        properties = made.SafeAcquire();
    }
    ReleaseReference(pendingTag);
    pendingTag = nullptr;
    return 0;
}

int CFlvVideoReader::AddTag(CFlvVideoTag* tag) {
    if (tag != nullptr && ((tag->IsAvc() && tag->GetAvcPacketType() != CFlvVideoTag::AvcNalUnits) ||
                           tag->GetTimeStamp() < container->GetStartTime()))
        return 0;
    if (tag != nullptr && !started) {
        // The track begins with its first picture shown: the tag's time
        // stamp is its decode time, the composition offset comes on top.
        const int result =
            AddLead(int64_t{tag->GetTimeStamp()} + tag->GetCompositionOffset() - container->GetStartTime());
        if (result < 0) return result;
    }
    if (pendingTag != nullptr) {
        // In 64 bits: any two time stamps of a file may meet here.
        const int64_t gap = tag != nullptr ? int64_t{tag->GetTimeStamp()} - pendingTag->GetTimeStamp()
                                           : properties->GetFrameDuration();
        const int duration = static_cast<int>(gap > INT32_MAX   ? INT32_MAX
                                              : gap < INT32_MIN ? INT32_MIN
                                                                : gap);
        const int pictureType = pendingTag->GetPictureType() == CFlvVideoTag::InterFrame ? 1 : 0;
        RObject<CVideoSample> sample(
            new CVideoSample(pictureType, duration, pendingTag->GetCompositionOffset()));
        sample->SetPictureStructure(0);
        RObject<CContainerDataReference> data(
            new CContainerDataReference(pendingTag->GetPosition(), pendingTag->GetLength()));
        int result = sample->SetDataReference(data);
        if (result >= 0) result = AddSample(sample);
        if (result < 0) return result;
    }
    ReleaseReference(pendingTag);
    pendingTag = AddReference(tag);
    return 0;
}

CMediaSample* CFlvVideoReader::MakeGap(int duration) const {
    return new CVideoSample(0, duration, 0);
}

CFlvAudioReader::CFlvAudioReader(CFlvContainerReader* container, CFlvAudioTag* referenceTag)
    : CFlvMediaReader(container), pendingTag(AddReference(referenceTag)) {}

CFlvAudioReader::~CFlvAudioReader() {
    ReleaseReference(properties);
    ReleaseReference(pendingTag);
}

CAudioProperties* CFlvAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CFlvAudioReader::BeginIndex() {
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    started = false;
    RObject<CAudioProperties> made(new CAudioProperties());
    const uint8_t sound = pendingTag != nullptr ? pendingTag->GetSoundFormat() : 0;
    uint32_t format = 0;
    switch (sound) {
    case CFlvAudioTag::Adpcm:
        format = FourCharCode("ima4");
        break;
    case CFlvAudioTag::Mp3:
        format = FourCharCode(".mp3");
        if ((result = made->SetProperty(AudioProperty::MpegLayer, static_cast<uint8_t>(1))) < 0)
            return result;
        break;
    case CFlvAudioTag::LinearPcmLittleEndian:
        format = pendingTag->GetSoundSize() == CFlvAudioTag::Size16Bit ? FourCharCode("sowt")
                                                                       : FourCharCode("int8");
        break;
    case CFlvAudioTag::Nellymoser16kMono:
    case CFlvAudioTag::Nellymoser8kMono:
    case CFlvAudioTag::Nellymoser:
        format = FourCharCode("NELL");
        break;
    case CFlvAudioTag::Aac:
        format = FourCharCode("mp4a");
        break;
    default:
        Console::SystemLog(1, "CFlvAudioReader::BeginIndex: unknown audio format %d\n", sound);
        break;
    }
    if ((result = made->SetFormat(format)) < 0) return result;
    int sampleRate = 0;
    int channels = 0;
    if (sound == CFlvAudioTag::Nellymoser16kMono) {
        sampleRate = 16000;
        channels = 1;
    } else if (sound == CFlvAudioTag::Nellymoser8kMono) {
        sampleRate = 8000;
        channels = 1;
    } else if (sound == CFlvAudioTag::Aac) {
        sampleRate = 44100;
        channels = 2;
        RObject<CByteArray> config(pendingTag->GetBuffer());
        if (config != nullptr && config->length > 0) {
            RObject<CMpeg4AudioSpecificConfigData> parsed(new CMpeg4AudioSpecificConfigData());
            if ((result = parsed->Read(config->GetData(), config->length)) < 0) return result;
            // The bytes first: whoever asks for the decoder configuration of
            // the family finds them, as for the MPEG-4 readers.
            RObject<CDecoderBufferProperties> bytes(new CDecoderBufferProperties(config));
            if ((result = made->AddExtension(bytes)) < 0) return result;
            // Time stamps place the frames as they are decoded: nothing to trim.
            parsed->SetDecodeDelay(0);
            RObject<CMpeg4AudioProperties> extension(new CMpeg4AudioProperties(parsed.ObjectPointer()));
            if ((result = made->AddExtension(extension)) < 0) return result;
            sampleRate = parsed->GetSamplingFrequency();
            channels = parsed->GetChannelConfiguration() == 1 ? 1 : 2;
        }
    } else {
        static constexpr int kRates[] = {5500, 11025, 22050, 44100};
        sampleRate = kRates[pendingTag != nullptr ? pendingTag->GetSoundRate() : 0];
        channels = pendingTag != nullptr && pendingTag->GetSoundType() == CFlvAudioTag::Stereo ? 2 : 1;
    }
    const int bits = pendingTag != nullptr && pendingTag->GetSoundSize() == CFlvAudioTag::Size16Bit ? 16 : 8;
    // The file's duration in the track's own time scale, its sample rate.
    if ((result = made->SetSampleRate(sampleRate)) < 0 || (result = made->SetChannels(channels)) < 0 ||
        (result = made->SetBitsPerSample(bits)) < 0 || (result = made->SetBytesPerFrame(0)) < 0 ||
        (result = made->SetFramesPerPacket(0)) < 0 || (result = made->SetBytesPerPacket(0)) < 0 ||
        (result = made->SetDuration(FlvTruncated(container->GetMetadataValue("duration") * sampleRate))) <
            0 ||
        (result = made->SetBitRate(0)) < 0 ||
        (result = made->SetLanguage(static_cast<unsigned short>(0))) < 0)
        return result;
    {
        CAutoLock lock(container);
        ReleaseReference(properties);
        properties = made.SafeAcquire();
    }
    ReleaseReference(pendingTag);
    pendingTag = nullptr;
    return 0;
}

int CFlvAudioReader::AddTag(CFlvAudioTag* tag) {
    if (tag != nullptr && ((tag->IsAac() && tag->GetAacPacketType() != CFlvAudioTag::AacRaw) ||
                           tag->GetTimeStamp() < container->GetStartTime()))
        return 0;
    if (tag != nullptr && !started) {
        const int64_t rate = properties->GetSampleRate();
        const int64_t lead = int64_t{tag->GetTimeStamp()} - container->GetStartTime();
        // Rounded up: the frames give back the time stamp's millisecond.
        const int result = AddLead((lead * rate + 999) / 1000);
        if (result < 0) return result;
    }
    if (pendingTag != nullptr) {
        RObject<CAudioSample> sample(new CAudioSample(1, kFlvAudioPacketFrames));
        RObject<CContainerDataReference> data(
            new CContainerDataReference(pendingTag->GetPosition(), pendingTag->GetLength()));
        int result = sample->SetDataReference(data);
        if (result >= 0) result = AddSample(sample);
        if (result < 0) return result;
    }
    ReleaseReference(pendingTag);
    pendingTag = AddReference(tag);
    return 0;
}

CMediaSample* CFlvAudioReader::MakeGap(int duration) const {
    return new CAudioSample(1, duration);
}

// --- container reader ---

CFlvContainerReader::CFlvContainerReader() : CContainerReader(ComponentID) {}

CFlvContainerReader::~CFlvContainerReader() {
    // The thread uses this object: it must be gone first.
    StopIndexThread();
    ReleaseReference(videoReader);
    ReleaseReference(audioReader);
    ReleaseReference(metadata);
    ReleaseReference(header);
    ReleaseReference(tagReader);
    ReleaseReference(stream);
}

int CFlvContainerReader::Register(const char* name) {
    return CContainerReaderInventory::Inventory::AddComponent<CFlvContainerReader>(name);
}

CValueList<uint32_t>* CFlvContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("avc1"));
    list->AddValue(FourCharCode("h264"));
    return list;
}

CValueList<uint32_t>* CFlvContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (const uint32_t format :
         {FourCharCode("mp4a"), FourCharCode(".mp3"), FourCharCode("lpcm"), FourCharCode("ima4")})
        list->AddValue(format);
    return list;
}

int CFlvContainerReader::GetVideoMediaCount() {
    return videoReader != nullptr ? 1 : 0;
}

int CFlvContainerReader::GetAudioMediaCount() {
    return audioReader != nullptr ? 1 : 0;
}

CVideoProperties* CFlvContainerReader::GetVideoProperties(int index) {
    return index == 0 && videoReader != nullptr ? videoReader->GetProperties() : nullptr;
}

CAudioProperties* CFlvContainerReader::GetAudioProperties(int index) {
    return index == 0 && audioReader != nullptr ? audioReader->GetProperties() : nullptr;
}

bool CFlvContainerReader::IsVideoReady(int index) {
    return index == 0 && videoReader != nullptr && videoReader->IsReady();
}

bool CFlvContainerReader::IsAudioReady(int index) {
    return index == 0 && audioReader != nullptr && audioReader->IsReady();
}

int CFlvContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    unsigned char signature[3] = {};
    const int got = probed->Read(signature, 3);
    return got == 3 && signature[0] == 'F' && signature[1] == 'L' && signature[2] == 'V' ? 128 : 0;
}

int CFlvContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* taken = nullptr;
    const int result = videoReader->GetSample(taken);
    sample = static_cast<CVideoSample*>(taken);
    return result;
}

int CFlvContainerReader::ReadAudioSample(int index, CAudioSample*& sample) {
    sample = nullptr;
    if (index != 0 || audioReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* taken = nullptr;
    const int result = audioReader->GetSample(taken);
    sample = static_cast<CAudioSample*>(taken);
    return result;
}

namespace {

// The bytes the reference names, all of them: a payload cut short by the
// end of the file is an error, not a sample padded with stale memory.
int ReadFlvPayload(CStream* stream, CContainerDataReference* reference, CByteArray*& out) {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (reference->GetLength() < 0 || reference->GetPosition() < 0) return RESULT_ARGUMENT_OUT_OF_RANGE;
    RObject<CByteArray> bytes(new CByteArray(reference->GetLength()));
    {
        CObject::CAutoLock lock(stream);
        int result = stream->Seek(reference->GetPosition(), CStream::Begin);
        if (result < 0) return result;
        int done = 0;
        while (done < bytes->length) {
            result = stream->Read(bytes->GetData() + done, bytes->length - done);
            if (result < 0) return result;
            if (result == 0) return RESULT_END_OF_STREAM;
            done += result;
        }
    }
    out = bytes.SafeAcquire();
    return 0;
}

} // namespace

int CFlvContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CByteArray* bytes = nullptr;
    int result = ReadFlvPayload(stream, reference, bytes);
    if (result < 0) return result;
    RObject<CByteArray> held(bytes);
    RObject<CVideoProperties> properties(videoReader->GetProperties());
    result = CMemoryDataReference::Create(properties, held, out);
    return result < 0 ? result : 0;
}

int CFlvContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                       CMemoryDataReference*& out) {
    if (index != 0 || audioReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CByteArray* bytes = nullptr;
    const int result = ReadFlvPayload(stream, reference, bytes);
    if (result < 0) return result;
    out = new CBufferDataReference(bytes);
    bytes->Release();
    return 0;
}

int CFlvContainerReader::ReadTag(CFlvTag*& tag) {
    tag = nullptr;
    if (stream == nullptr || tagReader == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    int result = stream->Seek(nextTagPosition, CStream::Begin);
    if (result < 0) return result;
    CFlvTag* read = nullptr;
    if ((result = tagReader->ReadTag(stream, read)) < 0) return result;
    if (read == nullptr) return 0;
    const int64_t end = nextTagPosition + 4 + read->GetFileSize();
    if (end > stream->GetLength()) {
        read->Release();
        return RESULT_END_OF_STREAM;
    }
    nextTagPosition = end;
    tag = read;
    return 0;
}

double CFlvContainerReader::GetMetadataValue(const char* name) {
    CAutoLock lock(this);
    if (metadata == nullptr) return 0;
    RObject<CFlvScriptDataValue> value(metadata->GetArgument(name));
    if (value == nullptr || value->GetDataType() != CFlvScriptDataValue::Number) return 0;
    return static_cast<CFlvScriptDataDouble*>(value.ObjectPointer())->GetValue();
}

int CFlvContainerReader::GetIndexResult() {
    CAutoLock lock(this);
    return indexResult;
}

int CFlvContainerReader::FindReferenceTags() {
    // Samples before the earlier reference tag cannot be described.
    startTime = 0x7FFFFFFF;
    for (;;) {
        CFlvTag* read = nullptr;
        int result = ReadTag(read);
        if (result < 0) return result;
        if (read == nullptr) {
            Console::SystemLog(1, "CFlvContainerReader::BeginIndex: end of stream reached before reference "
                                  "media samples\n");
            return RESULT_END_OF_STREAM;
        }
        RObject<CFlvTag> tag(read);
        bool taken = false;
        if (tag->GetTagType() == CFlvTag::VideoTagType) {
            auto* video = static_cast<CFlvVideoTag*>(read);
            if (videoReader == nullptr &&
                !(video->IsAvc() && video->GetAvcPacketType() != CFlvVideoTag::AvcSequenceHeader)) {
                videoReader = new CFlvVideoReader(this, video);
                if (video->GetTimeStamp() < startTime) startTime = video->GetTimeStamp();
                taken = true;
            }
        } else if (tag->GetTagType() == CFlvTag::AudioTagType) {
            auto* audio = static_cast<CFlvAudioTag*>(read);
            if (audioReader == nullptr &&
                !(audio->IsAac() && audio->GetAacPacketType() != CFlvAudioTag::AacSequenceHeader)) {
                audioReader = new CFlvAudioReader(this, audio);
                if (audio->GetTimeStamp() < startTime) startTime = audio->GetTimeStamp();
                taken = true;
            }
        } else {
            auto* script = static_cast<CFlvScriptDataTag*>(read);
            if (script->IsMethod("onMetaData")) {
                CAutoLock lock(this);
                ReleaseReference(metadata);
                metadata = AddReference(script);
                taken = true;
            }
        }
        if (!taken) continue;
        const bool wantVideo = header->ContainsVideo() && videoReader == nullptr;
        const bool wantAudio = header->ContainsAudio() && audioReader == nullptr;
        if (!wantVideo && !wantAudio) return 0;
    }
}

int CFlvContainerReader::BeginIndex() {
    if (indexThread != nullptr) return RESULT_BAD_ORDER_ERROR;
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    if (result < 0) return result;
    ReleaseReference(stream);
    stream = opened;
    ReleaseReference(tagReader);
    tagReader = new CFlvReader();
    CFlvHeader* read = nullptr;
    {
        CAutoLock lock(stream);
        result = tagReader->ReadHeader(stream, read);
    }
    if (result < 0) return result;
    ReleaseReference(header);
    header = read;
    Console::SystemLog(4, "CFlvContainerReader::BeginIndex: searching for reference media samples...\n");
    nextTagPosition = header->GetBodyPosition();
    if ((result = FindReferenceTags()) < 0) return result;

    SetReady(true);
    if (videoReader != nullptr && (result = videoReader->BeginIndex()) < 0) return result;
    if (audioReader != nullptr && (result = audioReader->BeginIndex()) < 0) return result;

    nextTagPosition = header->GetBodyPosition();
    {
        CAutoLock lock(this);
        indexResult = 0;
    }
    indexThread = new CThread(&CFlvContainerReader::ReadIndex);
    if ((result = indexThread->Start(this)) < 0) {
        indexThread->Release();
        indexThread = nullptr;
        return result;
    }
    return 0;
}

void* CFlvContainerReader::ReadIndex(void* argument) {
    auto* reader = static_cast<CFlvContainerReader*>(argument);
    Console::SystemLog(5, "CFlvContainerReader::ReadIndex: thread started\n");
    const int result = reader->ReadIndex();
    Console::SystemLog(5, "CFlvContainerReader::ReadIndex: thread exiting with result: %d\n", result);
    return CThread::ConvertResultToThreadResult(result);
}

int CFlvContainerReader::ReadIndex() {
    int result = 0;
    for (;;) {
        CFlvTag* read = nullptr;
        if ((result = ReadTag(read)) < 0 || read == nullptr) break;
        RObject<CFlvTag> tag(read);
        if (tag->GetTagType() == CFlvTag::VideoTagType && videoReader != nullptr)
            result = videoReader->AddTag(static_cast<CFlvVideoTag*>(read));
        else if (tag->GetTagType() == CFlvTag::AudioTagType && audioReader != nullptr)
            result = audioReader->AddTag(static_cast<CFlvAudioTag*>(read));
        if (result < 0) break;
    }
    if (videoReader != nullptr) {
        videoReader->AddTag(nullptr);
        videoReader->AddSample(nullptr);
    }
    if (audioReader != nullptr) {
        audioReader->AddTag(nullptr);
        audioReader->AddSample(nullptr);
    }
    CAutoLock lock(this);
    indexResult = result;
    return result;
}

void CFlvContainerReader::StopIndexThread() {
    if (indexThread == nullptr) return;
    SetReady(false);
    indexThread->Join();
    indexThread->Release();
    indexThread = nullptr;
}

int CFlvContainerReader::EndIndex() {
    int result = SetReady(false);
    if (result < 0) return result;
    StopIndexThread();
    if (videoReader != nullptr && (result = videoReader->EndIndex()) < 0) return result;
    if (audioReader != nullptr && (result = audioReader->EndIndex()) < 0) return result;
    ReleaseReference(tagReader);
    tagReader = nullptr;
    return 0;
}

} // namespace Orvelle::Kiv
