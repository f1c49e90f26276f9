#include "Media/Mpeg2/Mpeg2ProgramContainerReader.h"

#include "CByteArray.h"
#include "CList.h"
#include "CStream.h"
#include "CThread.h"
#include "CValueList.h"
#include "ComponentCatalogue.h"
#include "Console.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/CBufferDataReference.h"
#include "Media/CMemoryDataReference.h"
#include "Media/Mpeg2/CMpeg2DvdSubstream.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramMediaReader.h"
#include "Media/Mpeg2/Mpeg2ProgramStream.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg2ProgramContainerReader>(
        ComponentKind::ContainerReader);

constexpr long long kClockRate = 27000000;            // SCR ticks in a second
constexpr long long kClockWrap = 2576980377600LL;     // 300 × 2^33
constexpr long long kClockHalfWrap = 1288490188801LL; // 300 × 2^32 + 1
constexpr long long kMapSearchLimit = 0x800000;

// Clock steps of a second or more, or backwards, are not counted as time.
bool IsCloseStep(long long step) {
    return step >= 1 && step < kClockRate;
}

// The stream_type a map gives a stream_id that it does not list.
unsigned char GuessStreamType(CMpeg2ElementaryPacket* packet) {
    const unsigned char id = packet->GetStreamIdentifier();
    if (id >= 0xC0 && id <= 0xDF) {
        RObject<CByteArray> payload(packet->GetPayload());
        if (payload != nullptr && payload->GetLength() >= 2) {
            const unsigned char* bytes = payload->GetData();
            // ADTS: the sync word, ID 1 and layer 0.
            if (bytes[0] == 0xFF && (bytes[1] & 0xF0) == 0xF0 && (bytes[1] & 0x08) != 0 &&
                (bytes[1] & 0x06) == 0)
                return 0x0F;
        }
        return 0x04;
    }
    if (id >= 0xE0 && id <= 0xEF) {
        // Without a map the first start code tells the codings apart: an
        // H.264 or H.265 delimiter or parameter set where MPEG-2 video has a
        // sequence, GOP or picture header.
        RObject<CByteArray> payload(packet->GetPayload());
        const unsigned char* bytes = payload != nullptr ? payload->GetData() : nullptr;
        const int length = payload != nullptr ? payload->GetLength() : 0;
        for (int i = 0; i + 4 < length; ++i) {
            if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
            const unsigned char a = bytes[i + 3], b = bytes[i + 4];
            if ((a == 0x09 && (b & 0x1F) == 0x10) || a == 0x67 || a == 0x27 || a == 0x47) return 0x1B;
            if ((a == 0x46 || a == 0x40) && b == 0x01) return 0x24;
            break;
        }
        return 0x02;
    }
    if (id == 0xBD) {
        RObject<CMpeg2DvdSubstream> substream(packet->GetSubstream());
        if (substream == nullptr) return 0;
        if (substream->GetType() == FourCharCode("ac3 ")) return 0x81;
        if (substream->GetType() == FourCharCode("pcm ")) return 0x06;
    }
    return 0;
}

} // namespace

CMpeg2ProgramContainerReader::CMpeg2ProgramContainerReader()
    : CContainerReader(ComponentID), audioReaders(new CList<CMpeg2ProgramAudioReader>()) {}

CMpeg2ProgramContainerReader::~CMpeg2ProgramContainerReader() {
    StopThread();
    audioReaders->Release();
    ReleaseReference(videoReader);
    ReleaseReference(map);
    ReleaseReference(stream);
}

int CMpeg2ProgramContainerReader::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key != nullptr && std::strcmp(key, ContainerReaderProperty::VideoReference) == 0) {
        if (length != 1 || bytes == nullptr) return RESULT_ERROR;
        videoReference = bytes[0] != 0;
        return RESULT_OK;
    }
    return CContainerReader::SetProperty(key, length, bytes);
}

CValueList<uint32_t>* CMpeg2ProgramContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : {FourCharCode("mp2v"), FourCharCode("avc1"), FourCharCode("h264")})
        list->AddValue(format);
    return list;
}

CValueList<uint32_t>* CMpeg2ProgramContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : {FourCharCode("mpga"), FourCharCode("mp4a"), FourCharCode("ac-3"),
                            FourCharCode("twos"), FourCharCode("in20"), FourCharCode("in24")})
        list->AddValue(format);
    return list;
}

