#include "Media/Mpeg2/Mpeg2TransportMediaReader.h"

#include "CGenericQueue.h"
#include "CList.h"
#include "CMemoryStream.h"
#include "CBinaryWriter.h"
#include "CString.h"
#include "CQueueEnumerator.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/CVideoProperties.h"
#include "Media/Mpeg2/CMpegVideoProperties.h"
#include "Media/Container/CContainerContext.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/PropertyKeys.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Dvb/DvbSubtitleProperties.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Orvelle::Kiv {

CMpeg2TransportMediaReader::CMpeg2TransportMediaReader(CMpeg2TransportContainerReader* container,
                                                       CMpeg2ProgramMapElement* element,
                                                       CMpeg2TransportStream* transport,
                                                       CMpeg2ElementaryStream* parser)
    : CContainerMediaReader(container), container(container), element(AddReference(element)),
      pid(element != nullptr ? element->GetPacketIdentifier() : 0x1FFF), transport(AddReference(transport)),
      parser(AddReference(parser)), elementary(new CGenericQueue<CMpeg2MediaSample>(ElementaryQueueSize)) {}

CMpeg2TransportMediaReader::~CMpeg2TransportMediaReader() {
    elementary->Release();
    ReleaseReference(formatSample);
    ReleaseReference(parser);
    ReleaseReference(transport);
    ReleaseReference(element);
}

int CMpeg2TransportMediaReader::AddTransportPacket(CMpeg2TransportPacket* packet) {
    if (transport == nullptr || parser == nullptr) return RESULT_OK;
    int result = transport->Assemble(packet);
    if (result < 0) return result;
    // Most packets complete no PES packet and make no sample: the walks below are for the others.
    if (transport->GetElementaryPacketCount() > 0) {
        transport->ResetElementaryPackets();
        while (transport->NextElementaryPacket()) {
            RObject<CMpeg2ElementaryPacket> pes(transport->GetElementaryPacket());
            if ((result = parser->AssemblePacket(pes)) < 0) {
                transport->ClearElementaryPackets();
                return result;
            }
        }
        transport->ClearElementaryPackets();
    }
    if (parser->GetSampleCount() > 0) {
        parser->ResetSamples();
        while (parser->NextSample()) {
            RObject<CMpeg2MediaSample> sample(parser->GetSample());
            // The end marker only says the parser is flushed.
            if (sample == nullptr) continue;
            if ((result = AddElementarySample(sample)) < 0) {
                parser->ClearSamples();
                return result;
            }
        }
        parser->ClearSamples();
    }
    // The end of the file: what a batch still holds goes out.
    if (packet == nullptr && queue != nullptr && DrainsInBatches()) return Drain();
    return RESULT_OK;
}

int CMpeg2TransportMediaReader::AddElementarySample(CMpeg2MediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (formatSample == nullptr) {
        if (!sample->IsReference()) return RESULT_OK;
        formatSample = AddReference(sample);
    }
    if (elementary->GetCount() >= ElementaryQueueSize) return RESULT_ARRAY_FULL;
    const int result = elementary->Enqueue(sample);
    if (result < 0) return result;
    // Before the medium indexes, samples only gather.
    if (queue == nullptr) return RESULT_OK;
    if (DrainsInBatches() && elementary->GetCount() < DrainBatch) return RESULT_OK;
    return Drain();
}

int CMpeg2TransportMediaReader::Drain() {
    const char* name = IsVideo() ? "CMpeg2TransportVideoReader" : "CMpeg2TransportAudioReader";
    // The samples are made first and queued together: the consumer, held off
    // by the monitor meanwhile, takes them in one wake-up.
    std::vector<RObject<CMediaSample>> made;
    auto add = [&](CMediaSample* sample) {
        if (!DrainsInBatches()) return AddSample(sample);
        made.emplace_back(AddReference(sample));
        return RESULT_OK;
    };
    const int result = MakeSamples(name, add);
    if (made.empty()) return result;
    CAutoLock lock(owner);
    for (auto& sample : made) {
        const int added = AddSample(sample);
        if (added < 0) return added;
    }
    return result;
}

