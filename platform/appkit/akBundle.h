#pragma once

#include <string>

// The program's own bundle: the folder "Name.app/Contents" around the
// program ("Contents/Linux/program"), with its "Resources" folder and its
// information keys. A program run from elsewhere takes the folder
// "Resources" beside it. Main thread only.
class akBundle {
public:
    // The resources folder (no trailing slash); "" when it cannot be told.
    static std::string MainResourcesPath();
    // Replaces the resources folder (an empty path returns to the default).
    static void SetMainResourcesPath(const char* path);
    // The path of a resource file of that exact name, "" when there is none.
    static std::string PathForResource(const char* name);
    // The bundle's information values ("CFBundleName" and the like).
    static std::string InfoValue(const char* key);
    static void SetInfoValue(const char* key, const char* value);

    // Bundles loaded by the plug-in loader, by identifier: the loader
    // registers each bundle's "Name.bundle/Contents" folder. Thread-safe.
    static void RegisterLoadedBundle(const char* identifier, const char* contentsPath);
    static void UnregisterLoadedBundle(const char* identifier);
    // The resources folder of the loaded bundle ("Contents/Resources"), ""
    // when no bundle of that identifier is loaded.
    static std::string LoadedBundleResourcesPath(const char* identifier);
};
