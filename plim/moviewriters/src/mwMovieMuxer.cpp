#include "mwMovieMuxer.h"

#include "mwPacket.h"

#include "CByteArray.h"
#include "CPath.h"
#include "CString.h"
#include "Media/CAudioProperties.h"
#include "Media/CAudioSample.h"
#include "Media/CDecoderBufferProperties.h"
#include "Media/CMediaSampleDataReference.h"
#include "Media/CVideoProperties.h"
#include "Media/CVideoSample.h"
#include "Media/Container/CContainerContext.h"
#include "Media/CreateDataReference.h"
#include "Media/Mpeg4/CMovContainerWriter.h"
#include "Media/Mpeg4/CMpeg4ContainerWriter.h"
#include "ObjectReferences.h"
#include "RObject.h"
#include "Result.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>
#include <utility>

using namespace Orvelle::Kiv;

namespace {

constexpr int kAacFrames = 1024;

CByteArray* BytesOf(const uint8_t* data, size_t size) {
    return new CByteArray(data, static_cast<int>(size));
}

// Keeps a shared packet alive while the writer holds an array over its bytes.
class CPacketHold : public CObject {
public:
    explicit CPacketHold(std::shared_ptr<const mwPacket> held) : packet(std::move(held)) {}

private:
    std::shared_ptr<const mwPacket> packet;
};

// The packet's own bytes, not copied: the writer keeps the packet until its
// index thread has written them, and only reads them (other outputs of the
// same packet read them too).
void Attach(CMediaSample* sample, const std::shared_ptr<const mwPacket>& packet) {
    RObject<CPacketHold> hold(new CPacketHold(packet));
    RObject<CByteArray> bytes(new CByteArray(
        static_cast<int>(packet->size), const_cast<uint8_t*>(packet->bytes.data()), hold.ObjectPointer()));
    RObject<CMediaSampleDataReference> reference;
    CreateAudioDataReference(bytes.ObjectPointer(), reference);
    sample->SetDataReference(reference.ObjectPointer());
}

void AddConfiguration(CMediaProperties* properties, const std::vector<uint8_t>& config) {
    if (config.empty()) return;
    RObject<CByteArray> bytes(BytesOf(config.data(), config.size()));
    RObject<CDecoderBufferProperties> extension(new CDecoderBufferProperties(bytes.ObjectPointer()));
    properties->AddExtension(extension.ObjectPointer());
}

} // namespace

mwMovieMuxer::~mwMovieMuxer() {
    Close();
}

int mwMovieMuxer::Open(const std::string& path, bool quickTime) {
    Close();
    // Refusals (no folder, no right, read-only disk) show at once, as the
    // recording is asked for, not when its first picture comes.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return AVERROR(errno);
    close(fd);
    fPath = path;
    fQuickTime = quickTime;
    return 0;
}

int mwMovieMuxer::Start(const mwSetup& setup) {
    if (fPath.empty() || fWriter != nullptr) return AVERROR(EINVAL);
    if (!setup.video.present && !setup.audio.present) return AVERROR(EINVAL);
    RObject<CString> path(new CString(fPath.c_str()));
    RObject<CString> directory(CPath::GetDirectoryName(path));
    RObject<CString> name(CPath::GetFileNameWithoutExtension(path));
    RObject<CString> extension(CPath::GetExtension(path));
    if (directory == nullptr || name == nullptr) return AVERROR(EINVAL);
    RObject<CContainerDirectoryContext> context(new CContainerDirectoryContext(directory.ObjectPointer()));
    CContainerWriter* writer = fQuickTime ? static_cast<CContainerWriter*>(new CMovContainerWriter())
                                          : static_cast<CContainerWriter*>(new CMpeg4ContainerWriter());
    fWriter = writer;
    if (fSilenceLimit > 0 && writer->SetProperty("silence_limit", fSilenceLimit) < 0) return AVERROR(EINVAL);
    if (writer->SetContext(context.ObjectPointer()) < 0 || writer->SetName(name.ObjectPointer()) < 0)
        return AVERROR(EINVAL);
    if (extension != nullptr && extension->GetLength() > 0 &&
        writer->SetExtension(extension.ObjectPointer()) < 0)
        return AVERROR(EINVAL);
    if (setup.video.present) {
        RObject<CVideoProperties> video(new CVideoProperties());
        video->SetFormat(FourCharCode("avc1"));
        const int scale = setup.video.timescale > 0 ? setup.video.timescale : 1;
        video->SetTimeScale(scale);
        if (setup.video.fpsNum > 0 && setup.video.fpsDen > 0 &&
            static_cast<int64_t>(scale) * setup.video.fpsDen % setup.video.fpsNum == 0)
            video->SetFrameDuration(
                static_cast<int>(static_cast<int64_t>(scale) * setup.video.fpsDen / setup.video.fpsNum));
        video->SetWidth(setup.video.width);
        video->SetHeight(setup.video.height);
        AddConfiguration(video.ObjectPointer(), setup.video.config);
        if (writer->AddVideoMedia(video.ObjectPointer()) < 0) return AVERROR(EINVAL);
        fHasVideo = true;
    }
    if (setup.audio.present) {
        RObject<CAudioProperties> audio(new CAudioProperties());
        audio->SetFormat(FourCharCode("mp4a"));
        audio->SetSampleRate(setup.audio.sampleRate);
        audio->SetChannels(setup.audio.channels);
        audio->SetBitsPerSample(16);
        audio->SetFramesPerPacket(kAacFrames);
        AddConfiguration(audio.ObjectPointer(), setup.audio.config);
        if (writer->AddAudioMedia(audio.ObjectPointer()) < 0) return AVERROR(EINVAL);
        fHasAudio = true;
        fAudioBegun = false;
    }
    const int result = writer->BeginIndex();
    return result < 0 ? failure(result) : 0;
}

