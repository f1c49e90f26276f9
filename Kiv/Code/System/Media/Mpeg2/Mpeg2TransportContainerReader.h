#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"
#include "RObject.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

class CMemoryStream;
class CMpeg2ElementaryStream;
class CMpeg2MediaSample;
class CMpeg2ProgramAssociationTable;
class CMpeg2ProgramMapElement;
class CMpeg2ProgramMapSection;
class CMpeg2ProgramMapTable;
class CMpeg2TransportAudioReader;
class CMpeg2TransportMediaReader;
class CMpeg2TransportPacket;
class CMpeg2TransportSubtitleReader;
class CMpeg2TransportVideoReader;
class CMpegPacketizedContainerDataReference;
template <typename T> class CList;
class CStream;
class CThread;

// Reads MPEG-2 transport streams of 188- or 192-byte packets. It takes the
// first program whose map shows up after the association table, measures
// the duration from that program's clock references and aligns every
// medium to the earliest start among them.
class CMpeg2TransportContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("m2ts");

    CMpeg2TransportContainerReader();
    ~CMpeg2TransportContainerReader() override;

    const char* GetFormatName() override { return "Mpeg2 Transport Container Reader"; }
    // "video_reference" (1 byte) here; others to the container reader.
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::SetProperty;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    CValueList<uint32_t>* GetSubtitleFormats() override;
    // 128 when two packets follow each other 188 or 192 bytes apart, else 0.
    int Validate(CStream* stream) override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    int GetSubtitleMediaCount() override;
    CSubtitleProperties* GetSubtitleProperties(int index) override;
    bool IsSubtitleReady(int index) override;
    int ReadSubtitleSample(int media, CSubtitleSample*& sample) override;
    // Subtitle display sets have no parser here: every reference that
    // passes the checks gives RESULT_NOT_SUPPORTED.
    int ReadSubtitleData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadSubtitleData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    // The access unit that a packetized data reference names.
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    // The frame that a packetized data reference names, as a buffer reference.
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int BeginIndex() override;
    int EndIndex() override;

    // The steps of BeginIndex, on the stream the reader holds (BeginIndex
    // opens it on the context's first file; SetStream hands one over).
    int SetStream(CStream* value);
    // The association table, then the first program whose map comes next.
    int SelectProgram();
    // One medium per element of the selected program that this reader cuts
    // into samples; the last video element wins.
    int SelectElementaryStreams();
    // One subtitle medium for each entry of the element's DVB subtitling descriptor.
    int AddDvbSubtitleReaders(CMpeg2ProgramMapSection* section, CMpeg2ProgramMapElement* element);
    // From the clock references near the start and the end of the file.
    int MeasureDuration();
    // Reads from the start until every medium has its first samples (or one
    // has more than 256), drops the media that have none and settles the
    // reference PTS.
    int AssembleReferenceSamples();
    // Gives a packet to the first medium of its PID; others are dropped.
    int RouteTransportPacket(CMpeg2TransportPacket* packet);

    // With a reference for the caller, or null.
    CMpeg2TransportVideoReader* GetVideoReader() const;
    CMpeg2TransportAudioReader* GetAudioReader(int index) const;
    CMpeg2TransportSubtitleReader* GetSubtitleReader(int index) const;
    CMpeg2ProgramMapTable* GetProgramMapTable() const;
    unsigned short GetProgramNumber() const { return programNumber; }
    unsigned short GetClockPacketIdentifier() const { return pcrPid; }
    // 27 MHz ticks; 0 when no duration could be measured.
    long long GetClockDuration() const { return pcrDuration; }
    // 90 kHz; what every medium's first sample is placed against.
    long long GetReferencePresentationTimestamp() const { return referencePts; }
    // 90 kHz base of the last clock reference routed; -1 before the first.
    long long GetLastClock() const { return lastClock; }
    // What the end of the file shows of a PID's presentation (nothing known
    // for another PID).
    CMpeg2PresentationEnd GetPresentationEnd(unsigned short pid) const;
    // What a PID's samples span from reference (90 kHz) to the end of the
    // file, in the time scale, as CMpeg2PresentationEnd::Span takes its
    // arguments: where the time base steps back, the stretch of every time
    // base added up; -1 when nothing is known.
    int64_t GetPresentationSpan(unsigned short pid, long long reference, int64_t timeScale, bool video,
                                int64_t frame, long long frameBytes) const;
    bool GetVideoReference() const { return videoReference; }

    // A new parser for an element this reader cuts into samples; null for
    // any other.
    static CMpeg2ElementaryStream* CreateParser(CMpeg2ProgramMapElement* element);
    // Parses the sample that a data reference names again from the file,
    // under the stream's lock, with a transport stream and a parser of its
    // own, from the reference's position on until the sample at its offset
    // comes out. method names the log lines. The sample out is the caller's.
    // A LOAS parser starts from the configuration of the medium's first
    // sample (may be null), since frames may reuse one sent long before.
    static int ReadElementarySample(CStream* stream, const char* method, CMpeg2ProgramMapElement* element,
                                    CMpegPacketizedContainerDataReference* reference,
                                    CMpeg2MediaSample*& sample, CMpeg2MediaSample* formatSample = nullptr);

