// The loadable module of the standard widget views: it answers
// "eXIPluginList" with one "eXIPlugin" entry per widget kind.
#include <atomic>
#include <cstring>

#include "eContainerKinds.h"
#include "eControlKinds.h"
#include "eGridKinds.h"
#include "eMeterKinds.h"
#include "eWidgetChoices.h"
#include "eWidgetKinds.h"
#include "eWidgetText.h"
#include "eXIPlugin.h"
#include "eXIPluginList.h"
#include "jigXIPluginInfo.h"

#define WIDGETS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <class Base> class Counted : public Base {
public:
    int QueryInterface(const char*, void** out) override {
        if (out) *out = nullptr;
        return -1;
    }
    int AddRef() override { return ++fRefs; }
    int Release() override {
        const int left = --fRefs;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<int> fRefs{1};
};

using Factory = eView* (*)(ePurse*, const zRecord&);

template <class View> eView* make(ePurse* purse, const zRecord& element) {
    return new View(purse, element);
}

struct Kind {
    const char* name;
    Factory factory;
};

// Adding a widget kind: one line here.
const Kind kKinds[] = {
    {"eStaticText", make<eStaticText>},
    {"eButton", make<eButton>},
    {"eCheckBox", make<eCheckBox>},
    {"eDivider", make<eDivider>},
    {"eTrackHandle", make<eTrackHandle>},
    {"eSlider", make<eSlider>},
    {"ewTransport", make<ewTransport>},
    {"ewAudioMeter", make<ewAudioMeter>},
    {"ewRangeSlider", make<ewRangeSlider>},
    {"eProgress", make<eProgress>},
    {"eTabView", make<eTabView>},
    {"eScrollView", make<eScrollView>},
    {"ePopup", make<ePopup>},
    {"eHalvaneBinButton", make<eHalvaneBinButton>},
    {"eRadioGroup", make<eRadioGroup>},
    {"eComboBox", make<eComboBox>},
    {"eTextField", make<eTextField>},
    {"ePasswordField", make<ePasswordField>},
    {"ewGridList", make<ewGridList>},
    {"ewGridFlow", make<ewGridFlow>},
};
constexpr int kKindCount = int(sizeof(kKinds) / sizeof(kKinds[0]));

class KindPlugin : public Counted<eXIPlugin> {
public:
    explicit KindPlugin(const Kind& kind) : fKind(kind) {}
    const char* EViewName() override { return fKind.name; }
    eView* EViewFactory(ePurse* purse, const char*, const zRecord& settings) override {
        return fKind.factory(purse, settings);
    }

private:
    const Kind& fKind;
};

class KindList : public Counted<eXIPluginList> {
public:
    int EPluginCount() override { return kKindCount; }
    eXIPlugin* EPluginAt(int index) override {
        if (index < 0 || index >= kKindCount) return nullptr;
        return new KindPlugin(kKinds[index]);
    }
};

class PluginInfo : public Counted<jigXIPluginInfo> {
public:
    int Info(const char** name, const char** author, const char** rights) override {
        if (name) *name = "Widgets";
        if (author) *author = "Halvane";
        if (rights) *rights = "";
        return 0;
    }
    int Version(const char** text, unsigned* major, unsigned* minor, unsigned* bugfix) override {
        if (text) *text = "1.0.0";
        if (major) *major = 1;
        if (minor) *minor = 0;
        if (bugfix) *bugfix = 0;
        return 0;
    }
};

} // namespace

WIDGETS_EXPORT int jigPlugin_Startup(void** context) {
    if (!context) return -1;
    *context = new PluginInfo;
    return 0;
}

WIDGETS_EXPORT void jigPlugin_Shutdown(void* context) {
    if (context) static_cast<PluginInfo*>(context)->Release();
}

WIDGETS_EXPORT int jigPlugin_QueryInterface(void* context, const char* name, void** out) {
    if (out) *out = nullptr;
    if (!name) return -1;
    if (std::strcmp(name, "jigXIPluginInfo") == 0 && context) {
        auto* info = static_cast<PluginInfo*>(context);
        info->AddRef();
        if (out)
            *out = static_cast<jigXIPluginInfo*>(info);
        else
            info->Release();
        return 0;
    }
    if (std::strcmp(name, "eXIPluginList") == 0) {
        if (out) *out = static_cast<eXIPluginList*>(new KindList);
        return 0;
    }
    return -1;
}
