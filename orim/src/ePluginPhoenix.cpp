#include "ePluginPhoenix.h"

#include "eXIPlugin.h"

namespace {

const char* PluginName(eXIPlugin* plugin) {
    const char* name = plugin ? plugin->EViewName() : nullptr;
    return name ? name : "";
}

} // namespace

ePluginPhoenix::ePluginPhoenix(eXIPlugin* plugin) : ePhoenixEntry(PluginName(plugin)), fPlugin(plugin) {}

ePluginPhoenix::~ePluginPhoenix() {
    if (fPlugin) fPlugin->Release();
}

eSash* ePluginPhoenix::MakeSash(ePurse*, eSashData*, int, const zRecord&) {
    return nullptr;
}

eView* ePluginPhoenix::MakeView(ePurse* purse, const char* tag, const zRecord& element) {
    return fPlugin ? fPlugin->EViewFactory(purse, tag, element) : nullptr;
}
