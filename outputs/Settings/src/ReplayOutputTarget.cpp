#include "ReplayOutputTarget.h"

#include "ReplayOutputTargetFactory.h"
#include "moKIVBuffers.h"
#include "moMediaIDs.h"
#include "moReplayManifest.h"
#include "moWriteAlign.h"
#include "moWriteKIV.h"
#include <mutex>
#include "zThread.h"
#include "zTime.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

constexpr unsigned int k2vuy = z4CC("2vuy");
constexpr unsigned int kRGB = z4CC("rgb ");
constexpr int kMaxQueuedFrames = 3;
constexpr int kFolderNotCreated = -1028;

zString JoinPath(const zString& folder, const char* name) {
    zString out(folder);
    if (out.Length() == 0 || out[out.Length() - 1] != '/') out += "/";
    out += name;
    return out;
}

// Finishes one closed segment off the recorder's threads: the writer's last
// reference completes the file, then the manifest lists the segment and the
// segments past the record limit go.
class CloseReplaySegmentThread : public zThreadMain {
public:
    CloseReplaySegmentThread(ReplaySegmentHousekeeper* actions, moReplayManifest* manifest,
                             int64_t recordLimit, unsigned number, int64_t start, int64_t stop,
                             moWriteKIV* writer)
        : fActions(actions), fManifest(manifest), fRecordLimit(recordLimit), fNumber(number), fStart(start),
          fStop(stop), fWriter(writer) {
        moReplayManifest::ReferenceManifest(fManifest);
    }

    int Main(int, char const**) override {
        if (fWriter) fWriter->Release();
        fWriter = nullptr;
        if (fStop < fStart) {
            // No frame reached this segment: its file holds nothing to play.
            std::remove((fManifest->Folder() + "/" + std::to_string(fNumber) + ".mov").c_str());
            moReplayManifest::ReleaseManifest(fManifest);
            fManifest = nullptr;
            return 0;
        }
        fManifest->AddSegment(fNumber, fStart, fStop);
        if (fRecordLimit >= 0 && fActions) {
            const double timescale = static_cast<double>(fManifest->VideoFormat().AsInt64(kMoTimescale, 0));
            const int64_t cutoff =
                fStop - static_cast<int64_t>(static_cast<double>(fRecordLimit) / 1000000.0 * timescale);
            if (cutoff > 0) fActions->ReplayDeleteNonActiveSegments(fManifest->Path().c_str(), cutoff);
        }
        moReplayManifest::ReleaseManifest(fManifest);
        fManifest = nullptr;
        return 0;
    }

private:
    ReplaySegmentHousekeeper* fActions;
    moReplayManifest* fManifest;
    int64_t fRecordLimit;
    unsigned fNumber;
    int64_t fStart;
    int64_t fStop;
    moWriteKIV* fWriter;
};

} // namespace

ReplayOutputTarget::ReplayOutputTarget(OutputTargetFactory* factory, ReplaySegmentHousekeeper* actions)
    : zSignalThread(5), OutputTarget(factory), fActions(actions) {}

ReplayOutputTarget::~ReplayOutputTarget() {
    // The factory must not hand this target out while it is torn down.
    if (Factory()) Factory()->remove_output_target(this);
    zRecord error;
    Disconnect(nullptr, error);
}

void ReplayOutputTarget::ConfigureFromPreset(const zRecord& media) {
    for (int i = 0; i < media.ChildCount(); ++i) {
        const zRecord* child = media.Child(static_cast<unsigned>(i));
        if (!child) continue;
        const moMediaRecord track(*child);
        if (!track.AsBool(kMoEnabled, false)) continue;
        if (track.MediaType() == static_cast<int>(kMoVideo)) {
            fEncodedVideo = track;
            fEncodedVideo.SetInt64(kMoTimescale, static_cast<int64_t>(track.AsFloat(kMoFPS, 0) * 100.0f));
            // The program arrives as 2vuy unless the preset says otherwise.
            if (fEncodedVideo.ColourSpace() == 0)
                fEncodedVideo.SetInt32(kMoColourSpace, static_cast<int>(k2vuy));
            fEncodedVideo.SetBytesPerRowBasedOnFormat();
            fInputVideo = fEncodedVideo;
        } else if (track.MediaType() == static_cast<int>(kMoAudio)) {
            fOutputsAudio = true;
            fEncodedAudio = track;
            fInputAudio = fEncodedAudio;
        }
    }
}

int ReplayOutputTarget::CanOutputFormat(moMediaRecord& format, bool) {
    if (format.MediaType() != static_cast<int>(kMoVideo)) return 0;
    const auto colour = static_cast<unsigned int>(format.ColourSpace());
    return colour == k2vuy || colour == kRGB ? 0 : -1;
}

