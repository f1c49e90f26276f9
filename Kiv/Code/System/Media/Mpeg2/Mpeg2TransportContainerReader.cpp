#include "Media/Mpeg2/Mpeg2TransportContainerReader.h"

#include "CByteArray.h"
#include "CMemoryStream.h"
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
#include "Media/CSubtitleProperties.h"
#include "Media/CSubtitleSample.h"
#include "Media/Dvb/DvbSubtitleDataReference.h"
#include "Media/Mpeg2/Mpeg2DvbSubtitleStream.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Mpeg2/CMpegContainerReader.h"
#include "Media/Mpeg2/Mpeg2AacStreams.h"
#include "Media/Mpeg2/Mpeg2AuInformation.h"
#include "Media/Mpeg2/Mpeg2AudioStreams.h"
#include "Media/Mpeg2/Mpeg2NalStreams.h"
#include "Media/Mpeg2/Mpeg2PcmStreams.h"
#include "Media/Mpeg4/CMpeg4AudioSpecificConfigData.h"
#include "Media/Mpeg4/CMpeg4AvcAccessUnit.h"
#include "Media/Mpeg4/CMpeg4AvcDataReference.h"
#include "Media/Mpeg4/CMpegHevcAccessUnit.h"
#include "Media/Mpeg4/CMpegHevcDataReference.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "Media/Mpeg2/Mpeg2PacketizedDataReference.h"
#include "Media/Mpeg2/Mpeg2ProgramAssociation.h"
#include "Media/Mpeg2/Mpeg2ProgramDescriptor.h"
#include "Media/Mpeg2/Mpeg2ProgramMap.h"
#include "Media/Mpeg2/Mpeg2TransportMediaReader.h"
#include "Media/Mpeg2/Mpeg2TransportStream.h"
#include "Media/Mpeg2/Mpeg2VideoStreams.h"
#include "Media/PropertyKeys.h"
#include "RObject.h"
#include "Result.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

namespace Orvelle::Kiv {

namespace {

[[maybe_unused]] const bool added =
    ComponentCatalogue::AddClass<CContainerReader, CMpeg2TransportContainerReader>(
        ComponentKind::ContainerReader);

constexpr long long kClockRate = 27000000;            // PCR ticks in a second
constexpr long long kClockWrap = 2576980377600LL;     // 300 × 2^33
constexpr long long kClockHalfWrap = 1288490188801LL; // 300 × 2^32 + 1
constexpr int kReferenceLimit = 256;                  // samples a medium may gather before indexing
constexpr int kVideoReferenceSamples = 8;

bool HasRegistration(CMpeg2ProgramMapElement* element, uint32_t code) {
    RObject<CMpeg2ProgramDescriptor> found(element->GetDescriptor(5));
    return found != nullptr &&
           static_cast<CMpeg2RegistrationDescriptor*>(found.ObjectPointer())->GetFormatIdentifier() == code;
}

bool HasDescriptor(CMpeg2ProgramMapElement* element, unsigned char tag) {
    RObject<CMpeg2ProgramDescriptor> found(element->GetDescriptor(tag));
    return found != nullptr;
}

void LogStream(unsigned short pid, const char* label, unsigned char type) {
    Console::SystemLog(4,
                       "CMpeg2TransportContainerReader::SelectElementaryStreams: PID: 0x%04x, %s (0x%02x)\n",
                       pid, label, type);
}

// What the stream selection makes of an element.
enum class Medium { None, Video, Audio, Data };

constexpr int kSubtitleMediaLimit = 32;

} // namespace

CMpeg2TransportContainerReader::CMpeg2TransportContainerReader()
    : CContainerReader(ComponentID), audioReaders(new CList<CMpeg2TransportAudioReader>()),
      subtitleReaders(new CList<CMpeg2TransportSubtitleReader>()) {}

CMpeg2TransportContainerReader::~CMpeg2TransportContainerReader() {
    StopThread();
    audioReaders->Release();
    subtitleReaders->Release();
    ReleaseReference(videoReader);
    ReleaseReference(programMap);
    ReleaseReference(association);
    ReleaseReference(stream);
}

int CMpeg2TransportContainerReader::SetProperty(const char* key, int length, const unsigned char* bytes) {
    if (key != nullptr && std::strcmp(key, ContainerReaderProperty::VideoReference) == 0) {
        if (length != 1 || bytes == nullptr) return RESULT_ERROR;
        videoReference = bytes[0] != 0;
        return RESULT_OK;
    }
    return CContainerReader::SetProperty(key, length, bytes);
}

CValueList<uint32_t>* CMpeg2TransportContainerReader::GetVideoFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format : {FourCharCode("mp2v"), FourCharCode("avc1"), FourCharCode("h264")})
        list->AddValue(format);
    return list;
}

CValueList<uint32_t>* CMpeg2TransportContainerReader::GetAudioFormats() {
    auto* list = new CValueList<uint32_t>();
    for (uint32_t format :
         {FourCharCode("mpga"), FourCharCode("mp4a"), FourCharCode("ac-3"), FourCharCode("ec-3"),
          FourCharCode("twos"), FourCharCode("in20"), FourCharCode("in24"), FourCharCode("in32")})
        list->AddValue(format);
    return list;
}

CValueList<uint32_t>* CMpeg2TransportContainerReader::GetSubtitleFormats() {
    auto* list = new CValueList<uint32_t>();
    list->AddValue(FourCharCode("dvbs"));
    return list;
}

int CMpeg2TransportContainerReader::Validate(CStream* probed) {
    if (probed == nullptr) return RESULT_ARGUMENT_NULL;
    CMpeg2TransportPacket* read = nullptr;
    int result = CMpeg2TransportPacket::Read(probed, read);
    if (result < 0) return result;
    long long after = 0;
    if (read != nullptr) {
        after = probed->GetPosition();
        read->Release();
    }
    read = nullptr;
    if ((result = CMpeg2TransportPacket::Read(probed, read)) < 0) return result;
    if (read == nullptr) return 0;
    read->Release();
    const long long step = probed->GetPosition() - after;
    return step == 188 || step == 192 ? 128 : 0;
}

int CMpeg2TransportContainerReader::SetStream(CStream* value) {
    if (value == nullptr) return RESULT_ARGUMENT_NULL;
    CStream* old = stream;
    stream = AddReference(value);
    ReleaseReference(old);
    return RESULT_OK;
}

