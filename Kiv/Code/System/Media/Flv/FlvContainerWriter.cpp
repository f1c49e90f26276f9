#include "Media/Flv/FlvContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/Audio/AudioFormat.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Flv/FlvMedia.h"
#include "Media/Flv/FlvScriptData.h"
#include "Media/Flv/FlvWriter.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Video/VideoFormat.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool flvWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CFlvContainerWriter>(ComponentKind::ContainerWriter);

// A copy of the bytes a reference holds in memory, or null when it holds none.
CByteArray* CopyFlvPayload(CMediaSampleDataReference* reference) {
    CLockedDataReference locked(reference);
    const int length = locked.GetLength();
    if (length < 0 || (length > 0 && locked.GetData() == nullptr)) return nullptr;
    return new CByteArray(locked.GetData(), length);
}

// The tag's payload is the whole buffer.
void SetFlvPayload(CFlvMediaTag* tag, CByteArray* bytes) {
    tag->SetBuffer(bytes);
    tag->SetLength(bytes != nullptr ? bytes->length : 0);
}

// AAC as the format prescribes: SoundRate 3 and stereo whatever the stream is.
void SetFlvAacHeader(CFlvAudioTag* tag, uint8_t packetType) {
    tag->SetSoundFormat(CFlvAudioTag::Aac);
    tag->SetAacPacketType(packetType);
    tag->SetSoundRate(CFlvAudioTag::Rate44100);
    tag->SetSoundSize(CFlvAudioTag::Size16Bit);
    tag->SetSoundType(CFlvAudioTag::Stereo);
}

// The AudioSpecificConfig bytes the properties carry, with a reference; null without.
CByteArray* FlvAudioSpecificConfig(CAudioProperties* properties) {
    RObject<CDecoderSpecificProperties> specific(properties->GetExtension<CDecoderSpecificProperties>());
    CByteArray* bytes = nullptr;
    if (specific != nullptr && specific->GetDecoderSpecificInfo(bytes) >= 0 && bytes != nullptr) return bytes;
    ReleaseReference(bytes);
    RObject<CMpeg4AudioProperties> audio(properties->GetExtension<CMpeg4AudioProperties>());
    RObject<CMpeg4AudioSpecificConfig> config(audio != nullptr ? audio->GetAudioSpecificConfig() : nullptr);
    auto* data = dynamic_cast<CMpeg4AudioSpecificConfigData*>(config.ObjectPointer());
    if (data == nullptr || data->GetBytes().empty()) return nullptr;
    return new CByteArray(data->GetBytes().data(), static_cast<int>(data->GetBytes().size()));
}

} // namespace

// --- media writers ---

CFlvMediaWriter::CFlvMediaWriter(CFlvContainerWriter* container, CMediaProperties* properties)
    : CContainerMediaWriter(container), container(container), properties(AddReference(properties)) {}

CFlvMediaWriter::~CFlvMediaWriter() {
    ReleaseReference(properties);
}

int CFlvMediaWriter::BeginIndex() {
    writtenDuration = 0;
    wroteTag = false;
    return CContainerMediaWriter::BeginIndex();
}

bool CFlvMediaWriter::TakeLead(CMediaSample* sample) {
    if (wroteTag || sample->HasDataReference()) return false;
    writtenDuration += sample->GetDuration() > 0 ? sample->GetDuration() : 0;
    return true;
}

bool CFlvMediaWriter::IsEnded() {
    CAutoLock lock(owner);
    return queue == nullptr;
}

int64_t CFlvMediaWriter::GetWrittenTime() const {
    const int64_t scale = GetTimeScale();
    return scale > 0 ? writtenDuration * 1000 / scale : 0;
}

double CFlvMediaWriter::GetWrittenSeconds() const {
    const int64_t scale = GetTimeScale();
    return scale > 0 ? static_cast<double>(writtenDuration) / static_cast<double>(scale) : 0;
}

int CFlvMediaWriter::WriteSamples(long long& clock, bool& done) {
    for (;;) {
        const int result = WriteSample();
        if (result < 0) return result;
        if (IsEnded()) break;
        // Stopped without an end marker: nothing more will come.
        if (!tookSample && !container->IsReady()) break;
        done = false;
        if (GetWrittenTime() >= clock) break;
    }
    const int64_t time = GetWrittenTime();
    if (time > clock) clock = time;
    return 0;
}

