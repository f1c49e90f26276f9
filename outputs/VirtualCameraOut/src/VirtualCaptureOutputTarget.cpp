#include "VirtualCaptureOutputTarget.h"

#include "SharedMemoryMediaWriter.h"
#include "moColourSpace.h"
#include "moMediaIDs.h"
#include "zTrace.h"
#include "zXML.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr unsigned int k2vuy = z4CC("2vuy");
constexpr unsigned int kRGB = z4CC("rgb ");

// Whether the channel converts ('rgb ') or copies ('2vuy') what it is given.
void trace_video_format(const moMediaRecord& format) {
    zBuffer text;
    if (zXML::RecordToBuffer(text, format, zXML::kAttributes, true) == 0 && text.GetData())
        zTrace::Default()->TraceNote("VirtualCaptureOutputTarget video %s\n",
                                     reinterpret_cast<const char*>(text.GetData()));
}

} // namespace

// Puts the pictures handed over into the channel. While its own thread has
// nothing in hand, a picture the channel copies ('2vuy') goes straight from the
// handed buffer into the ring, on the handing thread, and only what waits for
// the readers (the header, the picture's publication) is left to the own
// thread. Otherwise the picture is copied to wait for that thread; while the
// channel's readers hold it up the oldest copy waiting makes room for the
// newest, so the camera shows a break rather than a delay.
class VirtualCaptureOutputTarget::VideoSender {
public:
    static constexpr size_t kWaiting = kWaitingPictures;

    explicit VideoSender(SharedMemoryMediaWriter& writer) : fWriter(writer), fThread([this] { run(); }) {}
    ~VideoSender() {
        {
            std::lock_guard<std::mutex> hold(fLock);
            fStopping = true;
        }
        fChanged.notify_all();
        fThread.join();
    }

    // format: the picture's format when it changed since the last one.
    void Push(const void* bytes, unsigned size, long long time, const moMediaRecord* format) {
        bool wake = true;
        {
            std::lock_guard<std::mutex> hold(fLock);
            if (format) {
                // Pictures of the old format are not written in the new one.
                while (!fWaiting.empty())
                    drop_oldest();
                fFormat = *format;
                fDirect = static_cast<unsigned int>(format->ColourSpace()) == k2vuy;
            } else if (fWaiting.size() == kWaiting) {
                drop_oldest();
            }
            if (fDirect && !fBusy && !fUnfinished && fWaiting.empty() && write_now(bytes, size, time)) {
                wake = fUnfinished;
            } else {
                Picture p;
                if (!fSpare.empty()) {
                    p.bytes = std::move(fSpare.back());
                    fSpare.pop_back();
                }
                p.bytes.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
                p.time = time;
                fWaiting.push_back(std::move(p));
            }
        }
        if (wake) fChanged.notify_all();
    }

private:
    struct Picture {
        std::vector<uint8_t> bytes;
        long long time = 0;
    };

    // Callers hold the lock. The picture into the ring from the handing thread,
    // the own thread being idle (and kept so by the lock): false when it could
    // not be taken here.
    bool write_now(const void* bytes, unsigned size, long long time) {
        bool unfinished = false;
        if (fFormat) {
            const int set = fWriter.SetVideoFormatNow(*fFormat);
            if (set == SharedMemoryMediaWriter::kBusy) return false;
            trace_video_format(*fFormat);
            fFormat.reset();
            unfinished = set == SharedMemoryMediaWriter::kUnfinished;
        }
        if (fWriter.WriteVideoNow(bytes, time, size) == SharedMemoryMediaWriter::kUnfinished)
            unfinished = true;
        fUnfinished = unfinished;
        return true;
    }
    void drop_oldest() {
        recycle(std::move(fWaiting.front().bytes));
        fWaiting.pop_front();
    }
    void recycle(std::vector<uint8_t>&& bytes) {
        if (fSpare.size() <= kWaiting) fSpare.push_back(std::move(bytes));
    }

    void run() {
        std::unique_lock<std::mutex> hold(fLock);
        for (;;) {
            fChanged.wait(hold, [this] { return fStopping || fUnfinished || !fWaiting.empty(); });
            if (fStopping) return;
            fBusy = true;
            if (fUnfinished) {
                // Before any later picture: they follow this one.
                fUnfinished = false;
                hold.unlock();
                fWriter.FinishVideo();
                hold.lock();
                fBusy = false;
                continue;
            }
            Picture p = std::move(fWaiting.front());
            fWaiting.pop_front();
            std::optional<moMediaRecord> format;
            format.swap(fFormat);
            hold.unlock();
            if (format) {
                trace_video_format(*format);
                fWriter.SetVideoFormat(*format);
            }
            fWriter.WriteVideo(p.bytes.data(), p.time, static_cast<uint32_t>(p.bytes.size()));
            hold.lock();
            recycle(std::move(p.bytes));
            fBusy = false;
        }
    }

    SharedMemoryMediaWriter& fWriter;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<Picture> fWaiting;
    std::optional<moMediaRecord> fFormat; // to set before the next picture
    std::vector<std::vector<uint8_t>> fSpare;
    bool fDirect = false;     // the pictures handed over now go straight into the ring
    bool fBusy = false;       // the own thread works on the writer
    bool fUnfinished = false; // the own thread has a direct picture to finish
    bool fStopping = false;
    std::thread fThread; // last: starts once the rest is made
};

