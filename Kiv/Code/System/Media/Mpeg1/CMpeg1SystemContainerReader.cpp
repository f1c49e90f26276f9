#include "Media/Mpeg1/CMpeg1SystemContainerReader.h"

#include "CByteArray.h"
#include "CGenericQueue.h"
#include "CList.h"
#include "CStream.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg1/CMpeg1AudioStream.h"
#include "Media/Mpeg1/CMpeg1VideoStream.h"
#include "Media/Mpeg1/Mpeg1ElementaryStream.h"
#include "Media/Mpeg1/Mpeg1System.h"
#include "Media/Mpeg2/CMpeg2VideoAccessUnit.h"
#include "Media/Mpeg2/CMpeg2VideoDataReference.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "RObject.h"
#include "Result.h"

#include <climits>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg1SystemContainerReader>(
        ComponentKind::ContainerReader);

constexpr long long kMeasuredSpan = 810000000; // 30 s at 27 MHz
constexpr long long kWrap = 8589934592LL;      // 2^33

} // namespace

// ---------------------------------------------------------------- media readers

CMpeg1SystemMediaReader::CMpeg1SystemMediaReader(CMpeg1SystemContainerReader* container,
                                                 CMpeg1ElementaryStream* parser)
    : CContainerMediaReader(container), container(container), parser(AddReference(parser)),
      pending(new CGenericQueue<CMpeg1MediaSample>(PendingQueueSize)) {}

CMpeg1SystemMediaReader::~CMpeg1SystemMediaReader() {
    for (CMediaSample* held : batch)
        held->Release();
    pending->Release();
    ReleaseReference(firstSample);
    ReleaseReference(parser);
}

CMpeg1ElementaryStream* CMpeg1SystemMediaReader::GetParser() const {
    return AddReference(parser);
}

CMpeg1MediaSample* CMpeg1SystemMediaReader::GetFirstSample() const {
    return AddReference(firstSample);
}

int CMpeg1SystemMediaReader::AddElementaryPacket(CMpeg1ElementaryPacket* packet) {
    if (parser == nullptr) return RESULT_OK;
    int result = parser->AssemblePacket(packet);
    if (result < 0) return result;
    parser->ResetSamples();
    while (parser->NextSample()) {
        RObject<CMpeg1MediaSample> sample(parser->GetSample());
        if (sample == nullptr) continue;
        if ((result = AddElementarySample(sample)) < 0) return result;
    }
    parser->ClearSamples();
    return RESULT_OK;
}