CFlvVideoWriter::CFlvVideoWriter(CFlvContainerWriter* container, CVideoProperties* properties)
    : CFlvMediaWriter(container, properties), videoProperties(AddReference(properties)) {}

CFlvVideoWriter::~CFlvVideoWriter() {
    ReleaseReference(videoProperties);
}

CVideoProperties* CFlvVideoWriter::GetProperties() const {
    return AddReference(videoProperties);
}

int64_t CFlvVideoWriter::GetTimeScale() const {
    return videoProperties->GetTimeScale();
}

int CFlvVideoWriter::BeginIndex() {
    int result = CFlvMediaWriter::BeginIndex();
    if (result < 0) return result;
    shownLate = 0;
    if (videoProperties->GetFormat() != FourCharCode("avc1")) {
        Console::SystemLog(1, "CFlvVideoWriter::BeginIndex: unsupported format\n");
        return RESULT_NOT_SUPPORTED;
    }
    // Time stamps are counted in the time scale.
    if (videoProperties->GetTimeScale() <= 0) {
        Console::SystemLog(1, "CFlvVideoWriter::BeginIndex: no time scale\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    RObject<CMpeg4AvcProperties> avc(videoProperties->GetExtension<CMpeg4AvcProperties>());
    if (avc == nullptr) return RESULT_ERROR;
    CByteArray* record = nullptr;
    if ((result = avc->GetDecoderSpecificInfo(record)) < 0) return result;
    RObject<CByteArray> held(record);
    RObject<CFlvVideoTag> tag(new CFlvVideoTag());
    tag->SetPictureType(CFlvVideoTag::KeyFrame);
    tag->SetVideoFormat(CFlvVideoTag::Avc);
    tag->SetAvcPacketType(CFlvVideoTag::AvcSequenceHeader);
    tag->SetCompositionOffset(0);
    tag->SetTimeStamp(0);
    SetFlvPayload(tag, held);
    return container->WriteTag(tag);
}

int CFlvVideoWriter::WriteSample() {
    tookSample = false;
    CMediaSample* taken = nullptr;
    int result = GetSample(taken);
    if (result < 0) return result;
    if (taken == nullptr) return 0;
    tookSample = true;
    RObject<CVideoSample> sample(static_cast<CVideoSample*>(taken));
    if (TakeLead(sample)) return 0;
    if (!wroteTag) {
        // The first picture is shown at its decode time plus its offset: that
        // much of a late start needs no later time stamps.
        shownLate = std::clamp<int64_t>(sample->GetCompositionOffset(), 0, writtenDuration);
    }
    const int64_t scale = GetTimeScale();
    RObject<CFlvVideoTag> tag(new CFlvVideoTag());
    tag->SetTimeStamp(static_cast<int>((writtenDuration - shownLate) * 1000 / scale));
    tag->SetCompositionOffset(static_cast<int>(int64_t{sample->GetCompositionOffset()} * 1000 / scale));
    const int pictureType = sample->GetPictureType();
    tag->SetPictureType(pictureType == 1 || pictureType == 2 ? CFlvVideoTag::InterFrame
                                                             : CFlvVideoTag::KeyFrame);

    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr || !reference->IsType(FourCharCode("mdr "))) return RESULT_ERROR;
    const unsigned canonical = VideoFormat::GetCanonicalFormat(videoProperties->GetFormat());
    if (canonical != FourCharCode("avc1") && canonical != FourCharCode("h264")) return RESULT_NOT_SUPPORTED;
    tag->SetVideoFormat(CFlvVideoTag::Avc);
    tag->SetAvcPacketType(CFlvVideoTag::AvcNalUnits);
    RObject<CMpeg4AvcProperties> avc(videoProperties->GetExtension<CMpeg4AvcProperties>());
    auto* unit = dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer());
    if (avc == nullptr || unit == nullptr) return RESULT_ERROR;
    RObject<CMpeg4AvcDecoderConfiguration> configuration(avc->GetDecoderConfiguration());
    RObject<CMemoryDataReference> converted;
    if ((result = unit->ToDataReference(FourCharCode("avc1"), configuration, false, false, *&converted)) < 0)
        return result;
    RObject<CByteArray> bytes(CopyFlvPayload(converted));
    if (bytes == nullptr) return RESULT_ERROR;
    SetFlvPayload(tag, bytes);
    if ((result = container->WriteTag(tag)) < 0) return result;
    wroteTag = true;
    writtenDuration += sample->GetDuration();
    return 0;
}