int CMpeg2TransportContainerReader::SelectProgram() {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    Console::SystemLog(4, "CMpeg2TransportContainerReader::SelectProgram: searching for PAT...\n");
    ReleaseReference(association);
    association = new CMpeg2ProgramAssociationTable();
    ReleaseReference(programMap);
    programMap = nullptr;
    auto next = [this](RObject<CMpeg2TransportPacket>& packet) {
        CMpeg2TransportPacket* read = nullptr;
        const int result = CMpeg2TransportPacket::Read(stream, read);
        packet = read; // adopts the reference
        if (result < 0) return result;
        if (read == nullptr) {
            Console::SystemLog(1, "CMpeg2TransportContainerReader::SelectProgram: premature end of stream\n");
            return RESULT_END_OF_STREAM;
        }
        return RESULT_OK;
    };
    RObject<CMpeg2TransportPacket> packet;
    int result = RESULT_OK;
    while (!association->IsComplete()) {
        if ((result = next(packet)) < 0) return result;
        if (packet->GetPacketIdentifier() != 0) continue;
        if ((result = association->Assemble(packet)) < 0) return result;
    }
    association->ResetSections();
    if (association->NextSection()) {
        RObject<CMpeg2ProgramAssociationSection> first(association->GetSection());
        if (first != nullptr && (result = SetProperty(ContainerProperty::Mpeg2TransportStreamId,
                                                      first->GetStreamIdentifier())) < 0)
            return result;
    }
    Console::SystemLog(4, "CMpeg2TransportContainerReader::SelectProgram: searching for PMT...\n");
    for (;;) {
        if ((result = next(packet)) < 0) return result;
        const unsigned short pid = packet->GetPacketIdentifier();
        if (programMap == nullptr) {
            RObject<CMpeg2ProgramAssociationElement> entry(association->GetElement(pid));
            if (entry == nullptr) continue;
            programNumber = entry->GetProgramNumber();
            programMap = new CMpeg2ProgramMapTable(pid);
            Console::SystemLog(
                4,
                "CMpeg2TransportContainerReader::SelectProgram: program number: 0x%04x, program "
                "map PID: 0x%04x\n",
                programNumber, pid);
            if ((result = SetProperty(ContainerProperty::Mpeg2TransportStreamProgramNumber, programNumber)) <
                    0 ||
                (result = SetProperty(ContainerProperty::Mpeg2TransportStreamPmtPid, pid)) < 0)
                return result;
        }
        if (pid != programMap->GetPacketIdentifier()) continue;
        if ((result = programMap->Assemble(packet)) < 0) return result;
        if (!programMap->ContainsProgram(programNumber)) continue;
        programMap->ResetSections();
        while (programMap->NextSection()) {
            RObject<CMpeg2ProgramMapSection> section(programMap->GetSection());
            if (section == nullptr) continue;
            const unsigned short clock = section->GetProgramClockReferencePacketIdentifier();
            if ((result = SetProperty(ContainerProperty::Mpeg2TransportStreamPcrPid, clock)) < 0)
                return result;
        }
        return RESULT_OK;
    }
}

CMpeg2ElementaryStream* CMpeg2TransportContainerReader::CreateParser(CMpeg2ProgramMapElement* element) {
    if (element == nullptr) return nullptr;
    switch (element->GetStreamType()) {
    case 0x02:
        return new CMpeg2VideoStream();
    case 0x03:
    case 0x04:
        return new CMpeg2AudioStream();
    case 0x06:
        if (HasDescriptor(element, 0x6A)) return new CMpeg2Ac3Stream();
        // E-AC-3 as DVB signals it.
        if (HasDescriptor(element, 0x7A)) return new CMpeg2Ec3Stream();
        if (HasRegistration(element, FourCharCode("BSSD"))) return new CMpeg2Aes3Stream();
        if (HasRegistration(element, FourCharCode("HEVC"))) return new CMpeg2HevcStream();
        return HasDescriptor(element, 0x59) ? new CMpeg2DvbSubtitleStream() : nullptr;
    case 0x0F:
        return new CMpeg2AacStream();
    case 0x11:
        return new CMpeg2AacLoasStream();
    case 0x1B:
        return new CMpeg2AvcStream();
    case 0x24:
        return new CMpeg2HevcStream();
    case 0x80:
        return new CMpeg2BluRayPcmStream();
    case 0x81:
        return new CMpeg2Ac3Stream();
    case 0x83:
        // With the AC-3 descriptor it is TrueHD, which is not read.
        return HasDescriptor(element, 0x81) ? nullptr : new CMpeg2VelaPcmStream();
    case 0x87:
        return new CMpeg2Ec3Stream();
    default:
        return nullptr;
    }
}

int CMpeg2TransportContainerReader::AddDvbSubtitleReaders(CMpeg2ProgramMapSection* section,
                                                          CMpeg2ProgramMapElement* element) {
    RObject<CMpeg2ProgramDescriptor> descriptor(element->GetDescriptor(0x59));
    if (descriptor == nullptr) return RESULT_OK;
    RObject<CList<CMpeg2DvbSubtitleStreamDescriptor>> entries(
        static_cast<CMpeg2DvbSubtitleDescriptor*>(descriptor.ObjectPointer())->GetStreams());
    // One medium per subtitling entry, each with a transport stream of its own.
    for (int i = 0; i < entries->GetCount() && subtitleReaders->GetCount() < kSubtitleMediaLimit; ++i) {
        RObject<CMpeg2DvbSubtitleStreamDescriptor> entry(entries->Get(i));
        if (entry == nullptr) continue;
        LogStream(element->GetPacketIdentifier(), "DVB Subtitles", element->GetStreamType());
        RObject<CMpeg2TransportStream> transport(new CMpeg2TransportStream(section, element));
        RObject<CMpeg2ElementaryStream> parser(new CMpeg2DvbSubtitleStream());
        RObject<CMpeg2TransportSubtitleReader> subtitle(
            new CMpeg2TransportSubtitleReader(this, element, transport, parser, entry));
        subtitleReaders->Add(subtitle);
    }
    return RESULT_OK;
}

