#pragma once

// Peers of the camera tests on loopback: ffmpeg serving a test pattern over HTTP, a small Python
// server that answers 401, and the frames a player delivered.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct HVP_VideoBuffer;
struct HVP_AudioBuffer;

namespace streampeers {

// A port that nothing listens on right now.
int FreePort();
// Waits until something listens on the loopback port (read from /proc/net/tcp, never connecting:
// ffmpeg's one-client server would take the probe for its client).
bool WaitForListener(int port, int milliseconds);

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Stop(); }
    bool Start(const std::vector<std::string>& arguments);
    void Stop();
    bool Running() const { return fPid > 0; }

private:
    pid_t fPid = -1;
};

// ffmpeg serving SMPTE bars (320x240, 25 frames a second) on http://127.0.0.1:<port>/<path>:
// "mjpeg" multipart JPEG pictures as cameras send them, or "ts" MPEG-2 video with a 440 Hz tone.
bool ServeBars(ChildProcess& server, int port, const std::string& kind);
std::string BarsURL(int port, const std::string& kind);
// nginx with its RTMP module on the loopback port (application "live"), and ffmpeg publishing SMPTE
// bars to rtmp://127.0.0.1:<port>/live/cam. The folder holds nginx's files.
bool ServeRTMP(ChildProcess& nginx, ChildProcess& publisher, int port, const std::string& folder);
// A server that answers every request with 401 and a Basic challenge.
bool ServeUnauthorized(ChildProcess& server, int port);

// The pictures and sound a player delivered.
class Collector {
public:
    static void Video(void* context, HVP_VideoBuffer* buffer);
    static void Audio(void* context, HVP_AudioBuffer* buffer);
    static void Change(void* context, int state);

    bool WaitForFrames(int count, int milliseconds);
    bool WaitForState(int state, int milliseconds);
    int Frames();
    int AudioBlocks();
    std::vector<int> States();
    // R, G, B of the last picture at x, y.
    bool Pixel(int x, int y, int rgb[3]);
    int Width();
    int Height();
    uint32_t PixelFormat();
    int AudioRate();
    int AudioBits();
    void Clear();

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    int fFrames = 0, fAudio = 0, fWidth = 0, fHeight = 0, fStride = 0, fRate = 0, fBits = 0;
    uint32_t fFormat = 0;
    std::vector<unsigned char> fLast;
    std::vector<int> fStates;
};

// Whether the last picture shows the top row of SMPTE bars: grey, yellow, cyan, green, magenta,
// red, blue at 75 %, within a tolerance for compression. The text says what differed.
bool ShowsBars(Collector& frames, std::string& why);

} // namespace streampeers
