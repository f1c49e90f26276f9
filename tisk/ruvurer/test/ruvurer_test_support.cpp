#include "ruvurer_test_support.h"

#include "zLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ruvurer_test {

roRendererFactory2* EnterBundle(const char* name, roSourcesPluginMethods* methods, ePurse* purse) {
    const std::string path = std::string(RUVURER_SOURCES_DIR) + "/" + name + ".bundle";
    // Code once loaded stays in the process when the library object goes.
    std::unique_ptr<zLibrary> library(zLibrary::Factory());
    if (library->Open(path.c_str()) != 0) return nullptr;
    auto entry = reinterpret_cast<ro_initialize_sources_plugin>(library->Find(RO_SOURCES_PLUGIN_ENTRY));
    if (!entry) return nullptr;
    // The host hands its own reference over and drops it once the call returns.
    roRendererFactory2* factory = entry(methods, purse);
    methods->Release();
    return factory;
}

} // namespace ruvurer_test
