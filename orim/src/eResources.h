#pragma once

#include <memory>

#include "zString.h"

class zRecord;
class zStrStr;

// The process-wide resource locator: finds the application's files by
// resource name under the resources base path, through the name table of
// "resources.xml" (name to relative path).
class eResources {
public:
    static eResources* Default();
    static const char* const kHalvaneDir;

    eResources();
    virtual ~eResources();
    eResources(const eResources&) = delete;
    eResources& operator=(const eResources&) = delete;

    // Takes the record's "name" as the application name.
    void SetAppInfo(const zRecord& appInfo);
    const char* AppName() const { return fAppName.Str(); }
    // Replaces both paths, then reads "resources.xml". Always 0.
    int SetBasePaths(const char* resources, const char* plugins);
    // The path of a resource name: 0 when it was found (or created with the
    // flag), -1 otherwise (the out path then holds the candidate under the
    // base path, or is untouched without a base path).
    int GetResourcePath(const char* name, zString& path, bool create = false);
    // The name's relative path from the table, or the name itself.
    const char* file_name_for_resource(const char* name);
    int GetPluginPath(zString& path);
    const char* ResourcesBasePath() const { return fResources ? fResources->Str() : nullptr; }

private:
    void read_name_table();

    zString fAppName;
    std::unique_ptr<zStrStr> fNames;
    std::unique_ptr<zString> fResources;
    std::unique_ptr<zString> fPlugins;
};
