#include "appkit/akBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <mutex>

namespace {

std::string& override_path() {
    static std::string path;
    return path;
}

std::map<std::string, std::string>& info() {
    static std::map<std::string, std::string> values{{"CFBundleName", "Halvane"}};
    return values;
}

std::mutex gBundlesMutex;
std::map<std::string, std::string>& loaded_bundles() {
    static std::map<std::string, std::string> bundles;
    return bundles;
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

std::string akBundle::MainResourcesPath() {
    if (!override_path().empty()) return override_path();
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0) return "";
    exe[n] = 0;
    std::string folder = folder_of(exe);
    // Name.app/Contents/Linux/program: the resources are Contents/Resources.
    if (folder.size() >= 6 && folder.compare(folder.size() - 6, 6, "/Linux") == 0)
        return folder_of(folder) + "/Resources";
    return folder + "/Resources";
}

void akBundle::SetMainResourcesPath(const char* path) {
    override_path() = path ? path : "";
}

std::string akBundle::PathForResource(const char* name) {
    if (!name || !*name) return "";
    std::string n(name);
    // A resource name never leaves the resources folder.
    if (n[0] == '/') return "";
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos) end = n.size();
        if (n.compare(start, end - start, "..") == 0 && end - start == 2) return "";
        start = end + 1;
    }
    std::string folder = MainResourcesPath();
    if (folder.empty()) return "";
    std::string path = folder + "/" + n;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return path;
}

std::string akBundle::InfoValue(const char* key) {
    if (!key) return "";
    auto it = info().find(key);
    return it == info().end() ? std::string() : it->second;
}

void akBundle::SetInfoValue(const char* key, const char* value) {
    if (!key) return;
    info()[key] = value ? value : "";
}

void akBundle::RegisterLoadedBundle(const char* identifier, const char* contentsPath) {
    if (!identifier || !contentsPath) return;
    std::lock_guard<std::mutex> hold(gBundlesMutex);
    loaded_bundles()[identifier] = contentsPath;
}

void akBundle::UnregisterLoadedBundle(const char* identifier) {
    if (!identifier) return;
    std::lock_guard<std::mutex> hold(gBundlesMutex);
    loaded_bundles().erase(identifier);
}

std::string akBundle::LoadedBundleResourcesPath(const char* identifier) {
    if (!identifier) return "";
    std::lock_guard<std::mutex> hold(gBundlesMutex);
    auto it = loaded_bundles().find(identifier);
    return it == loaded_bundles().end() ? std::string() : it->second + "/Resources";
}
