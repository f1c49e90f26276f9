// A plug-in of the loader for the factory tests, built in variants:
//   TFTEST_NAME            its name
//   TFTEST_KIND            the description 'type' its first mold claims
//   TFTEST_SECOND_KIND     when given, a second mold claiming that type
//   TFTEST_DESCRIPTIONS    how many descriptions each mold lists
//   TFTEST_CREATE_RESULT   what creating answers (0 by default: one renderer)
//   TFTEST_NO_MOLDS        answers only "jigXIPluginInfo"
// Its renderers come from the host's renderer base.
#include "jigXIPluginInfo.h"
#include "roRenderer.h"
#include "roRendererFactory.h"
#include "roXIPlugin.h"
#include "xCUnknown.h"
#include "zRecord.h"

#include <cstring>
#include <string>

#ifndef TFTEST_DESCRIPTIONS
#define TFTEST_DESCRIPTIONS 0
#endif
#ifndef TFTEST_CREATE_RESULT
#define TFTEST_CREATE_RESULT 0
#endif

#define TFTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const unsigned int kTypeID = z4CC("type");
const unsigned int kNameID = z4CC("name");

class PlugRenderer : public roRenderer {
public:
    explicit PlugRenderer(const std::string& what) : m_what(what) {}
    int ClassID() override { return static_cast<int>(z4CC("Tplg")); }
    bool DescribeReference(zRecord& out, bool) override {
        out.SetCString(kNameID, m_what.c_str());
        return true;
    }

private:
    std::string m_what;
};

class Mold : public roXIFactoryMold, public xCUnknown {
public:
    explicit Mold(const char* kind) : m_kind(kind) {}
    XCUNKNOWN_FORWARD_IUNKNOWN

    void Refresh() override {}
    int CreateRenderer(const zRecord& description, zList<roRenderer*>& out, roBufferGroup*, zMetricsXI*,
                       zRecord&, bool* handled, zRecord* extra) override {
        const char* type = description.AsCString(kTypeID, "");
        if (std::strcmp(type, m_kind) != 0) return -1;
        *handled = true;
        if (TFTEST_CREATE_RESULT != 0) return TFTEST_CREATE_RESULT;
        out.Append(new PlugRenderer(std::string(TFTEST_NAME) + " " + m_kind + " " +
                                    description.AsCString(kNameID, "")));
        if (extra) extra->SetCString("made_by", TFTEST_NAME);
        return 0;
    }
    void InitDescriptions() override { m_next = 0; }
    void DoneDescriptions() override { m_next = -1; }
    int GetNextDescription(zRecord& out) override {
        if (m_next < 0 || m_next >= TFTEST_DESCRIPTIONS) return -1;
        out.MakeEmpty();
        out.SetCString(kNameID, (std::string(m_kind) + " " + std::to_string(m_next++)).c_str());
        out.SetCString(kTypeID, m_kind);
        return 0;
    }

private:
    const char* m_kind;
    int m_next = -1;
};

class Plugin : public roXIPlugin, public xCUnknown {
public:
    XCUNKNOWN_FORWARD_IUNKNOWN
    void InstallFactoryMolds(roRendererFactory& factory) override {
#ifdef TFTEST_KIND
        factory.InstallRenderer(new Mold(TFTEST_KIND));
#endif
#ifdef TFTEST_SECOND_KIND
        factory.InstallRenderer(new Mold(TFTEST_SECOND_KIND));
#endif
        (void)factory;
    }
};

class PluginInfo : public jigXIPluginInfo, public xCUnknown {
public:
    ~PluginInfo() override { m_plugin->Release(); }
    XCUNKNOWN_FORWARD_IUNKNOWN

    int Concrete_QueryInterface(const char* name, void** out) override {
        if (CompareInterfaceName(name, "jigXIPluginInfo"))
            return GetInterface(static_cast<jigXIPluginInfo*>(this), out);
#ifndef TFTEST_NO_MOLDS
        if (CompareInterfaceName(name, "roXIPlugin"))
            return m_plugin->GetInterface(static_cast<roXIPlugin*>(m_plugin), out);
#endif
        return xCUnknown::Concrete_QueryInterface(name, out);
    }
    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = TFTEST_NAME;
        if (author) *author = "Factory Tests";
        if (rights) *rights = "No rights reserved";
        return 0;
    }
    int Version(const char** text, unsigned int* major, unsigned int* minor, unsigned int* bugfix) override {
        if (text) *text = "1.0.0";
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (bugfix) *bugfix = 0;
        return 0;
    }

private:
    Plugin* m_plugin = new Plugin;
};

} // namespace

TFTEST_EXPORT int jigPlugin_Startup(void** context) {
    *context = new PluginInfo;
    return 0;
}

TFTEST_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<PluginInfo*>(context)->Release();
}

TFTEST_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    return static_cast<PluginInfo*>(context)->Concrete_QueryInterface(name, out);
}
