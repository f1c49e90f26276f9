#include "Media/Mpeg2/CSimpleTsContainerWriter.h"

#include "CByteArray.h"
#include "CStream.h"
#include "CThread.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CLockedDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerInventories.h"
#include "Media/CAtom.h"
#include "Media/CAtomParser.h"
#include "Media/Mpeg2/Mpeg2AuInformation.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "Media/Mpeg4/CMpeg4AudioProperties.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpeg4AvcProperties.h"
#include "Media/Mpeg4/CMpeg4AvcPpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcSpsNalUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDecoderConfiguration.h"
#include "Media/Mpeg4/CMpegHevcProperties.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool simpleTsWriterAdded =
    ComponentCatalogue::AddClass<CContainerWriter, CSimpleTsContainerWriter>(ComponentKind::ContainerWriter);

constexpr long long kTimestampMask = (1LL << 33) - 1;
constexpr int kPsiMilliseconds = 40;
// 90 kHz ticks the PCR runs ahead of the decoding times it is taken from.
constexpr long long kPcrLead = 45000;

bool IsAvc(uint32_t format) {
    return format == FourCharCode("avc1") || format == FourCharCode("h264");
}

bool IsHevc(uint32_t format) {
    return format == FourCharCode("hvc1") || format == FourCharCode("h265");
}

// PCM that goes out as SMPTE 302M.
bool IsPcm(uint32_t format) {
    return format == FourCharCode("twos") || format == FourCharCode("sowt") ||
           format == FourCharCode("in24") || format == FourCharCode("in20") ||
           format == FourCharCode("42ni") || format == FourCharCode("02ni");
}

// Without video the PCM is cut as for 25 frames a second.
constexpr int kPcmFallbackFrameRate = 25;

// A property of exactly size bytes from a track's bag, or the fallback.
template <typename T> T TrackValue(CMediaProperties* properties, const char* key, T fallback) {
    T value{};
    if (properties->GetProperty(key, static_cast<int>(sizeof value),
                                reinterpret_cast<unsigned char*>(&value)) == static_cast<int>(sizeof value))
        return value;
    return fallback;
}

// The bytes a sample's data reference holds, null without data.
CByteArray* SampleBytes(CMediaSample* sample) {
    RObject<CLockedDataReference> locked(sample->GetLockedDataReference());
    if (locked == nullptr || locked->GetData() == nullptr || locked->GetLength() <= 0) return nullptr;
    return new CByteArray(locked->GetData(), locked->GetLength());
}

// Appends a NAL unit's bytes behind a four-byte start code.
void AppendNalUnit(std::vector<unsigned char>& out, CByteArray* unit) {
    if (unit == nullptr || unit->GetLength() <= 0) return;
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), unit->GetData(), unit->GetData() + unit->GetLength());
}

// The first picture of a stream whose parameter sets live only in the
// properties' avcC gets them in front, or no decoder could start on it.
int WithParameterSets(CVideoProperties* properties, RObject<CMpeg4AvcAccessUnit>& unit) {
    if (unit->ContainsNalUnit(7)) return RESULT_OK;
    RObject<CMpeg4AvcProperties> extension(properties->GetExtension<CMpeg4AvcProperties>());
    RObject<CMpeg4AvcDecoderConfiguration> configuration(
        extension != nullptr ? extension->GetDecoderConfiguration() : nullptr);
    if (configuration == nullptr) return RESULT_OK;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < configuration->GetSequenceParameterSetCount(); ++i) {
        CByteArray* set = nullptr;
        if (const int failed = configuration->GetSequenceParameterSet(i, set); failed < 0) return failed;
        AppendNalUnit(bytes, RObject<CByteArray>(set));
    }
    for (int i = 0; i < configuration->GetPictureParameterSetCount(); ++i) {
        CByteArray* set = nullptr;
        if (const int failed = configuration->GetPictureParameterSet(i, set); failed < 0) return failed;
        AppendNalUnit(bytes, RObject<CByteArray>(set));
    }
    if (bytes.empty()) return RESULT_OK;
    RObject<CByteArray> own(new CByteArray(unit->GetH264Length()));
    if (const int failed = unit->WriteH264(own); failed < 0) return failed;
    bytes.insert(bytes.end(), own->GetData(), own->GetData() + own->GetLength());
    RObject<CByteArray> all(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMpeg4AvcAccessUnit> made(new CMpeg4AvcAccessUnit());
    if (const int failed = made->ReadH264(all, all->GetLength()); failed < 0) return failed;
    unit = made;
    return RESULT_OK;
}

