#include "mwExportPanel.h"

#include "jigPlugin.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <string>

namespace {

constexpr int kNoPanel = -1;

// ".../QuickTime.bundle/Contents/PlugIns/quelmark.bundle" beside this writer's code
// (".../QuickTime.bundle/Contents/Linux/QuickTime.so").
std::string panel_bundle() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&mwExportPanel::QueryExportGUI), &info) == 0 || !info.dli_fname)
        return "";
    char resolved[PATH_MAX];
    const std::string code = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    const size_t at = code.rfind("/Contents/Linux/");
    return at == std::string::npos ? std::string() : code.substr(0, at) + "/Contents/PlugIns/quelmark.bundle";
}

} // namespace

int mwExportPanel::QueryExportGUI(void** out) {
    if (!out) return -22;
    *out = nullptr;
    // Loaded once and kept: panels handed out live in windows of the application.
    static std::mutex lock;
    static jigPlugin* plugin = nullptr;
    static bool tried = false;
    std::lock_guard<std::mutex> hold(lock);
    if (!tried) {
        tried = true;
        const std::string path = panel_bundle();
        auto* opened = new jigPlugin;
        if (!path.empty() && opened->Open(path.c_str()) == 0)
            plugin = opened;
        else
            delete opened;
    }
    if (!plugin) return kNoPanel;
    const int result = plugin->QueryInterface("moXIExportGUI", out);
    if (result != 0) *out = nullptr;
    return result;
}
