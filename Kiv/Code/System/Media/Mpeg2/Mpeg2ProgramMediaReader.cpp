#include "Media/Mpeg2/Mpeg2ProgramMediaReader.h"

#include "CGenericQueue.h"
#include "CList.h"
#include "CQueueEnumerator.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/CMpegVideoProperties.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

CMpeg2ProgramMediaReader::CMpeg2ProgramMediaReader(CContainerReader* reader, CMpeg2ElementaryStreamMap* entry,
                                                   CMpeg2ElementaryStream* parser)
    : CContainerMediaReader(reader), entry(AddReference(entry)), parser(AddReference(parser)),
      elementary(new CGenericQueue<CMpeg2MediaSample>(ElementaryQueueSize)) {}

CMpeg2ProgramMediaReader::~CMpeg2ProgramMediaReader() {
    elementary->Release();
    ReleaseReference(firstReference);
    ReleaseReference(parser);
    ReleaseReference(entry);
}

int CMpeg2ProgramMediaReader::AddElementaryPacket(CMpeg2ElementaryPacket* packet) {
    if (parser == nullptr) return RESULT_OK;
    int result = parser->AssemblePacket(packet);
    if (result < 0) return result;
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg2MediaSample> sample(parser->GetSample());
        if (sample == nullptr) continue;
        if ((result = AddElementarySample(sample)) < 0) return result;
    }
    parser->ClearSamples();
    // The end of the file: samples gathered before indexing began (a short
    // file's, flushed then) go out even when the flush gives no more.
    if (packet == nullptr && queue != nullptr) return Drain();
    return RESULT_OK;
}

int CMpeg2ProgramMediaReader::AddElementarySample(CMpeg2MediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (firstReference == nullptr) {
        if (!sample->IsReference()) return RESULT_OK;
        firstReference = AddReference(sample);
    }
    if (elementary->GetCount() >= ElementaryQueueSize) return RESULT_ARRAY_FULL;
    const int result = elementary->Enqueue(sample);
    if (result < 0) return result;
    // Before the medium indexes, samples only gather.
    if (queue == nullptr) return RESULT_OK;
    return Drain();
}

int CMpeg2ProgramMediaReader::Drain() {
    const char* name = IsVideo() ? "CMpeg2ProgramVideoReader" : "CMpeg2ProgramAudioReader";
    while (elementary->GetCount() > 0) {
        if (startOffset > 0) {
            Console::SystemLog(4, "%s::AddElementarySample: discontinuity: %lld@%lld\n", name,
                               static_cast<long long>(startOffset), static_cast<long long>(timeScale));
            RObject<CMediaSample> gap(MakeGap(startOffset));
            gaps.Delivered(startOffset);
            startOffset = 0;
            const int result = AddSample(gap);
            if (result < 0) return result;
        }
        RObject<CMpeg2MediaSample> next(elementary->Dequeue());
        if (next == nullptr) continue;
        CMediaSample* made = nullptr;
        int result = MakeSample(next, made);
        RObject<CMediaSample> sample(made);
        if (result < 0) return result;
        if (startOffset < 0 && !IsVideo()) {
            Console::SystemLog(4, "%s::AddElementarySample: discontinuity: %lld@%lld\n", name,
                               static_cast<long long>(startOffset), static_cast<long long>(timeScale));
            startOffset += sample->GetDuration();
            continue;
        }
        const int offset =
            IsVideo() ? static_cast<CVideoSample*>(sample.ObjectPointer())->GetCompositionOffset() : 0;
        // DVD LPCM is laid end to end: its stamps mark the first of its small frames that starts in
        // the packet, and writers run them behind the samples and then a packet ahead.
        const int64_t gap = next->IsType(FourCharCode("dpcm"))
                                ? 0
                                : gaps.Before(next->GetPresentationTimestamp(), next->GetDecodingTimestamp(),
                                              offset, sample->GetDuration());
        if (gap > 0) {
            // Frames missing from the file (a cut): their time stays, as an empty sample.
            Console::SystemLog(4, "%s::AddElementarySample: discontinuity: %lld@%lld\n", name,
                               static_cast<long long>(gap), static_cast<long long>(timeScale));
            RObject<CMediaSample> empty(MakeGap(gap));
            if ((result = AddSample(empty)) < 0) return result;
            gaps.Delivered(gap);
        }
        RObject<CMpegPacketizedContainerDataReference> reference(new CMpegPacketizedContainerDataReference(
            next->GetPosition(), next->GetLength(), next->GetOffset()));
        if ((result = sample->SetDataReference(reference)) < 0) return result;
        if ((result = AddSample(sample)) < 0) return result;
        gaps.Delivered(sample->GetDuration());
    }
    return RESULT_OK;
}