int CMpeg2TransportContainerReader::SelectElementaryStreams() {
    if (programMap == nullptr) return RESULT_BAD_ORDER_ERROR;
    programMap->ResetSections();
    while (programMap->NextSection()) {
        RObject<CMpeg2ProgramMapSection> section(programMap->GetSection());
        if (section == nullptr || section->GetProgramNumber() != programNumber) continue;
        pcrPid = section->GetProgramClockReferencePacketIdentifier();
        Console::SystemLog(4, "CMpeg2TransportContainerReader::SelectElementaryStreams: PCR PID: 0x%04x\n",
                           pcrPid);
        section->ResetElements();
        while (section->NextElement()) {
            RObject<CMpeg2ProgramMapElement> element(section->GetElement());
            if (element == nullptr) continue;
            const unsigned char type = element->GetStreamType();
            const unsigned short pid = element->GetPacketIdentifier();
            // What each element gives; streams whose samples no parser here
            // cuts are named and passed over.
            Medium medium = Medium::None;
            bool known = true;
            // DVB subtitle media are made with their subtitling entries.
            bool subtitles = false;
            switch (type) {
            case 0x02:
                LogStream(pid, "MPEG-2 Video", type);
                medium = Medium::Video;
                break;
            case 0x03:
            case 0x04:
                LogStream(pid, "MPEG-2 Audio", type);
                medium = Medium::Audio;
                break;
            case 0x06:
                known = false;
                if (HasDescriptor(element, 0x6A)) {
                    LogStream(pid, "DVB AC-3 Audio", type);
                    medium = Medium::Audio;
                    known = true;
                }
                if (HasDescriptor(element, 0x7A) && medium == Medium::None) {
                    LogStream(pid, "DVB E-AC-3 Audio", type);
                    medium = Medium::Audio;
                    known = true;
                }
                if (HasDescriptor(element, 0x59) && medium == Medium::None) {
                    AddDvbSubtitleReaders(section, element);
                    subtitles = true;
                    known = true;
                }
                if (HasRegistration(element, FourCharCode("BSSD")) && medium == Medium::None && !subtitles) {
                    LogStream(pid, "AES3 Audio", type);
                    medium = Medium::Audio;
                    known = true;
                }
                if (HasRegistration(element, FourCharCode("HEVC")) && medium == Medium::None && !subtitles) {
                    LogStream(pid, "MPEG HEVC Video", type);
                    medium = Medium::Video;
                    known = true;
                }
                if (HasRegistration(element, FourCharCode("LU-A"))) {
                    LogStream(pid, "RDD11 ANC Data", type);
                    known = true;
                }
                break;
            case 0x0F:
                LogStream(pid, "MPEG-4 AAC/ADTS Audio", type);
                medium = Medium::Audio;
                break;
            case 0x11:
                LogStream(pid, "MPEG-4 AAC/LOAS Audio", type);
                medium = Medium::Audio;
                break;
            case 0x1B:
                LogStream(pid, "MPEG-4 AVC Video", type);
                medium = Medium::Video;
                break;
            case 0x24:
                LogStream(pid, "MPEG HEVC Video", type);
                medium = Medium::Video;
                break;
            case 0x80:
                LogStream(pid, "Blu-ray LPCM Audio", type);
                medium = Medium::Audio;
                break;
            case 0x81:
                LogStream(pid, "ATSC AC-3 Audio", type);
                medium = Medium::Audio;
                break;
            case 0x83:
                if (HasDescriptor(element, 0x81)) {
                    LogStream(pid, "(Unsupported) Dolby TrueHD Audio", type);
                    break;
                }
                LogStream(pid, "Vela 8 Channel LPCM Audio", type);
                medium = Medium::Audio;
                break;
            case 0x84:
                LogStream(pid, "(Unsupported) E-AC-3 Lossless Audio", type);
                break;
            case 0x87:
                LogStream(pid, "ATSC E-AC-3 Audio", type);
                medium = Medium::Audio;
                break;
            case 0xC0:
                known = HasRegistration(element, FourCharCode("ETV1")) &&
                        subtitleReaders->GetCount() < kSubtitleMediaLimit;
                if (known) {
                    LogStream(pid, "CableLabs ETV Data", type);
                    medium = Medium::Data;
                }
                break;
            default:
                known = false;
                break;
            }
            if (!known) {
                Console::SystemLog(4,
                                   "CMpeg2TransportContainerReader::SelectElementaryStreams: PID: 0x%04x, "
                                   "unsupported type: 0x%02x\n",
                                   pid, type);
                continue;
            }
            if (subtitles) continue;
            if (medium == Medium::None) {
                Console::SystemLog(
                    4, "CMpeg2TransportContainerReader::SelectElementaryStreams: PID: 0x%04x passed over\n",
                    pid);
                continue;
            }
            RObject<CMpeg2TransportStream> transport(new CMpeg2TransportStream(section, element));
            if (medium == Medium::Data) {
                // The ETV stream takes the data's packets and makes no samples: the
                // medium only describes the data.
                RObject<CMpeg2ElementaryStream> etv(new CMpeg2EtvStream());
                RObject<CMpeg2TransportSubtitleReader> data(
                    new CMpeg2TransportSubtitleReader(this, element, transport, etv, nullptr));
                subtitleReaders->Add(data);
                continue;
            }
            RObject<CMpeg2ElementaryStream> parser(CreateParser(element));
            if (parser == nullptr) continue;
            if (medium == Medium::Video) {
                // The index reads a picture's headers and notes where it lies: its slices'
                // bytes are read again through its data reference, by a parser of its own.
                if (parser->IsType(FourCharCode("mpgv")))
                    static_cast<CMpeg2VideoStream*>(parser.ObjectPointer())->SetKeepsSlices(false);
                ReleaseReference(videoReader);
                videoReader = new CMpeg2TransportVideoReader(this, element, transport, parser);
            } else {
                RObject<CMpeg2TransportAudioReader> audio(
                    new CMpeg2TransportAudioReader(this, element, transport, parser));
                audioReaders->Add(audio);
            }
        }
    }
    return RESULT_OK;
}