private:
    static void* IndexThread(void* argument);
    int ReadIndex();
    void StopThread();
    void ClearMedia();
    // Every medium's transport stream and parser flushed (the end of the file).
    int FlushMedia();
    // Reads the PES headers near the end of the file for the media's PIDs;
    // stepBack gives whether the clock steps back somewhere in the file.
    int MeasurePresentationEnds(const std::function<int(bool&)>& stepBack);
    // Whether the clock references of pid, taken at points spread over the
    // stream, ever step back (recordings joined); the stream is put back.
    static int FindClockStepBack(CStream* stream, unsigned short pid, bool& steps);

    CMpeg2TransportVideoReader* videoReader = nullptr;
    CList<CMpeg2TransportAudioReader>* audioReaders;
    CList<CMpeg2TransportSubtitleReader>* subtitleReaders;
    CStream* stream = nullptr;
    unsigned short programNumber = 0;
    CMpeg2ProgramAssociationTable* association = nullptr;
    CMpeg2ProgramMapTable* programMap = nullptr;
    unsigned short pcrPid = 0x1FFF;
    long long pcrDuration = 0;
    long long lastClock = -1;
    std::vector<std::pair<unsigned short, CMpeg2PresentationEnd>> presentationEnds;
    // Where the clock steps back: each PID's presentation in the whole file,
    // one entry per stretch of one time base.
    std::vector<std::pair<unsigned short, std::vector<CMpeg2PresentationEnd>>> presentationStretches;
    long long referencePts = 0;
    CThread* indexThread = nullptr;
    bool videoReference = false;
    // Packets read from a file position on, the file a block at a time under
    // the stream's lock, each packet parsed where it lies in the block.
    class PacketBlocks {
    public:
        static constexpr int BlockBytes = 256 * 188;

        PacketBlocks() = default;
        ~PacketBlocks();
        PacketBlocks(const PacketBlocks&) = delete;
        PacketBlocks& operator=(const PacketBlocks&) = delete;

        // The next read begins at from.
        void Restart(long long from);
        // Where the next read begins.
        long long GetPosition() const { return start + at; }
        // The packet at the position, which then moves behind it; none at the
        // end. The packet is borrowed: the one packet of these blocks, parsed
        // into again by a later read unless something else holds it by then.
        int Next(CStream* stream, CMpeg2TransportPacket*& packet);

    private:
        // Lets the packet go, its payload its own where something holds it.
        void LetGo();

        // The block's bytes from the file position start; shown gives the
        // valid ones (length) to the search, and at is where reading stands.
        std::vector<unsigned char> block;
        RObject<CMemoryStream> shown;
        int64_t at = 0;
        int64_t length = 0;
        long long start = 0;
        bool atEnd = false;
        RObject<CMpeg2TransportPacket> slot;
    };
    // The index's reading, which goes on from where the start's stopped.
    PacketBlocks indexBlocks;
};

} // namespace Orvelle::Kiv
