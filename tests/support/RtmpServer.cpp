#include "RtmpServer.h"

#include "HalvaneProcess.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace halvane_test {

namespace {

namespace fs = std::filesystem;

const char* const kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// Whether the child ended within the time, reaping it if so.
bool Ended(pid_t pid, std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace

std::string RtmpServer::Log() const {
    std::ifstream in(fFolder / "error.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool RtmpServer::Received(const std::string& stream, uintmax_t bytes) const {
    // (file_size answers -1 for a file not there yet.)
    std::error_code missing;
    const uintmax_t size = fs::file_size(Recording(stream), missing);
    return !missing && size > bytes;
}

std::string RtmpServer::Start(const fs::path& folder, int port) {
    Stop();
    fFolder = folder;
    std::error_code made;
    fs::create_directories(folder / "rec", made);
    if (!fs::exists("/usr/sbin/nginx") || !fs::exists(kModule))
        return "nginx with its RTMP module is missing (packages nginx, libnginx-mod-rtmp)";
    for (int attempt = 0; attempt < 5 && fPid <= 0; ++attempt) {
        fPort = port > 0 ? port : FreeLoopbackPort();
        {
            std::ofstream conf(folder / "nginx.conf");
            conf << "load_module " << kModule << ";\n"
                 << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                 << "error_log " << (folder / "error.log").string() << " info;\npid "
                 << (folder / "nginx.pid").string() << ";\nevents { worker_connections 64; }\n"
                 << "rtmp { server { listen 127.0.0.1:" << fPort << "; chunk_size 4096;\n"
                 << "  application live { live on; record all; record_path " << (folder / "rec").string()
                 << "; record_unique off; }\n"
                 // The application a streaming service's broadcaster publishes to.
                 << "  application broadcaster { live on; record all; record_path "
                 << (folder / "rec").string() << "; record_unique off; } } }\n";
        }
        pid_t child = SpawnQuiet({"/usr/sbin/nginx", "-p", folder.string(), "-e",
                                  (folder / "error.log").string(), "-c", (folder / "nginx.conf").string()},
                                 {{}, SIGKILL, -1, {}});
        if (child <= 0) return "nginx could not be started";
        // Up when the port answers; a start that failed (the port was taken meanwhile) ends the child.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (CanConnectLoopback(fPort)) {
                fPid = child;
                break;
            }
            if (waitpid(child, nullptr, WNOHANG) == child) {
                child = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        if (fPid <= 0 && child > 0) StopChild(child, 1000);
    }
    if (fPid <= 0) return "nginx with the RTMP module did not listen:\n" + Log();
    return {};
}

void RtmpServer::Kill() {
    if (fPid <= 0) return;
    kill(fPid, SIGKILL);
    waitpid(fPid, nullptr, 0);
    fPid = -1;
}

void RtmpServer::Stop() {
    if (fPid <= 0) return;
    kill(fPid, SIGQUIT);
    if (!Ended(fPid, std::chrono::seconds(30))) {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
    fPid = -1;
}

} // namespace halvane_test