int CMpeg1SystemMediaReader::Queue(CMpeg1MediaSample* sample) {
    if (pending->GetCount() >= PendingQueueSize) return RESULT_ARRAY_FULL;
    int result = pending->Enqueue(sample);
    if (result < 0) return result;
    if (queue == nullptr) return RESULT_OK;
    while (pending->GetCount() > 0) {
        RObject<CMpeg1MediaSample> next(pending->Dequeue());
        if (next == nullptr) continue;
        CMediaSample* made = nullptr;
        result = MakeSample(next, made);
        RObject<CMediaSample> framework(made);
        if (result < 0) return result;
        RObject<CMpegPacketizedContainerDataReference> reference(new CMpegPacketizedContainerDataReference(
            next->GetPosition(), next->GetLength(), next->GetOffset()));
        if ((result = framework->SetDataReference(reference)) < 0) return result;
        if (!SendsInBatches()) {
            if ((result = AddSample(framework)) < 0) return result;
            continue;
        }
        batch.push_back(framework.SafeAcquire());
        if (batch.size() >= Batch && (result = SendBatch()) < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg1SystemMediaReader::SendBatch() {
    if (batch.empty()) return RESULT_OK;
    std::vector<CMediaSample*> sent;
    sent.swap(batch);
    int result = RESULT_OK;
    {
        CAutoLock lock(container);
        for (CMediaSample* sample : sent)
            if (result >= 0) result = AddSample(sample);
    }
    for (CMediaSample* sample : sent)
        sample->Release();
    return result < 0 ? result : RESULT_OK;
}

int CMpeg1SystemMediaReader::AddLead(long long lead, int64_t timeScale, const char* name) {
    if (lead < 9001) return RESULT_OK;
    const long long duration = lead * timeScale / 90000;
    Console::SystemLog(4, "%s::BeginIndex: empty sample: %lld@%lld\n", name, duration,
                       static_cast<long long>(timeScale));
    RObject<CMediaSample> gap(MakeGap(duration));
    return AddSample(gap);
}

CMpeg1SystemVideoReader::~CMpeg1SystemVideoReader() {
    ReleaseReference(properties);
}

CVideoProperties* CMpeg1SystemVideoReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg1SystemVideoReader::AddElementarySample(CMpeg1MediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (firstSample == nullptr) {
        if (!sample->IsReference()) return RESULT_OK;
        firstSample = AddReference(sample);
    }
    return Queue(sample);
}

int CMpeg1SystemVideoReader::BeginIndex(long long referencePts, long long estimated) {
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CVideoProperties();
    if (firstSample == nullptr) return RESULT_BAD_ORDER_ERROR;
    result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg1VideoSample*>(firstSample),
                                                 FourCharCode("mp1v"));
    if (result < 0) return result;
    const int64_t scale = properties->GetTimeScale();
    if ((result = properties->SetDuration(scale * estimated / 27000000)) < 0) return result;
    return AddLead(firstSample->GetDecodingTimestamp() - referencePts, scale, "CMpeg1SystemVideoReader");
}

int CMpeg1SystemVideoReader::MakeSample(CMpeg1MediaSample* sample, CMediaSample*& out) {
    RObject<CVideoSample> made(new CVideoSample(0, 0, 0));
    const int result =
        CMpegContainerReader::SetSample(made, properties, static_cast<CMpeg1VideoSample*>(sample));
    if (result < 0) return result;
    out = made.SafeAcquire();
    return RESULT_OK;
}

CMediaSample* CMpeg1SystemVideoReader::MakeGap(int64_t duration) {
    return new CVideoSample(0, static_cast<int>(duration), 0);
}

CMpeg1SystemAudioReader::~CMpeg1SystemAudioReader() {
    ReleaseReference(properties);
}

CAudioProperties* CMpeg1SystemAudioReader::GetProperties() const {
    return AddReference(properties);
}

int CMpeg1SystemAudioReader::AddElementarySample(CMpeg1MediaSample* sample) {
    if (sample == nullptr) return RESULT_ARGUMENT_NULL;
    if (firstSample == nullptr) firstSample = AddReference(sample);
    return Queue(sample);
}

int CMpeg1SystemAudioReader::BeginIndex(long long referencePts, long long estimated) {
    int result = CContainerMediaReader::BeginIndex();
    if (result < 0) return result;
    ReleaseReference(properties);
    properties = new CAudioProperties();
    if (firstSample == nullptr) return RESULT_BAD_ORDER_ERROR;
    result = CMpegContainerReader::SetProperties(properties, static_cast<CMpeg1AudioSample*>(firstSample));
    if (result < 0) return result;
    const int64_t scale = properties->GetSampleRate();
    if ((result = properties->SetDuration(scale * estimated / 27000000)) < 0) return result;
    return AddLead(firstSample->GetPresentationTimestamp() - referencePts, scale, "CMpeg1SystemAudioReader");
}

int CMpeg1SystemAudioReader::MakeSample(CMpeg1MediaSample*, CMediaSample*& out) {
    out = new CAudioSample(1, properties->GetFramesPerPacket());
    return RESULT_OK;
}

CMediaSample* CMpeg1SystemAudioReader::MakeGap(int64_t duration) {
    return new CAudioSample(1, static_cast<int>(duration));
}

// ---------------------------------------------------------------- container

CMpeg1SystemContainerReader::CMpeg1SystemContainerReader()
    : CContainerReader(ComponentID), audioReaders(new CList<CMpeg1SystemAudioReader>()) {}

CMpeg1SystemContainerReader::~CMpeg1SystemContainerReader() {
    StopThread();
    audioReaders->Release();
    ReleaseReference(videoReader);
    ReleaseReference(systemHeader);
    ReleaseReference(stream);
}

void CMpeg1SystemContainerReader::StopThread() {
    if (indexThread == nullptr) return;
    SetReady(false);
    indexThread->Join();
    indexThread->Release();
    indexThread = nullptr;
}

int CMpeg1SystemContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return 0;
    for (int expected : {0, 0, 1, 0xBA})
        if (probed->ReadByte() != expected) return 0;
    const int next = probed->ReadByte();
    return next >= 0 && (next & 0xF0) == 0x20 ? 128 : 0;
}

CValueList<uint32_t>* CMpeg1SystemContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("mp1v"));
    return list;
}

