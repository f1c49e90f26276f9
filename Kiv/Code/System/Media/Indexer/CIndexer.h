#pragma once

#include "CObject.h"
#include "Media/CPropertyBag.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace Orvelle::Kiv {

class CAudioIndexer;
class CAudioProperties;
class CContainerReader;
class CIndexerTraverser;
class CSubtitleIndexer;
class CSubtitleProperties;
class CThread;
class CVideoIndexer;
class CVideoProperties;

// The index of an opened file: begins the container reader's indexing, makes
// one media indexer per track and, on a thread of its own, drains the
// reader's tracks into them until every track has ended. Readers query the
// media indexers while this goes on.
class CIndexer : public CObject, public IProperties {
public:
    using ProgressCallback = int (*)(void* user, unsigned state, double seconds);

    static constexpr uint32_t StateIdle = FourCharCode("idle");
    static constexpr uint32_t StateRun = FourCharCode("run ");
    static constexpr uint32_t StateDone = FourCharCode("done");
    static constexpr uint32_t StateFail = FourCharCode("fail");

    // Seek flags.
    static constexpr int SeekVideo = 0x1;
    static constexpr int SeekAudio = 0x2;
    static constexpr int SeekSubtitles = 0x4;
    static constexpr int SeekVideoToKey = 0x100;
    static constexpr int SeekAudioBackOff = 0x200;

    explicit CIndexer(CContainerReader* reader);
    ~CIndexer() override;
    static CIndexer* Create(CContainerReader* reader);

    // "indexer.enable_video_data" and "indexer.enable_video_metadata" as one
    // byte each; other keys go to the bag.
    int GetProperty(const char* key, int length, unsigned char* buffer) const override;
    int SetProperty(const char* key, int length, const unsigned char* bytes) override;
    using IProperties::GetProperty;
    using IProperties::SetProperty;

    int SetProgressCallback(ProgressCallback callback, void* user);
    // Begins the reader and makes the media indexers; with a thread, starts
    // draining the tracks.
    int Begin(bool withThread);
    // Stops the thread (after at most one wait for media) and ends the reader.
    int End();
    uint32_t GetState();
    double GetDuration();
    // Until a change of state or duration, at most milliseconds.
    bool WaitForIndex(int milliseconds);
    CContainerReader* GetContainerReader() const;

    int GetVideoMediaCount() const { return static_cast<int>(video.size()); }
    int GetAudioMediaCount() const { return static_cast<int>(audio.size()); }
    int GetSubtitleMediaCount() const { return static_cast<int>(subtitles.size()); }
    // With a reference added; null outside the list.
    CVideoIndexer* GetVideoIndexer(int index) const;
    CAudioIndexer* GetAudioIndexer(int index) const;
    CSubtitleIndexer* GetSubtitleIndexer(int index) const;
    CVideoProperties* GetVideoProperties(int index) const;
    CAudioProperties* GetAudioProperties(int index) const;
    CSubtitleProperties* GetSubtitleProperties(int index) const;

    bool GetReadVideoData() const { return readVideoData; }
    int SetReadVideoData(bool value) {
        readVideoData = value;
        return 0;
    }
    bool GetReadVideoMetadata() const { return readVideoMetadata; }
    int SetReadVideoMetadata(bool value) {
        readVideoMetadata = value;
        return 0;
    }

    // A new traverser (the caller's) positioned at seconds.
    int Seek(double seconds, int flags, CIndexerTraverser*& traverser);

    // RESULT_ARGUMENT_OUT_OF_RANGE below 0.
    int SetDuration(double seconds);

private:
    static void* IndexThread(void* argument);
    int ReadIndex();
    int SetState(uint32_t value);
    // Calls the progress function outside the monitor.
    int Report(uint32_t state, double seconds);

    CContainerReader* reader;
    ProgressCallback callback = nullptr;
    void* user = nullptr;
    CThread* thread = nullptr;
    std::atomic<bool> running{false};
    uint32_t state = StateIdle;
    double duration = 0.0;
    bool readVideoData = true;
    bool readVideoMetadata = false;
    std::vector<CVideoIndexer*> video;
    std::vector<CAudioIndexer*> audio;
    std::vector<CSubtitleIndexer*> subtitles;
};

} // namespace Orvelle::Kiv
