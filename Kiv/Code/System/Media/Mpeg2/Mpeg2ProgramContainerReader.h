#pragma once

#include "Media/Container/CContainer.h"
#include "Media/Mpeg2/Mpeg2ElementaryStream.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Orvelle::Kiv {

class CMpeg2CodingUnit;
class CMpeg2ElementaryPacket;
class CMpeg2ElementaryStream;
class CMpeg2MediaSample;
class CMpegPacketizedContainerDataReference;
class CMpeg2ProgramAudioReader;
class CMpeg2ProgramStreamMap;
class CMpeg2ProgramVideoReader;
template <typename T> class CList;
class CStream;
class CThread;

// Reads MPEG-2 program streams, DVD substreams in private stream 1 included.
// It finds the elementary streams from the file's stream map, or builds a map
// from the PES packets it meets, and measures the duration from the clock
// references of the first and last packs.
class CMpeg2ProgramContainerReader : public CContainerReader {
public:
    static constexpr uint32_t ComponentID = FourCharCode("m2ps");

    CMpeg2ProgramContainerReader();
    ~CMpeg2ProgramContainerReader() override;

    const char* GetFormatName() override { return "Mpeg2 Program Container Reader"; }
    // "video_reference" (1 byte) here; others to the container reader.
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::SetProperty;
    CValueList<uint32_t>* GetVideoFormats() override;
    CValueList<uint32_t>* GetAudioFormats() override;
    // 128 for an MPEG-2 pack start, 64 for an end code, 0 otherwise.
    int Validate(CStream* stream) override;
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    using CContainerReader::ReadAudioData;
    using CContainerReader::ReadVideoData;
    using CContainerReader::ReadVideoSample;
    int ReadVideoSample(int media, CVideoSample*& sample) override;
    int ReadAudioSample(int media, CAudioSample*& sample) override;
    // The access unit that a packetized data reference names, as a buffer
    // reference over its bytes.
    int ReadVideoData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    // The frame (or LPCM payload) that a packetized data reference names, as
    // a buffer reference.
    int ReadAudioData(int media, CContainerDataReference* reference, CMemoryDataReference*& out) override;
    int BeginIndex() override;
    int EndIndex() override;

    // Discovery on the stream the reader holds (BeginIndex opens it on the
    // context's first file; SetStream hands one over).
    int SetStream(CStream* value);
    // Searches the start of the file for a stream map, building one from
    // the PES packets met before any map.
    int AssembleProgramStreamMap();
    // Offers one PES packet to the map: its entry is found or made.
    int AssembleProgramStreamMap(CMpeg2ElementaryPacket* packet);
    // From the first and last packs whose neighbours lie within a second.
    int MeasureDuration();
    // One medium per map entry of a type this reader cuts into samples.
    int SelectElementaryStreams();
    // Reads from the start until every medium has its first samples (or one
    // has more than 128), drops the audio media that have none and settles
    // the reference PTS.
    int AssembleReferenceSamples();
    // Gives a PES packet to its medium; a packet of no medium is dropped.
    int AssembleElementaryStreams(CMpeg2ElementaryPacket* packet);

    // With a reference for the caller, or null.
    CMpeg2ProgramVideoReader* GetVideoReader() const;
    CMpeg2ProgramAudioReader* GetAudioReader(int index) const;
    // 90 kHz; what every medium's first sample is placed against.
    long long GetReferencePresentationTimestamp() const { return referencePts; }

    // A new parser for a stream_type this reader cuts into samples, with the
    // ids set; null for any other type.
    static CMpeg2ElementaryStream* CreateParser(unsigned char streamType, unsigned char streamId,
                                                unsigned char substreamId);
    // Parses the sample that a data reference names again from the file,
    // under the stream's monitor, with a parser of its own: the PES packets
    // of the stream (and substream) from the reference's position on, until
    // the sample at the reference's offset comes out. video chooses the log
    // lines. The sample out is the caller's reference.
    static int ReadElementarySample(CStream* stream, bool video, unsigned char streamType,
                                    unsigned char streamId, unsigned char substreamId,
                                    CMpegPacketizedContainerDataReference* reference,
                                    CMpeg2MediaSample*& sample);

    // With a reference for the caller, or null.
    CMpeg2ProgramStreamMap* GetProgramStreamMap() const;
    // 27 MHz ticks; 0 when no duration could be measured.
    long long GetSystemClockDuration() const { return scrDuration; }
    // What the end of the file shows of a stream's presentation (nothing
    // known for a stream that is no medium).
    CMpeg2PresentationEnd GetPresentationEnd(unsigned char streamId, unsigned char substreamId) const;
    bool GetVideoReference() const { return videoReference; }

private:
    static void* IndexThread(void* argument);
    // Reads on from the index position until the end, an error or the
    // container stops being ready.
    int ReadIndex();
    // The unit at the index position under the stream's lock, which then
    // moves behind it; none at the end.
    int ReadCodingUnit(CMpeg2CodingUnit*& unit);
    void StopThread();
    // Reads the PES packets near the end of the file for the media's streams.
    int MeasurePresentationEnds();
    // The position of an MPEG-2 pack header followed by a start code within
    // the first kPackSearchPositions bytes from the stream's position (after
    // junk, say); 0 when there is none, or a result code.
    static int64_t FindPackHeader(CStream* stream);
    static constexpr int kPackSearchPositions = 2048;

    CStream* stream = nullptr;
    CThread* indexThread = nullptr;
    long long indexPosition = 0;
    CMpeg2ProgramStreamMap* map = nullptr;
    long long scrDuration = 0;
    CMpeg2ProgramVideoReader* videoReader = nullptr;
    CList<CMpeg2ProgramAudioReader>* audioReaders;
    long long referencePts = 0;
    bool videoReference = true;
    // Where the stream begins in the file.
    int64_t startPosition = 0;
    // By stream and substream id.
    std::vector<std::pair<unsigned, CMpeg2PresentationEnd>> presentationEnds;
};

} // namespace Orvelle::Kiv
