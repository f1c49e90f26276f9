// The entry point through which the host enters the scoreboard bundle.
#include "roPluginBundle.h"
#include "roScoreboardRenderersFactory.h"

extern "C" __attribute__((visibility("default"))) roRendererFactory2*
initialize_sources_plugin(roSourcesPluginMethods* methods, ePurse* purse) {
    if (!methods) return nullptr;
    roRegisterOwnBundle(kTallyplateBundleID, reinterpret_cast<const void*>(&initialize_sources_plugin));
    return new roScoreboardRenderersFactory(methods, purse);
}