int CMpeg2ProgramMediaReader::BeginMedia(CMpeg2ProgramContainerReader* container) {
    if (container == nullptr) return RESULT_ARGUMENT_NULL;
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    if (firstReference == nullptr) {
        // Without a sample a decoder can start at there is nothing to describe.
        Console::SystemLog(1, "%s::BeginIndex: no reference sample\n",
                           IsVideo() ? "CMpeg2ProgramVideoReader" : "CMpeg2ProgramAudioReader");
        return RESULT_BAD_ORDER_ERROR;
    }
    timeScale = 0;
    if ((result = Describe(timeScale)) < 0) return result;
    if (timeScale <= 0) return RESULT_FORMAT_ERROR;
    // The medium lasts from the reference to the end of its last PES packet,
    // not over the span of the system clock, which runs ahead of the
    // presentation by what the decoder buffers.
    int64_t duration = container->GetSystemClockDuration() * timeScale / 27000000;
    const long long reference = container->GetReferencePresentationTimestamp();
    if (reference != LLONG_MAX && parser != nullptr) {
        int64_t frame = GetFrameDuration();
        CMediaSample* made = nullptr;
        if (!IsVideo() && MakeSample(firstReference, made) >= 0 && made != nullptr)
            frame = made->GetDuration();
        ReleaseReference(made);
        const int64_t span =
            container->GetPresentationEnd(parser->GetStreamIdentifier(), parser->GetSubstreamIdentifier())
                .Span(reference, timeScale, IsVideo(), frame, firstReference->GetLength());
        if (span > 0) duration = span;
    }
    SetDuration(duration);
    gaps.Begin(timeScale, duration);
    const long long earliest = GetReferenceTimestamp();
    startOffset =
        earliest == LLONG_MAX
            ? 0
            : CMpeg2MediaSample::SubtractTimestamp(earliest, container->GetReferencePresentationTimestamp()) *
                  timeScale / 90000;
    return RESULT_OK;
}

long long CMpeg2ProgramMediaReader::GetReferenceTimestamp() const {
    long long earliest = LLONG_MAX;
    RObject<CQueueEnumerator<CMpeg2MediaSample>> samples(elementary->GetEnumerator());
    while (samples->MoveNext()) {
        RObject<CMpeg2MediaSample> sample(samples->GetCurrent());
        if (sample == nullptr) continue;
        const long long pts = sample->GetPresentationTimestamp();
        if (pts < 0) continue;
        if (earliest == LLONG_MAX || CMpeg2MediaSample::SubtractTimestamp(pts, earliest) <= 0) earliest = pts;
    }
    return earliest;
}

int CMpeg2ProgramMediaReader::GetElementaryCount() const {
    return elementary->GetCount();
}

CMpeg2ElementaryStreamMap* CMpeg2ProgramMediaReader::GetEntry() const {
    return AddReference(entry);
}

CMpeg2ElementaryStream* CMpeg2ProgramMediaReader::GetParser() const {
    return AddReference(parser);
}

CMpeg2MediaSample* CMpeg2ProgramMediaReader::GetFirstReferenceSample() const {
    return AddReference(firstReference);
}

// ---- video

CMpeg2ProgramVideoReader::~CMpeg2ProgramVideoReader() {
    ReleaseReference(properties);
}

CVideoProperties* CMpeg2ProgramVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg2ProgramVideoReader::BeginIndex(CMpeg2ProgramContainerReader* container) {
    ReleaseReference(properties);
    properties = new CVideoProperties();
    return BeginMedia(container);
}

int CMpeg2ProgramVideoReader::Describe(int64_t& timeScale) {
    RObject<CMpeg2MediaSample> first(GetFirstReferenceSample());
    int result = CMpegContainerReader::SetProperties(properties, first, GetElementaryQueue());
    if (result < 0) return result;
    timeScale = properties->GetTimeScale();
    return RESULT_OK;
}

