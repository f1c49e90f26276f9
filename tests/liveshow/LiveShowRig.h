// What the whole-program tests share: the program on a display server of its
// own with a window manager and a session bus, driven by real input (xdotool)
// and asked by scripts (ae_send); clips made by ffmpeg; an nginx RTMP server
// on loopback; and the readers of what the program wrote (ffprobe, ffmpeg,
// the virtual camera's shared memory).
#pragma once

#include "HalvaneProcess.h"
#include "RtmpServer.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace liveshow {

namespace fs = std::filesystem;

// Pictures are compared as luma at this size.
constexpr int kLumaWidth = 320;
constexpr int kLumaHeight = 180;
using Luma = std::vector<uint8_t>;

using halvane_test::WaitUntil;
std::string ReadText(const fs::path& path);
// A folder under /tmp of the test's own (the program's trace log must be there).
fs::path MakeTempFolder(const char* prefix);

// A clip of so many seconds at 1280x720, 30 fps, H.264 and AAC, of a lavfi
// pattern with a sine tone: empty, or what went wrong.
std::string MakeClip(const fs::path& path, const std::string& pattern, int toneHz, int seconds);

// Every decoded video frame as luma at kLumaWidth x kLumaHeight, with its
// presentation time; and the time of the first audio sample.
struct Decoded {
    std::vector<Luma> frames;
    std::vector<double> times;
    double audioStart = 0;
    std::vector<int16_t> audio; // mono at kToneRate
};
constexpr int kToneRate = 8000;
Decoded Decode(const fs::path& media);
// The video packets' presentation times, in order.
std::vector<double> PacketTimes(const fs::path& media);

double Psnr(const Luma& a, const Luma& b);
// The best PSNR of the picture against any frame of the clip.
double BestPsnr(const Luma& picture, const std::vector<Luma>& clip);

// Which tone sounds in each 100 ms of the audio: the frequency of the
// stronger one of the two (by far), or 0 for neither.
std::vector<int> ToneWindows(const std::vector<int16_t>& audio, int toneA, int toneB);

// Mean of a luma picture.
double Mean(const Luma& picture);
// The luma picture as a grey PNG file, to look at: true when written.
bool WriteLumaPng(const Luma& picture, const fs::path& png);

// nginx with the RTMP module, from the shared test support.
using halvane_test::RtmpServer;

// One view's frame in the window (inclusive edges).
struct Frame {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool Empty() const { return right < left || bottom < top; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
};

// The program on a display server of its own.
class Program {
public:
    ~Program() { Stop(); }
    // Starts the display server, window manager, session bus and the program
    // with the arguments: empty, or what went wrong.
    std::string Start(const fs::path& folder, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env = {});
    void Stop();
    bool Running();
    pid_t Pid() const { return fProgram; }
    // Whether the program holds the file open for writing.
    bool WritesTo(const fs::path& file) const;

    const std::string& Display() const { return fDisplay.Name(); }
    fs::path TracePath() const { return fFolder / "trace.txt"; }
    std::string Trace() const { return ReadText(TracePath()); }
    // A shell command with the display set: what it printed.
    std::string X(const std::string& command) const;

    // One scripting event: its answer as key=value pairs.
    std::map<std::string, std::string> Send(const std::string& args) const;
    // A view's frame in the document window, asked by script; empty when unanswered.
    Frame ViewFrame(const std::string& view) const;
    // A setting of a view of the document window, asked by script.
    std::string ViewSetting(const std::string& view, const std::string& setting) const;

    // The first visible window whose title matches, waited for.
    std::string Window(const std::string& titlePattern, int seconds = 60) const;
    // Moves the window to (x, y) and sizes it w x h, then waits until done() holds. The program
    // puts a new window where it asked once the window manager has framed it, which can undo a
    // size given before: the size is given again while the window does not have it.
    bool Place(const std::string& window, int x, int y, int w, int h, const std::function<bool()>& done,
               int seconds = 30) const;
    // The offset of the root view inside the X window of the document window.
    int ContentTop(const std::string& window) const;
    void Click(const std::string& window, int x, int y, int button = 1) const;
    void ClickView(const std::string& window, const std::string& view) const;
    void Key(const std::string& window, const std::string& keys) const;
    // A screenshot of the window (or the root when empty), as a PNG file.
    bool Screenshot(const std::string& window, const fs::path& png) const;
    // The region of a screenshot as grey bytes.
    static Luma Region(const fs::path& png, const Frame& frame);

private:
    fs::path fFolder;
    halvane_test::DisplayServer fDisplay;
    std::string fBus;
    pid_t fBusDaemon = -1;
    pid_t fProgram = -1;
};

// The newest video frame the program wrote into the virtual camera's shared
// memory (with the given channel-name suffix), as full-range luma at
// kLumaWidth x kLumaHeight, as Decode gives it; the frame's number in *serial.
// Empty when there is none.
Luma VirtualCameraFrame(const std::string& suffix, int* serial, std::string* why);

} // namespace liveshow