// The same for H.265 and its hvcC: the first VPS, SPS and PPS.
int WithParameterSets(CVideoProperties* properties, RObject<CMpegHevcAccessUnit>& unit) {
    if (unit->ContainsNalUnit(32)) return RESULT_OK;
    RObject<CMpegHevcProperties> extension(properties->GetExtension<CMpegHevcProperties>());
    RObject<CMpegHevcDecoderConfiguration> configuration(
        extension != nullptr ? extension->GetDecoderConfiguration() : nullptr);
    if (configuration == nullptr) return RESULT_OK;
    std::vector<unsigned char> bytes;
    CByteArray* set = nullptr;
    if (configuration->GetVideoParameterSetCount() > 0) {
        if (const int failed = configuration->GetVideoParameterSet(0, set); failed < 0) return failed;
        AppendNalUnit(bytes, RObject<CByteArray>(set));
    }
    if (configuration->GetSequenceParameterSetCount() > 0) {
        if (const int failed = configuration->GetSequenceParameterSet(0, set); failed < 0) return failed;
        AppendNalUnit(bytes, RObject<CByteArray>(set));
    }
    if (configuration->GetPictureParameterSetCount() > 0) {
        if (const int failed = configuration->GetPictureParameterSet(0, set); failed < 0) return failed;
        AppendNalUnit(bytes, RObject<CByteArray>(set));
    }
    if (bytes.empty()) return RESULT_OK;
    RObject<CByteArray> own(new CByteArray(unit->GetH265Length()));
    if (const int failed = unit->WriteH265(own); failed < 0) return failed;
    bytes.insert(bytes.end(), own->GetData(), own->GetData() + own->GetLength());
    RObject<CByteArray> all(new CByteArray(bytes.data(), static_cast<int>(bytes.size())));
    RObject<CMpegHevcAccessUnit> made(new CMpegHevcAccessUnit());
    if (const int failed = made->ReadH265(all, all->GetLength()); failed < 0) return failed;
    unit = made;
    return RESULT_OK;
}

} // namespace

struct CSimpleTsContainerWriter::Track {
    bool isVideo = false;
    uint32_t format = 0;
    unsigned short pid = 0;
    unsigned char streamType = 0;
    unsigned char streamId = 0;
    int bitRate = 0;
    RObject<CVideoProperties> videoProperties;
    RObject<CAudioProperties> audioProperties;
    RObject<CMpeg4AudioSpecificConfigData> config; // AAC written from raw frames
    RObject<CMpeg2ElementaryStream> packetiser;    // video
    RObject<CMpeg2TransportStream> transport;
    // PES packets made and not yet written, with their decoding times.
    std::deque<std::pair<long long, RObject<CMpeg2ElementaryPacket>>> pending;
    bool ended = false; // the mux thread has met the end marker
    // Under the writer's monitor: samples not yet taken by the mux thread (a
    // null one ends the track), and whether the producer has ended the track.
    std::deque<RObject<CMediaSample>> queue;
    size_t capacity = 0;
    bool closed = false;
    // Set by the mux thread: it has written everything it took and waits for more.
    bool hungry = true;
    bool first = true; // video: no picture written yet
    // Video: what a picture's PES private data carries, the sample's 'mppd'
    // atom or the DVB AU information made from these parameter sets.
    bool privateData = false;
    bool dvbAu = false;
    RObject<CMpeg4AvcSpsNalUnit> sps;
    RObject<CMpeg4AvcPpsNalUnit> pps;
    long long sampleTime = 0; // video: in the video time scale
    long long frameTotal = 0; // audio: sample frames made so far
    // PCM as SMPTE 302M: one sample per video frame, cut from these bytes.
    RObject<CMpeg2Aes3ChannelStatus> channelStatus;
    std::vector<unsigned char> pcm;
    int pcmBits = 0;
    int pcmFrameBytes = 0;
    long long pcmSamples = 0;
    long long pcmFrames = 0;
    long long frameScale = kPcmFallbackFrameRate; // the video frame rate, scale / duration
    long long frameDuration = 1;
};

CSimpleTsContainerWriter::CSimpleTsContainerWriter() : CContainerWriter(ComponentID) {}

CSimpleTsContainerWriter::~CSimpleTsContainerWriter() {
    Finish();
    ReleaseReference(thread);
    if (stream != nullptr) {
        stream->Close();
        stream->Release();
    }
    ReleaseReference(pat);
    ReleaseReference(pmt);
}

int CSimpleTsContainerWriter::GetProperty(const char* key, int length, unsigned char* buffer) const {
    auto give = [&](auto value) {
        const int size = static_cast<int>(sizeof value);
        if (buffer != nullptr && length >= size) std::memcpy(buffer, &value, sizeof value);
        return size;
    };
    if (key != nullptr) {
        if (std::strcmp(key, ContainerProperty::Mpeg2TransportStreamPmtPid) == 0) return give(pmtPid);
        if (std::strcmp(key, ContainerWriterProperty::Mpeg2TransportStreamPmtPatOnce) == 0)
            return give(patPmtOnce);
        if (std::strcmp(key, ContainerProperty::Mpeg2TransportStreamId) == 0) return give(transportStreamId);
        if (std::strcmp(key, ContainerProperty::Mpeg2TransportStreamProgramNumber) == 0)
            return give(programNumber);
        if (std::strcmp(key, ContainerWriterProperty::Mpeg2TransportStreamStartDts) == 0)
            return give(StartDts);
    }
    return CContainerWriter::GetProperty(key, length, buffer);
}

