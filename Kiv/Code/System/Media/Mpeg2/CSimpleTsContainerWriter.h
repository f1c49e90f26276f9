#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>
#include <memory>

namespace Orvelle::Kiv {

class CAudioSample;
class CMediaSample;
class CMpeg2ProgramAssociationTable;
class CMpeg2ProgramMapTable;
class CThread;
class CVideoSample;

// One MPEG-2 transport stream of a single program: at most one H.264 or
// H.265 video track and up to 32 audio tracks (AAC, MPEG audio, AC-3, and
// PCM as SMPTE 302M, one sample per video frame). Each sample becomes one
// PES packet; the tracks are interleaved by decode time, PAT and PMT come
// first and again every 40 ms of output at the tracks' total bit rate, the
// video PID (else the first audio PID) carries a PCR in the first packet of
// each PES packet. Producers only queue their samples (video 1,024, audio
// 65,536 a track, waiting while full); a mux thread of the writer's own
// turns them into packets and writes the file.
class CSimpleTsContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("smts");
    static constexpr int MaximumAudioTracks = 32;

    CSimpleTsContainerWriter();
    ~CSimpleTsContainerWriter() override;

    const char* GetDefaultExtension() override { return "ts"; }
    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using CContainerWriter::GetProperty;
    using CContainerWriter::SetProperty;

    // A second video track or a 33rd audio track: RESULT_ARRAY_FULL.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    int GetVideoMediaCount() override;
    int GetAudioMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    CAudioProperties* GetAudioProperties(int index) override;

    // Builds the tables and opens the file; RESULT_NOT_SUPPORTED for a
    // format this writer does not carry.
    int BeginIndex() override;
    // A null sample ends its track. Once the mux thread has failed, every
    // write returns its error.
    int WriteVideoSample(int media, CVideoSample* sample) override;
    int WriteAudioSample(int media, CAudioSample* sample) override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    // Ends the tracks still open, waits for the mux thread to write what is
    // held and closes the file; the mux thread's error unless a write
    // returned it already.
    int EndIndex() override;

    // The video track's first decoding time, 90 kHz.
    static constexpr long long StartDts = 135000;

    static constexpr int VideoQueueCapacity = 1024;
    static constexpr int AudioQueueCapacity = 65536;

private:
    struct Track;
    static void* MuxThreadStartFunc(void* writer);
    int MuxCycle();
    int Enqueue(Track& track, CMediaSample* sample);
    bool IsReady(const Track* track) const;
    // Ends every open track and waits for the mux thread.
    void Finish();
    int ConvertVideoSample(CVideoSample* sample);
    int ConvertAudioSample(Track& track, CAudioSample* sample);
    int BuildTables();
    int Mux(bool flush);
    int WriteTrackSample(Track& track);
    // Cuts the held PCM into SMPTE 302M samples; last: the rest too.
    int WritePcm(Track& track, bool last);
    int WritePacket(class CMpeg2TransportPacket* packet);
    int WriteTables();

    std::unique_ptr<Track> video;
    std::unique_ptr<Track> audio[MaximumAudioTracks];
    int audioCount = 0;
    CStream* stream = nullptr;
    CMpeg2ProgramAssociationTable* pat = nullptr;
    CMpeg2ProgramMapTable* pmt = nullptr;
    unsigned int pmtPid = 0x100;
    long long patPmtOnce = 0;
    unsigned int transportStreamId = 0;
    unsigned int programNumber = 1;
    long long bitsWritten = 0;
    long long nextPsi = 0;
    long long psiInterval = 0;
    bool tablesWritten = false;
    // Under the writer's monitor: the mux thread's error, and whether a write has returned it.
    int failure = 0;
    bool failureReported = false;
    CThread* thread = nullptr;
};

namespace ContainerWriterInventory {
int AddSimpleTsContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
