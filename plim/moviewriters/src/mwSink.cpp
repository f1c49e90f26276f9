#include "mwSink.h"

#include "mwErrors.h"
#include "mwMuxer.h"
#include "zObserverHandler.h"
#include "zRecord.h"

#include <algorithm>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
}

mwSink::mwSink(const Identity& identity, std::unique_ptr<mwMuxer> muxer, const mwSetup& setup, bool threaded)
    : fIdentity(identity), fMuxer(std::move(muxer)), fSetup(setup), fThreaded(threaded) {
    if (fThreaded) fSender = std::thread([this] { run(); });
}

mwSink::~mwSink() {
    Finish();
}

void mwSink::Push(const mwPacketRef& packet) {
    if (!packet || fError.load() != 0) return;
    if (!fThreaded) {
        std::lock_guard<std::mutex> hold(fWriteLock);
        write(packet);
        return;
    }
    bool dropped = false;
    {
        std::lock_guard<std::mutex> hold(fQueueLock);
        if (fClosing) return;
        if (packet->video) {
            if (fSkipToKey && !packet->key) {
                fDropped++;
                return;
            }
            fSkipToKey = false;
            // The wait is counted from the oldest picture not yet sent: an
            // output that joins a movie already under way starts with none.
            if (fPendingVideo++ == 0) fSentVideoDts = packet->dts;
            fQueuedVideoDts = packet->dts;
        }
        fQueue.push_back(packet);
        const int timescale = fSetup.video.timescale > 0 ? fSetup.video.timescale : 1;
        if (fSetup.video.present &&
            static_cast<double>(fQueuedVideoDts - fSentVideoDts) / timescale > kMaxQueueSeconds) {
            // The server cannot keep up: start again from the next key frame.
            fDropped += static_cast<long long>(fQueue.size());
            forget_queue();
            fSkipToKey = true;
            dropped = true;
        }
    }
    fQueueReady.notify_one();
    if (dropped) report(true);
}

void mwSink::write(const mwPacketRef& packet) {
    if (fError.load() != 0) return;
    const mwPacket& p = *packet;
    if (fVideoStart < 0) {
        // The pictures of a moment leave the video encoder after the sound
        // of that moment: sound that comes before the first key frame is
        // kept until the key frame says where the output starts.
        if (fSetup.video.present && !p.video) {
            fEarlySound.push_back(packet);
            if (fEarlySound.size() > kEarlySoundPackets) fEarlySound.pop_front();
            return;
        }
        // The container starts with a video key frame, or with sound when there is no video.
        if (fSetup.video.present ? !(p.video && p.key) : p.video) return;
        const int r = fMuxer->Start(fSetup);
        if (r < 0) {
            fail(r);
            return;
        }
        if (p.video) {
            fVideoStart = p.dts;
            fAudioStart =
                fSetup.audio.present ? av_rescale(p.dts, fSetup.audio.sampleRate, fSetup.video.timescale) : 0;
        } else {
            fAudioStart = p.pts;
            fVideoStart = 0;
        }
        send(packet);
        std::deque<mwPacketRef> early;
        early.swap(fEarlySound);
        for (const mwPacketRef& sound : early)
            offer_sound(sound);
        return;
    }
    if (p.video)
        send(packet);
    else
        offer_sound(packet);
}

void mwSink::offer_sound(const mwPacketRef& packet) {
    if (!fSetup.video.present || fSetup.audio.sampleRate <= 0 || fSetup.video.timescale <= 0) {
        send(packet);
        return;
    }
    fHeldSound.push_back(packet);
    release_sound();
    // Pictures that stopped coming do not hold the sound for ever.
    while (fHeldSound.size() > kHeldSoundPackets) {
        send(fHeldSound.front());
        fHeldSound.pop_front();
    }
}

void mwSink::release_sound() {
    while (!fHeldSound.empty() && fVideoEnd != INT64_MIN &&
           av_rescale(fHeldSound.front()->pts, fSetup.video.timescale, fSetup.audio.sampleRate) < fVideoEnd) {
        send(fHeldSound.front());
        fHeldSound.pop_front();
    }
}