CValueList<uint32_t>* CMpeg1SystemContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("mpga"));
    return list;
}

int CMpeg1SystemContainerReader::GetVideoMediaCount() {
    return videoReader != nullptr ? 1 : 0;
}

CVideoProperties* CMpeg1SystemContainerReader::GetVideoProperties(int index) {
    return index == 0 && videoReader != nullptr ? videoReader->GetProperties() : nullptr;
}

int CMpeg1SystemContainerReader::GetAudioMediaCount() {
    return audioReaders->GetCount();
}

CAudioProperties* CMpeg1SystemContainerReader::GetAudioProperties(int index) {
    RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr ? audio->GetProperties() : nullptr;
}

bool CMpeg1SystemContainerReader::IsVideoReady(int index) {
    return index == 0 && videoReader != nullptr && videoReader->IsReady();
}

bool CMpeg1SystemContainerReader::IsAudioReady(int index) {
    RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr && audio->IsReady();
}

long long CMpeg1SystemContainerReader::EarlierTimestamp(long long reference, long long candidate) {
    long long d = reference - candidate;
    if (d > 2147483647LL) d -= kWrap;
    if (d < -2147483648LL) d += kWrap;
    return d >= 0 ? candidate : reference;
}

long long CMpeg1SystemContainerReader::MeasureSpan(const long long* clockReferences, int count) {
    long long span = 0;
    for (int i = 1; i < count; ++i)
        if (clockReferences[i] > clockReferences[i - 1]) span += clockReferences[i] - clockReferences[i - 1];
    return span;
}

int CMpeg1SystemContainerReader::Measure() {
    Console::SystemLog(4, "CMpeg1SystemContainerReader::BeginIndex: measuring the SCR...\n");
    ReleaseReference(systemHeader);
    systemHeader = nullptr;
    long long span = 0;
    long long previous = -1;
    while (span < kMeasuredSpan) {
        RObject<CMpeg1CodingUnit> unit;
        // Only the pack and system headers count here: payloads are stepped over.
        const int result = CMpeg1CodingUnit::Read(stream, unit, false);
        if (result < 0) return result;
        if (unit == nullptr) break;
        if (unit->GetUnitType() == 0xBB && systemHeader == nullptr) {
            systemHeader = static_cast<CMpeg1SystemStreamSystemHeader*>(unit.SafeAcquire());
        } else if (unit->GetUnitType() == 0xBA) {
            const long long scr =
                static_cast<CMpeg1SystemStreamPackHeader*>(unit.ObjectPointer())->GetSystemClockReference();
            const long long pair[2] = {previous, scr};
            if (previous >= 0) span += MeasureSpan(pair, 2);
            previous = scr;
        }
    }
    const long long position = stream->GetPosition();
    const long long length = stream->GetLength();
    bitRate = span > 0 ? position * 216000000 / span : 0;
    estimatedDuration =
        position > 0
            ? static_cast<long long>(static_cast<double>(span) * (static_cast<double>(length) / position))
            : 0;
    Console::SystemLog(
        4, "CMpeg1SystemContainerReader::BeginIndex: estimated SCR duration %f seconds @ %lld bps\n",
        static_cast<double>(estimatedDuration) / 27000000.0, bitRate);
    return RESULT_OK;
}

