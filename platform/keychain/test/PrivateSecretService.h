#pragma once

// A session bus of the test's own with a Secret Service on it (the keyring
// daemon, unlocked with a test password), in a private home folder. The
// environment points at it while it lives.

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class PrivateSecretService {
public:
    PrivateSecretService() {
        for (int i = 0; i < kVars; ++i) {
            const char* v = getenv(kNames[i]);
            fHad[i] = v != nullptr;
            fSaved[i] = v != nullptr ? v : "";
        }
        char root[] = "/tmp/hkeychain-bus-XXXXXX";
        if (mkdtemp(root) == nullptr) return;
        fRoot = root;
        mkdir((fRoot + "/run").c_str(), 0700);
        setenv("HOME", fRoot.c_str(), 1);
        setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (fRoot + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);

        FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (bus == nullptr) return;
        char address[512] = {0};
        int pid = 0;
        bool read = fgets(address, sizeof address, bus) != nullptr && fscanf(bus, "%d", &pid) == 1;
        pclose(bus);
        if (!read) return;
        fBusPID = pid;
        std::string a = address;
        while (!a.empty() && (a.back() == '\n' || a.back() == '\r'))
            a.pop_back();
        setenv("DBUS_SESSION_BUS_ADDRESS", a.c_str(), 1);

        int input[2];
        if (pipe(input) != 0) return;
        fKeyringPID = fork();
        if (fKeyringPID == 0) {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock",
                   "--components=secrets", (char*)nullptr);
            _exit(127);
        }
        close(input[0]);
        const char password[] = "test keyring password";
        ssize_t written = write(input[1], password, sizeof password - 1);
        (void)written;
        close(input[1]);
        for (int i = 0; i < 100 && !fReady; ++i) {
            fReady = name_owned();
            if (!fReady) usleep(50000);
        }
    }

    ~PrivateSecretService() {
        if (fKeyringPID > 0) {
            kill(fKeyringPID, SIGTERM);
            waitpid(fKeyringPID, nullptr, 0);
        }
        if (fBusPID > 0) kill(fBusPID, SIGTERM);
        for (int i = 0; i < kVars; ++i) {
            if (fHad[i])
                setenv(kNames[i], fSaved[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        if (!fRoot.empty()) system(("rm -rf '" + fRoot + "'").c_str());
    }

    bool ready() const { return fReady; }
    const std::string& root() const { return fRoot; }

    // What another program of the session (the bus command-line tool) finds
    // in the service under these attributes: the list of item paths it prints.
    static std::string ItemsFoundByPeer(const std::string& service, const std::string& account) {
        std::string command = "gdbus call --session --dest org.freedesktop.secrets --object-path "
                              "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.SearchItems "
                              "\"{'service': '" +
                              service + "', 'account': '" + account + "'}\" 2>&1";
        FILE* p = popen(command.c_str(), "r");
        std::string out;
        char buffer[256];
        while (p != nullptr && fgets(buffer, sizeof buffer, p) != nullptr)
            out += buffer;
        if (p != nullptr) pclose(p);
        return out;
    }

private:
    static bool name_owned() {
        FILE* p =
            popen("gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                  "--method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null",
                  "r");
        if (p == nullptr) return false;
        char buffer[64] = {0};
        bool owned = fgets(buffer, sizeof buffer, p) != nullptr &&
                     std::string(buffer).find("true") != std::string::npos;
        pclose(p);
        return owned;
    }

    static constexpr int kVars = 5;
    static constexpr const char* kNames[kVars] = {"HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR",
                                                  "XDG_CONFIG_HOME", "DBUS_SESSION_BUS_ADDRESS"};
    bool fHad[kVars] = {};
    std::string fSaved[kVars];
    std::string fRoot;
    int fBusPID = 0;
    pid_t fKeyringPID = 0;
    bool fReady = false;
};
