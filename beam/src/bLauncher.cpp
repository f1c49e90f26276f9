#include "bLauncher.h"

#include "system/SysMachine.h"

#include <unistd.h>

#include <chrono>
#include <thread>

int bLauncher::OpenApp(const char* path, unsigned, const char*) {
    if (!path || !*path) return -1;
    if (access(path, X_OK) == 0 && access(path, R_OK) == 0) {
        const char* argv[] = {path, nullptr};
        return hsys::LaunchDetached(argv);
    }
    return hsys::OpenWithDefaultApp(path);
}

int bLauncher::OpenAppWithArguments(const char* path, const std::vector<std::string>& args, unsigned) {
    if (!path || !*path) return -1;
    std::vector<const char*> argv{path};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return hsys::LaunchDetached(argv.data());
}

int bLauncher::OpenURL(const char* url) {
    return hsys::OpenWithDefaultApp(url);
}

int bLauncher::OpenPath(const char* path) {
    if (!path || access(path, F_OK) != 0) return -1;
    return hsys::OpenWithDefaultApp(path);
}

int bLauncher::RevealPath(const char* path) {
    if (!path || access(path, F_OK) != 0) return -1;
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    return hsys::OpenWithDefaultApp(folder.c_str());
}

void bLauncher::CloseApp(const char* name) {
    hsys::TerminateProcessesNamed(name);
}

bool bLauncher::CloseProgram(const char* path, double seconds) {
    if (hsys::TerminateProcessesOfProgram(path) == 0) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!hsys::ProcessesOfProgram(path).empty()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}