int CMpeg2ProgramContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return RESULT_ARGUMENT_NULL;
    const int64_t begin = probed->GetPosition();
    int score = 0;
    [&] {
        for (int expected : {0, 0, 1})
            if (probed->ReadByte() != expected) return;
        int last = probed->ReadByte();
        const bool pack = last == 0xBA;
        if (pack) last = probed->ReadByte();
        if (last == 0xB9) score = 64;
        if (pack && last >= 0 && (last & 0xC0) == 0x40) score = 128;
    }();
    if (score > 0) return score;
    // A stream behind junk: an MPEG-2 pack header further in, followed by
    // the start code of the next unit, claims less than one at the start.
    const int result = probed->Seek(begin, CStream::Begin);
    if (result < 0) return result;
    const int64_t found = FindPackHeader(probed);
    return found > 0 ? 64 : found < 0 ? static_cast<int>(found) : 0;
}

int64_t CMpeg2ProgramContainerReader::FindPackHeader(CStream* stream) {
    const int64_t begin = stream->GetPosition();
    if (begin < 0) return begin;
    std::vector<unsigned char> bytes(kPackSearchPositions + 32);
    int filled = 0;
    while (filled < static_cast<int>(bytes.size())) {
        const int got = stream->Read(bytes.data() + filled, static_cast<int>(bytes.size()) - filled);
        if (got < 0) return got;
        if (got == 0) break;
        filled += got;
    }
    for (int at = 0; at < kPackSearchPositions && at + 14 <= filled; ++at) {
        const unsigned char* p = bytes.data() + at;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA || (p[4] & 0xC0) != 0x40) continue;
        const int next = at + 14 + (p[13] & 7);
        if (next + 3 <= filled && bytes[next] == 0 && bytes[next + 1] == 0 && bytes[next + 2] == 1)
            return begin + at;
    }
    return 0;
}

int CMpeg2ProgramContainerReader::GetVideoMediaCount() {
    return videoReader != nullptr ? 1 : 0;
}

int CMpeg2ProgramContainerReader::GetAudioMediaCount() {
    return audioReaders->GetCount();
}

CMpeg2ProgramVideoReader* CMpeg2ProgramContainerReader::GetVideoReader() const {
    return AddReference(videoReader);
}

CMpeg2ProgramAudioReader* CMpeg2ProgramContainerReader::GetAudioReader(int index) const {
    return audioReaders->Get(index);
}

int CMpeg2ProgramContainerReader::SelectElementaryStreams() {
    if (map == nullptr) return RESULT_BAD_ORDER_ERROR;
    for (int i = 0; i < map->GetStreamCount(); ++i) {
        RObject<CMpeg2ElementaryStreamMap> entry(map->GetStream(i));
        if (entry == nullptr) continue;
        const unsigned char type = entry->GetStreamType();
        const unsigned char id = entry->GetStreamIdentifier();
        const unsigned char substream = entry->GetSubstreamIdentifier();
        const char* name = nullptr;
        bool video = false;
        switch (type) {
        case 0x02:
            name = "MPEG-2 Video";
            video = true;
            break;
        case 0x1B:
            name = "MPEG-4 AVC Video";
            video = true;
            break;
        case 0x24:
            name = "MPEG HEVC Video";
            video = true;
            break;
        case 0x03:
        case 0x04:
            name = "MPEG-2 Audio";
            break;
        case 0x0F:
            name = "MPEG-4 AAC Audio";
            break;
        case 0x06:
            name = "DVD LPCM Audio";
            break;
        case 0x81:
            break;
        default:
            Console::SystemLog(4,
                               "CMpeg2ProgramContainerReader::SelectElementaryStreams: ID: 0x%02x, "
                               "unsupported type: 0x%02x\n",
                               id, type);
            continue;
        }
        if (type == 0x81)
            Console::SystemLog(4,
                               "CMpeg2ProgramContainerReader::SelectElementaryStreams: ID: 0x%02x.%02x, AC-3 "
                               "Audio (0x%02x)\n",
                               id, substream, type);
        else
            Console::SystemLog(
                4, "CMpeg2ProgramContainerReader::SelectElementaryStreams: ID: 0x%02x, %s (0x%02x)\n", id,
                name, type);
        RObject<CMpeg2ElementaryStream> parser(CreateParser(type, id, substream));
        if (parser == nullptr) return RESULT_ARGUMENT_OUT_OF_RANGE;
        if (video) {
            ReleaseReference(videoReader);
            videoReader = new CMpeg2ProgramVideoReader(this, entry, parser);
        } else {
            RObject<CMpeg2ProgramAudioReader> audio(new CMpeg2ProgramAudioReader(this, entry, parser));
            audioReaders->Add(audio);
        }
    }
    return RESULT_OK;
}

