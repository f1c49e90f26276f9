#pragma once

#include "OutputTarget.h"
#include "moAudioCompressor.h"
#include "zSignalThread.h"
#include "zString.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>

class ReplaySegmentHousekeeper;
class moReplayManifest;
class moWriteAlign;
class moWriteKIV;

class zThread;

// The replay recorder: writes the program video and audio into a folder of
// 30-second QuickTime segments ("1.mov", "2.mov", ...) and lists each closed
// segment in the folder's "manifest.hreplay". Video is queued by the consumer
// and written on the recorder's own thread; audio is written on the audio
// consumer's thread; a finished segment is closed on a thread of its own.
class ReplayOutputTarget : public zSignalThread, public OutputTarget {
public:
    ReplayOutputTarget(OutputTargetFactory* factory, ReplaySegmentHousekeeper* actions);
    ~ReplayOutputTarget() override;

    // Takes the enabled tracks of a "Replay" preset's media record.
    void ConfigureFromPreset(const zRecord& media);

    int CanOutputFormat(moMediaRecord& format, bool flag) override;
    int SetFormat(const moMediaRecord& format) override;
    bool SupportsOutputSystem(const char* name) const override;
    bool OutputsAudio() const override { return fOutputsAudio; }
    bool OutputsVideo() const override { return true; }
    int Create(const std::vector<const create_record*>& records, zRecord& error) override;
    int Destroy(const char* guid) override;
    // Starts a recording in a new folder inside the destination's
    // "replay_record_folder": 0, -1 (no folder, manifest refused) or -1028
    // (the folder could not be made).
    int Connect(const char* guid, const zRecord& destination, zRecord& error) override;
    int Disconnect(const char* guid, zRecord& error) override;
    int VideoBufferProduced(Buffer* buffer) override;
    int AudioBufferProduced(Buffer* buffer, long long time, unsigned frames) override;

    // Closes the current segment and opens the next; returns once the closed
    // segment is in the manifest. out is the manifest's path. -1 when not
    // recording.
    int FlushSegment(zString& out);
    // Microseconds written: closed segments plus the current one.
    long long ReplayDuration();

    void SignalThread_Tick() override;

    // For inspection.
    const zString& FolderPath() const { return fFolderPath; }
    int64_t SegmentLimit() const { return fSegmentLimit; }
    int64_t RecordLimit() const { return fRecordLimit; }

private:
    void OpenSegment();
    void CloseSegment();
    void WaitForCloseThread();
    int WriteVideoFrame(const unsigned char* data, unsigned size, uint32_t duration, int64_t time);
    int WriteAudio(moAudioCompressor::EncodedBuffer* buffer);
    int WritePendingAudio();
    void ReleasePendingAudio();

    // Read by the video consumer while the recorder thread sets it.
    std::atomic<int> fLastWriteError{0};
    bool fVideoSourceSet = false;
    bool fAudioSourceSet = false;
    bool fOutputsAudio = false;
    moWriteKIV* fWriter = nullptr;
    int64_t fLastVideoTime = -1;
    int64_t fLastAudioTime = -1;
    zBuffer fSilence;
    uint32_t fSilenceSize = 0;
    int fSampleRate = 0;
    moWriteAlign* fAligner = nullptr;
    std::list<moAudioCompressor::EncodedBuffer*> fPendingAudio;
    zString fFolderPath;
    zString fSegmentPath;
    int fSegmentNumber = 0;
    int64_t fRecordedTotal = 0;
    int64_t fSegmentLimit = 0;
    // Grown by the recorder thread while ReplayDuration reads it.
    std::atomic<int64_t> fSegmentDuration{0};
    ReplaySegmentHousekeeper* fActions;
    int64_t fRecordLimit = -1;
    zThread* fCloseThread = nullptr;
    std::recursive_mutex fCloseLock;
    moReplayManifest* fManifest = nullptr;
    std::recursive_mutex fQueueLock;
    std::list<Buffer*> fQueue;
    // The aligner and the pending audio are shared by the recorder thread and
    // the audio consumer, which both write under the read lock.
    std::recursive_mutex fAlignLock;
};