int CMpeg2TransportContainerReader::MeasureDuration() {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    pcrDuration = 0;
    Console::SystemLog(4, "CMpeg2TransportContainerReader::MeasureDuration: searching for initial PCR...\n");
    const long long length = stream->GetLength();
    int result = stream->Seek(0, CStream::Begin);
    if (result < 0) return result;
    bool haveInitial = false;
    long long initial = 0;
    // Both searches seldom go far: the first and the last 256 KiB are read at once and searched
    // in memory, the stream only beyond them.
    constexpr long long kEndBytes = 256 * 1024;
    if (3 * length >= 10) {
        const long long limit = 3 * length / 10;
        bool candidate = false;
        std::vector<unsigned char> head(static_cast<size_t>(std::min(length, kEndBytes)));
        for (size_t got = 0; got < head.size();) {
            const int read = stream->Read(head.data() + got, static_cast<int>(head.size() - got));
            if (read < 0) return read;
            if (read == 0) {
                // Shorter than it said: all of it is read from the stream.
                head.clear();
                break;
            }
            got += static_cast<size_t>(read);
        }
        const long long headLength = static_cast<long long>(head.size());
        RObject<CMemoryStream> headStream(new CMemoryStream(static_cast<int>(headLength), head.data()));
        CStream* searched = headStream.ObjectPointer();
        if (head.empty()) {
            if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
            searched = stream;
        }
        while (searched->GetPosition() < limit) {
            const long long from = searched->GetPosition();
            CMpeg2TransportPacket* read = nullptr;
            if ((result = CMpeg2TransportPacket::Read(searched, false, read)) < 0) return result;
            RObject<CMpeg2TransportPacket> packet(read);
            // A search or a packet that ran into the end of the bytes in memory is done again on
            // the stream, which goes on from there.
            if (searched != stream && headLength < length &&
                searched->GetPosition() > headLength - CMpeg2TransportPacket::PacketSize) {
                if ((result = stream->Seek(from, CStream::Begin)) < 0) return result;
                searched = stream;
                continue;
            }
            if (read == nullptr) {
                // A sync byte whose packet does not parse: the search goes on behind it.
                if (searched->GetPosition() >= length) break;
                continue;
            }
            if (read->GetPacketIdentifier() != pcrPid) continue;
            const long long pcr = read->GetProgramClockReference();
            if (pcr < 0) continue;
            if (candidate && initial < pcr && pcr <= initial + kClockRate - 1) break;
            Console::SystemLog(
                4, "CMpeg2TransportContainerReader::MeasureDuration: initial PCR: %lld at position: %.2f%%\n",
                pcr, static_cast<double>(read->GetPosition()) * 100 / static_cast<double>(length));
            initial = pcr;
            candidate = true;
        }
        haveInitial = candidate;
    }
    Console::SystemLog(4, "CMpeg2TransportContainerReader::MeasureDuration: searching for final PCR...\n");
    const long long floor = 7 * length / 10;
    if (length <= floor) return RESULT_OK;
    bool haveFinal = false;
    long long final = 0;
    long long tailStart = std::max<long long>(0, length - kEndBytes);
    std::vector<unsigned char> tail(static_cast<size_t>(length - tailStart));
    if ((result = stream->Seek(tailStart, CStream::Begin)) < 0) return result;
    for (size_t got = 0; got < tail.size();) {
        const int read = stream->Read(tail.data() + got, static_cast<int>(tail.size() - got));
        if (read < 0) return read;
        if (read == 0) {
            // Shorter than it said: all of it is read from the stream.
            tailStart = length;
            break;
        }
        got += static_cast<size_t>(read);
    }
    RObject<CMemoryStream> tailStream(new CMemoryStream(static_cast<int>(tail.size()), tail.data()));
    long long position = length;
    do {
        position -= CMpeg2TransportPacket::PacketSize;
        if (position < 0) break;
        // The sync byte at or before the position, then its packet. A
        // packet that does not parse is passed over from its sync byte, so
        // a long stretch without sync bytes is scanned once, not once a step.
        long long sync = position;
        for (; sync >= 0; --sync) {
            if (sync >= tailStart) {
                if (tail[static_cast<size_t>(sync - tailStart)] == 0x47) break;
                continue;
            }
            if ((result = stream->Seek(sync, CStream::Begin)) < 0) return result;
            if (stream->ReadByte() == 0x47) break;
        }
        if (sync < 0) break;
        position = sync;
        RObject<CMpeg2TransportPacket> packet(new CMpeg2TransportPacket());
        CStream* from = stream;
        if (sync >= tailStart) {
            if ((result = tailStream->Seek(sync + 1 - tailStart, CStream::Begin)) < 0) return result;
            from = tailStream.ObjectPointer();
        } else if ((result = stream->Seek(sync + 1, CStream::Begin)) < 0) {
            return result;
        }
        if (packet->Read(from) < 0) continue;
        CMpeg2TransportPacket* read = packet.ObjectPointer();
        if (read->GetPacketIdentifier() != pcrPid) continue;
        const long long pcr = read->GetProgramClockReference();
        if (pcr < 0) continue;
        if (haveFinal && final - (kClockRate - 1) <= pcr && pcr < final) break;
        Console::SystemLog(
            4, "CMpeg2TransportContainerReader::MeasureDuration: final PCR: %lld at position: %.2f%%\n", pcr,
            static_cast<double>(position) * 100 / static_cast<double>(length));
        final = pcr;
        haveFinal = true;
    } while (position > floor);
    if (!haveInitial || !haveFinal) return RESULT_OK;
    if (final < initial) {
        if (initial - final < kClockHalfWrap) {
            Console::SystemLog(
                3, "CMpeg2TransportContainerReader::MeasureDuration: PCR discontinuity detected\n");
            return RESULT_OK;
        }
        Console::SystemLog(3, "CMpeg2TransportContainerReader::MeasureDuration: PCR rollover detected\n");
        final += kClockWrap;
    }
    pcrDuration = final - initial;
    Console::SystemLog(3, "CMpeg2TransportContainerReader::MeasureDuration: PCR duration: %.3f s\n",
                       static_cast<double>(pcrDuration) / kClockRate);
    return RESULT_OK;
}

int CMpeg2TransportContainerReader::RouteTransportPacket(CMpeg2TransportPacket* packet) {
    if (packet == nullptr) return RESULT_ARGUMENT_NULL;
    const unsigned short pid = packet->GetPacketIdentifier();
    if (pid == pcrPid && packet->GetProgramClockReference() >= 0)
        lastClock = packet->GetProgramClockReference() / 300;
    if (videoReader != nullptr && videoReader->GetPacketIdentifier() == pid)
        return videoReader->AddTransportPacket(packet);
    // The media are looked up borrowed, as the video reader is: the lists hold them while the
    // index runs, and every packet of the file comes this way.
    CMpeg2TransportAudioReader* audio = nullptr;
    audioReaders->ForEach([&](CMpeg2TransportAudioReader* each) {
        if (audio == nullptr && each->GetPacketIdentifier() == pid) audio = each;
    });
    if (audio != nullptr) return audio->AddTransportPacket(packet);
    CMpeg2TransportSubtitleReader* subtitle = nullptr;
    subtitleReaders->ForEach([&](CMpeg2TransportSubtitleReader* each) {
        if (subtitle == nullptr && each->GetPacketIdentifier() == pid) subtitle = each;
    });
    if (subtitle == nullptr) return RESULT_OK;
    if (packet->GetPayloadStartIndicator()) subtitle->AddArrival(packet->GetPosition(), lastClock);
    return subtitle->AddTransportPacket(packet);
}

int CMpeg2TransportContainerReader::AssembleReferenceSamples() {
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    Console::SystemLog(4, "CMpeg2TransportContainerReader::AssembleReferenceSamples: searching for reference "
                          "media samples...\n");
    // Read as the index reads, which goes on from here.
    indexBlocks.Restart(0);
    int result = RESULT_OK;
    for (;;) {
        CMpeg2TransportPacket* read = nullptr;
        if ((result = indexBlocks.Next(stream, read)) < 0) return result;
        // A short file ends before its parsers were shown the start of a
        // next PES packet: flushed, they give the samples they hold.
        if (read == nullptr && (result = FlushMedia()) < 0) return result;
        bool any = videoReader != nullptr && videoReader->GetElementaryCount() > 0;
        for (int i = 0; i < audioReaders->GetCount() && !any; ++i) {
            RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
            any = audio->GetElementaryCount() > 0;
        }
        if (read == nullptr) {
            // A short file: what its media gathered is their start; the
            // index thread flushes the rest at once.
            if (any) break;
            Console::SystemLog(
                1, "CMpeg2TransportContainerReader::AssembleReferenceSamples: premature end of stream\n");
            return RESULT_END_OF_STREAM;
        }
        if ((result = RouteTransportPacket(read)) < 0) return result;
        bool full = false;
        bool shortOfSamples =
            videoReader != nullptr && videoReader->GetElementaryCount() < kVideoReferenceSamples;
        if (videoReader != nullptr && videoReader->GetElementaryCount() > kReferenceLimit) full = true;
        for (int i = 0; i < audioReaders->GetCount(); ++i) {
            RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
            if (audio->GetElementaryCount() > kReferenceLimit) full = true;
            if (audio->GetElementaryCount() < 1) shortOfSamples = true;
        }
        for (int i = 0; i < subtitleReaders->GetCount(); ++i) {
            RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(i));
            if (!subtitle->HasEntry()) continue;
            // Only the first medium of a PID receives its packets.
            bool receives = true;
            for (int j = 0; j < i && receives; ++j) {
                RObject<CMpeg2TransportSubtitleReader> before(subtitleReaders->Get(j));
                receives =
                    !before->HasEntry() || before->GetPacketIdentifier() != subtitle->GetPacketIdentifier();
            }
            if (!receives) continue;
            if (subtitle->GetElementaryCount() > kReferenceLimit) full = true;
            if (subtitle->GetElementaryCount() < 1) shortOfSamples = true;
        }
        if (full || !shortOfSamples) break;
    }
    // The stream stands where the reading stopped, as the steps after this one expect.
    if ((result = stream->Seek(indexBlocks.GetPosition(), CStream::Begin)) < 0) return result;
    for (int i = audioReaders->GetCount() - 1; i >= 0; --i) {
        RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
        if (audio->GetElementaryCount() > 0) continue;
        Console::SystemLog(
            4,
            "CMpeg2TransportContainerReader::AssembleReferenceSamples: removed audio stream PID: "
            "0x%04x\n",
            audio->GetPacketIdentifier());
        audioReaders->Remove(i);
    }
    if (videoReader != nullptr && videoReader->GetElementaryCount() == 0) {
        // No picture a decoder can start at came before the search stopped:
        // there is nothing to describe the video by.
        Console::SystemLog(
            1,
            "CMpeg2TransportContainerReader::AssembleReferenceSamples: removed video stream PID: "
            "0x%04x\n",
            videoReader->GetPacketIdentifier());
        ReleaseReference(videoReader);
        videoReader = nullptr;
    }
    referencePts = LLONG_MAX;
    if (videoReader != nullptr) referencePts = videoReader->GetReferenceTimestamp();
    if (videoReader == nullptr || !videoReference) {
        for (int i = 0; i < audioReaders->GetCount(); ++i) {
            RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
            const long long pts = audio->GetReferenceTimestamp();
            if (pts == LLONG_MAX) continue;
            if (referencePts == LLONG_MAX || CMpeg2MediaSample::SubtractTimestamp(pts, referencePts) < 1)
                referencePts = pts;
        }
    }
    Console::SystemLog(4, "CMpeg2TransportContainerReader::AssembleReferenceSamples: reference PTS: %lld\n",
                       referencePts);
    return RESULT_OK;
}