int mwMovieMuxer::Write(const std::shared_ptr<const mwPacket>& packet, int64_t pts, int64_t dts) {
    if (fWriter == nullptr || !packet) return AVERROR(EINVAL);
    int result = 0;
    if (packet->video) {
        if (!fHasVideo) return 0;
        if (fVideo.packet) {
            const int64_t gap = dts - fVideo.dts;
            result = submitVideo(fVideo, gap > 0 ? gap : fLastVideoDuration);
            if (result < 0) return result;
        }
        fVideo = Held{packet, pts, dts};
    } else {
        if (!fHasAudio) return 0;
        result = submitAudio(packet, pts);
        if (result < 0) return result;
    }
    return drain();
}

int mwMovieMuxer::submitVideo(const Held& held, int64_t duration) {
    if (duration <= 0) duration = held.packet->duration > 0 ? held.packet->duration : 1;
    fLastVideoDuration = duration;
    const int64_t offset = held.pts - held.dts;
    auto* sample =
        new CVideoSample(held.packet->key ? 0 : 1, static_cast<int>(duration), static_cast<int>(offset));
    Attach(sample, held.packet);
    fVideoWaiting.push_back(sample);
    return 0;
}

int mwMovieMuxer::submitAudio(const std::shared_ptr<const mwPacket>& packet, int64_t pts) {
    // Sound packets follow each other without gaps, so only the first one's
    // time counts: what it holds from before the start of the recording (the
    // encoder's priming, or sound of the moment before the first picture) is
    // cut off by the edit list, as players expect.
    int64_t head = 0;
    if (!fAudioBegun) {
        if (pts < -kAacFrames) return 0;
        if (pts < 0) head = -pts;
        fAudioBegun = true;
    }
    auto* sample = new CAudioSample(1, kAacFrames);
    if (head > 0) sample->SetCompositionTrim(static_cast<int>(head), 0);
    Attach(sample, packet);
    fAudioWaiting.push_back(sample);
    return 0;
}

int mwMovieMuxer::drain() {
    while (!fVideoWaiting.empty() && fWriter->IsVideoReady(0)) {
        RObject<CVideoSample> sample(static_cast<CVideoSample*>(fVideoWaiting.front()));
        fVideoWaiting.pop_front();
        const int result = fWriter->WriteVideoSample(0, sample.ObjectPointer());
        if (result < 0) return failure(result);
    }
    while (!fAudioWaiting.empty() && fWriter->IsAudioReady(0)) {
        RObject<CAudioSample> sample(static_cast<CAudioSample*>(fAudioWaiting.front()));
        fAudioWaiting.pop_front();
        const int result = fWriter->WriteAudioSample(0, sample.ObjectPointer());
        if (result < 0) return failure(result);
    }
    return 0;
}

int mwMovieMuxer::drainAndEnd() {
    // The writer's one thread takes a track at a time and waits in that
    // track's pass for more of it or for its end: waiting here on the other
    // track's full queue, or holding back an end that is known, would leave
    // both waiting until the pass gives the silent track up.
    bool videoOpen = fHasVideo;
    bool audioOpen = fHasAudio;
    for (;;) {
        const int result = drain();
        if (result < 0) return result;
        if (videoOpen && fVideoWaiting.empty() && fWriter->IsVideoReady(0)) {
            if (fWriter->WriteVideoSample(0, nullptr) < 0) return failure(RESULT_ERROR);
            videoOpen = false;
        }
        if (audioOpen && fAudioWaiting.empty() && fWriter->IsAudioReady(0)) {
            if (fWriter->WriteAudioSample(0, nullptr) < 0) return failure(RESULT_ERROR);
            audioOpen = false;
        }
        if (!videoOpen && !audioOpen) return 0;
        // Every queue that still has samples to take is full: the pass on
        // one of them empties it and wakes this monitor.
        CObject::CAutoLock lock(fWriter);
        while (fWriter->IsReady() && !(videoOpen && fWriter->IsVideoReady(0)) &&
               !(audioOpen && fWriter->IsAudioReady(0)))
            fWriter->Wait();
        if (!fWriter->IsReady()) return failure(RESULT_ERROR);
    }
}

int mwMovieMuxer::Finish() {
    if (fWriter == nullptr) {
        Close();
        return 0;
    }
    int result = 0;
    if (fVideo.packet) {
        result =
            submitVideo(fVideo, fVideo.packet->duration > 0 ? fVideo.packet->duration : fLastVideoDuration);
        fVideo = Held{};
    }
    if (result >= 0) result = drainAndEnd();
    if (result >= 0) {
        const int ended = fWriter->EndIndex();
        if (ended < 0) result = failure(ended);
    }
    Close();
    return result;
}

void mwMovieMuxer::Close() {
    for (CMediaSample* sample : fVideoWaiting)
        sample->Release();
    for (CMediaSample* sample : fAudioWaiting)
        sample->Release();
    fVideoWaiting.clear();
    fAudioWaiting.clear();
    fVideo = Held{};
    // Releasing the writer stops its index thread; the file keeps the last movie box written.
    ReleaseReference(fWriter);
    fWriter = nullptr;
    fHasVideo = fHasAudio = false;
    fAudioBegun = false;
    fLastVideoDuration = 0;
}

int mwMovieMuxer::failure(int result) const {
    (void)result;
    // The writer's results do not carry the system's reason: a full disk is
    // the one a user can act on, so it is told apart.
    const std::string folder = fPath.substr(0, fPath.find_last_of('/') + 1);
    struct statvfs space {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &space) == 0 && space.f_bavail == 0)
        return AVERROR(ENOSPC);
    return AVERROR(EIO);
}
