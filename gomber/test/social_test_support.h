// What the social timeline's tests share: a credential store in memory, and
// the service's stand-in (certificates of the test's own authority made with
// openssl, and data/social_service.py serving HTTPS on loopback with them;
// its answers are switched by a mode file).
#pragma once

#include "Social_Network/gxCredentialStore.h"
#include "Social_Network/gxSocialNetwork.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace social_test {

inline constexpr const char* kConsumerKey = "ck0123456789abcdefghijklm";
inline constexpr const char* kConsumerSecret = "cs0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL";
inline constexpr const char* kPin = "7654321";

// A credential store in memory.
class MemoryStore : public gxCredentialStore {
public:
    std::map<std::string, std::string> items;
    bool Get(const char* name, std::string& value) override {
        auto it = items.find(name);
        if (it == items.end()) return false;
        value = it->second;
        return true;
    }
    bool Set(const char* name, const char* value) override {
        items[name] = value;
        return true;
    }
    void Remove(const char* name) override { items.erase(name); }
};

class StandIn {
public:
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() { Stop(); }

    // Empty when the server answers on its port; else what went wrong.
    std::string Start(const char* script) {
        char tmpl[] = "/tmp/social_service_XXXXXX";
        if (!mkdtemp(tmpl)) return "no temporary folder";
        fDir = tmpl;
        const std::string make =
            "cd '" + fDir.string() +
            "' && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=HalvaneTestCA "
            "-keyout ca.key -out ca.pem 2>/dev/null && "
            "openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr "
            "2>/dev/null && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile "
            "ext.cnf "
            "-out server.pem 2>/dev/null";
        if (std::system(make.c_str()) != 0) return "openssl is needed to make the test certificates";
        int out[2];
        if (pipe(out) != 0) return "no pipe";
        fPid = fork();
        if (fPid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execlp("python3", "python3", script, fDir.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[32] = {0};
        const bool read = in && fgets(line, sizeof line, in);
        if (in) fclose(in);
        fPort = read ? std::atoi(line) : 0;
        return fPort > 0 ? "" : "python3 could not start the service stand-in";
    }
    void Stop() {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
        fPid = -1;
        if (!fDir.empty()) std::filesystem::remove_all(fDir);
        fDir.clear();
    }
    std::string Base() const { return "https://127.0.0.1:" + std::to_string(fPort); }
    int Port() const { return fPort; }
    std::filesystem::path CA() const { return fDir / "ca.pem"; }
    void SetMode(const char* mode) const { std::ofstream(fDir / "mode") << mode; }
    void ClearLog() const { std::filesystem::remove(fDir / "requests.log"); }
    // The access tokens granted, "token secret" a line.
    std::string Issued() const {
        std::ifstream in(fDir / "issued.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Log() const {
        std::ifstream in(fDir / "requests.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path fDir;
    pid_t fPid = -1;
    int fPort = 0;
};

} // namespace social_test
