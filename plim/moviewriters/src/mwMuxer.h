#pragma once

// One container being written: an FLV file or an RTMP publish through
// libavformat, an MP4 or MOV file through the media library's movie writer,
// which keeps a recording cut short readable. Every blocking call runs
// against a deadline, and Abort from another thread ends a blocked call.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct AVFormatContext;
class mwMovieMuxer;
struct mwPacket;
struct mwSetup;

class mwMuxer {
public:
    struct Target {
        std::string url;
        std::string container; // "mp4", "mov" or "flv"
        // Protocol options (name, value) given when the address is opened.
        std::vector<std::pair<std::string, std::string>> options;
        // Longest any one open, write or close may block; 0: no limit.
        int timeoutMs = 0;
    };

    mwMuxer() = default;
    ~mwMuxer();
    mwMuxer(const mwMuxer&) = delete;
    mwMuxer& operator=(const mwMuxer&) = delete;

    // Opens the file or connects and publishes: 0 or a libavformat error.
    int Open(const Target& target);
    // Declares the tracks and writes the container header.
    int Start(const mwSetup& setup);
    bool Started() const { return fStarted; }
    // Whether sound may start before the output (a negative time), the
    // container trimming it to the start.
    bool TrimsLeadingSound() const { return fMovie != nullptr; }
    // One packet whose times are relative to the start of this container.
    int Write(const std::shared_ptr<const mwPacket>& packet, int64_t pts, int64_t dts);
    // Writes the trailer (when started) and closes.
    int Finish();
    // Closes without a trailer; callable from any thread while another call blocks.
    void Abort();
    // Whether the last failure came from the deadline or Abort.
    bool Interrupted() const { return fInterrupted; }

private:
    static int interrupt(void* self);
    void arm();
    void close();

    AVFormatContext* fContext = nullptr;
    std::unique_ptr<mwMovieMuxer> fMovie;
    int fVideoIndex = -1;
    int fAudioIndex = -1;
    int fVideoTimescale = 1;
    int fAudioTimescale = 1;
    bool fStarted = false;
    int fTimeoutMs = 0;
    std::atomic<int64_t> fDeadline{0};
    std::atomic<bool> fAborted{false};
    std::atomic<bool> fInterrupted{false};
};

// libavformat's answer while opening a network address, as one of our codes.
int mwNetworkOpenError(int averror, bool interrupted, bool hadCredentials);
// libavformat's answer while opening or writing a file, as one of our codes.
int mwFileError(int averror, bool opening);
// The address without its user name and password, for logs.
std::string mwRedactedURL(const std::string& url);
