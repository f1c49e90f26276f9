// The entry point through which the host enters the capture-card bundle.
#include "roInletta.h"
#include "roPluginBundle.h"

struct ePurse;

extern "C" __attribute__((visibility("default"))) roRendererFactory2*
initialize_sources_plugin(roSourcesPluginMethods* methods, ePurse*) {
    if (!methods) return nullptr;
    roRegisterOwnBundle(kInlettaBundleID, reinterpret_cast<const void*>(&initialize_sources_plugin));
    auto* factory = new roInlettaRenderersFactory(methods);
    if (factory->APIPresent()) return factory;
    // Without the card driver the bundle offers no sources.
    factory->Release();
    return nullptr;
}