int CFlvVideoWriter::CheckSample(CVideoSample* sample) {
    // The end marker.
    if (sample == nullptr) return 0;
    if (!handedPicture && !sample->HasDataReference()) return 0;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr || !reference->IsType(FourCharCode("mdr ")) ||
        dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer()) == nullptr) {
        // Refused here, before any tag of it: the write thread could only
        // fail on it later and leave a file without pictures.
        Console::SystemLog(1, "CFlvContainerWriter::WriteVideoSample: H.264 must come as access units "
                              "with length-prefixed NAL units\n");
        return RESULT_NOT_SUPPORTED;
    }
    handedPicture = true;
    return 0;
}

CFlvAudioWriter::CFlvAudioWriter(CFlvContainerWriter* container, CAudioProperties* properties)
    : CFlvMediaWriter(container, properties), audioProperties(AddReference(properties)) {}

CFlvAudioWriter::~CFlvAudioWriter() {
    ReleaseReference(audioProperties);
}

CAudioProperties* CFlvAudioWriter::GetProperties() const {
    return AddReference(audioProperties);
}

int64_t CFlvAudioWriter::GetTimeScale() const {
    return audioProperties->GetSampleRate();
}

int CFlvAudioWriter::BeginIndex() {
    int result = CFlvMediaWriter::BeginIndex();
    if (result < 0) return result;
    if (AudioFormat::GetCanonicalFormat(audioProperties->GetFormat()) != FourCharCode("mp4a")) {
        Console::SystemLog(1, "CFlvAudioWriter::BeginIndex: unsupported format\n");
        return RESULT_NOT_SUPPORTED;
    }
    // Time stamps are counted in sample frames.
    if (audioProperties->GetSampleRate() <= 0) {
        Console::SystemLog(1, "CFlvAudioWriter::BeginIndex: no sample rate\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    RObject<CByteArray> config(FlvAudioSpecificConfig(audioProperties));
    if (config == nullptr) return RESULT_ERROR;
    RObject<CFlvAudioTag> tag(new CFlvAudioTag());
    SetFlvAacHeader(tag, CFlvAudioTag::AacSequenceHeader);
    tag->SetTimeStamp(0);
    SetFlvPayload(tag, config);
    return container->WriteTag(tag);
}

int CFlvAudioWriter::WriteSample() {
    tookSample = false;
    CMediaSample* taken = nullptr;
    int result = GetSample(taken);
    if (result < 0) return result;
    if (taken == nullptr) return 0;
    tookSample = true;
    RObject<CAudioSample> sample(static_cast<CAudioSample*>(taken));
    if (TakeLead(sample)) return 0;
    RObject<CFlvAudioTag> tag(new CFlvAudioTag());
    tag->SetTimeStamp(static_cast<int>(writtenDuration * 1000 / GetTimeScale()));
    if (AudioFormat::GetCanonicalFormat(audioProperties->GetFormat()) != FourCharCode("mp4a"))
        return RESULT_NOT_SUPPORTED;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    if (reference == nullptr) return RESULT_ERROR;
    SetFlvAacHeader(tag, CFlvAudioTag::AacRaw);
    RObject<CByteArray> bytes(CopyFlvPayload(reference));
    if (bytes == nullptr) return RESULT_ERROR;
    SetFlvPayload(tag, bytes);
    if ((result = container->WriteTag(tag)) < 0) return result;
    wroteTag = true;
    writtenDuration += sample->GetDuration();
    return 0;
}

// --- container writer ---

CFlvContainerWriter::CFlvContainerWriter() : CContainerWriter(ComponentID) {}

CFlvContainerWriter::~CFlvContainerWriter() {
    // The thread uses this object: it must be gone first.
    StopWriteThread();
    ReleaseReference(videoWriter);
    ReleaseReference(audioWriter);
    ReleaseReference(tagWriter);
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
    }
}

int CFlvContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CFlvContainerWriter>(name);
}

