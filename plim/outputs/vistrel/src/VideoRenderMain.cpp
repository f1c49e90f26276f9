// The video view module: one view type, "vistrel", for GUI descriptions.
#include <atomic>
#include <cstring>

#include "OpenGLView_qt.h"
#include "eXIPlugin.h"
#include "jigXIPluginInfo.h"

#define VISTREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class VideoRenderMain : public eXIPlugin, public jigXIPluginInfo {
public:
    int QueryInterface(const char* name, void** out) override {
        // Without an out pointer the call only asks whether the interface is offered.
        if (out) *out = nullptr;
        if (!name) return -1;
        void* found = nullptr;
        if (std::strcmp(name, "eXIPlugin") == 0)
            found = static_cast<eXIPlugin*>(this);
        else if (std::strcmp(name, "jigXIPluginInfo") == 0)
            found = static_cast<jigXIPluginInfo*>(this);
        if (!found) return -1;
        if (out) {
            AddRef();
            *out = found;
        }
        return 0;
    }
    int AddRef() override { return ++fRefs; }
    int Release() override {
        const int left = --fRefs;
        if (left == 0) delete this;
        return left;
    }

    const char* EViewName() override { return "vistrel"; }
    eView* EViewFactory(ePurse* purse, const char*, const zRecord& settings) override {
        return new OpenGLView_cocoa(purse, settings);
    }

    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = "vistrel";
        if (author) *author = "Halvane";
        if (rights) *rights = "";
        return 0;
    }
    int Version(const char** text, unsigned* major, unsigned* minor, unsigned* build) override {
        if (text) *text = "1.0b1";
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (build) *build = 1;
        return 0;
    }

private:
    std::atomic<int> fRefs{1};
};

} // namespace

VISTREL_EXPORT int jigPlugin_Startup(void** out) {
    if (!out) return -1;
    *out = static_cast<void*>(new VideoRenderMain);
    return 0;
}

VISTREL_EXPORT void jigPlugin_Shutdown(void* object) {
    if (object) static_cast<eXIPlugin*>(static_cast<VideoRenderMain*>(object))->Release();
}

VISTREL_EXPORT int jigPlugin_QueryInterface(void* object, const char* name, void** out) {
    if (out) *out = nullptr;
    if (!object) return -1;
    return static_cast<VideoRenderMain*>(object)->QueryInterface(name, out);
}
