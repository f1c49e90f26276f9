#pragma once

#include <memory>

#include "zString.h"

class zRecord;
class zStrStr;

// Domains of the standard folders: 1 is the machine's (all users), any other
// value the user's.
typedef int e_domain;

// The process-wide resource locator: finds the application's files by
// resource name under the resources base path, through the name table of
// "resources.xml" (name to relative path).
class eResources {
public:
    static eResources* Default();
    static const char* const kHalvaneDir;
    // The folder of preference files that are not named after their owner.
    static const char* DefaultGroupName() { return "Quor Software"; }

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

    // Parses the file of the loaded bundle's resources folder into the
    // record (attributes kept). An identifier that no loaded bundle has is
    // tried once more with its dashes made blanks (or its blanks made
    // dashes). 0, or -1 (no bundle, path too long, parse error: the record
    // keeps what was parsed).
    int ReadPluginXMLFile(zRecord& out, const char* fileName, const char* ignored, const char* bundleID);

    // The standard folders: 0 with the path, -1 when it cannot be named.
    int GetDocumentDirectory(zString& path);
    int GetMoviesDirectory(zString& path);
    int GetPicturesDirectory(zString& path);
    int GetMusicDirectory(zString& path);
    int GetDesktopDirectory(zString& path);
    int GetLogDirectory(zString& path);
    // The logs folder joined with the application name (-1 without a name).
    int GetAppLogDirectory(zString& path);
    // The machine's application support folder joined with kHalvaneDir.
    int GetCommonDirectory(zString& path);
    // The domain's Preferences folder, joined with the sub-folder when given,
    // made (with its parents) when missing: the result of making it.
    int GetDataDirectory(zString& path, e_domain domain, const char* subFolder = nullptr);

private:
    void read_name_table();

    zString fAppName;
    std::unique_ptr<zStrStr> fNames;
    std::unique_ptr<zString> fResources;
    std::unique_ptr<zString> fPlugins;
};