int CFlvContainerWriter::GetVideoMediaCount() {
    return videoWriter != nullptr ? 1 : 0;
}

int CFlvContainerWriter::GetAudioMediaCount() {
    return audioWriter != nullptr ? 1 : 0;
}

CVideoProperties* CFlvContainerWriter::GetVideoProperties(int index) {
    return index == 0 && videoWriter != nullptr ? videoWriter->GetProperties() : nullptr;
}

CAudioProperties* CFlvContainerWriter::GetAudioProperties(int index) {
    return index == 0 && audioWriter != nullptr ? audioWriter->GetProperties() : nullptr;
}

int CFlvContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (videoWriter != nullptr) return RESULT_ARRAY_FULL;
    videoWriter = new CFlvVideoWriter(this, properties);
    return 0;
}

int CFlvContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (audioWriter != nullptr) return RESULT_ARRAY_FULL;
    audioWriter = new CFlvAudioWriter(this, properties);
    return 0;
}

bool CFlvContainerWriter::IsVideoReady(int) {
    return videoWriter != nullptr && videoWriter->IsReady();
}

bool CFlvContainerWriter::IsAudioReady(int) {
    return audioWriter != nullptr && audioWriter->IsReady();
}

int CFlvContainerWriter::WriteVideoSample(int, CVideoSample* sample) {
    if (videoWriter == nullptr) return RESULT_ERROR;
    const int result = videoWriter->CheckSample(sample);
    if (result < 0) return result;
    return videoWriter->AddSample(sample);
}

int CFlvContainerWriter::WriteAudioSample(int, CAudioSample* sample) {
    if (audioWriter == nullptr) return RESULT_ERROR;
    return audioWriter->AddSample(sample);
}

int CFlvContainerWriter::WriteTag(CFlvTag* tag) {
    if (tagWriter == nullptr || stream == nullptr) return 0;
    CAutoLock lock(stream);
    // A live output only goes forward; it is always at the next tag.
    int result = seekable ? stream->Seek(nextTagPosition, CStream::Begin) : 0;
    if (result < 0) return result;
    if ((result = tagWriter->WriteTag(stream, tag)) < 0) return result;
    nextTagPosition += tag->GetSize() + 4;
    return 0;
}

int CFlvContainerWriter::NewMetaData(bool withDuration, double duration, CFlvScriptDataTag*& tag) {
    tag = nullptr;
    RObject<CFlvScriptDataTag> metadata(new CFlvScriptDataTag("onMetaData"));
    int result = 0;
    if (withDuration && (result = metadata->AddArgument("duration", duration)) < 0) return result;
    if (videoWriter != nullptr) {
        RObject<CVideoProperties> video(videoWriter->GetProperties());
        const int64_t frameDuration = video->GetFrameDuration();
        // An unknown frame rate is written as 0.
        const double frameRate = frameDuration > 0 ? static_cast<double>(video->GetTimeScale()) /
                                                         static_cast<double>(frameDuration)
                                                   : 0;
        if ((result = metadata->AddArgument("width", video->GetWidth())) < 0 ||
            (result = metadata->AddArgument("height", video->GetHeight())) < 0 ||
            (result = metadata->AddArgument("framerate", frameRate)) < 0)
            return result;
    }
    if (audioWriter != nullptr) {
        RObject<CAudioProperties> audio(audioWriter->GetProperties());
        if ((result = metadata->AddArgument("audiosamplerate", audio->GetSampleRate())) < 0) return result;
    }
    tag = metadata.SafeAcquire();
    return 0;
}

int CFlvContainerWriter::WriteDuration() {
    if (!seekable || stream == nullptr || metadataPosition < 0) return 0;
    double seconds = 0;
    if (videoWriter != nullptr) seconds = videoWriter->GetWrittenSeconds();
    if (audioWriter != nullptr && audioWriter->GetWrittenSeconds() > seconds)
        seconds = audioWriter->GetWrittenSeconds();
    CFlvScriptDataTag* made = nullptr;
    int result = NewMetaData(true, seconds, made);
    RObject<CFlvScriptDataTag> metadata(made);
    if (result < 0) return result;
    CAutoLock lock(stream);
    // The same arguments with another number: the tag keeps its size and
    // goes back over the one written at the start.
    if ((result = stream->Seek(metadataPosition, CStream::Begin)) < 0) return result;
    RObject<CFlvWriter> rewriter(new CFlvWriter());
    if ((result = rewriter->WriteTag(stream, metadata)) < 0) return result;
    return stream->Seek(nextTagPosition, CStream::Begin);
}