int CMpeg2ProgramVideoReader::MakeSample(CMpeg2MediaSample* source, CMediaSample*& out) {
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    int result = CMpegContainerReader::SetSample(sample, properties, source);
    if (result == RESULT_ERROR && source->IsType(FourCharCode("mpgv"))) {
        // A picture numbered as one its group of pictures already had: the
        // group's header was cut away with the pictures after it. The
        // numbering starts again at this picture.
        RObject<CMpeg2VideoProperties> state(properties->GetExtension<CMpeg2VideoProperties>());
        if (state != nullptr) {
            Console::SystemLog(
                3, "CMpeg2ProgramVideoReader::AddElementarySample: picture numbering restarted\n");
            state->ResetTemporalReferences();
            RObject<CVideoSample> again(new CVideoSample(0, 0, 0));
            if ((result = CMpegContainerReader::SetSample(again, properties, source)) >= 0) sample = again;
        }
    }
    if (result < 0) return result;
    out = sample.SafeAcquire();
    return RESULT_OK;
}

CMediaSample* CMpeg2ProgramVideoReader::MakeGap(int64_t duration) {
    return new CVideoSample(0, static_cast<int>(duration), 0);
}

int64_t CMpeg2ProgramVideoReader::GetFrameDuration() const {
    return properties != nullptr ? properties->GetFrameDuration() : 0;
}

void CMpeg2ProgramVideoReader::SetDuration(int64_t duration) {
    properties->SetDuration(duration);
}

// ---- audio

CMpeg2ProgramAudioReader::~CMpeg2ProgramAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CMpeg2ProgramAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg2ProgramAudioReader::BeginIndex(CMpeg2ProgramContainerReader* container) {
    ReleaseReference(properties);
    properties = new CAudioProperties();
    return BeginMedia(container);
}

int CMpeg2ProgramAudioReader::Describe(int64_t& timeScale) {
    RObject<CMpeg2MediaSample> first(GetFirstReferenceSample());
    RObject<CMpeg2ElementaryStreamMap> entry(GetEntry());
    int result = RESULT_NOT_SUPPORTED;
    if (first->IsType(FourCharCode("mpga"))) {
        result = CMpegContainerReader::SetProperties(properties,
                                                     static_cast<CMpeg2AudioSample*>(first.ObjectPointer()));
    } else if (first->IsType(FourCharCode("ac-3"))) {
        result = CMpegContainerReader::SetProperties(properties,
                                                     static_cast<CMpeg2Ac3Sample*>(first.ObjectPointer()));
    } else if (first->IsType(FourCharCode("ADTS"))) {
        result = CMpegContainerReader::SetProperties(properties,
                                                     static_cast<CMpeg2AacSample*>(first.ObjectPointer()));
    } else if (first->IsType(FourCharCode("dpcm"))) {
        RObject<CMpeg2DvdSubstream> substream(entry->GetSubstream());
        if (substream == nullptr || !substream->IsType(FourCharCode("pcm "))) return RESULT_NOT_SUPPORTED;
        result = CMpegContainerReader::SetProperties(
            properties, static_cast<CMpeg2DvdPcmSubstream*>(substream.ObjectPointer()));
    }
    if (result < 0) return result;
    CMpeg2ProgramDescriptor* found = nullptr;
    entry->GetDescriptor(10, found);
    RObject<CMpeg2ProgramDescriptor> descriptor(found);
    if (descriptor != nullptr) {
        auto* language = static_cast<CMpeg2LanguageDescriptor*>(found);
        if (language->GetLanguageCount() > 0 &&
            (result = properties->SetLanguage(language->GetLanguage(0))) < 0)
            return result;
    }
    timeScale = properties->GetSampleRate();
    return RESULT_OK;
}

int CMpeg2ProgramAudioReader::MakeSample(CMpeg2MediaSample* source, CMediaSample*& out) {
    if (source->IsType(FourCharCode("mpga")))
        out = new CAudioSample(1, properties->GetFramesPerPacket());
    else if (source->IsType(FourCharCode("ac-3")))
        out = new CAudioSample(1, 1536);
    else if (source->IsType(FourCharCode("ADTS")))
        out = new CAudioSample(1, 1024);
    else if (source->IsType(FourCharCode("dpcm")))
        out = new CAudioSample(static_cast<CMpeg2DvdPcmSample*>(source)->GetSamples(), 1);
    else
        return RESULT_NOT_SUPPORTED;
    return RESULT_OK;
}

CMediaSample* CMpeg2ProgramAudioReader::MakeGap(int64_t duration) {
    return new CAudioSample(1, static_cast<int>(duration));
}

void CMpeg2ProgramAudioReader::SetDuration(int64_t duration) {
    properties->SetDuration(duration);
}

} // namespace Orvelle::Kiv