int CMpeg1SystemContainerReader::SelectElementaryStreams() {
    if (systemHeader == nullptr) return RESULT_BAD_ORDER_ERROR;
    for (int i = 0; i < systemHeader->GetStreamCount(); ++i) {
        unsigned char id = 0;
        int result = systemHeader->GetStreamIdentifier(i, id);
        if (result < 0) return result;
        if ((id & 0xF0) == 0xE0) {
            if (videoReader != nullptr) continue;
            Console::SystemLog(
                4, "CMpeg1SystemContainerReader::SelectElementaryStreams: stream_id: 0x%02x (MPEG-1 Video)\n",
                id);
            RObject<CMpeg1VideoStream> parser(new CMpeg1VideoStream());
            if ((result = parser->SetStreamIdentifier(id)) < 0) return result;
            videoReader = new CMpeg1SystemVideoReader(this, parser);
        } else if ((id & 0xE0) == 0xC0) {
            Console::SystemLog(
                4, "CMpeg1SystemContainerReader::SelectElementaryStreams: stream_id: 0x%02x (MPEG Audio)\n",
                id);
            RObject<CMpeg1AudioStream> parser(new CMpeg1AudioStream());
            if ((result = parser->SetStreamIdentifier(id)) < 0) return result;
            RObject<CMpeg1SystemAudioReader> audio(new CMpeg1SystemAudioReader(this, parser));
            audioReaders->Add(audio);
        } else {
            Console::SystemLog(
                4, "CMpeg1SystemContainerReader::SelectElementaryStreams: unsupported stream_id: 0x%02x\n",
                id);
        }
    }
    return RESULT_OK;
}

int CMpeg1SystemContainerReader::AssembleElementaryStreams(CMpeg1ElementaryPacket* packet) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned char id = packet->GetStreamIdentifier();
    if (videoReader != nullptr) {
        RObject<CMpeg1ElementaryStream> parser(videoReader->GetParser());
        if (parser->GetStreamIdentifier() == id) return videoReader->AddElementaryPacket(packet);
    }
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(i));
        RObject<CMpeg1ElementaryStream> parser(audio->GetParser());
        if (parser->GetStreamIdentifier() == id) return audio->AddElementaryPacket(packet);
    }
    return RESULT_OK;
}

bool CMpeg1SystemContainerReader::HaveFirstSamples() const {
    if (videoReader != nullptr && !videoReader->HasFirstSample()) return false;
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(i));
        if (!audio->HasFirstSample()) return false;
    }
    return true;
}

int CMpeg1SystemContainerReader::AssembleReferenceSamples() {
    Console::SystemLog(4, "CMpeg1SystemContainerReader::BeginIndex: assembling reference media samples...\n");
    int result = stream->Seek(0, CStream::Begin);
    if (result < 0) return result;
    do {
        RObject<CMpeg1CodingUnit> unit;
        if ((result = CMpeg1CodingUnit::Read(stream, unit)) < 0) return result;
        if (unit == nullptr) {
            Console::SystemLog(1, "CMpeg1SystemContainerReader::BeginIndex: premature end of stream\n");
            return RESULT_END_OF_STREAM;
        }
        if (unit->IsType(FourCharCode("pesp")) ||
            dynamic_cast<CMpeg1ElementaryPacket*>(unit.ObjectPointer()) != nullptr) {
            if ((result = AssembleElementaryStreams(
                     static_cast<CMpeg1ElementaryPacket*>(unit.ObjectPointer()))) < 0)
                return result;
        }
    } while (!HaveFirstSamples());
    long long reference = LLONG_MAX;
    if (videoReader != nullptr) {
        RObject<CMpeg1MediaSample> first(videoReader->GetFirstSample());
        reference = first->GetPresentationTimestamp();
    }
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(i));
        RObject<CMpeg1MediaSample> first(audio->GetFirstSample());
        reference = EarlierTimestamp(reference, first->GetPresentationTimestamp());
    }
    referencePts = reference;
    Console::SystemLog(4, "CMpeg1SystemContainerReader::BeginIndex: reference PTS: %lld\n", referencePts);
    return RESULT_OK;
}