int CFlvContainerWriter::BeginIndex() {
    if (writeThread != nullptr) return RESULT_BAD_ORDER_ERROR;
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    if (result < 0) return result;
    ReleaseReference(stream);
    stream = opened;
    ReleaseReference(tagWriter);
    tagWriter = new CFlvWriter();
    RObject<CFlvHeader> header(new CFlvHeader());
    header->SetContainsVideo(videoWriter != nullptr);
    header->SetContainsAudio(audioWriter != nullptr);
    {
        CAutoLock lock(stream);
        if ((result = tagWriter->WriteHeader(stream, header)) < 0) return result;
    }

    // A file gets its duration when the recording ends; a live output keeps
    // the form without one.
    int64_t here = 0;
    seekable = stream->CanSeek() && stream->Seek(0, CStream::Current, &here) >= 0;
    RObject<CFlvScriptDataTag> metadata;
    {
        CFlvScriptDataTag* made = nullptr;
        if ((result = NewMetaData(seekable, 0, made)) < 0) return result;
        metadata = made;
    }
    {
        CAutoLock lock(stream);
        metadataPosition = stream->GetPosition();
        if ((result = tagWriter->WriteTag(stream, metadata)) < 0) return result;
        nextTagPosition = stream->GetPosition();
    }

    if (videoWriter != nullptr && (result = videoWriter->BeginIndex()) < 0) return result;
    if (audioWriter != nullptr && (result = audioWriter->BeginIndex()) < 0) return result;

    SetReady(true);
    writeThread = new CThread(&CFlvContainerWriter::WriteIndex);
    if ((result = writeThread->Start(this)) < 0) {
        writeThread->Release();
        writeThread = nullptr;
        return result;
    }
    return 0;
}

void* CFlvContainerWriter::WriteIndex(void* argument) {
    auto* writer = static_cast<CFlvContainerWriter*>(argument);
    Console::SystemLog(5, "CFlvContainerWriter::WriteIndex: thread started\n");
    const int result = writer->WriteIndex();
    // A client blocked on a full queue would otherwise wait for a thread
    // that is gone.
    if (result < 0) writer->SetReady(false);
    Console::SystemLog(5, "CFlvContainerWriter::WriteIndex: thread exiting with result: %d\n", result);
    return CThread::ConvertResultToThreadResult(result);
}

int CFlvContainerWriter::WriteIndex() {
    long long clock = 0;
    bool done = false;
    while (!done) {
        done = true;
        int result = 0;
        if (videoWriter != nullptr && (result = videoWriter->WriteSamples(clock, done)) < 0) return result;
        if (audioWriter != nullptr && (result = audioWriter->WriteSamples(clock, done)) < 0) return result;
    }
    return 0;
}

int CFlvContainerWriter::StopWriteThread() {
    if (writeThread == nullptr) return 0;
    SetReady(false);
    writeThread->Join();
    const int result = CThread::ConvertThreadResultToResult(writeThread->GetResult());
    writeThread->Release();
    writeThread = nullptr;
    return result;
}

int CFlvContainerWriter::EndIndex() {
    int result = SetReady(false);
    if (result < 0) return result;
    if (writeThread != nullptr) {
        writeThread->Join();
        result = CThread::ConvertThreadResultToResult(writeThread->GetResult());
        if (result < 0) return result;
        writeThread->Release();
        writeThread = nullptr;
    }
    if (videoWriter != nullptr && (result = videoWriter->EndIndex()) < 0) return result;
    if (audioWriter != nullptr && (result = audioWriter->EndIndex()) < 0) return result;
    if ((result = WriteDuration()) < 0) return result;
    ReleaseReference(tagWriter);
    tagWriter = nullptr;
    if (stream != nullptr) {
        int flushed = stream->Flush();
        const int closed = stream->Close();
        stream->Release();
        stream = nullptr;
        if (flushed < 0) return flushed;
        if (closed < 0) return closed;
    }
    return 0;
}

} // namespace Orvelle::Kiv
