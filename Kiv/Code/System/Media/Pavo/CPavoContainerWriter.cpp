#include "Media/Pavo/CPavoContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CString.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderSpecificProperties.h"
#include "Media/CLockedDataReference.h"
#include "Media/CMediaSampleQueue.h"
#include "Media/CMetadata.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/Metadata/CTimeCodeMetadata.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Pavo/CPavoFrame.h"
#include "Media/Pavo/CPavoParameter.h"
#include "Media/Pavo/CPavoTrack.h"
#include "Media/Pavo/CPavoWriter.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <cmath>
#include <vector>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool pavoWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CPavoContainerWriter>(ComponentKind::ContainerWriter);

uint32_t PavoFileVideoFormat(uint32_t format) {
    switch (format) {
    case FourCharCode("dvpp"):
        return FourCharCode("dvcp");
    case FourCharCode("dvcp"):
        return FourCharCode("dvp_");
    case FourCharCode("dvpn"):
        return FourCharCode("dvcn");
    case FourCharCode("dvc "):
        return FourCharCode("dvn_");
    default:
        return format;
    }
}

uint32_t PavoFileAudioFormat(uint32_t format) {
    switch (format) {
    case FourCharCode("twos"):
        return FourCharCode("p16S");
    case FourCharCode("sowt"):
        return FourCharCode("p16s");
    case FourCharCode("in24"):
        return FourCharCode("p24S");
    case FourCharCode("42ni"):
        return FourCharCode("p24s");
    default:
        return format;
    }
}

// Every entry of a property bag, in its order.
template <typename Add> int ForEachPavoProperty(const IProperties* bag, Add add) {
    const int count = bag->GetPropertyCount();
    for (int i = 0; i < count; i++) {
        RObject<CString> name(bag->GetPropertyName(i));
        if (name == nullptr) continue;
        RObject<CByteArray> value(bag->GetProperty(static_cast<CString*>(name)));
        RObject<CPavoParameter> parameter(new CPavoParameter(name->GetChars(), value));
        const int result = add(parameter.ObjectPointer());
        if (result < 0) return result;
    }
    return 0;
}

// A parameter set as stored: a count of 1 (big-endian), then the set.
CByteArray* PavoParameterSet(CByteArray* set) {
    const int length = set != nullptr ? set->length : 0;
    auto* stored = new CByteArray(4 + length);
    unsigned char* data = stored->GetData();
    data[0] = data[1] = data[2] = 0;
    data[3] = 1;
    for (int i = 0; i < length; i++)
        data[4 + i] = set->GetData(i);
    return stored;
}

// A copy of the sample's bytes (the caller's reference); null when the
// sample says it has bytes that are not in memory.
CByteArray* PavoPayload(CMediaSample* sample) {
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    const int length = locked->GetLength();
    if (length < 0 || (length > 0 && locked->GetData() == nullptr)) return nullptr;
    return new CByteArray(locked->GetData(), length);
}

// The AVC decoder configuration record among the properties' decoder-specific
// bytes (the caller's reference); null when there is none that parses.
CMpeg4AvcDecoderConfiguration* PavoAvcRecord(CMediaProperties* properties) {
    RObject<CDecoderSpecificProperties> specific(properties->GetExtension<CDecoderSpecificProperties>());
    CByteArray* bytes = nullptr;
    if (specific == nullptr || specific->GetDecoderSpecificInfo(bytes) < 0) return nullptr;
    RObject<CByteArray> held(bytes);
    if (held == nullptr || held->length == 0) return nullptr;
    RObject<CMpeg4AvcDecoderConfiguration> record(new CMpeg4AvcDecoderConfiguration());
    if (record->Read(held) < 0) return nullptr;
    return record.SafeAcquire();
}

} // namespace

// --- media writers ---

CPavoMediaWriter::CPavoMediaWriter(CPavoContainerWriter* container, CMediaProperties* properties)
    : CObject(0), container(container), properties(AddReference(properties)) {}

CPavoMediaWriter::~CPavoMediaWriter() {
    ReleaseReference(queue);
    ReleaseReference(properties);
    ReleaseReference(track);
}

CPavoTrack* CPavoMediaWriter::GetTrack() const {
    return AddReference(track);
}