int CMpeg2TransportContainerReader::MeasurePresentationEnds(const std::function<int(bool&)>& stepBack) {
    presentationEnds.clear();
    presentationStretches.clear();
    std::vector<unsigned short> pids;
    if (videoReader != nullptr) pids.push_back(videoReader->GetPacketIdentifier());
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
        pids.push_back(audio->GetPacketIdentifier());
    }
    if (pids.empty()) return RESULT_OK;
    // Reads packets to the end of the file; each PES start of the PIDs gives its PTS (-1 without
    // one) and payload bytes, every other packet of them its payload bytes.
    // From the stream's position, read as the index reads.
    PacketBlocks blocks;
    const auto scan = [&](auto&& add) {
        blocks.Restart(stream->GetPosition());
        for (;;) {
            CMpeg2TransportPacket* read = nullptr;
            const int result = blocks.Next(stream, read);
            if (result < 0 || read == nullptr) return result;
            const auto at = std::find(pids.begin(), pids.end(), read->GetPacketIdentifier());
            if (at == pids.end()) continue;
            const size_t which = static_cast<size_t>(at - pids.begin());
            const unsigned char* p = read->GetPayloadData();
            const int n = read->GetPayloadLength();
            if (read->GetPayloadStartIndicator() && n >= 14 && p[0] == 0 && p[1] == 0 && p[2] == 1 &&
                (p[7] & 0x80) != 0 && 9 + p[8] <= n) {
                const long long pts = static_cast<long long>(p[9] >> 1 & 7) << 30 | p[10] << 22 |
                                      (p[11] >> 1) << 15 | p[12] << 7 | p[13] >> 1;
                add(which, pts, n - 9 - p[8]);
            } else {
                add(which, -1, n);
            }
        }
    };
    std::vector<CMpeg2PresentationEnd> ends;
    int result = CMpeg2PresentationEnd::Measure(stream, pids.size(), ends, [&](long long, auto& found) {
        return scan([&](size_t which, long long pts, long long bytes) { found[which].Add(pts, bytes); });
    });
    if (result < 0) return result;
    for (size_t i = 0; i < pids.size(); ++i)
        presentationEnds.emplace_back(pids[i], ends[i]);
    // Recordings joined whose time base steps back: the end of the file shows only the last
    // one's. The whole file is read for each time base's stretch, as the samples follow them.
    bool steps = false;
    if ((result = stepBack(steps)) < 0 || !steps) return result;
    Console::SystemLog(3, "CMpeg2TransportContainerReader::MeasurePresentationEnds: clock steps back\n");
    const long long resume = stream->GetPosition();
    if ((result = stream->Seek(0, CStream::Begin)) < 0) return result;
    std::vector<std::vector<CMpeg2PresentationEnd>> stretches(pids.size());
    result = scan([&](size_t which, long long pts, long long bytes) {
        std::vector<CMpeg2PresentationEnd>& list = stretches[which];
        if (pts >= 0 && (list.empty() || !list.back().Continues(pts))) list.emplace_back();
        if (!list.empty()) list.back().Add(pts, bytes);
    });
    // A file cut inside its last packet ends there.
    if (result < 0 && result != RESULT_END_OF_STREAM) return result;
    for (size_t i = 0; i < pids.size(); ++i)
        presentationStretches.emplace_back(pids[i], std::move(stretches[i]));
    result = stream->Seek(resume, CStream::Begin);
    return result < 0 ? result : RESULT_OK;
}

int CMpeg2TransportContainerReader::FindClockStepBack(CStream* stream, unsigned short pcrPid, bool& steps) {
    steps = false;
    const long long length = stream->GetLength();
    const long long resume = stream->GetPosition();
    // The first clock reference in a block read at each of these points of the file, found in
    // the packet headers as they lie, 188 or 192 bytes apart: opening stays as quick as before.
    constexpr int kPoints = 32;
    constexpr int kBlock = 64 * 1024;
    std::vector<unsigned char> block(kBlock);
    long long previous = -1;
    // The first clock reference of the PCR PID in the packets of got bytes; -1 when none.
    const auto firstClock = [&](const unsigned char* b, int got) -> long long {
        // The first offset whose sync bytes repeat at one packet spacing.
        int start = -1, spacing = 0;
        for (int i = 0; i + 2 * 192 < got && start < 0; ++i) {
            if (b[i] != 0x47) continue;
            for (int size : {188, 192})
                if (start < 0 && b[i + size] == 0x47 && b[i + 2 * size] == 0x47) {
                    start = i;
                    spacing = size;
                }
        }
        if (start < 0) return -1;
        for (int i = start; i + 12 <= got && b[i] == 0x47; i += spacing) {
            const unsigned short pid = static_cast<unsigned short>((b[i + 1] & 0x1F) << 8 | b[i + 2]);
            // An adaptation field long enough for a PCR, with its flag set.
            if (pid != pcrPid || (b[i + 3] & 0x20) == 0 || b[i + 4] < 7 || (b[i + 5] & 0x10) == 0) continue;
            return static_cast<long long>(b[i + 6]) << 25 | b[i + 7] << 17 | b[i + 8] << 9 | b[i + 9] << 1 |
                   b[i + 10] >> 7;
        }
        return -1;
    };
    for (int k = 0; k < kPoints && !steps; ++k) {
        const long long from = length * k / kPoints;
        const long long room = std::min<long long>(kBlock, length * (k + 1) / kPoints - from);
        // Read on in short steps until a clock reference shows: most lie well inside the block.
        long long clock = -1;
        int result = stream->Seek(from, CStream::Begin);
        if (result < 0) return result;
        for (long long got = 0; got < room && clock < 0;) {
            const int step = static_cast<int>(std::min<long long>(8 * 1024, room - got));
            const int read = stream->Read(block.data() + got, step);
            if (read < 0) return read;
            if (read == 0) break;
            got += read;
            clock = firstClock(block.data(), static_cast<int>(got));
        }
        if (clock < 0) continue;
        steps = previous >= 0 && CMpeg2MediaSample::SubtractTimestamp(clock, previous) < 0;
        previous = clock;
    }
    const int result = stream->Seek(resume, CStream::Begin);
    return result < 0 ? result : RESULT_OK;
}