int ReplayOutputTarget::SetFormat(const moMediaRecord& format) {
    WriteLock();
    if (format.MediaType() == static_cast<int>(kMoVideo)) {
        fInputVideo = format;
        fVideoSourceSet = false;
    } else if (format.MediaType() == static_cast<int>(kMoAudio)) {
        fInputAudio = format;
        fAudioSourceSet = false;
    }
    WriteUnlock();
    return 0;
}

bool ReplayOutputTarget::SupportsOutputSystem(const char* name) const {
    return name && std::strcmp(name, ReplayOutputTargetFactory::kOutputSystem) == 0;
}

int ReplayOutputTarget::Create(const std::vector<const create_record*>&, zRecord&) {
    return 0;
}

int ReplayOutputTarget::Destroy(const char*) {
    return 0;
}

int ReplayOutputTarget::Connect(const char*, const zRecord& destination, zRecord&) {
    WriteLock();
    const char* quality = destination.AsCString("replay_quality", "");
    fEncodedVideo.SetCString(kMoCodecName, "ProRes");
    fEncodedVideo.SetCString("codec_quality",
                             std::strcmp(quality, "high") == 0 ? "prores_422" : "prores_422_lt");
    const char* folder = destination.AsCString("replay_record_folder", nullptr);
    // An empty folder would put the recording at the root of the disk.
    if (!folder || !*folder || fManifest) {
        WriteUnlock();
        return -1;
    }
    fRecordLimit = destination.AsBool("replay_limit_record_duration", false)
                       ? static_cast<int64_t>(destination.AsUInt64("replay_max_record_duration", 1) * 1000)
                       : -1;

    const long long now = zTime::MicroNow() / 1000000;
    zString date, time;
    zTime::AsDateString(date, now, 0);
    zTime::AsTimeString(time, now, 0);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%lld", now);
    std::string name = std::string("Replay-") + date.Str() + "-" + time.Str() + "-" + seconds;
    for (char& c : name)
        if (c == '/' || c == ' ' || c == ':') c = '_';
    fFolderPath = JoinPath(zString(folder), name.c_str());
    const zString manifestPath = JoinPath(fFolderPath, "manifest.hreplay");
    fLastWriteError = 0;

    struct stat st;
    if (stat(fFolderPath.Str(), &st) != 0 && mkdir(fFolderPath.Str(), 0755) != 0 && errno != EEXIST) {
        WriteUnlock();
        return kFolderNotCreated;
    }
    moReplayManifest* manifest = moReplayManifest::GetManifest(manifestPath.Str());
    if (manifest->BeginRecording(fEncodedVideo, fEncodedAudio) != 0) {
        moReplayManifest::ReleaseManifest(manifest);
        WriteUnlock();
        return -1;
    }
    fManifest = manifest;
    fRecordedTotal = 0;
    fSegmentNumber = 0;
    fSegmentLimit = 30 * fInputVideo.AsInt64(kMoTimescale, 0);
    OpenSegment();
    WriteUnlock();
    SignalThread_Start();
    return 0;
}

int ReplayOutputTarget::Disconnect(const char*, zRecord&) {
    SignalThread_Stop();
    WriteLock();
    if (fWriter) CloseSegment();
    ReleasePendingAudio();
    WaitForCloseThread();
    if (fManifest) {
        fManifest->StopRecording();
        if (fRecordLimit >= 0 && fActions)
            fActions->ReplayDeleteNonActiveSegments(fManifest->Path().c_str(), -1);
        moReplayManifest::ReleaseManifest(fManifest);
        fManifest = nullptr;
    }
    WriteUnlock();
    std::list<Buffer*> queued;
    fQueueLock.lock();
    queued.swap(fQueue);
    fQueueLock.unlock();
    for (Buffer* b : queued)
        b->Release();
    return 0;
}

void ReplayOutputTarget::WaitForCloseThread() {
    std::lock_guard<std::recursive_mutex> hold(fCloseLock);
    if (fCloseThread) {
        fCloseThread->WaitForExit();
        delete fCloseThread;
        fCloseThread = nullptr;
    }
}

void ReplayOutputTarget::OpenSegment() {
    fWriter = new moWriteKIV();
    fAlignLock.lock();
    fAligner = new moWriteAlign();
    fAligner->IncrementStreamCount();
    if (fOutputsAudio) fAligner->IncrementStreamCount();
    fAlignLock.unlock();
    fWriter->SetEncodedVideoFormat(fEncodedVideo);
    fWriter->SetEncodedAudioFormat(fEncodedAudio);
    fWriter->SetSourceVideoFormat(fInputVideo);
    fWriter->SetSourceAudioFormat(fInputAudio);
    ++fSegmentNumber;
    fSegmentDuration = 0;
    char name[32];
    std::snprintf(name, sizeof name, "%d.mov", fSegmentNumber);
    fSegmentPath = JoinPath(fFolderPath, name);
    fWriter->Open(fSegmentPath.Str(), 0, 45);
}

