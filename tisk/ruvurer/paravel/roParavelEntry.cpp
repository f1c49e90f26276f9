// The entry point through which the host enters the companion receiver bundle.
#include "roPluginBundle.h"
#include "roPresenterRenderersFactory.h"

extern "C" __attribute__((visibility("default"))) roRendererFactory2*
initialize_sources_plugin(roSourcesPluginMethods* methods, ePurse*) {
    if (!methods) return nullptr;
    roRegisterOwnBundle(kParavelBundleID, reinterpret_cast<const void*>(&initialize_sources_plugin));
    return new roPresenterRenderersFactory(methods);
}