int CSimpleTsContainerWriter::SetProperty(const char* key, int length, const unsigned char* bytes) {
    auto take = [&](auto& field) {
        std::memcpy(&field, bytes, sizeof field);
        return RESULT_OK;
    };
    if (key != nullptr && bytes != nullptr) {
        if (length == 4 && std::strcmp(key, ContainerProperty::Mpeg2TransportStreamPmtPid) == 0) {
            unsigned int value = 0;
            std::memcpy(&value, bytes, 4);
            // PID 0 is the PAT's and 0x1FFF the null packets'.
            if (value == 0 || value >= 0x1FFF) return RESULT_ARGUMENT_OUT_OF_RANGE;
            pmtPid = value;
            return RESULT_OK;
        }
        if (length == 8 && std::strcmp(key, ContainerWriterProperty::Mpeg2TransportStreamPmtPatOnce) == 0)
            return take(patPmtOnce);
        if (length == 4 && std::strcmp(key, ContainerProperty::Mpeg2TransportStreamId) == 0)
            return take(transportStreamId);
        if (length == 4 && std::strcmp(key, ContainerProperty::Mpeg2TransportStreamProgramNumber) == 0)
            return take(programNumber);
    }
    return CContainerWriter::SetProperty(key, length, bytes);
}

int CSimpleTsContainerWriter::AddVideoMedia(CVideoProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (video != nullptr) return RESULT_ARRAY_FULL;
    video = std::make_unique<Track>();
    video->isVideo = true;
    video->videoProperties = AddReference(properties);
    return RESULT_OK;
}

int CSimpleTsContainerWriter::AddAudioMedia(CAudioProperties* properties) {
    if (properties == nullptr) return RESULT_ARGUMENT_NULL;
    if (audioCount >= MaximumAudioTracks) return RESULT_ARRAY_FULL;
    auto& track = audio[audioCount++];
    track = std::make_unique<Track>();
    track->audioProperties = AddReference(properties);
    return RESULT_OK;
}

int CSimpleTsContainerWriter::GetVideoMediaCount() {
    return video != nullptr ? 1 : 0;
}

int CSimpleTsContainerWriter::GetAudioMediaCount() {
    return audioCount;
}

CVideoProperties* CSimpleTsContainerWriter::GetVideoProperties(int index) {
    return index == 0 && video != nullptr ? AddReference(video->videoProperties.ObjectPointer()) : nullptr;
}

CAudioProperties* CSimpleTsContainerWriter::GetAudioProperties(int index) {
    if (index < 0 || index >= audioCount) return nullptr;
    return AddReference(audio[index]->audioProperties.ObjectPointer());
}

int CSimpleTsContainerWriter::BuildTables() {
    ReleaseReference(pat);
    ReleaseReference(pmt);
    pat = new CMpeg2ProgramAssociationTable();
    pmt = new CMpeg2ProgramMapTable(static_cast<unsigned short>(pmtPid));
    RObject<CMpeg2ProgramAssociationSection> association(new CMpeg2ProgramAssociationSection());
    association->SetStreamIdentifier(static_cast<unsigned short>(transportStreamId));
    association->AddElement(RObject<CMpeg2ProgramAssociationElement>(new CMpeg2ProgramAssociationElement(
        static_cast<unsigned short>(programNumber), static_cast<unsigned short>(pmtPid))));
    int result = pat->AddSection(association);
    if (result < 0) return result;

    RObject<CMpeg2ProgramMapSection> section(
        new CMpeg2ProgramMapSection(static_cast<unsigned short>(programNumber)));
    Track* clock = video != nullptr ? video.get() : (audioCount > 0 ? audio[0].get() : nullptr);
    if (clock == nullptr) return RESULT_BAD_ORDER_ERROR;
    section->SetProgramClockReferencePacketIdentifier(clock->pid);
    auto add = [&](Track& track, RObject<CMpeg2ProgramMapElement>& element) {
        const int added = section->AddElement(element);
        if (added < 0) return added;
        element->SetStreamType(track.streamType);
        element->SetPacketIdentifier(track.pid);
        return RESULT_OK;
    };
    if (video != nullptr) {
        RObject<CMpeg2ProgramMapElement> element;
        if ((result = add(*video, element)) < 0) return result;
        video->transport = new CMpeg2TransportStream(section, element);
        video->transport->pcrOffset = kPcrLead;
    }
    for (int i = 0; i < audioCount; ++i) {
        Track& track = *audio[i];
        RObject<CMpeg2ProgramMapElement> element;
        if ((result = add(track, element)) < 0) return result;
        const bool aes3 = IsPcm(track.format) || track.format == FourCharCode("dlbe");
        if (track.format == FourCharCode("ac-3") || aes3) {
            RObject<CMpeg2RegistrationDescriptor> registration(new CMpeg2RegistrationDescriptor());
            registration->SetFormatIdentifier(aes3 ? FourCharCode("BSSD") : FourCharCode("AC-3"));
            element->AddDescriptor(registration);
        }
        // Every audio element names its language; one never set is "und".
        unsigned short language = track.audioProperties->GetLanguage();
        if (language == 0) language = CMediaProperties::UndeterminedLanguage;
        RObject<CMpeg2LanguageDescriptor> descriptor(new CMpeg2LanguageDescriptor());
        descriptor->AddLanguage(language, 0);
        element->AddDescriptor(descriptor);
        track.transport = new CMpeg2TransportStream(section, element);
        // PCM cut to the video frames carries its PCR at its own times.
        track.transport->pcrOffset = IsPcm(track.format) ? 0 : kPcrLead;
    }
    return pmt->AddSection(section);
}

