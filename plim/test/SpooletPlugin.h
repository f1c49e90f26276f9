#pragma once

// Loads the media-file plug-in bundle from the build tree once per test
// program, as the application does: with the application's media components,
// through the plug-in manager, handed to the movie-file registry.
#include "HalvaneProcess.h"
#include "KivcoreRegistration.h"
#include "jigManager.h"
#include "jigPlugin.h"
#include "moAppFunctions.h"
#include "moFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>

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

// Standard output of a command that must succeed.
inline std::string SpooletCommandOutput(const std::string& command) {
    int status = -1;
    std::string output = halvane_test::OutputOf("(" + command + ") 2>/dev/null", &status);
    if (status != 0) ADD_FAILURE() << "command failed: " << command;
    return output;
}

// Records what the plug-in asks the application to draw and paints a marker.
class SpooletDrawingApp : public moAppFunctions {
public:
    int DrawPlimResourceImage(int image, void* data, unsigned length, int32_t width, int32_t height,
                              int32_t rowBytes) override {
        drawn++;
        lastImage = image;
        if (data && width > 0 && height > 0 && static_cast<int64_t>(rowBytes) * height <= length)
            std::memset(data, 0x5A, static_cast<size_t>(rowBytes) * static_cast<size_t>(height));
        return 0;
    }
    std::atomic<int> drawn{0};
    int lastImage = 0;
};
