#include "FlashUtils.h"

#include "eResources.h"
#include "gxDestination.h"
#include "zRecord.h"

#include <memory>

zRecord* FlashUtils::LoadGUI(const char*, const char* fileName) {
    eResources* resources = eResources::Default();
    if (!resources || !fileName) return nullptr;
    auto gui = std::make_unique<zRecord>();
    // A writer bundle without its own description uses the application's.
    if (resources->ReadPluginXMLFile(*gui, fileName, nullptr, kBundleID) != 0 &&
        gxDestination::LoadGuiResource(*gui, fileName) != 0)
        return nullptr;
    return gui.release();
}