int64_t CMpeg2TransportContainerReader::GetPresentationSpan(unsigned short pid, long long reference,
                                                            int64_t timeScale, bool video, int64_t frame,
                                                            long long frameBytes) const {
    for (const auto& [which, stretches] : presentationStretches) {
        if (which != pid || stretches.size() < 2) continue;
        // The first stretch from the reference, each later one from its own start.
        int64_t total = 0;
        for (size_t i = 0; i < stretches.size(); ++i) {
            const int64_t span = stretches[i].Span(i == 0 ? reference : stretches[i].GetEarliest(), timeScale,
                                                   video, frame, frameBytes);
            if (span > 0) total += span;
        }
        return total > 0 ? total : -1;
    }
    return GetPresentationEnd(pid).Span(reference, timeScale, video, frame, frameBytes);
}

CMpeg2PresentationEnd CMpeg2TransportContainerReader::GetPresentationEnd(unsigned short pid) const {
    for (const auto& [which, end] : presentationEnds)
        if (which == pid) return end;
    return {};
}

int CMpeg2TransportContainerReader::FlushMedia() {
    int result = videoReader != nullptr ? videoReader->AddTransportPacket(nullptr) : RESULT_OK;
    for (int i = 0; i < audioReaders->GetCount() && result >= 0; ++i) {
        RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
        result = audio->AddTransportPacket(nullptr);
    }
    for (int i = 0; i < subtitleReaders->GetCount() && result >= 0; ++i) {
        RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(i));
        result = subtitle->AddTransportPacket(nullptr);
    }
    return result;
}

void CMpeg2TransportContainerReader::ClearMedia() {
    ReleaseReference(videoReader);
    videoReader = nullptr;
    audioReaders->Clear();
    subtitleReaders->Clear();
    pcrDuration = 0;
    pcrPid = 0x1FFF;
    lastClock = -1;
}

int CMpeg2TransportContainerReader::BeginIndex() {
    StopThread();
    // A second index starts from nothing.
    ClearMedia();
    CStream* opened = nullptr;
    int result = OpenStream(opened);
    if (result < 0) return result;
    RObject<CStream> held(opened);
    if ((result = SetStream(opened)) < 0) return result;
    if ((result = SelectProgram()) < 0) return result;
    if ((result = SelectElementaryStreams()) < 0) return result;
    // The clock step-back check reads points all over the file: on a stream of its own, beside
    // the rest of the open, which it does not wait for. A context that hands out the one stream
    // it was given (a caller's stream) gets the check on the open's thread instead.
    struct Probe {
        std::thread thread;
        RObject<CStream> stream;
        int result = RESULT_OK;
        bool steps = false;
        ~Probe() {
            if (thread.joinable()) thread.join();
        }
    } probe;
    CStream* other = nullptr;
    if (OpenStream(other) >= 0 && other != nullptr) probe.stream = RObject<CStream>(other);
    if (probe.stream != nullptr && probe.stream.ObjectPointer() != stream) {
        probe.thread = std::thread(
            [&probe, pid = pcrPid] { probe.result = FindClockStepBack(probe.stream, pid, probe.steps); });
    }
    if ((result = MeasureDuration()) < 0) return result;
    if ((result = AssembleReferenceSamples()) < 0) return result;
    result = MeasurePresentationEnds([&](bool& steps) {
        if (!probe.thread.joinable()) return FindClockStepBack(stream, pcrPid, steps);
        probe.thread.join();
        steps = probe.steps;
        return probe.result;
    });
    if (result < 0) return result;
    SetReady(true);
    if (videoReader != nullptr && (result = videoReader->BeginIndex()) < 0) return result;
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
        if ((result = audio->BeginIndex()) < 0) return result;
    }
    for (int i = 0; i < subtitleReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(i));
        if ((result = subtitle->BeginIndex()) < 0) return result;
    }
    // The index goes on where the start's reading stopped, from the block it read.
    if (stream->GetPosition() != indexBlocks.GetPosition()) indexBlocks.Restart(stream->GetPosition());
    indexThread = new CThread(&CMpeg2TransportContainerReader::IndexThread);
    result = indexThread->Start(this);
    if (result < 0) {
        indexThread->Release();
        indexThread = nullptr;
        return result;
    }
    return RESULT_OK;
}

void* CMpeg2TransportContainerReader::IndexThread(void* argument) {
    auto* reader = static_cast<CMpeg2TransportContainerReader*>(argument);
    Console::SystemLog(5, "CMpeg2TransportContainerReader::IndexThread: thread started\n");
    // ETV data has no samples: its samples end at once, while its packets
    // are still taken until the end of the file.
    for (int i = 0; i < reader->subtitleReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportSubtitleReader> subtitle(reader->subtitleReaders->Get(i));
        if (!subtitle->HasEntry()) subtitle->AddSample(nullptr);
    }
    const int result = reader->ReadIndex();
    // Every medium ends, whatever stopped the reading.
    if (reader->videoReader != nullptr) {
        reader->videoReader->AddTransportPacket(nullptr);
        reader->videoReader->AddSample(nullptr);
    }
    for (int i = 0; i < reader->audioReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportAudioReader> audio(reader->audioReaders->Get(i));
        audio->AddTransportPacket(nullptr);
        audio->AddSample(nullptr);
    }
    for (int i = 0; i < reader->subtitleReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportSubtitleReader> subtitle(reader->subtitleReaders->Get(i));
        subtitle->AddTransportPacket(nullptr);
        if (!subtitle->HasEntry()) continue;
        subtitle->EndSamples();
        subtitle->AddSample(nullptr);
    }
    Console::SystemLog(5, "CMpeg2TransportContainerReader::IndexThread: thread exiting with result: %d\n",
                       result);
    return CThread::ConvertResultToThreadResult(result);
}

CMpeg2TransportContainerReader::PacketBlocks::~PacketBlocks() {
    LetGo();
}

void CMpeg2TransportContainerReader::PacketBlocks::LetGo() {
    // A packet still held keeps its payload, which it shows in the block.
    if (slot != nullptr && slot->GetReferenceCount() != 1) slot->Keep();
    slot = nullptr;
}

