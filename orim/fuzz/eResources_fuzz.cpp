// Any bytes as the resource name table "resources.xml" of a resources folder,
// read as the program reads it when it learns its base paths. A table that
// parses maps every resource name of an entry with a file to that entry's
// file (the first entry of a name wins; without a folder the file as written),
// names it lacks to themselves; a table that does not parse maps nothing.
// Looking resource paths up never makes a file.
#include "eResources.h"

#include "zBoot.h"
#include "zBuffer.h"
#include "zBufferStream.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::string g_folder;

bool WriteTable(const uint8_t* data, size_t size) {
    FILE* f = std::fopen((g_folder + "/resources.xml").c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

int FolderEntries() {
    DIR* dir = opendir(g_folder.c_str());
    if (!dir) abort();
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
    closedir(dir);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zBoot::Startup();
    char folder[] = "/tmp/halvane_resources_fuzz_XXXXXX";
    if (!mkdtemp(folder)) abort();
    g_folder = folder;
    // The folder goes when the run ends, with whatever table was written last.
    std::atexit([] {
        unlink((g_folder + "/resources.xml").c_str());
        rmdir(g_folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 18) return 0;
    if (!WriteTable(data, size)) abort();
    eResources resources;
    resources.SetBasePaths(g_folder.c_str(), nullptr);

    zBuffer buffer(const_cast<uint8_t*>(data), unsigned(size), false);
    zBufferStream stream(buffer, 4096);
    zRecord file;
    const bool parsed = zXML::ParseStream(zXML::kAttributes, &file, stream) == 0;

    const char* unknown = "halvane-fuzz-no-such-resource";
    if (resources.file_name_for_resource(unknown) != unknown) abort();
    if (!parsed) {
        for (int i = 0; i < file.ChildCount(); ++i) {
            const char* name = file.Child(i)->AsCString("name", nullptr);
            if (name && resources.file_name_for_resource(name) != name) abort();
        }
        return 0;
    }

    // What the first entry of each name maps it to; empty for a file in a folder.
    std::map<std::string, std::string> first;
    for (int i = 0; i < file.ChildCount(); ++i) {
        const zRecord& entry = *file.Child(i);
        if (!entry.ExistsName("name") || !entry.ExistsName("file")) continue;
        const std::string name = entry.AsCString("name", "");
        first.emplace(name, entry.ExistsName("directory") ? std::string() : entry.AsCString("file", ""));
    }
    const int before = FolderEntries();
    int looked = 0;
    for (const auto& [name, expected] : first) {
        const char* mapped = resources.file_name_for_resource(name.c_str());
        if (!mapped) abort();
        if (!expected.empty() && expected != mapped) abort();
        if (++looked > 64) continue;
        zString path("untouched");
        const int found = resources.GetResourcePath(name.c_str(), path);
        if (found != 0 && found != -1) abort();
        if (found == 0 && path.Length() == 0) abort();
    }
    if (FolderEntries() != before) abort();
    return 0;
}
