#include "StreamPeers.h"

#include "HVPSourceSDKBuffers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace streampeers {

int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t size = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

bool WaitForListener(int port, int milliseconds) {
    char wanted[16];
    std::snprintf(wanted, sizeof(wanted), ":%04X", port);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool ChildProcess::Start(const std::vector<std::string>& arguments) {
    Stop();
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int failed = posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) fPid = -1;
    return !failed;
}

void ChildProcess::Stop() {
    if (fPid <= 0) return;
    kill(fPid, SIGKILL);
    int status = 0;
    waitpid(fPid, &status, 0);
    fPid = -1;
}

std::string BarsURL(int port, const std::string& kind) {
    return "http://127.0.0.1:" + std::to_string(port) + (kind == "ts" ? "/cam.ts" : "/cam.mjpg");
}

bool ServeBars(ChildProcess& server, int port, const std::string& kind) {
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi",
                                          "-i", "smptebars=size=320x240:rate=25"};
    if (kind == "ts") {
        for (const char* a : {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:v", "mpeg2video",
                              "-q:v", "2", "-c:a", "mp2", "-f", "mpegts"})
            arguments.push_back(a);
    } else {
        for (const char* a : {"-c:v", "mjpeg", "-q:v", "2", "-f", "mpjpeg"}) arguments.push_back(a);
    }
    for (const std::string a : {std::string("-listen"), std::string("1"), BarsURL(port, kind)})
        arguments.push_back(a);
    return server.Start(arguments) && WaitForListener(port, 10000);
}

bool ServeRTMP(ChildProcess& nginx, ChildProcess& publisher, int port, const std::string& folder) {
    const std::string conf = folder + "/nginx.conf";
    std::ofstream(conf) << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                           "worker_processes 1;\ndaemon off;\nmaster_process off;\npid "
                        << folder << "/nginx.pid;\nerror_log " << folder
                        << "/error.log;\nevents { worker_connections 64; }\n"
                           "rtmp { server { listen 127.0.0.1:"
                        << port << "; application live { live on; } } }\n";
    if (!nginx.Start({"nginx", "-p", folder, "-c", conf}) || !WaitForListener(port, 10000)) return false;
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/cam";
    return publisher.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-f", "lavfi", "-i",
                            "smptebars=size=320x240:rate=25", "-c:v", "flv", "-q:v", "2", "-f", "flv", url});
}

bool ServeUnauthorized(ChildProcess& server, int port) {
    const std::string script =
        "import http.server, sys\n"
        "class H(http.server.BaseHTTPRequestHandler):\n"
        "    def do_GET(self):\n"
        "        self.send_response(401)\n"
        "        self.send_header('WWW-Authenticate', 'Basic realm=\"camera\"')\n"
        "        self.send_header('Content-Length', '0')\n"
        "        self.end_headers()\n"
        "    def log_message(self, *a):\n"
        "        pass\n"
        "http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), H).serve_forever()\n";
    return server.Start({"python3", "-c", script, std::to_string(port)}) && WaitForListener(port, 10000);
}

void Collector::Video(void* context, HVP_VideoBuffer* buffer) {
    auto* self = static_cast<Collector*>(context);
    std::lock_guard<std::mutex> hold(self->fLock);
    ++self->fFrames;
    self->fWidth = buffer->width;
    self->fHeight = buffer->height;
    self->fStride = buffer->lineStride;
    self->fFormat = buffer->pixelFormat;
    const auto* data = static_cast<const unsigned char*>(buffer->data);
    self->fLast.assign(data, data + static_cast<size_t>(buffer->lineStride) * buffer->height);
    self->fChanged.notify_all();
}

void Collector::Audio(void* context, HVP_AudioBuffer* buffer) {
    auto* self = static_cast<Collector*>(context);
    std::lock_guard<std::mutex> hold(self->fLock);
    ++self->fAudio;
    self->fRate = buffer->sampleRate;
    self->fBits = buffer->bitsPerSample;
    self->fChanged.notify_all();
}

void Collector::Change(void* context, int state) {
    auto* self = static_cast<Collector*>(context);
    std::lock_guard<std::mutex> hold(self->fLock);
    self->fStates.push_back(state);
    self->fChanged.notify_all();
}

bool Collector::WaitForFrames(int count, int milliseconds) {
    std::unique_lock<std::mutex> hold(fLock);
    return fChanged.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] { return fFrames >= count; });
}

bool Collector::WaitForState(int state, int milliseconds) {
    std::unique_lock<std::mutex> hold(fLock);
    return fChanged.wait_for(hold, std::chrono::milliseconds(milliseconds), [&] {
        for (int s : fStates)
            if (s == state) return true;
        return false;
    });
}

int Collector::Frames() {
    std::lock_guard<std::mutex> hold(fLock);
    return fFrames;
}
int Collector::AudioBlocks() {
    std::lock_guard<std::mutex> hold(fLock);
    return fAudio;
}
std::vector<int> Collector::States() {
    std::lock_guard<std::mutex> hold(fLock);
    return fStates;
}
int Collector::Width() {
    std::lock_guard<std::mutex> hold(fLock);
    return fWidth;
}
int Collector::Height() {
    std::lock_guard<std::mutex> hold(fLock);
    return fHeight;
}
uint32_t Collector::PixelFormat() {
    std::lock_guard<std::mutex> hold(fLock);
    return fFormat;
}
int Collector::AudioRate() {
    std::lock_guard<std::mutex> hold(fLock);
    return fRate;
}
int Collector::AudioBits() {
    std::lock_guard<std::mutex> hold(fLock);
    return fBits;
}
void Collector::Clear() {
    std::lock_guard<std::mutex> hold(fLock);
    fFrames = fAudio = 0;
    fStates.clear();
    fLast.clear();
}

bool Collector::Pixel(int x, int y, int rgb[3]) {
    std::lock_guard<std::mutex> hold(fLock);
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight || fLast.empty()) return false;
    const unsigned char* at = fLast.data() + static_cast<size_t>(y) * fStride + static_cast<size_t>(x) * 4;
    for (int i = 0; i < 3; ++i) rgb[i] = at[i];
    return true;
}

bool ShowsBars(Collector& frames, std::string& why) {
    static const int kBars[7][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                    {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
    const int width = frames.Width();
    for (int bar = 0; bar < 7; ++bar) {
        const int x = width * (2 * bar + 1) / 14;
        int rgb[3];
        if (!frames.Pixel(x, 60, rgb)) {
            why = "no picture";
            return false;
        }
        for (int c = 0; c < 3; ++c)
            if (std::abs(rgb[c] - kBars[bar][c]) > 30) {
                char text[128];
                std::snprintf(text, sizeof(text), "bar %d at x %d: %d,%d,%d", bar, x, rgb[0], rgb[1], rgb[2]);
                why = text;
                return false;
            }
    }
    return true;
}

} // namespace streampeers