int CMpeg2ProgramContainerReader::AssembleElementaryStreams(CMpeg2ElementaryPacket* packet) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    if (videoReader != nullptr) {
        RObject<CMpeg2ElementaryStream> parser(videoReader->GetParser());
        if (parser != nullptr && parser->GetStreamIdentifier() == packet->GetStreamIdentifier())
            return videoReader->AddElementaryPacket(packet);
    }
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
        RObject<CMpeg2ElementaryStream> parser(audio->GetParser());
        if (parser != nullptr && parser->GetStreamIdentifier() == packet->GetStreamIdentifier() &&
            parser->GetSubstreamIdentifier() == packet->GetSubstreamIdentifier())
            return audio->AddElementaryPacket(packet);
    }
    return RESULT_OK;
}

int CMpeg2ProgramContainerReader::AssembleReferenceSamples() {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    Console::SystemLog(
        4,
        "CMpeg2ProgramContainerReader::AssembleReferenceSamples: searching for reference media samples...\n");
    int result = stream->Seek(startPosition, CStream::Begin);
    if (result < 0) return result;
    for (;;) {
        CMpeg2CodingUnit* read = nullptr;
        if ((result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, read)) < 0) return result;
        RObject<CMpeg2CodingUnit> unit(read);
        if (read == nullptr) {
            // A short file: flushed, the parsers give the samples they hold,
            // and what the media gathered is their start.
            bool any = false;
            if (videoReader != nullptr) {
                if ((result = videoReader->AddElementaryPacket(nullptr)) < 0) return result;
                any = videoReader->GetElementaryCount() > 0;
            }
            for (int i = 0; i < audioReaders->GetCount(); ++i) {
                RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
                if ((result = audio->AddElementaryPacket(nullptr)) < 0) return result;
                any = any || audio->GetElementaryCount() > 0;
            }
            if (any) break;
            Console::SystemLog(
                1, "CMpeg2ProgramContainerReader::AssembleReferenceSamples: premature end of stream\n");
            return RESULT_END_OF_STREAM;
        }
        if (read->GetType() != FourCharCode("pesp")) continue;
        auto* packet = static_cast<CMpeg2ElementaryPacket*>(read);
        if (packet->GetPresentationTimestamp() == 0) {
            Console::SystemLog(2,
                               "CMpeg2ProgramContainerReader::AssembleReferenceSamples: skipped unsuitable "
                               "reference packet (PTS = 0) on stream 0x%02x\n",
                               packet->GetStreamIdentifier());
            continue;
        }
        if ((result = AssembleElementaryStreams(packet)) < 0) return result;
        bool full = false;
        bool shortOfSamples = videoReader != nullptr && videoReader->GetElementaryCount() < 8;
        if (videoReader != nullptr && videoReader->GetElementaryCount() > 128) full = true;
        for (int i = 0; i < audioReaders->GetCount(); ++i) {
            RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
            if (audio->GetElementaryCount() > 128) full = true;
            if (audio->GetElementaryCount() < 1) shortOfSamples = true;
        }
        if (full || !shortOfSamples) break;
    }
    for (int i = audioReaders->GetCount() - 1; i >= 0; --i) {
        RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
        if (audio->GetElementaryCount() > 0) continue;
        RObject<CMpeg2ElementaryStream> parser(audio->GetParser());
        Console::SystemLog(
            4, "CMpeg2ProgramContainerReader::AssembleReferenceSamples: removed audio stream ID: 0x%02x\n",
            parser != nullptr ? parser->GetStreamIdentifier() : 0);
        audioReaders->Remove(i);
    }
    if (videoReader != nullptr && videoReader->GetElementaryCount() == 0) {
        // No picture a decoder can start at: nothing to describe the video by.
        Console::SystemLog(1,
                           "CMpeg2ProgramContainerReader::AssembleReferenceSamples: removed video stream\n");
        ReleaseReference(videoReader);
        videoReader = nullptr;
    }
    long long reference = videoReader != nullptr ? videoReader->GetReferenceTimestamp() : LLONG_MAX;
    if (videoReader == nullptr || !videoReference) {
        for (int i = 0; i < audioReaders->GetCount(); ++i) {
            RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
            const long long pts = audio->GetReferenceTimestamp();
            if (pts == LLONG_MAX) continue;
            if (reference == LLONG_MAX || CMpeg2MediaSample::SubtractTimestamp(pts, reference) <= 0)
                reference = pts;
        }
    }
    referencePts = reference;
    Console::SystemLog(4, "CMpeg2ProgramContainerReader::AssembleReferenceSamples: reference PTS: %lld\n",
                       referencePts);
    return RESULT_OK;
}