int CSimpleTsContainerWriter::BeginIndex() {
    if (stream != nullptr) return RESULT_BAD_ORDER_ERROR;
    if (video == nullptr && audioCount == 0) return RESULT_BAD_ORDER_ERROR;
    long long total = 0;
    if (video != nullptr) {
        CVideoProperties* properties = video->videoProperties;
        video->format = properties->GetFormat();
        if (IsAvc(video->format)) {
            video->streamType = 0x1B;
            video->packetiser = new CMpeg2AvcStream();
        } else if (IsHevc(video->format)) {
            video->streamType = 0x24;
            video->packetiser = new CMpeg2HevcStream();
        } else {
            Console::SystemLog(1, "CSimpleTsContainerWriter::BeginIndex: unsupported video format\n");
            return RESULT_NOT_SUPPORTED;
        }
        if (properties->GetTimeScale() <= 0) return RESULT_FORMAT_ERROR;
        video->privateData =
            TrackValue<unsigned char>(properties,
                                      ContainerWriterProperty::Mpeg2TransportStreamEnablePrivateData, 0) != 0;
        video->dvbAu = IsAvc(video->format) &&
                       TrackValue<unsigned char>(
                           properties, ContainerWriterProperty::Mpeg2TransportStreamInsertDvbAu, 0) != 0;
        if (video->dvbAu) {
            RObject<CMpeg4AvcProperties> extension(properties->GetExtension<CMpeg4AvcProperties>());
            if (extension != nullptr) {
                video->sps = extension->GetSequenceParameterSet();
                video->pps = extension->GetPictureParameterSet();
            }
            if (video->sps == nullptr || video->pps == nullptr) {
                Console::SystemLog(1, "CCSimpleTsVideoTrackInfo::Init: properties missing sps/pps\n");
                return RESULT_ERROR;
            }
        }
        video->streamId = 0xE0;
        video->pid = static_cast<unsigned short>(
            TrackValue<unsigned int>(properties, MediaProperty::Mpeg2TransportStreamPid, 0x1E1) & 0x1FFF);
        const long long rate = properties->GetBitRate() > 0 ? properties->GetBitRate() : 500000;
        video->bitRate = static_cast<int>(
            TrackValue<int>(properties, ContainerProperty::Mpeg2TransportStreamRate, static_cast<int>(rate)));
        total += video->bitRate;
    }
    for (int i = 0; i < audioCount; ++i) {
        Track& track = *audio[i];
        CAudioProperties* properties = track.audioProperties;
        track.format = properties->GetFormat();
        if (properties->GetSampleRate() <= 0) return RESULT_FORMAT_ERROR;
        if (track.format == FourCharCode("mp4a") || track.format == FourCharCode("ADTS")) {
            track.streamType = 0x0F;
            track.streamId = 0xC0;
            if (track.format == FourCharCode("mp4a")) {
                // Raw frames get ADTS headers: the configuration's fields, or
                // what the properties say of the same stream.
                RObject<CMpeg4AudioProperties> extension(properties->GetExtension<CMpeg4AudioProperties>());
                RObject<CMpeg4AudioSpecificConfig> config(
                    extension != nullptr ? extension->GetAudioSpecificConfig() : nullptr);
                RObject<CMpeg4AudioSpecificConfigData> data;
                if (auto* parsed = dynamic_cast<CMpeg4AudioSpecificConfigData*>(config.ObjectPointer()))
                    data = AddReference(parsed);
                if (data == nullptr) {
                    const unsigned char type =
                        TrackValue<unsigned char>(properties, AudioProperty::Mpeg4ObjectType, 2);
                    const int channels = properties->GetChannels() == 8 ? 7 : properties->GetChannels();
                    const std::vector<uint8_t> bytes = CMpeg4AudioSpecificConfigData::Make(
                        type == 5 || type == 29 ? 2 : type, properties->GetSampleRate(), channels);
                    data = new CMpeg4AudioSpecificConfigData();
                    if (data->Read(bytes.data(), static_cast<int>(bytes.size())) < 0)
                        return RESULT_NULL_POINTER;
                }
                track.config = data;
            }
        } else if (track.format == FourCharCode("mpga")) {
            track.streamType = 0x04;
            track.streamId = static_cast<unsigned char>(0xC0 + i);
        } else if (track.format == FourCharCode("ac-3")) {
            track.streamType = 0x81;
            track.streamId = 0xBD;
        } else if (track.format == FourCharCode("dlbe")) {
            // Dolby E comes as whole SMPTE 302M samples.
            track.streamType = 0x06;
            track.streamId = 0xBD;
            track.pcmBits = properties->GetBitsPerSample();
        } else if (IsPcm(track.format)) {
            const int channels = properties->GetChannels();
            if (channels != 2 && channels != 4 && channels != 6 && channels != 8) {
                Console::SystemLog(1, "CSimpleTsContainerWriter::BeginIndex: PCM of %d channels\n", channels);
                return RESULT_NOT_SUPPORTED;
            }
            track.streamType = 0x06;
            track.streamId = 0xBD;
            const bool wide = track.format != FourCharCode("twos") && track.format != FourCharCode("sowt");
            track.pcmBits = !wide ? 16 : properties->GetBitsPerSample() == 20 ? 20 : 24;
            track.pcmFrameBytes = channels * (wide ? 3 : 2);
            track.pcm.clear();
            track.pcmSamples = track.pcmFrames = 0;
            track.channelStatus = new CMpeg2Aes3ChannelStatus();
            for (int channel = 0; channel < CMpeg2Aes3ChannelStatus::kChannels; ++channel) {
                track.channelStatus->SetSampleFrequency(channel, 1);
                track.channelStatus->Insert(channel);
            }
            if (video != nullptr && video->videoProperties->GetFrameDuration() > 0) {
                track.frameScale = video->videoProperties->GetTimeScale();
                track.frameDuration = video->videoProperties->GetFrameDuration();
            }
        } else {
            Console::SystemLog(1, "CSimpleTsContainerWriter::BeginIndex: unsupported audio format\n");
            return RESULT_NOT_SUPPORTED;
        }
        track.pid = static_cast<unsigned short>(
            TrackValue<unsigned int>(properties, MediaProperty::Mpeg2TransportStreamPid, 482u + i) & 0x1FFF);
        track.bitRate = TrackValue<int>(properties, ContainerProperty::Mpeg2TransportStreamRate,
                                        static_cast<int>(properties->GetBitRate()));
        total += track.bitRate;
    }
    psiInterval = total * kPsiMilliseconds / 1000;
    // Without any rate the tables follow every 100 packets.
    if (psiInterval <= 0) psiInterval = 100 * 1504;
    int result = BuildTables();
    if (result < 0) return result;
    bitsWritten = 0;
    nextPsi = 0;
    tablesWritten = false;
    failure = 0;
    failureReported = false;
    if (video != nullptr) {
        video->capacity = VideoQueueCapacity;
        video->hungry = true;
    }
    for (int i = 0; i < audioCount; ++i) {
        audio[i]->capacity = AudioQueueCapacity;
        audio[i]->hungry = true;
    }
    if ((result = OpenStream(stream)) < 0) return result;
    ReleaseReference(thread);
    thread = new CThread(MuxThreadStartFunc);
    if ((result = thread->Start(this)) < 0) {
        ReleaseReference(thread);
        thread = nullptr;
        stream->Close();
        stream->Release();
        stream = nullptr;
    }
    return result;
}