void ReplayOutputTarget::CloseSegment() {
    fAlignLock.lock();
    if (fAligner) fAligner->Release();
    fAligner = nullptr;
    fAlignLock.unlock();
    moWriteKIV* writer = fWriter;
    fWriter = nullptr;
    fCloseLock.lock();
    // One close at a time: the previous segment finishes first.
    WaitForCloseThread();
    auto* runner =
        new CloseReplaySegmentThread(fActions, fManifest, fRecordLimit, static_cast<unsigned>(fSegmentNumber),
                                     fRecordedTotal, fRecordedTotal + fSegmentDuration - 1, writer);
    fCloseThread = zThread::Factory("CloseReplaySegment", runner, zThread::kDeleteMain, 4);
    if (fCloseThread && !fCloseThread->Started()) {
        // No thread could be made: the runner is gone, finish here.
        delete fCloseThread;
        fCloseThread = nullptr;
        CloseReplaySegmentThread closeHere(fActions, fManifest, fRecordLimit,
                                           static_cast<unsigned>(fSegmentNumber), fRecordedTotal,
                                           fRecordedTotal + fSegmentDuration - 1, writer);
        closeHere.Main(0, nullptr);
    }
    fCloseLock.unlock();
    fRecordedTotal += fSegmentDuration;
    fVideoSourceSet = false;
    fAudioSourceSet = false;
}

int ReplayOutputTarget::VideoBufferProduced(Buffer* buffer) {
    if (fLastWriteError != 0) return fLastWriteError;
    if (!buffer) return 0;
    fQueueLock.lock();
    if (static_cast<int>(fQueue.size()) >= kMaxQueuedFrames) {
        fQueueLock.unlock();
        return 0;
    }
    buffer->Retain();
    fQueue.push_back(buffer);
    fQueueLock.unlock();
    SignalThread_Signal();
    return 0;
}

int ReplayOutputTarget::WriteVideoFrame(const unsigned char* data, unsigned size, uint32_t duration,
                                        int64_t time) {
    const int64_t timescale = fInputVideo.AsInt64(kMoTimescale, 0);
    auto* frame =
        new moKIVUncompressedVideoBuffer(data, static_cast<int>(size), false, duration, time, timescale);
    fAlignLock.lock();
    bool allowed = false;
    if (fAligner) {
        fAligner->ShouldRequestVideoKeyframe(frame->BufferTimeInMilliseconds());
        allowed = fAligner->CanOutputVideoFrame(frame->BufferTimeInMilliseconds());
    }
    fAlignLock.unlock();
    int result = 0;
    if (allowed) {
        result = fWriter->WriteVideo(*frame);
        fLastWriteError = result;
        fLastVideoTime = time;
        fSegmentDuration += duration;
    }
    frame->Release();
    return result;
}

void ReplayOutputTarget::SignalThread_Tick() {
    BeginOutputWrite();
    Buffer* buffer = nullptr;
    fQueueLock.lock();
    if (!fQueue.empty()) {
        buffer = fQueue.front();
        fQueue.pop_front();
    }
    fQueueLock.unlock();
    if (buffer && fWriter) {
        if (!fVideoSourceSet) {
            fWriter->SetSourceVideoFormat(fInputVideo);
            fVideoSourceSet = true;
        }
        const auto time = static_cast<int64_t>(buffer->Time());
        const auto duration = static_cast<int64_t>(buffer->Duration());
        const auto* data = static_cast<const unsigned char*>(buffer->Data());
        const unsigned size = buffer->Size();
        if (fLastVideoTime >= 0 && duration > 0 && fLastVideoTime + duration < time) {
            // Frames went missing: the picture stands in for them.
            const int64_t missing = (time - fLastVideoTime) / duration - 1;
            if (missing > 0) WriteVideoFrame(data, size, static_cast<uint32_t>(missing * duration), time);
        }
        WriteVideoFrame(data, size, static_cast<uint32_t>(duration), time);
    }
    EndOutputWrite();
    if (buffer) buffer->Release();
    if (!buffer) return;
    WriteLock();
    if (fWriter && fSegmentLimit > 0 && fSegmentDuration >= fSegmentLimit) {
        CloseSegment();
        OpenSegment();
    }
    WriteUnlock();
}

int ReplayOutputTarget::WriteAudio(moAudioCompressor::EncodedBuffer* buffer) {
    fAlignLock.lock();
    if (!fAligner) {
        fAlignLock.unlock();
        return 0;
    }
    if (fAligner->CanOutputAudioFrame(buffer->Timestamp())) {
        fAlignLock.unlock();
        return fWriter->WriteAudioPacket(buffer, 0, static_cast<int64_t>(buffer->Timestamp()),
                                         buffer->PacketData(0), buffer->PacketSize(0));
    }
    if (fAligner->FirstVideoFrameTime() < 0.0) {
        buffer->AddRef();
        fPendingAudio.push_back(buffer);
    }
    fAlignLock.unlock();
    return 0;
}