int CMpeg2ProgramContainerReader::SetStream(CStream* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    CStream* old = stream;
    stream = AddReference(value);
    ReleaseReference(old);
    return RESULT_OK;
}

CMpeg2ProgramStreamMap* CMpeg2ProgramContainerReader::GetProgramStreamMap() const {
    return AddReference(map);
}

int CMpeg2ProgramContainerReader::AssembleProgramStreamMap() {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    Console::SystemLog(4, "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: searching for PSM...\n");
    ReleaseReference(map);
    map = nullptr;
    long long limit = startPosition + kMapSearchLimit;
    long long searched = 0;
    long long previous = LLONG_MAX;
    while (stream->GetPosition() < limit) {
        CMpeg2CodingUnit* read = nullptr;
        int result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, read);
        if (result < 0) return result;
        if (read == nullptr) break;
        RObject<CMpeg2CodingUnit> unit(read);
        if (read->GetType() == FourCharCode("pesp")) {
            if ((result = AssembleProgramStreamMap(static_cast<CMpeg2ElementaryPacket*>(read))) < 0)
                return result;
            continue;
        }
        switch (read->GetUnitType()) {
        case 0xBC:
            if (map == nullptr) {
                map = static_cast<CMpeg2ProgramStreamMap*>(AddReference(read));
                Console::SystemLog(
                    4,
                    "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: PSM located at position: %lld\n",
                    read->GetPosition());
            }
            break;
        case 0xBB: {
            auto* header = static_cast<CMpeg2ProgramStreamSystemHeader*>(read);
            if (header->GetStreamCount() > 0) {
                int largest = 0;
                for (int i = 0; i < header->GetStreamCount(); ++i) {
                    int bound = 0;
                    if (header->GetStreamBufferBound(i, bound) >= 0 && bound > largest) largest = bound;
                }
                limit = largest;
            }
            break;
        }
        case 0xBA: {
            const long long scr =
                static_cast<CMpeg2ProgramStreamPackHeader*>(read)->GetSystemClockReference();
            if (IsCloseStep(scr - previous)) searched += scr - previous;
            previous = scr;
            break;
        }
        default:
            break;
        }
        if (searched >= kClockRate) break;
    }
    Console::SystemLog(4,
                       "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: searched duration: %lld, to "
                       "position: %lld\n",
                       searched, static_cast<long long>(stream->GetPosition()));
    return RESULT_OK;
}

int CMpeg2ProgramContainerReader::AssembleProgramStreamMap(CMpeg2ElementaryPacket* packet) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    if (map == nullptr) {
        map = new CMpeg2ProgramStreamMap();
        Console::SystemLog(4,
                           "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: PSM created due to PES "
                           "packet at position: %lld\n",
                           packet->GetPosition());
    }
    const unsigned char id = packet->GetStreamIdentifier();
    RObject<CMpeg2DvdSubstream> substream(packet->GetSubstream());
    const unsigned char substreamId = packet->GetSubstreamIdentifier();
    const bool bySubstream = id == 0xBD && substream != nullptr;
    for (int i = 0; i < map->GetStreamCount(); ++i) {
        RObject<CMpeg2ElementaryStreamMap> entry(map->GetStream(i));
        if (entry == nullptr) continue;
        if (!bySubstream) {
            if (entry->GetStreamIdentifier() == id) return RESULT_OK;
            continue;
        }
        RObject<CMpeg2DvdSubstream> held(entry->GetSubstream());
        if (held != nullptr) {
            if (held->GetIdentifier() == substreamId) return RESULT_OK;
            continue;
        }
        // A map may list a substream under its own id; the packet says which
        // stream it rides in.
        if (entry->GetStreamIdentifier() == 0xBD || entry->GetStreamIdentifier() == substreamId) {
            entry->SetStreamIdentifier(0xBD);
            entry->SetSubstream(substream);
            Console::SystemLog(5,
                               "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: assigned "
                               "stream_type: 0x%02x stream_id: 0x%02x.%02x\n",
                               entry->GetStreamType(), 0xBD, substreamId);
            return RESULT_OK;
        }
    }
    RObject<CMpeg2ElementaryStreamMap> entry(new CMpeg2ElementaryStreamMap());
    entry->SetStreamIdentifier(id);
    entry->SetStreamType(GuessStreamType(packet));
    if (id == 0xBD) {
        entry->SetSubstream(substream);
        Console::SystemLog(5,
                           "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: created stream_type: "
                           "0x%02x, stream_id: 0x%02x.%02x\n",
                           entry->GetStreamType(), id, substreamId);
    } else {
        Console::SystemLog(5,
                           "CMpeg2ProgramContainerReader::AssembleProgramStreamMap: created stream_type: "
                           "0x%02x, stream_id: 0x%02x\n",
                           entry->GetStreamType(), id);
    }
    return map->AddStream(entry);
}

