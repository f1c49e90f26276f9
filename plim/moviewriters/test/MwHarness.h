#pragma once

// What the writer tests share: the bundles loaded as the application loads
// them, a preset, synthetic pictures and sound, ffprobe's answers, and an
// nginx RTMP server of the test's own on loopback.
#include "BootedTestEnvironment.h"
#include "HalvaneProcess.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"
#include "moMediaIDs.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "moXIMovieFile.h"
#include "moStream.h"
#include "zRecord.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace mwtest {

inline bool LoadWriters() {
    static const bool loaded = [] {
        static jigManager* manager = new jigManager; // the registry keeps using it
        for (const char* name : {"Flash", "QuickTime", "WindowsMedia"}) {
            auto* plugin = new jigPlugin;
            const std::string bundle =
                std::string(HALVANE_BINARY_DIR) + "/Halvane.app/Contents/PlugIns/" + name + ".bundle";
            if (plugin->Open(bundle.c_str()) != 0) {
                delete plugin;
                return false;
            }
            manager->Add(plugin);
        }
        return moFiles::LoadAddons(*manager) == 0;
    }();
    return loaded;
}

inline std::string Shell(const std::string& command, int* status = nullptr) {
    int s = -1;
    std::string out = halvane_test::OutputOf("(" + command + ") 2>/dev/null", &s);
    if (status)
        *status = s;
    else if (s != 0)
        ADD_FAILURE() << "command failed: " << command;
    return out;
}

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mwtest-XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
        path = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string Path(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

struct Preset {
    int width = 320;
    int height = 240;
    float fps = 30.0f;
    int videoKbps = 600;
    int keyFrames = 30;
    int sampleRate = 44100;
    int channels = 2;
    int audioKbps = 128;
    bool audio = true;
    bool video = true;
    const char* videoCodec = "H.264";
    bool noise = false; // pictures that do not compress
};

// The "movie" record of an encoder preset, as the preset store writes it.
inline void FillPreset(zRecord& movie, const Preset& p) {
    if (p.video) {
        auto* v = new zRecord;
        v->SetInt32(kMoType, static_cast<int>(kMoVideo));
        v->SetBool(kMoEnabled, true);
        v->SetCString(kMoCodecName, p.videoCodec);
        v->SetInt32(kMoWidth, p.width);
        v->SetInt32(kMoHeight, p.height);
        v->SetFloat(kMoFPS, p.fps);
        v->SetInt64(kMoTimescale, static_cast<long long>(p.fps * 100.0f));
        v->SetInt32(kMoTargetBitRate, p.videoKbps);
        v->SetInt32("key_frame_rate", p.keyFrames);
        v->SetBool(kMoCompressed, true);
        movie.AddChild(v);
    }
    if (p.audio) {
        auto* a = new zRecord;
        a->SetInt32(kMoType, static_cast<int>(kMoAudio));
        a->SetBool(kMoEnabled, true);
        a->SetCString(kMoCodecName, "MPEG-4 Audio");
        a->SetInt32(kMoSampleRate, p.sampleRate);
        a->SetInt32(kMoChannels, p.channels);
        a->SetInt32(kMoBitsPerSample, 16);
        a->SetInt32(kMoTargetBitRate, p.audioKbps);
        a->SetInt64(kMoTimescale, p.sampleRate);
        a->SetBool(kMoCompressed, true);
        movie.AddChild(a);
    }
}

// A writing movie of the named format with its streams, fed as the output
// consumers feed it: '2vuy' pictures at the track's timescale and 16-bit
// stereo sound at 48 kHz.
class Writer {
public:
    static constexpr int kDeviceRate = 48000;

    ~Writer() {
        if (video) video->Release();
        if (audio) audio->Release();
        if (movie) movie->Release();
    }
    int Create(const char* format, const Preset& preset) {
        p = preset;
        int r = moFiles::CreateMovieWithName(&movie, format);
        if (r != 0) return r;
        zRecord record;
        FillPreset(record, p);
        r = movie->CreateStreams(record);
        if (r != 0) return r;
        if (p.video) {
            if ((r = movie->GetWriteStreamForType(static_cast<int>(kMoVideo), &video)) != 0) return r;
            moMediaRecord f(video->EncodedFormat());
            f.SetInt32(kMoColourSpace, static_cast<int>(moColourSpace::k2vuy));
            f.SetInt32(kMoBytesPerRow, p.width * 2);
            if ((r = video->SetFormat(f)) != 0) return r;
        }
        if (p.audio) {
            if ((r = movie->GetWriteStreamForType(static_cast<int>(kMoAudio), &audio)) != 0) return r;
            moMediaRecord f(static_cast<int>(kMoAudio));
            f.SetInt32(kMoSampleRate, kDeviceRate);
            f.SetInt32(kMoChannels, 2);
            f.SetInt32(kMoBitsPerSample, 16);
            f.SetInt64(kMoTimescale, kDeviceRate);
            if ((r = audio->SetFormat(f)) != 0) return r;
        }
        return movie->BeginWriting(nullptr);
    }
    int Start(zRecord& output, zRecord& errors) {
        return movie->UpdateOutput(moOutputAccessor(&output), nullptr, errors, kMoOutputUpdateAdd);
    }
    int Stop(zRecord& output, zRecord& errors) {
        return movie->UpdateOutput(moOutputAccessor(&output), nullptr, errors, kMoOutputUpdateRemove);
    }
    // Writes frame n of the video and the sound up to that frame's end; the
    // first failing write's code (errors gets what the writer adds).
    int WriteFrame(int n, zRecord& errors) {
        const int r = WritePicture(n, errors);
        return r != 0 ? r : WriteSound(n, errors);
    }
    int WritePicture(int n, zRecord& errors) {
        if (!p.video) return 0;
        std::vector<uint8_t> picture(static_cast<size_t>(p.width) * 2 * p.height);
        if (p.noise) {
            uint32_t state = 2463534242u + static_cast<uint32_t>(n);
            for (uint8_t& b : picture) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                b = static_cast<uint8_t>(state);
            }
        }
        for (int y = 0; y < p.height && !p.noise; ++y)
            for (int x = 0; x < p.width; ++x) {
                uint8_t* px = &picture[(static_cast<size_t>(y) * p.width + x) * 2];
                px[0] = static_cast<uint8_t>(128 + ((x / 8 + n) % 2 ? 40 : -40));
                px[1] = static_cast<uint8_t>((x + y * 2 + n * 4) & 0xFF);
            }
        const long long timescale = static_cast<long long>(p.fps * 100.0f);
        const long long t = n * timescale / static_cast<long long>(p.fps);
        return video->WriteSample(picture.data(), static_cast<unsigned>(picture.size()), t, 1, 100, errors);
    }
    // The sound from where the last call ended up to the end of frame n: a
    // 440 Hz tone, silent before toneFrom seconds.
    int WriteSound(int n, zRecord& errors) {
        if (!p.audio) return 0;
        const long long end = static_cast<long long>((n + 1) * static_cast<double>(kDeviceRate) / p.fps);
        if (end <= soundFrames) return 0;
        const unsigned frames = static_cast<unsigned>(end - soundFrames);
        std::vector<int16_t> pcm(frames * 2);
        for (unsigned i = 0; i < frames; ++i) {
            const double t = static_cast<double>(soundFrames + i) / kDeviceRate;
            if (t >= toneFrom)
                pcm[i * 2] = pcm[i * 2 + 1] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
        }
        const int r = audio->WriteSample(pcm.data(), static_cast<unsigned>(pcm.size() * 2), soundFrames,
                                         frames, frames, errors);
        soundFrames = end;
        return r;
    }

    Preset p;
    moMovie* movie = nullptr;
    moStream* video = nullptr;
    moStream* audio = nullptr;
    long long soundFrames = 0;
    double toneFrom = 0.0;
};