int CSimpleTsContainerWriter::Enqueue(Track& track, CMediaSample* sample) {
    if (stream == nullptr || thread == nullptr) return RESULT_BAD_ORDER_ERROR;
    CAutoLock lock(this);
    for (;;) {
        if (failure < 0) {
            failureReported = true;
            return failure;
        }
        if (track.closed) return RESULT_BAD_ORDER_ERROR;
        // Audio also waits for a full video queue, unless the mux thread
        // waits for this very track: then the video is full because of it.
        const bool full = track.queue.size() >= track.capacity ||
                          (!track.isVideo && !track.hungry && video != nullptr && !video->closed &&
                           video->queue.size() >= video->capacity);
        if (!full) break;
        Wait();
    }
    track.queue.emplace_back(AddReference(sample));
    if (sample == nullptr) track.closed = true;
    NotifyAll();
    return RESULT_OK;
}

void* CSimpleTsContainerWriter::MuxThreadStartFunc(void* writer) {
    CThread::SetName("ts mux");
    return CThread::ConvertResultToThreadResult(static_cast<CSimpleTsContainerWriter*>(writer)->MuxCycle());
}

int CSimpleTsContainerWriter::MuxCycle() {
    Track* tracks[MaximumAudioTracks + 1];
    int count = 0;
    if (video != nullptr) tracks[count++] = video.get();
    for (int i = 0; i < audioCount; ++i)
        tracks[count++] = audio[i].get();
    std::vector<std::pair<Track*, RObject<CMediaSample>>> taken;
    for (;;) {
        {
            CAutoLock lock(this);
            // Only a track with nothing left to write is taken from: the
            // others' samples stay queued, so that their producers wait on
            // a full queue instead of piling packets up here while one
            // track is late.
            for (;;) {
                bool ready = false, changed = false;
                for (int i = 0; i < count; ++i) {
                    Track* track = tracks[i];
                    const bool hungry = !track->ended && track->pending.empty();
                    changed = changed || hungry != track->hungry;
                    track->hungry = hungry;
                    ready = ready || (hungry && !track->queue.empty());
                }
                if (ready) break;
                // A producer held back by a full video queue may be the one this waits for.
                if (changed) NotifyAll();
                Wait();
            }
            for (int i = 0; i < count; ++i) {
                if (!tracks[i]->hungry) continue;
                for (auto& sample : tracks[i]->queue)
                    taken.emplace_back(tracks[i], sample);
                tracks[i]->queue.clear();
            }
            NotifyAll();
        }
        int result = RESULT_OK;
        for (auto& [track, sample] : taken) {
            if (track->ended) continue;
            result = track->isVideo
                         ? ConvertVideoSample(static_cast<CVideoSample*>(sample.ObjectPointer()))
                         : ConvertAudioSample(*track, static_cast<CAudioSample*>(sample.ObjectPointer()));
            if (result < 0) break;
        }
        taken.clear();
        bool all = true;
        for (int i = 0; i < count; ++i)
            all = all && tracks[i]->ended;
        if (result >= 0) result = Mux(all);
        if (result < 0) {
            CAutoLock lock(this);
            failure = result;
            NotifyAll();
            return result;
        }
        if (all) return RESULT_OK;
    }
}