int CMpeg2ProgramContainerReader::MeasureDuration() {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    scrDuration = 0;
    Console::SystemLog(4, "CMpeg2ProgramContainerReader::MeasureDuration: searching for initial SCR...\n");
    int result = stream->Seek(startPosition, CStream::Begin);
    if (result < 0) return result;
    long long previous = LLONG_MAX;
    long long first = 0;
    for (;;) {
        CMpeg2ProgramStreamPackHeader* found = nullptr;
        result = CMpeg2ProgramStreamPackHeader::Read(stream, false, found);
        RObject<CMpeg2ProgramStreamPackHeader> header(found);
        // A pack that does not read ends the search like the end of the file.
        if (result < 0 || found == nullptr) return RESULT_OK;
        const long long scr = found->GetSystemClockReference();
        if (IsCloseStep(scr - previous)) {
            first = previous;
            break;
        }
        Console::SystemLog(4, "CMpeg2ProgramContainerReader::MeasureDuration: SCR: %lld, position: %lld\n",
                           scr, found->GetPosition());
        previous = scr;
    }

    Console::SystemLog(4, "CMpeg2ProgramContainerReader::MeasureDuration: searching for final SCR...\n");
    long long position = stream->GetLength();
    long long last = 0;
    long long final = 0;
    for (;;) {
        position -= 14;
        if (position < 0) return RESULT_OK;
        if ((result = stream->Seek(position, CStream::Begin)) < 0) return result;
        CMpeg2ProgramStreamPackHeader* found = nullptr;
        result = CMpeg2ProgramStreamPackHeader::Read(stream, true, found);
        RObject<CMpeg2ProgramStreamPackHeader> header(found);
        if (found == nullptr) return RESULT_OK;
        if (result < 0) {
            // Passed over: the search goes on before it.
            position = found->GetPosition();
            continue;
        }
        const long long scr = found->GetSystemClockReference();
        if (IsCloseStep(last - scr)) {
            final = last;
            break;
        }
        Console::SystemLog(4, "CMpeg2ProgramContainerReader::MeasureDuration: SCR: %lld, position: %lld\n",
                           scr, found->GetPosition());
        position = found->GetPosition();
        last = scr;
    }

    if (final < first) {
        if (first - final < kClockHalfWrap) {
            Console::SystemLog(3,
                               "CMpeg2ProgramContainerReader::MeasureDuration: SCR discontinuity detected\n");
            return RESULT_OK;
        }
        Console::SystemLog(3, "CMpeg2ProgramContainerReader::MeasureDuration: SCR rollover detected\n");
        final += kClockWrap;
    }
    scrDuration = final - first;
    Console::SystemLog(3, "CMpeg2ProgramContainerReader::MeasureDuration: SCR duration: %.3f s\n",
                       static_cast<double>(scrDuration) / kClockRate);
    return RESULT_OK;
}

CMpeg2ElementaryStream* CMpeg2ProgramContainerReader::CreateParser(unsigned char streamType,
                                                                   unsigned char streamId,
                                                                   unsigned char substreamId) {
    CMpeg2ElementaryStream* parser = nullptr;
    switch (streamType) {
    case 0x02:
        parser = new CMpeg2VideoStream();
        break;
    case 0x03:
    case 0x04:
        parser = new CMpeg2AudioStream();
        break;
    case 0x81:
        parser = new CMpeg2Ac3Stream();
        break;
    case 0x06:
        parser = new CMpeg2DvdPcmStream();
        break;
    case 0x0F:
        parser = new CMpeg2AacStream();
        break;
    case 0x1B:
        parser = new CMpeg2AvcStream();
        break;
    case 0x24:
        parser = new CMpeg2HevcStream();
        break;
    default:
        return nullptr;
    }
    if (parser->SetStreamIdentifier(streamId) < 0 ||
        ((streamType == 0x81 || streamType == 0x06) && parser->SetSubstreamIdentifier(substreamId) < 0)) {
        parser->Release();
        return nullptr;
    }
    return parser;
}