inline void FileOutput(zRecord& record, const std::string& path, unsigned id = 11) {
    moOutputAccessor out(&record);
    out.SetOutputEnabled(true);
    out.SetOutputType(moOutputAccessor::kFileRecording);
    out.SetURL(path.c_str());
    out.SetOutputUniqueID(id);
}

inline void NetworkOutput(zRecord& record, const std::string& url, const std::string& key, unsigned id = 22) {
    moOutputAccessor out(&record);
    out.SetOutputEnabled(true);
    out.SetOutputType(moOutputAccessor::kNetworkStream);
    out.SetStreamingTransport(7);
    out.SetURL(url.c_str());
    out.SetLocationOnServer(key.c_str());
    out.SetOutputUniqueID(id);
}

// ffprobe's entries of one stream ("v:0", "a:0") or of the container ("").
inline std::map<std::string, std::string> Probe(const std::string& path, const std::string& stream) {
    const std::string what = stream.empty()
                                 ? "-show_entries format=duration,format_name"
                                 : "-select_streams " + stream +
                                       " -show_entries stream=codec_name,width,height,r_frame_rate,"
                                       "sample_rate,channels,duration,nb_frames,profile";
    const std::string text = Shell("ffprobe -v error " + what + " -of default=nw=1 '" + path + "'");
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// Counts the video frames by decoding them.
inline int DecodedFrames(const std::string& path) {
    const std::string text = Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames -of default=nw=1:nk=1 '" +
                                   path + "'");
    return std::atoi(text.c_str());
}

// The file's sound decoded to 48 kHz mono, from the file's start.
inline std::vector<int16_t> DecodedSound(const std::string& path) {
    const std::string pcm = path + ".pcm";
    Shell("ffmpeg -v error -y -i '" + path + "' -vn -ac 1 -f s16le -acodec pcm_s16le -ar 48000 '" + pcm +
          "'");
    std::ifstream in(pcm, std::ios::binary);
    std::vector<int16_t> sound;
    int16_t sample = 0;
    while (in.read(reinterpret_cast<char*>(&sample), sizeof sample))
        sound.push_back(sample);
    return sound;
}