int CPavoMediaWriter::AddTrack(CPavoTrack* made) {
    ReleaseReference(track);
    track = AddReference(made);
    RObject<CDecoderSpecificProperties> specific(properties->GetExtension<CDecoderSpecificProperties>());
    int result = 0;
    if (specific != nullptr) {
        CByteArray* bytes = nullptr;
        if ((result = specific->GetDecoderSpecificInfo(bytes)) < 0) return result;
        RObject<CByteArray> held(bytes);
        if (held != nullptr) {
            RObject<CPavoParameter> parameter(new CPavoParameter("decoderSpecific", held));
            track->AddParameter(parameter);
        }
    }
    return 0;
}

bool CPavoMediaWriter::CanTakeSample() const {
    return queue != nullptr && !queue->IsFull();
}

void CPavoMediaWriter::DropQueue() {
    ReleaseReference(queue);
    queue = nullptr;
}

int CPavoMediaWriter::EnqueueSample(CMediaSample* sample) {
    for (;;) {
        if (queue == nullptr) {
            Console::SystemLog(1, "CPavoMediaWriter::EnqueueSample: indexing prematurely terminated\n");
            return RESULT_ERROR;
        }
        if (!queue->IsFull()) break;
        container->Wait();
    }
    const int result = queue->Enqueue(sample);
    container->NotifyAll();
    return result < 0 ? result : 0;
}

int CPavoMediaWriter::UpdateDuration() {
    const int64_t scale = GetTimeScale();
    if (queue == nullptr || scale <= 0) return 0;
    return track->SetDuration(static_cast<double>(queue->GetTime()) / static_cast<double>(scale));
}

int CPavoMediaWriter::EndIndex() {
    CAutoLock lock(container);
    int result = 0;
    if (queue != nullptr) result = UpdateDuration();
    DropQueue();
    container->NotifyAll();
    return result;
}

int CPavoMediaWriter::WriteSample(double& time, bool& done) {
    if (queue == nullptr) return 0;
    while (queue->IsEmpty()) {
        // Writing was stopped without an end marker: the medium ends with what it has.
        if (!container->IsReady()) {
            const int result = UpdateDuration();
            DropQueue();
            container->NotifyAll();
            return result;
        }
        container->Wait();
    }
    const int64_t start = queue->GetTime();
    RObject<CMediaSample> sample(queue->Dequeue());
    container->NotifyAll();
    const int64_t scale = GetTimeScale();
    time = static_cast<double>(queue->GetTime()) / static_cast<double>(scale);
    if (sample == nullptr) {
        const int result = UpdateDuration();
        DropQueue();
        container->NotifyAll();
        return result;
    }
    done = false;
    return WriteTakenSample(start, sample);
}

int CPavoMediaWriter::WriteSamples(double& time, bool& allDone) {
    CAutoLock lock(container);
    double frameTime = 0;
    bool done = true;
    do {
        done = true;
        const int result = WriteSample(frameTime, done);
        if (result < 0) return result;
    } while (!done && frameTime < time);
    if (frameTime > time) time = frameTime;
    if (!done) allDone = false;
    return 0;
}

CPavoVideoWriter::CPavoVideoWriter(CPavoContainerWriter* container, CVideoProperties* properties)
    : CPavoMediaWriter(container, properties), video(properties) {}

CPavoVideoWriter::~CPavoVideoWriter() {
    ReleaseReference(avcConfiguration);
}

CVideoProperties* CPavoVideoWriter::GetProperties() const {
    return AddReference(video);
}

int64_t CPavoVideoWriter::GetTimeScale() const {
    return video->GetTimeScale();
}

