#pragma once

// A peer program for network tests: started with its arguments, it binds a
// loopback port of its own choosing and prints "PORT <n>" as its first line.
// Stopped (SIGTERM, then waited for) when the object goes.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

class PeerProcess {
public:
    explicit PeerProcess(std::vector<std::string> args, int patienceSeconds = 30) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
        if (m_pid > 0) m_port = read_port(patienceSeconds);
    }
    ~PeerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // 0 when the peer did not start or did not report a port in time.
    int port() const { return m_port; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    const std::string& output() const { return m_text; }

private:
    int read_port(int patienceSeconds) {
        for (int waited = 0; waited < patienceSeconds * 10;) {
            pollfd p{m_out, POLLIN, 0};
            int r = poll(&p, 1, 100);
            if (r == 0) {
                ++waited;
                continue;
            }
            char buffer[256];
            ssize_t n = read(m_out, buffer, sizeof buffer);
            if (n <= 0) return 0; // the peer ended without reporting
            m_text.append(buffer, size_t(n));
            size_t at = m_text.find("PORT ");
            if (at != std::string::npos && m_text.find('\n', at) != std::string::npos)
                return std::atoi(m_text.c_str() + at + 5);
        }
        return 0;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
    std::string m_text;
};