VirtualCaptureOutputTarget::VirtualCaptureOutputTarget(OutputTargetFactory* factory, const char* restrictions)
    : OutputTarget(factory), fRestrictions(restrictions ? restrictions : "") {
    fEncodedVideo.SetInt32(kMoColourSpace, static_cast<int>(k2vuy));
}

VirtualCaptureOutputTarget::~VirtualCaptureOutputTarget() {
    end_connection();
}

std::unique_ptr<SharedMemoryMediaWriter> VirtualCaptureOutputTarget::make_writer(const char* restrictions) {
    return std::make_unique<SharedMemoryMediaWriter>(restrictions);
}

void VirtualCaptureOutputTarget::end_connection() {
    fVideoSender.reset();
    fWriter.reset();
}

void VirtualCaptureOutputTarget::ConfigureFromPreset(const zRecord& media) {
    for (int i = 0; i < media.ChildCount(); ++i) {
        const zRecord* child = media.Child(static_cast<unsigned>(i));
        if (!child) continue;
        const moMediaRecord track(*child);
        zBuffer text;
        if (zXML::RecordToBuffer(text, track, zXML::kAttributes, true) == 0 && text.GetData())
            zTrace::Default()->TraceNote("VirtualCaptureOutputTarget preset track %s\n",
                                         reinterpret_cast<const char*>(text.GetData()));
        if (!track.AsBool(kMoEnabled, false)) continue;
        if (track.MediaType() == static_cast<int>(kMoVideo)) {
            fEncodedVideo.SetInt32(kMoWidth, track.Width());
            fEncodedVideo.SetInt32(kMoHeight, track.Height());
            fEncodedVideo.SetFloat(kMoFPS, 30.0f);
            fEncodedVideo.SetInt64(kMoTimescale, 3000);
            fEncodedVideo.SetBytesPerRowBasedOnFormat();
            fInputVideo = fEncodedVideo;
        } else if (track.MediaType() == static_cast<int>(kMoAudio)) {
            fOutputsAudio = track.AsBool("output_shared_memory", false);
        }
    }
    fInputAudio = fEncodedAudio;
}

int VirtualCaptureOutputTarget::CanOutputFormat(moMediaRecord& format, bool) {
    if (format.MediaType() != static_cast<int>(kMoVideo)) return 0;
    const auto colour = static_cast<unsigned int>(format.ColourSpace());
    return colour == k2vuy || colour == kRGB ? 0 : -1;
}

int VirtualCaptureOutputTarget::SetFormat(const moMediaRecord& format) {
    WriteLock();
    if (format.MediaType() == static_cast<int>(kMoVideo)) {
        fInputVideo = format;
        fVideoFormatSent = false;
    } else if (format.MediaType() == static_cast<int>(kMoAudio)) {
        fInputAudio = format;
        fAudioFormatSent = false;
    }
    WriteUnlock();
    return 0;
}

bool VirtualCaptureOutputTarget::SupportsOutputSystem(const char* name) const {
    return name && std::strcmp(name, "virtual-capture") == 0;
}

int VirtualCaptureOutputTarget::Create(const std::vector<const create_record*>&, zRecord&) {
    WriteLock();
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::Destroy(const char*) {
    WriteLock();
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::Connect(const char*, const zRecord&, zRecord&) {
    WriteLock();
    const char* text = fRestrictions.Length() > 0 ? fRestrictions.Str() : "*";
    end_connection();
    fWriter = make_writer(text);
    fVideoSender = std::make_unique<VideoSender>(*fWriter);
    fVideoFormatSent = fAudioFormatSent = false;
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::Disconnect(const char*, zRecord&) {
    WriteLock();
    end_connection();
    fVideoFormatSent = fAudioFormatSent = false;
    WriteUnlock();
    return 0;
}

int VirtualCaptureOutputTarget::VideoBufferProduced(Buffer* buffer) {
    if (!buffer) return 0;
    BeginOutputWrite();
    int result = 0;
    if (fWriter && fVideoSender) {
        fVideoSender->Push(buffer->Data(), buffer->Size(),
                           static_cast<long long>(buffer->AsUInt64(Buffer::kTime, 0)),
                           fVideoFormatSent ? nullptr : &fInputVideo);
        fVideoFormatSent = true;
        // A channel that failed fails every later picture; the caller is told with the next one.
        result = fWriter->Error();
    }
    EndOutputWrite();
    return result;
}

int VirtualCaptureOutputTarget::AudioBufferProduced(Buffer* buffer, long long time, unsigned frames) {
    if (!fOutputsAudio || !buffer) return 0;
    BeginOutputWrite();
    int result = 0;
    if (fWriter) {
        if (!fAudioFormatSent) {
            fWriter->SetAudioFormat(fInputAudio);
            fAudioFormatSent = true;
        }
        result = fWriter->WriteAudio(buffer->Data(), time, buffer->Size(), frames);
    }
    EndOutputWrite();
    return result;
}