void CSimpleTsContainerWriter::Finish() {
    if (thread == nullptr) return;
    {
        CAutoLock lock(this);
        Track* tracks[MaximumAudioTracks + 1];
        int count = 0;
        if (video != nullptr) tracks[count++] = video.get();
        for (int i = 0; i < audioCount; ++i)
            tracks[count++] = audio[i].get();
        for (int i = 0; i < count; ++i) {
            if (tracks[i]->closed) continue;
            tracks[i]->queue.emplace_back();
            tracks[i]->closed = true;
        }
        NotifyAll();
    }
    thread->Join();
    ReleaseReference(thread);
    thread = nullptr;
}

int CSimpleTsContainerWriter::WriteVideoSample(int media, CVideoSample* sample) {
    if (media != 0 || video == nullptr) return RESULT_ERROR;
    return Enqueue(*video, sample);
}

int CSimpleTsContainerWriter::ConvertVideoSample(CVideoSample* sample) {
    Track& track = *video;
    if (sample == nullptr) {
        track.ended = true;
        return RESULT_OK;
    }
    const int64_t scale = track.videoProperties->GetTimeScale();
    RObject<CMediaSampleDataReference> reference(sample->GetDataReference());
    RObject<CMpeg2MediaSample> made;
    RObject<CMpeg4AvcAccessUnit> avcUnit;
    int result = RESULT_OK;
    if (IsAvc(track.format)) {
        RObject<CMpeg4AvcAccessUnit> unit;
        if (reference != nullptr && reference->IsType(CMpeg4AvcDataReference::TypeId)) {
            unit = static_cast<CMpeg4AvcDataReference*>(reference.ObjectPointer())->GetAccessUnit();
        } else {
            RObject<CByteArray> bytes(SampleBytes(sample));
            if (bytes == nullptr) return RESULT_NULL_POINTER;
            unit = new CMpeg4AvcAccessUnit();
            if ((result = unit->ReadH264(bytes, bytes->GetLength())) < 0) return result;
        }
        if (track.first && (result = WithParameterSets(track.videoProperties, unit)) < 0) return result;
        RObject<CMpeg2AvcSample> avc(new CMpeg2AvcSample());
        avc->SetAccessUnit(unit);
        made = avc;
        avcUnit = unit;
    } else {
        RObject<CMpegHevcAccessUnit> unit;
        if (reference != nullptr && reference->IsType(CMpegHevcDataReference::TypeId)) {
            unit = static_cast<CMpegHevcDataReference*>(reference.ObjectPointer())->GetAccessUnit();
        } else {
            RObject<CByteArray> bytes(SampleBytes(sample));
            if (bytes == nullptr) return RESULT_NULL_POINTER;
            unit = new CMpegHevcAccessUnit();
            if ((result = unit->ReadH265(bytes, bytes->GetLength())) < 0) return result;
        }
        if (track.first && (result = WithParameterSets(track.videoProperties, unit)) < 0) return result;
        RObject<CMpeg2HevcSample> hevc(new CMpeg2HevcSample());
        hevc->SetAccessUnit(unit);
        made = hevc;
    }
    track.first = false;
    const long long dts = StartDts + track.sampleTime * 90000 / scale;
    const long long pts = StartDts + (track.sampleTime + sample->GetCompositionOffset()) * 90000 / scale;
    made->SetPresentationTimestamp(pts & kTimestampMask);
    made->SetDecodingTimestamp(dts & kTimestampMask);
    if (track.dvbAu) {
        RObject<CMpeg2AuInformation> information;
        const double rate =
            double(scale) / double(std::max<int64_t>(1, track.videoProperties->GetFrameDuration()));
        if ((result = CMpeg2AuInformation::Create(rate, *&information)) < 0) return result;
        CByteArray* bytes = nullptr;
        // A picture whose slice cannot be read goes without the information.
        if (information->Read(track.sps, track.pps, avcUnit, pts & kTimestampMask, bytes) >= 0) {
            RObject<CByteArray> held(bytes);
            made->SetPrivateData(held);
        }
    } else if (track.privateData) {
        RObject<CByteArray> atoms(sample->GetAtom());
        RObject<CAtomParser> parser(new CAtomParser());
        if (atoms != nullptr && parser->Parse(atoms) >= 0) {
            RObject<CAtom> atom(parser->GetAtomOfType(FourCharCode("mppd")));
            CByteArray* bytes = nullptr;
            if (atom != nullptr && (result = atom->CreateBufferAndWrite(bytes)) < 0) return result;
            RObject<CByteArray> held(bytes);
            if (held != nullptr) made->SetPrivateData(held);
        }
    }
    track.sampleTime += sample->GetDuration();
    if ((result = track.packetiser->FragmentSample(made)) < 0) return result;
    track.packetiser->ResetPackets();
    while (track.packetiser->NextPacket()) {
        RObject<CMpeg2ElementaryPacket> pes(track.packetiser->GetPacket());
        if (pes != nullptr) track.pending.emplace_back(dts, pes);
    }
    track.packetiser->ClearPackets();
    return RESULT_OK;
}

