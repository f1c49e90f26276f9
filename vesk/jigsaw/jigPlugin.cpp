#include "jigPlugin.h"

#include "jigXIPluginInfo.h"
#include "zLibrary.h"

const char* const jigPlugin::kStartupName = "jigPlugin_Startup";
const char* const jigPlugin::kShutdownName = "jigPlugin_Shutdown";
const char* const jigPlugin::kQueryInterfaceName = "jigPlugin_QueryInterface";
const char* const jigPlugin::kInfoInterfaceName = "jigXIPluginInfo";

jigPlugin::jigPlugin() = default;

jigPlugin::~jigPlugin() {
    close();
}

void jigPlugin::close() {
    // The plug-in's objects go before its shut-down, which may free what they use.
    if (fInfo) fInfo->Release();
    fInfo = nullptr;
    if (fShutdown) fShutdown(fContext);
    clear();
}

void jigPlugin::clear() {
    delete fLibrary;
    fLibrary = nullptr;
    fInfo = nullptr;
    fQueryInterface = nullptr;
    fStartup = nullptr;
    fShutdown = nullptr;
    fContext = nullptr;
}

int jigPlugin::Open(const char* path) {
    close();
    fLibrary = zLibrary::Factory();
    int result = fLibrary->Open(path);
    if (result != 0) {
        clear();
        return result;
    }
    fStartup = reinterpret_cast<jigPlugin_StartupProc>(fLibrary->Find(kStartupName));
    fShutdown = reinterpret_cast<jigPlugin_ShutdownProc>(fLibrary->Find(kShutdownName));
    fQueryInterface = reinterpret_cast<jigPlugin_QueryInterfaceProc>(fLibrary->Find(kQueryInterfaceName));
    if (!fStartup || !fShutdown || !fQueryInterface) {
        clear();
        return -1;
    }
    result = fStartup(&fContext);
    if (result != 0) {
        // Not started, so not shut down.
        clear();
        return result;
    }
    void* info = nullptr;
    result = fQueryInterface(fContext, kInfoInterfaceName, &info);
    // A plug-in that claims success without handing the interface over is
    // treated as not answering: an open plug-in always holds it.
    if (result == 0 && !info) result = -1;
    if (result != 0) {
        fShutdown(fContext);
        clear();
        return result;
    }
    fInfo = static_cast<jigXIPluginInfo*>(info);
    return 0;
}

int jigPlugin::Info(const char** name, const char** author, const char** rights) {
    if (name) *name = nullptr;
    if (author) *author = nullptr;
    if (rights) *rights = nullptr;
    if (!fInfo) return -1;
    return fInfo->Info(name, author, rights);
}

int jigPlugin::QueryInterface(const char* name, void** out) {
    if (out) *out = nullptr;
    if (!fQueryInterface) return -1;
    return fQueryInterface(fContext, name, out);
}