template <typename Add> int CMpeg2TransportMediaReader::MakeSamples(const char* name, Add add) {
    while (elementary->GetCount() > 0) {
        if (startOffset > 0) {
            Console::SystemLog(4, "%s::AddElementarySample: discontinuity: %lld@%lld\n", name,
                               static_cast<long long>(startOffset), static_cast<long long>(timeScale));
            RObject<CMediaSample> gap(MakeGap(startOffset));
            gaps.Delivered(startOffset);
            startOffset = 0;
            const int result = add(gap);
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
        const int64_t gap = gaps.Before(next->GetPresentationTimestamp(), next->GetDecodingTimestamp(),
                                        offset, sample->GetDuration());
        if (gap > 0) {
            Console::SystemLog(4, "%s::AddElementarySample: discontinuity: %lld@%lld\n", name,
                               static_cast<long long>(gap), static_cast<long long>(timeScale));
            RObject<CMediaSample> empty(MakeGap(gap));
            if ((result = add(empty)) < 0) return result;
            gaps.Delivered(gap);
        }
        RObject<CMpegPacketizedContainerDataReference> reference(new CMpegPacketizedContainerDataReference(
            next->GetPosition(), next->GetLength(), next->GetOffset()));
        if ((result = sample->SetDataReference(reference)) < 0) return result;
        if ((result = add(sample)) < 0) return result;
        gaps.Delivered(sample->GetDuration());
    }
    return RESULT_OK;
}

int CMpeg2TransportMediaReader::BeginMedia() {
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    if (formatSample == nullptr) {
        // The container drops such a medium before it indexes; nothing to describe.
        Console::SystemLog(1, "%s::BeginIndex: no reference sample\n",
                           IsVideo() ? "CMpeg2TransportVideoReader" : "CMpeg2TransportAudioReader");
        return RESULT_BAD_ORDER_ERROR;
    }
    timeScale = 0;
    if ((result = Describe(timeScale)) < 0) return result;
    if (timeScale <= 0) return RESULT_FORMAT_ERROR;
    const long long earliest = GetReferenceTimestamp();
    const long long reference = container->GetReferencePresentationTimestamp();
    // The medium lasts from the reference to the end of its last PES packet:
    // the PCR runs ahead of the presentation by what the decoder buffers,
    // and not by the same amount at both ends.
    int64_t duration = container->GetClockDuration() * timeScale / 27000000;
    if (reference != LLONG_MAX) {
        int64_t frame = GetFrameDuration();
        CMediaSample* made = nullptr;
        if (!IsVideo() && MakeSample(formatSample, made) >= 0 && made != nullptr) frame = made->GetDuration();
        ReleaseReference(made);
        const int64_t span = container->GetPresentationSpan(GetPacketIdentifier(), reference, timeScale,
                                                            IsVideo(), frame, formatSample->GetLength());
        if (span > 0) duration = span;
    }
    SetDuration(duration);
    gaps.Begin(timeScale, duration);
    // Both are 33-bit counts: a start across the counter's wrap is a small step, not 2^33.
    startOffset = earliest == LLONG_MAX || reference == LLONG_MAX
                      ? 0
                      : CMpeg2MediaSample::SubtractTimestamp(earliest, reference) * timeScale / 90000;
    return RESULT_OK;
}

long long CMpeg2TransportMediaReader::GetReferenceTimestamp() const {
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

int CMpeg2TransportMediaReader::GetElementaryCount() const {
    return elementary->GetCount();
}

CMpeg2ProgramMapElement* CMpeg2TransportMediaReader::GetElement() const {
    return AddReference(element);
}

CMpeg2TransportStream* CMpeg2TransportMediaReader::GetTransportStream() const {
    return AddReference(transport);
}

CMpeg2ElementaryStream* CMpeg2TransportMediaReader::GetParser() const {
    return AddReference(parser);
}

CMpeg2MediaSample* CMpeg2TransportMediaReader::GetFormatSample() const {
    return AddReference(formatSample);
}

// ---- video

CMpeg2TransportVideoReader::~CMpeg2TransportVideoReader() {
    ReleaseReference(properties);
}

CVideoProperties* CMpeg2TransportVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg2TransportVideoReader::BeginIndex() {
    ReleaseReference(properties);
    properties = new CVideoProperties();
    return BeginMedia();
}

int CMpeg2TransportVideoReader::Describe(int64_t& timeScale) {
    RObject<CMpeg2MediaSample> first(GetFormatSample());
    int result = CMpegContainerReader::SetProperties(properties, first, GetElementaryQueue());
    if (result < 0) return result;
    RObject<CMpeg2ProgramMapElement> element(GetElement());
    if ((result = CMpegContainerReader::SetProperties(properties, element)) < 0) return result;
    timeScale = properties->GetTimeScale();
    return RESULT_OK;
}

int CMpeg2TransportVideoReader::MakeSample(CMpeg2MediaSample* source, CMediaSample*& out) {
    RObject<CVideoSample> sample(new CVideoSample(0, 0, 0));
    int result = CMpegContainerReader::SetSample(sample, properties, source);
    if (result == RESULT_ERROR && source->IsType(FourCharCode("mpgv"))) {
        // A picture numbered as one its group of pictures already had: the
        // group's header was lost with the pictures after it (a cut, a
        // dropped signal). The numbering starts again at this picture.
        RObject<CMpeg2VideoProperties> state(properties->GetExtension<CMpeg2VideoProperties>());
        if (state != nullptr) {
            Console::SystemLog(
                3, "CMpeg2TransportVideoReader::AddElementarySample: picture numbering restarted\n");
            state->ResetTemporalReferences();
            RObject<CVideoSample> again(new CVideoSample(0, 0, 0));
            if ((result = CMpegContainerReader::SetSample(again, properties, source)) >= 0) sample = again;
        }
    }
    if (result < 0) return result;
    out = sample.SafeAcquire();
    return RESULT_OK;
}

int64_t CMpeg2TransportVideoReader::GetFrameDuration() const {
    return properties != nullptr ? properties->GetFrameDuration() : 0;
}

CMediaSample* CMpeg2TransportVideoReader::MakeGap(int64_t duration) {
    return new CVideoSample(0, static_cast<int>(duration), 0);
}

void CMpeg2TransportVideoReader::SetDuration(int64_t duration) {
    properties->SetDuration(duration);
}

// ---- audio

CMpeg2TransportAudioReader::~CMpeg2TransportAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CMpeg2TransportAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg2TransportAudioReader::BeginIndex() {
    ReleaseReference(properties);
    properties = new CAudioProperties();
    return BeginMedia();
}

int CMpeg2TransportAudioReader::Describe(int64_t& timeScale) {
    RObject<CMpeg2MediaSample> first(GetFormatSample());
    CMpeg2MediaSample* sample = first.ObjectPointer();
    int result = RESULT_NOT_SUPPORTED;
    if (first->IsType(FourCharCode("mpga")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2AudioSample*>(sample));
    else if (first->IsType(FourCharCode("ac-3")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2Ac3Sample*>(sample));
    else if (first->IsType(FourCharCode("ec-3")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2Ec3Sample*>(sample));
    else if (first->IsType(FourCharCode("ADTS")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2AacSample*>(sample));
    else if (first->IsType(FourCharCode("LOAS")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2AacLoasSample*>(sample));
    else if (first->IsType(FourCharCode("bpcm")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2BluRayPcmSample*>(sample));
    else if (first->IsType(FourCharCode("vpcm")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2VelaPcmSample*>(sample));
    else if (first->IsType(FourCharCode("302m")))
        result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg2Aes3Sample*>(sample));
    if (result < 0) return result;
    RObject<CMpeg2ProgramMapElement> element(GetElement());
    if ((result = CMpegContainerReader::SetProperties(properties, element)) < 0) return result;
    timeScale = properties->GetSampleRate();
    return RESULT_OK;
}

int CMpeg2TransportAudioReader::MakeSample(CMpeg2MediaSample* source, CMediaSample*& out) {
    if (source->IsType(FourCharCode("mpga")))
        out = new CAudioSample(1, properties->GetFramesPerPacket());
    else if (source->IsType(FourCharCode("ac-3")))
        out = new CAudioSample(1, 1536);
    else if (source->IsType(FourCharCode("ec-3")))
        // An E-AC-3 frame holds 1, 2, 3 or 6 blocks of 256 samples.
        out = new CAudioSample(1, static_cast<CMpeg2AudioFrameSample*>(source)->GetFrameSamples());
    else if (source->IsType(FourCharCode("ADTS")) || source->IsType(FourCharCode("LOAS")))
        out = new CAudioSample(1, 1024);
    else if (source->IsType(FourCharCode("bpcm")) || source->IsType(FourCharCode("302m")) ||
             source->IsType(FourCharCode("vpcm")))
        out = new CAudioSample(static_cast<CMpeg2AudioFrameSample*>(source)->GetFrameSamples(), 1);
    else
        return RESULT_NOT_SUPPORTED;
    return RESULT_OK;
}

CMediaSample* CMpeg2TransportAudioReader::MakeGap(int64_t duration) {
    return new CAudioSample(1, static_cast<int>(duration));
}

void CMpeg2TransportAudioReader::SetDuration(int64_t duration) {
    properties->SetDuration(duration);
}

// ---- subtitles

CMpeg2TransportSubtitleReader::CMpeg2TransportSubtitleReader(CMpeg2TransportContainerReader* container,
                                                             CMpeg2ProgramMapElement* element,
                                                             CMpeg2TransportStream* transport,
                                                             CMpeg2ElementaryStream* parser,
                                                             CMpeg2DvbSubtitleStreamDescriptor* entry)
    : CMpeg2TransportMediaReader(container, element, transport, parser), entry(AddReference(entry)),
      owner(container) {}

CMpeg2TransportSubtitleReader::~CMpeg2TransportSubtitleReader() {
    ReleaseReference(pending);
    ReleaseReference(properties);
    ReleaseReference(entry);
}

CSubtitleProperties* CMpeg2TransportSubtitleReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg2TransportSubtitleReader::AddElementarySample(CMpeg2MediaSample* sample) {
    if (entry == nullptr) return RESULT_OK;
    return CMpeg2TransportMediaReader::AddElementarySample(sample);
}

int CMpeg2TransportSubtitleReader::Drain() {
    CGenericQueue<CMpeg2MediaSample>* queued = GetElementaryQueue();
    const long long reference = GetContainer()->GetReferencePresentationTimestamp();
    while (queued->GetCount() > 0) {
        RObject<CMpeg2MediaSample> next(queued->Dequeue());
        if (next == nullptr) continue;
        CMediaSample* made = nullptr;
        int result = MakeSample(next, made);
        RObject<CSubtitleSample> sample(static_cast<CSubtitleSample*>(made));
        if (result < 0) return result;
        RObject<CMpegPacketizedContainerDataReference> data(new CMpegPacketizedContainerDataReference(
            next->GetPosition(), next->GetLength(), next->GetOffset()));
        if ((result = sample->SetDataReference(data)) < 0) return result;
        const long long arrival = TakeArrival(next->GetPosition());
        if (pending != nullptr) {
            long long duration = CMpeg2MediaSample::SubtractTimestamp(sample->GetTime(), pending->GetTime());
            // A display set timed at or before the one it follows (ffmpeg
            // times the set that clears a subtitle so) is shown when it
            // arrives: the subtitle before it lasts until then.
            if (duration <= 0 && arrival >= 0) {
                const long long late = CMpeg2MediaSample::SubtractTimestamp(arrival, pending->GetTime());
                if (late > 0) {
                    sample->SetTime(arrival);
                    duration = late;
                }
            }
            pending->SetDuration(static_cast<int>(duration > 0 ? duration : 0));
            RObject<CSubtitleSample> done(pending);
            pending = nullptr;
            if ((result = AddSample(done)) < 0) return result;
            pending = sample.SafeAcquire();
            continue;
        }
        const long long d =
            reference == LLONG_MAX ? 0 : CMpeg2MediaSample::SubtractTimestamp(sample->GetTime(), reference);
        if (d != 0)
            Console::SystemLog(
                4, "CMpeg2TransportSubtitleReader::AddElementarySample: discontinuity: %lld@90000\n", d);
        if (d < 0) continue;
        if (d > 0) {
            RObject<CMediaSample> gap(MakeGap(d));
            gap->SetTime(reference);
            if ((result = AddSample(gap)) < 0) return result;
        }
        pending = sample.SafeAcquire();
    }
    return RESULT_OK;
}

void CMpeg2TransportSubtitleReader::AddArrival(long long position, long long clock) {
    if (entry == nullptr) return;
    arrivals.emplace_back(position, clock);
}

long long CMpeg2TransportSubtitleReader::TakeArrival(long long position) {
    // Samples come in file order: arrivals before this one were of packets
    // the parser dropped.
    long long clock = -1;
    size_t used = 0;
    while (used < arrivals.size() && arrivals[used].first <= position) {
        if (arrivals[used].first == position) clock = arrivals[used].second;
        ++used;
    }
    arrivals.erase(arrivals.begin(), arrivals.begin() + static_cast<long>(used));
    return clock < 0 ? -1 : clock & 0x1FFFFFFFFLL;
}

int CMpeg2TransportSubtitleReader::EndSamples() {
    if (entry == nullptr) return RESULT_OK;
    int result = RESULT_OK;
    if (queue != nullptr && (result = Drain()) < 0) return result;
    if (pending == nullptr) return RESULT_OK;
    const long long reference = GetContainer()->GetReferencePresentationTimestamp();
    const long long end = reference == LLONG_MAX ? -1 : reference + properties->GetDuration();
    long long duration =
        end < 0 ? 0 : CMpeg2MediaSample::SubtractTimestamp(end & 0x1FFFFFFFFLL, pending->GetTime());
    if (duration <= 0) duration = 90000;
    pending->SetDuration(static_cast<int>(duration));
    RObject<CSubtitleSample> last(pending);
    pending = nullptr;
    return AddSample(last);
}

int CMpeg2TransportSubtitleReader::BeginIndex() {
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CSubtitleProperties();
    properties->SetTimeScale(90000);
    int64_t unused = 0;
    if ((result = Describe(unused)) < 0) return result;
    SetDuration(owner->GetClockDuration() * 90000 / 27000000);
    RObject<CMpeg2ProgramMapElement> element(GetElement());
    return properties->SetProperty(MediaProperty::Mpeg2TransportStreamPid, element->GetPacketIdentifier());
}

int CMpeg2TransportSubtitleReader::Describe(int64_t& timeScale) {
    timeScale = 90000;
    if (entry != nullptr) {
        int result = properties->SetFormat(FourCharCode("dvbs"));
        if (result < 0) return result;
        if ((result = properties->SetLanguage(entry->GetLanguage())) < 0) return result;
        RObject<CDvbSubtitleProperties> pages(
            new CDvbSubtitleProperties(entry->GetCompositionPage(), entry->GetAncillaryPage()));
        return properties->AddExtension(pages);
    }
    int result = properties->SetFormat(FourCharCode("ETV1"));
    if (result < 0) return result;
    RObject<CContainerContext> context(owner->GetContext());
    RObject<CString> path(context != nullptr ? context->GetCurrentFilePath() : nullptr);
    if (path != nullptr && (result = properties->SetProperty("file_path", path.ObjectPointer())) < 0)
        return result;
    // The element's descriptors as on the wire: the element written whole,
    // less its five bytes of type, PID and length.
    RObject<CMpeg2ProgramMapElement> element(GetElement());
    RObject<CMemoryStream> stream(new CMemoryStream());
    RObject<CBinaryWriter> writer(new CBinaryWriter(stream, CBinary::BigEndian));
    if ((result = element->Write(writer)) < 0) return result;
    const int length = static_cast<int>(stream->GetLength()) - 5;
    RObject<CByteArray> descriptors(new CByteArray(stream->GetData() + 5, length > 0 ? length : 0));
    return properties->SetProperty("descriptors", descriptors.ObjectPointer());
}

int CMpeg2TransportSubtitleReader::MakeSample(CMpeg2MediaSample* source, CMediaSample*& out) {
    if (!source->IsType(FourCharCode("dvbs"))) return RESULT_NOT_SUPPORTED;
    CSubtitleSample* sample = new CSubtitleSample(0);
    sample->SetTime(source->GetPresentationTimestamp());
    out = sample;
    return RESULT_OK;
}

CMediaSample* CMpeg2TransportSubtitleReader::MakeGap(int64_t duration) {
    return new CSubtitleSample(static_cast<int>(duration));
}

void CMpeg2TransportSubtitleReader::SetDuration(int64_t duration) {
    properties->SetDuration(duration);
}

} // namespace Orvelle::Kiv
