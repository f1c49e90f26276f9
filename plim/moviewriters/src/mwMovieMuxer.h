#pragma once

// An MP4 or QuickTime recording to disk through the media library's movie
// writer, which keeps the movie box on disk current while it records: a
// recording cut short by a crash or a kill keeps all but its last seconds,
// and a finished one is an ordinary movie with its movie box in front.
// Writes never block the encoders: what the writer's queues cannot take yet
// waits here.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace Orvelle::Kiv {
class CContainerWriter;
class CMediaSample;
} // namespace Orvelle::Kiv

struct mwPacket;
struct mwSetup;

class mwMovieMuxer {
public:
    mwMovieMuxer() = default;
    ~mwMovieMuxer();
    mwMovieMuxer(const mwMovieMuxer&) = delete;
    mwMovieMuxer& operator=(const mwMovieMuxer&) = delete;

    // Creates the file (emptied when it exists): 0 or a negative errno as
    // libavformat gives it.
    int Open(const std::string& path, bool quickTime);
    // Declares the tracks and begins the movie.
    int Start(const mwSetup& setup);
    // One packet whose times are relative to the start of the recording.
    int Write(const std::shared_ptr<const mwPacket>& packet, int64_t pts, int64_t dts);
    // Hands in what waits, ends the tracks and writes the final movie box.
    int Finish();
    // Drops the movie without its final box: what was on disk stays readable.
    void Close();
    // How long the writer's pass over one track waits for it while the other
    // track's samples wait (milliseconds; the writer's own unless set); taken by Start.
    void SetSilenceLimit(int milliseconds) { fSilenceLimit = milliseconds; }

private:
    struct Held {
        std::shared_ptr<const mwPacket> packet;
        int64_t pts = 0;
        int64_t dts = 0;
    };
    int submitVideo(const Held& held, int64_t duration);
    int submitAudio(const std::shared_ptr<const mwPacket>& packet, int64_t pts);
    // Hands the writer the waiting samples its queues take now.
    int drain();
    // Hands in every waiting sample and ends each track as soon as its last
    // one is in.
    int drainAndEnd();
    // The writer's failure as an errno code, for the file error it means.
    int failure(int result) const;

    std::string fPath;
    bool fQuickTime = false;
    Orvelle::Kiv::CContainerWriter* fWriter = nullptr;
    bool fHasVideo = false;
    bool fHasAudio = false;
    bool fAudioBegun = false;
    int fSilenceLimit = 0;
    // The latest picture waits for the next one, whose time gives its duration.
    Held fVideo;
    int64_t fLastVideoDuration = 0;
    std::deque<Orvelle::Kiv::CMediaSample*> fVideoWaiting;
    std::deque<Orvelle::Kiv::CMediaSample*> fAudioWaiting;
};
