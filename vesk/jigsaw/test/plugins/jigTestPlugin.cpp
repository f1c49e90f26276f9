// A plug-in for the loader tests, built in several variants by compile
// definitions:
//   JIGTEST_NAME            its name (also in every event it records)
//   JIGTEST_STARTUP_RESULT  what jigPlugin_Startup answers (0 by default)
//   JIGTEST_NO_QUERY        leaves jigPlugin_QueryInterface out
//   JIGTEST_NO_INFO         does not answer "jigXIPluginInfo"
//   JIGTEST_NULL_INFO       answers "jigXIPluginInfo" with 0 but hands out nothing
//   JIGTEST_EXTRA           one more interface name it answers
//   JIGTEST_UNRESOLVED      its start-up calls a function nothing defines
//   JIGTEST_MARKER          the name of an exported function only this variant has
// Every call is recorded through jigtest_Record, which the test program exports.
#include "jigXIPluginInfo.h"
#include "xCUnknown.h"

#include <cstring>
#include <string>

#ifndef JIGTEST_STARTUP_RESULT
#define JIGTEST_STARTUP_RESULT 0
#endif

#define JIGTEST_EXPORT extern "C" __attribute__((visibility("default")))

extern "C" void jigtest_Record(const char* event);
#ifdef JIGTEST_UNRESOLVED
extern "C" void jigtest_NothingDefinesThis();
#endif

namespace {

void Record(const char* what) {
    std::string event = std::string(what) + " " + JIGTEST_NAME;
    jigtest_Record(event.c_str());
}

class PluginInfo : public jigXIPluginInfo, public xCUnknown {
public:
    int QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
    int AddRef() override { return Concrete_AddRef(); }
    int Release() override {
        Record("release");
        return Concrete_Release();
    }

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (Answers(name)) return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
        return xCUnknown::Concrete_QueryInterface(name, out);
    }

    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = JIGTEST_NAME;
        if (author) *author = "Loader Tests";
        if (rights) *rights = "No rights reserved";
        return 0;
    }
    int Version(const char** text, unsigned int* major, unsigned int* minor, unsigned int* bugfix) override {
        if (text) *text = "1.2.3";
        if (major) *major = 1;
        if (minor) *minor = 2;
        if (bugfix) *bugfix = 3;
        return 0;
    }

    static bool Answers(const char* name) {
        if (!name) return false;
#ifndef JIGTEST_NO_INFO
        if (std::strcmp(name, "jigXIPluginInfo") == 0) return true;
#endif
#ifdef JIGTEST_EXTRA
        if (std::strcmp(name, JIGTEST_EXTRA) == 0) return true;
#endif
        return false;
    }
};

} // namespace

JIGTEST_EXPORT int JIGTEST_MARKER() {
    return 1;
}

JIGTEST_EXPORT int jigPlugin_Startup(void** context) {
    Record("startup");
#ifdef JIGTEST_UNRESOLVED
    jigtest_NothingDefinesThis();
#endif
    if (JIGTEST_STARTUP_RESULT != 0) return JIGTEST_STARTUP_RESULT;
    *context = new PluginInfo;
    return 0;
}

JIGTEST_EXPORT void jigPlugin_Shutdown(void* context) {
    Record("shutdown");
    // Our own reference; the host released the one it was handed first.
    if (context) static_cast<PluginInfo*>(context)->Release();
}

#ifndef JIGTEST_NO_QUERY
JIGTEST_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
#ifdef JIGTEST_NULL_INFO
    if (name && std::strcmp(name, "jigXIPluginInfo") == 0) {
        if (out) *out = nullptr;
        return 0;
    }
#endif
    return static_cast<PluginInfo*>(context)->Concrete_QueryInterface(name, out);
}
#endif