int CSimpleTsContainerWriter::WriteAudioSample(int media, CAudioSample* sample) {
    if (media < 0 || media >= audioCount) return RESULT_ARGUMENT_OUT_OF_RANGE;
    return Enqueue(*audio[media], sample);
}

int CSimpleTsContainerWriter::ConvertAudioSample(Track& track, CAudioSample* sample) {
    if (sample == nullptr) {
        // What PCM is left goes out as a last, shorter sample.
        if (track.channelStatus != nullptr) {
            const int result = WritePcm(track, true);
            if (result < 0) return result;
        }
        track.ended = true;
        return RESULT_OK;
    }
    RObject<CByteArray> bytes(SampleBytes(sample));
    if (bytes == nullptr) return RESULT_NULL_POINTER;
    if (track.channelStatus != nullptr) {
        track.pcm.insert(track.pcm.end(), bytes->GetData(), bytes->GetData() + bytes->GetLength());
        return WritePcm(track, false);
    }
    if (track.format == FourCharCode("dlbe")) {
        RObject<CMpeg2Aes3Sample> made(new CMpeg2Aes3Sample());
        int result = made->SetBitsPerSample(track.pcmBits);
        if (result >= 0) result = made->SetSample(bytes->GetLength(), bytes->GetData());
        if (result < 0) return result;
        RObject<CByteArray> payload(new CByteArray(made->GetLength()));
        if ((result = made->Write(payload)) < 0) return result;
        bytes = payload;
    } else if (track.config != nullptr) {
        // A raw AAC frame gets the ADTS header its configuration describes.
        int profile = track.config->GetObjectType() - 1;
        int frequency = track.config->GetSamplingFrequencyIndex();
        if (track.config->GetObjectType() == CMpeg4AudioSpecificConfigData::ObjectTypeSbr) profile = 1;
        if (profile < 0 || profile > 3 || frequency > 12) {
            Console::SystemLog(
                1, "CSimpleTsAudioTrackInfo::CreateAacMediaSample:unsupported audio object type (%d)",
                track.config->GetObjectType());
            return RESULT_ARGUMENT_OUT_OF_RANGE;
        }
        const int channels = track.config->GetChannelConfiguration();
        const int length = bytes->GetLength() + 7;
        if (length >= 1 << 13) return RESULT_ARGUMENT_OUT_OF_RANGE;
        RObject<CByteArray> frame(new CByteArray(length));
        unsigned char* h = frame->GetData();
        h[0] = 0xFF;
        h[1] = 0xF1;
        h[2] = static_cast<unsigned char>(profile << 6 | frequency << 2 | (channels >> 2 & 1));
        h[3] = static_cast<unsigned char>((channels & 3) << 6 | (length >> 11 & 3));
        h[4] = static_cast<unsigned char>(length >> 3);
        h[5] = static_cast<unsigned char>((length & 7) << 5 | 0x1F);
        h[6] = 0xFC;
        std::memcpy(h + 7, bytes->GetData(), static_cast<size_t>(bytes->GetLength()));
        bytes = frame;
    }
    const int rate = track.audioProperties->GetSampleRate();
    const long long pts = (StartDts + track.frameTotal * 90000 / rate) & kTimestampMask;
    track.frameTotal += sample->GetDuration();
    RObject<CMpeg2ElementaryPacket> pes(new CMpeg2ElementaryPacket(track.streamId));
    pes->SetDataAlignmentIndicator(true);
    pes->SetPresentationTimestamp(pts);
    pes->SetPayload(bytes);
    track.pending.emplace_back(pts, pes);
    return RESULT_OK;
}

int CSimpleTsContainerWriter::WritePcm(Track& track, bool last) {
    const long long rate = track.audioProperties->GetSampleRate();
    size_t used = 0;
    for (;;) {
        // Frames up to the end of the next video frame, the fraction spread by rounding.
        const long long end = ((track.pcmSamples + 1) * rate * track.frameDuration * 2 + track.frameScale) /
                              (2 * track.frameScale);
        long long frames = end - track.pcmFrames;
        const long long held = static_cast<long long>(track.pcm.size() - used) / track.pcmFrameBytes;
        if (frames <= 0 || held < frames) {
            if (!last || held <= 0) break;
            frames = held;
        }
        const int length = static_cast<int>(frames * track.pcmFrameBytes);
        RObject<CByteArray> block(new CByteArray(track.pcm.data() + used, length));
        used += static_cast<size_t>(length);
        RObject<CMpeg2Aes3Sample> made(new CMpeg2Aes3Sample());
        int result = made->SetChannels(track.audioProperties->GetChannels());
        if (result >= 0) result = made->SetBitsPerSample(track.pcmBits);
        if (result >= 0) result = made->SetPayload(track.channelStatus, track.format, block);
        if (result < 0) return result;
        const int bytes = made->GetLength();
        RObject<CByteArray> payload(new CByteArray(bytes));
        if ((result = made->Write(payload)) < 0) return result;
        const long long pts = (StartDts + track.frameTotal * 90000 / rate) & kTimestampMask;
        track.frameTotal += frames;
        track.pcmFrames += frames;
        ++track.pcmSamples;
        RObject<CMpeg2ElementaryPacket> pes(new CMpeg2ElementaryPacket(track.streamId));
        pes->SetDataAlignmentIndicator(true);
        pes->SetPresentationTimestamp(pts);
        if ((result = pes->SetPayload(payload)) < 0) return result;
        track.pending.emplace_back(pts, pes);
    }
    track.pcm.erase(track.pcm.begin(), track.pcm.begin() + static_cast<long>(used));
    return RESULT_OK;
}