int CMpeg2ProgramContainerReader::ReadElementarySample(CStream* stream, bool video, unsigned char streamType,
                                                       unsigned char streamId, unsigned char substreamId,
                                                       CMpegPacketizedContainerDataReference* reference,
                                                       CMpeg2MediaSample*& sample) {
    if (stream == nullptr || reference == nullptr) return RESULT_ARGUMENT_NULL;
    const char* kind = video ? "ReadVideoData" : "ReadAudioData";
    CAutoLock lock(stream);
    RObject<CMpeg2ElementaryStream> parser(CreateParser(streamType, streamId, substreamId));
    if (parser == nullptr) {
        Console::SystemLog(1, "CMpeg2ProgramContainerReader::%s: unsupported stream type: %02x\n", kind,
                           streamType);
        return RESULT_NOT_SUPPORTED;
    }
    const bool bySubstream = streamType == 0x81 || streamType == 0x06;
    // An LPCM sample may begin inside its packet, after the end of a group
    // that the sample before finished.
    if (streamType == 0x06)
        static_cast<CMpeg2DvdPcmStream*>(parser.ObjectPointer())->SetStartOffset(reference->GetOffset());
    int result = stream->Seek(reference->GetPosition(), CStream::Begin);
    if (result < 0) return result;
    for (;;) {
        CMpeg2CodingUnit* read = nullptr;
        if ((result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, read)) < 0) return result;
        RObject<CMpeg2CodingUnit> unit(read);
        if (read == nullptr) {
            if ((result = parser->AssemblePacket(nullptr)) < 0) return result;
        } else if (read->GetType() == FourCharCode("pesp")) {
            auto* packet = static_cast<CMpeg2ElementaryPacket*>(read);
            if (packet->GetStreamIdentifier() == streamId &&
                (!bySubstream || packet->GetSubstreamIdentifier() == substreamId) &&
                (result = parser->AssemblePacket(packet)) < 0)
                return result;
        }
        parser->ResetSamples();
        while (parser->NextSample()) {
            RObject<CMpeg2MediaSample> found(parser->GetSample());
            if (found == nullptr) {
                Console::SystemLog(1, "CMpeg2ProgramContainerReader::%s: premature end of stream\n", kind);
                return RESULT_ERROR;
            }
            if (found->GetPosition() != reference->GetPosition()) {
                Console::SystemLog(1, "CMpeg2ProgramContainerReader::%s: incorrect sample position\n", kind);
                return RESULT_ERROR;
            }
            if (found->GetOffset() < reference->GetOffset()) continue;
            if (found->GetOffset() > reference->GetOffset()) {
                Console::SystemLog(1, "CMpeg2ProgramContainerReader::%s: incorrect sample offset\n", kind);
                return RESULT_ERROR;
            }
            sample = AddReference(found.ObjectPointer());
            return RESULT_OK;
        }
        parser->ClearSamples();
        if (read == nullptr) {
            Console::SystemLog(1, "CMpeg2ProgramContainerReader::%s: premature end of stream\n", kind);
            return RESULT_ERROR;
        }
    }
}

int CMpeg2ProgramContainerReader::ReadAudioData(int media, CContainerDataReference* reference,
                                                CMemoryDataReference*& out) {
    RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(media));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg2ElementaryStreamMap> entry(audio->GetEntry());
    CMpeg2MediaSample* read = nullptr;
    const int result = ReadElementarySample(
        stream, false, entry->GetStreamType(), entry->GetStreamIdentifier(), entry->GetSubstreamIdentifier(),
        static_cast<CMpegPacketizedContainerDataReference*>(reference), read);
    if (result < 0) return result;
    RObject<CMpeg2MediaSample> sample(read);
    RObject<CByteArray> bytes;
    if (sample->IsType(FourCharCode("ADTS"))) {
        bytes = static_cast<CMpeg2AacSample*>(read)->GetRawData();
    } else if (sample->IsType(FourCharCode("mpga")) || sample->IsType(FourCharCode("ac-3")) ||
               sample->IsType(FourCharCode("dpcm"))) {
        bytes = static_cast<CMpeg2AudioFrameSample*>(read)->GetSample();
    } else {
        Console::SystemLog(1, "CMpeg2ProgramContainerReader::ReadAudioData: unsupported sample type\n");
        return RESULT_NOT_SUPPORTED;
    }
    out = new CBufferDataReference(bytes);
    return RESULT_OK;
}

