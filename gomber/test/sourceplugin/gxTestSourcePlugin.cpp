// A render-engine source plug-in for the sources manager's tests, built in
// variants: a working one, one without the entry point, one built for another
// contract layout and one that declines to load. The test reads what the
// host asked of it through the extra functions at the end.
#include "roRenderer2.h"
#include "roRendererFactory2.h"
#include "roSourcesPluginMethods.h"
#include "zRecord.h"

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_logLock;
std::string g_log;
std::string g_logCopy;
roSourcesPluginMethods* g_methods = nullptr;
int g_made = 0;

void note(const std::string& line) {
    std::lock_guard<std::mutex> hold(g_logLock);
    g_log += line;
    g_log += ' ';
}

template <size_t N> void put(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

ro_source_description describe(const char* id, bool video, bool audio) {
    ro_source_description source{};
    put(source.uniqueID, id);
    put(source.localizedDisplayName, id);
    put(source.localizedGroupingName, TEST_PLUGIN_NAME);
    put(source.groupGUID, "group-" TEST_PLUGIN_NAME);
    source.hasVideo = video;
    source.hasAudio = audio;
    return source;
}

class TestRenderer : public roRenderer2 {
public:
    TestRenderer(roBufferGroup2& group, const char* id, int kind)
        : roRenderer2(group), m_id(id), m_kind(kind) {}
    ~TestRenderer() override { note("renderer-gone:" + m_id); }
    int GetMediaType() override { return m_kind; }
    int ChangeConfigurationSettings(const zRecord& settings, int counter, zRecord&) override {
        note("renderer-change:" + m_id + ":" + std::to_string(settings.AsInt32("port", 0)) + ":" +
             std::to_string(counter));
        return 0;
    }

private:
    std::string m_id;
    int m_kind;
};

class TestFactory : public roRendererFactory2 {
public:
    ~TestFactory() override {
        note("factory-gone");
        if (g_methods) g_methods->Release();
        g_methods = nullptr;
    }
    int GetDescription(ro_factory_description& out) override {
        put(out.name, TEST_PLUGIN_NAME);
        out.userCanAdd = 1;
        put(out.factoryGUID, "GUID-" TEST_PLUGIN_NAME);
        return 0;
    }
    bool ShouldPluralizeGroupName() override { return false; }
    int OpenSource(const char* id, const zRecord& configuration, zRecord&) override {
        note(std::string("open:") + id + ":" + std::to_string(configuration.AsInt32("port", 0)));
        return std::strcmp(id, "cam-refuses") == 0 ? -5 : 0;
    }
    void CloseSource(const char* id) override { note(std::string("close:") + id); }
    int CreateSourceConfigurationSettings(ro_source_description& out, zRecord& configuration) override {
        const std::string id = "made-" + std::to_string(++g_made);
        out = describe(id.c_str(), true, false);
        configuration.SetInt32("port", 100 + g_made);
        note("made:" + id);
        return 0;
    }
    int ChangeConfigurationSettings(const char* id, const zRecord& configuration, zRecord&) override {
        note(std::string("change:") + id + ":" + std::to_string(configuration.AsInt32("port", 0)));
        return std::strcmp(id, "cam-stubborn") == 0 ? -1 : 0;
    }
    int CreateRendererFromSourceID(const char* id, const zRecord& configuration, int kind,
                                   roBufferGroup2& group, roRenderer2** out) override {
        note(std::string("renderer:") + id + ":" + (kind == 0x7669646F ? "vido" : "audo") + ":" +
             std::to_string(configuration.AsInt32("port", 0)));
        *out = new TestRenderer(group, id, kind);
        return 0;
    }
    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "TestProbe")) return GetInterface(static_cast<xIUnknown*>(this), out);
        return roRendererFactory2::Concrete_QueryInterface(name, out);
    }
};

} // namespace

#ifndef TEST_NO_ENTRY
EXPORT roRendererFactory2* initialize_sources_plugin(roSourcesPluginMethods* methods, ePurse*) {
#ifdef TEST_DECLINE
    (void)methods;
    note("declined");
    return nullptr;
#else
    methods->AddRef();
    g_methods = methods;
    zRecord configuration;
    configuration.SetInt32("port", 7);
    methods->SourceAvailable(describe("cam-A", true, true), configuration);
    note("initialized");
    return new TestFactory;
#endif
}
#endif

#ifdef TEST_CONTRACT_VERSION
EXPORT int sources_plugin_contract_version() {
    return TEST_CONTRACT_VERSION;
}
#endif

EXPORT const char* test_source_plugin_log() {
    std::lock_guard<std::mutex> hold(g_logLock);
    g_logCopy = g_log;
    return g_logCopy.c_str();
}

// Announces a source (with the port as its configuration), from a thread of
// the plug-in's own when asked to.
EXPORT void test_source_plugin_announce(const char* id, int video, int audio, int port, int onOwnThread) {
    roSourcesPluginMethods* methods = g_methods;
    if (!methods) return;
    auto announce = [=] {
        zRecord configuration;
        configuration.SetInt32("port", port);
        methods->SourceAvailable(describe(id, video != 0, audio != 0), configuration);
    };
    if (onOwnThread)
        std::thread(announce).join();
    else
        announce();
}

EXPORT void test_source_plugin_flow(const char* id, int state, int onOwnThread) {
    roSourcesPluginMethods* methods = g_methods;
    if (!methods) return;
    auto report = [=] { methods->SourceFlowChanged(id, state); };
    if (onOwnThread)
        std::thread(report).join();
    else
        report();
}

EXPORT int test_source_plugin_made_count() {
    return g_made;
}
