#include "eResources.h"

#include <cstdio>
#include <mutex>
#include <sys/stat.h>

#include "zFSPath.h"
#include "zRecord.h"
#include "zStrStr.h"
#include "zXML.h"

const char* const eResources::kHalvaneDir = "Halvane";

namespace {

bool is_file(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool is_folder(const char* path) {
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

eResources* eResources::Default() {
    // Lives to the end of the process; the application object uses it from its constructor.
    static eResources* instance = new eResources;
    return instance;
}

eResources::eResources() = default;

eResources::~eResources() = default;

void eResources::SetAppInfo(const zRecord& appInfo) {
    fAppName = appInfo.AsCString("name", "");
}

int eResources::SetBasePaths(const char* resources, const char* plugins) {
    fResources.reset(resources ? new zString(resources) : nullptr);
    fPlugins.reset(plugins ? new zString(plugins) : nullptr);
    read_name_table();
    return 0;
}

void eResources::read_name_table() {
    zString path;
    if (GetResourcePath("resources.xml", path) != 0) return;
    zRecord file;
    if (zXML::ParseFile(1, &file, path) != 0) return; // the old table stays
    std::unique_ptr<zStrStr> names(new zStrStr);
    for (int i = 0; i < file.ChildCount(); ++i) {
        const zRecord* entry = file.Child(i);
        if (!entry->ExistsName("name") || !entry->ExistsName("file")) continue;
        zString name = entry->AsCString("name", "");
        zString relative = entry->AsCString("file", "");
        if (entry->ExistsName("directory")) {
            zFSPath joined(entry->AsCString("directory", ""));
            joined.GoChild(relative);
            relative = joined.Str();
        }
        names->Add(name, relative);
    }
    fNames = std::move(names);
}

const char* eResources::file_name_for_resource(const char* name) {
    if (!fNames || !name) return name;
    return fNames->Lookup(name, name);
}

int eResources::GetResourcePath(const char* name, zString& path, bool create) {
    if (!fResources) return -1;
    if (!name || !*name) {
        path = *fResources;
        return 0;
    }
    zString mapped = file_name_for_resource(name);
    zFSPath candidate(*fResources);
    candidate.GoChild(mapped);
    path = candidate.Str();
    if (is_file(path) || is_folder(path)) return 0;
    if (is_file(mapped)) {
        path = mapped;
        return 0;
    }
    zFSPath beside(*fResources);
    beside.GoParent();
    beside.GoChild(mapped);
    if (is_file(beside.Str())) {
        path = beside.Str();
        return 0;
    }
    if (!create) return -1;
    if (FILE* f = fopen(path, "ab")) fclose(f);
    return is_file(path) ? 0 : -1;
}

int eResources::GetPluginPath(zString& path) {
    if (!fPlugins) return -1;
    path = *fPlugins;
    return 0;
}
