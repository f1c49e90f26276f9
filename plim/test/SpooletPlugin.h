#pragma once

// Loads the media-file plug-in bundle from the build tree once per test
// program, as the application does: with the application's media components,
// through the plug-in manager, handed to the movie-file registry.
#include "KivcoreRegistration.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moFiles.h"

#include <string>

inline bool LoadSpooletPlugin() {
    static const bool loaded = [] {
        Orvelle::Kiv::AddHalvaneComponentDependancies(nullptr);
        // Kept for the whole run: the registry keeps using its plug-ins.
        static jigManager* manager = new jigManager;
        auto* plugin = new jigPlugin;
        const std::string bundle =
            std::string(HALVANE_BINARY_DIR) + "/Halvane.app/Contents/PlugIns/Spoolet.bundle";
        if (plugin->Open(bundle.c_str()) != 0) {
            delete plugin;
            return false;
        }
        manager->Add(plugin);
        return moFiles::LoadAddons(*manager) == 0;
    }();
    return loaded;
}
