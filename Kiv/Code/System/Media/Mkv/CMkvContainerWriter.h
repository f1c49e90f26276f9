#pragma once

#include "Media/Container/CContainer.h"

#include <cstdint>

namespace Orvelle::Kiv {

class CMediaSample;
class CMkvWebMWriter;
class CThread;
template <typename T> class CGenericQueue;

// The container writer of Matroska and WebM files ('mkv '). Producers queue
// samples per track (at most 256 each, then they wait); one write thread
// hands them to the muxer in the order it asks for them.
class CMkvContainerWriter : public CContainerWriter {
public:
    static constexpr uint32_t ComponentID = FourCharCode("mkv ");
    static constexpr int MaximumTracks = 256;
    static constexpr int QueueCapacity = 256;

    CMkvContainerWriter();
    ~CMkvContainerWriter() override;

    // Adds the writer to the container writer inventory under the name.
    static int Register(const char* name);

    // Opens the file and starts the write thread; once only.
    int BeginIndex() override;
    // Ends every track and returns when the file is finished; once, after BeginIndex.
    int EndIndex() override;
    bool IsVideoReady(int index) override;
    bool IsAudioReady(int index) override;
    bool IsSubtitleReady(int index) override;
    bool WaitForMedia(int milliseconds) override;
    const char* GetDefaultExtension() override { return "mkv"; }
    int GetVideoMediaCount() override;
    CVideoProperties* GetVideoProperties(int index) override;
    int GetAudioMediaCount() override;
    CAudioProperties* GetAudioProperties(int index) override;
    int GetSubtitleMediaCount() override;
    CSubtitleProperties* GetSubtitleProperties(int index) override;
    // One video track; a second is refused with a message. Tracks are added
    // before BeginIndex; video is written first, then audio, then subtitles,
    // whatever order they were added in.
    int AddVideoMedia(CVideoProperties* properties) override;
    int AddAudioMedia(CAudioProperties* properties) override;
    int AddSubtitleMedia(CSubtitleProperties* properties) override;
    // Empty subtitle properties for the caller to fill in (a reference for the
    // caller), already added; null when no track can be added.
    CSubtitleProperties* AddSubtitleMedia();
    // A null sample ends the track. Waits while the track's queue is full.
    int WriteVideoSample(int index, CVideoSample* sample) override;
    int WriteAudioSample(int index, CAudioSample* sample) override;
    int WriteSubtitleSample(int index, CSubtitleSample* sample) override;
    int WriteVideoData() { return 0; }
    int WriteAudioData() { return 0; }
    int WriteSubtitleData() { return 0; }

    // Queues a sample (null: the end of the track) for the muxer's track.
    int EnqueueSample(CMediaSample* sample, int queue);

private:
    static void* WriteThread(void* writer);
    void WriteThread();
    bool IsQueueReady(int queue);
    int TrackCount() const;
    // Ends every track and waits for the write thread to finish the file.
    void FinishThread();

    CVideoProperties* video = nullptr;
    CAudioProperties* audio[MaximumTracks] = {};
    CSubtitleProperties* subtitles[MaximumTracks] = {};
    int videoCount = 0;
    int audioCount = 0;
    int subtitleCount = 0;
    CGenericQueue<CMediaSample>* queues[MaximumTracks] = {};
    bool queueEnded[MaximumTracks] = {};
    int queueCount = 0;
    CStream* stream = nullptr;
    CMkvWebMWriter* muxer = nullptr;
    CThread* thread = nullptr;
    bool running = false;
    // The write thread takes no more samples (every track ended, or a write failed).
    bool stopped = false;
    bool begun = false;
    bool ended = false;
};

namespace ContainerWriterInventory {
// Registers the Matroska writer under the caller's display name.
int AddMkvContainerWriter(const char* name);
} // namespace ContainerWriterInventory

} // namespace Orvelle::Kiv