int CPavoVideoWriter::BeginIndex() {
    const int64_t scale = video->GetTimeScale();
    const int64_t frameDuration = video->GetFrameDuration();
    // Frame times are counted in the time scale.
    if (scale <= 0 || frameDuration <= 0) {
        Console::SystemLog(1, "CPavoVideoWriter::BeginIndex: no frame rate\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    Rational<int> aspect = video->GetPixelAspectRatio();
    if (aspect.numerator == 0 || aspect.denominator == 0) aspect = Rational<int>(1, 1);
    CPavoVideoTrack::FieldOrder order = CPavoVideoTrack::Progressive;
    if (video->GetFieldOrder() == 3)
        order = CPavoVideoTrack::LowerFieldFirst;
    else if (video->GetFieldOrder() == 2)
        order = CPavoVideoTrack::UpperFieldFirst;
    RObject<CPavoVideoTrack> made(
        new CPavoVideoTrack(PavoFileVideoFormat(video->GetFormat()), video->GetWidth(), video->GetHeight(),
                            static_cast<float>(aspect.numerator), static_cast<float>(aspect.denominator),
                            static_cast<double>(scale) / static_cast<double>(frameDuration), order));
    made->SetDuration(static_cast<double>(video->GetDuration()) / static_cast<double>(scale));
    int result = AddTrack(made);
    if (result < 0) return result;

    if (video->GetFormat() == FourCharCode("avc1")) {
        RObject<CMpeg4AvcProperties> avc(video->GetExtension<CMpeg4AvcProperties>());
        RObject<CMpeg4AvcDecoderConfiguration> configuration(avc != nullptr ? avc->GetDecoderConfiguration()
                                                                            : nullptr);
        // Readers that keep the configuration as its record's bytes: the record parsed.
        if (configuration == nullptr) configuration = PavoAvcRecord(video);
        if (configuration == nullptr) {
            // The samples still go out as they are; a reader must find the sets in them.
            Console::SystemLog(2, "CPavoVideoWriter::BeginIndex: no AVC decoder configuration\n");
        } else {
            ReleaseReference(avcConfiguration);
            avcConfiguration = configuration.SafeAcquire();
            const unsigned char size = static_cast<unsigned char>(configuration->GetNalUnitLengthSize());
            RObject<CByteArray> lengthSize(new CByteArray(&size, 1));
            RObject<CPavoParameter> parameter(new CPavoParameter("b264Size", lengthSize));
            track->AddParameter(parameter);
            if (configuration->GetSequenceParameterSetCount() > 0) {
                CByteArray* set = nullptr;
                if ((result = configuration->GetSequenceParameterSet(0, set)) < 0) return result;
                RObject<CByteArray> held(set);
                RObject<CByteArray> stored(PavoParameterSet(held));
                parameter = new CPavoParameter("h264SequenceParameterSet", stored);
                track->AddParameter(parameter);
            }
            if (configuration->GetPictureParameterSetCount() > 0) {
                CByteArray* set = nullptr;
                if ((result = configuration->GetPictureParameterSet(0, set)) < 0) return result;
                RObject<CByteArray> held(set);
                RObject<CByteArray> stored(PavoParameterSet(held));
                parameter = new CPavoParameter("h264PictureParameterSet", stored);
                track->AddParameter(parameter);
            }
        }
    }
    if ((result = ForEachPavoProperty(video, [&](CPavoParameter* p) { return track->AddParameter(p); })) < 0)
        return result;
    if ((result = container->AddTrack(track)) < 0) return result;
    CAutoLock lock(container);
    ReleaseReference(queue);
    queue = new CMediaSampleQueue(container->GetQueueSize() > 0 ? container->GetQueueSize() : 1);
    return 0;
}

int CPavoVideoWriter::WriteTakenSample(int64_t start, CMediaSample* sample) {
    return WriteSample(start, static_cast<CVideoSample*>(sample));
}

int CPavoVideoWriter::GetPayload(CVideoSample* sample, CByteArray*& out) {
    out = nullptr;
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    auto* unit = dynamic_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer());
    if (unit == nullptr || avcConfiguration == nullptr) {
        out = PavoPayload(sample);
        return out != nullptr ? 0 : RESULT_NULL_POINTER;
    }
    RObject<CMemoryDataReference> framed;
    const int result = unit->ToDataReference(FourCharCode("avc1"), avcConfiguration, false, false, *&framed);
    if (result < 0) return result;
    CLockedDataReference locked(framed);
    if (locked.GetLength() < 0 || (locked.GetLength() > 0 && locked.GetData() == nullptr))
        return RESULT_NULL_POINTER;
    out = new CByteArray(locked.GetData(), locked.GetLength());
    return 0;
}

int CPavoVideoWriter::WriteSample(int64_t start, CVideoSample* sample) {
    const double scale = static_cast<double>(video->GetTimeScale());
    CPavoVideoFrame::PictureType type = CPavoVideoFrame::Intra;
    if (sample->GetPictureType() == 2)
        type = CPavoVideoFrame::Bidirectional;
    else if (sample->GetPictureType() == 1)
        type = CPavoVideoFrame::Predicted;
    CByteArray* bytes = nullptr;
    int result = GetPayload(sample, bytes);
    RObject<CByteArray> payload(bytes);
    if (result < 0) return result;
    RObject<CPavoVideoFrame> frame(new CPavoVideoFrame(
        track, type, static_cast<double>(start + sample->GetCompositionOffset()) / scale,
        static_cast<double>(start) / scale, sample->GetDuration() / scale, payload->length));
    RObject<CByteArray> atom(sample->GetAtom());
    if (atom != nullptr) {
        RObject<CPavoParameter> parameter(new CPavoParameter("atom", atom));
        frame->AddParameter(parameter);
    }
    RObject<CMetadata> metadata(sample->GetMetadata());
    RObject<CMetadataElement> element(metadata != nullptr ? metadata->GetElement(FourCharCode("vtc1"))
                                                          : nullptr);
    if (auto* timeCode = dynamic_cast<CTimeCodeMetadata*>(element.ObjectPointer())) {
        uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
        timeCode->GetTimeCode(hours, minutes, seconds, frames);
        const int64_t frameDuration = video->GetFrameDuration();
        const int perSecond = static_cast<int>(std::trunc(scale / static_cast<double>(frameDuration) + 0.5));
        CTimeCode code(video->GetTimeScale(), frameDuration, perSecond, (frames & 0x40) != 0);
        const CTimeCode::TimeCodeTime digits = {
            CTimeCode::DecimalToBinary(hours & 0x3F), CTimeCode::DecimalToBinary(minutes & 0x7F),
            CTimeCode::DecimalToBinary(seconds & 0x7F), CTimeCode::DecimalToBinary(frames & 0x3F)};
        code.FromTime(&digits);
        frame->SetTimeCode(code);
    }
    if ((result = ForEachPavoProperty(sample, [&](CPavoParameter* p) { return frame->AddParameter(p); })) < 0)
        return result;
    frame->SetBuffer(payload);
    return container->WriteFrame(frame);
}

CPavoAudioWriter::CPavoAudioWriter(CPavoContainerWriter* container, CAudioProperties* properties)
    : CPavoMediaWriter(container, properties), audio(properties) {}

CAudioProperties* CPavoAudioWriter::GetProperties() const {
    return AddReference(audio);
}

int64_t CPavoAudioWriter::GetTimeScale() const {
    return audio->GetSampleRate();
}

int CPavoAudioWriter::BeginIndex() {
    if (audio->GetSampleRate() <= 0) {
        Console::SystemLog(1, "CPavoAudioWriter::BeginIndex: no sample rate\n");
        return RESULT_ARGUMENT_OUT_OF_RANGE;
    }
    const int channels = audio->GetChannels();
    // Without channels there is no sample to measure: 0.
    const int bytesPerSample = channels > 0 ? audio->GetBytesPerPacket() / channels : 0;
    RObject<CPavoAudioTrack> made(new CPavoAudioTrack(PavoFileAudioFormat(audio->GetFormat()), channels,
                                                      audio->GetBitsPerSample(), bytesPerSample,
                                                      static_cast<double>(audio->GetSampleRate())));
    int result = AddTrack(made);
    if (result < 0) return result;
    if ((result = ForEachPavoProperty(audio, [&](CPavoParameter* p) { return track->AddParameter(p); })) < 0)
        return result;
    if ((result = container->AddTrack(track)) < 0) return result;
    CAutoLock lock(container);
    ReleaseReference(queue);
    queue = new CMediaSampleQueue(container->GetQueueSize() > 0 ? container->GetQueueSize() : 1);
    return 0;
}

int CPavoAudioWriter::WriteTakenSample(int64_t start, CMediaSample* sample) {
    return WriteSample(start, static_cast<CAudioSample*>(sample));
}

int CPavoAudioWriter::WriteSample(int64_t start, CAudioSample* sample) {
    const double scale = static_cast<double>(audio->GetSampleRate());
    RObject<CByteArray> payload(PavoPayload(sample));
    if (payload == nullptr) return RESULT_NULL_POINTER;
    const double time = static_cast<double>(start) / scale;
    RObject<CPavoAudioFrame> frame(new CPavoAudioFrame(track, sample->GetPackets(), sample->GetFrames(), time,
                                                       time, sample->GetDuration() / scale, payload->length));
    frame->SetBuffer(payload);
    return container->WriteFrame(frame);
}

// --- container writer ---

CPavoContainerWriter::CPavoContainerWriter() : CContainerWriter(ComponentID) {}

CPavoContainerWriter::~CPavoContainerWriter() {
    // Whatever was queued reaches the file, and the thread is gone before its objects.
    EndIndex();
    StopWriteThread();
    ReleaseReference(videoWriter);
    for (CPavoAudioWriter*& writer : audioWriters)
        ReleaseReference(writer);
    ReleaseReference(fileWriter);
    ReleaseReference(stream);
}

int CPavoContainerWriter::Register(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CPavoContainerWriter>(name);
}

int ContainerWriterInventory::AddPavoContainerWriter(const char* name) {
    return CPavoContainerWriter::Register(name);
}

int CPavoContainerWriter::GetVideoMediaCount() {
    return videoWriter != nullptr ? 1 : 0;
}

CVideoProperties* CPavoContainerWriter::GetVideoProperties(int index) {
    return index == 0 && videoWriter != nullptr ? videoWriter->GetProperties() : nullptr;
}

int CPavoContainerWriter::GetAudioMediaCount() {
    return audioWriterCount;
}

CAudioProperties* CPavoContainerWriter::GetAudioProperties(int index) {
    if (index < 0 || index >= audioWriterCount) return nullptr;
    return audioWriters[index]->GetProperties();
}

int CPavoContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (videoWriter != nullptr) return RESULT_ARRAY_FULL;
    videoWriter = new CPavoVideoWriter(this, properties);
    return 0;
}

int CPavoContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (audioWriterCount >= MaximumAudioMedia) return RESULT_ARRAY_FULL;
    CAutoLock lock(this);
    audioWriters[audioWriterCount++] = new CPavoAudioWriter(this, properties);
    return 0;
}

bool CPavoContainerWriter::IsVideoReady(int index) {
    if (videoWriter == nullptr || index != 0) return false;
    CAutoLock lock(this);
    return videoWriter->CanTakeSample();
}

bool CPavoContainerWriter::IsAudioReady(int index) {
    if (index < 0 || index >= audioWriterCount) return false;
    CAutoLock lock(this);
    return audioWriters[index]->CanTakeSample();
}

bool CPavoContainerWriter::WaitForMedia(int milliseconds) {
    CAutoLock lock(this);
    auto anyReady = [&] {
        if (videoWriter != nullptr && videoWriter->CanTakeSample()) return true;
        for (int i = 0; i < audioWriterCount; i++)
            if (audioWriters[i]->CanTakeSample()) return true;
        return false;
    };
    if (anyReady()) return true;
    Wait(milliseconds);
    return anyReady();
}

int CPavoContainerWriter::WriteVideoSample(int index, CVideoSample* sample) {
    if (videoWriter == nullptr || index != 0) return RESULT_ERROR;
    CAutoLock lock(this);
    if (threadEnded && threadResult < 0) return threadResult;
    return videoWriter->EnqueueSample(sample);
}