void CMpeg2TransportContainerReader::PacketBlocks::Restart(long long from) {
    LetGo();
    shown = nullptr;
    start = from;
    at = 0;
    length = 0;
    atEnd = false;
}

int CMpeg2TransportContainerReader::PacketBlocks::Next(CStream* stream, CMpeg2TransportPacket*& packet) {
    packet = nullptr;
    // Nothing that takes a packet keeps it: the one packet is parsed into again, hot in the
    // cache. One still held keeps its payload, before the block is read over, and a new one
    // takes its place.
    if (slot != nullptr && slot->GetReferenceCount() != 1) LetGo();
    if (slot == nullptr) slot = new CMpeg2TransportPacket();
    // A search for the next sync byte reads at most two packets and a prefix:
    // with less than that left, the block is read again from where it stands.
    constexpr int kSearchBytes = 3 * CMpeg2TransportPacket::PacketSize;
    int64_t left = shown != nullptr ? length - at : 0;
    if (left < kSearchBytes && !atEnd) {
        CAutoLock lock(stream);
        const long long from = start + at;
        int result = stream->Seek(from, CStream::Begin);
        if (result < 0) return result;
        block.resize(BlockBytes);
        int got = 0;
        while (got < BlockBytes) {
            const int read = stream->Read(block.data() + got, BlockBytes - got);
            if (read < 0) return read;
            if (read == 0) break;
            got += read;
        }
        atEnd = got < BlockBytes;
        start = from;
        shown = new CMemoryStream(got, block.data());
        at = 0;
        length = got;
        left = got;
    }
    if (left <= 0) return RESULT_OK;
    bool found = false;
    const int result = CMpeg2TransportPacket::ReadInto(shown, block.data(), length, at, slot, found);
    if (result < 0) return result;
    if (found) {
        packet = slot.ObjectPointer();
        packet->SetPosition(start + packet->GetPosition());
    }
    return RESULT_OK;
}

int CMpeg2TransportContainerReader::ReadIndex() {
    // Asking the monitor after every packet made the index thread and a
    // consumer polling its tracks fight over it; a stop waits a few packets.
    constexpr int kPacketsBetweenChecks = 64;
    for (int packets = 0;; ++packets) {
        if (packets % kPacketsBetweenChecks == 0 && !IsReady()) break;
        CMpeg2TransportPacket* read = nullptr;
        int result = indexBlocks.Next(stream, read);
        if (result < 0) return result;
        if (read == nullptr) return RESULT_OK;
        if ((result = RouteTransportPacket(read)) < 0) return result;
    }
    return RESULT_OK;
}

void CMpeg2TransportContainerReader::StopThread() {
    if (indexThread == nullptr) return;
    SetReady(false);
    indexThread->Join();
    indexThread->Release();
    indexThread = nullptr;
}

int CMpeg2TransportContainerReader::EndIndex() {
    SetReady(false);
    StopThread();
    int first = RESULT_OK;
    if (videoReader != nullptr) {
        const int result = videoReader->EndIndex();
        if (result < 0 && first == RESULT_OK) first = result;
    }
    for (int i = 0; i < audioReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(i));
        const int result = audio->EndIndex();
        if (result < 0 && first == RESULT_OK) first = result;
    }
    for (int i = 0; i < subtitleReaders->GetCount(); ++i) {
        RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(i));
        const int result = subtitle->EndIndex();
        if (result < 0 && first == RESULT_OK) first = result;
    }
    return first;
}

int CMpeg2TransportContainerReader::GetVideoMediaCount() {
    return videoReader != nullptr ? 1 : 0;
}

int CMpeg2TransportContainerReader::GetAudioMediaCount() {
    return audioReaders->GetCount();
}

CMpeg2TransportVideoReader* CMpeg2TransportContainerReader::GetVideoReader() const {
    return AddReference(videoReader);
}

CMpeg2TransportAudioReader* CMpeg2TransportContainerReader::GetAudioReader(int index) const {
    return audioReaders->Get(index);
}

CMpeg2TransportSubtitleReader* CMpeg2TransportContainerReader::GetSubtitleReader(int index) const {
    return subtitleReaders->Get(index);
}

int CMpeg2TransportContainerReader::GetSubtitleMediaCount() {
    return subtitleReaders->GetCount();
}

CSubtitleProperties* CMpeg2TransportContainerReader::GetSubtitleProperties(int index) {
    RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(index));
    return subtitle != nullptr ? subtitle->GetProperties() : nullptr;
}

bool CMpeg2TransportContainerReader::IsSubtitleReady(int index) {
    RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(index));
    return subtitle != nullptr && subtitle->IsReady();
}

int CMpeg2TransportContainerReader::ReadSubtitleSample(int index, CSubtitleSample*& sample) {
    sample = nullptr;
    RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(index));
    if (subtitle == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = subtitle->GetSample(next);
    sample = static_cast<CSubtitleSample*>(next);
    return result;
}

int CMpeg2TransportContainerReader::ReadSubtitleData(int index, CContainerDataReference* reference,
                                                     CMemoryDataReference*& out) {
    RObject<CMpeg2TransportSubtitleReader> subtitle(subtitleReaders->Get(index));
    if (subtitle == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg2ProgramMapElement> element(subtitle->GetElement());
    if (!subtitle->HasEntry()) {
        Console::SystemLog(
            1, "CMpeg2TransportContainerReader::ReadSubtitleData: unsupported stream type: %02x\n",
            element->GetStreamType());
        return RESULT_NOT_SUPPORTED;
    }
    CMpeg2MediaSample* read = nullptr;
    const int result =
        ReadElementarySample(stream, "ReadSubtitleData", element,
                             static_cast<CMpegPacketizedContainerDataReference*>(reference), read);
    if (result < 0) return result;
    RObject<CMpeg2MediaSample> sample(read);
    if (!sample->IsType(FourCharCode("dvbs"))) return RESULT_NOT_SUPPORTED;
    RObject<CMpeg2DvbSubtitleDisplaySet> set(static_cast<CMpeg2DvbSubtitleSample*>(read)->GetDisplaySet());
    out = new CDvbSubtitleDataReference(set);
    return RESULT_OK;
}

CMpeg2ProgramMapTable* CMpeg2TransportContainerReader::GetProgramMapTable() const {
    return AddReference(programMap);
}

CVideoProperties* CMpeg2TransportContainerReader::GetVideoProperties(int index) {
    return index == 0 && videoReader != nullptr ? videoReader->GetProperties() : nullptr;
}

CAudioProperties* CMpeg2TransportContainerReader::GetAudioProperties(int index) {
    RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr ? audio->GetProperties() : nullptr;
}

bool CMpeg2TransportContainerReader::IsVideoReady(int index) {
    return index == 0 && videoReader != nullptr && videoReader->IsReady();
}

bool CMpeg2TransportContainerReader::IsAudioReady(int index) {
    RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(index));
    return audio != nullptr && audio->IsReady();
}

int CMpeg2TransportContainerReader::ReadVideoSample(int index, CVideoSample*& sample) {
    sample = nullptr;
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = videoReader->GetSample(next);
    sample = static_cast<CVideoSample*>(next);
    return result;
}