int CMpeg1SystemContainerReader::BeginIndex() {
    StopThread();
    ReleaseReference(videoReader);
    videoReader = nullptr;
    audioReaders->Clear();
    ReleaseReference(stream);
    stream = nullptr;
    int result = OpenStream(stream);
    if (result < 0) return result;
    if ((result = Measure()) < 0) return result;
    if ((result = SelectElementaryStreams()) < 0) return result;
    if ((result = AssembleReferenceSamples()) < 0) return result;
    if (videoReader != nullptr && (result = videoReader->BeginIndex(referencePts, estimatedDuration)) < 0)
        return result;
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(i));
        if ((result = audio->BeginIndex(referencePts, estimatedDuration)) < 0) return result;
    }
    indexPosition = stream->GetPosition();
    if ((result = SetReady(true)) < 0) return result;
    indexThread = new CThread(&CMpeg1SystemContainerReader::ReadIndex);
    result = indexThread->Start(this);
    return result < 0 ? result : RESULT_OK;
}

void* CMpeg1SystemContainerReader::ReadIndex(void* argument) {
    auto* reader = static_cast<CMpeg1SystemContainerReader*>(argument);
    Console::SystemLog(5, "CMpeg1SystemContainerReader::ReadIndex: thread started\n");
    const int result = reader->ReadIndex();
    if (reader->videoReader != nullptr) {
        reader->videoReader->AddElementaryPacket(nullptr);
        reader->videoReader->SendBatch();
        reader->videoReader->AddSample(nullptr);
    }
    for (int i = 0; i < reader->audioReaders->GetCount(); ++i) {
        RObject<CMpeg1SystemAudioReader> audio(reader->audioReaders->Get(i));
        audio->AddElementaryPacket(nullptr);
        audio->AddSample(nullptr);
    }
    Console::SystemLog(5, "CMpeg1SystemContainerReader::ReadIndex: thread exiting with result: %d\n", result);
    return CThread::ConvertResultToThreadResult(result);
}

int CMpeg1SystemContainerReader::ReadIndex() {
    while (IsReady()) {
        RObject<CMpeg1CodingUnit> unit;
        {
            CAutoLock lock(stream);
            int result = stream->Seek(indexPosition, CStream::Begin);
            if (result < 0) return result;
            if ((result = CMpeg1CodingUnit::Read(stream, unit)) < 0) return result;
            if (unit == nullptr) return RESULT_OK;
            indexPosition = stream->GetPosition();
        }
        auto* packet = dynamic_cast<CMpeg1ElementaryPacket*>(unit.ObjectPointer());
        if (packet == nullptr) continue;
        const int result = AssembleElementaryStreams(packet);
        if (result < 0) return result;
    }
    return RESULT_OK;
}

int CMpeg1SystemContainerReader::EndIndex() {
    int result = SetReady(false);
    if (result < 0) return result;
    if (indexThread != nullptr) {
        result = indexThread->Join();
        indexThread->Release();
        indexThread = nullptr;
        if (result < 0) return result;
    }
    int first = RESULT_OK;
    if (videoReader != nullptr && (result = videoReader->EndIndex()) < 0) first = result;
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(i));
        if ((result = audio->EndIndex()) < 0 && first == RESULT_OK) first = result;
    }
    return first;
}

int CMpeg1SystemContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = videoReader->GetSample(next);
    sample = static_cast<CVideoSample*>(next);
    return result;
}

int CMpeg1SystemContainerReader::ReadAudioSample(int index, CAudioSample*& sample) {
    sample = nullptr;
    RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = audio->GetSample(next);
    sample = static_cast<CAudioSample*>(next);
    return result;
}

