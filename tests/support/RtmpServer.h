// nginx with its RTMP module on a free loopback port, recording every
// published stream into a folder of the caller's: the streaming peer of the
// tests that drive the whole program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace halvane_test {

class RtmpServer {
public:
    RtmpServer() = default;
    RtmpServer(const RtmpServer&) = delete;
    RtmpServer& operator=(const RtmpServer&) = delete;
    ~RtmpServer() { Stop(); }

    // On the given port, or a free one for 0: empty once it listens, else what went wrong.
    std::string Start(const std::filesystem::path& folder, int port = 0);
    // Ends it at once, as a crashed server ends: its connections drop.
    void Kill();
    // Stops the orderly way, so that its recordings are closed.
    void Stop();
    bool Running() const { return fPid > 0; }

    std::string URL() const { return "rtmp://127.0.0.1:" + std::to_string(fPort) + "/live"; }
    // The server alone: a streaming service's outputs name the application ("broadcaster") in their stream.
    std::string ServerURL() const { return "rtmp://127.0.0.1:" + std::to_string(fPort); }
    std::filesystem::path Recording(const std::string& stream) const {
        return fFolder / "rec" / (stream + ".flv");
    }
    // Whether the server has recorded more than so many bytes of the stream.
    bool Received(const std::string& stream, uintmax_t bytes) const;
    std::string Log() const;
    int Port() const { return fPort; }

private:
    std::filesystem::path fFolder;
    int fPort = 0;
    pid_t fPid = -1;
};

} // namespace halvane_test
