// Shared pieces of the HTTP module's tests: a private temporary folder, a
// plain POSIX client that reads replies the way a peer would, and running
// outside tools (python3, curl) on loopback.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "zBoot.h"
#include "zTrace.h"

namespace httptest {

constexpr int kWaitMs = 10000; // generous: every wait here normally ends at once

inline std::string MakeTempDir(const char* tag) {
    std::string pattern = std::string("/tmp/halvane_") + tag + "_XXXXXX";
    if (!mkdtemp(pattern.data())) return std::string();
    return pattern;
}

inline void RemoveTree(const std::string& dir) {
    if (dir.size() > 5) std::system(("rm -rf '" + dir + "'").c_str());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Boots the core library for the whole test program, with its trace log in
// a temporary folder of its own. Sets g_dir.
inline std::string g_dir;

class BootEnv : public testing::Environment {
public:
    explicit BootEnv(const char* tag) : fTag(tag) {}
    void SetUp() override {
        g_dir = MakeTempDir(fTag);
        ASSERT_FALSE(g_dir.empty());
        zTrace::Initialize((g_dir.substr(5) + "/trace.txt").c_str());
        zBoot::Startup();
    }
    void TearDown() override {
        zBoot::Shutdown();
        RemoveTree(g_dir);
    }

private:
    const char* fTag;
};

// A blocking loopback TCP client over the plain socket interface.
class Client {
public:
    // A `receiveBuffer` above 0 sets the socket's receive buffer before
    // connecting, which also keeps the window the peer sees that small.
    explicit Client(unsigned short port, int receiveBuffer = 0) {
        fFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fFd >= 0 && receiveBuffer > 0)
            setsockopt(fFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fConnected = fFd >= 0 && connect(fFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return fConnected; }
    int Fd() const { return fFd; }
    void Close() {
        if (fFd >= 0) close(fFd);
        fFd = -1;
    }

    bool Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = send(fFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // Waits up to kWaitMs for bytes; appends them to the pending text.
    // False on time-out, or when the peer closed (then Closed() is true).
    bool ReadMore() {
        pollfd pfd{fFd, POLLIN, 0};
        if (poll(&pfd, 1, kWaitMs) <= 0) return false;
        char buffer[65536];
        ssize_t n = recv(fFd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            fPeerClosed = true;
            return false;
        }
        fPending.append(buffer, size_t(n));
        return true;
    }
    bool Closed() const { return fPeerClosed; }

    // True when the peer closes within the wait (any bytes before are kept).
    bool WaitForClose() {
        while (ReadMore()) {
        }
        return fPeerClosed;
    }

    // Bytes that arrived without waiting.
    std::string Available() {
        char buffer[65536];
        ssize_t n = recv(fFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) fPending.append(buffer, size_t(n));
        std::string out;
        out.swap(fPending);
        return out;
    }

    // Reads exactly n bytes (fewer on time-out or close).
    std::string ReadBytes(size_t n) {
        while (fPending.size() < n && ReadMore()) {
        }
        const size_t take = std::min(n, fPending.size());
        std::string out = fPending.substr(0, take);
        fPending.erase(0, take);
        return out;
    }

    // One HTTP reply: its head (up to the empty line) and its body of
    // Content-Length bytes. False when none arrives whole.
    bool ReadReply(std::string& head, std::string& body) {
        head.clear();
        body.clear();
        size_t end;
        while ((end = fPending.find("\r\n\r\n")) == std::string::npos)
            if (!ReadMore()) return false;
        head = fPending.substr(0, end + 4);
        fPending.erase(0, end + 4);
        const long length = ContentLength(head);
        if (length < 0) return false;
        body = ReadBytes(size_t(length));
        return body.size() == size_t(length);
    }

    static long ContentLength(const std::string& head) {
        std::string lower = head;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("content-length:");
        if (at == std::string::npos) return -1;
        return std::strtol(head.c_str() + at + 15, nullptr, 10);
    }

private:
    int fFd = -1;
    bool fConnected = false;
    bool fPeerClosed = false;
    std::string fPending;
};

// Runs a shell command; answers its standard output and sets the exit status.
inline std::string Run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int raw = pclose(pipe);
    if (status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

// Polls a condition until it holds or kWaitMs ran out.
template <class Condition> bool WaitFor(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The system's Python from the package list; a per-user wrapper earlier in
// the PATH may take seconds to start.
inline const char* Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// A tool the tests need must be there: a missing one fails, never skips.
inline bool HasTool(const char* name) {
    int status = 0;
    Run(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

} // namespace httptest
