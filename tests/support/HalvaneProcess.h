// Child processes for tests and benchmarks that drive real programs: started
// quietly, stopped, their output read, and a private display server.
#pragma once

#include <sys/types.h>

#include <csignal>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace halvane_test {

// Checks the condition until it holds or the seconds pass (by the clock: a busy
// machine makes each check slow): soon at first, then less and less often (up
// to once a second), as most checks start programs of their own and a long
// wait would otherwise cost more than what it waits for.
// The seconds are multiplied by WaitScale().
bool WaitUntil(const std::function<bool()>& done, int seconds);
// How much longer waits are in this build: HALVANE_WAIT_SCALE (1 to 100) when
// set, else 6 under ThreadSanitizer and 1 otherwise.
int WaitScale();

struct SpawnOptions {
    // Callers name the leading options in order and leave the rest as they are.
    SpawnOptions(std::vector<std::pair<std::string, std::string>> env_ = {}, int deathSignal_ = SIGTERM,
                 int keepFD_ = -1, std::string directory_ = {})
        : env(std::move(env_)), deathSignal(deathSignal_), keepFD(keepFD_), directory(std::move(directory_)) {
    }

    // Set in the child over the inherited environment.
    std::vector<std::pair<std::string, std::string>> env;
    // Sent to the child when this process ends, however it ends; 0 for none.
    int deathSignal = SIGTERM;
    // A descriptor the child keeps; every other one above 2 is closed.
    int keepFD = -1;
    // The child's working folder; empty for the parent's.
    std::string directory;
};

// Starts argv[0] (searched on PATH) with its input and output on /dev/null:
// the child's id, or -1 when it could not be forked. Unless the environment
// names an ALSA configuration, the child gets one whose default device plays
// into nothing (machines here have no sound card).
pid_t SpawnQuiet(const std::vector<std::string>& argv, const SpawnOptions& options = {});

// Sends SIGTERM and reaps the child. With a grace of more than 0 ms, a child
// still running after it is killed. Leaves pid at -1; nothing for pid <= 0.
void StopChild(pid_t& pid, int graceMs = 0);

// What a shell command prints on its standard output; its wait status in
// *status when asked for (-1 when it could not run).
std::string OutputOf(const std::string& command, int* status = nullptr);
// The same without the trailing newlines and spaces (a window id, a number).
std::string TrimmedOutputOf(const std::string& command);
// A file's whole text; empty when it cannot be read (yet).
std::string ReadText(const std::string& path);

// Environment settings to put before a system program that loads a plug-in of ours (an ALSA
// PCM, say) when this test program runs under AddressSanitizer: the sanitizer's runtime is
// preloaded, as an instrumented plug-in needs it first, and the program's own leaks are not
// checked. Empty in other builds.
std::string SanitizerPreload();

// In a sanitized build the programs a test starts write their sanitizer reports to files of a
// folder of this process (the sanitizers' log_path, one file a program, named after it and its
// id), as their standard error goes nowhere: every test program of such a build fails the case
// after which a report was found there, with its first lines (SanitizerOptions.cpp). Makes the
// folder (or takes the one of the test program that started this one) and adds log_path to this
// process's *SAN_OPTIONS, so that every program started in any way inherits it; called once, before
// threads start. Does nothing in other builds.
void SendChildSanitizerReportsToFiles();
// The reports written there since the last call, each as its file's name and first lines.
std::vector<std::string> NewChildSanitizerReports();
// Whether the running case makes allocations fail on purpose, in programs whose sanitizer
// allocator was told to answer null (FreshProcess.h): the allocator's warning that it did, alone
// in what a program wrote, is then not a report. Cleared at the end of every case; any other line
// is a report still.
void ExpectAllocationFailureWarnings(bool expected);

// A loopback TCP port nobody listens on (taken from the system, then let go).
int FreeLoopbackPort();
// Whether something accepts connections on the loopback port.
bool CanConnectLoopback(int port);
// The processor time (user and system) the kernel counted for a process, in
// seconds, from /proc/PID/stat; -1 when it cannot be read.
double ProcessCPUSeconds(pid_t pid);

// Xvfb on a display number it picks itself, optionally with openbox on it.
class DisplayServer {
public:
    struct Options {
        std::string screen = "1024x768x24";
        bool windowManager = false;
        int deathSignal = SIGTERM;
        int stopGraceMs = 0;           // as StopChild's
        std::string secondScreen = {}; // a second X screen of this size, when given
    };

    DisplayServer() = default;
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;
    ~DisplayServer() { Stop(); }

    // Starts the server and waits until it answers (and the window manager
    // has taken it): empty when it did, else what went wrong.
    std::string Start(const Options& options);
    void Stop();

    // ":N", empty when not running.
    const std::string& Name() const { return fName; }

private:
    std::string fName;
    pid_t fServer = -1;
    pid_t fManager = -1;
    int fStopGraceMs = 0;
};

} // namespace halvane_test