int ReplayOutputTarget::WritePendingAudio() {
    std::list<moAudioCompressor::EncodedBuffer*> pending;
    fAlignLock.lock();
    if (!fAligner || fAligner->FirstVideoFrameTime() < 0.0 || fPendingAudio.empty()) {
        fAlignLock.unlock();
        return 0;
    }
    for (moAudioCompressor::EncodedBuffer* b : fPendingAudio)
        for (int i = 0; i < b->PacketCount(); ++i)
            fAligner->FindClosestAudioFrame(b->Timestamp());
    pending.swap(fPendingAudio);
    fAlignLock.unlock();
    int result = 0;
    for (moAudioCompressor::EncodedBuffer* b : pending) {
        const int r = WriteAudio(b);
        if (r != 0) result = r;
        b->Release();
    }
    return result;
}

void ReplayOutputTarget::ReleasePendingAudio() {
    std::list<moAudioCompressor::EncodedBuffer*> pending;
    fAlignLock.lock();
    pending.swap(fPendingAudio);
    fAlignLock.unlock();
    for (moAudioCompressor::EncodedBuffer* b : pending)
        b->Release();
}

int ReplayOutputTarget::AudioBufferProduced(Buffer* buffer, long long time, unsigned) {
    if (!fOutputsAudio || !buffer) return 0;
    BeginOutputWrite();
    if (!fWriter) {
        EndOutputWrite();
        return 0;
    }
    if (!fAudioSourceSet) {
        fWriter->SetSourceAudioFormat(fInputAudio);
        fSampleRate = fInputAudio.AsInt32(kMoSampleRate, 0);
        const float fps = fInputAudio.AsFloat(kMoFPS, 0);
        const int frameBytes = fInputAudio.Channels() * fInputAudio.BitsPerSample() / 8;
        fSilenceSize = fps > 0 && fSampleRate > 0
                           ? static_cast<uint32_t>(frameBytes * static_cast<int>(fSampleRate / fps))
                           : 0;
        fAudioSourceSet = true;
    }
    if (fSampleRate <= 0) {
        EndOutputWrite();
        return 0;
    }
    const double ms = std::floor(1000.0 / fSampleRate * static_cast<double>(time));
    const double durationMs = std::floor(1000.0 / fSampleRate * static_cast<double>(buffer->Duration()));
    const int channels = fInputAudio.Channels() > 0 ? fInputAudio.Channels() : 2;
    if (fLastAudioTime >= 0 && durationMs > 0 && ms > static_cast<double>(fLastAudioTime) + durationMs &&
        fSilenceSize > 0) {
        const auto missing =
            static_cast<int64_t>((ms - static_cast<double>(fLastAudioTime)) / durationMs) - 1;
        if (missing > 0) {
            if (fSilence.GetSize() < fSilenceSize && fSilence.ResizeTo(fSilenceSize, 0) == 0)
                std::memset(fSilence.GetData(), 1, fSilenceSize);
            for (int64_t i = 0; i < missing && fSilence.GetSize() >= fSilenceSize; ++i) {
                auto* silence = new moKIVUncompressedAudioBuffer(
                    static_cast<const unsigned char*>(fSilence.GetData()), static_cast<int>(fSilenceSize),
                    true, ms, channels, fSampleRate);
                WriteAudio(silence);
                silence->Release();
            }
        }
    }
    fLastAudioTime = static_cast<int64_t>(ms);
    WritePendingAudio();
    auto* block =
        new moKIVUncompressedAudioBuffer(static_cast<const unsigned char*>(buffer->Data()),
                                         static_cast<int>(buffer->Size()), true, ms, channels, fSampleRate);
    const int result = WriteAudio(block);
    block->Release();
    EndOutputWrite();
    return result;
}

int ReplayOutputTarget::FlushSegment(zString& out) {
    WriteLock();
    if (!fManifest || !fWriter) {
        WriteUnlock();
        return -1;
    }
    out = fManifest->Path().c_str();
    CloseSegment();
    OpenSegment();
    WriteUnlock();
    WaitForCloseThread();
    return 0;
}

long long ReplayOutputTarget::ReplayDuration() {
    BeginOutputWrite();
    const int64_t timescale = fInputVideo.AsInt64(kMoTimescale, 0);
    const long long result =
        timescale > 0 ? static_cast<long long>(static_cast<double>(fRecordedTotal + fSegmentDuration) /
                                               static_cast<double>(timescale) * 1000000.0)
                      : 0;
    EndOutputWrite();
    return result;
}