int CSimpleTsContainerWriter::Mux(bool flush) {
    Track* tracks[MaximumAudioTracks + 1];
    int count = 0;
    if (video != nullptr) tracks[count++] = video.get();
    for (int i = 0; i < audioCount; ++i)
        tracks[count++] = audio[i].get();
    for (;;) {
        Track* next = nullptr;
        for (int i = 0; i < count; ++i) {
            Track* track = tracks[i];
            // A track still open with nothing held may bring the earliest packet next.
            if (track->pending.empty()) {
                if (!track->ended && !flush) return RESULT_OK;
                continue;
            }
            if (next == nullptr || CMpeg2MediaSample::SubtractTimestamp(track->pending.front().first,
                                                                        next->pending.front().first) < 0)
                next = track;
        }
        if (next == nullptr) return RESULT_OK;
        const int result = WriteTrackSample(*next);
        if (result < 0) return result;
    }
}

int CSimpleTsContainerWriter::WriteTrackSample(Track& track) {
    RObject<CMpeg2ElementaryPacket> pes(track.pending.front().second);
    track.pending.pop_front();
    int result = track.transport->Fragment(pes);
    if (result < 0) return result;
    track.transport->ResetTransportPackets();
    while (track.transport->NextTransportPacket()) {
        RObject<CMpeg2TransportPacket> packet(track.transport->GetTransportPacket());
        if (packet != nullptr && (result = WritePacket(packet)) < 0) break;
    }
    track.transport->ClearTransportPackets();
    return result < 0 ? result : RESULT_OK;
}

int CSimpleTsContainerWriter::WriteTables() {
    for (CMpeg2ProgramInformationTable* table : {static_cast<CMpeg2ProgramInformationTable*>(pat),
                                                 static_cast<CMpeg2ProgramInformationTable*>(pmt)}) {
        table->ClearPackets();
        int result = table->Fragment();
        if (result < 0) return result;
        table->ResetPackets();
        while (table->NextPacket()) {
            RObject<CMpeg2TransportPacket> packet(table->GetPacket());
            if ((result = packet->Write(stream)) < 0) return result;
            bitsWritten += 188 * 8;
        }
        table->ClearPackets();
    }
    tablesWritten = true;
    return RESULT_OK;
}

int CSimpleTsContainerWriter::WritePacket(CMpeg2TransportPacket* packet) {
    int result = RESULT_OK;
    if (!tablesWritten || (patPmtOnce == 0 && bitsWritten >= nextPsi)) {
        if ((result = WriteTables()) < 0) return result;
        while (nextPsi <= bitsWritten)
            nextPsi += psiInterval;
    }
    if ((result = packet->Write(stream)) < 0) return result;
    bitsWritten += 188 * 8;
    return RESULT_OK;
}

bool CSimpleTsContainerWriter::IsReady(const Track* track) const {
    return track != nullptr && thread != nullptr && !track->closed && track->queue.size() < track->capacity;
}

bool CSimpleTsContainerWriter::IsVideoReady(int index) {
    CAutoLock lock(this);
    return index == 0 && IsReady(video.get());
}

bool CSimpleTsContainerWriter::IsAudioReady(int index) {
    CAutoLock lock(this);
    return index >= 0 && index < audioCount && IsReady(audio[index].get());
}

bool CSimpleTsContainerWriter::WaitForMedia(int milliseconds) {
    CAutoLock lock(this);
    auto any = [this] {
        if (IsReady(video.get())) return true;
        for (int i = 0; i < audioCount; ++i)
            if (IsReady(audio[i].get())) return true;
        return false;
    };
    if (any()) return true;
    Wait(milliseconds);
    return any();
}

int CSimpleTsContainerWriter::EndIndex() {
    if (stream == nullptr) return RESULT_OK;
    Finish();
    int result = failure < 0 && !failureReported ? failure : RESULT_OK;
    // A file with no sample at all still names its program.
    if (result >= 0 && !tablesWritten) result = WriteTables();
    const int flushed = stream->Flush();
    stream->Close();
    stream->Release();
    stream = nullptr;
    if (result < 0) return result;
    return flushed < 0 ? flushed : RESULT_OK;
}

int ContainerWriterInventory::AddSimpleTsContainerWriter(const char* name) {
    return CContainerWriterInventory::Inventory::AddComponent<CSimpleTsContainerWriter>(name);
}

} // namespace Orvelle::Kiv