int CMpeg1SystemContainerReader::ReadElementarySample(bool video, unsigned char streamId,
                                                      CMpegPacketizedContainerDataReference* reference,
                                                      CMpeg1MediaSample*& sample) {
    const char* kind = video ? "ReadVideoData" : "ReadAudioData";
    CAutoLock lock(stream);
    RObject<CMpeg1ElementaryStream> parser(
        video ? static_cast<CMpeg1ElementaryStream*>(new CMpeg1VideoStream())
              : static_cast<CMpeg1ElementaryStream*>(new CMpeg1AudioStream()));
    int result = parser->SetStreamIdentifier(streamId);
    if (result < 0) return result;
    if ((result = stream->Seek(reference->GetPosition(), CStream::Begin)) < 0) return result;
    for (;;) {
        RObject<CMpeg1CodingUnit> unit;
        if ((result = CMpeg1CodingUnit::Read(stream, unit)) < 0) return result;
        auto* packet = dynamic_cast<CMpeg1ElementaryPacket*>(unit.ObjectPointer());
        if (unit == nullptr) {
            if ((result = parser->AssemblePacket(nullptr)) < 0) return result;
        } else if (packet == nullptr || packet->GetStreamIdentifier() != streamId) {
            continue;
        } else if ((result = parser->AssemblePacket(packet)) < 0) {
            return result;
        }
        parser->ResetSamples();
        while (parser->NextSample()) {
            RObject<CMpeg1MediaSample> found(parser->GetSample());
            if (found == nullptr) {
                Console::SystemLog(1, "CMpeg1SystemContainerReader::%s: premature end of stream\n", kind);
                return RESULT_ERROR;
            }
            if (found->GetPosition() != reference->GetPosition()) {
                Console::SystemLog(1, "CMpeg1SystemContainerReader::%s: incorrect sample position\n", kind);
                return RESULT_ERROR;
            }
            if (found->GetOffset() < reference->GetOffset()) continue;
            if (found->GetOffset() > reference->GetOffset()) {
                Console::SystemLog(1, "CMpeg1SystemContainerReader::%s: incorrect sample offset\n", kind);
                return RESULT_ERROR;
            }
            sample = found.SafeAcquire();
            return RESULT_OK;
        }
        parser->ClearSamples();
        if (unit == nullptr) {
            Console::SystemLog(1, "CMpeg1SystemContainerReader::%s: premature end of stream\n", kind);
            return RESULT_ERROR;
        }
    }
}

int CMpeg1SystemContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                               CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    RObject<CMpeg1ElementaryStream> parser(videoReader->GetParser());
    CMpeg1MediaSample* read = nullptr;
    int result = ReadElementarySample(true, parser->GetStreamIdentifier(),
                                      static_cast<CMpegPacketizedContainerDataReference*>(reference), read);
    if (result < 0) return result;
    RObject<CMpeg1MediaSample> sample(read);
    // The picture held parsed in the start-code form the user-data handlers
    // read, as the raw MPEG-1 video reader hands it out.
    RObject<CByteArray> bytes(new CByteArray(sample->GetLength()));
    if ((result = sample->Write(bytes.ObjectPointer())) < 0) return result;
    RObject<CMpeg2VideoAccessUnit> unit(new CMpeg2VideoAccessUnit());
    if ((result = unit->Read(bytes, bytes->GetLength(), false)) < 0) return result;
    out = new CMpeg1VideoDataReference(unit);
    return RESULT_OK;
}

int CMpeg1SystemContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                               CMemoryDataReference*& out) {
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    RObject<CMpeg1SystemAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    RObject<CMpeg1ElementaryStream> parser(audio->GetParser());
    CMpeg1MediaSample* read = nullptr;
    const int result =
        ReadElementarySample(false, parser->GetStreamIdentifier(),
                             static_cast<CMpegPacketizedContainerDataReference*>(reference), read);
    if (result < 0) return result;
    RObject<CMpeg1MediaSample> sample(read);
    RObject<CByteArray> bytes(static_cast<CMpeg1AudioSample*>(read)->GetBuffer());
    out = new CBufferDataReference(bytes);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