int CMpeg2ProgramContainerReader::MeasurePresentationEnds() {
    presentationEnds.clear();
    std::vector<unsigned> keys;
    auto keyOf = [](CMpeg2ElementaryStream* parser) {
        return parser == nullptr
                   ? 0u
                   : unsigned(parser->GetStreamIdentifier()) << 8 | parser->GetSubstreamIdentifier();
    };
    if (videoReader != nullptr)
        keys.push_back(keyOf(RObject<CMpeg2ElementaryStream>(videoReader->GetParser())));
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
        keys.push_back(keyOf(RObject<CMpeg2ElementaryStream>(audio->GetParser())));
    }
    if (keys.empty()) return RESULT_OK;
    // Each window is read from its first pack on.
    std::vector<CMpeg2PresentationEnd> ends;
    const int result = CMpeg2PresentationEnd::Measure(stream, keys.size(), ends, [&](long long, auto& found) {
        for (uint32_t last = 0xFFFFFFFF; last != 0x000001BA;) {
            const int byte = stream->ReadByte();
            if (byte < 0) break;
            last = last << 8 | static_cast<uint32_t>(byte);
        }
        int result = RESULT_OK;
        if (stream->GetPosition() >= 4 &&
            (result = stream->Seek(stream->GetPosition() - 4, CStream::Begin)) < 0)
            return result;
        for (;;) {
            CMpeg2CodingUnit* read = nullptr;
            if ((result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, read)) < 0 ||
                read == nullptr)
                return result;
            RObject<CMpeg2CodingUnit> unit(read);
            if (read->GetType() != FourCharCode("pesp")) continue;
            auto* packet = static_cast<CMpeg2ElementaryPacket*>(read);
            const unsigned key =
                unsigned(packet->GetStreamIdentifier()) << 8 | packet->GetSubstreamIdentifier();
            const auto at = std::find(keys.begin(), keys.end(), key);
            if (at != keys.end())
                found[static_cast<size_t>(at - keys.begin())].Add(packet->GetPresentationTimestamp(),
                                                                  packet->GetPayloadLength());
        }
    });
    if (result < 0) return result;
    for (size_t i = 0; i < keys.size(); ++i)
        presentationEnds.emplace_back(keys[i], ends[i]);
    return RESULT_OK;
}

CMpeg2PresentationEnd CMpeg2ProgramContainerReader::GetPresentationEnd(unsigned char streamId,
                                                                       unsigned char substreamId) const {
    const unsigned key = unsigned(streamId) << 8 | substreamId;
    for (const auto& [which, end] : presentationEnds)
        if (which == key) return end;
    return {};
}

int CMpeg2ProgramContainerReader::BeginIndex() {
    StopThread();
    // A second index starts from nothing.
    ReleaseReference(videoReader);
    videoReader = nullptr;
    audioReaders->Clear();
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    if (result < 0) return result;
    RObject<CStream> held(opened);
    if ((result = SetStream(opened)) < 0) return result;
    // Where the stream begins: its first byte, or a pack behind junk.
    const int64_t found = FindPackHeader(stream);
    if (found < 0) return static_cast<int>(found);
    startPosition = found;
    if ((result = stream->Seek(startPosition, CStream::Begin)) < 0) return result;
    if ((result = AssembleProgramStreamMap()) < 0) return result;
    if ((result = MeasureDuration()) < 0) return result;
    if ((result = SelectElementaryStreams()) < 0) return result;
    if ((result = AssembleReferenceSamples()) < 0) return result;
    if ((result = MeasurePresentationEnds()) < 0) return result;
    SetReady(true);
    if (videoReader != nullptr && (result = videoReader->BeginIndex(this)) < 0) return result;
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
        if ((result = audio->BeginIndex(this)) < 0) return result;
    }
    indexPosition = stream->GetPosition();
    indexThread = new CThread(&CMpeg2ProgramContainerReader::IndexThread);
    result = indexThread->Start(this);
    return result < 0 ? result : RESULT_OK;
}

