#include "eResources.h"

#include <cstdio>
#include <mutex>
#include <cerrno>
#include <string>
#include <sys/stat.h>

#include "appkit/akBundle.h"
#include "appkit/akFolders.h"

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

// Makes the folder and its missing parents: 0, or -1.
int make_folders(const std::string& path) {
    if (path.empty()) return -1;
    if (is_folder(path.c_str())) return 0;
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!is_folder(part.c_str()) && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return -1;
        if (slash == std::string::npos) break;
    }
    return is_folder(path.c_str()) ? 0 : -1;
}

int folder(akFolders::Kind kind, akFolders::Domain domain, zString& path) {
    std::string found = akFolders::Find(kind, domain);
    if (found.empty()) return -1;
    path = found.c_str();
    return 0;
}

akFolders::Domain domain_of(e_domain domain) {
    return domain == 1 ? akFolders::kLocalDomain : akFolders::kUserDomain;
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

int eResources::ReadPluginXMLFile(zRecord& out, const char* fileName, const char*, const char* bundleID) {
    if (!fileName || !bundleID) return -1;
    std::string resources = akBundle::LoadedBundleResourcesPath(bundleID);
    if (resources.empty()) {
        // Identifiers are written with dashes or with blanks: try the other form.
        std::string other(bundleID);
        bool dashes = other.find('-') != std::string::npos;
        for (char& c : other)
            if (dashes ? c == '-' : c == ' ') c = dashes ? ' ' : '-';
        resources = akBundle::LoadedBundleResourcesPath(other.c_str());
    }
    if (resources.empty()) return -1;
    std::string path = resources + "/" + fileName;
    if (path.size() > 2047) return -1;
    return zXML::ParseFile(1, &out, path.c_str()) == 0 ? 0 : -1;
}

int eResources::GetDocumentDirectory(zString& path) {
    return folder(akFolders::kDocuments, akFolders::kUserDomain, path);
}

int eResources::GetMoviesDirectory(zString& path) {
    return folder(akFolders::kMovies, akFolders::kUserDomain, path);
}

int eResources::GetPicturesDirectory(zString& path) {
    return folder(akFolders::kPictures, akFolders::kUserDomain, path);
}

int eResources::GetMusicDirectory(zString& path) {
    return folder(akFolders::kMusic, akFolders::kUserDomain, path);
}

int eResources::GetDesktopDirectory(zString& path) {
    return folder(akFolders::kDesktop, akFolders::kUserDomain, path);
}

int eResources::GetLogDirectory(zString& path) {
    return folder(akFolders::kLogs, akFolders::kUserDomain, path);
}

int eResources::GetAppLogDirectory(zString& path) {
    if (fAppName.Length() == 0) return -1;
    zString logs;
    if (GetLogDirectory(logs) != 0) return -1;
    zFSPath joined(logs);
    joined.GoChild(fAppName);
    path = joined.Str();
    return 0;
}

int eResources::GetCommonDirectory(zString& path) {
    zString support;
    if (folder(akFolders::kApplicationSupport, akFolders::kLocalDomain, support) != 0) return -1;
    zFSPath joined(support);
    joined.GoChild(kHalvaneDir);
    path = joined.Str();
    return 0;
}

int eResources::GetDataDirectory(zString& path, e_domain domain, const char* subFolder) {
    zString prefs;
    if (folder(akFolders::kPreferences, domain_of(domain), prefs) != 0) return -1;
    zFSPath joined(prefs);
    if (subFolder && *subFolder) joined.GoChild(subFolder);
    path = joined.Str();
    return make_folders(path.Str());
}