// The first time the sound reaches half the tone's level, in seconds from
// the file's start (-1: never).
inline double ToneOnset(const std::vector<int16_t>& sound) {
    for (size_t i = 0; i < sound.size(); ++i)
        if (std::abs(int(sound[i])) > 4000) return double(i) / 48000.0;
    return -1.0;
}
inline double ToneOnset(const std::string& path) {
    return ToneOnset(DecodedSound(path));
}

// A loopback port nobody listens on (taken from the system, then let go).
inline int FreePort() {
    return halvane_test::FreeLoopbackPort();
}

inline bool CanConnect(int port) {
    return halvane_test::CanConnectLoopback(port);
}

// A listening socket on loopback, port 0: what it accepts it never answers.
class SilentServer {
public:
    SilentServer() {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(fd, 4);
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd); }
    int fd = -1;
    int port = 0;
};

// Answers the RTMP server's publish checks: 200 for the one accepted stream
// name, 403 for any other.
class PublishCheck {
public:
    explicit PublishCheck(std::string acceptedName) : accepted(std::move(acceptedName)) {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        listen(fd, 8);
        socklen_t len = sizeof(a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        worker = std::thread([this] { serve(); });
    }
    ~PublishCheck() {
        stopping = true;
        shutdown(fd, SHUT_RDWR);
        close(fd);
        worker.join();
    }
    int port = 0;
    std::atomic<int> asked{0};

private:
    void serve() {
        while (!stopping) {
            const int c = accept(fd, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char buffer[4096];
            // Headers, then as much body as Content-Length says.
            for (;;) {
                const ssize_t n = recv(c, buffer, sizeof(buffer), 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
                const size_t end = request.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                const size_t cl = request.find("Content-Length: ");
                const size_t want = cl == std::string::npos ? 0 : std::stoul(request.substr(cl + 16));
                if (request.size() >= end + 4 + want) break;
            }
            asked++;
            const std::string field = "name=" + accepted;
            const size_t at = request.find(field);
            const size_t after = at == std::string::npos ? 0 : at + field.size();
            const bool ok = at != std::string::npos && (after == request.size() || request[after] == '&');
            const std::string answer =
                ok ? "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                   : "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    std::string accepted;
    int fd = -1;
    std::thread worker;
    std::atomic<bool> stopping{false};
};

// nginx with the RTMP module on a loopback port, recording every published
// stream into its folder as name.flv, asking a PublishCheck before each publish.
class RtmpServer {
public:
    RtmpServer(const std::string& folder, int checkPort) : dir(folder) {
        std::filesystem::create_directories(dir + "/rec");
        for (int attempt = 0; attempt < 5 && pid <= 0; ++attempt) {
            port = FreePort();
            std::ofstream conf(dir + "/nginx.conf");
            conf << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
                 << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                 << "error_log " << dir << "/error.log info;\npid " << dir << "/nginx.pid;\n"
                 << "events { worker_connections 64; }\n"
                 << "rtmp { server { listen 127.0.0.1:" << port << "; chunk_size 4096;\n"
                 << "  application live { live on; record all; record_path " << dir << "/rec;\n"
                 << "    record_unique off; on_publish http://127.0.0.1:" << checkPort << "/publish; } } }\n";
            conf.close();
            const pid_t child = fork();
            if (child == 0) {
                execl("/usr/sbin/nginx", "nginx", "-p", dir.c_str(), "-e", (dir + "/error.log").c_str(), "-c",
                      (dir + "/nginx.conf").c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            // Up when the port answers; a start that failed (port taken) ends the child.
            for (int i = 0; i < 200; ++i) {
                if (CanConnect(port)) {
                    pid = child;
                    break;
                }
                int status = 0;
                if (waitpid(child, &status, WNOHANG) == child) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            if (pid <= 0) {
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
            }
        }
        if (pid <= 0) ADD_FAILURE() << "nginx with the RTMP module did not start: " << Log();
    }
    ~RtmpServer() { Kill(); }
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    // Stops nginx the orderly way, so its recordings are closed.
    void Quit() {
        if (pid <= 0) return;
        kill(pid, SIGQUIT);
        int status = 0;
        for (int i = 0; i < 400 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        Kill();
    }
    std::string URL() const { return "rtmp://127.0.0.1:" + std::to_string(port) + "/live"; }
    std::string Recording(const std::string& name) const { return dir + "/rec/" + name + ".flv"; }
    std::string Log() const {
        std::ifstream in(dir + "/error.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string dir;
    int port = 0;
    pid_t pid = -1;
};

} // namespace mwtest