int CPavoContainerWriter::WriteAudioSample(int index, CAudioSample* sample) {
    if (index < 0 || index >= audioWriterCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    CAutoLock lock(this);
    return audioWriters[index]->EnqueueSample(sample);
}

int CPavoContainerWriter::AddTrack(CPavoTrack* track) {
    if (fileWriter == nullptr) return RESULT_BAD_ORDER_ERROR;
    return fileWriter->AddTrack(track);
}

int CPavoContainerWriter::WriteFrame(CPavoFrame* frame) {
    if (stream == nullptr || fileWriter == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(stream);
    int result = stream->Seek(nextFramePosition, CStream::Begin);
    if (result < 0) return result;
    if ((result = fileWriter->WriteFrame(stream, frame)) < 0) return result;
    const int64_t position = stream->GetPosition();
    if (position < 0) return static_cast<int>(position);
    nextFramePosition = position;
    return 0;
}

int CPavoContainerWriter::BeginIndex() {
    if (writerThread != nullptr || stream != nullptr) return RESULT_BAD_ORDER_ERROR;
    int result = OpenStream(stream);
    if (result < 0) return result;
    int32_t version = 3;
    if ((result = GetProperty(ContainerProperty::PavoVersion, version)) < 0) return result;
    ReleaseReference(fileWriter);
    fileWriter = new CPavoWriter(version);
    if ((result = ForEachPavoProperty(this, [&](CPavoParameter* p) { return fileWriter->AddParameter(p); })) <
        0)
        return result;
    if (videoWriter != nullptr && (result = videoWriter->BeginIndex()) < 0) return result;
    for (int i = 0; i < audioWriterCount; i++)
        if ((result = audioWriters[i]->BeginIndex()) < 0) return result;
    {
        CAutoLock lock(stream);
        if ((result = fileWriter->WriteHeader(stream)) < 0) return result;
        nextFramePosition = stream->GetPosition();
    }
    if (nextFramePosition < 0) return static_cast<int>(nextFramePosition);
    {
        CAutoLock lock(this);
        threadEnded = false;
        threadResult = 0;
    }
    if ((result = SetReady(true)) < 0) return result;
    auto* started = new CThread(&CPavoContainerWriter::WriteIndex);
    if ((result = started->Start(this)) < 0) {
        started->Release();
        return result;
    }
    writerThread = started;
    return 0;
}

void* CPavoContainerWriter::WriteIndex(void* argument) {
    return CThread::ConvertResultToThreadResult(static_cast<CPavoContainerWriter*>(argument)->WriteIndex());
}

int CPavoContainerWriter::WriteIndex() {
    Console::SystemLog(5, "CPavoContainerWriter::WriteIndex: thread started\n");
    double time = 0;
    int result = 0;
    bool allDone = false;
    while (!allDone && result >= 0) {
        allDone = true;
        if (videoWriter != nullptr) result = videoWriter->WriteSamples(time, allDone);
        for (int i = 0; result >= 0 && i < audioWriterCount; i++)
            result = audioWriters[i]->WriteSamples(time, allDone);
    }
    {
        CAutoLock lock(this);
        threadEnded = true;
        threadResult = result;
        // Nothing takes samples any more: clients waiting on a full queue must not wait for ever.
        if (result < 0) DropQueues();
        NotifyAll();
    }
    Console::SystemLog(5, "CPavoContainerWriter::WriteIndex: thread exiting with result: %d\n", result);
    return result;
}

void CPavoContainerWriter::DropQueues() {
    if (videoWriter != nullptr) videoWriter->DropQueue();
    for (int i = 0; i < audioWriterCount; i++)
        audioWriters[i]->DropQueue();
}

void CPavoContainerWriter::StopWriteThread() {
    if (writerThread == nullptr) return;
    SetReady(false);
    writerThread->Join();
    writerThread->Release();
    writerThread = nullptr;
}

int CPavoContainerWriter::EndIndex() {
    if (stream == nullptr) return 0;
    // Media the client did not end are ended with what they have queued,
    // rather than leaving this call waiting for samples that never come.
    SetReady(false);
    int first = 0;
    if (writerThread != nullptr) {
        writerThread->Join();
        writerThread->Release();
        writerThread = nullptr;
        CAutoLock lock(this);
        first = threadResult;
    }
    int result = 0;
    if (videoWriter != nullptr && (result = videoWriter->EndIndex()) < 0 && first >= 0) first = result;
    for (int i = 0; i < audioWriterCount; i++)
        if ((result = audioWriters[i]->EndIndex()) < 0 && first >= 0) first = result;
    if (first >= 0 && fileWriter != nullptr && fileWriter->GetVersion() >= 3) {
        // Again over the first header, now with the final durations.
        CAutoLock lock(stream);
        if ((result = stream->Seek(0, CStream::Begin)) < 0)
            first = result;
        else if (stream->GetPosition() == 0 && (result = fileWriter->WriteHeader(stream)) < 0)
            first = result;
    }
    ReleaseReference(fileWriter);
    fileWriter = nullptr;
    const int flushed = stream->Flush();
    const int closed = stream->Close();
    stream->Release();
    stream = nullptr;
    if (first < 0) return first;
    if (flushed < 0) return flushed;
    return closed < 0 ? closed : 0;
}

} // namespace Orvelle::Kiv
