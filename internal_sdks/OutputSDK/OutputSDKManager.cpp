#include "OutputSDKManager.h"

#include "OutputSDKLibrary.h"
#include "SDKCore.h"
#include "bEncoderFormat.h"
#include "zDirectory.h"
#include "zFSPath.h"

namespace {

const char* const kLabel = "gxOutputSDKManager";
const char* const kLoadOutputs = "LoadOutputs";

OutputSDKManager* gManager = nullptr;

// The encoder presets know an output plug-in's format by its library's format type.
const char* plugin_name_for_format(unsigned formatType) {
    if (!gManager) return nullptr;
    for (const auto& entry : gManager->GetLibraries())
        if (static_cast<unsigned>(entry.second->FormatType()) == formatType) return entry.second->PluginName();
    return nullptr;
}

} // namespace

OutputSDKManager::OutputSDKManager(gxAppFunctions* appFunctions, std::vector<zString> folders)
    : fFolders(std::move(folders)), fAppFunctions(appFunctions) {}

OutputSDKManager::~OutputSDKManager() = default;

int OutputSDKManager::Startup(gxAppFunctions* appFunctions, int, ePurse*, const std::vector<zString>& folders) {
    std::vector<zString> search;
    for (const zString& folder : folders) {
        zFSPath path(folder.Str());
        path.GoChild("OutputSDK");
        search.emplace_back(path.Str());
    }
    delete gManager;
    gManager = new OutputSDKManager(appFunctions, std::move(search));
    gManager->LoadOutputs();
    bEncoderFormat::SetPluginNameProc(plugin_name_for_format);
    return 0;
}

void OutputSDKManager::Shutdown() {
    bEncoderFormat::SetPluginNameProc(nullptr);
    delete gManager;
    gManager = nullptr;
}

OutputSDKManager* OutputSDKManager::Default() {
    return gManager;
}

int OutputSDKManager::LoadOutputs() {
    for (const zString& folder : fFolders) {
        SDKCore::LogMsg(kLabel, kLoadOutputs, "Looking in %s\n", folder.Str());
        std::unique_ptr<zDirectory> listing(zDirectory::Factory());
        if (listing->Open(folder.Str()) != 0) continue;
        zString name;
        unsigned attributes = 0;
        while (listing->GetNextFile(name, &attributes, false) == 0) {
            if (name == "." || name == "..") continue;
            zFSPath path(folder.Str());
            path.GoChild(name.Str());
            SDKCore::LogMsg(kLabel, kLoadOutputs, "Loading Device in Dir=%s\n", path.Str());
            if (!(attributes & zDirectory::kIsDirectory)) {
                SDKCore::LogMsg(kLabel, kLoadOutputs, "Found File not Directory.  File=%s\n", path.Str());
                continue;
            }
            auto library = std::make_unique<OutputSDKLibrary>(path.Str());
            if (library->InitFunctions(nullptr) != 0) {
                SDKCore::LogErr(kLabel, kLoadOutputs, "Library InitFunctions FAILED Path=%s\n", path.Str());
                continue;
            }
            if (library->InitializeLibrary() != 0) {
                SDKCore::LogErr(kLabel, kLoadOutputs, "Library Connect Path=%s FAILED.\n", path.Str());
                continue;
            }
            zString plugin(library->PluginName());
            if (fLibraries.count(plugin)) {
                SDKCore::LogErr(kLabel, kLoadOutputs, "Duplicate Output Plugin Type %s", plugin.Str());
                continue;
            }
            fLibraries[plugin] = std::move(library);
        }
    }
    return 0;
}

OutputSDKLibrary* OutputSDKManager::GetLibraryByPluginName(const char* name) const {
    auto it = fLibraries.find(zString(name ? name : ""));
    return it == fLibraries.end() ? nullptr : it->second.get();
}
