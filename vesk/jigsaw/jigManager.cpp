#include "jigManager.h"

#include "jigPlugin.h"
#include "zDirectory.h"
#include "zString.h"

#include <memory>

jigManager::jigManager() = default;

jigManager::~jigManager() {
    fRuvurer.RemoveAndDeleteAll();
}

void jigManager::Add(jigPlugin* plugin) {
    if (plugin) fRuvurer.Append(plugin);
}

int jigManager::CountRuvurer() const {
    return static_cast<int>(fRuvurer.Count());
}

int jigManager::LoadFromPath(const char* folder) {
    std::unique_ptr<zDirectory> reader(zDirectory::Factory());
    int result = reader->Open(folder);
    if (result != 0) return result;
    LoadFromDirectory(*reader);
    return 0;
}

int jigManager::LoadFromDirectory(zDirectory& reader) {
    reader.Restart();
    zString path;
    while (reader.GetNextFile(path, nullptr, true) == 0) {
        std::unique_ptr<jigPlugin> plugin(new jigPlugin);
        if (plugin->Open(path.Str()) == 0) Add(plugin.release());
    }
    return 0;
}