void mwSink::send(const mwPacketRef& packet) {
    if (fError.load() != 0) return;
    const mwPacket& p = *packet;
    int64_t pts, dts;
    if (p.video) {
        if (p.dts <= fLastVideoDts || p.dts < fVideoStart) return;
        pts = p.pts - fVideoStart;
        dts = p.dts - fVideoStart;
        fLastVideoDts = p.dts;
        fVideoEnd = std::max(fVideoEnd, p.pts + p.duration);
    } else {
        // Sound from before the start, or out of order, is left out; a movie
        // file also takes the packet the start falls in, trimmed to the start.
        const bool straddles = fMuxer->TrimsLeadingSound() && p.pts + p.duration >= fAudioStart;
        if ((p.pts < fAudioStart && !straddles) || p.dts <= fLastAudioDts) return;
        pts = dts = p.pts - fAudioStart;
        fLastAudioDts = p.dts;
    }
    const int r = fMuxer->Write(packet, pts, dts);
    if (r < 0) {
        fail(r);
        return;
    }
    fBytes += static_cast<long long>(p.size);
    if (p.video) release_sound();
}

void mwSink::fail(int averror) {
    int code;
    if (fIdentity.outputType == 2)
        code = kMwErrDroppedConnection;
    else
        code = mwFileError(averror, false);
    int expected = 0;
    fError.compare_exchange_strong(expected, code);
}

void mwSink::run() {
    for (;;) {
        mwPacketRef packet;
        {
            std::unique_lock<std::mutex> hold(fQueueLock);
            fQueueReady.wait(hold, [this] { return fClosing || !fQueue.empty(); });
            if (fQueue.empty()) return; // closing with nothing left
            packet = std::move(fQueue.front());
            fQueue.pop_front();
        }
        {
            std::lock_guard<std::mutex> hold(fWriteLock);
            write(packet);
        }
        if (packet->video) {
            std::lock_guard<std::mutex> hold(fQueueLock);
            fSentVideoDts = packet->dts;
            if (fPendingVideo > 0) --fPendingVideo;
        }
        if (fError.load() != 0) {
            std::lock_guard<std::mutex> hold(fQueueLock);
            forget_queue();
            continue;
        }
        const int64_t now = av_gettime_relative();
        if (now - fLastReport >= 1000000) {
            fLastReport = now;
            report(false);
        }
    }
}

void mwSink::forget_queue() {
    for (const mwPacketRef& queued : fQueue)
        if (queued->video && fPendingVideo > 0) --fPendingVideo;
    fQueue.clear();
}

void mwSink::report(bool dropped) {
    if (fIdentity.statisticsObserver == 0) return;
    auto* message = new zRecord;
    message->SetInt32(zRecord::kWhatID, static_cast<int>(z4CC("Msta")));
    message->SetInt32("outputUniqueID", static_cast<int>(fIdentity.uniqueID));
    message->SetDouble("queueSeconds", QueueSeconds());
    message->SetBool("dropped", dropped);
    zObserverHandler::PostNotification(fIdentity.statisticsObserver, message, zRecord::kWhatID);
}

double mwSink::QueueSeconds() const {
    if (!fThreaded || !fSetup.video.present || fSetup.video.timescale <= 0) return 0.0;
    std::lock_guard<std::mutex> hold(fQueueLock);
    if (fQueue.empty()) return 0.0;
    return static_cast<double>(fQueuedVideoDts - fSentVideoDts) / fSetup.video.timescale;
}

int mwSink::Finish() {
    if (fFinished) return fError.load();
    fFinished = true;
    if (fThreaded) {
        {
            std::lock_guard<std::mutex> hold(fQueueLock);
            fClosing = true;
        }
        fQueueReady.notify_one();
        if (fSender.joinable()) fSender.join();
    }
    std::lock_guard<std::mutex> hold(fWriteLock);
    // Sound kept past the last picture is left out, as sound before the first one is: the
    // output ends with its pictures.
    fHeldSound.clear();
    if (fError.load() != 0) {
        fMuxer->Abort();
        fMuxer.reset();
        return fError.load();
    }
    const int r = fMuxer->Finish();
    if (r < 0) fail(r);
    return fError.load();
}
