#include "ePrefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zFSPath.h"
#include "zFileStream.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Syncs a file or folder by path; failures are not fatal for the caller's data.
void sync_path(const std::string& path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A free name beside the damaged file: "<file>.damaged", then "-2", "-3"...
std::string aside_name(const std::string& path) {
    std::string aside = path + ".damaged";
    for (int n = 2; exists(aside) && n < 1000; ++n)
        aside = path + ".damaged-" + std::to_string(n);
    return aside;
}

zRecord* find_group(const zRecord& prefs, const char* name) {
    for (int i = 0; i < prefs.ChildCount(); ++i) {
        zRecord* child = prefs.Child(i);
        const char* tag = child->AsCString(zRecord::kXMLTagID, nullptr);
        if (tag && strcmp(tag, name) == 0) return child;
    }
    return nullptr;
}

} // namespace

int ePrefs::FileLocation(e_domain domain, const char* fileName, zString& path) {
    if (!fileName || !*fileName) return -1;
    bool own = strstr(fileName, "net.orvelle") || strstr(fileName, "com.");
    zString folder;
    int result = eResources::Default()->GetDataDirectory(folder, domain,
                                                         own ? nullptr : eResources::DefaultGroupName());
    if (result != 0) return result;
    zFSPath joined(folder);
    joined.GoChild(fileName);
    path = joined.Str();
    return 0;
}

int ePrefs::LoadPrefs(e_domain domain, zRecord& prefs, const char* fileName) {
    prefs.MakeEmpty();
    zString location;
    int result = FileLocation(domain, fileName, location);
    if (result != 0) return result;
    std::string path = location.Str();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1; // missing or unreadable: defaults, the file is left alone
    close(fd);
    zFileStream file(path.c_str(), zStream::kRead | zStream::kSeek);
    if (file.Open() == 0 && ReadPrefs(file, prefs) == 0) return 0;
    // Damaged: defaults for the caller, and the file kept for the user.
    prefs.MakeEmpty();
    std::string aside = aside_name(path);
    if (rename(path.c_str(), aside.c_str()) == 0) sync_path(folder_of(path), O_RDONLY | O_DIRECTORY);
    return -1;
}

int ePrefs::SavePrefs(e_domain domain, const zRecord& prefs, const char* fileName) {
    zString location;
    int result = FileLocation(domain, fileName, location);
    if (result != 0) return result;
    std::string path = location.Str();
    // A writer killed half-way leaves only this file behind; the next save overwrites it.
    std::string temporary = path + ".new";
    {
        zFileStream file(temporary.c_str(), zStream::kWrite);
        const int written = file.Open() == 0 ? WritePrefs(file, prefs) : -1;
        // Buffered bytes reach the disk only on closing: a full disk shows here.
        const int closed = file.Close();
        if (written != 0 || closed != 0) {
            unlink(temporary.c_str());
            return -1;
        }
    }
    int fd = open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        unlink(temporary.c_str());
        return -1;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777); // keep the user's permissions
    bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return -1;
    }
    sync_path(folder_of(path), O_RDONLY | O_DIRECTORY);
    return 0;
}

int ePrefs::ReadPrefs(zStream& stream, zRecord& prefs) {
    prefs.MakeEmpty();
    if (zXML::ParseStream(zXML::kAttributes, &prefs, stream) == 0) return 0;
    prefs.MakeEmpty();
    return -1;
}

int ePrefs::WritePrefs(zStream& stream, const zRecord& prefs) {
    return zXML::WriteStream(zXML::kAttributes | zXML::kIndent, prefs, stream, "\n");
}

int ePrefs::GetGroup(const zRecord& prefs, const char* name, zRecord& group) {
    const zRecord* found = name ? find_group(prefs, name) : nullptr;
    if (!found) {
        group.MakeEmpty();
        return -1;
    }
    group.MakeEmpty();
    group.Copy(*found, true, false);
    return 0;
}

int ePrefs::SetGroup(zRecord& prefs, const char* name, const zRecord& group) {
    if (!name) return -1;
    if (zRecord* found = find_group(prefs, name)) {
        found->MakeEmpty();
        found->Copy(group, true, false);
        found->SetCString(zRecord::kXMLTagID, name);
        return 0;
    }
    zRecord* copy = new zRecord;
    copy->Copy(group, true, false);
    copy->SetCString(zRecord::kXMLTagID, name);
    prefs.AddChild(copy);
    return 0;
}