void* CMpeg2ProgramContainerReader::IndexThread(void* argument) {
    auto* reader = static_cast<CMpeg2ProgramContainerReader*>(argument);
    Console::SystemLog(5, "CMpeg2ProgramContainerReader::IndexThread: thread started\n");
    const int result = reader->ReadIndex();
    if (reader->videoReader != nullptr) {
        reader->videoReader->AddElementaryPacket(nullptr);
        reader->videoReader->AddSample(nullptr);
    }
    for (int i = 0; i < reader->audioReaders->GetCount(); ++i) {
        RObject<CMpeg2ProgramAudioReader> audio(reader->audioReaders->Get(i));
        audio->AddElementaryPacket(nullptr);
        audio->AddSample(nullptr);
    }
    Console::SystemLog(5, "CMpeg2ProgramContainerReader::IndexThread: thread exiting with result: %d\n",
                       result);
    return CThread::ConvertResultToThreadResult(result);
}

int CMpeg2ProgramContainerReader::ReadCodingUnit(CMpeg2CodingUnit*& unit) {
    unit = nullptr;
    CAutoLock lock(stream);
    int result = stream->Seek(indexPosition, CStream::Begin);
    if (result < 0) return result;
    if ((result = CMpeg2CodingUnit::Read(stream, kMpeg2ProgramStreamType, unit)) < 0) return result;
    indexPosition = stream->GetPosition();
    return RESULT_OK;
}

int CMpeg2ProgramContainerReader::ReadIndex() {
    while (IsReady()) {
        CMpeg2CodingUnit* read = nullptr;
        int result = ReadCodingUnit(read);
        RObject<CMpeg2CodingUnit> unit(read);
        if (result < 0) return result;
        if (read == nullptr) return RESULT_OK;
        if (read->GetType() != FourCharCode("pesp")) continue;
        if ((result = AssembleElementaryStreams(static_cast<CMpeg2ElementaryPacket*>(read))) < 0)
            return result;
    }
    return RESULT_OK;
}

void CMpeg2ProgramContainerReader::StopThread() {
    if (indexThread == nullptr) return;
    SetReady(false);
    indexThread->Join();
    indexThread->Release();
    indexThread = nullptr;
}

int CMpeg2ProgramContainerReader::EndIndex() {
    SetReady(false);
    StopThread();
    int first = RESULT_OK;
    if (videoReader != nullptr) {
        const int result = videoReader->EndIndex();
        if (result < 0 && first == RESULT_OK) first = result;
    }
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(i));
        const int result = audio->EndIndex();
        if (result < 0 && first == RESULT_OK) first = result;
    }
    return first;
}

CVideoProperties* CMpeg2ProgramContainerReader::GetVideoProperties(int index) {
    return index == 0 && videoReader != nullptr ? videoReader->GetProperties() : nullptr;
}

CAudioProperties* CMpeg2ProgramContainerReader::GetAudioProperties(int index) {
    RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr ? audio->GetProperties() : nullptr;
}

bool CMpeg2ProgramContainerReader::IsVideoReady(int index) {
    return index == 0 && videoReader != nullptr && videoReader->IsReady();
}

bool CMpeg2ProgramContainerReader::IsAudioReady(int index) {
    RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr && audio->IsReady();
}

int CMpeg2ProgramContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = videoReader->GetSample(next);
    sample = static_cast<CVideoSample*>(next);
    return result;
}

int CMpeg2ProgramContainerReader::ReadAudioSample(int index, CAudioSample*& sample) {
    sample = nullptr;
    RObject<CMpeg2ProgramAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = audio->GetSample(next);
    sample = static_cast<CAudioSample*>(next);
    return result;
}

int CMpeg2ProgramContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                                CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg2ElementaryStreamMap> entry(videoReader->GetEntry());
    CMpeg2MediaSample* read = nullptr;
    const int result =
        ReadElementarySample(stream, true, entry->GetStreamType(), entry->GetStreamIdentifier(), 0,
                             static_cast<CMpegPacketizedContainerDataReference*>(reference), read);
    if (result < 0) return result;
    RObject<CMpeg2MediaSample> sample(read);
    RObject<CVideoProperties> properties(videoReader->GetProperties());
    const int made = CMpegContainerReader::CreateDataReference(sample, properties, out);
    if (made == RESULT_NOT_SUPPORTED)
        Console::SystemLog(1, "CMpeg2ProgramContainerReader::ReadVideoData: unsupported sample type\n");
    return made;
}

} // namespace Orvelle::Kiv
