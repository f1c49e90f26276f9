// The entry point through which the host enters the sync-test bundle.
#include "roPluginBundle.h"
#include "roTickmereRenderers.h"

extern "C" __attribute__((visibility("default"))) roRendererFactory2*
initialize_sources_plugin(roSourcesPluginMethods* methods, ePurse*) {
    if (!methods) return nullptr;
    roRegisterOwnBundle(kTickmereBundleID, reinterpret_cast<const void*>(&initialize_sources_plugin));
    return new roTickmereRenderersFactory(methods);
}