int CMpeg2TransportContainerReader::ReadAudioSample(int index, CAudioSample*& sample) {
    sample = nullptr;
    RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    CMediaSample* next = nullptr;
    const int result = audio->GetSample(next);
    sample = static_cast<CAudioSample*>(next);
    return result;
}

int CMpeg2TransportContainerReader::ReadElementarySample(CStream* stream, const char* method,
                                                         CMpeg2ProgramMapElement* element,
                                                         CMpegPacketizedContainerDataReference* reference,
                                                         CMpeg2MediaSample*& sample,
                                                         CMpeg2MediaSample* formatSample) {
    if (stream == nullptr || reference == nullptr || element == nullptr) return RESULT_ARGUMENT_NULL;
    CAutoLock lock(stream);
    RObject<CMpeg2ElementaryStream> parser(CreateParser(element));
    if (parser == nullptr) {
        // The audio line keeps its established spelling.
        Console::SystemLog(1, "CMpeg2TransportContainerReader::%s: unsupported stream type: %02x\n",
                           std::strcmp(method, "ReadAudioData") == 0 ? "ReadAUdioData" : method,
                           element->GetStreamType());
        return RESULT_NOT_SUPPORTED;
    }
    if (parser->IsType(FourCharCode("LOAS")) && formatSample != nullptr &&
        formatSample->IsType(FourCharCode("LOAS"))) {
        RObject<CMpeg4AudioSpecificConfigData> config(
            static_cast<CMpeg2AacLoasSample*>(formatSample)->GetAudioSpecificConfig());
        static_cast<CMpeg2AacLoasStream*>(parser.ObjectPointer())->SetAudioSpecificConfig(config);
    }
    RObject<CMpeg2TransportStream> transport(new CMpeg2TransportStream(nullptr, element));
    const unsigned short pid = element->GetPacketIdentifier();
    int result = stream->Seek(reference->GetPosition(), CStream::Begin);
    if (result < 0) return result;
    // The PES assembly copies what it takes: one packet object is read into again.
    RObject<CMpeg2TransportPacket> slot(new CMpeg2TransportPacket());
    for (;;) {
        bool got = false;
        if ((result = CMpeg2TransportPacket::ReadInto(stream, slot, got)) < 0) return result;
        CMpeg2TransportPacket* read = got ? slot.ObjectPointer() : nullptr;
        if (read != nullptr && read->GetPacketIdentifier() != pid) continue;
        if ((result = transport->Assemble(read)) < 0) return result;
        transport->ResetElementaryPackets();
        while (transport->NextElementaryPacket()) {
            RObject<CMpeg2ElementaryPacket> pes(transport->GetElementaryPacket());
            if ((result = parser->AssemblePacket(pes)) < 0) return result;
        }
        transport->ClearElementaryPackets();
        parser->ResetSamples();
        while (parser->NextSample()) {
            RObject<CMpeg2MediaSample> found(parser->GetSample());
            if (found == nullptr) {
                Console::SystemLog(1, "CMpeg2TransportContainerReader::%s: premature end of stream\n",
                                   method);
                return RESULT_ERROR;
            }
            if (found->GetPosition() != reference->GetPosition()) {
                Console::SystemLog(1, "CMpeg2TransportContainerReader::%s: incorrect sample position\n",
                                   method);
                return RESULT_ERROR;
            }
            if (found->GetOffset() < reference->GetOffset()) continue;
            if (found->GetOffset() > reference->GetOffset()) {
                Console::SystemLog(1, "CMpeg2TransportContainerReader::%s: incorrect sample offset\n",
                                   method);
                return RESULT_ERROR;
            }
            sample = AddReference(found.ObjectPointer());
            return RESULT_OK;
        }
        parser->ClearSamples();
        if (read == nullptr) {
            Console::SystemLog(1, "CMpeg2TransportContainerReader::%s: premature end of stream\n", method);
            return RESULT_ERROR;
        }
    }
}

int CMpeg2TransportContainerReader::ReadVideoData(int index, CContainerDataReference* reference,
                                                  CMemoryDataReference*& out) {
    if (index != 0 || videoReader == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg2ProgramMapElement> element(videoReader->GetElement());
    CMpeg2MediaSample* read = nullptr;
    const int result =
        ReadElementarySample(stream, "ReadVideoData", element,
                             static_cast<CMpegPacketizedContainerDataReference*>(reference), read);
    if (result < 0) return result;
    RObject<CMpeg2MediaSample> sample(read);
    RObject<CVideoProperties> properties(videoReader->GetProperties());
    const int made = CMpegContainerReader::CreateDataReference(sample, properties, out);
    if (made == RESULT_NOT_SUPPORTED)
        Console::SystemLog(1, "CMpeg2TransportContainerReader::ReadVideoData: unsupported sample type\n");
    return made;
}

int CMpeg2TransportContainerReader::ReadAudioData(int index, CContainerDataReference* reference,
                                                  CMemoryDataReference*& out) {
    RObject<CMpeg2TransportAudioReader> audio(audioReaders->Get(index));
    if (audio == nullptr) return RESULT_INDEX_OUT_OF_RANGE;
    if (reference == nullptr) return RESULT_ARGUMENT_NULL;
    if (!reference->IsType(FourCharCode(".mpg"))) return RESULT_TYPE_MISMATCH;
    if (stream == nullptr) return RESULT_BAD_ORDER_ERROR;
    RObject<CMpeg2ProgramMapElement> element(audio->GetElement());
    CMpeg2MediaSample* read = nullptr;
    RObject<CMpeg2MediaSample> first(audio->GetFormatSample());
    const int result =
        ReadElementarySample(stream, "ReadAudioData", element,
                             static_cast<CMpegPacketizedContainerDataReference*>(reference), read, first);
    if (result < 0) return result;
    RObject<CMpeg2MediaSample> sample(read);
    RObject<CByteArray> bytes;
    if (sample->IsType(FourCharCode("ADTS")))
        bytes = static_cast<CMpeg2AacSample*>(read)->GetRawData();
    else if (sample->IsType(FourCharCode("LOAS")))
        bytes = static_cast<CMpeg2AacLoasSample*>(read)->GetRawData();
    else if (sample->IsType(FourCharCode("302m")))
        bytes = static_cast<CMpeg2Aes3Sample*>(read)->GetPcm();
    else if (sample->IsType(FourCharCode("bpcm")))
        bytes = static_cast<CMpeg2BluRayPcmSample*>(read)->GetPcm();
    else if (sample->IsType(FourCharCode("mpga")) || sample->IsType(FourCharCode("ac-3")) ||
             sample->IsType(FourCharCode("ec-3")) || sample->IsType(FourCharCode("vpcm")))
        bytes = static_cast<CMpeg2AudioFrameSample*>(read)->GetSample();
    else
        return RESULT_NOT_SUPPORTED;
    // A LOAS frame whose element could not be unpacked has no payload to give.
    if (bytes == nullptr) return RESULT_FORMAT_ERROR;
    out = new CBufferDataReference(bytes);
    return RESULT_OK;
}

} // namespace Orvelle::Kiv
